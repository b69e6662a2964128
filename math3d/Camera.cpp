#include "math3d/Camera.h"

#include "math3d/DbRecords.h"
#include "math3d/Transform.h"

#include <cmath>

namespace {

// The dot product of a side-plane normal with v over the two components the
// plane uses: x and z for left and right, y and z for top and bottom.
float SideDot(const C3DVector& n, const C3DVector& v, bool horizontal)
{
    return horizontal ? n.x * v.x + n.z * v.z : n.y * v.y + n.z * v.z;
}

struct CSidePlane {
    const C3DVector C3DCamera::*normal;
    bool horizontal;
    uint32_t bit;
};

// The order of the side tests: left, right, top, bottom.
const CSidePlane kSides[4] = {
    { &C3DCamera::m_LeftPlane, true, CLIP_LEFT },
    { &C3DCamera::m_RightPlane, true, CLIP_RIGHT },
    { &C3DCamera::m_TopPlane, false, CLIP_TOP },
    { &C3DCamera::m_BottomPlane, false, CLIP_BOTTOM },
};

// One side: d > extent is wholly outside (false); -extent < d <= extent sets the bit.
bool ClipSide(float d, float extent, uint32_t bit, uint32_t& code)
{
    if (d > extent)
        return false;
    if (d > -extent)
        code |= bit;
    return true;
}

// Mode 2 and the eye modes compare projected coordinates with the viewport.
uint32_t ClipScreen(float sx, float sy, const CScreenRect& viewport)
{
    uint32_t code = 0;
    if (sx < float(viewport.left))
        code |= CLIP_LEFT;
    else if (sx > float(viewport.right))
        code |= CLIP_RIGHT;
    if (sy < float(viewport.top))
        code |= CLIP_TOP;
    else if (sy > float(viewport.bottom))
        code |= CLIP_BOTTOM;
    return code;
}

// Mode 2 sphere test along one screen axis; false when wholly outside.
bool ClipScreenSpan(
    float s, float radius, float low, float high, uint32_t lowBit, uint32_t highBit, uint32_t& code)
{
    if (s < low) {
        if (s + radius < low)
            return false;
        code |= lowBit;
    } else if (s > high) {
        if (s - radius > high)
            return false;
        code |= highBit;
    }
    return true;
}

} // namespace

C3DCamera::C3DCamera()
{
    SetFieldOfView(0.42222223f * kPi, 640, 480, 4, 3);
}

void C3DCamera::SetNear(float distance)
{
    m_Near = distance > 1.0f ? distance : 1.0f;
    UpdateVolume();
}

void C3DCamera::SetFar(float distance)
{
    m_Far = distance;
    m_FarDistance = distance;
    UpdateVolume();
}

void C3DCamera::SetCenter(const C3DVector2& centre)
{
    m_CenterX = centre.u;
    m_CenterY = centre.v;
    UpdateVolume();
}

void C3DCamera::SetFocal(const C3DVector2& focal)
{
    m_FocalX = focal.u;
    m_FocalY = focal.v;
    UpdateVolume();
}

void C3DCamera::SetEyePoint(const C3DVector& eye)
{
    m_Eye = eye;
    UpdateVolume();
}

void C3DCamera::SetFieldOfView(
    float angle, int32_t width, int32_t height, int32_t aspectNum, int32_t aspectDen)
{
    m_FieldOfView = angle;
    if (width != -1) {
        m_Width = width;
        m_Height = height;
        m_AspectNum = aspectNum;
        m_AspectDen = aspectDen;
    }
    UpdateFocal();
}

void C3DCamera::SetViewport(const CScreenRect& viewport)
{
    m_Viewport = viewport;
    UpdateFocal();
}

void C3DCamera::SetMode(int32_t mode)
{
    m_Mode = mode;
    UpdateFocal();
}

void C3DCamera::SetScreenWidth(int32_t width)
{
    m_Width = width;
    UpdateFocal();
}

void C3DCamera::SetScreenHeight(int32_t height)
{
    m_Height = height;
    UpdateFocal();
}

void C3DCamera::SetAspectNumerator(int32_t value)
{
    m_AspectNum = value;
    UpdateFocal();
}

void C3DCamera::SetAspectDenominator(int32_t value)
{
    m_AspectDen = value;
    UpdateFocal();
}

void C3DCamera::UpdateFocal()
{
    int32_t mode = GetProjectionMode();
    if (mode == CAMERA_PERSPECTIVE || mode == CAMERA_NORMALISED) {
        float h = std::tan(m_FieldOfView / 2.0f);
        float width = mode == CAMERA_PERSPECTIVE ? float(m_Width) : 1.0f;
        m_FocalX = width / (2.0f * h);
        m_FocalY = m_FocalX * (float(m_Width) / float(m_Height)) / (float(m_AspectNum) / float(m_AspectDen));
    }
    UpdateVolume();
}

