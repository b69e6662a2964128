// The crypt puzzle on a core whose main interface is the in-game one: its start
// over that interface, the voice-overs, the seal, the wall's animations, the
// pressed buttons, the tool bar that stills the items, the way out through the
// background, the cursors, the tiles on the screen and a whole game won by
// presses alone.
#include "core/Scene.h"
#include "game/main_interface_fixture.h"
#include "game/puzzle_sounds.h"
#include "game/puzzles/PuzzleCrypte.h"
#include "game/puzzles/PuzzleCrypteInterface.h"
#include "game/recording_main.h"
#include "gfx2d/Sprite.h"
#include "kit/crypte_sprites.h"
#include "kit/current_scene.h"
#include "script/ScriptGlobals.h"
#include "ui/SprItem.h"
#include "ui/Widget.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace ifacetest;

namespace {

// The in-game interface under the crypt: its dialogue lines, updates and drawings, recorded.
using CrypteMain = RecordingMain<TestMainInterface>;

// A script that keeps what it hears in the global `heard` and counts its updates.
std::string RecordingScript(const std::string& table)
{
    // Joins the arguments of ActionNotify as "s a n;" and drops `u`, so a notification reads like
    // "PUZZLECRYPTE StartVoixOff 1091;". `heard` and `updates` are globals outside the table,
    // which lets the tests read them by bare name. Running the chunk again sets both back to empty
    // and 0.
    return table + " = {}\nheard = ''\nupdates = 0\nfunction " + table + ".Initialize() end\nfunction "
        + table + ".UnInitialize() end\nfunction " + table
        + ".ActionNotify(s, a, u, n) heard = heard .. s .. ' ' .. a .. ' ' .. n .. ';' end\nfunction " + table
        + ".Update(t) updates = updates + 1 return 0 end\n";
}

// Holds a started core, the in-game interface and the crypt module for one test. Tests that loop
// over cases call TearDown and SetUp themselves to give each case a new core, so both must stay
// repeatable within one test.
class CrypteTest : public MainInterfaceTest {
protected:
    void SetUp() override
    {
        MainInterfaceTest::SetUp();
        UseRecordingSound(&m_sounds);
        for (const KitDataFile& file : KitCrypteFiles())
            WriteData(file.name, file.bytes);
        // An ofstream creates no directories, so the script folder has to exist before the files
        // below are opened.
        m_folder.Make("Datas/CMN/CMN/Scp/x");
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/PuzzleCrypte.scp")
            << "PUZZLECRYPTE = {}\nfunction PUZZLECRYPTE.Initialize() end\nfunction "
               "PUZZLECRYPTE.UnInitialize() end\n";
        // Each recording script appends to a global of its own: `heard` for the crypt screen,
        // `asked` for the in-game interface, `left` for the scene. They are read through the same
        // Lua state, so a shared name would hide which script was notified.
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/PuzzleCrypteInterface.scp")
            << RecordingScript("PUZZLECRYPTEINTERFACE");
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/Interface.scp")
            << "INTERFACE = {}\nasked = ''\nfunction INTERFACE.Initialize() end\n"
               "function INTERFACE.UnInitialize() end\n"
               "function INTERFACE.ActionNotify(s, a, u, n) asked = asked .. s .. ' ' .. a .. ' ' .. n .. "
               "';' end\n";
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/CrypteScene.scp")
            << "CRYPTESCENE = {}\nleft = ''\nfunction CRYPTESCENE.Initialize() end\n"
               "function CRYPTESCENE.UnInitialize() end\n"
               "function CRYPTESCENE.ActionNotify(s, a, u, n) left = left .. s .. ' ' .. a .. ' ' .. n .. "
               "';' end\n";
        // The press counter is static and outlives a screen. A test that ends soon after a press
        // could leave it above zero, and the next test's first draws would then count down from
        // that rest.
        CPuzzleCrypteInterface::ResetPressCounter();
    }
    void TearDown() override
    {
        // The module goes first, while the core and the interface it was started over are still
        // there; the base class takes its part down afterwards.
        m_module.reset();
        MainInterfaceTest::TearDown();
    }
    // The core at 800 x 600 over the in-game interface, a scene with its script, the crypt started.
    CPuzzleCrypteInterface* Begin(bool sealLaid = false)
    {
        // Two pointers to one object: `m_main` serves the inherited helpers, `m_crypteMain`
        // reaches the recorded updates and draws and the tool bar switch.
        m_main = m_crypteMain = new CrypteMain;
        Start("bScreenResolution=1", nullptr, m_main);
        m_core->AllocTabCursor();
        // Slots 8 and 12 are the cursors for the wall's area and for the buttons. Slot 15, the
        // exit cursor, is not filled here: the cursor test checks which file it holds once the
        // screen runs.
        for (int32_t slot : { 8, 12 })
            EXPECT_TRUE(m_core->Cursor(slot, "Spr\\One.spr"));
        kit::EnterScene(m_core, new CScene, "Kit", "Scp\\CrypteScene.scp");
        // The module remembers the interface that is current when it starts and gives it back on
        // Close, so the in-game one has to be current before Again() is called.
        m_core->SetCurInterface(m_main);
        // Must be set before the module starts, because a new screen takes its first state from
        // this flag: STATE_SEALED when set, STATE_WAITING otherwise.
        if (sealLaid)
            SetFlag("bSceauSurCreux", true);
        return Again();
    }
    // A new visit: the module made and started again.
    CPuzzleCrypteInterface* Again()
    {
        // Ends the old visit before the new module is built. The assignment alone would construct
        // the new module while the old one still existed.
        m_module.reset();
        m_module = std::make_unique<CPuzzleCrypte>();
        // A failed start comes back as null, which the tests catch with ASSERT_NE before they use
        // the screen.
        if (!m_module->Start())
            return nullptr;
        // Drops whatever the start itself recorded, so that the sounds and dialogue calls checked
        // later come from the test's own actions.
        Calls().clear();
        return m_module->GetInterface();
    }
    lua_State* Lua() { return m_core->GetScriptManager()->GetLuaState(); }
    void SetFlag(const char* name, bool on) { ScriptSetGlobalBool(Lua(), name, on); }
    bool Flag(const char* name)
    {
        uint8_t flag = 0;
        ScriptGetGlobalBool(Lua(), name, &flag);
        return flag != 0;
    }
    std::string Text(const char* name)
    {
        std::string text;
        ScriptGetGlobalString(Lua(), name, &text);
        return text;
    }
    // Reading also empties the global, so each check sees just what was notified since the
    // previous call. A bare Heard() throws away earlier text.
    std::string Heard()
    {
        std::string heard = Text("heard");
        ScriptSetGlobalString(Lua(), "heard", "");
        return heard;
    }
    float Number(const char* name)
    {
        // Starts at -1, a value the update counter cannot reach, so a global that was not read is
        // not mistaken for a count of 0.
        float value = -1.0f;
        ScriptGetGlobalNumber(Lua(), name, &value);
        return value;
    }
    // An object of the inventory (a core item), held in the hand when `drag`.
    CItem* Hold(const char* name, bool drag = true)
    {
        auto* item = new CSprItem;
        item->Create(name, "Spr\\One.spr", 0, 0.0f, 0.0f, 800, 600);
        // The item is registered twice: with the core as an object, and with the in-game interface
        // as a piece of its inventory. The seal test looks it up in the second.
        EXPECT_TRUE(m_core->AddItem(item));
        EXPECT_TRUE(m_main->AddItem(item));
        if (drag)
            m_main->SetDraggedItem(item);
        return item;
    }
    // Hands the event straight to the screen without any mouse position or hit test. This reaches
    // widgets that are hidden or inactive too, such as the hollow once sealed or the buttons once
    // the puzzle is solved.
    void Press(CPuzzleCrypteInterface* screen, CWidget* widget, uintptr_t button = 1)
    {
        screen->OnItemEvent(widget, INTERFACE_EVENT_PRESS, button);
    }
    // A frame of the screen at game time `time`: the mouse at (x, y) latched, the update.
    void Frame(CPuzzleCrypteInterface* screen, uint32_t time, int32_t x, int32_t y, bool left = false)
    {
        Mouse(x, y, left);
        screen->Update(time);
    }
    // Keeps the calls that begin with "core." and leaves out other recorded ones, such as the
    // dialogue lines, in their original order.
    std::vector<std::string> Sounds()
    {
        std::vector<std::string> sounds;
        for (const std::string& call : Calls())
            if (call.rfind("core.", 0) == 0)
                sounds.push_back(call);
        return sounds;
    }
    std::vector<int32_t> Row(int32_t r)
    {
        std::vector<int32_t> row;
        for (int32_t c = 0; c < 6; ++c)
            row.push_back(m_module->GetTile(r, c));
        return row;
    }
    // The centre of a widget in pixels.
    static int32_t CentreX(const CWidget* w) { return int32_t((w->GetX() + w->GetWidth() / 2) * 800.0f); }
    static int32_t CentreY(const CWidget* w) { return int32_t((w->GetY() + w->GetHeight() / 2) * 600.0f); }

