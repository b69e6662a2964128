/*
 * Builds a scene object: the frame takes parent and placement, the other arguments are stored
 * directly.
 */
#include "render/Object.h"

C3DObject::C3DObject(C3DMesh* objectMesh, C3DFrame* parent, const std::string& objectName,
    const CQuaternion& orientation, const C3DVector& position, float scale, uint32_t objectFlags)
    : frame(parent, position, orientation, scale)
    , name(objectName)
    , flags(objectFlags)
    , mesh(objectMesh)
{
}
