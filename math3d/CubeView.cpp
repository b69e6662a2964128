#include "math3d/CubeView.h"

CCubeView g_CubeView(768);

CCubeView::CCubeView(int32_t size)
    : m_Faces {
        CQuaternion(C3DVector(0, 0, 1), C3DVector(0, -1, 0)),
        CQuaternion(C3DVector(0, 0, -1), C3DVector(0, -1, 0)),
        CQuaternion(C3DVector(0, -1, 0), C3DVector(0, 0, -1)),
        CQuaternion(C3DVector(0, 1, 0), C3DVector(0, 0, 1)),
        CQuaternion(C3DVector(-1, 0, 0), C3DVector(0, -1, 0)),
        CQuaternion(C3DVector(1, 0, 0), C3DVector(0, -1, 0)),
    }
    , m_CurrentFace(-1)
{
    float half = float(size / 2);
    m_Camera.SetCenter(half, half);
    m_Camera.SetViewport(CScreenRect(0, 0, size - 1, size - 1));
    m_Camera.SetFieldOfView(0.50124586f * kPi, size, size, size, size);
    m_Camera.SetNear(1.0f);
}

void CCubeView::TurnTo(int32_t face)
{
    m_Camera.m_Frame.SetOrientation(g_pWorldFrame, m_Faces[face]);
    m_CurrentFace = face;
}

C3DCamera& CCubeView::GetFaceCamera(int32_t face)
{
    if (face >= 0 && face < 6 && face != m_CurrentFace)
        TurnTo(face);
    return m_Camera;
}

CCubeFacePoint CCubeView::ScreenToFace(const C3DCamera& viewCamera, const POINT& point)
{
    C3DVector seen = viewCamera.Unproject(C3DVector(float(point.x), float(point.y), 0.0001f));
    C3DVector world = viewCamera.m_Frame.PointToWorld(seen);
    const CScreenRect& viewport = m_Camera.m_Viewport;
    for (int32_t face = 0; face < 6; ++face) {
        TurnTo(face);
        C3DVector local = m_Camera.m_Frame.PointFromWorld(world);
        if (!(local.z > m_Camera.m_Near))
            continue;
        C3DVector s = m_Camera.Project(local);
        int32_t x = TruncatePixel(s.x), y = TruncatePixel(s.y);
        if (viewport.left <= x && x <= viewport.right && viewport.top <= y && y <= viewport.bottom)
            return CCubeFacePoint { x, y, face };
    }
    return CCubeFacePoint { point.x, point.y, -1 };
}
