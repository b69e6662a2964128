// The frame: its gate and phase order, skipped flips, the video frame, the
// frame timer, the disc-wait pause; the core's events and their drain; levels,
// switches and LoadAndSet; the module stack. Game time comes from the kit's
// fake clock.
#include "core/Decor.h"
#include "core/Level.h"
#include "core/SaveManager.h"
#include "core/Menu.h"
#include "core/Scene.h"
#include "core/ScriptObject.h"
#include "core_fixture.h"
#include "kit/level_writer.h"
#include "script/lua4/Lua4.h"

#include <algorithm>
#include <fstream>
#include <functional>

using namespace coretest;

namespace {

// A core that records its phases and hooks; `m_ends` names the phase that answers 1.
class RecordingCore : public CCore {
public:
    // The core is ended here and not in the base destructor. By then this class's overrides would
    // be gone, and the hooks called on the way out would no longer be recorded.
    ~RecordingCore() override { Destroy(); }
    // Logs the phase, then decides its answer. A phase named in m_ends answers 1 without doing its
    // work, one named in m_idle answers 0 without doing it, and otherwise the core's own version
    // runs unless m_callBase is off. The name is logged in each case, so a forced phase still
    // shows in Calls().
    template <class Base> int32_t Phase(const char* name, Base base)
    {
        Calls().push_back(name);
        if (m_ends == name)
            return 1;
        if (m_idle == name)
            return 0;
        return m_callBase ? base() : 0;
    }
    int32_t UpdateVideo() override { return Phase("UpdateVideo", [this] { return CCore::UpdateVideo(); }); }
    int32_t MainLoop() override { return Phase("MainLoop", [this] { return CCore::MainLoop(); }); }
    int32_t UpdatePuzzle() override { return Phase("UpdatePuzzle", [this] { return CCore::UpdatePuzzle(); }); }
    int32_t UpdateMenu() override { return Phase("UpdateMenu", [this] { return CCore::UpdateMenu(); }); }
    int32_t UpdateLevel() override { return Phase("UpdateLevel", [this] { return CCore::UpdateLevel(); }); }
    int32_t UpdateCursor() override { return Phase("UpdateCursor", [this] { return CCore::UpdateCursor(); }); }
    int32_t UpdateTransition() override { return Phase("UpdateTransition", [this] { return CCore::UpdateTransition(); }); }
    int32_t Present() override { return Phase("Present", [this] { return CCore::Present(); }); }
    int32_t EndFrame() override { return Phase("EndFrame", [this] { return CCore::EndFrame(); }); }
    int32_t UpdateLoadAndSet() override { return Phase("UpdateLoadAndSet", [this] { return CCore::UpdateLoadAndSet(); }); }
    int32_t UpdateScreens() override { return Phase("UpdateScreens", [this] { return CCore::UpdateScreens(); }); }
    // Does not go through Phase: the answers come from a queue the test fills, taken from the
    // front one per frame, and an empty queue answers 0. The elapsed seconds are recorded before
    // the answer is chosen, so frames that are held back are seen too.
    int32_t OnFrameTimer(SFrameTimer* timer) override
    {
        Calls().push_back("OnFrameTimer");
        m_timerSeen.push_back(timer->elapsed);
        int32_t answer = m_timerAnswers.empty() ? 0 : m_timerAnswers.front();
        if (!m_timerAnswers.empty())
            m_timerAnswers.erase(m_timerAnswers.begin());
        // m_ends wins over the queue, but the queued answer has been used up all the same.
        return m_ends == "OnFrameTimer" ? 1 : answer;
    }
    void OnFrameBegin() override
    {
        Calls().push_back("OnFrameBegin");
        // The press and hold states of the mouse buttons are taken once at the start of a frame.
        // TheClickThatEndsAModuleIsForgotten depends on this to have its press noticed.
        LatchMouseButtons();
    }
    void OnFrameEnd(bool completed) override { Calls().push_back(completed ? "OnFrameEnd 1" : "OnFrameEnd 0"); }
    void OnPreDrawInterface() override { Calls().push_back("OnPreDrawInterface"); }
    void OnPostDrawInterface() override { Calls().push_back("OnPostDrawInterface"); }
    void OnPreDrawScene() override { Calls().push_back("OnPreDrawScene"); }
    void OnPostDrawScene() override { Calls().push_back("OnPostDrawScene"); }
    bool Flip() override
    {
        Calls().push_back("Flip");
        ++m_flips;
        return CCore::Flip();
    }
    bool IsVideoSkipRequested(const char*, bool) override { return m_skipVideo; }
    // Only the code is kept. A null answer means there is no transition object to run, so a switch
    // completes without waiting for one.
    CTransitionBase* CreateTransition(int code) override
    {
        m_transitions.push_back(code);
        return nullptr;
    }
    // Runs whatever the test has put in m_onPlayVideo. This is how a test gets its own code to run
    // in the middle of the event drain.
    void OnPlayVideo() override
    {
        if (m_onPlayVideo)
            m_onPlayVideo();
    }
    void SetDiscWaitPause(bool on) { m_discWaitPause = on; }
    // Puts an event straight into the queue, past the Post methods and what they check, so that a
    // test can send ids and argument lists those methods would not produce.
    void Post(const CCoreEvent& event) { m_events.push_back(event); }

