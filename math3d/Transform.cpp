#include "math3d/Transform.h"

#include "math3d/Frame.h"

C3DTransform::C3DTransform(const C3DFrame& from, const C3DFrame& to, int mode)
    : scale(1.0f)
{
    from.UpdateWorld();
    to.UpdateWorld();
    if (mode == TRANSFORM_ROTATION) {
        rotation.SetQuaternion(from.m_WorldOrientation.InverseMultiply(to.m_WorldOrientation));
    } else if (mode == TRANSFORM_ALL) {
        float k = 1.0f / from.m_WorldScale;
        translation
            = InverseRotateVector(from.m_WorldOrientation, (to.m_WorldPosition - from.m_WorldPosition) * k);
        rotation.SetQuaternion(from.m_WorldOrientation.InverseMultiply(to.m_WorldOrientation));
        float factor = to.m_WorldScale * k;
        for (auto& row : rotation.m)
            for (float& value : row)
                value *= factor;
        float toScale = to.m_WorldScale == 0.0f ? 1.0f : to.m_WorldScale;
        scale = toScale * k;
        if (scale == 0.0f)
            scale = 1.0f;
    }
}

void C3DTransform::ApplyArray(const C3DVector* in, C3DVector* out, int count) const
{
    for (int i = 0; i < count; ++i)
        out[i] = Apply(in[i]);
}
