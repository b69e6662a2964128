// The serpent puzzle's screen on a game core: its widgets and sprites, the
// segments' shapes, the animation of each move with its sound, presses on the
// cells as Maia's moves, the move cursors, the help and tips pages, the solved
// puzzle and whole games played through presses alone.
#include "game/screen_fixture.h"
#include "game/serpent_fixture.h"
#include "game/puzzle_sounds.h"
#include "game/recording_main.h"

#include "game/puzzles/PuzzleSerpent.h"
#include "game/puzzles/PuzzleSerpentInterface.h"
#include "kit/serpent_board_writer.h"
#include "kit/serpent_sprites.h"
#include "kit/string_table_writer.h"
#include "platform/Keys.h"
#include "script/ScriptGlobals.h"
#include "ui/SprItem.h"
#include "ui/Widget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace uitest;

namespace {

// The in-game interface under the puzzle: what reaches it, recorded.
using RecordingMain = coretest::RecordingMain<FakeInterface>;

// Wraps the shared builder with a last argument of 1 for the tests here; the serpent is still
// listed tail first.
KitSerpentBoard Board(std::vector<std::pair<int32_t, int32_t>> serpent, int32_t mx, int32_t my)
{
    return serpenttest::Board(std::move(serpent), mx, my, 1);
}

// Begin writes a small set of game data to a temporary folder, starts the puzzle on it and returns
// its screen. Tests then drive time through Frame or the screen's own Update, send events and
// commands, and read back widgets, recorded calls and the log.
class SerpentScreenTest : public screentest::ScreenFixture<CPuzzleSerpent> {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        UseRecordingSound(&m_sounds);
    }
    void TearDown() override
    {
        // The key states are global, so a key held down by one test would otherwise still be down
        // in the next.
        std::fill(std::begin(g_KeyStates), std::end(g_KeyStates), uint8_t(0));
        ScreenFixture::TearDown();
    }
    // The core with the puzzle's data; the screen of the module started on `board`.
    CPuzzleSerpentInterface* Begin(const KitSerpentBoard& board, const char* firstTime = nullptr,
        bool screenScript = true)
    {
        std::vector<KitStringRecord> strings = { { 1304, "", "Aide", 0 }, { 1307, "", "Quitter", 0 },
            { 1317, "", "Suivante", 0 }, { 1318, "", "Precedente", 0 }, { 4525, "", "Recommencer", 0 } };
        // Fills ids 4552 to 4590, both included, with generated texts, so 39 more records follow
        // the five named ones.
        for (uint32_t id = 4552; id <= 4590; ++id)
            strings.push_back({ id, "", "Texte " + std::to_string(id), 0 });
        kit::WriteHostFile(m_folder.Make("Datas/CMN/CMN/Txt/strings.bin"), KitWriteStringTable(strings));
        // An output stream does not create folders, so the Scp folder is made before the two
        // scripts are written into it.
        m_folder.Make("Datas/CMN/CMN/Scp/x");
        // With firstTime given, its text is pasted unquoted into the script: "0" becomes a number
        // and "'0'" a string. With a null pointer the global is never defined, which is a third
        // case the tips must handle.
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/PuzzleSerpent.scp")
            << "PUZZLESERPENT = {}\n"
            << (firstTime ? std::string("bPuzzleSerpentFirstTime = ") + firstTime + "\n" : "")
            << "function PUZZLESERPENT.Initialize() end\nfunction PUZZLESERPENT.UnInitialize() end\n";
        // Leaving this script out is how a test makes the screen's creation fail.
        if (screenScript)
            std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/PuzzleSerpentInterface.scp")
                << "PUZZLESERPENTINTERFACE = {}\nfunction PUZZLESERPENTINTERFACE.Initialize() end\n"
                   "function PUZZLESERPENTINTERFACE.UnInitialize() end\n";
        for (const KitDataFile& file : KitSerpentSprites())
            WriteData(file.name, file.bytes);
        WriteData("Scp/serpent.ini", KitWriteSerpentBoard(board));
        // The pointer is kept so that tests can read which updates and draws reached the interface
        // underneath.
        m_main = new RecordingMain;
        Start("", nullptr, m_main);
        m_core->AllocTabCursor();
        // Slot 14 is the cursor the hover test expects where Maia has no move.
        for (int32_t slot : { 8, 14 })
            EXPECT_TRUE(m_core->Cursor(slot, "Spr\\One.spr"));
        CPuzzleSerpent* module = StartModule("Serpent");
        // A puzzle that did not start gives a null screen, so callers check the result before
        // using it.
        if (!module)
            return nullptr;
        return dynamic_cast<CPuzzleSerpentInterface*>(module->GetInterface());
    }
    CSerpentBoard& TheBoard() { return *m_module->GetBoard(); }
    // One frame of the puzzle at game time `time`: the module, then its screen.
    void Frame(CPuzzleSerpentInterface* screen, uint32_t time)
    {
        // Remembered so that Settle and the game loop can go on from the last frame's time.
        m_time = time;
        m_module->Update(time);
        screen->Update(time);
    }
    // Frames 50 ms apart until the screen is idle (at most `limit` frames).
    void Settle(CPuzzleSerpentInterface* screen, int limit = 40)
    {
        // At least one frame runs even when the screen is idle at the start. The default 40 frames
        // cover 2000 ms, twice the second that a move's animation takes.
        for (int i = 0; i < limit && (i == 0 || screen->IsAnimating()); ++i)
            Frame(screen, m_time + 50);
    }
    static CWidget* Cell(CContainerWidget* board, int32_t x, int32_t y)
    {
        // Cells are stored row by row, six to a row: (1, 1) is child 7 and (5, 3) is child 23, the
        // last.
        return board->GetChildren()[size_t(y * 6 + x)];
    }
    void Press(CPuzzleSerpentInterface* screen, int32_t x, int32_t y, uintptr_t button)
    {
        // The event goes straight to the screen, as no mouse position is involved. Button 1 asks
        // for a step and button 2 for a spell.
        screen->OnItemEvent(Cell(screen->GetBoardStates(), x, y), INTERFACE_EVENT_PRESS, button);
    }
    std::vector<std::string> Sounds()
    {
        std::vector<std::string> sounds;
        // A match at position 0 means the call starts with that text, so dialogs and other
        // recorded calls are left out.
        for (const std::string& call : Calls())
            if (call.rfind("core.CreateSound", 0) == 0 || call.rfind("core.Play N_", 0) == 0)
                sounds.push_back(call);
        return sounds;
    }
    bool Logged(const std::string& line) { return ReadLog().find(line) != std::string::npos; }

