// The game core: the right button's hold time and the latches as frames begin,
// the video skip, the cross-fades by code, the display rebuild, the spell
// drag across a change of view, the texts, the module factory and the start.
#include "core/core_fixture.h"

#include "core/MsgBox.h"
#include "game/interface/MainInterface.h"
#include "game/screens/Journal.h"
#include "game/shell/GameCore.h"
#include "game/shell/GameInit.h"
#include "game/shell/JournalState.h"
#include "game/shell/ModuleFactory.h"
#include "gfx2d/Transition.h"
#include "platform/Input.h"
#include "platform/Keys.h"
#include "script/lua4/Lua4.h"
#include "ui/WidgetTrees.h"

#include <algorithm>
#include <cstring>

using namespace coretest;

namespace {

// Lets a test put a transition in place by hand and run the posted events at a chosen moment. The
// transition is only pointed to, so the test must set it back to null before its own object ends.
class TestGameCore : public CGameCore {
public:
    // A transition the core runs (null: none), without its pictures.
    void SetRunningTransition(CTransitionBase* transition) { m_transition = transition; }
    using CCore::DrainEvents;
};

class GameCoreTest : public CoreFixture {
protected:
    // Adds text 1324, the window title, to the five profile names. The mouse buttons are a global
    // that the tests write directly, so they start and end at 0 here.
    void SetUp() override
    {
        CoreFixture::SetUp();
        Config("DVDMODE=0");
        std::vector<uint8_t> table = KitWriteStringTable({ { 187, "", "Joueur un", 0 }, { 188, "", "Joueur deux", 0 },
            { 189, "", "Joueur trois", 0 }, { 190, "", "Joueur quatre", 0 }, { 191, "", "Joueur cinq", 0 },
            { 1324, "", "Le titre", 0 } });
        kit::WriteHostFile(m_folder.Path() + "/Datas/CMN/CMN/Txt/strings.bin", table);
        g_MouseButtons = 0;
    }
    void TearDown() override
    {
        g_MouseButtons = 0;
        CJournalState::Get().ResetAll();
        CoreFixture::TearDown();
    }
    // With false the core is set as the instance but not created, for tests that need only its
    // answers from the configuration.
    TestGameCore* Make(bool create = true)
    {
        auto* core = new TestGameCore;
        CCore::SetInstance(core);
        if (create) {
            EXPECT_TRUE(CreateCore(core));
        }
        return core;
    }
    // One frame's begin, 40 ms after the last one.
    void Begin(TestGameCore* core, uint32_t buttons)
    {
        // Buttons are a bit mask: 1 left, 2 right, 3 both. They are set first, then time moves,
        // then the frame begins, so the latches and the hold time see the new state and the new
        // clock together.
        g_MouseButtons = buttons;
        m_time.Advance(40);
        core->UpdateGameTime();
        core->OnFrameBegin();
    }
    // The key's slot is found through the key table and not used directly; the mask keeps the
    // index within a byte.
    static void Space(bool down) { g_KeyStates[g_KeyTable[57] & 0xFF] = down ? 1 : 0; }
};

TEST_F(GameCoreTest, HoldTimeFollowsThePreviousFramesRightButton)
{
    TestGameCore* core = Make();
    EXPECT_EQ(core->GetRightHoldTime(), -1);
    Begin(core, 0);
    // buttons of each frame from the press (frame n) on, and the hold time read then
    const struct {
        uint32_t buttons;
        int32_t hold;
    } frames[] = { { 2, -1 }, { 2, 0 }, { 2, 40 }, { 2, 80 }, { 0, 120 }, { 0, -1 }, { 0, -1 } };
    for (size_t i = 0; i < std::size(frames); ++i) {
        Begin(core, frames[i].buttons);
        EXPECT_EQ(core->GetRightHoldTime(), frames[i].hold) << "frame n + " << i;
        // Unlike the hold time, the button latch shows the current frame.
        EXPECT_EQ(core->GetButtons().right, frames[i].buttons ? 1 : 0);
    }
    // A transition freezes the latches and the hold time.
    Begin(core, 2);
    Begin(core, 2);
    ASSERT_EQ(core->GetRightHoldTime(), 0);
    CCrossFadeTransition fade;
    core->SetRunningTransition(&fade);
    // The button is physically up during both frames, yet the latch stays at 1 and the time at 0
    // while the transition runs.
    Begin(core, 0);
    Begin(core, 0);
    EXPECT_EQ(core->GetRightHoldTime(), 0);
    EXPECT_EQ(core->GetButtons().right, 1);
    // Cleared before "fade" goes out of scope, and to let the latches move again.
    core->SetRunningTransition(nullptr);
    Begin(core, 0);
    // Two frozen frames and this one, three times 40 ms. The last button latched was down, so this
    // frame still counts as held; the next one reads -1.
    EXPECT_EQ(core->GetRightHoldTime(), 120) << "the time since the press, the frozen frames included";
    Begin(core, 0);
    EXPECT_EQ(core->GetRightHoldTime(), -1);
}

// A module the tests start and end: a screen of the menus.
class MenusScreen : public CScriptObject {
public:
    // The log line about a forgotten press quotes this name as the screen that closed.
    MenusScreen() { m_name = "Menus"; }
    bool Start() override { return true; }
};

// A burst of left presses is one gesture: each press that begins within 500 ms of
// the last release, within 4 pixels of the last press, goes on it. Once a screen
// closed (a module ended, the menu hidden) during a gesture, the latch forgets the
// rest of it: such a press and its release read as up, said once a press. Each
// case is its frames, 40 ms apart: '1' the left button down, '0' up, 'C' the screen
// closes before the frame's latch, 'm' the pointer moved 5 pixels before it.
TEST_F(GameCoreTest, TheRestOfAGestureThatClosedAScreenIsForgotten)
{
    // Two ways for a screen to close, and a case where none does. The way decides how 'C' is
    // played and which name the log line must carry.
    enum Closed { kModule, kMenu, kNothing };
    // The limits are tried from both sides. In the row with four clicks, twelve frames pass from
    // the third release to the last press: 480 ms, still the same gesture. In the row "520 ms
    // after", thirteen frames pass and the press is fresh. The press held for 600 ms shows that
    // the time runs from the release, not from the start of the press.
    const struct {
        const char* what;
        Closed closed;
        const char* frames;
        std::vector<bool> reaches; // each press, in order: seen as a fresh press
    } cases[] = {
        { "a double click on a closing button", kModule, "10C10", { true, false } },
        { "a double click, the menu hidden", kMenu, "10C10", { true, false } },
        { "a triple click", kModule, "10C1010", { true, false, false } },
        { "four clicks, the last 480 ms after the third's release", kModule, "10C10100000000000010",
            { true, false, false, false } },
        { "a press held 600 ms, then a quick click", kModule, "1111111111111110C010", { true, false } },
        { "closed while the button is held, then two clicks", kModule, "1C1101010", { true, false, false } },
        { "a second press 520 ms after the release", kModule, "10C00000000000010", { true, true } },
        { "a second press 5 pixels off", kModule, "10Cm10", { true, true } },
        { "a screen closed with no gesture under way", kModule, "100000000000000C10", { true, true } },
        { "nothing closed", kNothing, "101010", { true, true, true } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestGameCore* core = Make();
        // A hidden menu is named "Menu" in the line, an ended module by its own name "Menus".
        const std::string line
            = std::string("d'un geste non transmis (ecran ") + (c.closed == kMenu ? "Menu" : "Menus") + " ferme)";
        // The log grows over all the cases, so each one compares with the count at its start.
        const size_t said = LogCount(line);
        // Set again for every case because 'm' moves the pointer, and the 4-pixel test depends on
        // where the last press was.
        g_CursorX = 400;
        g_CursorY = 170;
        // One frame with the button up, so that the first '1' is a change and therefore a press.
        Begin(core, 0);
        std::vector<bool> reached;
        bool down = false;
        for (const char* f = c.frames; *f; ++f) {
            if (*f == 'C') {
                if (c.closed == kModule) {
                    // The module is put in place directly and ended at once: only the closing
                    // matters here, not how it started.
                    core->SetRunningModule(new MenusScreen);
                    core->EndPuzzle();
                } else if (c.closed == kMenu) {
                    core->SetMenuShown(true);
                    core->SetMenuShown(false);
                }
                // 'C' and 'm' take no frame of their own. They happen between two frames, so they
                // do not count in the 40 ms steps.
                continue;
            }
            if (*f == 'm') {
                // One pixel past the distance allowed within a gesture.
                g_CursorX += 5;
                continue;
            }
            // Press and release are worked out from the string alone, so the core's own latches
            // are checked against something independent of them.
            const bool press = *f == '1' && !down;
            const bool release = *f == '0' && down;
            down = *f == '1';
            Begin(core, down ? 1 : 0);
            if (press)
                reached.push_back(core->IsFreshLeftPress());
            else
                EXPECT_FALSE(core->IsFreshLeftPress());
            // A release always follows a press in these strings, so the list is not empty when
            // back() is read.
            if (release && !reached.back()) {
                EXPECT_EQ(core->GetPreviousButtons().left, 0) << "a forgotten press's release is not seen";
            }
            if (down && !reached.back()) {
                EXPECT_EQ(core->GetButtons().left, 0) << "a forgotten press is not seen down";
            }
        }
        EXPECT_EQ(reached, c.reaches);
        // One log line per forgotten press, however many frames it lasted; presses that got
        // through add none.
        const size_t forgotten = size_t(std::count(c.reaches.begin(), c.reaches.end(), false));
        EXPECT_EQ(LogCount(line), said + forgotten);
        CCore::SetInstance(nullptr);
    }
}

// A screen acts only on a press begun after it opened: a button held when a module
// starts or the menu shows, or when a screen closes, reads as up, its release
// unseen, until it is let go; the next press is a press.
TEST_F(GameCoreTest, AButtonHeldWhenAScreenOpensOrClosesIsNotAPressThere)
{
    enum Change { kModuleStarts, kMenuShown, kModuleEnds };
    // Covers opening and closing, each button, and both together, since the latch must let go of
    // whatever is held and not just the left button.
    const struct {
        const char* what;
        Change change;
        uint32_t held; // the buttons held over the change
    } cases[] = {
        { "a module started over a held left button", kModuleStarts, 1 },
        { "a module started over a held right button", kModuleStarts, 2 },
        { "the menu shown over both buttons held", kMenuShown, 3 },
        { "a module ended over a held left button", kModuleEnds, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestGameCore* core = Make();
        g_CursorX = 300;
        g_CursorY = 200;
        Begin(core, 0);
        // One frame with the button down before the change, so the press has been latched and
        // there is something to take back.
        Begin(core, c.held);
        EXPECT_EQ(core->GetButtons().left, int(c.held & 1));
        if (c.change == kModuleStarts) {
            // Starting goes through the event queue, so the events are run here; until then the
            // module is not the running one.
            core->PostStartPuzzle(new MenusScreen);
            core->DrainEvents();
            ASSERT_NE(core->GetRunningModule(), nullptr);
        } else if (c.change == kMenuShown) {
            core->SetMenuShown(true);
        } else {
            core->SetRunningModule(new MenusScreen);
            core->EndPuzzle();
        }
        // No new frame has begun since the change. A screen that reads the buttons at once must
        // already find them up.
        EXPECT_EQ(core->GetButtons().left, 0) << "taken back in the frame of the change";
        EXPECT_EQ(core->GetButtons().right, 0);
        // The hand is still on the button: for eight frames, 320 ms, the physical state is down
        // and the latch must go on reading up.
        for (int i = 0; i < 8; ++i) {
            Begin(core, c.held);
            EXPECT_EQ(core->GetButtons().left + core->GetButtons().right, 0) << "still held, frame " << i;
        }
        // The real release. The previous buttons must also read up, or the new screen would see a
        // release without its press.
        Begin(core, 0);
        EXPECT_EQ(core->GetPreviousButtons().left + core->GetPreviousButtons().right, 0) << "no release seen";
        EXPECT_EQ(core->GetButtons().left + core->GetButtons().right, 0);
        // 600 ms on, a press of its own.
        for (int i = 0; i < 15; ++i)
            Begin(core, 0);
        Begin(core, c.held);
        // The row with only the right button held expects no left press here; the right button is
        // checked on the next line.
        EXPECT_EQ(core->IsFreshLeftPress(), (c.held & 1) != 0);
        EXPECT_EQ(core->GetButtons().right, (c.held & 2) ? 1 : 0);
        Begin(core, 0);
        // Only the rows that started a module still have one running; the menu and the ended
        // module leave nothing to end.
        if (core->GetRunningModule())
            core->EndPuzzle();
        CCore::SetInstance(nullptr);
    }
}

TEST_F(GameCoreTest, AVideoIsSkippedByAFreshRightPressOrTheSpaceBarOnce)
{
    TestGameCore* core = Make();
    // One frame: the buttons and the space bar as they are then, and whether the skip must be
    // answered in that frame.
    struct Step {
        uint32_t buttons;
        bool space;
        bool skip;
    };
    // A fresh right press skips once; held, it does not; released and pressed again, it does.
    const Step clicks[] = { { 0, false, false }, { 2, false, true }, { 2, false, false }, { 2, false, false },
        { 0, false, false }, { 2, false, true }, { 0, false, false } };
    // Space skips once however long it is held.
    const Step space[] = { { 0, true, true }, { 0, true, false }, { 0, false, false }, { 0, true, true },
        { 0, false, false } };
    // The right button held the frame before the video: neither it nor space skips.
    const Step held[] = { { 2, false, false }, { 2, true, false }, { 2, true, false }, { 0, false, false } };
    for (const auto& [name, steps, count] : { std::tuple { "clicks", clicks, std::size(clicks) },
             std::tuple { "space", space, std::size(space) }, std::tuple { "held", held, std::size(held) } }) {
        // One frame before the table's first step, so the right button is already old when the
        // video is first asked about. The space bar does not skip either as long as that button
        // stays down.
        if (std::strcmp(name, "held") == 0)
            Begin(core, 2); // held before the video starts
        for (size_t i = 0; i < count; ++i) {
            Space(steps[i].space);
            Begin(core, steps[i].buttons);
            // Asked once per frame, as the answer depends on what was down at the frame before. A
            // single long press must give one skip, not one per frame.
            EXPECT_EQ(core->IsVideoSkipRequested("", true), steps[i].skip) << name << " step " << i;
        }
        // A frame with everything up, and one more question, so that the next table does not begin
        // with a key or button remembered as held.
        Space(false);
        Begin(core, 0);
        core->IsVideoSkipRequested("", true);
    }
}

TEST_F(GameCoreTest, TransitionsByCodeWithTheLock)
{
    TestGameCore* core = Make();
    CGameScreenEffects& effects = core->GetScreenEffects();
    // While the lock is on, codes 1 and 25 give nothing. Code 10 gives the long fade of 2000 ms
    // and takes the lock off, after which the other two give their 700 ms fades.
    effects.SetTransitionLock(true);
    EXPECT_EQ(core->CreateTransition(1), nullptr);
    EXPECT_EQ(core->CreateTransition(25), nullptr);
    auto* slow = dynamic_cast<CCrossFadeTransition*>(core->CreateTransition(10));
    ASSERT_NE(slow, nullptr);
    // Read before the next creation: the effects own the transition and the following one takes
    // its place, so this pointer must not be used after that.
    EXPECT_EQ(slow->m_duration, 2000);
    EXPECT_FALSE(effects.m_transitionLock);
    for (int code : { 1, 25 }) {
        auto* fade = dynamic_cast<CCrossFadeTransition*>(core->CreateTransition(code));
        ASSERT_NE(fade, nullptr) << code;
        EXPECT_EQ(fade->m_duration, 700);
    }
    // The fade of code 25, the last one made. Codes without a transition must answer null and
    // leave this one in place instead of clearing it.
    CTransitionBase* kept = effects.m_transition.get();
    for (int code : { 5, 15, 20, 30, 35, 0, -1 }) {
        EXPECT_EQ(core->CreateTransition(code), nullptr) << code;
        EXPECT_EQ(effects.m_transition.get(), kept) << code;
    }
    core->DestroyTransition(kept);
    EXPECT_EQ(effects.m_transition.get(), kept) << "the game core keeps its transition";
}

TEST_F(GameCoreTest, ARebuildKeepsTheFilterAndOnlyCursorNineLoops)
{
    TestGameCore* core = Make();
    for (int32_t slot = 0; slot < 16; ++slot)
        ASSERT_TRUE(core->Cursor(slot, ("spr\\C_" + std::to_string(slot) + ".SPR").c_str()));
    // Every sprite is set to loop first, so the rebuild has to clear the flag on fourteen of them
    // and not merely set it on two.
    for (auto& [sprite, state] : m_sprites.m_states)
        state.loop = true;
    CGameScreenEffects& effects = core->GetScreenEffects();
    effects.Init();
    // The filter is tried switched on and off, because a rebuild that always enabled it, or always
    // reset it, would pass one turn and fail the other.
    for (bool enabled : { true, false }) {
        ASSERT_TRUE(effects.Command("SetColorFilter", "R=1 G=2 B=3 A=4", nullptr));
        effects.m_filterEnabled = enabled;
        ASSERT_TRUE(core->RebuildDisplay());
        // Alpha 4 on top, then red 1, green 2, blue 3.
        EXPECT_EQ(effects.m_filter.GetColor(), 0x04010203u);
        EXPECT_EQ(effects.m_filterEnabled, enabled);
        // Slot 15 is expected to loop as well as slot 9, although the test's name mentions only
        // nine.
        for (int32_t slot = 0; slot < 16; ++slot)
            EXPECT_EQ(m_sprites.m_states[core->GetCursorSprite(slot)].loop, slot == 9 || slot == 15) << slot;
    }
}

TEST_F(GameCoreTest, ANewGameClearsTheJournalAndSetsTheCursorLoops)
{
    TestGameCore* core = Make();
    ASSERT_TRUE(core->Cursor(3, "spr\\C_3.SPR"));
    m_sprites.m_states[core->GetCursorSprite(3)].loop = true;
    CJournalState& journal = CJournalState::Get();
    // The journal is filled and turned to page 5 so that each of the three values checked below
    // has something to lose.
    CJournal::FillJournal();
    journal.m_currentPage = 5;
    core->OnReInitGame();
    EXPECT_TRUE(journal.m_news.empty());
    EXPECT_EQ(journal.m_currentPage, 1);
    // No page is unlocked after the reset, yet the current page is 1 and not 0.
    EXPECT_EQ(journal.m_unlockedPages, 0);
    EXPECT_FALSE(m_sprites.m_states[core->GetCursorSprite(3)].loop);
}

// The in-game interface made again by a new game's reset runs its script's
// UnInitialize (which may say the game is off) and not its Initialize: the game is
// on after the reset all the same, though its scripts do not say so again. A value
// above 0 that the game set stays.
TEST_F(GameCoreTest, ANewGamesResetLeavesTheGameOn)
{
    TestGameCore* core = Make();
    lua_State* L = core->GetScriptManager()->GetLuaState();
    ASSERT_NE(L, nullptr);
    // Only a value above 0 survives the reset. 0 and nil both become 1, while 2 stays 2 and is not
    // brought down to 1.
    const struct {
        const char* before;
        const char* after;
    } cases[] = { { "bInGame = 0", "1" }, { "bInGame = nil", "1" }, { "bInGame = 2", "2" }, { "bInGame = 1", "1" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        ASSERT_EQ(lua_dostring(L, c.before), 0);
        core->OnReInitGame();
        // Leaves the value on the Lua stack, where the text read from it stays valid. The stack is
        // emptied only after the comparison, so it does not grow from case to case.
        lua_getglobal(L, "bInGame");
        const char* value = lua_tostring(L, -1);
        EXPECT_STREQ(value ? value : "nil", c.after);
        lua_settop(L, 0);
    }
}

TEST_F(GameCoreTest, TitleAndDiscPrompt)
{
    struct Case {
        const char* options;
        const char* text;
    };
    // The disc number 3 appears only in the CD text; the DVD ones ignore it. The language code is
    // matched in any letter case, as "GE" and "Sp" show, and an unknown one falls back to English.
    // The \xe9 is a single byte, so the text is not UTF-8.
    const Case cases[] = {
        { "DVDMODE=0\nLOC=fr", "Please insert CD3 of Miras3." },
        { "DVDMODE=1\nLOC=fr", "Veuillez ins\xe9rer le DVD d'Mirase 3." },
        { "DVDMODE=1\nLOC=GE", "Bitte die DVD 'MIRAS3' einlegen." },
        { "DVDMODE=1\nLOC=it", "Inserire il disco MIRAS3." },
        { "DVDMODE=1\nLOC=Sp", "Introduce el disco \"MIRAS3\"." },
        { "DVDMODE=1\nLOC=xx", "Please insert DVD of Miras3." },
    };
    for (const Case& c : cases) {
        Config(c.options);
        // The prompt needs only the configuration, so the core is not created; each case makes a
        // new one to have its options read again.
        TestGameCore* core = Make(false);
        EXPECT_STREQ(core->GetInsertDiscText(3), c.text) << c.options;
        CCore::SetInstance(nullptr);
    }
    Config("");
    TestGameCore* core = Make();
    EXPECT_STREQ(core->GetWindowTitle(), "Le titre");
}

// ---- the spell objects across a change of view ----

class GameCoreDragTest : public GameCoreTest {
protected:
    void SetUp() override
    {
        GameCoreTest::SetUp();
        SCoreNeighbours n = CoreGetNeighbours();
        // The widget trees are part of what the core reaches through its neighbours, so they are
        // set before any core is made by a test.
        n.widgets = &m_widgets;
        CoreSetNeighbours(n);
        // The interface's script writes down the drags it is asked to undo.
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/Interface.scp")
            << "INTERFACE = {}\ngEvents = ''\nfunction INTERFACE.Initialize() end\n"
               "function INTERFACE.UnInitialize() end\n"
               "function INTERFACE.WidgetNotify(w, e, i, x) gEvents = gEvents .. e .. ' ' .. i .. ';' end\n";
    }
    static void SetEvents(CCore* core, const char* text)
    {
        ScriptValue value {};
        value.text = text;
        core->GetScriptManager()->SetValueWithName("gEvents", SCRIPT_VALUE_STRING, &value);
    }
    // Answers "?" when the global is missing or no string, so that a script that failed to load
    // cannot pass for one that received no event.
    static std::string Events(CCore* core)
    {
        DWORD type = 0;
        ScriptValue value {};
        if (!core->GetScriptManager()->GetValueWithName("gEvents", &type, &value) || type != SCRIPT_VALUE_STRING)
            return "?";
        return value.text;
    }
    CWidgetTrees m_widgets;
};

TEST_F(GameCoreDragTest, OnlyTheOriflammeStaysDraggedAcrossADecorChange)
{
    TestGameCore* core = Make();
    CInterface* screen = core->GetCurInterface();
    ASSERT_NE(screen, nullptr);
    // "oriflamme" stays dragged in any letter case, while "Vase" and "pluie" are undone. "Cle"
    // gets no undo request either.
    const struct {
        const char* item;
        bool undone;
    } cases[] = { { "oriflamme", false }, { "ORIFLAMME", false }, { "Vase", true }, { "pluie", true },
        { "Cle", false } };
    for (const auto& c : cases) {
        // Emptied for each item, or the undo of one case would show up in the next.
        SetEvents(core, "");
        FakeItem item(c.item);
        screen->SetDraggedItem(&item);
        ASSERT_EQ(screen->GetDraggedItem(), &item);
        // Changing the decor only queues the notification. The script sees it when the next line
        // dispatches it, so the string is read after that.
        core->SetStateDecor("D1", "Warp_1", "");
        core->GetScriptManager()->DispatchActionNotify();
        std::string events = Events(core);
        EXPECT_EQ(events, c.undone ? std::string("UndoDrag ") + c.item + ";" : "") << c.item;
        // The item lives only for this turn of the loop, so the interface must let go of it before
        // it is destroyed.
        screen->SetDraggedItem(nullptr);
    }
}

// ---- the module factory ----

std::vector<std::string>& Made()
{
    // Shared by every maker and test through one static list, as a maker is a plain function that
    // can carry no state. Tests clear it before they count.
    static std::vector<std::string> made;
    return made;
}

class TestModule : public CScriptObject {
public:
    // A null argument is written "-", so a module made without one can be told from a module not
    // made at all.
    explicit TestModule(const char* argument) { Made().push_back(argument ? argument : "-"); }
};

CScriptObject* MakeTestModule(const char* argument)
{
    return new TestModule(argument);
}

class ModuleFactoryTest : public GameCoreTest {
protected:
    // Swaps every row's maker for one that only records its call, so that no real module is built.
    // The setter hands back the maker it replaced; these are kept in row order.
    void SetUp() override
    {
        GameCoreTest::SetUp();
        Made().clear();
        size_t count = 0;
        const SModuleRow* rows = GameModuleRows(&count);
        for (size_t i = 0; i < count; ++i)
            m_saved.push_back(GameSetModuleMaker(rows[i].name, MakeTestModule));
    }
    // The table outlives the test, so each maker goes back to the row it came from. This relies on
    // the rows having the same order as in SetUp.
    void TearDown() override
    {
        size_t count = 0;
        const SModuleRow* rows = GameModuleRows(&count);
        for (size_t i = 0; i < count; ++i)
            GameSetModuleMaker(rows[i].name, m_saved[i]);
        GameCoreTest::TearDown();
    }
    std::vector<ModuleMaker> m_saved;
};

TEST_F(ModuleFactoryTest, TwentyTwoNamesInAnyLetterCase)
{
    size_t count = 0;
    const SModuleRow* rows = GameModuleRows(&count);
    ASSERT_EQ(count, 22u);
    EXPECT_STREQ(rows[0].name, "Coffret");
    EXPECT_STREQ(rows[21].name, "BonusMusics");
    TestGameCore* core = Make();
    struct Case {
        const char* name;
        const char* made; // the argument the maker got, null: nothing made
    };
    // Whole names in any letter case. "Bonus" and "BonusMusic" are only the start of a name and
    // "Serpents" is one letter too long, so none of them may match. The two bonus rows receive the
    // path of their script; the others get a null argument, shown as "-".
    const Case cases[] = { { "serpent", "-" }, { "SERPENT", "-" }, { "sErPeNt", "-" }, { "Profiles", "-" },
        { "bonusmusics", "scp\\BonusMusicsInterface.scp" }, { "BonusDesigns", "scp\\BonusDesignsInterface.scp" },
        { "Bonus", nullptr }, { "BonusMusic", nullptr }, { "", nullptr }, { "Serpents", nullptr } };
    for (const Case& c : cases) {
        Made().clear();
        size_t before = core->GetEvents().size();
        core->StartPuzzle(c.name);
        if (c.made) {
            EXPECT_EQ(Made(), std::vector<std::string>({ c.made })) << c.name;
            // The module is made at once, but its start is posted: exactly one event.
            EXPECT_EQ(core->GetEvents().size(), before + 1) << c.name;
        } else {
            EXPECT_TRUE(Made().empty()) << c.name;
            EXPECT_EQ(core->GetEvents().size(), before) << c.name << " posts nothing";
        }
    }
    // A null name must be survived. The list was empty after the last case, so at most one module
    // may have been made here.
    core->StartPuzzle(nullptr);
    EXPECT_TRUE(Made().size() <= 1);
}

TEST_F(ModuleFactoryTest, ARowWithoutItsClassSaysSo)
{
    TestGameCore* core = Make();
    // The name is still in the table but nothing can build it. Unlike an unknown name, this is
    // logged, with the module and its class.
    GameSetModuleMaker("Credits", nullptr);
    size_t before = core->GetEvents().size();
    core->StartPuzzle("credits");
    EXPECT_EQ(core->GetEvents().size(), before);
    EXPECT_EQ(LogCount("Erreur( CGameCore \\ StartPuzzle ) : le module Credits (CPuzzleCredits)"), 1u);
}

// ---- the start ----

class GameStartTest : public ModuleFactoryTest {
protected:
    // The start opens the string table under the game's own name, so the file written by the base
    // fixture is renamed. The program's maker of cores is replaced so that the start builds the
    // test's class; the cast gives the lambda the return type asked for.
    void SetUp() override
    {
        ModuleFactoryTest::SetUp();
        // The game's own string table name.
        std::rename((m_folder.Path() + "/Datas/CMN/CMN/Txt/strings.bin").c_str(),
            (m_folder.Path() + "/Datas/CMN/CMN/Txt/MiraseIII.bin").c_str());
        SGameProgram program;
        program.newCore = [] { return static_cast<CGameCore*>(new TestGameCore); };
        GameSetProgram(program);
    }
    // Puts the default program back before the base restores the makers, so later tests do not
    // start with this core.
    void TearDown() override
    {
        GameSetProgram(SGameProgram());
        ModuleFactoryTest::TearDown();
    }
};

TEST_F(GameStartTest, TheFirstScreenFollowsLoadAndSet)
{
    struct Case {
        const char* loadAndSet;
        const char* started; // the module made, null: a start into the game
    };
    // The option is compared letter by letter: "serpent" opens the board game, while "Serpent"
    // names a place to load and starts the game itself. With no option the profile screen comes
    // first.
    const Case cases[] = { { "", "Profiles" }, { "serpent", "Serpent" }, { "coffret", "Coffret" },
        { "Serpent", nullptr } };
    for (const Case& c : cases) {
        // The empty case keeps the fixture's configuration, which has no profile count, so it is a
        // first run. The others say that five profiles exist, and their folders are there because
        // the first case made them: the rows must keep this order.
        if (*c.loadAndSet)
            Config(std::string("sLoadAndSet=") + c.loadAndSet + "\nnProfiles=5");
        Made().clear();
        // These makers write their own name instead of the argument, so the list tells which
        // module was started.
        GameSetModuleMaker("Profiles", [](const char*) -> CScriptObject* { return new TestModule("Profiles"); });
        GameSetModuleMaker("Serpent", [](const char*) -> CScriptObject* { return new TestModule("Serpent"); });
        GameSetModuleMaker("Coffret", [](const char*) -> CScriptObject* { return new TestModule("Coffret"); });
        ASSERT_TRUE(GameInit()) << c.loadAndSet;
        CGameCore* core = GetGameCore();
        ASSERT_NE(core, nullptr);
        // No case sets a resolution, so the start itself must have written this value.
        EXPECT_EQ(ReadKey("bScreenResolution"), "1");
        EXPECT_NE(dynamic_cast<CMainInterface*>(core->GetMainInterface()), nullptr);
        EXPECT_STREQ(core->GetWindowTitle(), "Le titre");
        if (!*c.loadAndSet) {
            // The five profiles beside the data, named by texts 187 to 191.
            EXPECT_EQ(ReadKey("nProfiles"), "5");
            char name[64];
            GetPrivateProfileStringA("OPTIONS", "sName", "", name, sizeof name,
                (m_folder.Path() + "/Users/Profile5/config.ini").c_str());
            EXPECT_STREQ(name, "Joueur cinq");
        }
        if (c.started) {
            EXPECT_EQ(Made(), std::vector<std::string>({ c.started })) << c.loadAndSet;
            // A start into a module leaves the choice of profile open; only a start into the game
            // takes Profile1 without asking.
            EXPECT_EQ(core->GetCurrentProfile(), "");
        } else {
            EXPECT_TRUE(Made().empty()) << "\"Serpent\" is a place to load, not the board game";
            EXPECT_EQ(core->GetCurrentProfile(), "Profile1");
            EXPECT_EQ(ScriptNumber("bInGame"), 2.0f);
        }
        CCore::SetInstance(nullptr);
    }
}

TEST_F(GameStartTest, ACoreThatCannotBeCreatedStopsTheStart)
{
    Config("");
    // Without its string table the core's creation fails. The start must then return false before
    // it makes any module.
    std::remove((m_folder.Path() + "/Datas/CMN/CMN/Txt/MiraseIII.bin").c_str());
    EXPECT_FALSE(GameInit());
    EXPECT_TRUE(Made().empty());
    EXPECT_EQ(LogCount("Erreur( CCore \\ Create ) : Erreur creation gestionnaire de string !"), 1u);
}

TEST_F(GameStartTest, TheDataFolderComesFromTheWholeProgramPath)
{
    // More than 300 characters, past the usual 260 of a Windows path, so a path read into a buffer
    // of that size would lose its end. The folder need not exist, since only text is compared.
    std::string deep = m_folder.Path() + "/" + std::string(300, 'x') + "/Bin/morvane";
    OsSetModuleFileName(deep.c_str());
    EXPECT_EQ(ProgramFolder(), m_folder.Path() + "/" + std::string(300, 'x') + "/Bin/");
    // The data folder is built from the program's folder by going two levels up, with the
    // separators left mixed.
    EXPECT_EQ(GameDataFolder(), ProgramFolder() + "..\\..\\Datas");
}

} // namespace
