// The serpent puzzle module on an engine core: its start on the board file,
// the music, the turn flow with the computer's search spread over frames, the
// end of a game, Restart and Close, and the news of a solved puzzle.
#include "core/core_fixture.h"

#include "game/puzzles/PuzzleSerpent.h"
#include "game/puzzle_sounds.h"
#include "game/puzzles/SerpentInterfaceBase.h"
#include "game/shell/ModuleFactory.h"
#include "kit/archive_writer.h"
#include "kit/current_scene.h"
#include "kit/serpent_board_writer.h"
#include "os/crtrand.h"
#include "script/ScriptGlobals.h"

#include <algorithm>
#include <fstream>

using namespace coretest;

namespace {

// The puzzle's screen until it is built: what the module asks of it, recorded.
class StandInInterface : public CSerpentInterfaceBase {
public:
    // The entry left here is how the tests see the module delete its screen, since the pointer is
    // no use to them afterwards.
    ~StandInInterface() override { Calls().push_back("~Screen"); }
    void SetModule(CPuzzleSerpent* module, int32_t width, int32_t height) override
    {
        CSerpentInterfaceBase::SetModule(module, width, height);
        Calls().push_back("Screen " + std::to_string(width) + " x " + std::to_string(height));
    }
    // Only recorded: no animation starts, and IsAnimating goes on answering s_animating, so a move
    // played in a test does not hold up the next Update by itself.
    void RequestAnimation(int32_t kind, int32_t x, int32_t y) override
    {
        Calls().push_back("Animate " + std::to_string(kind) + " at " + std::to_string(x) + ", " + std::to_string(y));
    }
    bool IsAnimating() const override { return s_animating; }
    void ShowButtons(bool shown) override { Calls().push_back(shown ? "Buttons shown" : "Buttons hidden"); }
    bool PlayDialog(const char* speaker, int32_t mode, uint32_t line, uint32_t* colour, CCoreSoundManager*) override
    {
        // The colour is written in decimal, so the 4278190080 the tests expect is 0xFF000000. The
        // pointer is read without a check and must not be null.
        Calls().push_back("Dialog " + std::string(speaker) + " " + std::to_string(mode) + " " + std::to_string(line)
            + " " + std::to_string(*colour));
        // The answer matters to the module: at Maia's defeat it hides the buttons only when the
        // line was accepted.
        return s_accepts;
    }
    // Static because the module makes the screen itself, so a test can set these without having
    // the object. They outlive a test, which is why SetUp puts them back.
    static inline bool s_animating = false;
    static inline bool s_accepts = true;
};

// The maker handed to the module's constructor. The module owns what it returns and deletes it in
// Close or in its own destructor.
CSerpentInterfaceBase* MakeStandIn()
{
    return new StandInInterface;
}

int g_rand = 0;
// Stands in for the C runtime's rand, so that a test picks the draw through g_rand.
int ScriptedRand()
{
    return g_rand;
}

const char kBoardPath[] = "/Datas/CMN/CMN/Scp/serpent.ini";

class SerpentModuleTest : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        Config("DVDMODE=0");
        // Must come before NewCore, as only cores created after it get the recording sounds.
        UseRecordingSound(&m_sounds);
        // Three scripts with the same body, each defining a table named like its file in capitals.
        // ActionNotify leaves what it was told in the global `won`, without its third argument:
        // subject WARP_29, action MaiaWon and number 0 give "WARP_29 MaiaWon 0".
        for (const char* name : { "PuzzleSerpent", "PuzzleSerpentInterface", "SerpScene" })
            std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/" + name + ".scp")
                << ToUpper(name) << " = {}\nfunction " << ToUpper(name) << ".Initialize() end\nfunction "
                << ToUpper(name) << ".UnInitialize() end\nfunction " << ToUpper(name)
                << ".ActionNotify(s, a, u, n) won = s .. ' ' .. a .. ' ' .. n end\n";
        StandInInterface::s_animating = false;
        StandInInterface::s_accepts = true;
        os::SetCrtRandSource(ScriptedRand);
        m_core = NewCore();
        ASSERT_TRUE(CreateCore(m_core));
    }
    void TearDown() override
    {
        // The module goes first: its destructor still reads a script global and destroys the music
        // through the core's sound manager. Left to the member's own destruction, it would run
        // after CoreFixture::TearDown.
        m_module.reset();
        os::SetCrtRandSource(nullptr);
        CoreFixture::TearDown();
    }
    static std::string ToUpper(std::string text)
    {
        // The cast keeps toupper defined for characters above 127, which are negative where char
        // is signed.
        for (char& c : text)
            c = char(toupper(static_cast<unsigned char>(c)));
        return text;
    }
    // Takes raw bytes, for the files a KitSerpentBoard cannot express: cut short, with a false
    // length or with values out of range.
    void WriteBoard(const std::vector<uint8_t>& bytes)
    {
        kit::WriteHostFile(m_folder.Path() + kBoardPath, bytes);
    }
    void WriteBoard(const KitSerpentBoard& board) { WriteBoard(KitWriteSerpentBoard(board)); }
    // A four-cell serpent along the top row, Maia in the far corner.
    static KitSerpentBoard Game(int32_t depth = 3)
    {
        KitSerpentBoard board;
        board.depth = depth;
        // Tail first: on the board the tail's cell holds 2 and each next one a higher number, so
        // the head at (3, 0) holds 5. Maia's cell holds 1.
        board.serpent = { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 } };
        board.maiaX = 5;
        board.maiaY = 3;
        return board;
    }
    // Writes the board file, then makes and starts a module on it. A module still held is deleted
    // only after the new one is constructed, and pointers to it die then. A failed Start is
    // reported but the module is returned all the same.
    CPuzzleSerpent* Started(const KitSerpentBoard& board)
    {
        WriteBoard(board);
        m_module = std::make_unique<CPuzzleSerpent>(MakeStandIn);
        EXPECT_TRUE(m_module->Start());
        return m_module.get();
    }
    std::string ScriptString(const char* name)
    {
        std::string value;
        ScriptGetGlobalString(m_core->GetScriptManager()->GetLuaState(), name, &value);
        return value;
    }
    // Counts entries equal to the whole text, so a call made twice shows up.
    size_t CallCount(const std::string& call)
    {
        return size_t(std::count(Calls().begin(), Calls().end(), call));
    }

    RecordingSound m_sounds;
    CCore* m_core = nullptr;
    std::unique_ptr<CPuzzleSerpent> m_module;
};