    RecordingSound m_sounds;
    RecordingMain* m_main = nullptr;
    // Not reset by SetUp, so a test that calls SetUp again in a loop carries on from the time it
    // had reached.
    uint32_t m_time = 1000;
};

TEST_F(SerpentScreenTest, CreationBuildsTheButtonsBoardSpritesAndPages)
{
    CPuzzleSerpentInterface* screen = Begin(Board({ { 0, 0 }, { 1, 0 } }, 5, 3), "0");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(m_core->GetCurInterface(), screen);
    std::vector<std::string> names;
    for (CWidget* child : static_cast<CContainerWidget*>(screen->GetRoot())->GetChildren())
        names.push_back(child->GetName());
    EXPECT_EQ(names,
        (std::vector<std::string> { "Exit", "Aide", "Restart", "BoardSpells", "BoardStates", "Help", "Tips" }));
    for (CContainerWidget* board : { screen->GetBoardStates(), screen->GetBoardSpells() }) {
        // Six columns by four rows.
        ASSERT_EQ(board->GetChildren().size(), 24u);
        EXPECT_EQ(board->GetChildren().front()->GetName(), "@0_0");
        EXPECT_EQ(board->GetChildren()[7]->GetName(), "@1_1");
        EXPECT_EQ(board->GetChildren().back()->GetName(), "@5_3");
    }
    EXPECT_EQ(screen->GetCellSprite(0)->GetName(), "Case1A.spr");
    // The name gives the row as a number from 1 and the column as a letter from A: index 23 is row
    // 3, column 5, hence 4F.
    EXPECT_EQ(screen->GetCellSprite(23)->GetName(), "Case4F.spr");
    EXPECT_EQ(screen->GetCellSprite(23)->GetFrameCount(), 4);
    EXPECT_EQ(screen->GetHead(CPuzzleSerpentInterface::HEAD_E, 1)->GetName(), "SHeadE_02");
    EXPECT_FALSE(screen->GetMaia(CPuzzleSerpentInterface::MAIA_HIT)->GetLoop()) << "plays once";
    // The number in the name is one below the page index here.
    EXPECT_EQ(screen->GetHelpPageWidget(5)->GetName(), "H_Page4");
    EXPECT_EQ(screen->GetHelp()->FindByName("TextPage1")->GetName(), "TextPage1");
    // First visit: the tips open on no tip, both arrows shown, the board and buttons hidden.
    EXPECT_TRUE(screen->IsTipsShown());
    EXPECT_FALSE(screen->IsHelpShown());
    EXPECT_EQ(screen->GetTip(), -1);
    // Child 0 is the arrow to the next tip, child 1 the arrow to the previous one, child 2 the
    // close button, and children 3 to 7 are the five tips.
    const auto& tips = screen->GetTips()->GetChildren();
    ASSERT_EQ(tips.size(), 8u);
    EXPECT_TRUE(tips[0]->IsVisible() && tips[1]->IsVisible());
    for (size_t k = 3; k < 8; ++k)
        EXPECT_FALSE(tips[k]->IsActive()) << k;
    EXPECT_FALSE(screen->GetRoot()->FindByName("Exit")->IsVisible());
}

TEST_F(SerpentScreenTest, TheTipsStayClosedUnlessTheFirstVisitSaysZero)
{
    // The list type is spelled out because string literals and nullptr together do not let the
    // compiler deduce one. The quoted '0' shows that a string reading as zero does not open the
    // tips; only the number does.
    for (const char* value : std::initializer_list<const char*> { "1", "'0'", nullptr }) {
        SCOPED_TRACE(value ? value : "missing");
        CPuzzleSerpentInterface* screen = Begin(Board({ { 0, 0 }, { 1, 0 } }, 5, 3), value);
        ASSERT_NE(screen, nullptr);
        EXPECT_FALSE(screen->IsTipsShown());
        EXPECT_TRUE(screen->GetRoot()->FindByName("Restart")->IsVisible());
        // The framework runs SetUp and TearDown once per test, so a loop needing a new core
        // repeats them by hand, dropping the module first. The last SetUp is matched by the
        // framework's own TearDown.
        m_module.reset();
        TearDown();
        SetUp();
    }
}