    // Handed to the sound set-up by address, so it has to live as long as the fixture.
    RecordingSound m_sounds;
    CrypteMain* m_crypteMain = nullptr;
    std::unique_ptr<CPuzzleCrypte> m_module;
};

// The top row at the start. Tile v belongs in column (v - 1) / 3 and row (v - 1) % 3, so the 6 at
// the front belongs in column 1 of the bottom row. The right bar moves the two lower rows, so this
// row stays the same after it.
const std::vector<int32_t> kStartTop = { 6, 9, 12, 15, 18, 3 };

TEST_F(CrypteTest, StartMakesTheScreenOverTheInGameInterface)
{
    CPuzzleCrypteInterface* screen = Begin();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(m_core->GetCurInterface(), screen);
    EXPECT_EQ(screen->GetMain(), m_main);
    EXPECT_EQ(Log().find("CPuzzleCrypte \\ Start"), std::string::npos) << Log();
    std::vector<std::string> names;
    for (CWidget* child : static_cast<CContainerWidget*>(screen->GetRoot())->GetChildren())
        names.push_back(child->GetName());
    // Compares the order as well as the names: the four buttons, the hollow, and the wall's area
    // last.
    EXPECT_EQ(names,
        (std::vector<std::string> {
            "OEILGAUCHE", "OEILDROIT", "BARREGAUCHE", "BARREDROITE", "SCEAU", "MainWidget" }));
    const char* sprites[4] = { "SPR_OEILGAUCHE", "SPR_OEILDROIT", "SPR_BARREGAUCHE", "SPR_BARREDROITE" };
    for (int32_t b = 0; b < 4; ++b) {
        SCOPED_TRACE(b);
        CWidget* button = screen->GetButton(b);
        EXPECT_EQ(button->GetItem(), screen->GetButtonSprite(b));
        EXPECT_EQ(button->GetItem()->GetName(), sprites[b]);
        EXPECT_TRUE(button->IsActive() && button->IsVisible());
        EXPECT_FALSE(button->GetItem()->IsVisible()) << "drawn only while pressed";
        EXPECT_EQ(button->GetItemAlignment(), uint32_t(WIDGET_ITEM_DEFAULT));
        EXPECT_FALSE(screen->GetButtonSprite(b)->GetSprite()->GetFiltering());
    }
    EXPECT_FLOAT_EQ(screen->GetButton(0)->GetX(), 0.22375f);
    EXPECT_FLOAT_EQ(screen->GetButton(3)->GetY(), 0.7316667f);
    EXPECT_FLOAT_EQ(screen->GetHollow()->GetWidth(), 0.065f);
    EXPECT_EQ(screen->GetMainWidget()->GetAnchor(), uint32_t(WIDGET_ANCHOR_CENTRE));
    const char* animations[5] = { "SPR_ANIMBD", "SPR_ANIMHD", "SPR_ANIMBG", "SPR_ANIMHG", "SPR_ANIMB" };
    for (int32_t a = 0; a < 5; ++a) {
        EXPECT_EQ(screen->GetAnimation(a)->GetName(), animations[a]);
        // The period is in the unit of the update time: the tests below advance by 66 and expect
        // one frame per step.
        EXPECT_EQ(screen->GetAnimation(a)->GetPeriod(), 66);
    }
    EXPECT_EQ(screen->GetStartAnimation()->GetName(), "SPR_ANIMB");
    EXPECT_EQ(screen->GetStartAnimation()->GetFileName(), "Spr\\P_anim_Start.spr");
    EXPECT_EQ(screen->GetDisplayState(), CPuzzleCrypteInterface::STATE_WAITING);
    EXPECT_EQ(Row(0), kStartTop);
    EXPECT_EQ(m_module->GetTileSprite()->GetFrameCount(), 18);
    // Cursor 8 is asked of the in-game interface's script.
    m_core->GetScriptManager()->DispatchActionNotify();
    // Read after the dispatch, which hands the pending notification to the script.
    EXPECT_EQ(Text("asked"), "dummy SetCursor 8;");

    // A second start makes a new screen over the same interface.
    ASSERT_TRUE(m_module->Start());
    EXPECT_NE(m_module->GetInterface(), nullptr);
    EXPECT_EQ(m_core->GetCurInterface(), m_module->GetInterface());
    // The first screen was still current when Start ran again. Had the module saved that screen,
    // Close would hand back an interface that has been replaced.
    EXPECT_EQ(m_module->GetSavedInterface(), m_main);
    // The module's end gives the in-game interface back.
    m_module->Close();
    EXPECT_EQ(m_core->GetCurInterface(), m_main);
    EXPECT_EQ(m_module->GetInterface(), nullptr);
    // A second Close has nothing left to give back and must be harmless.
    m_module->Close();
}

// Starts the module over no interface, over one of another class and over the in-game one. The
// first two log one error each, yet the screen is still made and has to update, draw and close
// without the in-game interface.
TEST_F(CrypteTest, TheInterfaceUnderneathIsCheckedOnce)
{
    const struct {
        const char* name;
        int which; // 0 none, 1 an interface of another class, 2 the in-game one
        size_t errors;
    } cases[] = { { "none", 0, 1 }, { "another class", 1, 1 }, { "the in-game one", 2, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Begin();
        FakeInterface other("other");
        // The first visit, made by Begin, has to end before the current interface is swapped, or
        // its end would put the in-game one back over the case's choice.
        m_module.reset();
        m_core->SetCurInterface(c.which == 0 ? nullptr
                : c.which == 1               ? static_cast<CInterface*>(&other)
                                             : m_main);
        m_crypteMain->SetToolBarShown(true);
        // Remembers the length of the log so that the errors counted below come from this start
        // alone.
        const size_t logged = Log().size();
        CPuzzleCrypteInterface* screen = Again();
        ASSERT_NE(screen, nullptr);
        std::string log = Log().substr(logged);
        size_t errors = 0;
        // Counts each occurrence instead of looking for one, so an error reported twice for the
        // same start fails the test.
        for (size_t at = log.find("Erreur( CPuzzleCrypte \\ Start )"); at != std::string::npos;
             at = log.find("Erreur( CPuzzleCrypte \\ Start )", at + 1))
            ++errors;
        EXPECT_EQ(errors, c.errors);
        const size_t updates = m_crypteMain->m_updates.size();
        screen->Update(1000);
        // The tool bar is open in all three cases, but the screen learns of it through the in-game
        // interface. With another or none underneath, its script therefore gets its one update.
        screen->Draw();
        // Only the in-game interface's open tool bar stills the screen's script.
        EXPECT_EQ(Number("updates"), c.which == 2 ? 0.0f : 1.0f);
        EXPECT_EQ(m_crypteMain->m_updates.size(), updates + (c.which == 2 ? 1 : 0));
        // The dialogue lines go to the interface underneath, and without one nowhere.
        uint32_t colour = 0xFF102030u;
        Calls().clear();
        if (c.which != 1) {
            EXPECT_EQ(screen->PlayDialog("Maia", 1, 12, &colour, nullptr), c.which == 2);
            screen->StopDialog();
            // The colour is written in decimal: 0xFF102030 becomes 4279246896, giving "Dialog Maia
            // 1 12 4279246896".
            const std::vector<std::string> forwarded
                = { "Dialog Maia 1 12 " + std::to_string(colour), "StopDialog" };
            EXPECT_EQ(Calls(), c.which == 2 ? forwarded : std::vector<std::string> {});
        }
        // Closing gives back what was current, or none, and the screen goes in every case.
        m_module->Close();
        EXPECT_EQ(m_module->GetInterface(), nullptr);
        CInterface* before = c.which == 0 ? nullptr
            : c.which == 1                ? static_cast<CInterface*>(&other)
                                          : m_main;
        EXPECT_EQ(m_core->GetCurInterface(), before);
        // `other` is a local that dies with this pass of the loop, so the core must not keep it as
        // its current interface.
        m_core->SetCurInterface(m_main);
        m_module.reset();
        TearDown();
        // Prepares the next case; after the last one it leaves a fixture for the TearDown that the
        // test framework calls itself.
        SetUp();
    }
}

// What is held picks the line: nothing gives 1091, the eye 176, another object 170, with names
// compared by exact case. Once the seal is laid, the hollow answers the eye alone. A button
// pressed with an empty hand after the seal shifts tiles instead, so that case is not in this
// table.
TEST_F(CrypteTest, VoiceOversForWhatIsHeld)
{
    const struct {
        const char* name;
        bool sealLaid;
        const char* held; // null for nothing
        int32_t widget; // 0 to 3 a button, 4 the hollow
        const char* heard;
    } cases[] = {
        { "the hollow, nothing held", false, nullptr, 4, "PUZZLECRYPTE StartVoixOff 1091;" },
        { "the hollow, the eye held", false, "Oeil", 4, "PUZZLECRYPTE StartVoixOff 176;" },
        { "the hollow, another object", false, "Plume", 4, "PUZZLECRYPTE StartVoixOff 170;" },
        { "the hollow, an object named in other letters", false, "OEIL", 4,
            "PUZZLECRYPTE StartVoixOff 170;" },
        { "the hollow once sealed, nothing held", true, nullptr, 4, "" },
        { "the hollow once sealed, another object", true, "Plume", 4, "" },
        { "the hollow once sealed, the eye held", true, "Oeil", 4, "PUZZLECRYPTE StartVoixOff 176;" },
        { "an eye before the seal", false, nullptr, 0, "PUZZLECRYPTE StartVoixOff 1091;" },
        { "a bar before the seal", false, nullptr, 3, "PUZZLECRYPTE StartVoixOff 1091;" },
        { "a bar, the eye held", true, "Oeil", 2, "PUZZLECRYPTE StartVoixOff 176;" },
        { "an eye, another object", true, "Sceau_Pharaon", 1, "PUZZLECRYPTE StartVoixOff 170;" },
        { "an eye before the seal, another object", false, "Plume", 1, "PUZZLECRYPTE StartVoixOff 170;" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPuzzleCrypteInterface* screen = Begin(c.sealLaid);
        ASSERT_NE(screen, nullptr);
        if (c.held)
            Hold(c.held);
        // Discards what the start may have notified, leaving the press as the source of the text
        // compared below.
        Heard();
        Press(screen, c.widget < 4 ? screen->GetButton(c.widget) : screen->GetHollow());
        EXPECT_EQ(Heard(), c.heard);
        EXPECT_EQ(Row(0), kStartTop) << "nothing shifts";
        // A refused object stays in the hand: the drag ends only if there was none to begin with.
        EXPECT_EQ(m_main->GetDraggedItem() != nullptr, c.held != nullptr);
        // The right button and the release do nothing of the kind.
        Press(screen, c.widget < 4 ? screen->GetButton(c.widget) : screen->GetHollow(), 2);
        // The earlier check emptied `heard`, so a single notification from the right button, the
        // release or the drop would show in the comparison that follows.
        screen->OnItemEvent(screen->GetHollow(), INTERFACE_EVENT_RELEASE, 1);
        screen->OnItemEvent(screen->GetHollow(), INTERFACE_EVENT_DROP, 0);
        EXPECT_EQ(Heard(), "");
        m_module.reset();
        TearDown();
        SetUp();
    }
}

TEST_F(CrypteTest, TheSealLaidInTheHollow)
{
    CPuzzleCrypteInterface* screen = Begin();
    ASSERT_NE(screen, nullptr);
    Hold("Sceau_Pharaon");
    // Shows that the seal was in the inventory before, so the null result after the press means it
    // was removed.
    EXPECT_NE(m_main->FindItem("Sceau_Pharaon"), nullptr);
    Press(screen, screen->GetHollow());
    EXPECT_EQ(m_main->GetDraggedItem(), nullptr) << "the drag ends";
    EXPECT_EQ(m_main->FindItem("Sceau_Pharaon"), nullptr) << "it leaves the inventory";
    EXPECT_FALSE(screen->GetHollow()->IsVisible());
    EXPECT_FALSE(screen->GetHollow()->IsActive());
    // The flag lives in the script state and not in the module, which is how the next visit below
    // finds the seal in place.
    EXPECT_TRUE(Flag("bSceauSurCreux"));
    EXPECT_EQ(screen->GetDisplayState(), CPuzzleCrypteInterface::STATE_SEALED);
    EXPECT_EQ(Sounds(),
        (std::vector<std::string> {
            "core.CreateSound N_Sceau wav\\N_Sceau.wav 0 1 1", "core.Play N_Sceau 1" }));
    EXPECT_EQ(Heard(), "");
    // The next visit starts with the seal in place.
    screen = Again();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->GetDisplayState(), CPuzzleCrypteInterface::STATE_SEALED);
    EXPECT_FALSE(screen->GetHollow()->IsVisible());
    EXPECT_EQ(Row(0), kStartTop) << "the tiles start again";
}

// The loop runs from frame 6 to 22, which is 17 frames. At one frame per 66 units, 80 updates are
// enough to reach 22 and go round several times.
TEST_F(CrypteTest, TheAnimationsLoopUntilTheWallOpens)
{
    CPuzzleCrypteInterface* screen = Begin(true);
    ASSERT_NE(screen, nullptr);
    std::map<int32_t, int> seen;
    uint32_t time = 1000;
    for (int i = 0; i < 80; ++i) {
        screen->Update(time += 66);
        const int32_t frame = screen->GetAnimationFrame();
        ++seen[frame];
        ASSERT_LE(frame, 22) << i;
        // The five animations form one picture of the wall, so they have to show the same frame
        // after every update.
        for (int32_t a = 0; a < 5; ++a)
            ASSERT_EQ(screen->GetAnimation(a)->GetFrame(), frame) << "in step, " << a;
    }
    for (int32_t frame = 6; frame <= 22; ++frame)
        EXPECT_GT(seen[frame], 0) << frame;
    EXPECT_GT(seen[6], 1) << "back to 6 after 22";
    // Uses count because operator[] would insert the missing frame into the map.
    EXPECT_EQ(seen.count(23), 0u);
    // A press on the background opens the wall: the animations run past 26 and stop.
    Press(screen, screen->GetRoot());
    EXPECT_EQ(screen->GetDisplayState(), CPuzzleCrypteInterface::STATE_OPENING);
    // The limit of 40 updates ends the loop if the wall never opens; the state check after it then
    // fails.
    for (int i = 0; i < 40 && screen->GetDisplayState() == CPuzzleCrypteInterface::STATE_OPENING; ++i)
        screen->Update(time += 66);
    EXPECT_EQ(screen->GetDisplayState(), CPuzzleCrypteInterface::STATE_OPEN);
    EXPECT_GT(screen->GetAnimationFrame(), 26);
    for (int32_t a = 0; a < 5; ++a)
        EXPECT_FALSE(screen->GetAnimation(a)->IsAnimated()) << a;
    const int32_t last = screen->GetAnimationFrame();
    // 500 is more than seven periods, so an animation still running would have moved on.
    screen->Update(time += 500);
    EXPECT_EQ(screen->GetAnimationFrame(), last);
}

// The pressed picture lasts a number of draws, not a length of time: no update runs in this test,
// and the draws alone count down.
TEST_F(CrypteTest, APressedButtonShowsForTenDrawnFrames)
{
    CPuzzleCrypteInterface* screen = Begin(true);
    ASSERT_NE(screen, nullptr);
    const struct {
        int32_t button;
        std::vector<int32_t> top;
        const char* sound;
    } cases[] = {
        { 0, { 10, 13, 16, 1, 4, 7 }, "N_Bouton1" },
        { 1, { 2, 5, 8, 11, 14, 17 }, "N_Bouton2" },
        { 2, { 3, 6, 9, 12, 15, 18 }, "N_Bouton3" },
        { 3, kStartTop, "N_Bouton4" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Puts the tiles back so that each expected row is one shift away from the start and not
        // the sum of the earlier presses.
        m_module->InitTiles();
        Calls().clear();
        CSprItem* sprite = screen->GetButtonSprite(c.button);
        Press(screen, screen->GetButton(c.button));
        EXPECT_TRUE(sprite->IsVisible());
        EXPECT_EQ(sprite->GetFrame(), 1);
        EXPECT_EQ(CPuzzleCrypteInterface::GetPressCounter(), 10);
        // The left eye lifts the middle row to the top, the right eye brings the bottom row there,
        // and the left bar moves the row one place right, with the 3 wrapping to the front.
        EXPECT_EQ(Row(0), c.top);
        EXPECT_EQ(Sounds(),
            (std::vector<std::string> {
                std::string("core.CreateSound ") + c.sound + " wav\\" + c.sound + ".wav 0 1 1",
                std::string("core.Play ") + c.sound + " 1" }));
        for (int i = 0; i < 10; ++i) {
            screen->Draw();
            EXPECT_EQ(sprite->GetFrame(), 1) << i;
        }
        // The tenth draw still shows frame 1 while it brings the counter from 1 to 0. It takes the
        // eleventh draw to put the sprite back to frame 0.
        EXPECT_EQ(CPuzzleCrypteInterface::GetPressCounter(), 0);
        screen->Draw();
        EXPECT_EQ(sprite->GetFrame(), 0);
    }
    // A release shows the released button's first frame at once.
    Press(screen, screen->GetButton(0));
    // No draw has run since the press, so the change to frame 0 comes from the release itself.
    screen->OnItemEvent(screen->GetButton(0), INTERFACE_EVENT_RELEASE, 1);
    EXPECT_EQ(screen->GetButtonSprite(0)->GetFrame(), 0);
}

TEST_F(CrypteTest, TheOpenToolBarStillsTheItemsNotTheAnimations)
{
    CPuzzleCrypteInterface* screen = Begin(true);
    ASSERT_NE(screen, nullptr);
    CWidget* eye = screen->GetButton(0);
    const int32_t x = CentreX(eye), y = CentreY(eye);
    uint32_t time = 1000;
    // One frame with the button up and the bar closed settles the mouse over the eye before the
    // counts below are taken.
    Frame(screen, time, x, y);
    m_crypteMain->SetToolBarShown(true);
    const float updates = Number("updates");
    const size_t mainUpdates = m_crypteMain->m_updates.size();
    const int32_t frame = screen->GetAnimationFrame();
    for (int i = 0; i < 4; ++i) {
        // The left button is down on passes 0 and 2 and up on 1 and 3, which offers the eye two
        // complete presses.
        Frame(screen, time += 66, x, y, i % 2 == 0);
        screen->Draw();
    }
    EXPECT_EQ(Row(0), kStartTop) << "the eye took no press";
    EXPECT_EQ(Number("updates"), updates) << "nor did the script update";
    // One frame for each step of 66; so soon after the start, the loop has not yet come back from
    // 22 to 6.
    EXPECT_EQ(screen->GetAnimationFrame(), frame + 4) << "the animations run";
    EXPECT_EQ(m_crypteMain->m_updates.size(), mainUpdates + 4);
    EXPECT_EQ(m_crypteMain->m_draws, 4);
    // The tool bar closed, the same press shifts the tiles.
    m_crypteMain->SetToolBarShown(false);
    // A frame with the button up comes first, so that the next one is a new press on the eye.
    Frame(screen, time += 66, x, y, false);
    Frame(screen, time += 66, x, y, true);
    EXPECT_EQ(Row(0), (std::vector<int32_t> { 10, 13, 16, 1, 4, 7 }));
    EXPECT_EQ(Number("updates"), updates + 2);
}

// Works through real mouse frames, so it also covers finding the widget under the pointer, which
// Press skips.
TEST_F(CrypteTest, TheBackgroundLeadsOutAndTheCursorsFollowTheMouse)
{
    CPuzzleCrypteInterface* screen = Begin();
    ASSERT_NE(screen, nullptr);
    uint32_t time = 1000;
    // The background, outside the wall's area: the exit cursor.
    Frame(screen, time, 4, 4);
    EXPECT_EQ(screen->GetHoveredWidget(), screen->GetRoot());
    EXPECT_EQ(m_core->GetCursor(), 15u);
    EXPECT_EQ(m_core->GetCursorFile(15), "Spr\\C_ExitZoom.SPR");
    // An eye: cursor 12; the wall's area: 8 again.
    Frame(screen, time += 20, CentreX(screen->GetButton(1)), CentreY(screen->GetButton(1)));
    EXPECT_EQ(m_core->GetCursor(), 12u);
    Frame(screen, time += 20, 400, 300);
    EXPECT_EQ(screen->GetHoveredWidget(), screen->GetMainWidget());
    EXPECT_EQ(m_core->GetCursor(), 8u);
    // A press in the wall's area is nobody's; on the background it leads out.
    Frame(screen, time += 20, 400, 300, true);
    EXPECT_EQ(Text("left"), "");
    EXPECT_EQ(screen->GetDisplayState(), CPuzzleCrypteInterface::STATE_WAITING);
    // Releases the button on the background before pressing again. The button held down since the
    // wall's area would not count as a new press there.
    Frame(screen, time += 20, 4, 4, false);
    Frame(screen, time += 20, 4, 4, true);
    EXPECT_EQ(Text("left"), "ExitPuzzleCrypte ExitPuzzleCrypte 0;");
    // Leaving uses the same opening state as solving does, although no seal was laid and no tile
    // has moved.
    EXPECT_EQ(screen->GetDisplayState(), CPuzzleCrypteInterface::STATE_OPENING);
    // The interface command does the same, in any letter case; it answers nothing.
    EXPECT_EQ(screen->SendCommand("exitPUZZLEcrypte", ""), nullptr);
    EXPECT_EQ(screen->SendCommand("Other", ""), nullptr);
    // `left` is not emptied in between, so the second entry is the command's, and "Other" has
    // added nothing.
    EXPECT_EQ(Text("left"), "ExitPuzzleCrypte ExitPuzzleCrypte 0;ExitPuzzleCrypte ExitPuzzleCrypte 0;");
}

TEST_F(CrypteTest, TheTilesAreDrawnAtTheirPlaces)
{
    CPuzzleCrypteInterface* screen = Begin();
    ASSERT_NE(screen, nullptr);
    // Samples three pixels inside the tile's upper left corner, clear of its edge. TileX and TileY
    // give fractions of the screen.
    auto at = [&](int32_t r, int32_t c) {
        return Pixel(int(CPuzzleCrypte::TileX(c) * 800.0f) + 3, int(CPuzzleCrypte::TileY(r) * 600.0f) + 3);
    };
    // The solution shows each tile's colour where the tile belongs.
    std::map<uint32_t, int32_t> tileOf;
    // Fills in the solved layout by formula: the top row becomes 1, 4, 7 up to 16, and the last
    // place, row 2 and column 5, gets 3 * 5 + 2 + 1 = 18.
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 6; ++c)
            m_module->SetTile(r, c, 3 * c + r + 1);
    ClearBack();
    m_module->Draw();
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 6; ++c)
            tileOf[at(r, c)] = 3 * c + r + 1;
    // Two tiles with the same colour would share a key and leave fewer than 18 entries, and the
    // colours could then no longer tell the tiles apart.
    ASSERT_EQ(tileOf.size(), 18u) << "eighteen colours";
    // From the start position each place shows its own tile.
    m_module->InitTiles();
    // Wipes the solved picture, so a tile that is not drawn cannot pass on pixels left from
    // before.
    ClearBack();
    m_module->Draw();
    // A colour not met before makes operator[] return 0, which is no tile number, so the
    // comparison fails as it should.
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 6; ++c)
            EXPECT_EQ(tileOf[at(r, c)], m_module->GetTile(r, c)) << r << " " << c;
    // The tiles stand a twelfth of the screen apart, the background around them.
    EXPECT_EQ(tileOf.count(Pixel(int(CPuzzleCrypte::TileX(0) * 800.0f) - 2, 300)), 0u);
}