TEST_F(SerpentModuleTest, StartsOnTheBoardFileWithItsMusicAndScreen)
{
    CInterface* main = m_core->GetCurInterface();
    Calls().clear();
    // '#' is a depth of 3; the width and height of the file do not matter.
    std::vector<uint8_t> bytes = { '#', '~', 'z' };
    // Each value is stored as one byte, 32 higher. The two bytes before these read as 94 by 90
    // ('~' is 126, 'z' is 122), yet the board is 6 by 4. Here come the length 3, the cells (1, 1),
    // (2, 1), (2, 2) from tail to head, and Maia at (4, 0).
    std::vector<uint8_t> rest = KitSerpentBoardBytes({ 3, 1, 1, 2, 1, 2, 2, 4, 0 });
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    WriteBoard(bytes);
    m_module = std::make_unique<CPuzzleSerpent>(MakeStandIn);
    EXPECT_EQ(Calls(), std::vector<std::string>({ "core.CreateStream MusiquePuzzleSerpent OGG\\M_Serpent1.ogg 0 1",
                           "core.Play MusiquePuzzleSerpent -1", "core.Volume MusiquePuzzleSerpent 30" }))
        << "the music plays from the construction";
    ASSERT_TRUE(m_module->Start());
    EXPECT_EQ(m_module->Rules().GetDepth(), 3);
    EXPECT_EQ(m_module->Rules().GetWidth(), 6);
    EXPECT_EQ(m_module->Rules().GetHeight(), 4);
    EXPECT_EQ(m_module->Rules().GetLength(), 3);
    const CSerpentBoard& board = *m_module->GetBoard();
    EXPECT_EQ(board.m_side, MAIA_SIDE) << "Maia moves first";
    EXPECT_EQ(board.GetCell(1, 1), 2);
    EXPECT_EQ(board.GetCell(2, 1), 3);
    EXPECT_EQ(board.GetCell(2, 2), 4);
    EXPECT_EQ(board.m_headX, 2);
    EXPECT_EQ(board.GetCell(4, 0), 1);
    EXPECT_TRUE(HasCall("Screen 6 x 4"));
    EXPECT_EQ(m_core->GetCurInterface(), m_module->GetInterface());
    EXPECT_NE(m_module->GetScriptHandle(), SCRIPT_NO_HANDLE);
    // Close gives the screen current at Start back.
    m_module->Close();
    EXPECT_TRUE(HasCall("~Screen"));
    EXPECT_EQ(m_core->GetCurInterface(), main);
    EXPECT_EQ(m_module->GetBoard(), nullptr);
    // A second Close finds the board and the screen already gone and must cope with that.
    m_module->Close();
}

