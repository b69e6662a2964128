// The panorama's view control: every frame the view turns when the mouse rests
// beyond the dead screen near a screen edge, or follows the mouse's motion in
// mouse-look mode; the pitch is limited, the region's cursor shown, and the
// scripted smooth change of view, the vertical shake and the roll run. Two
// frames carry the result: g_WarpTargetFrame, where the view is going, and the
// view camera's frame, what is displayed, which covers half the remaining
// angle per update.
#include "core/Core.h"
#include "core/Scene.h"
#include "log/Log.h"
#include "math3d/Matrix.h"
#include "platform/Input.h"
#include "warp/WarpItem.h"

#include <cmath>

float g_fWarpSpeed = 1.0f;
uint8_t g_bWarpMouseLook = 0;
uint8_t g_bWarpCameraLocked = 0;
SWarpScreenArea g_WarpCameraScreen = {};
SWarpScreenArea g_WarpDeadScreen = {};
SWarpScreenArea g_WarpDeadScreenBackup = {};
int32_t g_nWarpSmoothViewTime = 1000;
SWarpShake g_WarpShake = {};
SWarpRool g_WarpRool = {};
SWarpEdgeHold g_WarpEdgeHold = {};

namespace {

constexpr float kHalfTurn = 3.1415927f;
// A quarter turn, as the smooth change's easing has it (a little above pi / 2).
constexpr float kEaseQuarter = 1.5707985f;
constexpr float kDegreesToRadians = 0.0055555557f;
constexpr int kCentreRegion = 8;

// Turns a frame about an axis given in a reference frame.
void Turn(C3DFrame& frame, const C3DFrame* reference, const C3DVector& axis, float angle)
{
    C3DMatrix m;
    m.SetAxisAngle(axis, angle);
    frame.Rotate(reference, CQuaternion(m));
}

void ApplyRool()
{
    if (g_WarpRool.on)
        Turn(g_WarpTargetFrame, &g_WarpTargetFrame, C3DVector(0.0f, 0.0f, 1.0f), g_WarpRool.current);
}

void SetBothOrientations(const CQuaternion& q)
{
    g_WarpTargetFrame.SetOrientation(nullptr, q);
    g_WarpCamera.GetFrame().SetOrientation(nullptr, q);
}

// Keeps the view's up vector within 90 degrees of the world's: the excess is turned back.
void LimitPitch(float& edgeOffsetY)
{
    if (!g_pWorldFrame->IsWorldValid())
        g_pWorldFrame->UpdateWorld();
    if (!g_WarpTargetFrame.IsWorldValid())
        g_WarpTargetFrame.UpdateWorld();
    const CQuaternion target = g_WarpTargetFrame.m_WorldOrientation;
    const CQuaternion world = g_pWorldFrame->m_WorldOrientation;
    const C3DVector up
        = InverseRotateVector(world, RotateVector(target, C3DVector(0.0f, 1.0f, 0.0f))).Normalize();
    const float angle = std::acos(up.y) * 180.0f / kHalfTurn;
    if (!(angle > 90.0f))
        return;
    const C3DVector forward = InverseRotateVector(world, RotateVector(target, C3DVector(0.0f, 0.0f, 1.0f)));
    const float excess = forward.y >= 0.0f ? angle - 90.0f : 90.0f - angle;
    Turn(g_WarpTargetFrame, &g_WarpTargetFrame, C3DVector(1.0f, 0.0f, 0.0f),
        excess * kHalfTurn * kDegreesToRadians);
    edgeOffsetY = 0.0f;
}

bool Inside(const SWarpScreenArea& area, float fx, float fy)
{
    return fx >= area.x0 && fx <= area.x1 && fy >= area.y0 && fy <= area.y1;
}

} // namespace

void WarpResetViewSettings()
{
    g_fWarpSpeed = 1.0f;
    g_bWarpMouseLook = 0;
    g_bWarpCameraLocked = 0;
    g_WarpCameraScreen = {};
    g_WarpDeadScreen = {};
    g_WarpDeadScreenBackup = {};
    g_nWarpSmoothViewTime = 1000;
    g_WarpShake = {};
    g_WarpRool = {};
    g_WarpEdgeHold = {};
}

// ---- the settings ----

void CWarpItem::SetPosPlayer(float x, float y)
{
    g_WarpPosPlayer = C3DVector2(x, y);
    g_WarpCamera.SetCenter(float(g_nWarpScreenWidth) * x, float(g_nWarpScreenHeight) * y);
}

void CWarpItem::SetSpeed(float speed)
{
    g_fWarpSpeed = speed;
}

void CWarpItem::SetMouseLook(uint8_t on)
{
    g_bWarpMouseLook = on;
}

void CWarpItem::LockCamera(uint8_t on)
{
    g_bWarpCameraLocked = on;
}

bool CWarpItem::LockSceneCamera(bool on)
{
    CCore* core = CCore::Existing();
    CScene* scene = core ? core->GetCurrentScene() : nullptr;
    if (!scene || !dynamic_cast<CWarpItem*>(scene->GetPanorama()))
        return false;
    LockCamera(on);
    return true;
}