void C3DCamera::UpdateVolume()
{
    m_InvFocalX = 1.0f / m_FocalX;
    m_InvFocalY = 1.0f / m_FocalY;
    int32_t mode = GetProjectionMode();
    if (mode == CAMERA_PERSPECTIVE) {
        m_WindowLeft = (float(m_Viewport.left) - m_CenterX - 1.0f) / m_FocalX;
        m_WindowRight = (float(m_Viewport.right) - m_CenterX + 1.0f) / m_FocalX;
        m_WindowTop = (float(m_Viewport.top) - m_CenterY - 1.0f) / m_FocalY;
        m_WindowBottom = (float(m_Viewport.bottom) - m_CenterY + 1.0f) / m_FocalY;
        m_LeftPlane = C3DVector(-1.0f, 0.0f, m_WindowLeft).Normalize();
        m_RightPlane = C3DVector(1.0f, 0.0f, -m_WindowRight).Normalize();
        m_TopPlane = C3DVector(0.0f, -1.0f, m_WindowTop).Normalize();
        m_BottomPlane = C3DVector(0.0f, 1.0f, -m_WindowBottom).Normalize();
    } else if (mode == CAMERA_EYE_FAR || mode == CAMERA_EYE) {
        if (mode == CAMERA_EYE_FAR)
            m_Far = m_Eye.z - m_FarDistance;
        C3DVector p(m_Eye.x - (float(m_Viewport.left) - m_CenterX) / m_FocalX,
            m_Eye.y - (float(m_Viewport.top) - m_CenterY) / m_FocalY, m_Eye.z);
        C3DVector q(m_Eye.x - (float(m_Viewport.right) - m_CenterX) / m_FocalX,
            m_Eye.y - (float(m_Viewport.bottom) - m_CenterY) / m_FocalY, m_Eye.z);
        m_LeftPlane = C3DVector(-p.z, 0.0f, p.x).Normalize();
        m_RightPlane = C3DVector(q.z, 0.0f, -q.x).Normalize();
        m_TopPlane = C3DVector(0.0f, -p.z, p.y).Normalize();
        m_BottomPlane = C3DVector(0.0f, q.z, -q.y).Normalize();
    }
    m_DepthA = m_Far / (m_Far - m_Near);
    m_DepthB = m_DepthA * m_Near;
}

C3DVector C3DCamera::Project(const C3DVector& p) const
{
    float w = 1.0f / p.z;
    switch (GetProjectionMode()) {
    case CAMERA_PERSPECTIVE:
        return C3DVector(p.x * m_FocalX / p.z + m_CenterX, p.y * m_FocalY / p.z + m_CenterY, w);
    case CAMERA_NORMALISED:
        return C3DVector(p.x * m_FocalX + m_CenterX, p.y * m_FocalY + m_CenterY, w);
    case CAMERA_EYE_FAR:
    case CAMERA_EYE: {
        float t = p.z / (p.z - m_Eye.z);
        float u = 1.0f - t;
        return C3DVector((m_Eye.x * t + p.x * u) * m_FocalX + m_CenterX,
            (m_Eye.y * t + p.y * u) * m_FocalY + m_CenterY, w);
    }
    default:
        return C3DVector();
    }
}

C3DVector C3DCamera::Unproject(const C3DVector& s) const
{
    switch (GetProjectionMode()) {
    case CAMERA_PERSPECTIVE: {
        float z = 1.0f / s.z;
        return C3DVector((s.x - m_CenterX) * m_InvFocalX * z, (s.y - m_CenterY) * m_InvFocalY * z, z);
    }
    case CAMERA_NORMALISED:
        return C3DVector((s.x - m_CenterX) / m_FocalX, (s.y - m_CenterY) / m_FocalY, 1.0f / s.z);
    default:
        return C3DVector();
    }
}

C3DVector4 C3DCamera::ProjectVertex(const C3DVector& p) const
{
    // Divided by z, not multiplied by 1/z: the depth value then comes out
    // exactly 0 at the near distance.
    return C3DVector4(p.x * m_FocalX / p.z + m_CenterX, p.y * m_FocalY / p.z + m_CenterY,
        m_DepthA - m_DepthB / p.z, 1.0f / p.z);
}

uint32_t C3DCamera::ClipPoint(const C3DVector& p) const
{
    int32_t mode = GetProjectionMode();
    if (mode != CAMERA_PERSPECTIVE && mode != CAMERA_NORMALISED && mode != CAMERA_EYE_FAR
        && mode != CAMERA_EYE)
        return 0;
    if (mode == CAMERA_PERSPECTIVE)
        return ClipWindow().Code(p);
    C3DVector s = Project(p);
    return ClipDepthBits(p) | ClipScreen(s.x, s.y, m_Viewport);
}