// No board is written here, so the file is absent. The failed Start must leave neither a board nor
// a screen behind.
TEST_F(SerpentModuleTest, AMissingBoardFileMakesStartFalse)
{
    m_module = std::make_unique<CPuzzleSerpent>(MakeStandIn);
    EXPECT_FALSE(m_module->Start());
    EXPECT_EQ(m_module->GetBoard(), nullptr);
    EXPECT_EQ(m_module->GetInterface(), nullptr);
}

TEST_F(SerpentModuleTest, BadBoardFilesAreRefusedWithALine)
{
    struct Case {
        const char* name;
        std::vector<int32_t> values;
        const char* line;
    };
    // The longest serpent is 23 because the 6 by 4 board has 24 cells and Maia needs one. A value
    // read past the end of the file is -1 less 32, hence the length of -33. The repeated cell (0,
    // 0) is next to (1, 0), so it is refused for the repeat and not for a gap.
    const Case cases[] = {
        { "a serpent of one cell", { 3, 6, 4, 1, 0, 0, 5, 3 }, "longueur du serpent 1 hors de 2 a 23" },
        { "a serpent longer than the board", { 3, 6, 4, 24 }, "longueur du serpent 24 hors de 2 a 23" },
        { "a file of three values", { 3, 6, 4 }, "longueur du serpent -33 hors de 2 a 23" },
        { "a cell off the board", { 3, 6, 4, 2, 5, 0, 6, 0, 0, 3 }, "case 1 du serpent (6, 0) hors du plateau" },
        { "a negative cell", { 3, 6, 4, 2, -1, 0, 0, 0, 0, 3 }, "case 0 du serpent (-1, 0) hors du plateau" },
        { "a cell twice", { 3, 6, 4, 3, 0, 0, 1, 0, 0, 0, 5, 3 }, "case 2 du serpent (0, 0) repetee" },
        { "a diagonal step", { 3, 6, 4, 2, 0, 0, 1, 1, 5, 3 }, "case 1 du serpent (1, 1) non voisine" },
        { "a gap", { 3, 6, 4, 2, 0, 0, 2, 0, 5, 3 }, "case 1 du serpent (2, 0) non voisine" },
        { "the file ends inside the serpent", { 3, 6, 4, 3, 0, 0, 1, 0 },
            "fichier termine dans le serpent (case 2 sur 3)" },
        { "Maia on the serpent", { 3, 6, 4, 2, 0, 0, 1, 0, 1, 0 }, "Maia (1, 0) sur le serpent" },
    };
    for (const Case& c : cases) {
        WriteBoard(KitSerpentBoardBytes(c.values));
        // A new module for each file, deleted at the end of the round. The log is not cleared
        // between rounds; the count of 1 holds because each case has its own text.
        CPuzzleSerpent module(MakeStandIn);
        EXPECT_FALSE(module.Start()) << c.name;
        EXPECT_EQ(module.GetBoard(), nullptr) << c.name;
        EXPECT_EQ(LogCount(std::string("Erreur( CPuzzleSerpent \\ LoadBoard ) : ") + c.line), 1u) << c.name;
    }
}