void CWarpItem::SetCameraScreen(float x0, float x1, float y0, float y1)
{
    g_WarpCameraScreen = { x0, x1, y0, y1 };
}

void CWarpItem::SetCameraDeadScreen(float x0, float x1, float y0, float y1)
{
    g_WarpDeadScreen = { x0, x1, y0, y1 };
    g_WarpDeadScreenBackup = g_WarpDeadScreen;
}

void CWarpItem::ClearDeadScreen()
{
    g_WarpDeadScreenBackup = g_WarpDeadScreen;
    g_WarpDeadScreen = {};
}

void CWarpItem::RestoreDeadScreen()
{
    g_WarpDeadScreen = g_WarpDeadScreenBackup;
}

float* CWarpItem::GetCameraDeadScreen()
{
    return &g_WarpDeadScreen.x0;
}

void CWarpItem::HoldEdgeTurning()
{
    g_WarpEdgeHold = { 1, g_CursorX, g_CursorY };
}

bool CWarpItem::SetSmoothViewTime(int32_t time)
{
    if (time <= 0) {
        Log("Erreur( CWarpItem \\ SetSmoothViewTime ) : Time invalide( > 0 )  !\n");
        return false;
    }
    g_nWarpSmoothViewTime = time / 6;
    return true;
}

void CWarpItem::StartShake(float amplitude, float period)
{
    if (g_WarpShake.on)
        return;
    g_WarpShake = { 1, amplitude, period, 0 };
}

void CWarpItem::StopShake()
{
    if (!g_WarpShake.on)
        return;
    g_WarpShake.on = 0;
    // The camera's centre follows at the next SetPosPlayer.
    g_WarpPosPlayer = C3DVector2(0.5f, 0.5f);
}

void CWarpItem::StartRool(float angle, float period)
{
    if (g_WarpRool.on)
        return;
    g_WarpRool = { 1, angle, period, 0.0f, 0 };
}

void WarpUndoRool()
{
    if (g_WarpRool.on)
        Turn(g_WarpTargetFrame, &g_WarpTargetFrame, C3DVector(0.0f, 0.0f, 1.0f), -g_WarpRool.current);
}

void CWarpItem::StopRool()
{
    if (!g_WarpRool.on)
        return;
    g_WarpRool.on = 0;
    Turn(g_WarpTargetFrame, &g_WarpTargetFrame, C3DVector(0.0f, 0.0f, 1.0f), -g_WarpRool.current);
    g_WarpRool.current = 0.0f;
}

// ---- the view ----

bool CWarpItem::SetView(const CWarpView& view, bool smooth)
{
    if (smooth) {
        // Only the orientation is used by the smooth change.
        m_smoothTarget = view;
        m_smoothStart = g_WarpCamera.GetFrame().GetOrientation(nullptr);
        m_smoothProgress = 0.0f;
        m_smoothActive = 1;
        return true;
    }
    g_WarpTargetFrame.SetOrientation(nullptr, view.orientation);
    g_WarpTargetFrame.SetPosition(nullptr, view.position);
    g_WarpCamera.SetFieldOfView(view.fieldOfView, -1, -1, 4, 3);
    C3DFrame& camera = g_WarpCamera.GetFrame();
    camera.SetOrientation(
        nullptr, Slerp(camera.GetOrientation(nullptr), g_WarpTargetFrame.GetOrientation(nullptr), 1.0f));
    m_smoothActive = 0;
    return true;
}

void CWarpItem::SetRegionCursor(int region)
{
    const int32_t id = m_cursors[region];
    if (m_scriptHandle != 0xFFFFFFFFu) {
        // The core changes the cursor when it hands the queued action out.
        NotifyScript("SetCursor", 0, uint32_t(id));
    } else if (CCore* core = CCore::Existing()) {
        core->SetCursor(id);
    }
}

void CWarpItem::SmoothDisplayedView()
{
    C3DFrame& camera = g_WarpCamera.GetFrame();
    camera.SetOrientation(
        nullptr, Slerp(camera.GetOrientation(nullptr), g_WarpTargetFrame.GetOrientation(nullptr), 0.5f));
}

