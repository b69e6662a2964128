// The in-game interface's help pages and its command table: the help's widgets
// and texts, opening, closing and turning its pages; and the commands the scripts
// send, by name in any letter case.
#include "main_interface_fixture.h"

#include "game/interface/InterfaceWidgets.h"
#include "game/interface/MainInterface.h"
#include "game/interface/TextWidget.h"
#include "game/puzzles/PuzzleTouyLivreDesRemedes.h"
#include "kit/string_table_writer.h"
#include "ui/JpegItem.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"
#include "warp/ZoneItem.h"

#include <string>
#include <vector>

namespace {

using namespace ifacetest;

// Drives the interface through the same text commands that scripts send, then reads the outcome
// back from widgets, flags and the log. The fixture writes ten help strings and builds the
// interface; from there the tests go through Send, which turns a missing answer into "nil" so that
// it can be compared like any other text. Several tests run a table of steps on one interface, so
// a row starts from the state the row before it left, and reordering rows changes what they prove.
// The papyrus order is static and outlives an interface, so it is reset around the tests.
class InterfaceCommandsTest : public MainInterfaceTest {
protected:
    void SetUp() override
    {
        MainInterfaceTest::SetUp();
        std::vector<KitStringRecord> strings;
        // The text of a record is its own id behind a T, so a help text built from the wrong
        // string, or in the wrong order, shows at once which id was used.
        for (int32_t id = 4562; id <= 4571; ++id)
            strings.push_back({ uint32_t(id), "", "T" + std::to_string(id), 0 });
        kit::WriteHostFile(m_folder.Path() + "/Datas/CMN/CMN/Txt/strings.bin", KitWriteStringTable(strings));
        CPuzzleTouyLivreDesRemedes::ResetPapyrusOrder();
        // Make comes last because the help texts are read from the string table written above;
        // with the file written later, the pages would not hold these records.
        Make();
    }
    // The order is put back before the base class takes the rest down, so that a test which set it
    // to 1 or 2 leaves nothing to the next one in the same process.
    void TearDown() override
    {
        CPuzzleTouyLivreDesRemedes::ResetPapyrusOrder();
        MainInterfaceTest::TearDown();
    }
    std::string Send(const char* command, const char* argument)
    {
        const char* answer = m_main->SendCommand(command, argument);
        // A std::string must not be built from a null pointer, so a command without an answer is
        // mapped to "nil" here. An unknown command gives the same "nil".
        return answer ? answer : "nil";
    }
    CWidget* W(const char* name) { return m_main->Find(name); }
};

// ---- the help ----

TEST_F(InterfaceCommandsTest, TheHelpIsTheRootsLastTwoChildrenAndStartsClosed)
{
    const std::vector<std::string> rows = Table();
    const std::vector<std::string> help(rows.end() - 12, rows.end());
    // The first eight of the twelve help rows, compared whole. The fourth field is the place among
    // the siblings: the two root rows have 9 and 10, and the children of Help count from 0 to 4. A
    // closing "-A" marks a widget that is active but not visible, as page 1 is inside the closed
    // Help.
    const std::vector<std::string> expected = {
        "ZezidaHelp|widget|Root|9|10|0 0.7 0.1 0.15|--",
        "Help|container|Root|10|1|0 0 0.6 0.6|--",
        "H_Next|widget|Help|0|0|0.9103 0.9477 0.03333 0.04444|--",
        "H_Previous|widget|Help|1|0|0.0338 0.9477 0.03333 0.04444|--",
        "H_Close|widget|Help|2|2|0 0.9477 0.03333 0.04444|--",
        "H_Page1|container|Help|3|1|0 0 0.95 0.8|-A",
        "TextPage1|text|H_Page1|0|1|0 0 0.95 0.95|-A",
        "H_Page2|container|Help|4|1|0 0 0.95 0.9|--",
    };
    ASSERT_GE(rows.size(), 12u);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(help[i], expected[i]);
    // From here only the start of a row is compared, up to the parent or the place in it; the
    // rectangles of these rows are left open.
    EXPECT_EQ(help[8].substr(0, 19), "TAP1|container|H_Pa");
    EXPECT_EQ(help[11].substr(0, 25), "TextPage2|text|H_Page2|1|");
    EXPECT_EQ(W("ZezidaHelp")->GetHintKey(), 1304);
    EXPECT_EQ(W("H_Next")->GetHintKey(), 1317);
    EXPECT_EQ(W("H_Previous")->GetHintKey(), 1318);
    EXPECT_EQ(W("H_Close")->GetHintKey(), 1307);
    EXPECT_EQ(W("H_Close")->GetItem()->GetName(), "SprClose");
    EXPECT_EQ(m_main->GetHelp()->GetItem()->GetName(), "SprHelp");
    EXPECT_EQ(m_main->GetHelpPageWidget(1)->GetLayout(), 3u);

    // The texts in order, black.
    auto* first = dynamic_cast<CTextWidget*>(W("TextPage1"));
    ASSERT_NE(first, nullptr);
    // Records 4562 to 4568 with a blank line between them and a single line break at the end.
    // Record 4569 goes beside the picture, and 4570 and 4571 fill the last text without a blank
    // line, which uses up the ten records of SetUp.
    EXPECT_EQ(first->GetText(), "T4562\r\n\r\nT4563\r\n\r\nT4564\r\n\r\nT4565\r\n\r\nT4566\r\n\r\nT4567\r\n\r\nT4568\r\n");
    // The page that is not shown is inactive; the current one (0) is active, under the closed container.
    auto* picture = dynamic_cast<CTextPictureWidget*>(m_main->GetHelpPageWidget(1)->GetChildren().at(0));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetTextWidget()->GetText(), "T4569\r\n");
    EXPECT_EQ(picture->GetTextWidget()->GetTextItem()->GetColor(), 0xFF000000u);
    EXPECT_TRUE(picture->GetPicture()->IsLoaded());
    auto* second = dynamic_cast<CTextWidget*>(W("TextPage2"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetText(), "T4570\r\nT4571\r\n");
    for (CTextWidget* text : { first, second })
        EXPECT_EQ(text->GetTextItem()->GetColor(), 0xFF000000u);
    EXPECT_FALSE(m_main->IsHelpOpen());
    EXPECT_FALSE(m_main->IsSceneSuspended());
    EXPECT_EQ(Log().find("Erreur"), std::string::npos) << Log();
}

TEST_F(InterfaceCommandsTest, HelpPagesOpenOnTheLastPageShownAndTurnWithinTheTwo)
{
    struct Step {
        const char* command;
        const char* argument;
        bool open;
        int32_t page;
        bool previous, next; // hit-testable
    };
    // The page stops at both ends: previous on page 0 stays at 0, next on page 1 stays at 1.
    // Closing keeps the page, so the help closed on page 1 opens there again. A leading 1 is
    // enough to open ("1 and more"), while "true" closes, unlike ShowToolBar, for which "TRUE"
    // means show.
    const Step steps[] = {
        { "ShowHelp", "1", true, 0, false, true },
        { "PreviousHelpPage", "", true, 0, false, true },
        { "NextHelpPage", "", true, 1, true, false },
        { "nexthelppage", "", true, 1, true, false },
        { "ShowHelp", "0", false, 1, true, false },
        { "SHOWHELP", "1 and more", true, 1, true, false },
        { "PreviousHelpPage", "", true, 0, false, true },
        { "ShowHelp", "true", false, 0, false, true },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.command) + " " + s.argument);
        EXPECT_EQ(Send(s.command, s.argument), "nil");
        EXPECT_EQ(m_main->IsHelpOpen(), s.open);
        EXPECT_EQ(m_main->GetHelpPage(), s.page);
        EXPECT_EQ(m_main->GetHelp()->IsActive(), s.open);
        EXPECT_EQ(W("H_Close")->IsVisible(), s.open);
        EXPECT_EQ(m_main->GetHelpButton()->IsVisible(), s.open);
        EXPECT_EQ(m_main->IsSceneSuspended(), s.open);
        // The zones of the scene are the opposite of the help: off while it is open, and on again
        // once closing has restored the scene.
        EXPECT_EQ((g_bZonesEnabled != 0), !s.open);
        // The active flag of a page follows the current page even while the help is closed;
        // visibility also depends on the container, which is why it is checked separately below.
        for (int32_t page = 0; page < 2; ++page)
            EXPECT_EQ(m_main->GetHelpPageWidget(page)->IsActive(), page == s.page) << page;
        // The two arrows are checked only while the help is open, so the last two columns of the
        // closed rows are not read.
        if (s.open) {
            EXPECT_EQ(W("H_Previous")->IsVisible(), s.previous);
            EXPECT_EQ(W("H_Next")->IsVisible(), s.next);
        } else {
            for (int32_t page = 0; page < 2; ++page)
                EXPECT_FALSE(m_main->GetHelpPageWidget(page)->IsVisible());
        }
    }
}

