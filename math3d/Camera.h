// Cameras: projection of camera-space points to the screen, depth values and
// clip codes against the view volume. Camera space is the local space of the
// camera's frame: x to the right, y downwards, z forwards.
#pragma once

#include "math3d/Frame.h"
#include "math3d/Geometry.h"
#include "math3d/ScreenRect.h"
#include "math3d/Vector.h"

#include <cstdint>
#include <string>

struct C3DTransform;
struct CDbCamera;

// Clip codes: 0 wholly inside, 64 alone wholly outside.
enum : uint32_t {
    CLIP_LEFT = 1,
    CLIP_TOP = 2,
    CLIP_RIGHT = 4,
    CLIP_BOTTOM = 8,
    CLIP_NEAR = 16,
    CLIP_FAR = 32,
    CLIP_OUTSIDE = 64,
};

// Projection modes (the low four bits of the mode word).
enum : int32_t {
    CAMERA_PERSPECTIVE = 1, // pixels: x focal / z + centre
    CAMERA_NORMALISED = 2, // x focal + centre, focal length for a unit-wide screen
    CAMERA_EYE_FAR = 4, // projection from the eye point, far measured from the eye
    CAMERA_EYE = 8, // projection from the eye point
};

class C3DCamera {
public:
    // Near 1, far 32000, mode 1, 76 degrees over 640 x 480 at 4:3; the viewport
    // stays zero until the owner sets it.
    C3DCamera();

    void SetNear(float distance); // never below 1.0
    void SetFar(float distance);
    void SetCenter(const C3DVector2& centre);
    void SetCenter(float x, float y) { SetCenter(C3DVector2(x, y)); }
    void SetFocal(const C3DVector2& focal);
    void SetEyePoint(const C3DVector& eye);
    // A width of -1 keeps the four size values.
    void SetFieldOfView(float angle, int32_t width, int32_t height, int32_t aspectNum, int32_t aspectDen);
    void SetViewport(const CScreenRect& viewport);
    void SetMode(int32_t mode);
    void SetScreenWidth(int32_t width);
    void SetScreenHeight(int32_t height);
    void SetAspectNumerator(int32_t value);
    void SetAspectDenominator(int32_t value);

    // (screen x, screen y, 1/z) by the mode; zero for an unknown mode.
    C3DVector Project(const C3DVector& p) const;
    // (screen x, screen y, 1/z) back to camera space (modes 1 and 2; else zero).
    C3DVector Unproject(const C3DVector& s) const;
    // (screen x, screen y, depth value A - B/z, 1/z) in mode 1 whatever the mode; z must not be 0.
    C3DVector4 ProjectVertex(const C3DVector& p) const;

    uint32_t ClipPoint(const C3DVector& p) const;
    // The near and far bits of a camera-space point (near tested first).
    uint32_t ClipDepthBits(const C3DVector& p) const
    {
        return p.z < m_Near ? CLIP_NEAR : p.z > m_Far ? CLIP_FAR : 0u;
    }
    // The values the perspective mode clips points with, for the loops that
    // keep them at hand.
    struct CClipWindow {
        float nearZ, farZ, left, top, right, bottom;

        // ClipPoint of the perspective mode.
        uint32_t Code(const C3DVector& p) const
        {
            uint32_t code = p.z < nearZ ? CLIP_NEAR : p.z > farZ ? CLIP_FAR : 0u;
            if (p.x < p.z * left)
                code |= CLIP_LEFT;
            else if (p.x > p.z * right)
                code |= CLIP_RIGHT;
            if (p.y < p.z * top)
                code |= CLIP_TOP;
            else if (p.y > p.z * bottom)
                code |= CLIP_BOTTOM;
            return code;
        }
    };
    CClipWindow ClipWindow() const
    {
        return CClipWindow { m_Near, m_Far, m_WindowLeft, m_WindowTop, m_WindowRight, m_WindowBottom };
    }
    uint32_t ClipSphere(const C3DVector& centre, float radius) const;
    // An oriented box seen through a transform from its space to camera space.
    uint32_t ClipBox(const C3DTransform& transform, const C3DBox& box) const;
    uint32_t ClipBoxInFrame(const C3DFrame& frame, const C3DBox& box) const;
    uint32_t ClipBoundsInFrame(const C3DFrame& frame, const C3DBounds& bounds) const;

    C3DFrame& GetFrame() { return m_Frame; }
    const C3DFrame& GetFrame() const { return m_Frame; }
    int32_t GetProjectionMode() const { return m_Mode & 0xF; }

    // Fields, in the order the renderers read them.
    float m_FocalX = 0.0f, m_FocalY = 0.0f;
    float m_CenterX = 0.0f, m_CenterY = 0.0f;
    float m_InvFocalX = 0.0f, m_InvFocalY = 0.0f;
    float m_Near = 1.0f;
    float m_Far = 32000.0f;
    // The viewport widened by a pixel on each side, as x/z and y/z bounds on z = 1.
    float m_WindowLeft = 0.0f, m_WindowTop = 0.0f, m_WindowRight = 0.0f, m_WindowBottom = 0.0f;
    // Unit outward normals of the side planes through the eye.
    C3DVector m_LeftPlane, m_RightPlane, m_TopPlane, m_BottomPlane;
    // Depth value = A - B / z: 0 at near, 1 at far.
    float m_DepthA = 0.0f, m_DepthB = 0.0f;
    C3DFrame m_Frame;
    float m_FieldOfView = 0.0f;
    int32_t m_Width = 0, m_Height = 0;
    int32_t m_AspectNum = 0, m_AspectDen = 0;
    CScreenRect m_Viewport;
    int32_t m_Mode = CAMERA_PERSPECTIVE;
    std::string m_Name;
    C3DVector m_Eye;
    // The value last passed to SetFar; mode 4 measures far from the eye with it.
    float m_FarDistance = 32000.0f;

private:
    void UpdateFocal();
    void UpdateVolume();
    // The depth tests of spheres and (boxRule) boxes; false when wholly outside.
    bool ClipDepth(float z, float extent, bool boxRule, uint32_t& code) const;
};

// Sets field of view, near and far, then the frame's orientation and position
// relative to the world root, then the name, from a scene file's camera.
void InitCameraFromDb(const CDbCamera& record, C3DCamera& camera);