    std::function<void()> m_onPlayVideo;
    std::string m_ends;
    std::string m_idle; // answers 0 without doing its work
    bool m_callBase = true;
    bool m_skipVideo = false;
    int m_flips = 0;
    std::vector<int32_t> m_timerAnswers;
    std::vector<double> m_timerSeen;
    std::vector<int> m_transitions;
};

// The interfaces whose dialogue was stopped, in order.
std::vector<std::string> g_dialogStops;

class RecordingInterface : public FakeInterface {
public:
    using FakeInterface::FakeInterface;
    // m_talking makes the interface claim a dialogue without one being loaded. StopDialog does not
    // reset it, so a second stop would be recorded as well.
    bool IsDialogPlaying() const override { return m_talking || FakeInterface::IsDialogPlaying(); }
    void StopDialog() override
    {
        // The list is global and the fixture does not empty it. A test that reads it has to clear
        // it first.
        g_dialogStops.push_back(m_name);
        FakeInterface::StopDialog();
    }
    bool m_talking = false;
    void Update(uint32_t) override { Calls().push_back("Interface.Update " + m_name); }
    void Draw() override { Calls().push_back("Interface.Draw " + m_name); }
    void ClearHoveredWidget() override { Calls().push_back("ClearHovered " + m_name); }
};

// A module that only logs. Its label is for the log and is separate from the module name, which a
// test sets with SetModuleName when it matters. `starts` is the answer of Start, so false gives a
// module that cannot start.
class TestModule : public CScriptObject {
public:
    explicit TestModule(const char* name, bool starts = true)
        : m_label(name)
        , m_starts(starts)
    {
    }
    ~TestModule() override { Calls().push_back("~" + m_label); }
    bool Start() override
    {
        Calls().push_back(m_label + ".Start");
        return m_starts;
    }
    void Update(uint32_t) override { Calls().push_back(m_label + ".Update"); }
    void Draw() override { Calls().push_back(m_label + ".Draw"); }
    std::string m_label;
    bool m_starts;
};

// An interface whose closing does what a screen's does: it gives the cursor back,
// which reaches the core's current and main interfaces.
class ClosingInterface : public RecordingInterface {
public:
    using RecordingInterface::RecordingInterface;
    ~ClosingInterface() override
    {
        // Runs while this interface is being destroyed, so the core's current and main interfaces
        // must still be valid, or be other ones, at that moment. The check lets the interface also
        // be deleted when there is no core.
        if (CCore* core = CCore::Existing())
            core->ShowCursor(true);
    }
};

// A module that takes over the screen as the game's screens do: its own interface
// current while it runs; at its end the interface it replaced current again before
// its own goes. It records which interface was current when it ended.
class ScreenModule : public TestModule {
public:
    using TestModule::TestModule;
    // The order matters: note the current interface, make the replaced one current again, then
    // delete the module's own. Deleting first would leave the core pointing at an interface in
    // destruction just when its destructor asks the core to show the cursor.
    ~ScreenModule() override
    {
        CCore* core = CCore::Existing();
        CInterface* current = core ? core->GetCurInterface() : nullptr;
        // A dynamic_cast of null gives null, so "none" covers both no interface and one that is
        // not a FakeInterface.
        auto* named = dynamic_cast<FakeInterface*>(current);
        Calls().push_back(m_label + " ends under " + (named ? named->m_name : std::string("none")));
        // A module that was posted but never started has a null m_own, and then the core's current
        // interface must be left as it is.
        if (core && m_own)
            core->SetCurInterface(m_previous);
        delete m_own;
    }
    bool Start() override
    {
        // Called for its log line; its answer is ignored, so this module starts in every case.
        TestModule::Start();
        CCore* core = CCore::Existing();
        m_previous = core->GetCurInterface();
        m_own = new ClosingInterface(m_label.c_str());
        core->SetCurInterface(m_own);
        return true;
    }
    CInterface* m_previous = nullptr;
    CInterface* m_own = nullptr;
};

// A video without pictures, steered by its state: it begins at 3, Play sets 1 and Stop sets 0. It
// never reaches 2 by itself, so a test that wants the video over sets that state by hand.
class FakeVideo : public CCoreVideoItem {
public:
    ~FakeVideo() override { Calls().push_back("~Video"); }
    bool Create(const char* name, HWND, const char* file, float x, float y, float width, float height, bool,
        bool) override
    {
        char text[160];
        // %g prints whole floats without decimals, so a position of 10 appears as "10" in the
        // expected text.
        snprintf(text, sizeof text, "Video.Create %s %s %g %g %g %g", name, file, x, y, width, height);
        Calls().push_back(text);
        return s_opens;
    }
    int8_t GetState() override { return m_state; }
    bool Play() override
    {
        m_state = 1;
        return true;
    }
    void Stop() override
    {
        Calls().push_back("Video.Stop");
        m_state = 0;
    }
    void Update(int32_t) override { Calls().push_back("Video.Update"); }
    void Draw() override { Calls().push_back("Video.Draw"); }
    bool LoadSubtitles(const char*, int) override { return true; }
    void SetScriptHandle(uint32_t handle) override { m_script = handle; }
    uint32_t GetScriptHandle() const override { return m_script; }
    int8_t m_state = 3;
    uint32_t m_script = SCRIPT_NO_HANDLE;
    // Static because the core makes the video through the neighbours' factory and calls Create at
    // once. No test can reach the object before that to say whether it should open.
    static inline bool s_opens = true;
};

// Calls of the world scripts set in SetUp: [0] saving the warp state, [1] restoring it, [2]
// restoring the orientation.
int g_worldScriptCalls[3];

class FrameFixture : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        m_folder.Make("Datas/CMN/CMN/Lvl/x");
        FakeVideo::s_opens = true;
        std::fill(std::begin(g_worldScriptCalls), std::end(g_worldScriptCalls), 0);
        CCore::SWorldScripts scripts;
        // The comma operator counts the call and then gives 0 as the answer.
        scripts.saveWarpState = [] { return ++g_worldScriptCalls[0], 0; };
        scripts.restaureWarpState = [] { return ++g_worldScriptCalls[1], 0; };
        scripts.restaureOrientation = [] { return ++g_worldScriptCalls[2], 0; };
        CCore::SetWorldScripts(scripts);
        // The present neighbours are read, one member is changed and the whole is set again, so
        // the fakes that CoreFixture installed stay in use.
        SCoreNeighbours n = CoreGetNeighbours();
        n.newVideoItem = [] { return static_cast<CCoreVideoItem*>(new FakeVideo); };
        CoreSetNeighbours(n);
        Config("");
        m_core = new RecordingCore;
        CCore::SetInstance(m_core);
        m_interface = new RecordingInterface;
        ASSERT_TRUE(CreateCore(m_core, m_interface));
        // From here the game time runs on a clock that stands still until the test moves it.
        m_previousFrameTime = OsSetTimeSource(&m_frameTime);
        // Activated after the clock is changed, so the game time starts on the frozen clock. The
        // calls made by the creation and the activation are then dropped, and each test begins
        // with an empty list.
        Activate(m_core);
        Calls().clear();
    }
    void TearDown() override
    {
        // The core ends first, while the clock and the world scripts it uses are still in place.
        // The time source has to be put back before the fixture goes, because m_frameTime is a
        // member of it.
        CCore::SetInstance(nullptr);
        OsSetTimeSource(m_previousFrameTime);
        CCore::SetWorldScripts(CCore::SWorldScripts());
        CoreFixture::TearDown();
    }
    void Frame(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            m_core->RunFrame();
    }
    // A level file "Lvl\<file>.lvl" holding level `name` with decors D1 (scenes
    // Warp_1, Warp_2) and D2 (scene Warp_3).
    void WriteLevel(const std::string& file, const std::string& name)
    {
        std::vector<uint8_t> bytes = KitWriteLevel(KitParseLevel(
            "level " + name + "\ndecor D1\nscene 0 Warp_1\nscene 0 Warp_2\ndecor D2\nscene 0 Warp_3\n"));
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Lvl/" + file + ".lvl", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Loads and enters a level through the events.
    void Enter(const char* name = "Manor", const char* decor = "D1", const char* scene = "Warp_1")
    {
        // The file and the level get the same name. The load is posted before the state because
        // events are handled in the order posted, and the switch needs the level to be there; one
        // frame then does both.
        WriteLevel(name, name);
        std::string file = std::string("Lvl\\") + name + ".lvl";
        m_core->PostLoadLevel(file.c_str());
        m_core->PostSetStateLevel(name, decor, scene, "");
        Frame();
    }
    bool Seen(const std::string& call) { return HasCall(call); }

    RecordingCore* m_core = nullptr;
    RecordingInterface* m_interface = nullptr;
    kit::FakeTime m_frameTime { 50000 };
    COsTimeSource* m_previousFrameTime = nullptr;
};

// ---- the frame ----------------------------------------------------------------------------

