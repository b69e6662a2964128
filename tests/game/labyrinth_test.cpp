// The tile labyrinth on an engine core: its start, the steps of Maia and her
// clone with the walls, holes and the way out, the falls, the win, the book's
// lines, the positions the scripts set, and a whole walk to the way out played
// by the game command alone.
#include "core/CoreEvent.h"
#include "core/core_fixture.h"
#include "game/puzzle_sounds.h"
#include "game/puzzles/Labyrinth.h"
#include "game/recording_main.h"
#include "game/shell/GameCore.h"
#include "script/ScriptGlobals.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace coretest;

namespace {

// The screen current over the level: the commands and dialogue lines it hears, recorded.
using RecordingScreen = RecordingMain<FakeInterface>;

// Gives the marker name of a tile, counting along the rows from the south: (2,0) is "mac", (0,1)
// is "mae" and (3,3) is "map".
std::string Letter(int32_t x, int32_t y)
{
    return std::string("ma") + char('a' + 4 * y + x);
}

// Runs the labyrinth on a real core with a recording sound and a recording screen, whose calls
// land in one shared list. The labyrinth's state outlives a test, so it is reset at both ends.
class LabyrinthTest : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        Config("DVDMODE=0");
        UseRecordingSound(&m_sounds);
        PuzzleDallesReset();
        m_core = new CGameCore;
        CCore::SetInstance(m_core);
        ASSERT_TRUE(CreateCore(m_core));
        ASSERT_TRUE(m_screen->Create(""));
        m_core->SetCurInterface(m_screen);
        // One item for each of the sixteen markers, "maa" to "map". The helpers use the result of
        // FindItem without a null check, so all of them must be there.
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                ASSERT_TRUE(m_core->AddItem(new FakeItem(Letter(x, y).c_str())));
    }
    void TearDown() override
    {
        // The core must drop the screen before the screen is deleted, or it would be left with a
        // dangling pointer. The test owns the screen.
        if (m_core)
            m_core->SetCurInterface(nullptr);
        delete m_screen;
        PuzzleDallesReset();
        CoreFixture::TearDown();
    }
    // The labyrinth started, Maia on the tile of panorama `warp`, the clone on `marker`,
    // the calls and events so far forgotten.
    void Place(int32_t warp, const char* marker)
    {
        // The start comes first because it puts both walkers on their first tiles and would undo
        // positions set earlier. Forget comes last, so the events and calls seen afterwards belong
        // to the step under test.
        PuzzleDallesStart();
        PuzzleDallesSetMaiaPosition(warp);
        PuzzleDallesSetClonePosition(marker);
        Forget();
    }
    void Forget()
    {
        Calls().clear();
        // The core's event list is left as it is; only its length is remembered, and Events reads
        // on from there.
        m_events = m_core->GetEvents().size();
    }
    // The events posted since the last Forget, as texts.
    std::vector<std::string> Events()
    {
        std::vector<std::string> texts;
        const std::vector<CCoreEvent>& events = m_core->GetEvents();
        // Each event becomes its type followed by its arguments in brackets, so a switch to tile
        // 10 reads "5 [Zezida] [Zezida] [Warp_10] []".
        for (size_t i = m_events; i < events.size(); ++i) {
            std::string text = std::to_string(events[i].GetType());
            for (size_t k = 0; k < events[i].Count(); ++k)
                text += " [" + events[i].Text(k) + "]";
            texts.push_back(text);
        }
        return texts;
    }
    // The switch to a scene of the labyrinth's level, none for "".
    static std::vector<std::string> Switch(const char* scene, const char* view = "")
    {
        // An empty scene gives an empty list, so comparing it with Events checks that nothing at
        // all was posted.
        if (!*scene)
            return {};
        return { "5 [Zezida] [Zezida] [" + std::string(scene) + "] [" + view + "]" };
    }
    std::vector<std::string> Recorded(const char* prefix)
    {
        std::vector<std::string> calls;
        for (const std::string& call : Calls())
            if (call.rfind(prefix, 0) == 0)
                calls.push_back(call);
        return calls;
    }
    std::string Global(const char* name)
    {
        std::string text;
        ScriptGetGlobalString(m_core->GetScriptManager()->GetLuaState(), name, &text);
        return text;
    }
    float Number(const char* name)
    {
        // Starts at -1 because 0 is a real value here, both as a fall reason and as Maia's
        // position after a fall.
        float value = -1.0f;
        ScriptGetGlobalNumber(m_core->GetScriptManager()->GetLuaState(), name, &value);
        return value;
    }
    // The markers shown, in the order of the letters.
    std::string ShownMarkers()
    {
        std::string shown;
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                if (m_core->FindItem(Letter(x, y).c_str())->IsVisible())
                    shown += Letter(x, y) + " ";
        // Each name is followed by a space, the last one too, so the expected texts also end with
        // a space.
        return shown;
    }
    std::string Positions()
    {
        const SLabyrinthState& s = LabyrinthState();
        // Maia comes first, then the clone, each as x,y with y growing to the north: "1,0 2,0" is
        // the start.
        return std::to_string(s.maiaX) + "," + std::to_string(s.maiaY) + " " + std::to_string(s.cloneX) + ","
            + std::to_string(s.cloneY);
    }

    RecordingSound m_sounds;
    CCore* m_core = nullptr;
    // Created with the fixture and not in SetUp, so TearDown has a screen to delete even when
    // SetUp stops early.
    RecordingScreen* m_screen = new RecordingScreen("screen");
    size_t m_events = 0;
};