TEST_F(InterfaceCommandsTest, OpeningTheHelpPutsAUsedGlassBackAndHidesTheToolBar)
{
    // The bar has to be out first, or there would be nothing to slide away when the help opens.
    m_main->ShowToolBar(true);
    m_main->PickUpMagnifyingGlass();
    ASSERT_TRUE(m_main->IsMagnifyingGlassMode());
    Send("ShowHelp", "1");
    EXPECT_FALSE(m_main->IsMagnifyingGlassMode());
    EXPECT_EQ(m_main->GetDraggedItem(), nullptr);
    EXPECT_TRUE(m_main->IsToolBarMoving()) << "the tool bar slides away";
    EXPECT_TRUE(m_main->IsSceneSuspended());
    EXPECT_EQ(Log().find("Erreur"), std::string::npos) << Log();
}

TEST_F(InterfaceCommandsTest, ClosingAClosedHelpRestoresTheSceneOnlyWhenSuspended)
{
    // In the second pass the first ShowHelp 0 ends a real suspension; in the first pass it has
    // nothing to undo. After it neither pass has a suspension left, so the second ShowHelp 0 must
    // leave the zones off in both.
    for (bool suspended : { false, true }) {
        SCOPED_TRACE(suspended);
        if (suspended)
            m_main->SuspendScene();
        CZoneItem::EnableZones(1);
        Send("ShowHelp", "0");
        EXPECT_FALSE(m_main->IsSceneSuspended());
        EXPECT_FALSE(m_main->IsHelpOpen());
        // A restore switches the zones on again; without one they stay as they were.
        CZoneItem::EnableZones(0);
        Send("ShowHelp", "0");
        EXPECT_FALSE((g_bZonesEnabled != 0)) << "nothing was suspended";
        CZoneItem::EnableZones(1);
    }
}