TEST_F(FrameFixture, PhasesRunInOrderAndAPhaseAnsweringOneEndsTheFrame)
{
    // A frame with no menu, module or scene: UpdateMenu, UpdatePuzzle and the scene's draw hooks
    // are absent. OnFrameEnd comes before Present, so a completed frame is reported before it is
    // shown.
    const std::vector<std::string> whole = { "OnFrameBegin", "UpdateVideo", "MainLoop", "UpdateLoadAndSet",
        "Interface.Update main", "UpdateScreens", "UpdateLevel", "OnPreDrawInterface", "Interface.Draw main",
        "OnPostDrawInterface", "UpdateCursor", "OnFrameTimer", "UpdateTransition", "OnFrameEnd 1", "Present",
        "Flip", "EndFrame" };
    Frame();
    EXPECT_EQ(Calls(), whole);

    struct Case {
        const char* phase;
        size_t through; // the calls of the whole frame seen before it ends
        bool completed;
    };
    // `through` counts entries of `whole`. UpdateCursor, for example, is the 11th, so the ten
    // calls before it and the phase itself are expected, followed by "OnFrameEnd 0". Present is
    // the 15th and comes after "OnFrameEnd 1", so its row is marked completed and gets no second
    // end.
    const Case cases[] = {
        { "UpdateVideo", 2, false },
        { "MainLoop", 3, false },
        { "UpdateLoadAndSet", 4, false },
        { "UpdateScreens", 6, false },
        { "UpdateLevel", 7, false },
        { "UpdateCursor", 11, false },
        { "OnFrameTimer", 12, false },
        { "UpdateTransition", 13, false },
        { "Present", 15, true },
    };
    for (const Case& c : cases) {
        m_core->m_ends = c.phase;
        m_core->m_flips = 0;
        Calls().clear();
        Frame();
        std::vector<std::string> expected(whole.begin(), whole.begin() + long(c.through));
        if (!c.completed)
            expected.push_back("OnFrameEnd 0");
        EXPECT_EQ(Calls(), expected) << c.phase;
        // Holds for Present as well: the forced answer returns before the core's own Present runs,
        // and that is what flips.
        EXPECT_EQ(m_core->m_flips, 0) << c.phase;
    }
}

TEST_F(FrameFixture, NoHookRunsUnlessTheCoreIsCreatedActiveAndReady)
{
    dxstandin::FailCall("IDirectDraw4::TestCooperativeLevel", DDERR_EXCLUSIVEMODEALREADYSET, 5);
    Frame();
    EXPECT_TRUE(Calls().empty()) << "another program holds the display";
    // Drops whatever is left of the five prepared failures. Otherwise they could still block the
    // frame below and hide whether the inactive window does so.
    dxstandin::ClearFailures();
    SendMessageA(m_core->GetDirectDrawWindow()->m_window, WM_ACTIVATEAPP, 0, 0);
    Frame();
    EXPECT_TRUE(Calls().empty()) << "in the background";
    CCore::SetInstance(nullptr);
    auto* idle = new RecordingCore;
    CCore::SetInstance(idle);
    // Ending the first core writes lines of its own, which have to go before the empty list can
    // prove anything about the second.
    Calls().clear();
    idle->RunFrame();
    EXPECT_TRUE(Calls().empty()) << "not created";
}

TEST_F(FrameFixture, SkippedFlipsStillUpdateTheCoreSounds)
{
    auto* sounds = static_cast<FakeSoundManager*>(m_core->GetSoundManager());
    ASSERT_NE(sounds, nullptr);
    // Two frames pass without a flip while the count runs down from 2 to 0. The core's sounds are
    // updated once in each of them, and the third frame flips again.
    m_core->SkipFlips(2);
    Frame(2);
    EXPECT_EQ(sounds->m_updates, 2);
    EXPECT_EQ(m_core->m_flips, 0);
    EXPECT_EQ(m_core->GetFlipSkip(), 0);
    Frame();
    EXPECT_EQ(m_core->m_flips, 1);
}

TEST_F(FrameFixture, AVideoFrameShowsOnlyTheVideo)
{
    // Position and size are treated apart: 10 and 20 are kept, while each -1 in the size becomes
    // the display's, 640 by 480. The path reaches the video in capitals, as its name and as its
    // file.
    m_core->PostPlayVideo("vid\\intro.zar", 10, 20, -1, -1, "");
    Frame();
    EXPECT_TRUE(Seen("Video.Create VID\\INTRO.ZAR VID\\INTRO.ZAR 10 20 640 480")) << "size -1 is the display's";
    Calls().clear();
    Frame();
    // The video phase presents and flips by itself and then ends the frame. That is why OnFrameEnd
    // comes after Flip here and carries 0, though the picture was shown.
    const std::vector<std::string> expected = { "OnFrameBegin", "UpdateVideo", "Video.Update", "Video.Draw",
        "Present", "Flip", "OnFrameEnd 0" };
    EXPECT_EQ(Calls(), expected);

    // A skip ends it: the stop event, the video's end notified, the hook.
    m_core->m_skipVideo = true;
    Frame();
    // The skip only posts an event. The video is stopped and deleted in the next frame, where that
    // event is handled.
    EXPECT_EQ(m_core->GetEvents().size(), 1u);
    Calls().clear();
    m_core->m_skipVideo = false;
    Frame();
    EXPECT_TRUE(Seen("Video.Stop"));
    EXPECT_TRUE(Seen("~Video"));
    EXPECT_FALSE(m_core->IsVideoPlaying());
    // The cursor is put back in the middle of the 640x480 display when the video ends.
    EXPECT_EQ(g_CursorX, 320);
    EXPECT_EQ(g_CursorY, 240);
}

TEST_F(FrameFixture, TheFrameTimerGathersTheTimeOfFramesItLetsPass)
{
    // Runs one frame before the count so that the timer has a starting point; its entry is cleared
    // below and the indices then match the four timed frames.
    Frame();
    // An answer of 1 ends the frame early and keeps its time. With 10 ms a frame the elapsed
    // values grow to 0.010, 0.020, 0.030 and 0.040. The fourth answer is 0, so that frame goes
    // through and the count begins again.
    m_core->m_timerAnswers = { 1, 1, 1, 0 };
    m_core->m_timerSeen.clear();
    for (int i = 0; i < 4; ++i) {
        m_frameTime.Advance(10);
        Frame();
    }
    ASSERT_EQ(m_core->m_timerSeen.size(), 4u);
    EXPECT_NEAR(m_core->m_timerSeen[0], 0.010, 1e-9);
    EXPECT_NEAR(m_core->m_timerSeen[3], 0.040, 1e-9);
    m_frameTime.Advance(10);
    Frame();
    EXPECT_NEAR(m_core->m_timerSeen[4], 0.010, 1e-9) << "a frame it ends starts the count afresh";
}