void CWarpItem::Update(uint32_t time)
{
    CItem::Update(time);
    const float dt = float(m_elapsed);

    if (g_WarpShake.on) {
        const float rate = g_WarpShake.amplitude / g_WarpShake.period;
        float y = g_WarpPosPlayer.v;
        if (!g_WarpShake.falling) {
            y += rate * dt;
            if (y > 0.5f + g_WarpShake.amplitude) {
                y = 0.5f + g_WarpShake.amplitude;
                g_WarpShake.falling = 1;
            }
            if (y > 1.0f)
                y = 1.0f;
        } else {
            y -= rate * dt;
            if (y < 0.5f - g_WarpShake.amplitude) {
                y = 0.5f - g_WarpShake.amplitude;
                g_WarpShake.falling = 0;
            }
            if (y < 0.0f)
                y = 0.0f;
        }
        SetPosPlayer(g_WarpPosPlayer.u, y);
    }

    if (g_WarpRool.on) {
        const float rate = g_WarpRool.angle / g_WarpRool.period;
        if (!g_WarpRool.falling) {
            g_WarpRool.current += rate * dt;
            if (g_WarpRool.current > g_WarpRool.angle) {
                g_WarpRool.current = g_WarpRool.angle;
                g_WarpRool.falling = 1;
            }
        } else {
            g_WarpRool.current -= rate * dt;
            if (g_WarpRool.current < -g_WarpRool.angle) {
                g_WarpRool.current = -g_WarpRool.angle;
                g_WarpRool.falling = 0;
            }
        }
    }

    if (m_smoothActive) {
        // A change of zero duration (a time of 1 to 5 given) ends at its first update.
        m_smoothProgress
            = g_nWarpSmoothViewTime > 0 ? m_smoothProgress + dt / float(g_nWarpSmoothViewTime) : 1.0f;
        if (m_smoothProgress >= 1.0f) {
            m_smoothActive = 0;
            if (m_scriptHandle != 0xFFFFFFFFu)
                NotifyScript("SmoothView", 0, 1);
            SetBothOrientations(m_smoothTarget.orientation);
        } else {
            const float t = std::cos((1.0f - m_smoothProgress) * kEaseQuarter);
            SetBothOrientations(Slerp(m_smoothStart, m_smoothTarget.orientation, t));
        }
        ApplyRool();
    }

    CCore* core = CCore::Existing();
    if (!core || !core->IsCursorVisible()) {
        SetRegionCursor(kCentreRegion);
        ApplyRool();
        return;
    }
    const float width = float(core->GetDisplayWidth()), height = float(core->GetDisplayHeight());
    const float fx = float(g_CursorX) / width, fy = float(g_CursorY) / height;
    if (!Inside(g_WarpCameraScreen, fx, fy)) {
        // A message box shuts the mouse out of the view: once it is gone the view
        // keeps still until the pointer moves.
        HoldEdgeTurning();
        ApplyRool();
        return;
    }
    const float rate = kHalfTurn * 0.5f * dt * 0.001f * g_fWarpSpeed;
    m_edgeOffsetX = m_edgeOffsetY = 0.0f;
    // A pointer left in an edge band by a screen that closed there turns nothing
    // until it moves; the scene held under the interface (its dead screen cleared)
    // holds the turning the same way.
    const SWarpScreenArea& dead = g_WarpDeadScreen;
    const bool suspended = dead.x0 == 0.0f && dead.x1 == 0.0f && dead.y0 == 0.0f && dead.y1 == 0.0f;
    if (suspended)
        HoldEdgeTurning();
    else if (g_WarpEdgeHold.on && (g_CursorX != g_WarpEdgeHold.x || g_CursorY != g_WarpEdgeHold.y))
        g_WarpEdgeHold.on = 0;
    const bool held = g_WarpEdgeHold.on && !suspended;
    if ((Inside(dead, fx, fy) || held) && !g_bWarpMouseLook) {
        SetRegionCursor(kCentreRegion);
        ApplyRool();
        SmoothDisplayedView();
        return;
    }
    if (g_bWarpCameraLocked)
        return;

    if (g_bWarpMouseLook) {
        SetRegionCursor(kCentreRegion);
        m_yawSpeed = 2.0f * float(g_MouseDeltaX) / width;
        m_pitchSpeed = 2.0f * float(g_MouseDeltaY) / height;
        // The cursor rests at the screen's centre.
        g_CursorX = int32_t(core->GetDisplayWidth()) / 2;
        g_CursorY = int32_t(core->GetDisplayHeight()) / 2;
    } else {
        const int column = fx < dead.x0 ? 0 : fx > dead.x1 ? 2 : 1;
        const int row = fy < dead.y0 ? 0 : fy > dead.y1 ? 2 : 1;
        m_edgeOffsetX = column == 0 ? fx - dead.x0 : column == 2 ? fx - dead.x1 : 0.0f;
        m_edgeOffsetY = row == 0 ? fy - dead.y0 : row == 2 ? fy - dead.y1 : 0.0f;
        // Region by row and column: 0 top-left, 1 top, 2 top-right, 3 right,
        // 4 bottom-right, 5 bottom, 6 bottom-left, 7 left, 8 centre.
        static const int kRegions[3][3] = { { 0, 1, 2 }, { 7, 8, 3 }, { 6, 5, 4 } };
        SetRegionCursor(kRegions[row][column]);
        // The left and top margins set the speed on both sides.
        const bool still = rate == 0.0f || dead.x0 == 0.0f || dead.y0 == 0.0f;
        m_yawSpeed = still ? 0.0f : rate / dead.x0 * m_edgeOffsetX;
        m_pitchSpeed = still ? 0.0f : rate / dead.y0 * m_edgeOffsetY;
    }

    Turn(g_WarpTargetFrame, nullptr, C3DVector(0.0f, 1.0f, 0.0f), m_yawSpeed);
    Turn(g_WarpTargetFrame, &g_WarpTargetFrame, C3DVector(1.0f, 0.0f, 0.0f), -m_pitchSpeed);
    LimitPitch(m_edgeOffsetY);
    ApplyRool();
    SmoothDisplayedView();
}