// ---- the command table ----

TEST_F(InterfaceCommandsTest, TheTableHoldsTwentyNineCommandsInItsOrder)
{
    // The vectors are compared whole, so a command added, removed, renamed or moved in the table
    // has to be changed here too.
    const std::vector<std::string> expected = { "DisplayTakenObject", "DisplayBaseDocIcon", "DisplayBaseDocIcon2",
        "ShowToolBar", "AnimateToolBar", "IsToolBarVisible", "SetSpellActive", "SetSpellInactive",
        "SetSpellActiveNoDisplay", "SetSpellInactiveNoDisplay", "LookAt", "ImmediateLookAt", "SetPapyrusOrder",
        "IsInQCM", "ItemToHand", "DisplayPlayerJauge", "SetPlayerJaugeLevel", "DisplayEnemyJauge",
        "SetEnemyJaugeLevel", "SetTransferSpellStatus", "GetTransferSpellStatus", "ZezidaShowReplies", "ShowHelp",
        "NextHelpPage", "PreviousHelpPage", "SpellSuccess", "SetProgressBarRange", "UpdateProgressBar",
        "CloseProgressBar" };
    // The names are copied into strings so that the comparison is by content and not by pointer.
    std::vector<std::string> names;
    for (const char* name : CMainInterface::CommandNames())
        names.push_back(name);
    EXPECT_EQ(names, expected);
}

