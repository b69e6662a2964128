// The panorama's view control: the mouse regions and their cursors, turning at
// the edges and by mouse-look, the pitch limit, the smooth change of view, the
// shake and the roll. The mouse is injected into the polled input state and
// the game time comes from the test's clock.
#include "kit/fake_time.h"
#include "math3d/Matrix.h"
#include "platform/Input.h"
#include "warp_item_fixture.h"

#include <cmath>

namespace {

using warptest::WarpItemTest;

constexpr float kPi = 3.1415927f;
// No script is created under this handle. The tests read the notifications straight from the
// script manager's queue, so it only has to be a handle to attach.
constexpr uint32_t kScript = 7;

// Each test injects input through Mouse and the global deltas, calls Step to advance the clock and
// run one update, then reads the result from globals: g_WarpTargetFrame for where the view is
// heading, g_WarpCamera for what is displayed, and the action queue for what the script would be
// told.
class WarpViewTest : public WarpItemTest {
protected:
    void SetUp() override
    {
        WarpItemTest::SetUp();
        m_core->SetDisplay(false, 640, 480, PFID_R5G6B5);
        // These must agree with the display size above, because the expected offsets in the tests
        // divide pointer positions by 640 and 480.
        g_nWarpScreenWidth = 640;
        g_nWarpScreenHeight = 480;
        CWarpItem::SetCameraScreen(0.0f, 1.0f, 0.0f, 1.0f);
        // This leaves turning bands of 0.1 x 640 = 64 pixels at the left and right and 0.1 x 480 =
        // 48 pixels at the top and bottom. The tests' pointer positions are chosen against these
        // borders.
        CWarpItem::SetCameraDeadScreen(0.1f, 0.9f, 0.1f, 0.9f);
        // As the class's Creater gives them: region k shows cursor k.
        m_item.SetCursors(8, 1, 5, 7, 3, 0, 2, 6, 4);
        m_item.SetScriptHandle(kScript);
        m_item.SetNotify(true, nullptr);
        // One update before the test proper, so that the first Step measures its interval from
        // this time. The cursor it asks for is thrown away with the queue on the next line.
        m_item.Update(m_time.m_ms);
        Actions().clear();
    }
    void TearDown() override
    {
        // The input state is global and outlives the fixture. A pointer left in an edge band or a
        // leftover motion would turn the view in the next test.
        g_CursorX = g_CursorY = 0;
        g_MouseDeltaX = g_MouseDeltaY = 0;
        WarpItemTest::TearDown();
    }
    std::vector<ActionNotifyRec>& Actions()
    {
        // The queue is only handed out as const, but the tests have to empty it between checks.
        // The reference is to the manager's own queue, so clear() acts on the real one.
        return const_cast<std::vector<ActionNotifyRec>&>(m_core->GetScriptManager()->GetActionQueue());
    }
    // The cursors asked for since the last look, in order.
    std::vector<uint32_t> Cursors()
    {
        std::vector<uint32_t> ids;
        for (const ActionNotifyRec& a : Actions())
            if (a.action == "SetCursor")
                ids.push_back(a.second);
        // This drops the whole queue, not just the cursor requests, so anything to be counted with
        // Count must be counted before Cursors is called.
        Actions().clear();
        return ids;
    }
    // Counts without clearing: the result covers everything queued since the last clear, so a
    // second call gives the same number again.
    int Count(const char* action)
    {
        int n = 0;
        for (const ActionNotifyRec& a : Actions())
            n += a.action == action;
        return n;
    }
    void Mouse(int32_t x, int32_t y)
    {
        g_CursorX = x;
        g_CursorY = y;
    }
    // The clock moves first and the update gets the same new time, so the item sees an interval of
    // exactly ms.
    void Step(uint32_t ms)
    {
        m_time.Advance(ms);
        m_item.Update(m_time.m_ms);
    }
    static CQuaternion Target() { return g_WarpTargetFrame.GetOrientation(nullptr); }
    static CQuaternion Camera() { return g_WarpCamera.GetFrame().GetOrientation(nullptr); }
    // The angle between two orientations, radians.
    static float Between(const CQuaternion& a, const CQuaternion& b)
    {
        // q and -q are the same rotation, hence the absolute value. The min below keeps a dot
        // product rounded to just above 1 from giving NaN in acos. A quarter turn has a dot
        // product of 0.7071 and comes out as 1.5708.
        const float d = std::fabs(QuaternionDot(a, b));
        return 2.0f * std::acos(std::min(1.0f, d));
    }
    // The direction looked in, from the target and not the lagging camera. Starting from +z, a
    // turn to the right moves it towards +x and looking down moves it towards +y.
    static C3DVector Forward() { return RotateVector(Target(), C3DVector(0, 0, 1)); }