TEST_F(SerpentModuleTest, OddButPlayableFilesSayWhatTheyKeep)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t depth;
        bool maia;
        const char* line;
    };
    std::vector<uint8_t> serpent = KitSerpentBoardBytes({ 6, 1, 1, 2, 0, 0, 1, 0 });
    // Swaps the depth byte and appends what follows the serpent. The default '&' is 38, a depth of
    // 6; an empty tail leaves Maia's two values to be read past the end.
    auto with = [&](std::vector<uint8_t> tail, uint8_t depth = '&') {
        std::vector<uint8_t> bytes = serpent;
        bytes[0] = depth;
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    };
    // Bytes are read unsigned: 0xFF is 255 less 32, so 223, and is not mistaken for the end of the
    // file, which gives -33. Maia off the board is left out and the game still starts, while a
    // depth above 10 is lowered to 10.
    const Case cases[] = {
        { "the file ends after the serpent", with({}), 6, false, "Maia (-33, -33) hors du plateau, non placee" },
        { "Maia past the board", with({ 32 + 6, 32 + 0 }), 6, false, "Maia (6, 0) hors du plateau, non placee" },
        { "bytes above 127", with({ 0xFF, 0x80 }), 6, false, "Maia (223, 96) hors du plateau, non placee" },
        { "too deep a search", with({ 32 + 5, 32 + 3 }, 32 + 11), 10, true, "profondeur 11 ramenee a 10" },
        { "the deepest search", with({ 32 + 5, 32 + 3 }, 0xFF), 10, true, "profondeur 223 ramenee a 10" },
        { "no search", with({ 32 + 5, 32 + 3 }, 32), 0, true, nullptr },
    };
    for (const Case& c : cases) {
        WriteBoard(c.bytes);
        CPuzzleSerpent module(MakeStandIn);
        ASSERT_TRUE(module.Start()) << c.name;
        EXPECT_EQ(module.Rules().GetDepth(), c.depth) << c.name;
        int32_t x = 0, y = 0;
        // Maia's cell holds 1, so not finding a 1 means she was not placed.
        EXPECT_EQ(module.GetBoard()->FindCell(1, &x, &y), c.maia) << c.name;
        if (c.line) {
            EXPECT_EQ(LogCount(std::string("Erreur( CPuzzleSerpent \\ LoadBoard ) : ") + c.line), 1u) << c.name;
        }
    }
}

TEST_F(SerpentModuleTest, MaiasDefeatPlaysOneOfFourLines)
{
    // The line number is 1463 plus r: a draw of 8192 gives 8192 * 4 / 32767, just over 1, so 1464,
    // and 16384 just over 2, so 1465. Only the first line has mode -2.
    struct Case {
        int rand;
        bool accepted;
        const char* dialog;
    };
    // r is the draw times the single-precision 4/32767, taken in double: 32767 gives 3, not 4.
    const Case cases[] = { { 0, true, "Dialog Serpent -2 1463 4278190080" },
        { 0, false, "Dialog Serpent -2 1463 4278190080" }, { 8192, true, "Dialog Serpent 0 1464 4278190080" },
        { 16384, true, "Dialog Serpent 0 1465 4278190080" }, { 32767, true, "Dialog Serpent 0 1466 4278190080" },
        { 32767, false, "Dialog Serpent 0 1466 4278190080" } };
    for (const Case& c : cases) {
        CPuzzleSerpent* module = Started(Game());
        g_rand = c.rand;
        StandInInterface::s_accepts = c.accepted;
        // The result is planted instead of played out; the next Update finds it and ends the game.
        module->GetBoard()->m_result = MAIA_LOST;
        // The log runs on through the rounds, so each one compares with its own starting count.
        size_t lost = LogCount("Maia a perdu !");
        Calls().clear();
        module->Update(0);
        EXPECT_EQ(LogCount("Maia a perdu !"), lost + 1);
        std::vector<std::string> expected = { "Animate 6 at 5, 3", c.dialog };
        // A refused line leaves the buttons shown, but the game is over in both cases.
        if (c.accepted)
            expected.push_back("Buttons hidden");
        EXPECT_EQ(Calls(), expected) << c.rand;
        EXPECT_TRUE(module->IsGameOver());
        Calls().clear();
        module->Update(40);
        EXPECT_TRUE(Calls().empty()) << "nothing more until Restart";
        EXPECT_EQ(LogCount("Maia a perdu !"), lost + 1);
        m_module.reset();
    }
}