bool C3DCamera::ClipDepth(float z, float extent, bool boxRule, uint32_t& code) const
{
    if (z + extent <= m_Near)
        return false;
    if (z - extent <= m_Near)
        code |= CLIP_NEAR;
    // A box whose centre lies at or before near gets no far test.
    if (boxRule && z <= m_Near)
        return true;
    if (z >= m_Far) {
        if (z - extent > m_Far)
            return false;
        code |= CLIP_FAR;
    } else if (z + extent > m_Far) {
        code |= CLIP_FAR;
    }
    return true;
}

uint32_t C3DCamera::ClipSphere(const C3DVector& c, float r) const
{
    int32_t mode = GetProjectionMode();
    if (mode != CAMERA_PERSPECTIVE && mode != CAMERA_NORMALISED)
        return 0;
    uint32_t code = 0;
    if (!ClipDepth(c.z, r, false, code))
        return CLIP_OUTSIDE;
    if (mode == CAMERA_PERSPECTIVE) {
        for (const CSidePlane& side : kSides)
            if (!ClipSide(SideDot(this->*side.normal, c, side.horizontal), r, side.bit, code))
                return CLIP_OUTSIDE;
        return code;
    }
    float sx = c.x * m_FocalX + m_CenterX, sy = c.y * m_FocalY + m_CenterY;
    if (!ClipScreenSpan(
            sx, r * m_FocalX, float(m_Viewport.left), float(m_Viewport.right), CLIP_LEFT, CLIP_RIGHT, code)
        || !ClipScreenSpan(
            sy, r * m_FocalY, float(m_Viewport.top), float(m_Viewport.bottom), CLIP_TOP, CLIP_BOTTOM, code))
        return CLIP_OUTSIDE;
    return code;
}

uint32_t C3DCamera::ClipBox(const C3DTransform& transform, const C3DBox& box) const
{
    int32_t mode = GetProjectionMode();
    C3DVector c = transform.rotation * box.centre + transform.translation;
    if (mode == CAMERA_NORMALISED) {
        float radius = box.radius == 0.0f ? 1.0f : box.radius;
        float scale = transform.scale == 0.0f ? 1.0f : transform.scale;
        return ClipSphere(c, radius * scale);
    }
    if (mode != CAMERA_PERSPECTIVE && mode != CAMERA_EYE_FAR && mode != CAMERA_EYE)
        return 0;
    C3DVector a[3];
    for (int i = 0; i < 3; ++i)
        a[i] = transform.rotation * (box.axis[i] * box.halfExtent[i]);
    uint32_t code = 0;
    float depth = std::fabs(a[0].z) + std::fabs(a[1].z) + std::fabs(a[2].z);
    if (!ClipDepth(c.z, depth, true, code))
        return CLIP_OUTSIDE;
    C3DVector d = mode == CAMERA_PERSPECTIVE ? c : c - m_Eye;
    for (const CSidePlane& side : kSides) {
        const C3DVector& n = this->*side.normal;
        float extent = std::fabs(SideDot(n, a[0], side.horizontal))
            + std::fabs(SideDot(n, a[1], side.horizontal)) + std::fabs(SideDot(n, a[2], side.horizontal));
        if (!ClipSide(SideDot(n, d, side.horizontal), extent, side.bit, code))
            return CLIP_OUTSIDE;
    }
    return code;
}

uint32_t C3DCamera::ClipBoxInFrame(const C3DFrame& frame, const C3DBox& box) const
{
    return ClipBox(C3DTransform(m_Frame, frame, TRANSFORM_ALL), box);
}

uint32_t C3DCamera::ClipBoundsInFrame(const C3DFrame& frame, const C3DBounds& bounds) const
{
    C3DVector centre = (bounds.min + bounds.max) * 0.5f;
    float radius = std::sqrt((bounds.max - bounds.min).SquaredLength()) / 2.0f;
    frame.UpdateWorld();
    m_Frame.UpdateWorld();
    radius = ScaleZeroToOne(ScaleZeroToOne(radius * frame.m_WorldScale) / m_Frame.m_WorldScale);
    return ClipSphere(m_Frame.PointFromWorld(frame.PointToWorld(centre)), radius);
}

void InitCameraFromDb(const CDbCamera& record, C3DCamera& camera)
{
    camera.SetFieldOfView(record.fieldOfView, -1, -1, 4, 3);
    camera.SetNear(record.nearDistance);
    camera.SetFar(record.farDistance);
    camera.m_Frame.SetOrientation(g_pWorldFrame, record.orientation);
    camera.m_Frame.SetPosition(g_pWorldFrame, record.position);
    camera.m_Name = record.name;
}
