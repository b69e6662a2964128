// The textured cube of the renderers' pictures: turned so that its corner
// (-1, -1, -1) points at the camera and three of its sides face it alike, lit
// obliquely by a directional light from behind the camera, seen over a
// viewport of the given size centred on its middle. The test gives the
// texture its image (a memory image, a texture surface or both).
#pragma once

#include "gfx2d/Texture.h"
#include "kit/db_meshes.h"
#include "kit/pipeline_meshes.h"
#include "math3d/Camera.h"
#include "math3d/Frame.h"
#include "math3d/Material.h"
#include "math3d/Quaternion.h"
#include "render/Mesh.h"
#include "render/Object.h"

namespace kit {

struct LitCube {
    // focal: the camera's focal length in pixels; grey: the light's colour.
    LitCube(int width, int height, float focal, float grey)
    {
        C3DFrame::ResetWorld();
        material.texture = &texture;
        material.color1 = C3DVector4(1, 1, 1, 1);
        material.color2 = C3DVector4(0, 0, 0, 1);
        material.color3 = C3DVector4(0, 0, 0, 1);
        mesh.groupMaterials = { &material };
        light.flags = LIGHT_DIRECTIONAL;
        light.colour2 = C3DVector4(grey, grey, grey, 1);
        light.frame.SetOrientation(nullptr, CQuaternion(C3DVector(-0.8f, 0.6f, 0.0f), 0.45f));
        cube.SetOrientation(nullptr, CQuaternion(C3DVector(0.70710678f, -0.70710678f, 0.0f), 0.9553166f));
        camera.SetViewport(CScreenRect(0, 0, width - 1, height - 1));
        camera.SetCenter(width / 2, height / 2);
        camera.SetFocal(C3DVector2(focal, focal));
        camera.SetNear(1);
        camera.SetFar(100);
    }

    C3DCamera camera;
    C3DFrame cube { nullptr };
    C3DMesh mesh = KitRenderMesh(KitDbTexturedCube());
    CTexture texture;
    C3DMaterial material;
    C3DLight light;
};

} // namespace kit