// The two sound calls of one step: the sound is created, then played. The comparison is exact, so
// a second step sound would fail it.
const std::vector<std::string> kStep
    = { "core.CreateSound N_DepDMaia ogg\\N_DMaia.ogg 0 1 1", "core.Play N_DepDMaia 1" };

TEST_F(LabyrinthTest, StartSetsTheWalkersAndShowsTheClonesMarker)
{
    EXPECT_FALSE(LabyrinthState().initialised);
    EXPECT_TRUE(PuzzleDallesStart());
    EXPECT_TRUE(LabyrinthState().initialised);
    // The clone starts on (2,0), which is letter c, and the marker and the script global checked
    // below must both agree with that.
    EXPECT_EQ(Positions(), "1,0 2,0");
    // Only c is shown; the clone's unreachable tiles (f... j and g) keep what they had.
    EXPECT_EQ(ShownMarkers(), "mac mag maj ");
    EXPECT_EQ(Global("sPuzzleLabyClonePosition"), "mac");
    EXPECT_TRUE(Events().empty()) << "the start itself switches nothing";
}

// Checks the tile tables themselves. An open side on the rim would let a walker leave the four by
// four grid, so each rim side must be closed in some way.
TEST_F(LabyrinthTest, EveryRimSideIsAWallAHoleOrTheWayOut)
{
    PuzzleDallesStart();
    const SLabyrinthState& s = LabyrinthState();
    // Each walker has a grid of its own, with its own way out: Maia leaves from (2,3) and the
    // clone from (1,3).
    const struct {
        const SDalle* grid;
        int32_t exitX; // the way out, on the top row
    } grids[] = { { s.maia, 2 }, { s.clone, 1 } };
    for (const auto& g : grids)
        for (int32_t x = 0; x < 4; ++x)
            for (int32_t y = 0; y < 4; ++y) {
                SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
                // The grid is stored by columns, 4 * x + y, while the marker letters run by rows,
                // 4 * y + x. For (2,3) that is index 11 here but letter o, number 14, in the
                // names.
                const SDalle& tile = g.grid[4 * x + y];
                // Each check applies only to tiles on that rim: for the others the first half is
                // already true, and inner sides may be open.
                EXPECT_TRUE(y != 0 || tile.south != DALLE_OPEN);
                EXPECT_TRUE(x != 0 || tile.west != DALLE_OPEN);
                EXPECT_TRUE(x != 3 || tile.east != DALLE_OPEN);
                EXPECT_TRUE(y != 3 || tile.north != DALLE_OPEN);
                // The way out is one north side of the top row, nowhere else.
                EXPECT_EQ(tile.north == DALLE_EXIT, y == 3 && x == g.exitX);
                for (int32_t side : { tile.south, tile.east, tile.west })
                    EXPECT_NE(side, DALLE_EXIT);
            }
}