TEST_F(FrameFixture, TheDiscWaitPauseDrawsTheBoxAndFlipsButHandlesNothing)
{
    WriteLevel("Manor", "Manor");
    m_core->PostLoadLevel("Lvl\\Manor.lvl");
    m_core->SetDiscWaitPause(true);
    Frame();
    // OnFrameBegin, UpdateVideo and MainLoop are missing here. The posted load therefore stays in
    // the queue, and it is carried out by the first frame after the pause.
    const std::vector<std::string> expected = { "Interface.Update main", "UpdateScreens", "UpdateCursor",
        "OnFrameTimer", "UpdateTransition", "OnFrameEnd 1", "Present", "Flip", "EndFrame" };
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(m_core->GetLevelCount(), 0u);
    m_core->SetDiscWaitPause(false);
    Frame();
    EXPECT_EQ(m_core->GetLevelCount(), 1u);
}

// ---- events -------------------------------------------------------------------------------

TEST_F(FrameFixture, EventsPostedWhileDrainingRunInTheSameDrain)
{
    // A local copy, so the function kept in the core captures the core's pointer and not the
    // fixture.
    RecordingCore* core = m_core;
    core->m_onPlayVideo = [core] { core->PostLoadLevel("Lvl\\Manor.lvl"); };
    WriteLevel("Manor", "Manor");
    // The video must fail to open. One that starts would stop the drain, as the next test shows,
    // and the load posted from the hook would have to wait for a later frame.
    FakeVideo::s_opens = false;
    core->PostPlayVideo("vid\\none.zar", 0, 0, 10, 10, "");
    core->RunFrame();
    EXPECT_EQ(core->GetLevelCount(), 1u);
    EXPECT_TRUE(core->GetEvents().empty());
    EXPECT_EQ(LogCount("Erreur( CCore \\ PlayVideo ) : Erreur creation objet video. !"), 1u);
}

TEST_F(FrameFixture, AVideoThatStartsLeavesTheRestOfTheQueueForTheNextFrame)
{
    WriteLevel("Manor", "Manor");
    m_core->PostPlayVideo("vid\\a.zar", 0, 0, 100, 50, "");
    m_core->PostLoadLevel("Lvl\\Manor.lvl");
    Frame();
    EXPECT_TRUE(m_core->IsVideoPlaying());
    EXPECT_EQ(m_core->GetLevelCount(), 0u);
    // The drain stopped at the video that started: two events are still in the queue and the level
    // is not loaded. The next frame handles the rest although the video plays on, and the second
    // video is refused with a log line.
    EXPECT_EQ(m_core->GetEvents().size(), 2u);
    m_core->PostPlayVideo("vid\\b.zar", 0, 0, 100, 50, "");
    Frame();
    EXPECT_EQ(m_core->GetLevelCount(), 1u);
    EXPECT_TRUE(m_core->GetEvents().empty());
    EXPECT_EQ(LogCount("Erreur( CCore \\ PlayVideo ) : Erreur une video est d\xc3\xa9ja en lecture. !"), 1u) << "the log is written in UTF-8";
}

TEST_F(FrameFixture, LevelsLoadReplaceAndFailCleanly)
{
    Enter();
    CLevel* first = m_core->GetCurLevel();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(m_core->GetCurDecorName(), "D1");
    // Loading the name again destroys the old level first (the current one with it).
    m_core->PostLoadLevel("Lvl\\Manor.lvl");
    Frame();
    EXPECT_EQ(m_core->GetLevelCount(), 1u);
    // The level of that name is back but has not been entered: it was the current one, and loading
    // it again does not make it current.
    EXPECT_EQ(m_core->GetCurLevel(), nullptr);
    // A broken file keeps nothing (the sanitizer sees what would leak).
    std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Lvl/Bad.lvl", std::ios::binary) << "\x05\x00\x00\x00Ba";
    m_core->PostLoadLevel("Lvl\\Bad.lvl");
    m_core->PostLoadLevel("Lvl\\Missing.lvl");
    Frame();
    EXPECT_EQ(m_core->GetLevelCount(), 1u);
    // Both failures happen in one drain, so a level that cannot be read does not keep the next
    // event from being handled. Each gives a line with the file as it was asked for, and the good
    // level stays.
    EXPECT_EQ(LogCount("Erreur( CCore \\ LoadLevel ) : Erreur lecture level Lvl\\Bad.lvl. !"), 1u);
    EXPECT_EQ(LogCount("Erreur( CCore \\ LoadLevel ) : Erreur lecture level Lvl\\Missing.lvl. !"), 1u);
    // Destroy events only name what the next destruction removes.
    m_core->PostDestroyLevel("Nowhere");
    Frame();
    EXPECT_EQ(LogCount("Erreur( CCore \\ DestroyLevel ) : Erreur Level Nowhere introuvable !"), 1u);
    // Still the name left by the reload above: an event for an unknown level logs its line and
    // does not replace the name.
    EXPECT_EQ(m_core->GetLevelDestructionName(), "Manor");
    m_core->PostDestroyAllLevels();
    Frame();
    // The event for all levels empties the name and destroys nothing at this point, so the count
    // stays at 1.
    EXPECT_EQ(m_core->GetLevelDestructionName(), "");
    EXPECT_EQ(m_core->GetLevelCount(), 1u);
}

// ---- levels and switches ------------------------------------------------------------------

TEST_F(FrameFixture, WithoutALevelTheSwitchesAndGettersSaySo)
{
    EXPECT_FALSE(m_core->SetCurLevel("Nowhere"));
    EXPECT_EQ(m_core->GetCurLevelName(), nullptr);
    EXPECT_EQ(m_core->GetCurLevelFileName(), nullptr);
    EXPECT_EQ(m_core->GetCurDecorName(), nullptr);
    EXPECT_EQ(m_core->GetCurSceneName(), nullptr);
    EXPECT_FALSE(m_core->SetCurDecor("D1"));
    EXPECT_EQ(m_core->GetCurScenePtr(), nullptr);
    EXPECT_EQ(m_core->GetCurDecorPtr(), nullptr);
    // Each line must be there exactly once, so a getter that reported its error twice, or asked
    // another one that also reports, would be noticed.
    for (const char* line : { "Erreur( CCore \\ SetCurLevel ) : Erreur Level Nowhere introuvable !",
             "Erreur( CCore \\ GetCurLevelName ) : Erreur curlevel invalide !",
             "Erreur( CCore \\ GetCurLevelFileName ) : Erreur curlevel invalide !",
             "Erreur( CCore \\ GetCurDecorName ) : Erreur curlevel invalide !",
             "Erreur( CCore \\ GetCurSceneName ) : Erreur curlevel invalide !",
             "Erreur( CCore \\ SetCurLevel ) : Erreur iterateur de level invalide !" })
        EXPECT_EQ(LogCount(line), 1u) << line;
}