TEST_F(SerpentScreenTest, AScreenThatCannotBeMadeKeepsThePuzzleFromStarting)
{
    EXPECT_EQ(Begin(Board({ { 0, 0 }, { 1, 0 } }, 5, 3), nullptr, false), nullptr);
    // A null screen alone would not tell why the start failed; the log line shows that it was the
    // screen.
    EXPECT_TRUE(Logged("Erreur( CPuzzleSerpent \\ Start ) : ecran du puzzle non cree !"));
}

TEST_F(SerpentScreenTest, SegmentsTakeTheirShapeFromTheirNeighbours)
{
    CPuzzleSerpentInterface* screen = Begin(Board({ { 0, 0 }, { 1, 0 } }, 5, 3));
    ASSERT_NE(screen, nullptr);
    using I = CPuzzleSerpentInterface;
    // O in a sprite name stands for west. A tail is named after the side it lies on, away from the
    // next segment, and a corner after the two sides it joins, from the tail's side to the head's.
    const struct {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> serpent; // tail first
        int32_t x, y; // the cell asked
        const char* sprite;
    } cases[] = {
        { "head east", { { 1, 1 }, { 2, 1 } }, 2, 1, "SHeadE_01" },
        { "head west", { { 2, 1 }, { 1, 1 } }, 1, 1, "SHeadO01" },
        { "head south", { { 1, 1 }, { 1, 2 } }, 1, 2, "SHeadS01" },
        { "head north", { { 1, 2 }, { 1, 1 } }, 1, 1, "SHeadN01" },
        { "tail west of the next", { { 1, 1 }, { 2, 1 } }, 1, 1, "SBottomO" },
        { "tail east of the next", { { 2, 1 }, { 1, 1 } }, 2, 1, "SBottomE" },
        { "tail below the next", { { 1, 2 }, { 1, 1 } }, 1, 2, "SBottomS" },
        { "tail above the next", { { 1, 1 }, { 1, 2 } }, 1, 1, "SBottomN" },
        { "body H", { { 0, 1 }, { 1, 1 }, { 2, 1 } }, 1, 1, "SBodyH" },
        { "body V", { { 1, 0 }, { 1, 1 }, { 1, 2 } }, 1, 1, "SBodyV" },
        { "corner north-east", { { 1, 0 }, { 1, 1 }, { 2, 1 } }, 1, 1, "SBodyNE" },
        { "corner west-north", { { 0, 1 }, { 1, 1 }, { 1, 0 } }, 1, 1, "SBodyON" },
        { "corner east-south", { { 2, 1 }, { 1, 1 }, { 1, 2 } }, 1, 1, "SBodyES" },
        { "corner south-west", { { 1, 2 }, { 1, 1 }, { 0, 1 } }, 1, 1, "SBodySO" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = KitWriteSerpentBoard(Board(c.serpent, 5, 3));
        // The board is swapped under the running module, so one screen serves all the shapes and
        // each answer must come from the board as it is now.
        ASSERT_TRUE(m_module->LoadBoard(bytes.data(), bytes.size()));
        CSprItem* sprite = screen->SelectSegmentSprite(c.x, c.y, TheBoard().GetCell(c.x, c.y));
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->GetName(), c.sprite);
    }
    // A head alone points north; a body or tail without both neighbours has no sprite.
    std::vector<uint8_t> bytes = KitWriteSerpentBoard(Board({ { 1, 1 }, { 2, 1 }, { 3, 1 } }, 5, 3));
    ASSERT_TRUE(m_module->LoadBoard(bytes.data(), bytes.size()));
    // Removing the middle segment, 3, leaves the head 4 and the tail 2 with no neighbour one
    // number away.
    TheBoard().SetCell(2, 1, 0);
    EXPECT_EQ(screen->SelectSegmentSprite(3, 1, 4), screen->GetHead(I::HEAD_N, 0));
    EXPECT_EQ(screen->GetHeadDirection(), I::HEAD_N);
    EXPECT_EQ(screen->SelectSegmentSprite(1, 1, 2), nullptr);

    // Four H segments in a row take the shape's three copies in turn.
    bytes = KitWriteSerpentBoard(Board({ { 0, 2 }, { 1, 2 }, { 2, 2 }, { 3, 2 }, { 4, 2 }, { 5, 2 } }, 5, 3));
    ASSERT_TRUE(m_module->LoadBoard(bytes.data(), bytes.size()));
    std::vector<CSprItem*> copies;
    for (int32_t x = 1; x <= 4; ++x)
        copies.push_back(screen->SelectSegmentSprite(x, 2, TheBoard().GetCell(x, 2)));
    // Earlier H segments have already moved the turn on, so the first copy may be any of the three
    // and is looked up rather than assumed.
    int32_t first = 0;
    while (first < 3 && screen->GetBody(I::BODY_H, first) != copies[0])
        ++first;
    ASSERT_LT(first, 3);
    // The fourth segment comes back to the first copy: starting from copy 1 the order is 1, 2, 0,
    // 1.
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_EQ(copies[size_t(k)], screen->GetBody(I::BODY_H, (first + k) % 3)) << k;
}

