// The zone item: hits through the panorama camera, the cursor, the script's
// notifications, the click with its switch, and the bodies of its records.
#include "core/Decor.h"
#include "core/Scene.h"
#include "kit/fake_time.h"
#include "kit/item_body_writer.h"
#include "kit/level_writer.h"
#include "math3d/Matrix.h"
#include "os/png_capture.h"
#include "os/present.h"
#include "platform/Input.h"
#include "script/ScriptManager.h"
#include "warp/ZoneItem.h"
#include "view_picking.h"
#include "warp_item_fixture.h"

#include <cmath>
#include <set>

namespace {

using namespace warptest;

constexpr float kPi = 3.1415927f;

// A square of side 4 centred on the z axis at distance 10, facing the viewer.
const C3DVector kFront[4] = { { -2, -2, 10 }, { 2, -2, 10 }, { 2, 2, 10 }, { -2, 2, 10 } };

// A panorama with zones laid over it. A test adds zones with Zone, drives them with Frame and then
// looks at three traces: what the script wrote down, the cursors queued and the switches the core
// was asked for. Reading the first two empties them, so each check covers only what came since the
// last one.
class ZoneItemTest : public WarpItemTest {
protected:
    void SetUp() override
    {
        WarpItemTest::SetUp();
        // The enable flag and the handling of isolated zones belong to the class and not to an
        // item, so they are reset on both sides of a test.
        CZoneItem::ResetStatics();
        Display(false, 640, 480, PFID_R5G6B5);
        ASSERT_TRUE(m_warp.Create("Pano", WriteQuadrantPanorama("Quad.zu6", 64).c_str(), 0, 0, 640, 480));
        g_MouseButtons = 0;
        // Drops whatever creating the panorama logged, so that tests comparing the log see only
        // their own messages.
        m_log.Clear();
    }
    void TearDown() override
    {
        CZoneItem::ResetStatics();
        g_CursorX = g_CursorY = 0;
        g_MouseButtons = 0;
        // The script manager is reached through m_core, so it has to be taken down before the base
        // fixture's TearDown.
        m_core->GetScriptManager()->Destroy();
        CScriptManager::ResetForTests();
        WarpItemTest::TearDown();
    }

    // The scene's script: it writes each notification into sTrace and answers nAnswer.
    uint32_t LoadScript()
    {
        const std::string path = m_root + "/CMN/CMN/Scp";
        std::filesystem::create_directories(path);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before CreateScript reads it. A click on the zone Door adds "Door(1,1)"
        // to the trace, entering adds "Door(1,0)" and leaving adds "Door(0,0)".
        std::ofstream(path + "/Zones.scp")
            << "ZONES = {}\n"
               "sTrace = \"\"\n"
               "nAnswer = 1\n"
               "function ZONES.Initialize() end\n"
               "function ZONES.UnInitialize() end\n"
               "function ZONES.ZoneClicNotify(sZone, a, b)\n"
               "  sTrace = sTrace .. sZone .. \"(\" .. a .. \",\" .. b .. \")\"\n"
               "  return nAnswer\n"
               "end\n";
        CScriptManager* scripts = m_core->GetScriptManager();
        EXPECT_TRUE(scripts->Create(nullptr));
        const uint32_t handle = CScriptManager::NewScriptHandle();
        EXPECT_TRUE(scripts->CreateScript(nullptr, handle, "Scp\\Zones.scp")) << m_log.Text();
        return handle;
    }
    std::string Trace()
    {
        DWORD type = 0;
        ScriptValue value {};
        EXPECT_TRUE(m_core->GetScriptManager()->GetValueWithName("sTrace", &type, &value));
        // Copied into a std::string before the same value is reused to write the empty trace back.
        // Any other type than a string counts as an empty trace.
        std::string text = type == SCRIPT_VALUE_STRING ? value.text : "";
        value.text = "";
        m_core->GetScriptManager()->SetValueWithName("sTrace", SCRIPT_VALUE_STRING, &value);
        return text;
    }
    // What the script returns to the next notifications. It has to be set before the frame that
    // clicks, because the zone asks during its update.
    void Answer(float answer)
    {
        m_core->GetScriptManager()->SetValueWithName("nAnswer", SCRIPT_VALUE_NUMBER, &answer);
    }
    std::vector<uint32_t> Cursors()
    {
        auto& queue = const_cast<std::vector<ActionNotifyRec>&>(m_core->GetScriptManager()->GetActionQueue());
        std::vector<uint32_t> ids;
        for (const ActionNotifyRec& a : queue)
            if (a.action == "SetCursor")
                ids.push_back(a.second);
        // Empties the queue of all actions, not only of the cursors collected.
        queue.clear();
        return ids;
    }