TEST_F(LabyrinthTest, StepsWallsAndTheStepSound)
{
    // Walls stop each walker separately. The switch to Maia's tile is posted even when a wall
    // keeps her there, as with Warp_9, but not for an unknown direction. In these cases the step
    // sound follows the clone: it plays when only the clone moves and not when only Maia does.
    const struct {
        const char* name;
        int32_t warp;
        const char* clone;
        int32_t direction;
        const char* after;
        const char* scene; // the switch to Maia's tile, "" for none
        bool sound;
        const char* shown;
    } cases[] = {
        { "east from the start", 11, "mac", DALLES_EAST, "2,0 3,0", "Warp_10", true, "mad mag maj " },
        { "a wall stops Maia, not the clone", 9, "maa", DALLES_EAST, "3,0 1,0", "Warp_9", true,
            "mab mag maj " },
        { "a wall stops the clone, not Maia", 12, "mao", DALLES_EAST, "1,0 2,3", "Warp_11", false,
            "mag maj mao " },
        { "walls stop both", 19, "maa", DALLES_WEST, "0,3 0,0", "Warp_19", false, "maa mag maj " },
        { "north", 12, "mae", DALLES_NORTH, "0,1 0,2", "Warp_13", true, "mag mai maj " },
        { "south", 13, "mai", DALLES_SOUTH, "0,0 0,1", "Warp_12", true, "mae mag maj " },
        { "west", 10, "mab", DALLES_WEST, "1,0 0,0", "Warp_11", true, "maa mag maj " },
        { "an unknown direction", 11, "mac", 5, "1,0 2,0", "", false, "mac mag maj " },
        { "no direction", 11, "mac", 0, "1,0 2,0", "", false, "mac mag maj " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Place(c.warp, c.clone);
        PuzzleDallesMove(c.direction);
        EXPECT_EQ(Positions(), c.after);
        EXPECT_EQ(Recorded("core."), c.sound ? kStep : std::vector<std::string> {});
        EXPECT_EQ(ShownMarkers(), c.shown);
        EXPECT_EQ(Events(), Switch(c.scene));
        // The zone command goes with the switch: it is expected once when there is a scene and not
        // at all when there is none.
        EXPECT_EQ(Recorded("Command"),
            *c.scene ? std::vector<std::string> { "Command SetHandleIsolatedZone 1" }
                     : std::vector<std::string> {});
    }
}

TEST_F(LabyrinthTest, AFallPlaysTheVideoAndSendsMaiaBackToTheStart)
{
    // Holes lie both inside the grid and beyond its rim: Maia falls going east from (0,1) into
    // (1,1), and also going west from (0,0). The reason is 0 for Maia and 1 for the clone. In the
    // first case both would fall, and Maia's reason is the one kept.
    const struct {
        const char* name;
        int32_t warp;
        const char* clone;
        int32_t direction;
        float reason;
    } cases[] = {
        { "Maia north from the start", 11, "mac", DALLES_NORTH, 0.0f },
        { "the clone north from its entry", 12, "mac", DALLES_NORTH, 1.0f },
        { "Maia east into a hole", 13, "mai", DALLES_EAST, 0.0f },
        { "Maia west into a hole", 12, "mab", DALLES_WEST, 0.0f },
        { "the clone east into a hole", 10, "mad", DALLES_EAST, 1.0f },
        { "Maia south into a hole", 21, "mab", DALLES_SOUTH, 0.0f },
        { "the clone south into a hole", 13, "man", DALLES_SOUTH, 1.0f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Place(c.warp, c.clone);
        const std::string before = Positions();
        PuzzleDallesMove(c.direction);
        EXPECT_EQ(Positions(), before) << "the positions wait for the next start";
        // The order counts: the video is posted before the switch to the start view, and the list
        // is compared as a whole.
        EXPECT_EQ(Events(),
            (std::vector<std::string> {
                "2 [Vid\\Cine_33.zar] [-1] [-1] [-1] [-1] []", "5 [Zezida] [Zezida] [Warp_8] [Depart]" }));
        EXPECT_EQ(Recorded("Command"),
            (std::vector<std::string> { "Command AnimateToolBar false", "Command SetHandleIsolatedZone 1" }));
        EXPECT_EQ(Number("nPuzzleLabyFallReason"), c.reason);
        // A fall clears both positions for the scripts, to 0 and an empty text, although the
        // labyrinth's own state still holds the old tiles.
        EXPECT_EQ(Number("nPuzzleLabyMaiaPosition"), 0.0f);
        EXPECT_EQ(Global("sPuzzleLabyClonePosition"), "");
        EXPECT_TRUE(Recorded("core.").empty()) << "no step";
        EXPECT_TRUE(Recorded("Dialog").empty());
    }
}

TEST_F(LabyrinthTest, TheBooksLinesAndTheWayOut)
{
    const std::string book = "Dialog Livre 1 ";
    // The colour is recorded as a decimal number, so 0xFF004000 appears as 4278206464 at the end
    // of the line.
    const std::string green = " " + std::to_string(0xFF004000u);
    // Both walkers must stand at their own way out, (2,3) and (1,3), for north to win; one alone
    // gets a line from the book and nobody moves. When south is refused on both entries at once,
    // only Maia's line, 1169, is spoken.
    const struct {
        const char* name;
        int32_t warp;
        const char* clone;
        int32_t direction;
        const char* line; // "" for none
        const char* scene; // "" for no switch
    } cases[] = {
        { "both at the way out", 21, "man", DALLES_NORTH, "", "Warp_23" },
        { "only Maia at the way out", 21, "maa", DALLES_NORTH, "1170", "" },
        { "only the clone at the way out", 12, "man", DALLES_NORTH, "1168", "" },
        { "south on Maia's entry, over a hole", 11, "mae", DALLES_SOUTH, "1169", "" },
        { "south on the clone's entry", 12, "mac", DALLES_SOUTH, "1167", "" },
        { "south on both entries", 11, "mac", DALLES_SOUTH, "1169", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Place(c.warp, c.clone);
        const std::string before = Positions();
        PuzzleDallesMove(c.direction);
        EXPECT_EQ(Positions(), before) << "nobody moves";
        EXPECT_EQ(Recorded("Dialog"),
            *c.line ? std::vector<std::string> { book + c.line + green } : std::vector<std::string> {});
        EXPECT_EQ(Events(), Switch(c.scene));
        EXPECT_TRUE(Recorded("core.").empty());
    }
    // The two refusals by their own reason; an unknown reason does nothing.
    for (int32_t reason : { 2, 3, 4, -1 }) {
        // Forgetting inside the loop keeps the line of one reason from being counted for the next.
        // Reasons 2 and 3 only speak a line, unlike 0 and 1, which are recorded for real falls.
        Forget();
        PuzzleDallesFall(reason);
        EXPECT_EQ(Recorded("Dialog"),
            reason == 2       ? std::vector<std::string> { book + "1170" + green }
                : reason == 3 ? std::vector<std::string> { book + "1168" + green }
                              : std::vector<std::string> {});
        EXPECT_TRUE(Events().empty());
    }
}

TEST_F(LabyrinthTest, PositionsTheScriptsSet)
{
    // Before any start, a position starts the labyrinth first.
    PuzzleDallesSetMaiaPosition(14);
    EXPECT_TRUE(LabyrinthState().initialised);
    // Panorama 14 is tile (2,1), and the clone stands on (2,0) because the start has run first.
    EXPECT_EQ(Positions(), "2,1 2,0");
    EXPECT_EQ(ShownMarkers(), "mac mag maj ");
    EXPECT_TRUE(Events().empty()) << "no switch";

    // Indexed by panorama number minus 9, so 14 is entry 5, (2,1). There are fourteen entries for
    // sixteen tiles because (1,1) and (2,2), where Maia falls, have no panorama.
    const int32_t tiles[14][2] = { { 3, 0 }, { 2, 0 }, { 1, 0 }, { 0, 0 }, { 0, 1 }, { 2, 1 }, { 3, 1 },
        { 3, 2 }, { 1, 2 }, { 0, 2 }, { 0, 3 }, { 1, 3 }, { 2, 3 }, { 3, 3 } };
    for (int32_t warp = 9; warp <= 22; ++warp) {
        PuzzleDallesSetMaiaPosition(warp);
        EXPECT_EQ(LabyrinthState().maiaX, tiles[warp - 9][0]) << warp;
        EXPECT_EQ(LabyrinthState().maiaY, tiles[warp - 9][1]) << warp;
    }
    // Numbers outside 9 to 22 are ignored, including 8 and 23 right next to the range. Maia must
    // still be on (3,3), where the loop above left her with 22.
    for (int32_t warp : { 8, 23, 0, -5, 40 }) {
        PuzzleDallesSetMaiaPosition(warp);
        EXPECT_EQ(LabyrinthState().maiaX, 3) << warp;
        EXPECT_EQ(LabyrinthState().maiaY, 3) << warp;
    }

    PuzzleDallesReset();
    PuzzleDallesSetClonePosition("map");
    EXPECT_TRUE(LabyrinthState().initialised);
    EXPECT_EQ(Positions(), "1,0 3,3");
    EXPECT_EQ(Global("sPuzzleLabyClonePosition"), "map");
    // Anything but "ma" and a letter from a to p keeps the clone, and shows its marker again.
    for (const char* text : { "maq", "ma", "mA", "MAa", "xxa", "", "ma`" }) {
        // The marker is hidden and the global emptied before each call, so finding both restored
        // proves that the call wrote them again and that they are not left over from the one
        // before.
        m_core->FindItem("map")->SetVisible(false);
        ScriptSetGlobalString(m_core->GetScriptManager()->GetLuaState(), "sPuzzleLabyClonePosition", "");
        PuzzleDallesSetClonePosition(text);
        EXPECT_EQ(Positions(), "1,0 3,3") << text;
        EXPECT_TRUE(m_core->FindItem("map")->IsVisible()) << text;
        EXPECT_EQ(Global("sPuzzleLabyClonePosition"), "map") << text;
    }
    PuzzleDallesSetClonePosition(nullptr);
    EXPECT_EQ(Positions(), "1,0 3,3");
    // Only the first three characters count: "maa" is read and the rest of the text is ignored.
    PuzzleDallesSetClonePosition("maa and more");
    EXPECT_EQ(Positions(), "1,0 0,0");
}

TEST_F(LabyrinthTest, AWalkToTheWayOutByTheGameCommandAlone)
{
    Forget();
    m_core->SendCommand("PuzzleDalles", "Start");
    // Started by the game command, the labyrinth also switches to Maia's first tile, which the
    // plain start function does not do.
    EXPECT_EQ(Events(), (std::vector<std::string> { "5 [Zezida] [Zezida] [Warp_11] []" }));
    const std::string walk = "ENNNESWNENNWN";
    for (size_t i = 0; i < walk.size(); ++i) {
        Forget();
        m_core->SendCommand("PuzzleDalles", walk.substr(i, 1).c_str());
        const std::vector<std::string> events = Events();
        // Exactly one event is a strong check: a fall would post two, the video and the switch,
        // and a refusal by the book would post none.
        ASSERT_EQ(events.size(), 1u) << i;
        if (i + 1 < walk.size())
            EXPECT_EQ(events[0].find("Warp_8"), std::string::npos) << i << " " << events[0];
        else
            EXPECT_EQ(events[0], "5 [Zezida] [Zezida] [Warp_23] []");
    }
    // The last step north wins without moving anyone, so both are still on the tiles of their ways
    // out.
    EXPECT_EQ(Positions(), "2,3 1,3");
    // A fall, then a new start puts both back.
    m_core->SendCommand("PuzzleDalles", "S");
    // South from (2,3) drops Maia into the hole at (2,2), hence reason 0. The positions stay as
    // they were until the next start puts them back.
    EXPECT_EQ(Number("nPuzzleLabyFallReason"), 0.0f);
    m_core->SendCommand("PuzzleDalles", "Start");
    EXPECT_EQ(Positions(), "1,0 2,0");
}

} // namespace