TEST_F(SerpentModuleTest, TheSerpentsDefeatAndRestart)
{
    CPuzzleSerpent* module = Started(Game());
    module->GetBoard()->m_result = SERPENT_LOST;
    module->Update(0);
    // The second Update must not announce the defeat again, which the count of 1 below checks.
    module->Update(40);
    EXPECT_EQ(LogCount("Le serpent a perdu !"), 1u);
    EXPECT_TRUE(module->IsGameOver());

    // A board file that fails now keeps the finished game.
    CSerpentBoard* finished = module->GetBoard();
    // A length of 1 is refused, so Restart fails. It must not give up the old board before the new
    // one has loaded, hence the comparison of pointers.
    WriteBoard(KitSerpentBoardBytes({ 3, 6, 4, 1 }));
    EXPECT_FALSE(module->Restart());
    EXPECT_EQ(module->GetBoard(), finished);
    EXPECT_TRUE(module->IsGameOver());
    EXPECT_EQ(LogCount("Erreur( CPuzzleSerpent \\ Restart ) : "), 1u);

    WriteBoard(Game());
    EXPECT_TRUE(module->Restart());
    EXPECT_FALSE(module->IsGameOver());
    EXPECT_EQ(module->GetBoard()->m_result, SERPENT_GAME_OPEN);
    // The head is back at (3, 0) with its 5, so the board was read again from the file.
    EXPECT_EQ(module->GetBoard()->GetCell(3, 0), 5);
}