TEST_F(SerpentScreenTest, AMoveBlinksTheHighlightForASecondWithOneSound)
{
    CPuzzleSerpentInterface* screen = Begin(Board({ { 0, 0 }, { 1, 0 } }, 5, 3));
    ASSERT_NE(screen, nullptr);
    Frame(screen, 1000);
    EXPECT_TRUE(screen->IsAnimating()) << "the first update counts as animating";
    EXPECT_EQ(screen->GetAnimationKind(), 0);
    EXPECT_FALSE(m_core->IsCursorVisible());
    // The next update, even 1 ms later, ends the starting state and gives the cursor back.
    Frame(screen, 1001);
    EXPECT_FALSE(screen->IsAnimating());
    EXPECT_TRUE(m_core->IsCursorVisible());

    Calls().clear();
    screen->RequestAnimation(SERPENT_ANIM_MAIA_GO, 2, 1);
    screen->RequestAnimation(SERPENT_ANIM_SERPENT_GO, 0, 0);
    EXPECT_EQ(screen->GetAnimationKind(), SERPENT_ANIM_MAIA_GO) << "ignored while one runs";
    std::string lit;
    int ons = 0;
    bool was = false;
    // The timer counts from the last update before the request, at 1001. It therefore reads 0 on
    // the first pass, 1000 at t = 2001 and 1010 at t = 2011, by which time the animation has
    // ended.
    for (uint32_t t = 1001; t <= 2011; t += 10) {
        screen->Update(t);
        // Counted while the timer is below the second (a frame landing on 1000 exactly lights once more).
        const bool on = screen->IsAnimating() && screen->GetAnimationTimer() < 1000
            && screen->GetHighlight()->IsVisible();
        // Adds one only when the highlight goes from dark to lit, so a lit stretch of ten frames
        // counts once.
        ons += on && !was;
        was = on;
        if (screen->IsAnimating()) {
            EXPECT_EQ(screen->GetHighlight()->IsVisible(), screen->GetAnimationTimer() % 200 < 100) << t;
        }
    }
    // The highlight is lit for the first 100 ms of each 200 ms, so within the second it lights at
    // 0, 200, 400, 600 and 800.
    EXPECT_EQ(ons, 5);
    EXPECT_FALSE(screen->IsAnimating());
    // Cells are 0.115 apart across and 0.153 down, and the highlight sits slightly up and left of
    // its cell. For (2, 1) that gives x = 0.395 and y = 0.34134.
    EXPECT_NEAR(screen->GetHighlight()->GetX(), 0.16625f + 0.115f * 2 - 0.00125f, 1e-6);
    EXPECT_NEAR(screen->GetHighlight()->GetY(), 0.19f + 0.153f - 0.00166f, 1e-6);
    // The sound is created and played once, although the loop updates the screen about a hundred
    // times.
    EXPECT_EQ(Sounds(), (std::vector<std::string> { "core.CreateSound N_DepMaia wav\\N_DepMaia.wav 0 1 1",
                            "core.Play N_DepMaia 1" }));
}