TEST_F(InterfaceCommandsTest, CommandsAnswerByNameInAnyCase)
{
    // The rows share one interface: "TRUE" shows the bar and the query turns to "1", then "yes"
    // counts as false and it is "0" again. A name one letter short finds no command, so names
    // match whole.
    const struct {
        const char* command;
        const char* argument;
        const char* answer;
    } cases[] = {
        { "IsToolBarVisible", "", "0" },
        { "istoolbarvisible", "", "0" },
        { "ShowToolBar", "TRUE", "nil" },
        { "ISTOOLBARVISIBLE", "x", "1" },
        { "ShowToolBar", "yes", "nil" },
        { "IsToolBarVisible", "", "0" },
        { "IsInQCM", "", "0" },
        { "GetTransferSpellStatus", "", "0" },
        { "ItemToHand", "Absent", "0" },
        { "NoSuchCommand", "1", "nil" },
        { "IsToolBarVisibl", "", "nil" },
        { "SetPlayerJaugeLevel", "abc", "nil" },
        { "SetEnemyJaugeLevel", "  -20x", "nil" },
        { "DisplayEnemyJauge", "1", "nil" },
        { "SetSpellActiveNoDisplay", "vase", "nil" },
        { "SetTransferSpellStatus", "2", "nil" },
        { "SpellSuccess", "", "nil" },
        { "SetProgressBarRange", "5", "nil" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Send(c.command, c.argument), c.answer) << c.command << " " << c.argument;
    EXPECT_EQ(m_main->SendCommand(nullptr, "1"), nullptr);
    // Both gauges fit 100 minus the level: "abc" reads 0 and gives 100, "  -20x" reads -20 and
    // gives 120. Leading blanks and trailing letters are passed over, and the result is not capped
    // at 100.
    EXPECT_EQ(m_main->GetPlayerGauge(), 100) << "a level that is no number reads 0";
    EXPECT_EQ(m_main->GetEnemyGauge(), 120);
    EXPECT_TRUE(m_main->Find("JaugeEnnemi")->IsActive());
    EXPECT_EQ(m_main->GetSpellState(1), 1);
    EXPECT_EQ(m_main->GetTransferSpellStatusValue(), 2);
    // The command keeps its place in the table, but a call leaves this log line, once for the
    // single call above.
    EXPECT_EQ(LogCount("SpellSuccess is no more implemented\n"), 1u);
}

TEST_F(InterfaceCommandsTest, AnimateToolBarOpensUnlessADialoguePlays)
{
    m_main->SetDialogPlaying(true);
    EXPECT_EQ(Send("AnimateToolBar", "TRUE"), "nil");
    EXPECT_FALSE(m_main->IsToolBarShown());
    EXPECT_FALSE(m_main->IsToolBarMoving());
    m_main->SetDialogPlaying(false);
    EXPECT_EQ(Send("animatetoolbar", "True"), "nil");
    // No frame has run since the command, so the shown flag changes when the slide starts, not
    // when it ends.
    EXPECT_TRUE(m_main->IsToolBarShown());
    EXPECT_TRUE(m_main->IsToolBarMoving());
}

TEST_F(InterfaceCommandsTest, ItemToHandTakesAHeldObjectAlsoWhenInactive)
{
    FakeItem* key = Keep(new FakeItem("Cle"));
    key->SetActive(false);
    ASSERT_TRUE(m_main->AddItem(key));
    EXPECT_EQ(Send("ItemToHand", "Autre"), "0");
    // An inactive object stays in its slot: the hand stays empty, the answer yes.
    EXPECT_EQ(Send("ItemToHand", "cle"), "1");
    EXPECT_EQ(m_main->GetDraggedItem(), nullptr);
    EXPECT_EQ(Send("ItemToHand", "Cle"), "1");
    key->SetActive(true);
    // With the object active, the same command fills the hand. An answer of "1" therefore means
    // that the object is held, not that it was taken. Letter case does not count here, whereas
    // RemoveItem wants the exact name.
    EXPECT_EQ(Send("ItemToHand", "CLE"), "1");
    EXPECT_EQ(m_main->GetDraggedItem(), key);
}

TEST_F(InterfaceCommandsTest, SetPapyrusOrderTakesOnlyZeroOneOrTwo)
{
    // The argument must be a valid number as a whole: "1x" is refused, and an empty one is not
    // read as 0. The order column is not read in refused rows, which compare with the order
    // before. The accepted rows go 0 to 2, 2 to 0 and 0 to 1, so setting the same order twice is
    // not covered.
    const struct {
        const char* argument;
        int32_t order;
        bool changed;
    } cases[] = {
        { "3", 0, false },
        { "-1", 0, false },
        { "1x", 0, false },
        { "", 0, false },
        { "2", 2, true },
        { "0", 0, true },
        { "1", 1, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        // Called for its effect, with the answer dropped: a change still pending from row "2"
        // would let row "0" pass without a change of its own.
        CPuzzleTouyLivreDesRemedes::TakePapyrusOrderChange();
        const int32_t before = CPuzzleTouyLivreDesRemedes::GetPapyrusOrder();
        EXPECT_EQ(Send("SetPapyrusOrder", c.argument), "nil");
        EXPECT_EQ(CPuzzleTouyLivreDesRemedes::GetPapyrusOrder(), c.changed ? c.order : before);
        EXPECT_EQ(CPuzzleTouyLivreDesRemedes::IsPapyrusOrderChanged(), c.changed);
    }
    // The last row left order 1 with its change pending; the reset must clear both.
    CPuzzleTouyLivreDesRemedes::ResetPapyrusOrder();
    EXPECT_EQ(CPuzzleTouyLivreDesRemedes::GetPapyrusOrder(), 0);
    EXPECT_FALSE(CPuzzleTouyLivreDesRemedes::TakePapyrusOrderChange());
}

TEST_F(InterfaceCommandsTest, UpdateProgressBarTurnsTheHourglassAndCloseProgressBarPicksCursorNine)
{
    // No hourglass, or one that is no sprite: nothing.
    EXPECT_EQ(Send("UpdateProgressBar", ""), "nil");
    auto* other = new FakeItem("SprSablier");
    ASSERT_TRUE(m_core->AddItem(other));
    EXPECT_EQ(Send("UpdateProgressBar", ""), "nil");
    ASSERT_TRUE(m_core->DestroyItem(other));

    auto* hourglass = new CSprItem;
    ASSERT_TRUE(hourglass->Create("SprSablier", "Spr\\Three.spr", -1, 0.0f, 0.0f, 800, 600));
    ASSERT_TRUE(m_core->AddItem(hourglass));
    // The sprite has three frames, so from frame 0 the steps are 1, 2, then round to 0 and 1
    // again. The argument "7" has no influence: a call moves one frame.
    for (int32_t expected : { 1, 2, 0, 1 }) {
        EXPECT_EQ(Send("updateprogressbar", "7"), "nil");
        EXPECT_EQ(hourglass->GetFrame(), expected);
    }
    // Kept from before the command, because it is the expected cursor when there is no sprite for
    // number 9.
    const uint32_t before = m_core->GetCursor();
    EXPECT_EQ(Send("CloseProgressBar", ""), "nil");
    // Cursor 9 where the table has one; the core keeps its cursor otherwise.
    EXPECT_EQ(m_core->GetCursor(), m_core->GetCursorSprite(9) ? 9u : before);
}

} // namespace