// A place asked for (a load's, most often) that cannot be shown, with no place to
// stay in: the menu comes with one line, and its phase runs in the frames after.
TEST_F(FrameFixture, APlaceThatCannotBeShownWithNoneToStayInReturnsToTheMenu)
{
    WriteLevel("Manor", "Manor");
    const struct {
        const char* what;
        const char* level;
        const char* scene;
    } cases[] = { { "a level that is not there", "Nowhere", "Warp_1" }, { "a scene the decor lacks", "Manor", "Warp_9" } };
    const std::string line = "Erreur( CCore \\ MainLoop ) : Erreur aucun lieu ne peut \xc3\xaatre montr\xc3\xa9, retour au menu !";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_core->SetMenuShown(false);
        // The log goes on growing over the cases, so each pass compares with the count it started
        // from.
        const size_t said = LogCount(line);
        m_core->PostLoadLevel("Lvl\\Manor.lvl");
        m_core->PostSetStateLevel(c.level, "D1", c.scene, "");
        // More frames than the handling of the events alone. The line must still have been written
        // just once, so the failed place is not tried again in each frame.
        Frame(3);
        EXPECT_EQ(m_core->GetCurScenePtr(), nullptr);
        EXPECT_TRUE(m_core->IsMenuShown());
        EXPECT_EQ(LogCount(line), said + 1);
        Calls().clear();
        Frame();
        // With the menu shown its phase takes the place of the level's, so the game does not go on
        // behind it.
        EXPECT_TRUE(Seen("UpdateMenu"));
        EXPECT_FALSE(Seen("UpdateLevel"));
    }
}

// No scene shown and none coming back: the game is left. Its levels go, the game is
// reset as a new game's (the in-game interface made again, the saved names
// forgotten, the root script run again) and the menu's current page is made again.
TEST_F(FrameFixture, AGameLeftWithoutPlaceHasNoLevelIsResetAndRemakesTheMenusPage)
{
    WriteLevel("Manor", "Manor");
    // A menu script whose functions do nothing, so that BuildMenu succeeds and leaves the pages to
    // the test.
    std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/BUILDMENU.scp")
        << "BUILDMENU = {}\nfunction BUILDMENU.Initialize()\nend\nfunction BUILDMENU.UnInitialize()\nend\n";
    ASSERT_TRUE(m_core->BuildMenu());
    CMenu* menu = m_core->GetMenu();
    auto* page = new CPage;
    ASSERT_TRUE(page->Create("Main", "Img\\Main.jpg", m_core->GetDirectDrawWindow(), "", "", menu));
    ASSERT_TRUE(menu->AddPage("Main", page));
    ASSERT_TRUE(menu->ActivePage("Main"));
    // A page without its widgets is said each time it is built.
    const std::string built = "Erreur( CPage \\ Create ) : Erreur allocation item !";
    // The page in this test cannot complete its widgets and logs that at each build. The number of
    // such lines therefore tells how often it was built, and one more at the end means it was made
    // again once.
    const size_t builds = LogCount(built);

    m_core->PostLoadLevel("Lvl\\Manor.lvl");
    m_core->PostSetStateLevel("Manor", "D1", "Warp_9", "");
    // Values the reset has to undo: gRoot is moved from 1 to 5, and it reads 1 again only if the
    // root script has run once more. The variable registered below must be gone from the save
    // manager.
    ASSERT_EQ(lua_dostring(m_core->GetScriptManager()->GetLuaState(), "gRoot = 5 nScore = 3"), 0);
    ASSERT_TRUE(m_core->GetSaveManager()->AddVariable("nScore", SAVE_RECORD_NUMBER));
    m_core->m_transitions.clear();
    Calls().clear();
    Frame(3);
    EXPECT_EQ(m_core->GetLevelCount(), 0u);
    EXPECT_EQ(m_core->GetCurLevel(), nullptr);
    EXPECT_TRUE(Seen("Interface.Create Scp\\Interface.scp"));
    EXPECT_TRUE(m_core->GetSaveManager()->GetVariables().empty());
    EXPECT_EQ(ScriptNumber("gRoot"), 1.0f);
    EXPECT_EQ(menu->GetCurrentPage(), page);
    EXPECT_EQ(LogCount(built), builds + 1);
    // Other transitions may start on the way, so the code is searched for instead of comparing the
    // whole list.
    EXPECT_NE(std::find(m_core->m_transitions.begin(), m_core->m_transitions.end(), 30), m_core->m_transitions.end());
}

TEST_F(FrameFixture, MainLoopEndsOnlyTheFramesWhereItActs)
{
    // Runs one frame and tells whether MainLoop ended it, which shows as "OnFrameEnd 0" directly
    // after "MainLoop" in the log. Both iterator checks come before the dereference, as the phase
    // may be absent or last.
    auto mainLoopEnds = [&] {
        Calls().clear();
        Frame();
        auto at = std::find(Calls().begin(), Calls().end(), "MainLoop");
        return at != Calls().end() && at + 1 != Calls().end() && *(at + 1) == "OnFrameEnd 0";
    };
    WriteLevel("Manor", "Manor");
    WriteLevel("Crypt", "Crypt");
    m_core->PostLoadLevel("Lvl\\Manor.lvl");
    m_core->PostLoadLevel("Lvl\\Crypt.lvl");
    m_core->PostSetStateLevel("Manor", "D1", "Warp_1", "");
    EXPECT_TRUE(mainLoopEnds()) << "the switch";
    EXPECT_STREQ(m_core->GetCurSceneName(), "Warp_1");
    EXPECT_STREQ(m_core->GetCurLevelFileName(), "Lvl\\Manor.lvl");
    EXPECT_FALSE(mainLoopEnds());
    CLevel* manor = m_core->GetCurLevel();
    m_core->PostSetStateLevel("Crypt", "D2", "Warp_3", "");
    // Going from one level to another takes two acting frames: the first only unactivates Manor
    // and the second enters Crypt. The switch further up took one, because no level was current
    // then.
    EXPECT_TRUE(mainLoopEnds()) << "the old level unactivated";
    EXPECT_FALSE(manor->IsActive());
    EXPECT_TRUE(mainLoopEnds()) << "then the switch";
    EXPECT_STREQ(m_core->GetCurLevelName(), "Crypt");
    EXPECT_STREQ(m_core->GetCurDecorName(), "D2");
    EXPECT_FALSE(mainLoopEnds());
}

TEST_F(FrameFixture, SwitchesStartTheirTransitions)
{
    Enter();
    EXPECT_EQ(m_core->m_transitions, std::vector<int>({ 1 })) << "an empty view: transition 1 only";
    // A switch and an orientation together: the switch, then the orientation.
    m_core->m_transitions.clear();
    // Asked directly, not through an event. The request stays pending until the next frame's
    // MainLoop performs it.
    m_core->SetStateDecor("D1", "Warp_2", "");
    m_core->SetCameraOrientation(CQuaternion(0, 0, 0, 1), C3DVector(1, 2, 3), 1.0f);
    Frame();
    EXPECT_EQ(m_core->m_transitions, std::vector<int>({ 1, 5 }));
    EXPECT_STREQ(m_core->GetCurSceneName(), "Warp_2");
    // The orientation the scripts hold replaces the view at the switch.
    m_core->m_transitions.clear();
    // With this set, the scripts' orientation is used in place of the view "View". The world
    // script is called once and transition 20, the one for a named view, does not start.
    m_core->SetOrientationWithSwitch(true);
    m_core->SetStateDecor("D1", "Warp_1", "View");
    Frame();
    EXPECT_EQ(m_core->m_transitions, std::vector<int>({ 1 }));
    EXPECT_EQ(g_worldScriptCalls[2], 1);
    // A view named without orientation: transition 20 for the view, then 1.
    m_core->m_transitions.clear();
    m_core->SetStateDecor("D1", "Warp_1", "Missing");
    Frame();
    EXPECT_EQ(m_core->m_transitions, std::vector<int>({ 20, 1 }));
}