// Follows the top row from 6 9 12 15 18 3: the right eye gives 2 5 8 11 14 17, the right bar
// leaves it, the right eye gives 7 10 13 16 1 4, and two left bars turn that into 4 7 10 13 16 1
// and then 1 4 7 10 13 16. The lower rows are already right by then.
TEST_F(CrypteTest, AWholeGameWonByPresses)
{
    CPuzzleCrypteInterface* screen = Begin();
    ASSERT_NE(screen, nullptr);
    Hold("Sceau_Pharaon");
    Press(screen, screen->GetHollow());
    Heard();
    // Right eye, right bar, right eye, left bar, left bar.
    for (int32_t button : { 1, 3, 1, 2 }) {
        Press(screen, screen->GetButton(button));
        EXPECT_FALSE(m_module->HasBeenSolved());
    }
    EXPECT_FALSE(Flag("bPuzzleCrypteResolu"));
    Press(screen, screen->GetButton(2));
    // IsSolved compares the tiles as they stand, whereas HasBeenSolved, checked in the loop above,
    // remembers that a press completed them.
    EXPECT_TRUE(m_module->IsSolved());
    EXPECT_TRUE(Flag("bPuzzleCrypteResolu"));
    EXPECT_EQ(screen->GetDisplayState(), CPuzzleCrypteInterface::STATE_OPENING);
    EXPECT_EQ(Heard(), "PUZZLECRYPTE SoundOpen 0;");
    for (int32_t b = 0; b < 4; ++b)
        EXPECT_FALSE(screen->GetButton(b)->IsVisible() || screen->GetButton(b)->IsActive()) << b;
    // Solved: presses change nothing and the background no longer leads out.
    Calls().clear();
    // The buttons are inactive now, but Press bypasses that, so this shows that the press is
    // refused further in as well.
    Press(screen, screen->GetButton(0));
    EXPECT_TRUE(m_module->IsSolved());
    EXPECT_TRUE(Sounds().empty());
    Press(screen, screen->GetRoot());
    EXPECT_EQ(Text("left"), "");
    // Entering the background gave cursor 15 while the puzzle was open; once solved there is no
    // exit to announce.
    screen->OnItemEvent(screen->GetRoot(), INTERFACE_EVENT_ENTER, 0);
    EXPECT_NE(m_core->GetCursor(), 15u);
}

