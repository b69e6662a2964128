// The cube view: one camera that turns to look through any of the six faces
// of a panorama cube. Face 0 looks along +z (the identity), 1 backwards, 2 up,
// 3 down, 4 left and 5 right.
#pragma once

#include "math3d/Camera.h"
#include "math3d/Quaternion.h"
#include "os/wintypes.h"

#include <cstdint>

// A pixel of a cube face, face -1 for none.
struct CCubeFacePoint {
    int32_t x, y, face;
};

class CCubeView {
public:
    explicit CCubeView(int32_t size);

    // The camera turned to face 0..5 (another index leaves it as it is).
    C3DCamera& GetFaceCamera(int32_t face);
    // The face pixel under a screen point of another camera, or the point and -1.
    // Leaves the camera on the face found (face 5 when none).
    CCubeFacePoint ScreenToFace(const C3DCamera& viewCamera, const POINT& point);

    const CQuaternion& GetFaceOrientation(int32_t face) const { return m_Faces[face]; }
    C3DCamera& GetCamera() { return m_Camera; }
    int32_t GetCurrentFace() const { return m_CurrentFace; }

private:
    void TurnTo(int32_t face);

    CQuaternion m_Faces[6];
    C3DCamera m_Camera;
    int32_t m_CurrentFace;
};

// The program's cube view, 768 pixels a face.
extern CCubeView g_CubeView;