TEST_F(SerpentModuleTest, TheSerpentMovesOnItsTurnSpreadOverFrames)
{
    // The search at depth 3 and the default budget: the move comes on the first frame.
    CPuzzleSerpent* module = Started(Game(3));
    module->Update(0);
    EXPECT_EQ(LogCount("Coups possibles: "), 0u) << "Maia moves first";
    // The turn is handed over by hand, in place of a move by Maia.
    module->GetBoard()->m_side = SERPENT_SIDE;
    Calls().clear();
    module->Update(0);
    EXPECT_FALSE(module->IsSearching());
    EXPECT_EQ(module->GetBoard()->m_side, MAIA_SIDE) << "moved at once";
    EXPECT_LT(module->GetSearch().Nodes(), 1000u);
    ASSERT_EQ(Calls().size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this checks the prefix.
    // Which move it is stays open.
    EXPECT_EQ(Calls()[0].rfind("Animate ", 0), 0u);

    // Depth 6 with a budget of 50 nodes a frame: the board stays as it is until the search ends.
    WriteBoard(Game(6));
    // Restart reads the file again, so the new depth of 6 takes effect without a new module.
    ASSERT_TRUE(module->Restart());
    module->GetBoard()->m_side = SERPENT_SIDE;
    module->SetSearchBudget(50);
    std::vector<int32_t> before = module->GetBoard()->m_cells;
    int frames = 0;
    // The first Update is what starts the search, so the loop has to run once before IsSearching
    // can be asked. The cap on frames makes a search that never ends fail the checks below instead
    // of hanging the test.
    do {
        module->Update(0);
        ++frames;
        EXPECT_LE(module->GetSearch().StepNodes(), 50u);
        if (module->IsSearching()) {
            EXPECT_EQ(module->GetBoard()->m_cells, before);
            EXPECT_EQ(module->GetBoard()->m_side, SERPENT_SIDE);
        }
    } while (module->IsSearching() && frames < 100000);
    EXPECT_GT(frames, 10);
    EXPECT_EQ(module->GetBoard()->m_side, MAIA_SIDE);
    std::vector<int32_t> steppedCells = module->GetBoard()->m_cells;
    std::vector<int32_t> steppedMarks = module->GetBoard()->m_marks;

    // The same move as the search in one go.
    ASSERT_TRUE(module->Restart());
    module->GetBoard()->m_side = SERPENT_SIDE;
    ASSERT_TRUE(module->PlaySerpentMove());
    EXPECT_EQ(module->GetBoard()->m_cells, steppedCells);
    EXPECT_EQ(module->GetBoard()->m_marks, steppedMarks);
}

TEST_F(SerpentModuleTest, NoSearchWhileAnimatingAfterRestartOrWithoutDepth)
{
    CPuzzleSerpent* module = Started(Game(6));
    // Ten nodes a frame are too few to finish a search of depth 6, so it is still running after
    // one Update and can be seen being dropped.
    module->SetSearchBudget(10);
    module->GetBoard()->m_side = SERPENT_SIDE;
    StandInInterface::s_animating = true;
    module->Update(0);
    EXPECT_FALSE(module->IsSearching()) << "not while a move is animated";
    StandInInterface::s_animating = false;
    module->Update(0);
    EXPECT_TRUE(module->IsSearching());
    EXPECT_TRUE(module->Restart());
    EXPECT_FALSE(module->IsSearching()) << "Restart drops the search";
    // The reloaded board has Maia to move, so the turn must be handed over again before a search
    // can start.
    module->GetBoard()->m_side = SERPENT_SIDE;
    module->Update(0);
    EXPECT_TRUE(module->IsSearching());
    module->Close();
    EXPECT_FALSE(module->IsSearching()) << "Close drops it";

    module = Started(Game(0));
    module->GetBoard()->m_side = SERPENT_SIDE;
    // Several frames, to show that the turn stays with the serpent and is not merely late.
    for (int i = 0; i < 3; ++i)
        module->Update(0);
    EXPECT_EQ(module->GetBoard()->m_side, SERPENT_SIDE) << "with depth 0 the serpent never moves";
}

TEST_F(SerpentModuleTest, TheSerpentHitByItsOwnMove)
{
    // A serpent round a square, its only move onto its tail's cell, which carries Maia's mark.
    KitSerpentBoard board;
    board.depth = 1;
    // The head is at (1, 0). Of its neighbours, (1, 1) is its own body, (2, 0) holds Maia and the
    // one above is off the board, which leaves the tail's cell (0, 0).
    board.serpent = { { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 } };
    board.maiaX = 2;
    board.maiaY = 0;
    CPuzzleSerpent* module = Started(board);
    CSerpentBoard& b = *module->GetBoard();
    b.m_side = SERPENT_SIDE;
    b.SetMark(0, 0, MARK_MAIA);
    b.SetMark(2, 0, MARK_CANCELLED);
    Calls().clear();
    module->Update(0);
    EXPECT_EQ(Calls(), std::vector<std::string>({ "Animate 3 at 0, 0", "Dialog Serpent -2 1462 4278190080" }));
    EXPECT_EQ(LogCount("Coup choisi: GO to 0 0"), 1u);
    // The hit costs the serpent one cell of its four.
    EXPECT_EQ(b.m_length, 3);
}

TEST_F(SerpentModuleTest, ASolvedPuzzleTellsTheCurrentScene)
{
    struct Case {
        bool solved, scene;
    };
    for (const Case& c : { Case { false, false }, Case { true, false }, Case { false, true }, Case { true, true } }) {
        // The script state lasts through the four rounds, so an earlier round's news has to be
        // wiped.
        ScriptSetGlobalString(m_core->GetScriptManager()->GetLuaState(), "won", "");
        if (c.scene)
            kit::EnterScene(m_core, new CScene, "Kit", "scp\\SerpScene.scp");
        Started(Game());
        // The flag is read when the module is deleted, so setting it after Start is soon enough.
        ScriptSetGlobalBool(m_core->GetScriptManager()->GetLuaState(), "bPuzzleSerpentResolu", c.solved);
        Calls().clear();
        // The deletion alone, without Close, must send the news, end the music and delete the
        // screen. The news needs both the flag and a current scene; the other two happen
        // regardless.
        m_module.reset();
        EXPECT_EQ(ScriptString("won"), c.solved && c.scene ? "WARP_29 MaiaWon 0" : "")
            << c.solved << " " << c.scene;
        EXPECT_EQ(CallCount("core.Destroy MusiquePuzzleSerpent"), 1u) << "the music ends in every case";
        EXPECT_EQ(CallCount("~Screen"), 1u);
        if (c.scene)
            kit::LeaveScene(m_core);
    }
}

TEST_F(SerpentModuleTest, CloseDeletesTheScreenAlsoWithoutOneCurrentAtStart)
{
    // Start then has no screen to remember, and Close must still delete its own and put the null
    // back.
    m_core->SetCurInterface(nullptr);
    CPuzzleSerpent* module = Started(Game());
    EXPECT_EQ(m_core->GetCurInterface(), module->GetInterface());
    Calls().clear();
    module->Close();
    EXPECT_EQ(CallCount("~Screen"), 1u);
    EXPECT_EQ(module->GetInterface(), nullptr);
    EXPECT_EQ(m_core->GetCurInterface(), nullptr);
}

TEST_F(SerpentModuleTest, TheFactoryMakesItByName)
{
    const SModuleRow* row = GameFindModule("serpent");
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->maker, nullptr);
    // The row's maker only constructs, so the module is never started and belongs to the test. It
    // is deleted here, while the core its destructor uses still exists.
    CScriptObject* made = row->maker(row->interfaceScript);
    EXPECT_NE(dynamic_cast<CPuzzleSerpent*>(made), nullptr);
    delete made;
}

} // namespace