TEST_F(FrameFixture, LoadAndSetPlaysItsVideoTwoFramesAfterTheSwitchIsAsked)
{
    Enter();
    // The change goes in steps, one frame at a time: 5, 7, 10, 10, 15. The value 10 shows twice
    // because the frame after step 7 is spent on the switch itself and ends in MainLoop, before
    // UpdateLoadAndSet is reached.
    m_core->RequestLoadAndSet("D2", "Warp_3", "", "vid\\door.zar", "First");
    std::vector<int> steps;
    for (int i = 0; i < 5; ++i) {
        Frame();
        steps.push_back(m_core->GetLoadAndSetStep());
    }
    EXPECT_EQ(steps, std::vector<int>({ 5, 7, 10, 10, 15 }))
        << "step 7 asks the switch, the next frame performs it and ends, step 10 comes after";
    EXPECT_STREQ(m_core->GetCurDecorName(), "D2");
    Frame();
    EXPECT_TRUE(m_core->IsVideoPlaying());
    // The fake video does not end by itself, so its state is set by hand. The frames that follow
    // take the sequence to its end, where the step goes back to 0.
    static_cast<FakeVideo*>(m_core->GetVideoItem())->m_state = 2;
    Frame(4);
    EXPECT_FALSE(m_core->IsLoadAndSetActive());
    EXPECT_EQ(m_core->GetLoadAndSetStep(), 0);
}

// ---- modules ------------------------------------------------------------------------------

TEST_F(FrameFixture, AModuleOverAnotherStacksAndComesBackWithItsInterface)
{
    auto* a = new TestModule("A");
    m_core->PostStartPuzzle(a);
    Frame();
    EXPECT_EQ(m_core->GetRunningModule(), a);
    EXPECT_TRUE(m_core->GetModuleStack().empty());
    // Posted, started and updated within one frame. While it runs, UpdatePuzzle takes the place of
    // UpdateLevel.
    EXPECT_TRUE(Seen("A.Update"));
    EXPECT_TRUE(Seen("UpdatePuzzle"));
    EXPECT_FALSE(Seen("UpdateLevel"));

    auto* aScreen = new RecordingInterface("A's screen");
    // Changes the current interface while A runs. When B starts over A, the stack entry must hold
    // A together with this interface, not the main one, so that both come back when B ends.
    m_core->SetCurInterface(aScreen);
    auto* b = new TestModule("B");
    m_core->PostStartPuzzle(b);
    Frame();
    EXPECT_EQ(m_core->GetRunningModule(), b);
    EXPECT_EQ(m_core->GetModuleStack(), (std::vector<CCore::SModuleEntry> { { a, aScreen } }));
    m_core->SetCurInterface(m_interface);

    // Only marks B as closing. The next frame deletes it, takes A off the stack and makes A's
    // interface current again.
    m_core->StopPuzzle();
    EXPECT_TRUE(b->IsClosing());
    Calls().clear();
    Frame();
    EXPECT_TRUE(Seen("~B"));
    EXPECT_EQ(m_core->GetRunningModule(), a);
    EXPECT_EQ(m_core->GetCurInterface(), aScreen);
    EXPECT_TRUE(m_core->GetModuleStack().empty());
    EXPECT_TRUE(m_core->IsModuleStarted());
    // The core owns the modules, but this interface belongs to the test. The core must be given
    // another current one before it is deleted, or it would keep a dangling pointer.
    m_core->SetCurInterface(m_interface);
    delete aScreen;

    m_core->StopPuzzle();
    Frame();
    EXPECT_EQ(m_core->GetRunningModule(), nullptr);
    EXPECT_FALSE(m_core->IsModuleStarted());
    EXPECT_TRUE(Seen("~A"));
}