TEST_F(SerpentScreenTest, EachKindOfAnimationShowsItsSpritesAndSound)
{
    // Serpent along the top row, head at (2, 0) facing east; Maia at (4, 2).
    CPuzzleSerpentInterface* screen = Begin(Board({ { 0, 0 }, { 1, 0 }, { 2, 0 } }, 4, 2));
    ASSERT_NE(screen, nullptr);
    using I = CPuzzleSerpentInterface;
    // Two frames bring the screen to idle, since a request made while it is animating is ignored.
    // After that only the screen is updated, so the module plays nothing between the steps.
    Frame(screen, 1000);
    Frame(screen, 1001);
    CWidget* head = Cell(screen->GetBoardStates(), 2, 0);
    ASSERT_EQ(head->GetItem(), screen->GetHead(I::HEAD_E, 0));

    // The serpent's spell: the head casts; its mark now on the target: "N_Sort".
    Calls().clear();
    // The mark is set by hand, as the real move would have left it, because the screen picks the
    // sound from what the target cell holds: a serpent's mark gives N_Sort, a cancelled one
    // N_SortCont.
    TheBoard().SetMark(3, 1, MARK_SERPENT);
    screen->RequestAnimation(SERPENT_ANIM_SERPENT_SPELL, 3, 1);
    screen->Update(1010);
    EXPECT_EQ(head->GetItem(), screen->GetHead(I::HEAD_E, 1));
    // 1099 ms after the request, so the animation is over. Each later step jumps past the second
    // in the same way before making its own request.
    screen->Update(2100);
    EXPECT_EQ(Sounds(),
        (std::vector<std::string> { "core.CreateSound N_Sort wav\\N_Sort.wav 0 1 1", "core.Play N_Sort 1" }));
    EXPECT_EQ(head->GetItem(), screen->GetHead(I::HEAD_E, 0)) << "the board rebuilt once idle";

    // Maia's spell that cancelled a mark: her casting sprite, "N_SortCont".
    Calls().clear();
    TheBoard().SetMark(3, 1, MARK_CANCELLED);
    screen->RequestAnimation(SERPENT_ANIM_MAIA_SPELL, 3, 1);
    screen->Update(2110);
    EXPECT_EQ(Cell(screen->GetBoardStates(), 4, 2)->GetItem(), screen->GetMaia(I::MAIA_CASTING));
    EXPECT_EQ(screen->GetMaia(I::MAIA_CASTING)->GetFrame(), 0);
    screen->Update(3200);
    EXPECT_EQ(Sounds(), (std::vector<std::string> { "core.CreateSound N_SortCont wav\\N_SortCont.wav 0 1 1",
                            "core.Play N_SortCont 1" }));

    // A hit on the head alternates variants 03 and 01; a hit elsewhere the segment's frames; no sound.
    Calls().clear();
    // Sprite index 2 is variant 03 and index 0 is variant 01. A timer of 10 falls in the first 100
    // ms of the beat and 130 in the second.
    screen->RequestAnimation(SERPENT_ANIM_SERPENT_HIT, 2, 0);
    screen->Update(3210); // timer 10
    EXPECT_EQ(head->GetItem(), screen->GetHead(I::HEAD_E, 2));
    screen->Update(3330); // timer 130
    EXPECT_EQ(head->GetItem(), screen->GetHead(I::HEAD_E, 0));
    screen->Update(4300);
    CWidget* body = Cell(screen->GetBoardStates(), 1, 0);
    auto* segment = dynamic_cast<CSprItem*>(body->GetItem());
    ASSERT_NE(segment, nullptr);
    screen->RequestAnimation(SERPENT_ANIM_SERPENT_HIT, 1, 0);
    screen->Update(4310);
    EXPECT_EQ(segment->GetFrame(), 1);
    screen->Update(4430);
    EXPECT_EQ(segment->GetFrame(), 0);
    screen->Update(5500);
    // Covers both hits, as the recorded calls were last cleared before the first of them.
    EXPECT_TRUE(Sounds().empty());

    // Maia's defeat: the hit sprite, then all three hidden until Restart.
    screen->RequestAnimation(SERPENT_ANIM_MAIA_LOST, 4, 2);
    screen->Update(5510);
    EXPECT_EQ(Cell(screen->GetBoardStates(), 4, 2)->GetItem(), screen->GetMaia(I::MAIA_HIT));
    EXPECT_EQ(screen->GetCurrentMaia(), screen->GetMaia(I::MAIA_HIT));
    // The first update passes the end of the animation at 1100 ms; one more frame is run before
    // the sprites are expected to be hidden.
    screen->Update(6600);
    screen->Update(6700);
    for (int32_t m = 0; m < 3; ++m)
        EXPECT_FALSE(screen->GetMaia(m)->IsVisible()) << m;
    // Commands are taken in any letter case, as the different spellings used in these tests show.
    screen->SendCommand("restart", "");
    for (int32_t m = 0; m < 3; ++m)
        EXPECT_TRUE(screen->GetMaia(m)->IsVisible()) << m;
    EXPECT_EQ(screen->GetCurrentMaia(), screen->GetMaia(I::MAIA_STANDING));
    EXPECT_EQ(screen->GetAnimationKind(), 0);
}

TEST_F(SerpentScreenTest, PressesAreMaiasMovesWhenLegal)
{
    // Serpent (0,0)-(1,0)-(2,0), head at (2, 0); Maia at (3, 1), beside the head.
    CPuzzleSerpentInterface* screen = Begin(Board({ { 0, 0 }, { 1, 0 }, { 2, 0 } }, 3, 1));
    ASSERT_NE(screen, nullptr);
    Frame(screen, 1000);
    Frame(screen, 1001);

    Press(screen, 5, 3, 1); // too far
    // (2, 0) touches Maia diagonally, so it is the segment on it that forbids the step and not the
    // distance.
    Press(screen, 2, 0, 1); // the serpent's head: no GO there
    EXPECT_FALSE(screen->IsAnimating());
    EXPECT_EQ(TheBoard().m_side, MAIA_SIDE);
    Press(screen, 5, 3, 2); // too far for a spell
    EXPECT_FALSE(screen->IsAnimating());

    // A spell on an unmarked segment is a hit: kind 3 and the serpent's line.
    Calls().clear();
    // The move is applied to the board at once and only its display takes time: the length is
    // already 2 while the animation has just begun.
    Press(screen, 2, 0, 2);
    EXPECT_TRUE(screen->IsAnimating());
    EXPECT_EQ(screen->GetAnimationKind(), SERPENT_ANIM_SERPENT_HIT);
    // 4278190080 is 0xFF000000 written in decimal.
    EXPECT_TRUE(HasCall("Dialog Serpent -2 1462 4278190080"));
    EXPECT_EQ(TheBoard().m_length, 2) << "the tail went";
    // Nothing while the move is animated.
    const int32_t side = TheBoard().m_side;
    // (4, 1) is a free cell next to Maia, within her reach. A press that was taken would pass the
    // turn, so an unchanged side shows it was ignored.
    Press(screen, 4, 1, 1);
    EXPECT_EQ(TheBoard().m_side, side);
}