    // The order of these members matters: the clock is built before the object that installs it,
    // and the item comes last, so it is built and destroyed while the fake time is in force.
    kit::FakeTime m_time { 1000 };
    kit::UseFakeTime m_useTime { m_time };
    CWarpItem m_item;
};

TEST_F(WarpViewTest, MouseRegionsGiveCursorsAndSpeeds)
{
    const float dt = 40.0f;
    // The full turn of one update, reached at an offset of 0.1: a quarter turn a second over 40 ms
    // is 0.0628 radians. The speed is proportional to the depth in the band, so x = 10 has the
    // offset 10 / 640 - 0.1 = -0.0844 and a yaw speed of about -0.0530.
    const float rate = kPi * 0.5f * dt * 0.001f;
    struct Case {
        const char* what;
        int32_t x, y;
        int slot; // -1: no cursor asked for
        float offsetX, offsetY; // expected edge offsets (speeds follow)
        bool turns;
    } cases[] = {
        { "centre", 320, 240, 8, 0, 0, false },
        { "dead left border", 64, 240, 8, 0, 0, false },
        { "dead right border", 576, 240, 8, 0, 0, false },
        { "dead top border", 320, 48, 8, 0, 0, false },
        { "dead bottom border", 320, 432, 8, 0, 0, false },
        { "top left", 10, 10, 0, 10 / 640.0f - 0.1f, 10 / 480.0f - 0.1f, true },
        { "top", 320, 10, 1, 0, 10 / 480.0f - 0.1f, true },
        { "top right", 630, 10, 2, 630 / 640.0f - 0.9f, 10 / 480.0f - 0.1f, true },
        { "right", 630, 240, 3, 630 / 640.0f - 0.9f, 0, true },
        { "bottom right", 630, 470, 4, 630 / 640.0f - 0.9f, 470 / 480.0f - 0.9f, true },
        { "bottom", 320, 470, 5, 0, 470 / 480.0f - 0.9f, true },
        { "bottom left", 10, 470, 6, 10 / 640.0f - 0.1f, 470 / 480.0f - 0.9f, true },
        { "left", 10, 240, 7, 10 / 640.0f - 0.1f, 0, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Start each case from the identity, or the turns of earlier cases would add up and the
        // still cases could not expect an angle of zero.
        g_WarpTargetFrame.SetOrientation(nullptr, CQuaternion());
        Mouse(c.x, c.y);
        Step(uint32_t(dt));
        // One request per update is expected even when the region has not changed, as the first
        // five cases show by asking for cursor 8 each time. The edge regions run clockwise from 0
        // at the top left to 7 at the left.
        EXPECT_EQ(Cursors(), std::vector<uint32_t> { uint32_t(c.slot) });
        EXPECT_NEAR(m_item.GetEdgeOffsetX(), c.offsetX, 1e-6f);
        EXPECT_NEAR(m_item.GetEdgeOffsetY(), c.offsetY, 1e-6f);
        if (c.turns) {
            EXPECT_NEAR(m_item.GetYawSpeed(), rate / 0.1f * c.offsetX, 1e-6f);
            EXPECT_NEAR(m_item.GetPitchSpeed(), rate / 0.1f * c.offsetY, 1e-6f);
            EXPECT_GT(Between(Target(), CQuaternion()), 1e-4f);
        } else {
            // The comparison is exact on purpose: in the dead screen the target must not be
            // touched at all, not even by a rounding.
            EXPECT_EQ(Between(Target(), CQuaternion()), 0.0f);
        }
    }
}

TEST_F(WarpViewTest, AreasLockAndHiddenCursorStopTheView)
{
    // The areas are in the order x0, x1, y0, y1 as fractions of the screen, borders included. That
    // is why an all-zero camera screen still holds pixel (0, 0), while x = 1 gives 1 / 640 and
    // falls outside. The cursors member is the full list expected from one update, and an empty
    // list means no request.
    struct Case {
        const char* what;
        SWarpScreenArea camera, dead;
        bool clearDead, locked, hidden;
        int32_t x, y;
        std::vector<uint32_t> cursors;
        bool turns;
    } cases[] = {
        { "outside the camera screen", { 0.2f, 0.8f, 0.2f, 0.8f }, { 0.3f, 0.7f, 0.3f, 0.7f }, false, false,
            false, 10, 10, {}, false },
        { "camera screen nothing, top-left pixel", {}, { 0.1f, 0.9f, 0.1f, 0.9f }, false, false, false, 0, 0,
            { 0 }, true },
        { "camera screen nothing, elsewhere", {}, { 0.1f, 0.9f, 0.1f, 0.9f }, false, false, false, 1, 0, {},
            false },
        { "dead x0 = 0: cursor, no turn", { 0, 1, 0, 1 }, { 0.0f, 0.9f, 0.1f, 0.9f }, false, false, false,
            630, 240, { 3 }, false },
        { "dead y0 = 0: cursor, no turn", { 0, 1, 0, 1 }, { 0.1f, 0.9f, 0.0f, 0.9f }, false, false, false,
            320, 10, { 8 }, false },
        { "cleared dead screen: bottom right", { 0, 1, 0, 1 }, { 0.1f, 0.9f, 0.1f, 0.9f }, true, false, false,
            320, 240, { 4 }, false },
        { "cleared dead screen: on the left border line", { 0, 1, 0, 1 }, { 0.1f, 0.9f, 0.1f, 0.9f }, true,
            false, false, 0, 240, { 5 }, false },
        { "cleared dead screen: top-left pixel", { 0, 1, 0, 1 }, { 0.1f, 0.9f, 0.1f, 0.9f }, true, false,
            false, 0, 0, { 8 }, false },
        { "locked at the edge", { 0, 1, 0, 1 }, { 0.1f, 0.9f, 0.1f, 0.9f }, false, true, false, 630, 240, {},
            false },
        { "locked in the dead screen", { 0, 1, 0, 1 }, { 0.1f, 0.9f, 0.1f, 0.9f }, false, true, false, 320,
            240, { 8 }, false },
        { "hidden cursor at the edge", { 0, 1, 0, 1 }, { 0.1f, 0.9f, 0.1f, 0.9f }, false, false, true, 630,
            240, { 8 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_WarpTargetFrame.SetOrientation(nullptr, CQuaternion());
        CWarpItem::SetCameraScreen(c.camera.x0, c.camera.x1, c.camera.y0, c.camera.y1);
        CWarpItem::SetCameraDeadScreen(c.dead.x0, c.dead.x1, c.dead.y0, c.dead.y1);
        // Clearing has to follow the set above, since it is that rectangle which goes to zero. The
        // centre of the screen then lies beyond both x1 and y1 and counts as bottom right, and a
        // pointer at x = 0 is beyond y1 only and counts as bottom.
        if (c.clearDead)
            CWarpItem::ClearDeadScreen();
        // The lock and the visibility are written for every case, on or off, so that neither leaks
        // into the next one. A lock silences the cursor only in the edge bands; in the dead screen
        // the centre's cursor is still asked for.
        CWarpItem::LockCamera(c.locked);
        m_core->GetCursorState().SetVisible(!c.hidden);
        Mouse(c.x, c.y);
        Step(40);
        EXPECT_EQ(Cursors(), c.cursors);
        EXPECT_EQ(Between(Target(), CQuaternion()) > 1e-4f, c.turns);
    }
    // The backup brings the dead screen back.
    CWarpItem::SetCameraDeadScreen(0.1f, 0.9f, 0.1f, 0.9f);
    CWarpItem::ClearDeadScreen();
    // x1 stands for the whole rectangle here, because its set value of 0.9 cannot be mistaken for
    // the cleared 0.
    EXPECT_EQ(g_WarpDeadScreen.x1, 0.0f);
    CWarpItem::RestoreDeadScreen();
    EXPECT_EQ(g_WarpDeadScreen.x1, 0.9f);
    // The getter gives the address of the live rectangle's first value, not a copy, so a caller
    // that keeps the pointer sees later changes.
    EXPECT_EQ(CWarpItem::GetCameraDeadScreen(), &g_WarpDeadScreen.x0);
}

// A screen that closes with the pointer in an edge band (a menu page or a module
// over the scene, a message box, the scene held under the interface) leaves the
// view still, with the centre's cursor, until the pointer moves; then it turns.
TEST_F(WarpViewTest, AScreenClosedOverAnEdgeBandLeavesTheViewStillUntilThePointerMoves)
{
    // Each pair of functions imitates one way a screen covers the scene. The lambdas capture
    // nothing, which is what lets them be stored as plain function pointers.
    struct Case {
        const char* what;
        void (*open)();
        void (*close)();
    } cases[] = {
        { "a menu page or a module (the core holds the turning)", [] {}, [] { CWarpItem::HoldEdgeTurning(); } },
        { "a message box", [] { CWarpItem::SetCameraScreen(0.0f, 0.0f, 0.0f, 0.0f); },
            [] { CWarpItem::SetCameraScreen(0.0f, 1.0f, 0.0f, 1.0f); } },
        { "the scene held under the interface", [] { CWarpItem::ClearDeadScreen(); },
            [] { CWarpItem::RestoreDeadScreen(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_WarpTargetFrame.SetOrientation(nullptr, CQuaternion());
        // The screen's button in the bottom band, clicked: the screen closes there.
        Mouse(415, 470);
        c.open();
        // One update runs while the screen is open, so that the item has seen the covered state
        // before it ends. In the first case nothing is closed off and this update can already turn
        // the view, hence the second reset of the target below.
        Step(40);
        c.close();
        g_WarpTargetFrame.SetOrientation(nullptr, CQuaternion());
        Cursors();
        // 30 updates of 40 ms are 1.2 seconds, long enough for a hold that merely timed out soon,
        // or that lasted one update only, to show as a turn.
        for (int i = 0; i < 30; ++i)
            Step(40);
        EXPECT_EQ(Between(Target(), CQuaternion()), 0.0f);
        const std::vector<uint32_t> still = Cursors();
        // Guards back() below, which is undefined on an empty vector. Only the last request is
        // compared, as it is the one that decides the pointer shown.
        ASSERT_FALSE(still.empty());
        EXPECT_EQ(still.back(), 8u);
        // A pixel's move, and the band turns the view down.
        Mouse(415, 471);
        // y = 471 is 0.08125 beyond the dead screen's 0.9, which turns the view by about 0.051
        // radians in 40 ms, far above the limit tested below.
        Step(40);
        EXPECT_EQ(Cursors(), std::vector<uint32_t> { 5 });
        EXPECT_GT(Between(Target(), CQuaternion()), 1e-3f);
        EXPECT_GT(Forward().y, 0.0f);
    }
}

TEST_F(WarpViewTest, MouseLookFollowsTheMotionAndCentresTheCursor)
{
    CWarpItem::SetMouseLook(1);
    struct Case {
        // The speed is twice the motion as a fraction of the screen: 32 of 640 units gives 0.1 and
        // -24 of 480 gives -0.1. No time enters into it. The corner positions show that the
        // pointer's place has no say: they still give the centre's cursor.
        int32_t x, y, dx, dy;
    } cases[] = { { 320, 240, 32, -24 }, { 10, 10, -5, 7 }, { 630, 470, 0, 0 } };
    for (const Case& c : cases) {
        Mouse(c.x, c.y);
        g_MouseDeltaX = c.dx;
        g_MouseDeltaY = c.dy;
        Step(20);
        EXPECT_EQ(Cursors(), std::vector<uint32_t> { 8 });
        EXPECT_FLOAT_EQ(m_item.GetYawSpeed(), 2.0f * float(c.dx) / 640.0f);
        EXPECT_FLOAT_EQ(m_item.GetPitchSpeed(), 2.0f * float(c.dy) / 480.0f);
        EXPECT_EQ(g_CursorX, 320);
        EXPECT_EQ(g_CursorY, 240);
    }
}

TEST_F(WarpViewTest, ASecondAtTheEdgeTurnsAQuarterTurnToTheRight)
{
    // At the screen's right border the speed is the full rate: a quarter turn a second.
    Mouse(640, 240);
    // 100 updates of 10 ms make one second. x = 640 is one past the last pixel but still on the
    // camera screen's border, and 1.0 - 0.9 is the offset of 0.1 that gives the full rate.
    for (int i = 0; i < 100; ++i)
        Step(10);
    const C3DVector f = Forward();
    // Near a quarter turn x is the sine of the angle and hardly changes, so an error of 0.04
    // radians would pass here. z is the cosine and is what pins the angle down to a thousandth.
    EXPECT_NEAR(f.x, 1.0f, 1e-3f);
    EXPECT_NEAR(f.y, 0.0f, 1e-3f);
    EXPECT_NEAR(f.z, 0.0f, 1e-3f);
    // Twice the speed, half the time.
    g_WarpTargetFrame.SetOrientation(nullptr, CQuaternion());
    CWarpItem::SetSpeed(2.0f);
    for (int i = 0; i < 50; ++i)
        Step(10);
    EXPECT_NEAR(Forward().x, 1.0f, 1e-3f);
}

TEST_F(WarpViewTest, TheUpVectorNeverPassesNinetyDegrees)
{
    // The top row and the last row of the screen. Without a limit, the 3 seconds below would turn
    // the view by about 270 degrees upwards or 264 downwards.
    for (int32_t y : { 0, 479 }) {
        g_WarpTargetFrame.SetOrientation(nullptr, CQuaternion());
        Mouse(320, y);
        float most = 0.0f;
        for (int i = 0; i < 300; ++i) {
            Step(10);
            const C3DVector up = RotateVector(Target(), C3DVector(0, 1, 0));
            // The up vector starts as +y, so the arc cosine of its y is the tilt. Past the
            // vertical y turns negative and the angle exceeds 90, which is how an overturned view
            // would be noticed.
            most = std::max(most, std::acos(std::min(1.0f, up.y)) * 180.0f / kPi);
        }
        EXPECT_LE(most, 90.0f + 1e-2f) << y;
        // The limit must not stop the view early either. At the full rate one update is 0.9
        // degrees, so a pitch that halts one step short of the vertical still passes.
        EXPECT_GT(most, 89.0f) << y;
        // Looking up is towards -y on the screen's axes, down towards +y.
        EXPECT_NEAR(Forward().y, y == 0 ? -1.0f : 1.0f, 1e-3f) << y;
    }
}

TEST_F(WarpViewTest, TheDisplayedViewCoversHalfTheRemainingAnglePerUpdate)
{
    Mouse(640, 240);
    Step(100);
    // The target has turned by a quarter turn a second over 100 ms, about 0.157 radians, and the
    // camera should have covered half of that in the same update.
    const float turned = Between(Target(), CQuaternion());
    EXPECT_NEAR(Between(Camera(), CQuaternion()), turned / 2.0f, 2e-3f);
    Mouse(320, 240);
    float remaining = Between(Camera(), Target());
    // The halving goes by updates and not by time: it holds for steps of 10 ms as it did for the
    // one of 100 ms. Five updates bring the gap from 0.0785 down to about 0.0025 radians.
    for (int i = 0; i < 5; ++i) {
        Step(10);
        const float now = Between(Camera(), Target());
        EXPECT_NEAR(now, remaining / 2.0f, 1e-3f);
        remaining = now;
    }
}

TEST_F(WarpViewTest, SmoothViewEasesToTheTargetAndTellsTheScriptOnce)
{
    ASSERT_TRUE(CWarpItem::SetSmoothViewTime(6000));
    // The given time is stored divided by 6, so this change takes 1000 ms.
    EXPECT_EQ(g_nWarpSmoothViewTime, 1000);
    Mouse(320, 240);
    CWarpView view;
    view.orientation = CQuaternion(C3DVector(0, 1, 0), kPi / 2.0f);
    // The change starts from the displayed view, so it has to be read before SetView.
    const CQuaternion start = Camera();
    ASSERT_TRUE(m_item.SetView(view, true));
    EXPECT_TRUE(m_item.IsSmoothViewActive());
    for (int step = 1; step <= 4; ++step) {
        Step(200);
        const float p = 0.2f * float(step);
        // The share of the way is the cosine of the remaining part of a quarter circle: 0.309,
        // 0.588, 0.809 and 0.951 for the four steps. The view therefore sets off fast and slows
        // down towards the end.
        const CQuaternion expected = Slerp(start, view.orientation, std::cos((1.0f - p) * 1.5707985f));
        EXPECT_NEAR(Between(Target(), expected), 0.0f, 1e-3f) << step;
        // While a smooth change runs the camera sits on the target. The usual lag of half the
        // remaining angle would fail here.
        EXPECT_NEAR(Between(Camera(), expected), 0.0f, 1e-3f) << step;
    }
    EXPECT_EQ(Count("SmoothView"), 0);
    // These updates fall at 1000, 1200 and 1400 ms. The first ends the change and the others show
    // that the script is not told again.
    for (int i = 0; i < 3; ++i)
        Step(200);
    EXPECT_FALSE(m_item.IsSmoothViewActive());
    EXPECT_EQ(Count("SmoothView"), 1);
    EXPECT_NEAR(Between(Target(), view.orientation), 0.0f, 2e-3f);

    // An immediate view stops a smooth change without a word.
    Actions().clear();
    view.orientation = CQuaternion();
    view.fieldOfView = 1.0f;
    ASSERT_TRUE(m_item.SetView(view, true));
    // 300 of the 1000 ms have passed, so the immediate view below really interrupts a running
    // change.
    Step(300);
    CWarpView now;
    now.orientation = CQuaternion(C3DVector(1, 0, 0), 0.3f);
    now.position = C3DVector(1, 2, 3);
    now.fieldOfView = 1.2f;
    ASSERT_TRUE(m_item.SetView(now, false));
    EXPECT_FALSE(m_item.IsSmoothViewActive());
    EXPECT_NEAR(Between(Target(), now.orientation), 0.0f, 2e-3f);
    EXPECT_NEAR(Between(Camera(), now.orientation), 0.0f, 2e-3f);
    EXPECT_EQ(g_WarpTargetFrame.GetPosition(nullptr).z, 3.0f);
    // 1500 ms, more than the interrupted change still had to run, so a late notification would
    // turn up in the count.
    for (int i = 0; i < 5; ++i)
        Step(300);
    EXPECT_EQ(Count("SmoothView"), 0);
}

TEST_F(WarpViewTest, SmoothViewTimes)
{
    // The division by 6 is in whole numbers: 600 becomes 100, while 5 and 1 become 0 and are
    // accepted all the same. Zero and negative times are refused and the former value stays.
    struct Case {
        int32_t given;
        bool accepted;
        int32_t stored;
    } cases[] = { { 6000, true, 1000 }, { 600, true, 100 }, { 5, true, 0 }, { 1, true, 0 },
        { 0, false, 1000 }, { -1, false, 1000 } };
    for (const Case& c : cases) {
        // Put back for each case, so that a refused time can be seen to leave 1000 in place.
        g_nWarpSmoothViewTime = 1000;
        m_log.Clear();
        EXPECT_EQ(CWarpItem::SetSmoothViewTime(c.given), c.accepted) << c.given;
        EXPECT_EQ(g_nWarpSmoothViewTime, c.stored) << c.given;
        EXPECT_EQ(m_log.Text(),
            c.accepted ? "" : "Erreur( CWarpItem \\ SetSmoothViewTime ) : Time invalide( > 0 )  !\n")
            << c.given;
    }
    // A change of zero duration ends at its first update, with its word.
    CWarpItem::SetSmoothViewTime(5);
    Actions().clear();
    CWarpView view;
    view.orientation = CQuaternion(C3DVector(0, 1, 0), 1.0f);
    ASSERT_TRUE(m_item.SetView(view, true));
    Mouse(320, 240);
    Step(10);
    EXPECT_FALSE(m_item.IsSmoothViewActive());
    EXPECT_EQ(Count("SmoothView"), 1);
    EXPECT_NEAR(Between(Target(), view.orientation), 0.0f, 2e-3f);
}

TEST_F(WarpViewTest, ShakeStaysWithinItsAmplitudeAndTheScreen)
{
    Mouse(320, 240);
    struct Case {
        float amplitude, period;
    } cases[] = { { 0.1f, 100.0f }, { 0.3f, 40.0f }, { 0.7f, 250.0f } };
    for (const Case& c : cases) {
        CWarpItem::SetPosPlayer(0.5f, 0.5f);
        CWarpItem::StartShake(c.amplitude, c.period);
        CWarpItem::StartShake(5.0f, 1.0f); // ignored while one runs
        // The bounds are the amplitude around 0.5, clipped to the screen: 0.4 to 0.6, then 0.2 to
        // 0.8, and for 0.7 the full 0 to 1.
        const float low = std::max(0.0f, 0.5f - c.amplitude), high = std::min(1.0f, 0.5f + c.amplitude);
        float lowest = 1.0f, highest = 0.0f;
        // 1400 ms against a longest period of 250. The 7 ms step divides none of the periods, so
        // the samples fall at changing points of the swing.
        for (int i = 0; i < 200; ++i) {
            Step(7);
            const float y = g_WarpPosPlayer.v;
            lowest = std::min(lowest, y), highest = std::max(highest, y);
            EXPECT_GE(y, low - 1e-6f);
            EXPECT_LE(y, high + 1e-6f);
            EXPECT_EQ(g_WarpPosPlayer.u, 0.5f);
            EXPECT_FLOAT_EQ(g_WarpCamera.m_CenterY, 480.0f * y);
        }
        // The tolerance asks for the bound itself and not for the nearest sample, so a step that
        // would pass the bound has to end on it.
        EXPECT_NEAR(highest, high, 1e-5f) << c.amplitude;
        if (c.amplitude <= 0.5f) {
            EXPECT_NEAR(lowest, low, 1e-5f) << c.amplitude;
        } else {
            // Past half the screen the rise stops at the border and never turns back.
            EXPECT_GT(lowest, 0.5f);
            EXPECT_EQ(g_WarpPosPlayer.v, 1.0f);
        }
        // Stopping puts the values back, not the camera's centre.
        const float centre = g_WarpCamera.m_CenterY;
        // Also needed for the next case: its StartShake would be ignored while this one still ran.
        CWarpItem::StopShake();
        EXPECT_EQ(g_WarpPosPlayer.v, 0.5f);
        EXPECT_EQ(g_WarpCamera.m_CenterY, centre);
        // Without a shake an update does not recompute the centre. After the amplitude of 0.7 it
        // stays at 480, although the player position is back at 0.5.
        Step(7);
        EXPECT_EQ(g_WarpCamera.m_CenterY, centre);
    }
}

// The roll of a frame that only rolls about its z axis.
float Roll(const CQuaternion& q)
{
    // A turn by a about z is stored as z = sin(a / 2) and w = cos(a / 2). Unlike Between, this
    // keeps the sign, so both directions of the roll can be told apart.
    return 2.0f * std::atan2(q.z, q.w);
}

TEST_F(WarpViewTest, RollAccumulatesWithinBoundsAndStopTakesBackTheCurrentRoll)
{
    Mouse(320, 240);
    const float angle = 0.1f, period = 50.0f, dt = 10.0f;
    CWarpItem::StartRool(angle, period);
    CWarpItem::StartRool(1.0f, 1.0f); // ignored while one runs
    // Ten periods of the roll (each goes from +angle to -angle and back).
    float lowest = 0.0f, highest = 0.0f, afterOne = 0.0f;
    // The period is a quarter of the cycle, the way from 0 to +angle, so a cycle takes 4 x 50 / 10
    // = 20 updates.
    const int perPeriod = int(4.0f * period / dt);
    for (int i = 1; i <= 10 * perPeriod; ++i) {
        Step(uint32_t(dt));
        EXPECT_LE(std::fabs(g_WarpRool.current), angle + 1e-6f);
        // The current roll is applied again at each update, so the target carries the sum. With a
        // straight swing in steps of 0.02 the first ten updates add 0.02 up to 0.1 and back down
        // to 0, 0.5 in all, and the next ten take it away again.
        const float roll = Roll(Target());
        lowest = std::min(lowest, roll), highest = std::max(highest, roll);
        if (i == perPeriod)
            afterOne = roll;
    }
    const float afterTen = Roll(Target());
    // The applied rolls add up, but a period brings the sum back where it was.
    EXPECT_NEAR(afterTen, afterOne, 1e-3f);
    // It swings between 0 and the sum over half a swing, angle x period / dt.
    EXPECT_LE(highest, angle * period / dt + 1e-3f);
    EXPECT_GE(lowest, -1e-3f);
    // The values go into the test report only; no check depends on them.
    RecordProperty("roll_after_one_period", std::to_string(afterOne));
    RecordProperty("roll_after_ten_periods", std::to_string(afterTen));
    RecordProperty("roll_range", std::to_string(lowest) + " .. " + std::to_string(highest));

    // Read before the stop, which sets it to zero. Only this last roll is taken off the target,
    // not the whole sum, hence the afterTen - current below.
    const float current = g_WarpRool.current;
    CWarpItem::StopRool();
    EXPECT_EQ(g_WarpRool.on, 0);
    EXPECT_EQ(g_WarpRool.current, 0.0f);
    EXPECT_NEAR(Roll(Target()), afterTen - current, 1e-5f);
}

TEST_F(WarpViewTest, TheRefreshAfterARebuildTakesBackTheCurrentRollAndTheRollGoesOn)
{
    Mouse(320, 240);
    CWarpItem::StartRool(0.1f, 50.0f);
    // Seven updates of a cycle of twenty stop in the middle of a swing. After ten the current roll
    // would be back near zero and the comparison below would show nothing, which the ASSERT_NE
    // guards against.
    for (int i = 0; i < 7; ++i)
        Step(10);
    const float current = g_WarpRool.current;
    ASSERT_NE(current, 0.0f);
    const float before = Roll(Target());
    m_item.Refresh();
    EXPECT_NEAR(Roll(Target()), before - current, 1e-5f);
    // The difference from StopRool: the refresh corrects the target, but the roll stays on and
    // keeps its current value for the next update.
    EXPECT_EQ(g_WarpRool.on, 1);
    EXPECT_EQ(g_WarpRool.current, current);
    // The roll is global state, so it is stopped here before another test starts.
    CWarpItem::StopRool();
}

} // namespace