// The level's sounds go on under a module opened over it (a line's end is heard), and
// under a module over that one; the menu holds them, and so does a module asked for
// while the menu was shown (though the menu hides at once), with what it opens.
TEST_F(FrameFixture, TheLevelsSoundsGoOnUnderAModuleButNotUnderOneFromTheMenu)
{
    Enter();
    CScene* scene = m_core->GetCurScenePtr();
    ASSERT_NE(scene, nullptr);
    auto* sounds = dynamic_cast<FakeSoundManager*>(scene->GetSoundManager());
    ASSERT_NE(sounds, nullptr);
    const struct {
        const char* what;
        bool menu;
        int updates;
    } cases[] = { { "over the level", false, 2 }, { "from the menu", true, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The menu is shown only while the module is posted and is hidden again before the frame
        // that starts it. What counts is therefore the moment of the request, not the moment of
        // the start.
        m_core->SetMenuShown(c.menu);
        m_core->PostStartPuzzle(new TestModule("A"));
        m_core->SetMenuShown(false);
        Frame();
        // The count is taken after the module has started, so only the two frames that follow are
        // measured: 2 updates over the level, 0 from the menu.
        int before = sounds->m_updates;
        Frame(2);
        EXPECT_EQ(sounds->m_updates - before, c.updates);
        // B is posted with the menu hidden in both cases. In the second one its sounds still must
        // not run, so B takes over the state of the module below it.
        m_core->PostStartPuzzle(new TestModule("B"));
        Frame();
        before = sounds->m_updates;
        Frame(2);
        EXPECT_EQ(sounds->m_updates - before, c.updates) << "a module over it";
        m_core->StopPuzzle();
        Frame();
        before = sounds->m_updates;
        Frame(2);
        EXPECT_EQ(sounds->m_updates - before, c.updates) << "back to the first";
        m_core->StopPuzzle();
        Frame();
        EXPECT_EQ(m_core->GetRunningModule(), nullptr);
    }
}

TEST_F(FrameFixture, AModuleThatCannotStartIsEndedByTheDrain)
{
    // A refused start goes all the way within one frame: Start answers false, the hovered widget
    // of the main interface is cleared, and the module is deleted without staying as the running
    // one.
    m_core->PostStartPuzzle(new TestModule("Broken", false));
    Frame();
    EXPECT_TRUE(Seen("Broken.Start"));
    EXPECT_TRUE(Seen("ClearHovered main"));
    EXPECT_TRUE(Seen("~Broken"));
    EXPECT_EQ(m_core->GetRunningModule(), nullptr);
    EXPECT_FALSE(m_core->IsModuleStarted());
}

TEST_F(FrameFixture, APausedModuleGivesTheScreenBackToTheLevel)
{
    Enter();
    auto* module = new TestModule("M");
    m_core->PostStartPuzzle(module);
    Frame();
    // Pausing keeps the module but stops its updates. In the next frame the level phase runs in
    // its place, saves the warp state through the world script and releases the levels, so the
    // count falls to 0.
    m_core->PausePuzzle();
    Calls().clear();
    Frame();
    EXPECT_FALSE(Seen("M.Update"));
    EXPECT_TRUE(Seen("UpdateLevel")) << "the level phase unloads the world under the module";
    EXPECT_EQ(g_worldScriptCalls[0], 1);
    EXPECT_TRUE(m_core->IsLevelReleased());
    EXPECT_EQ(m_core->GetLevelCount(), 0u);
    // Ending it at once reloads the world from the scripts.
    m_core->EndPuzzle();
    EXPECT_EQ(g_worldScriptCalls[1], 1);
    EXPECT_FALSE(m_core->IsLevelReleased());
    EXPECT_TRUE(Seen("~M"));
}

TEST_F(FrameFixture, TheClickThatEndsAModuleIsForgotten)
{
    m_core->PostStartPuzzle(new TestModule("M"));
    Frame();
    // Set between two frames and latched at the start of the next one, which makes it a fresh
    // press there.
    g_MouseButtons = 1;
    Frame();
    EXPECT_TRUE(m_core->IsFreshLeftPress());
    m_core->StopPuzzle();
    m_core->EndPuzzle();
    EXPECT_FALSE(m_core->IsFreshLeftPress());
    EXPECT_EQ(m_core->GetButtons().left, 0);
    // The button is still down in this frame. Ending the module cleared the latched state, so a
    // latch that only compared with it would report a new click and pass it on to whatever is
    // under the module.
    Frame();
    EXPECT_FALSE(m_core->IsFreshLeftPress()) << "the button still held is no new click";
    // The button state is a global, so it is released here to keep it from reaching the next test.
    g_MouseButtons = 0;
}

TEST_F(FrameFixture, APendingSwitchEndsTheModuleFrameWithTransitionTen)
{
    Enter();
    m_core->PostStartPuzzle(new TestModule("M"));
    Frame();
    m_core->m_transitions.clear();
    m_core->SetStateDecor("D1", "Warp_2", "");
    // MainLoop would perform the switch before the module's phase is reached. Keeping it idle for
    // one frame leaves the switch pending, so the module phase meets it: it draws the module,
    // starts transition 10 and ends the frame before the interface and the cursor.
    m_core->m_idle = "MainLoop";
    Calls().clear();
    Frame();
    m_core->m_idle.clear();
    EXPECT_EQ(m_core->m_transitions, std::vector<int>({ 10 }));
    EXPECT_TRUE(Seen("M.Draw"));
    EXPECT_FALSE(Seen("Interface.Draw main"));
    EXPECT_FALSE(Seen("UpdateCursor"));
}

TEST_F(FrameFixture, ModuleRequestsThatCannotBeMetSayWhy)
{
    m_core->StopPuzzle();
    // A stop with nothing running writes its line and posts nothing, so no stale event can end a
    // module that is started later.
    EXPECT_TRUE(m_core->GetEvents().empty());
    EXPECT_EQ(LogCount("Erreur( CCore \\ StopPuzzle ) : Erreur aucun module en cours !"), 1u);
    EXPECT_FALSE(m_core->PostStartPuzzle(nullptr));
    // An id nobody posted starts nothing and leaves the running module alone.
    auto* module = new TestModule("M");
    m_core->PostStartPuzzle(module);
    Frame();
    // Three requests the Post methods would not make: an unknown id, an id with a letter after the
    // digit, and no id at all. "1x" is refused as a whole and not read as 1; the event without
    // arguments must simply change nothing.
    m_core->Post(CCoreEvent(CORE_EVENT_START_MODULE, { "999" }));
    m_core->Post(CCoreEvent(CORE_EVENT_START_MODULE, { "1x" }));
    m_core->Post(CCoreEvent(CORE_EVENT_START_MODULE, {}));
    Frame();
    EXPECT_EQ(m_core->GetRunningModule(), module);
    EXPECT_TRUE(m_core->GetModuleStack().empty());
    EXPECT_EQ(LogCount("Erreur( CCore \\ StartPuzzle ) : Erreur module 999 introuvable !"), 1u);
    EXPECT_EQ(LogCount("Erreur( CCore \\ StartPuzzle ) : Erreur module 1x introuvable !"), 1u);
    // A module posted and never started goes with the core.
    m_core->PostStartPuzzle(new TestModule("Never"));
    CCore::SetInstance(nullptr);
    EXPECT_TRUE(Seen("~Never"));
}

TEST_F(FrameFixture, AModuleOfANameThatRunsOrWaitsIsRefused)
{
    // Returns the module's address even if it was refused and already deleted. Callers may compare
    // it, but must not use the object unless they know that it started.
    auto post = [this](const char* label, const char* name) {
        auto* module = new TestModule(label);
        module->SetModuleName(name);
        m_core->PostStartPuzzle(module);
        Frame();
        return module;
    };
    TestModule* options = post("Options", "Menus");
    const std::string refused = "Erreur( CCore \\ StartPuzzle ) : Erreur module ";
    // (label, name asked for, whether it starts)
    const struct {
        const char* label;
        const char* name;
        // Names are compared without regard to case, so "mENUS" is refused while "Menus" runs or
        // waits. An empty name is never a duplicate, which lets both unnamed modules start.
        bool starts;
    } cases[] = { { "Again", "Menus", false }, { "Case", "mENUS", false }, { "Journal", "Journal", true },
        { "Waiting", "Menus", false }, { "Unnamed", "", true }, { "Unnamed2", "", true } };
    for (const auto& c : cases) {
        Calls().clear();
        CScriptObject* before = m_core->GetRunningModule();
        TestModule* module = post(c.label, c.name);
        EXPECT_EQ(Seen(std::string(c.label) + ".Start"), c.starts) << c.label;
        EXPECT_EQ(Seen(std::string("~") + c.label), !c.starts) << c.label << ": a refused module goes at once";
        // For a refused module the expected value is the one that ran before, so the request must
        // neither stack nor replace anything. The address of the deleted module is not looked at
        // in that case.
        EXPECT_EQ(m_core->GetRunningModule(), c.starts ? module : before) << c.label;
    }
    // The lines quote the name as it was asked for: "Menus" for Again and Waiting, "mENUS" for
    // Case.
    EXPECT_EQ(LogCount(refused + "Menus deja en cours, demande ignoree !"), 2u);
    EXPECT_EQ(LogCount(refused + "mENUS deja en cours, demande ignoree !"), 1u);
    EXPECT_EQ(m_core->GetModuleStack().size(), 3u) << "Options, Journal and the first unnamed one wait";
    // One that is closing still holds its name; once it has ended, one of that name starts.
    while (m_core->GetRunningModule() != options) {
        // Each turn ends the module on top and the frame brings back the one below, until Options
        // runs again.
        m_core->StopPuzzle();
        Frame();
    }
    auto* early = new TestModule("Early");
    early->SetModuleName("Menus");
    // Posted before the stop, and the frame that ends Options also handles this request. It is
    // refused because Options is still there when it is reached, so afterwards no module runs at
    // all.
    m_core->PostStartPuzzle(early);
    m_core->StopPuzzle();
    EXPECT_TRUE(options->IsClosing());
    Frame();
    EXPECT_TRUE(Seen("~Early"));
    EXPECT_EQ(m_core->GetRunningModule(), nullptr);
    TestModule* last = post("Last", "Menus");
    EXPECT_TRUE(Seen("Last.Start"));
    EXPECT_EQ(m_core->GetRunningModule(), last);
}

TEST_F(FrameFixture, TheCoreEndsItsModulesTopFirstEachOverTheScreenItReplaced)
{
    // Three screens over the main interface, each started over the one before; then the
    // same with one of them started twice (the second refused), and with a module
    // posted and never started. The core's end closes them all before the main
    // interface goes, and no screen that closes reaches one that is gone.
    const std::vector<std::vector<const char*>> sessions = { { "A", "B", "C" }, { "A", "B", "B" }, { "A" },
        { "A", "A" } };
    for (const auto& names : sessions) {
        // The first session uses the fixture's core. Each session ends its core, so the later ones
        // have to build and activate a new one; the frozen clock stays installed.
        if (!CCore::Existing()) {
            Config("");
            m_core = new RecordingCore;
            CCore::SetInstance(m_core);
            m_interface = new RecordingInterface;
            ASSERT_TRUE(CreateCore(m_core, m_interface));
            Activate(m_core);
        }
        std::vector<std::string> started;
        for (const char* name : names) {
            auto* module = new ScreenModule(name);
            module->SetModuleName(name);
            m_core->PostStartPuzzle(module);
            Frame();
            // A name already started is refused the second time and must not be expected among the
            // ends. For A, B, B the list is A, B.
            if (std::find(started.begin(), started.end(), name) == started.end())
                started.push_back(name);
        }
        m_core->PostStartPuzzle(new ScreenModule("Posted"));
        Calls().clear();
        CCore::SetInstance(nullptr);
        std::vector<std::string> ends;
        // Keeps two kinds of line: the one each module writes at its end, and the destruction of
        // the main interface. rfind with position 0 tests whether the line begins with that text.
        for (const std::string& call : Calls())
            if (call.find(" ends under ") != std::string::npos || call.rfind("~Interface main", 0) == 0)
                ends.push_back(call);
        std::vector<std::string> expected;
        // Walks backwards with an unsigned index: the test is made before the decrement takes
        // effect, so index 0 is still visited and the loop does not wrap. For A, B, C it expects
        // C, B, A, each ending while its own interface is current.
        for (size_t i = started.size(); i-- > 0;)
            expected.push_back(started[i] + " ends under " + started[i]);
        // The module that never started has no interface of its own. It is deleted after the
        // running ones, when the main interface is current again, and before that one goes.
        expected.push_back("Posted ends under main");
        expected.push_back("~Interface main");
        EXPECT_EQ(ends, expected) << names.size() << " started";
    }
}

// ---- who asked for a movie ---------------------------------------------------------------

struct MovieAsker {
    const char* what;
    bool underScreen; // a screen (a module with its own interface) is on top
    bool screenAsks; // else the level's script asks
};

// Lets the test framework print the case as its description when a check fails, instead of as raw
// bytes.
void PrintTo(const MovieAsker& c, std::ostream* out) { *out << c.what; }

class MovieAskerTest : public FrameFixture, public ::testing::WithParamInterface<MovieAsker> { };

// A movie asked for by a script is started a frame later, where no script runs: the
// game's talk stops for the level's movie and its end goes to the level's script,
// whatever screen is on top; a screen's own movie stops the screen's talk as before.
TEST_P(MovieAskerTest, TheMovieIsTheAskersWhateverScreenIsOnTop)
{
    const MovieAsker& c = GetParam();
    SCOPED_TRACE(c.what);
    Enter();
    CScriptManager* scripts = m_core->GetScriptManager();
    for (const char* name : { "ASKLEVEL", "ASKSCREEN" })
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/" + name + ".scp")
            << name << " = {}\nfunction " << name << ".ActionNotify(s, a) Movie() end\nfunction " << name
            << ".UnInitialize() end\n";
    // Two scripts with a handle each, alike except for their names. Whose ActionNotify runs
    // decides who asked for the movie.
    const uint32_t level = CScriptManager::NewScriptHandle(), screen = CScriptManager::NewScriptHandle();
    ASSERT_TRUE(scripts->CreateScript(nullptr, level, "Scp\\ASKLEVEL.scp"));
    ASSERT_TRUE(scripts->CreateScript(nullptr, screen, "Scp\\ASKSCREEN.scp"));
    // The lambda captures nothing, so it converts to the plain function Lua expects, and it finds
    // the core through Existing(). The 0 it returns is the number of results given to the script.
    lua_register(scripts->GetLuaState(), "Movie", [](lua_State*) {
        CCore::Existing()->PostPlayVideo("vid\\m.zar", -1, -1, -1, -1, "");
        return 0;
    });
    struct AskingScreen : ScreenModule {
        explicit AskingScreen(uint32_t script)
            : ScreenModule("Options")
        {
            // The screen takes the handle of its script here, so the core can match the script
            // that asks with the module on top.
            m_scriptHandle = script;
        }
    };
    if (c.underScreen) {
        m_core->PostStartPuzzle(new AskingScreen(screen));
        Frame();
        ASSERT_NE(m_core->GetCurInterface(), m_interface);
    }
    // The main interface is made to talk in each case, also when a screen covers it. Its dialogue
    // must then stop for the level's movie and go on for the screen's own.
    m_interface->m_talking = true;
    CScene* scene = m_core->GetCurrentScene();
    ASSERT_NE(scene, nullptr);
    // As it was before: the scene's script hears the level's movie with no screen, the
    // screen's interface its own.
    const uint32_t heard = !c.underScreen ? scene->GetScriptHandle()
        : c.screenAsks                    ? m_core->GetCurInterface()->GetScriptHandle()
                                          : level;
    // The stop goes to the asker's side: "Options" when the screen's script asks, and "main" in
    // the other two cases, even with the screen on top.
    const std::string stopped = c.underScreen && c.screenAsks ? "Options" : "main";
    // Opening the screen may already have stopped a dialogue, so the list is emptied just before
    // the request.
    g_dialogStops.clear();
    // The script runs now and its Movie call only posts the event; the frame below starts the
    // video, when the script has already returned. The asker must therefore have been noted when
    // the event was posted.
    scripts->ActionNotifyScript(c.screenAsks ? screen : level, "", "Go", 0, 0);
    Frame();
    ASSERT_TRUE(m_core->IsVideoPlaying());
    EXPECT_EQ(static_cast<FakeVideo*>(m_core->GetVideoItem())->m_script, heard);
    // Compares the whole list, so a second stop or one on the wrong interface fails as well.
    EXPECT_EQ(g_dialogStops, std::vector<std::string> { stopped });
}

INSTANTIATE_TEST_SUITE_P(Frame, MovieAskerTest,
    ::testing::Values(MovieAsker { "the level with no screen", false, false },
        MovieAsker { "the level under a screen", true, false }, MovieAsker { "the screen itself", true, true }),
    [](const ::testing::TestParamInfo<MovieAsker>& info) {
        // Test names may hold only letters, digits and underscores, so the descriptions with their
        // spaces cannot serve. The two flags are turned into a name instead.
        return std::string(info.param.underScreen ? (info.param.screenAsks ? "Screen" : "LevelUnderScreen")
                                                  : "LevelAlone");
    });

} // namespace