TEST_F(SerpentScreenTest, ASpellOnTheSerpentsMarkCancelsItInsteadOfHitting)
{
    CPuzzleSerpentInterface* screen = Begin(Board({ { 0, 0 }, { 1, 0 }, { 2, 0 } }, 3, 1));
    ASSERT_NE(screen, nullptr);
    Frame(screen, 1000);
    Frame(screen, 1001);
    TheBoard().SetMark(2, 0, MARK_SERPENT);
    Calls().clear();
    Press(screen, 2, 0, 2);
    // The same press on the same head as a hit, but with the mark there the spell is spent on
    // cancelling it, so the kind is Maia's spell and the serpent has no line to say.
    EXPECT_EQ(screen->GetAnimationKind(), SERPENT_ANIM_MAIA_SPELL);
    screen->Update(1010);
    EXPECT_EQ(Sounds(), (std::vector<std::string> { "core.CreateSound N_SortCont wav\\N_SortCont.wav 0 1 1",
                            "core.Play N_SortCont 1" }));
    EXPECT_FALSE(HasCall("Dialog Serpent -2 1462 4278190080"));

    // A board whose game is over takes no press.
    Settle(screen);
    // The module also ran while the animation settled, so the side is put back to Maia. The press
    // on the cell beside her can then be refused only because the game is over.
    TheBoard().m_side = MAIA_SIDE;
    TheBoard().m_result = MAIA_LOST;
    Press(screen, 4, 1, 1);
    EXPECT_FALSE(screen->IsAnimating());
}

TEST_F(SerpentScreenTest, TheCursorShowsTheMovesOfTheHoveredCell)
{
    // Maia at (3, 1); the serpent's head at (2, 0); a cancelled mark at (4, 2).
    CPuzzleSerpentInterface* screen = Begin(Board({ { 0, 0 }, { 1, 0 }, { 2, 0 } }, 3, 1));
    ASSERT_NE(screen, nullptr);
    Frame(screen, 1000);
    TheBoard().SetMark(4, 2, MARK_CANCELLED);
    using I = CPuzzleSerpentInterface;
    // From (3, 1), the free cell (4, 1) takes both moves, the cancelled cell (4, 2) takes a step
    // but no spell, the head at (2, 0) takes a spell but no step, and (5, 3) is too far for
    // either.
    const struct {
        int32_t x, y;
        int32_t cursor; // -1: cursor 14 and no highlight
    } cases[] = {
        { 4, 1, I::CURSOR_BOTH },
        { 4, 2, I::CURSOR_GO },
        { 2, 0, I::CURSOR_SPELL },
        { 5, 3, -1 },
    };
    uint32_t t = 1001;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        screen->OnItemEvent(Cell(screen->GetBoardStates(), c.x, c.y), INTERFACE_EVENT_ENTER, 0);
        // Entering a cell only tells the screen where the mouse is; the cursor and highlight are
        // checked after the next update.
        screen->Update(t++);
        if (c.cursor < 0) {
            EXPECT_EQ(m_core->GetCursor(), 14u);
            EXPECT_FALSE(screen->GetHighlight()->IsVisible());
        } else {
            EXPECT_EQ(m_core->GetCurCursor(), screen->GetCursor(c.cursor));
            EXPECT_TRUE(screen->GetHighlight()->IsVisible());
            EXPECT_NEAR(screen->GetHighlight()->GetX(), 0.16625f + 0.115f * float(c.x) - 0.00125f, 1e-6);
        }
    }
    // Leaving the board: cursor 14.
    screen->OnItemEvent(screen->GetRoot()->FindByName("Exit"), INTERFACE_EVENT_ENTER, 0);
    screen->Update(t++);
    EXPECT_EQ(m_core->GetCursor(), 14u);
    // Close lets go of the screen's cursor before deleting it.
    screen->OnItemEvent(Cell(screen->GetBoardStates(), 4, 1), INTERFACE_EVENT_ENTER, 0);
    screen->Update(t++);
    m_module->Close();
    EXPECT_EQ(m_core->GetCursorSprite(15), nullptr);
}

TEST_F(SerpentScreenTest, ASolvedPuzzleIsRecordedAndHidesTheButtonsEveryFrame)
{
    for (bool chord : { false, true }) {
        SCOPED_TRACE(chord ? "alt+F7" : "serpent lost");
        CPuzzleSerpentInterface* screen = Begin(Board({ { 0, 0 }, { 1, 0 }, { 2, 0 } }, 3, 1));
        ASSERT_NE(screen, nullptr);
        if (chord) {
            // Both keys stay down until the states are cleared at the end of the pass, so both
            // frames below see them held.
            g_KeyStates[g_KeyTable[122] & 0xFF] = 1;
            g_KeyStates[g_KeyTable[65] & 0xFF] = 1;
        } else {
            int32_t x = 0, y = 0;
            // Three cells less two leaves one, which is a lost serpent. No move is played: the
            // module notices the loss itself in its next update.
            ASSERT_TRUE(TheBoard().DropTail(&x, &y) && TheBoard().DropTail(&x, &y));
        }
        Frame(screen, 1000);
        uint8_t solved = 0;
        ScriptGetGlobalBool(m_core->GetScriptManager()->GetLuaState(), "bPuzzleSerpentResolu", &solved);
        EXPECT_TRUE(solved);
        CWidget* exit = screen->GetRoot()->FindByName("Exit");
        EXPECT_FALSE(exit->IsVisible());
        // Closing the help shows the buttons whatever the state of the puzzle, so a solved puzzle
        // has to hide them again in each frame.
        screen->SendCommand("ShowHelp", "0");
        EXPECT_TRUE(exit->IsVisible()) << "closing the help shows them";
        Frame(screen, 1100);
        EXPECT_FALSE(exit->IsVisible()) << "and the next frame hides them again";
        std::fill(std::begin(g_KeyStates), std::end(g_KeyStates), uint8_t(0));
        m_module.reset();
        TearDown();
        SetUp();
    }
}