    // The default script handle means that no script is attached. Only the first byte of flag
    // counts, and a non-zero one asks for loading before the switch. The fixture owns the zone:
    // the returned pointer is good until m_zones is cleared.
    CZoneItem* Zone(const char* name, const C3DVector* corners, const char* target2 = "Warp_2",
        const char* flag = "", uint32_t script = 0xFFFFFFFFu)
    {
        auto zone = std::make_unique<CZoneItem>();
        EXPECT_TRUE(zone->SetWarpItem(&m_warp));
        EXPECT_TRUE(zone->Create(name, corners, "Hall", target2, "View1", flag, "Vid\\Door.zar", "First"));
        zone->SetScriptHandle(script);
        zone->SetNotify(true, nullptr);
        m_zones.push_back(std::move(zone));
        return m_zones.back().get();
    }
    // One frame: the mouse at (x, y) with the left button as given, every zone updated.
    void Frame(int32_t x, int32_t y, bool left = false)
    {
        g_CursorX = x;
        g_CursorY = y;
        g_MouseButtons = left ? 1 : 0;
        // The input is set before this call and the zones are updated after it, because a press is
        // fresh only in the frame in which the button goes down. The zones are then updated in the
        // order they were added, which decides who gets a click first.
        m_core->BeginFrame();
        m_time.Advance(20);
        for (auto& zone : m_zones)
            zone->Update(m_time.m_ms);
    }