TEST_F(CrypteTest, ADisplayRebuildBringsThePicturesBack)
{
    CPuzzleCrypteInterface* screen = Begin();
    ASSERT_NE(screen, nullptr);
    // The module holds the tile sprite and the screen holds its own sprites, so each has to be
    // released, and later refreshed, by its own call.
    m_module->Release();
    screen->Release();
    // The pictures are gone (a sprite item keeps its sprite's settings, not its data).
    auto gone = [](CSprItem* item) { return !item->HasSprite() || !item->GetSprite()->GetData(); };
    EXPECT_TRUE(gone(m_module->GetTileSprite()));
    EXPECT_TRUE(gone(screen->GetAnimation(CPuzzleCrypteInterface::ANIM_B)));
    EXPECT_TRUE(gone(screen->GetButtonSprite(0)));
    screen->Refresh();
    m_module->Refresh();
    EXPECT_EQ(m_module->GetTileSprite()->GetFrameCount(), 18);
    for (CSprItem* sprite : { screen->GetAnimation(CPuzzleCrypteInterface::ANIM_B), screen->GetStartAnimation(),
             screen->GetButtonSprite(0) }) {
        ASSERT_TRUE(sprite->HasSprite()) << sprite->GetName();
        // The smoothing is switched off when the sprites are made, and a reload must not bring it
        // back.
        EXPECT_FALSE(sprite->GetSprite()->GetFiltering()) << sprite->GetName();
    }
    // The tiles are drawn again.
    ClearBack();
    // The back buffer has just been cleared, so the colour found at the first tile's place comes
    // from this draw.
    m_module->Draw();
    EXPECT_NE(Pixel(int(CPuzzleCrypte::TileX(0) * 800.0f) + 3, int(CPuzzleCrypte::TileY(0) * 600.0f) + 3), 0u);
}

} // namespace