TEST_F(SerpentScreenTest, TheHelpAndTipsPagesTurnWithinTheirLimits)
{
    CPuzzleSerpentInterface* screen = Begin(Board({ { 0, 0 }, { 1, 0 } }, 5, 3));
    ASSERT_NE(screen, nullptr);
    CWidget* next = screen->GetHelp()->FindByName("H_Next");
    CWidget* previous = screen->GetHelp()->FindByName("H_Previous");
    screen->SendCommand("SHOWHELP", "1");
    EXPECT_TRUE(screen->IsHelpShown());
    EXPECT_TRUE(screen->GetHelpPageWidget(0)->IsActive());
    EXPECT_FALSE(previous->IsVisible());
    EXPECT_TRUE(next->IsVisible());
    EXPECT_FALSE(screen->GetRoot()->FindByName("Aide")->IsVisible());
    screen->SendCommand("PreviousHelpPage", "");
    EXPECT_EQ(screen->GetHelpPage(), 0);
    // Five of the seven commands go from page 0 to page 5, the last; the other two change nothing.
    for (int i = 0; i < 7; ++i)
        screen->SendCommand("nexthelppage", "");
    EXPECT_EQ(screen->GetHelpPage(), 5);
    EXPECT_TRUE(screen->GetHelpPageWidget(5)->IsActive());
    EXPECT_FALSE(screen->GetHelpPageWidget(4)->IsActive());
    EXPECT_TRUE(previous->IsVisible());
    EXPECT_FALSE(next->IsVisible());
    // An empty argument closes the page just as "0" does.
    screen->SendCommand("ShowHelp", "");
    EXPECT_FALSE(screen->IsHelpShown());
    EXPECT_TRUE(screen->GetRoot()->FindByName("Aide")->IsVisible());

    // Tips: paging from none shows the first, either way; the limits hold.
    const auto& tips = screen->GetTips()->GetChildren();
    screen->SendCommand("ShowTips", "1");
    EXPECT_TRUE(screen->IsTipsShown());
    EXPECT_EQ(screen->GetTip(), -1);
    EXPECT_TRUE(tips[0]->IsVisible() && tips[1]->IsVisible()) << "no tip: both arrows";
    // With no tip open the index is -1. Going back lands on tip 0 rather than on a lower number,
    // and the arrow to the previous tip is then hidden.
    screen->SendCommand("PreviousTipPage", "");
    EXPECT_EQ(screen->GetTip(), 0);
    EXPECT_TRUE(tips[3]->IsActive());
    EXPECT_FALSE(tips[1]->IsVisible());
    EXPECT_TRUE(tips[2]->IsActive()) << "the close button stays drawn";
    // Four of the six commands go from tip 0 to tip 4, the last; the rest change nothing.
    for (int i = 0; i < 6; ++i)
        screen->SendCommand("NextTipPage", "");
    EXPECT_EQ(screen->GetTip(), 4);
    EXPECT_TRUE(tips[7]->IsActive());
    EXPECT_FALSE(tips[0]->IsVisible());
    // Restart advances the tip (4 -> 0) and opens the tips, the buttons shown, the board not.
    screen->SendCommand("ShowTips", "0");
    // Unlike the arrows, Restart wraps round after the last of the five tips.
    screen->SendCommand("Restart", "");
    EXPECT_EQ(screen->GetTip(), 0);
    EXPECT_TRUE(screen->IsTipsShown());
    EXPECT_TRUE(tips[3]->IsActive());
    EXPECT_TRUE(screen->GetRoot()->FindByName("Exit")->IsVisible());
    // Presses on the cells are ignored while a page is open.
    Press(screen, 4, 3, 1);
    EXPECT_FALSE(screen->IsAnimating());
    // A command the screen does not know gives a null result.
    EXPECT_EQ(screen->SendCommand("Unknown", "1"), nullptr);
}

TEST_F(SerpentScreenTest, TheScreenRunsTheInGameInterfaceUnderneath)
{
    CPuzzleSerpentInterface* screen = Begin(Board({ { 0, 0 }, { 1, 0 } }, 5, 3));
    ASSERT_NE(screen, nullptr);
    Frame(screen, 1000);
    screen->Draw();
    EXPECT_EQ(m_main->m_updates, (std::vector<uint32_t> { 1000 }));
    EXPECT_EQ(m_main->m_draws, 1);
    Calls().clear();
    // The dialog is started through the core and stopped through the screen, and both must reach
    // the interface underneath.
    EXPECT_TRUE(m_core->PlayDialog("Serpent", 0, 1463, 0xFF000000u));
    screen->StopDialog();
    EXPECT_EQ(Calls(), (std::vector<std::string> { "Dialog Serpent 0 1463 4278190080", "StopDialog" }));
}