    kit::FakeTime m_time { 1000 };
    kit::UseFakeTime m_useTime { m_time };
    CWarpItem m_warp;
    std::vector<std::unique_ptr<CZoneItem>> m_zones;
};

// Turns four corners about the y axis by `degrees` (about the zone's centre at z = 10).
std::array<C3DVector, 4> Tilted(float degrees, bool reversed)
{
    C3DMatrix m;
    m.SetAxisAngle(C3DVector(0, 1, 0), degrees * kPi / 180.0f);
    std::array<C3DVector, 4> out;
    for (int i = 0; i < 4; ++i) {
        // Taking the corners in the order 3, 2, 1, 0 reverses the winding, so the same square
        // shows its back face.
        const C3DVector& c = kFront[reversed ? 3 - i : i];
        // The corner is turned with z set to 0 and only then moved out to 10. The square thus
        // spins about its own centre instead of swinging round the viewer. At 85 degrees its half
        // width of 2 shrinks to about 0.17 as seen from the front.
        out[size_t(i)] = m * C3DVector(c.x, c.y, 0.0f) + C3DVector(0, 0, 10);
    }
    return out;
}

TEST_F(ZoneItemTest, HitsFromTheFrontEdgeOnAndBehind)
{
    // The hit test ignores the winding, so a face seen from behind is hit as well. The 85 degree
    // cases keep a narrow strip at the centre, and the pointer at x = 400 shows that the strip
    // really is narrow.
    struct Case {
        const char* what;
        float degrees;
        bool reversed;
        int32_t x, y;
        bool hit;
    } cases[] = {
        { "in front, centre", 0, false, 320, 240, true },
        { "in front, beside", 0, false, 20, 240, false },
        { "from behind (back face)", 0, true, 320, 240, true },
        { "nearly edge-on", 85, false, 320, 240, true },
        { "nearly edge-on from behind", 85, true, 320, 240, true },
        { "turned away, off its edge", 85, false, 400, 240, false },
        { "turned round", 180, false, 320, 240, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<C3DVector, 4> corners = Tilted(c.degrees, c.reversed);
        CZoneItem zone;
        ASSERT_TRUE(zone.SetWarpItem(&m_warp));
        ASSERT_TRUE(zone.Create("Z", corners.data(), "", "", "", "", "", ""));
        EXPECT_EQ(zone.HitTestView(float(c.x), float(c.y)), c.hit);
    }
    // A zone at the viewer's back is missed; turning the view round finds it.
    const C3DVector back[4] = { { -2, -2, -10 }, { 2, -2, -10 }, { 2, 2, -10 }, { -2, 2, -10 } };
    CZoneItem zone;
    ASSERT_TRUE(zone.SetWarpItem(&m_warp));
    ASSERT_TRUE(zone.Create("Back", back, "", "", "", "", "", ""));
    // The line through the pointer meets this square's plane too, but behind the eye. Only a
    // crossing in front may count.
    EXPECT_FALSE(zone.HitTestView(320, 240));
    // The camera's own frame is turned and not the target's, since picking goes by the displayed
    // view and no update runs here to carry the one over to the other.
    g_WarpCamera.GetFrame().SetOrientation(nullptr, CQuaternion(C3DVector(0, 1, 0), kPi));
    EXPECT_TRUE(zone.HitTestView(320, 240));
    // Inactive, or without a panorama: never.
    zone.SetActive(false);
    EXPECT_FALSE(zone.HitTestView(320, 240));
    CZoneItem lone;
    ASSERT_TRUE(lone.Create("Lone", kFront, "", "", "", "", "", ""));
    EXPECT_FALSE(lone.SetWarpItem(nullptr));
    EXPECT_FALSE(lone.HitTestView(320, 240));
}

// Picking follows the picture at any yaw, pitch and field of view: a zone's quad,
// set in each view off its middle, is hit at points drawn inside it and missed
// at points just outside, as the renderer projects its corners.
TEST_F(ZoneItemTest, PickingFollowsTheDrawnQuadAtAnyYawPitchAndFieldOfView)
{
    // Counted so that the test cannot pass with an empty or shortened list of views.
    int checked = 0;
    for (const SPickView& v : PickViews()) {
        SCOPED_TRACE(testing::Message() << "yaw " << v.yaw << ", pitch " << v.pitch << ", field of view "
                                        << v.fieldOfView);
        SetPickView(v);
        // A quad 10 units ahead, right of and below the view's middle, a third of the
        // screen wide, carried into the world by the view's frame.
        const float t = std::tan(v.fieldOfView * kPi / 360.0f) * 10.0f;
        // The factor kPi / 360 turns degrees into radians and halves the angle in one go. For a
        // field of view of 90 degrees t is 10, and the quad runs from 1.5 to 5.5 in x and from 0.5
        // to 4.5 in y. It lies wholly to one side of the middle, so a pick with an axis mirrored
        // would miss it.
        const C3DVector seen[4] = { { 0.15f * t, 0.05f * t, 10 }, { 0.55f * t, 0.05f * t, 10 },
            { 0.55f * t, 0.45f * t, 10 }, { 0.15f * t, 0.45f * t, 10 } };
        C3DVector corners[4];
        for (int k = 0; k < 4; ++k)
            corners[k] = g_WarpCamera.GetFrame().PointToWorld(seen[k]);
        CZoneItem zone;
        ASSERT_TRUE(zone.SetWarpItem(&m_warp));
        ASSERT_TRUE(zone.Create("Z", corners, "", "", "", "", "", ""));
        std::vector<C3DVector2> inside, outside;
        // The expected points come from the corners as projected for drawing, not from the zone's
        // own calculation, so picking and picture check each other.
        PointsAround(DrawnCorners(corners), 1.5f, inside, outside);
        for (const C3DVector2& p : inside)
            EXPECT_TRUE(zone.HitTestView(p.u, p.v)) << "drawn inside at " << p.u << ", " << p.v;
        for (const C3DVector2& p : outside)
            EXPECT_FALSE(zone.HitTestView(p.u, p.v)) << "drawn outside at " << p.u << ", " << p.v;
        ++checked;
    }
    EXPECT_EQ(checked, 45);
}

TEST_F(ZoneItemTest, TheScriptHearsEnterLeaveAndClick)
{
    const uint32_t script = LoadScript();
    Zone("Door", kFront, "Warp_2", "", script);
    // One frame each, and the order is part of the test: a step relies on the hover and button
    // state the previous one left. A click puts the hover back, which is why the frame after it
    // reports an enter again although the pointer has not moved.
    struct Step {
        const char* what;
        int32_t x, y;
        bool left;
        float answer;
        const char* trace;
        std::vector<uint32_t> cursors;
        std::vector<std::string> switches;
    } steps[] = {
        { "outside", 20, 240, false, 1, "", {}, {} },
        { "enter", 320, 240, false, 1, "Door(1,0)", { 9 }, {} },
        { "stay", 330, 240, false, 1, "", { 9 }, {} },
        { "leave", 20, 240, false, 1, "Door(0,0)", {}, {} },
        { "press outside", 20, 240, true, 1, "", {}, {} },
        { "enter with the button held", 320, 240, true, 1, "Door(1,0)", { 9 }, {} },
        { "release", 320, 240, false, 1, "", { 9 }, {} },
        { "click answered true", 320, 240, true, 1, "Door(1,1)", { 9 },
            { "SetStateDecor Hall Warp_2 View1" } },
        { "held: no second click, enters again", 320, 240, true, 1, "Door(1,0)", { 9 }, {} },
        { "release", 320, 240, false, 0, "", { 9 }, {} },
        { "click answered false", 320, 240, true, 0, "Door(1,1)", { 9 }, {} },
        { "release, enters again", 320, 240, false, 0, "Door(1,0)", { 9 }, {} },
        { "leave", 600, 20, false, 0, "Door(0,0)", {}, {} },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Set before the frame, as a click reads the answer within the zone's update. With 0 the
        // script still hears the click, but no switch follows.
        Answer(s.answer);
        Frame(s.x, s.y, s.left);
        EXPECT_EQ(Trace(), s.trace);
        EXPECT_EQ(Cursors(), s.cursors);
        EXPECT_EQ(m_core->TakeSwitches(), s.switches);
        // A click is consumed whatever the answer.
        if (std::string(s.what).rfind("click", 0) == 0) {
            // Reached by the two steps whose name begins with "click". The one called "held: no
            // second click" does not match, since rfind with position 0 only looks at the start.
            EXPECT_FALSE(m_core->IsFreshLeftPress());
        }
    }
}

TEST_F(ZoneItemTest, TheLoadFlagChoosesTheSwitch)
{
    // The flag alone chooses between the two calls: without it the core is asked to change the
    // state at once, with it the request also carries the file and the extra name. A script does
    // not alter the choice, only whether it is asked first.
    struct Case {
        const char* flag;
        bool scripted;
        std::string call;
    } cases[] = {
        { "", false, "SetStateDecor Hall Warp_2 View1" },
        { "\x01", false, "RequestLoadAndSet Hall Warp_2 View1 Vid\\Door.zar First" },
        { "", true, "SetStateDecor Hall Warp_2 View1" },
        { "\x01", true, "RequestLoadAndSet Hall Warp_2 View1 Vid\\Door.zar First" },
    };
    const uint32_t script = LoadScript();
    for (const Case& c : cases) {
        // The zone of the previous case would otherwise lie under the same pointer and take the
        // click first.
        m_zones.clear();
        m_core->TakeSwitches();
        Zone("Door", kFront, "Warp_2", c.flag, c.scripted ? script : 0xFFFFFFFFu);
        // A frame outside with the button up. The previous case ended with it held, and without
        // this release the next press would not be fresh.
        Frame(20, 240);
        Frame(320, 240, true);
        // The button is still down: this frame must bring no second switch, only the script's new
        // enter.
        Frame(320, 240, true);
        EXPECT_EQ(m_core->TakeSwitches(), std::vector<std::string> { c.call }) << c.scripted;
        // The pointer arrives with a fresh press, so the script hears the click at once, without
        // an enter before it. The enter follows in the held frame.
        EXPECT_EQ(Trace(), c.scripted ? "Door(1,1)Door(1,0)" : "");
    }
}

TEST_F(ZoneItemTest, TheFirstOfTwoOverlappingZonesTakesCursorAndClick)
{
    const uint32_t script = LoadScript();
    Zone("A", kFront, "Warp_2", "", script);
    Zone("B", kFront, "Warp_3", "", script);
    Frame(320, 240);
    EXPECT_EQ(Trace(), "A(1,0)B(1,0)");
    // Both zones report the enter, but there is a single cursor request for the two.
    EXPECT_EQ(Cursors(), std::vector<uint32_t> { 9 });
    Frame(320, 240, true);
    // A consumes the press, so B, updated after it, sees no fresh one. B still has its hover and
    // therefore has nothing to report.
    EXPECT_EQ(Trace(), "A(1,1)");
    EXPECT_EQ(m_core->TakeSwitches(), std::vector<std::string> { "SetStateDecor Hall Warp_2 View1" });
    // The click put A's hover back: only B leaves.
    Frame(20, 240);
    EXPECT_EQ(Trace(), "B(0,0)");
    // Without a click both enter and both leave.
    Frame(320, 240);
    Frame(20, 240);
    EXPECT_EQ(Trace(), "A(1,0)B(1,0)A(0,0)B(0,0)");
}

TEST_F(ZoneItemTest, DisabledZonesSendOneLeave)
{
    const uint32_t script = LoadScript();
    Zone("Door", kFront, "Warp_2", "", script);
    Frame(320, 240);
    EXPECT_EQ(Trace(), "Door(1,0)");
    CZoneItem::EnableZones(0);
    // The pointer has not moved. The leave comes from the zones being switched off, and it comes
    // once: the two frames below, a click and a move away, are silent.
    Frame(320, 240);
    EXPECT_EQ(Trace(), "Door(0,0)");
    Frame(320, 240, true);
    Frame(20, 240);
    EXPECT_EQ(Trace(), "");
    EXPECT_TRUE(m_core->TakeSwitches().empty());
    Cursors();
    CZoneItem::EnableZones(1);
    // Enabled again with the pointer already on the zone, it enters as if the pointer had just
    // arrived.
    Frame(320, 240);
    EXPECT_EQ(Trace(), "Door(1,0)");
    // A hidden cursor: nothing is tested, the hover stays.
    m_core->GetCursorState().SetVisible(false);
    // The pointer is now off the zone, yet no leave is sent, which sets a hidden cursor apart from
    // disabled zones.
    Frame(20, 240);
    EXPECT_EQ(Trace(), "");
    m_core->GetCursorState().SetVisible(true);
    // The core's end of frame lets them react again through the panorama neighbour.
    CZoneItem::EnableZones(0);
    CCoreWarp panorama;
    panorama.EnableSpritesAndZones(true);
    // The flag belongs to the zone class, so a CCoreWarp made on the spot can switch it on for all
    // zones.
    EXPECT_EQ(g_bZonesEnabled, 1);
}

TEST_F(ZoneItemTest, IsolatedZonesGetTheirCursorWhenHandled)
{
    const uint32_t script = LoadScript();
    // Cursor 8 needs both the exact target "unknow" and the handling switched on. The last case
    // differs only in its capital letter and gets the ordinary 9, so the comparison heeds case.
    struct Case {
        const char* target2;
        uint8_t handled;
        uint32_t cursor;
    } cases[] = { { "unknow", 1, 8 }, { "unknow", 0, 9 }, { "Warp_2", 1, 9 }, { "Unknow", 1, 9 } };
    for (const Case& c : cases) {
        m_zones.clear();
        // Class-wide state, so it is written for each case instead of relying on the one before.
        CZoneItem::SetHandleIsolatedZone(c.handled);
        Zone("Z", kFront, c.target2, "", script);
        Frame(320, 240);
        EXPECT_EQ(Cursors(), std::vector<uint32_t> { c.cursor }) << c.target2 << int(c.handled);
    }
}

TEST_F(ZoneItemTest, WithoutAScriptAClickSwitchesAtOnce)
{
    Zone("Door", kFront);
    Frame(320, 240, true);
    // With no script there is nobody to refuse, so the switch follows in the frame of the click
    // itself.
    EXPECT_EQ(m_core->TakeSwitches(), std::vector<std::string> { "SetStateDecor Hall Warp_2 View1" });
    EXPECT_FALSE(m_core->IsFreshLeftPress());
    EXPECT_TRUE(Cursors().empty()); // the core was asked directly
}

TEST_F(ZoneItemTest, ReadStringTakesWhatTheFileHolds)
{
    // A string is stored as a four-byte length and its bytes. Lengths of zero or less read as an
    // empty string, and a zero byte inside ends the text early. 65535 bytes is the longest
    // accepted, one more is refused even though the file holds them all. The last case has only
    // two of the four length bytes.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        std::string text;
        bool logged;
    } cases[] = {
        { "text", KitItemBody().String("Porte"), true, "Porte", false },
        { "empty", KitItemBody().Length(0), true, "", false },
        { "negative", KitItemBody().Length(-5), true, "", false },
        { "zero inside", KitItemBody().Length(4, std::string("ab\0d", 4)), true, "ab", false },
        { "longer than the file", KitItemBody().Length(9, "abc"), false, "", true },
        { "past the scratch buffer", KitItemBody().Length(65536, std::string(65536, 'x')), false, "", true },
        { "the scratch buffer's longest", KitItemBody().Length(65535, std::string(65535, 'x')), true,
            std::string(65535, 'x'), false },
        { "short length", { 1, 0 }, false, "", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_log.Clear();
        const int handle = OpenBytes(c.bytes);
        // Filled beforehand to show that a failed read empties the string as well and does not
        // leave the caller's old text standing.
        std::string out = "old";
        EXPECT_EQ(m_core->GetFileManager().ReadString(handle, out), c.ok);
        EXPECT_EQ(out, c.text);
        EXPECT_EQ(!m_log.Text().empty(), c.logged) << m_log.Text();
        m_core->GetFileManager().Close(handle);
    }
    std::string out = "old";
    // A handle that was not opened is no failure here: the result is true and the string is
    // emptied, so a caller cannot tell it from an empty string by the result.
    EXPECT_TRUE(m_core->GetFileManager().ReadString(12345, out));
    EXPECT_EQ(out, "");
}

// The body of a record for the square kFront. The file and the extra name are passed whatever the
// flag is, and the loader is expected to give them back empty when it is 0.
std::vector<uint8_t> ZoneBody(const std::string& name, const std::string& target2, int flag)
{
    std::vector<C3DVector> corners(kFront, kFront + 4);
    return KitZoneItemBody(name, corners, "Hall", target2, "View1", uint8_t(flag), "Vid\\Door.zar", "First");
}

TEST_F(ZoneItemTest, LoaderReadsBodiesWithAndWithoutTheLoadFlag)
{
    std::vector<uint8_t> cut = ZoneBody("Door", "Warp_2", 1);
    // Three bytes short, so the reading goes wrong only near the end, when most fields have
    // already been taken in. The long name below fails at the very first field instead, with 500
    // bytes announced and 4 present.
    cut.resize(cut.size() - 3);
    std::vector<uint8_t> longName = KitItemBody().Length(500, "Door");
    struct Case {
        const char* what;
        std::vector<uint8_t> body;
        bool read;
        std::string extra1, extra2;
        bool flag;
    } cases[] = {
        { "no load flag", ZoneBody("Door", "Warp_2", 0), true, "", "", false },
        { "load flag", ZoneBody("Door", "Warp_2", 1), true, "Vid\\Door.zar", "First", true },
        { "load flag 200", ZoneBody("Door", "Warp_2", 200), true, "Vid\\Door.zar", "First", true },
        { "cut short", cut, false, "", "", false },
        { "name longer than the body", longName, false, "", "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_log.Clear();
        const int handle = OpenBytes(c.body);
        void* description = nullptr;
        EXPECT_EQ(CZoneItem::Loader(handle, &description), c.read);
        m_core->GetFileManager().Close(handle);
        if (!c.read) {
            // After a failure the caller holds nothing, so there is nothing to free and the case
            // ends here.
            EXPECT_EQ(description, nullptr);
            EXPECT_NE(m_log.Text().find("Erreur( CZoneItem \\ Loader ) : Erreur lecture description !"),
                std::string::npos);
            continue;
        }
        auto* desc = static_cast<CZoneItemDesc*>(description);
        EXPECT_EQ(desc->name, "Door");
        // Values from the third and fourth corners, (2, 2, 10) and (-2, 2, 10). A corner skipped
        // or read at the wrong size would shift them.
        EXPECT_EQ(desc->corners[2].y, 2.0f);
        EXPECT_EQ(desc->corners[3].z, 10.0f);
        EXPECT_EQ(desc->target1, "Hall");
        EXPECT_EQ(desc->target2, "Warp_2");
        EXPECT_EQ(desc->target3, "View1");
        // Only zero or non-zero is compared, so the case with 200 counts as set just like the one
        // with 1.
        EXPECT_EQ(desc->loadFlag[0] != 0, c.flag);
        EXPECT_EQ(desc->extra1, c.extra1);
        EXPECT_EQ(desc->extra2, c.extra2);
        // A description that was read belongs to the caller until it is passed to Free.
        CZoneItem::Free(description, nullptr);
    }
}

TEST_F(ZoneItemTest, CreaterPlacesTheZoneInTheScenesPanorama)
{
    ASSERT_TRUE(CWarpItem::Register());
    ASSERT_TRUE(CZoneItem::Register());
    CDecor decor;
    decor.Activate();
    HandleScene scene;
    ASSERT_TRUE(scene.Create(&decor, "Warp_1", nullptr, 0));
    // Set before the scene is activated, since the zone is expected to carry this handle as its
    // script's.
    scene.SetHandle(42);
    // The panorama's record goes in before the zone's, because the zone's Creater looks for the
    // scene's panorama and refuses to build without one.
    scene.AddItem(SceneRecord("Pano", "CWarpItem", CWarpItem::Creater,
        new CWarpItemDesc { "Pano", WriteQuadrantPanorama("Hall.zu6", 64) }));
    void* description = nullptr;
    const int handle = OpenBytes(ZoneBody("Door", "unknow", 1));
    ASSERT_TRUE(CZoneItem::Loader(handle, &description));
    m_core->GetFileManager().Close(handle);
    scene.AddItem(SceneRecord("Door", "CZoneItem", CZoneItem::Creater, description));
    ASSERT_TRUE(scene.Activate());
    // The panorama is not among the others, so the zone is the only entry and index 0 below is the
    // zone.
    ASSERT_EQ(scene.GetOthers().size(), 1u);
    auto* item = dynamic_cast<CZoneItem*>(scene.GetOthers()[0]);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetKind(), uint32_t(ITEM_KIND_ZONE));
    EXPECT_EQ(item->GetName(), "Door");
    EXPECT_EQ(item->GetScriptHandle(), 42u);
    EXPECT_EQ(item->GetNotifyTarget(), &scene);
    // No screen rectangle: the base hit test never answers; the view's does.
    EXPECT_FALSE(item->HitTest(0.0f, 0.0f));
    EXPECT_TRUE(item->HitTestView(320, 240));
    // The scene is put to rest while it and its decor are still alive; both are locals that go at
    // the end of the test.
    scene.UnActivate();
}

TEST_F(ZoneItemTest, ASceneWithoutPanoramaRefusesItsZones)
{
    CZoneItemDesc desc;
    desc.name = "Door";
    CScene scene;
    m_log.Clear();
    // The refusal is a null result with a logged line. The text is compared whole, including the
    // class name CSpwItem that it carries.
    EXPECT_EQ(CZoneItem::Creater(&desc, &scene), nullptr);
    EXPECT_EQ(m_log.Text(), "Erreur ( CSpwItem \\ Creater ) : Erreur pointeur de warp invalide  !\n");
    // A null scene is refused in the same way and must not be dereferenced.
    EXPECT_EQ(CZoneItem::Creater(&desc, nullptr), nullptr);
    EXPECT_TRUE(CZoneItem::Register());
    EXPECT_TRUE(CItem::HasLoader("CZoneItem"));
}

} // namespace

namespace {

// The face whose quadrant colour is nearest to the captured pixel at (x, y).
int CapturedFace(int x, int y)
{
    // The buffer's data may only be read between this lock and the Unlock below, so the pixel is
    // copied out before anything is compared.
    g_BackBuffer.LockWithFlags(PB_LOCK_READ, 0);
    const CPixelFormat& f = g_BackBuffer.m_format;
    // The image borrows the back buffer's memory together with its row size and colour masks, so
    // the conversion works for whatever pixel format the display was given.
    OsImage image { g_BackBuffer.m_data, int(g_BackBuffer.m_width), int(g_BackBuffer.m_height),
        int(g_BackBuffer.RowBytes()), int(f.bpp), f.rMask, f.gMask, f.bMask, nullptr };
    uint32_t pixel = 0;
    // Right and bottom are exclusive, so this rectangle is a single pixel and the one uint32_t
    // above is enough room for it.
    RECT one { LONG(x), LONG(y), LONG(x + 1), LONG(y + 1) };
    OsConvertToXrgb(image, one, &pixel);
    g_BackBuffer.m_flags &= PB_KEEP_ON_UNLOCK;
    g_BackBuffer.Unlock();
    int best = -1, bestDistance = 1 << 30;
    // Six faces of four quadrants each: n / 4 is the face and n % 4 the quadrant, so n = 21 is
    // quadrant 1 of face 5. The nearest colour is taken and not an equal one, because a 16-bit
    // buffer has lost the low bits. The largest possible distance, 3 x 255 x 255 = 195075, is well
    // below the starting value.
    for (int n = 0; n < 24; ++n) {
        uint8_t rgb[3];
        QuadrantColour(n / 4, n % 4, rgb);
        const int dr = int(pixel >> 16 & 0xFF) - rgb[0], dg = int(pixel >> 8 & 0xFF) - rgb[1],
                  db = int(pixel & 0xFF) - rgb[2];
        if (dr * dr + dg * dg + db * db < bestDistance)
            best = n, bestDistance = dr * dr + dg * dg + db * db;
    }
    return best / 4;
}

} // namespace

// The picture: the mouse held at the right edge, or a mouse-look drag to the
// right, brings the right-hand face (+x) to the centre of the captured frame;
// over a zone the cursor changes to the zone's.
TEST_F(ZoneItemTest, PictureTurnsWithTheMouseAndTheCursorChangesOverAZone)
{
    CWarpItem::SetCameraScreen(0.0f, 1.0f, 0.0f, 1.0f);
    CWarpItem::SetCameraDeadScreen(0.1f, 0.9f, 0.1f, 0.9f);
    const int kRightFace = 5, kFrontFace = 0;
    struct Case {
        const char* what;
        bool mouseLook;
    } cases[] = { { "held at the right edge", false }, { "mouse-look drag", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_WarpTargetFrame.SetOrientation(nullptr, CQuaternion());
        // Both frames go back to the front. With the target alone reset, the camera would still
        // show the previous case's view in the first picture.
        g_WarpCamera.GetFrame().SetOrientation(nullptr, CQuaternion());
        CWarpItem::SetMouseLook(0);
        m_warp.Draw();
        // Ten pixels off the middle in both directions, so that the sample does not fall on the
        // lines where a face's quadrants meet.
        EXPECT_EQ(CapturedFace(330, 250), kFrontFace);
        CWarpItem::SetMouseLook(c.mouseLook);
        // At the edge, 100 updates of 10 ms make the quarter turn. The drag makes it in ten
        // updates of 2 x 50 / 640 = 0.15625, together 1.5625 radians against 1.5708. The remaining
        // updates leave the target where it is and let the camera catch up, halving the gap each
        // time.
        for (int i = 0; i < 130; ++i) {
            // A second of edge turning; or ten frames of a drag of 50 mouse units, then rest.
            g_CursorX = c.mouseLook ? 320 : 640;
            g_CursorY = 240;
            g_MouseDeltaX = c.mouseLook && i < 10 ? 50 : 0;
            g_MouseDeltaY = 0;
            // In the edge case the clock stands still after one second. The pointer is still in
            // the band, but an interval of zero adds no turn.
            m_time.Advance(c.mouseLook || i < 100 ? 10 : 0);
            m_warp.Update(m_time.m_ms);
        }
        m_warp.Draw();
        EXPECT_EQ(CapturedFace(330, 250), kRightFace);
        EXPECT_NEAR(
            RotateVector(g_WarpCamera.GetFrame().GetOrientation(nullptr), C3DVector(0, 0, 1)).x, 1.0f, 2e-3f);
    }
    // This fixture's TearDown does not reset the motion, so it is done here.
    g_MouseDeltaX = 0;
    CWarpItem::SetMouseLook(0);

    // The cursor: the panorama asks for its region's, a zone under the mouse for its own after it.
    g_WarpTargetFrame.SetOrientation(nullptr, CQuaternion());
    // The view has to face the front again, because the door added below stands on the z axis
    // ahead of the viewer.
    g_WarpCamera.GetFrame().SetOrientation(nullptr, CQuaternion());
    const uint32_t script = LoadScript();
    m_warp.SetCursors(8, 1, 5, 7, 3, 0, 2, 6, 4);
    m_warp.SetScriptHandle(script);
    m_warp.SetNotify(true, nullptr);
    Zone("Door", kFront, "Warp_2", "", script);
    // Frame updates the zones only, so this one adds the panorama. It goes first, which puts the
    // zone's request last in the queue, where it replaces the panorama's.
    auto frame = [&](int32_t x, int32_t y) {
        g_CursorX = x, g_CursorY = y;
        m_core->BeginFrame();
        m_time.Advance(20);
        m_warp.Update(m_time.m_ms);
        m_zones.back()->Update(m_time.m_ms);
    };
    // x = 150 is 0.23 of the width: inside the dead screen, so the panorama asks for the centre's
    // cursor, but beside the door.
    frame(150, 240);
    EXPECT_EQ(Cursors(), std::vector<uint32_t> { 8 });
    frame(320, 240);
    EXPECT_EQ(Cursors(), (std::vector<uint32_t> { 8, 9 }));
    frame(150, 240);
    EXPECT_EQ(Cursors(), std::vector<uint32_t> { 8 });
}

// The sample game's manor: each scene's panorama first, then the door zones that
// lead on: the hall and the gallery to each other, the gallery to the study and
// the study back to the gallery (the other zones lead nowhere by themselves).
TEST_F(ZoneItemTest, TheSampleManorsDoorsLeadToEachOther)
{
    std::ifstream in(std::string(MORVANE_SOURCE_DIR) + "/sample/Lvl/Manor.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const KitLevel level = KitParseLevel(text);
    // An ASSERT and not an EXPECT, since the index 0 used below needs the entry. The check on two
    // items per scene serves the same purpose.
    ASSERT_EQ(level.decors.size(), 1u);
    const std::map<std::string, std::set<std::string>> leadsTo = { { "Warp_1", { "Warp_2" } },
        { "Warp_2", { "Warp_1", "Warp_3" } }, { "Warp_3", { "Warp_2" } } };
    // Without comparing the numbers, a scene missing from the level would go unnoticed, as the
    // loop only visits those that are there.
    ASSERT_EQ(level.decors[0].scenes.size(), leadsTo.size());
    for (const KitScene& scene : level.decors[0].scenes) {
        SCOPED_TRACE(scene.name);
        ASSERT_GE(scene.items.size(), 2u);
        EXPECT_EQ(scene.items[0].className, "CWarpItem");
        EXPECT_EQ(scene.items[1].className, "CZoneItem");
        // A set, so several zones leading to the same scene count once and their order in the file
        // does not matter.
        std::set<std::string> targets;
        for (const KitItemRecord& item : scene.items) {
            if (item.className != "CZoneItem")
                continue;
            const int handle = OpenBytes(item.body);
            void* description = nullptr;
            ASSERT_TRUE(CZoneItem::Loader(handle, &description));
            m_core->GetFileManager().Close(handle);
            auto* desc = static_cast<CZoneItemDesc*>(description);
            if (!desc->target2.empty()) {
                EXPECT_EQ(desc->target1, "Hall");
                // No load flag: these doors switch with SetStateDecor and not with a load request.
                EXPECT_EQ(desc->loadFlag[0], 0);
                targets.insert(desc->target2);
            }
            CZoneItem::Free(description, nullptr);
        }
        // at() throws for a scene name that is not in the map, so an unexpected scene fails the
        // test instead of being compared with an empty set.
        EXPECT_EQ(targets, leadsTo.at(scene.name));
    }
}