// Whole games through presses alone: Maia plays one of two simple minds against the
// computer, a press whenever it is her turn and the screen is idle.
TEST_F(SerpentScreenTest, WholeGamesEndThroughPressesAlone)
{
    const struct {
        const char* name;
        bool attack; // spell on a segment beside her, else step towards the head;
                     // otherwise step onto a serpent's mark beside her, else wander
        KitSerpentBoard start;
        const char* end;
    } games[] = {
        { "Maia hunts the serpent from behind", true, Board({ { 1, 1 }, { 2, 1 }, { 3, 1 } }, 5, 3),
            "Le serpent a perdu !" },
        { "Maia walks onto the serpent's marks", false, Board({ { 0, 0 }, { 1, 0 }, { 2, 0 } }, 4, 2),
            "Maia a perdu !" },
    };
    for (const auto& game : games) {
        SCOPED_TRACE(game.name);
        CPuzzleSerpentInterface* screen = Begin(game.start);
        ASSERT_NE(screen, nullptr);
        // Presses are ignored while a page is open, so the tips are closed before play begins.
        screen->SendCommand("ShowTips", "0");
        // Remembers where the log ended, so that only lines written during this game can match the
        // expected end.
        const size_t logStart = ReadLog().size();
        int presses = 0;
        // At 50 ms a frame this allows 150 seconds of game time. A game that never ends stops here
        // and fails the check after the loop, instead of hanging.
        for (int frame = 0; frame < 3000 && !m_module->IsGameOver(); ++frame) {
            Frame(screen, m_time + 50);
            CSerpentBoard& board = TheBoard();
            // On these frames the module and the screen are left to finish the serpent's turn or
            // the animation; a press now would be ignored.
            if (screen->IsAnimating() || board.m_side != MAIA_SIDE || board.m_result != SERPENT_GAME_OPEN)
                continue;
            // The serpent's spells reach the cells beside its head: the hunter keeps two cells away.
            auto fromHead = [&board](int32_t x, int32_t y) {
                // The larger of the two offsets, since a diagonal neighbour is one step away: from
                // (5, 3) to a head at (3, 1) it is 2.
                return std::max(std::abs(x - board.m_headX), std::abs(y - board.m_headY));
            };
            // How far a cell is from the nearest segment behind the head.
            auto fromBody = [&board](int32_t x, int32_t y) {
                // Larger than any distance on the board, so it stands when no segment is left
                // behind the head.
                int32_t nearest = 99;
                for (int32_t sy = 0; sy < 4; ++sy)
                    for (int32_t sx = 0; sx < 6; ++sx)
                        if (board.GetCell(sx, sy) >= 2 && !(sx == board.m_headX && sy == board.m_headY))
                            nearest = std::min(nearest, std::max(std::abs(x - sx), std::abs(y - sy)));
                return nearest;
            };
            int32_t bestX = -1, bestY = -1, best = 1 << 30;
            uintptr_t button = 1;
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 6; ++x) {
                    int32_t mark = 0;
                    board.GetMark(x, y, &mark);
                    int32_t score = 1 << 29;
                    uintptr_t b = 1;
                    const bool go = m_module->Rules().IsGoLegal(x, y, board);
                    if (game.attack) {
                        // The lowest score wins: 0 for a spell on a segment from two or more cells
                        // off the head, then steps that stay clear of the head, nearer the body
                        // first, and 100 for a step beside it. On the first turn (4, 3) scores 1 +
                        // 2 = 3 and beats (5, 2) with 1 + 3 = 4, while (4, 2) touches the head and
                        // scores 100.
                        if (board.GetCell(x, y) >= 2 && m_module->Rules().IsSpellLegal(x, y, board)
                            && fromHead(board.m_maiaX, board.m_maiaY) >= 2)
                            score = 0, b = 2;
                        else if (go && mark != MARK_SERPENT && fromHead(x, y) >= 2)
                            score = 1 + fromBody(x, y);
                        else if (go && mark != MARK_SERPENT)
                            score = 100;
                    } else if (go) {
                        // A serpent's mark is taken at once. Otherwise the score lies between 100
                        // and 104 and shifts with the number of presses, so Maia does not keep the
                        // same preferences from turn to turn. On the first turn (3, 3) gives 21 +
                        // 9 + 0 = 30, remainder 0, and is chosen with 100.
                        score = mark == MARK_SERPENT ? 0 : 100 + (x * 7 + y * 3 + presses) % 5;
                    }
                    // A strict comparison, so among equal scores the first cell found wins, going
                    // row by row from the top left.
                    if (score < best)
                        best = score, bestX = x, bestY = y, button = b;
                }
            ASSERT_GE(bestX, 0) << "Maia has a move";
            Press(screen, bestX, bestY, button);
            // The screen must have accepted the move. Without this check a refused press would be
            // repeated until the frames ran out.
            ASSERT_TRUE(screen->IsAnimating()) << "the press was taken";
            ++presses;
        }
        // The game can end while its last move is still being shown, so that animation is played
        // out before the result is checked.
        Settle(screen);
        Frame(screen, m_time + 50);
        EXPECT_TRUE(m_module->IsGameOver());
        EXPECT_NE(ReadLog().find(game.end, logStart), std::string::npos) << presses << " presses";
        m_module.reset();
        TearDown();
        SetUp();
    }
}

} // namespace
