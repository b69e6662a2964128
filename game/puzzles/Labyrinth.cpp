/*
 * Moves two walkers in lockstep over two 4 x 4 grids and passes the outcome to the engine.
 * PuzzleDallesMove picks a step function, which looks at the sides both walkers face and then
 * either shifts those whose side is open or ends in a fall, a win or a line of the book. Only
 * after a step function returns true does it refresh the markers and switch to Maia's panorama.
 * One static state carries grids and positions from call to call; PuzzleDallesStart has to fill it
 * first, and the two position setters call it themselves when needed.
 */
#include "game/puzzles/Labyrinth.h"

#include "core/Core.h"
#include "core/Interface.h"
#include "core/Item.h"
#include "game/puzzles/PuzzleSound.h"
#include "script/ScriptGlobals.h"
#include "script/ScriptManager.h"

#include <cstdio>
#include <string>

namespace {

const char kLevel[] = "Zezida";
const char kFallVideo[] = "Vid\\Cine_33.zar";
const char kClonePosition[] = "sPuzzleLabyClonePosition";
// The book's lines: the clone at its entry, the clone alone at the way out, Maia at
// her entry, Maia alone at the way out.
constexpr int32_t kLineCloneEntry = 1167;
constexpr int32_t kLineCloneAtExit = 1168;
constexpr int32_t kLineMaiaEntry = 1169;
constexpr int32_t kLineMaiaAtExit = 1170;
// The book speaks in dark green.
constexpr uint32_t kBookColour = 0xFF004000u;
constexpr int32_t kFirstWarp = 9;
constexpr int32_t kLastWarp = 22;

// The grids row by row from the way-out row down, x = 0 to 3 in each row: {north,
// south, east, west, warp}.
constexpr SDalle kMaiaRows[4][4] = {
    { { 2, 0, 1, 1, 19 }, { 1, 0, 0, 1, 20 }, { 4, 2, 0, 0, 21 }, { 2, 0, 2, 0, 22 } }, // m n o p
    { { 0, 0, 0, 2, 18 }, { 0, 2, 1, 0, 17 }, { 0, 0, 0, 0, 0 }, { 0, 0, 2, 2, 16 } }, // i j k l
    { { 0, 0, 2, 2, 13 }, { 0, 0, 0, 0, 0 }, { 1, 0, 0, 2, 14 }, { 0, 0, 2, 0, 15 } }, // e f g h
    { { 0, 2, 0, 2, 12 }, { 2, 2, 0, 0, 11 }, { 0, 1, 0, 0, 10 }, { 0, 2, 1, 0, 9 } }, // a b c d
};
// The clone's warp numbers never choose a panorama: PuzzleDallesInitClone only asks whether they
// are above 0. The zeros at j and g keep those two markers out of its hiding pass.
constexpr SDalle kCloneRows[4][4] = {
    { { 2, 0, 0, 2, 53 }, { 4, 2, 0, 0, 52 }, { 1, 0, 1, 0, 51 }, { 2, 0, 1, 1, 50 } }, // m n o p
    { { 0, 0, 2, 2, 49 }, { 0, 0, 0, 0, 0 }, { 0, 2, 0, 1, 48 }, { 0, 0, 2, 0, 47 } }, // i j k l
    { { 0, 0, 0, 2, 44 }, { 1, 0, 2, 0, 45 }, { 0, 0, 0, 0, 0 }, { 0, 0, 2, 2, 46 } }, // e f g h
    { { 0, 2, 0, 1, 43 }, { 0, 1, 0, 0, 42 }, { 2, 2, 0, 0, 41 }, { 0, 2, 2, 0, 40 } }, // a b c d
};
constexpr int32_t kMaiaStartX = 1, kMaiaStartY = 0;
constexpr int32_t kCloneStartX = 2, kCloneStartY = 0;

// Built on the first call and kept until the program ends; the functions here all work on this one
// object.
SLabyrinthState& State()
{
    static SLabyrinthState state;
    return state;
}

// The outer sides in both tables are all closed, so this check matters only if an edited table
// leaves one open; without it such a step would index outside the grid.
bool OnGrid(int32_t x, int32_t y)
{
    return x >= 0 && x < 4 && y >= 0 && y < 4;
}

// The tile a walker stands on; the positions never leave the grid.
SDalle& Tile(SDalle* grid, int32_t x, int32_t y)
{
    // Column by column: (2, 1) is at index 9. The tables and the marker letters run row by row
    // instead, so their indices cannot be used here.
    return grid[4 * x + y];
}

// Letters run along x first, then up the rows: (2, 1) gives 'a' + 6, so "mag".
std::string MarkerName(int32_t x, int32_t y)
{
    char name[8];
    std::snprintf(name, sizeof name, "ma%c", char('a' + 4 * y + x));
    return name;
}

// Null while there is no core. The helpers below then do nothing, so the walkers' state can still
// change without an engine.
CScriptManager* Scripts()
{
    CCore* core = CCore::Existing();
    return core ? core->GetScriptManager() : nullptr;
}

void SetItemVisible(const std::string& name, bool visible)
{
    CCore* core = CCore::Existing();
    if (CItem* item = core ? core->FindItemOrSceneItem(name.c_str()) : nullptr)
        item->SetVisible(visible);
}

void SetNumber(const char* name, float number)
{
    if (CScriptManager* scripts = Scripts())
        scripts->SetValueWithName(name, SCRIPT_VALUE_NUMBER, &number);
}

void SetString(const char* name, const char* text)
{
    if (CScriptManager* scripts = Scripts())
        ScriptSetGlobalString(scripts->GetLuaState(), name, text);
}

void SwitchTo(const char* scene, const char* view)
{
    if (CCore* core = CCore::Existing())
        core->SetStateLevel(kLevel, kLevel, scene, view);
}

void BookLine(int32_t line)
{
    if (CCore* core = CCore::Existing())
        core->PlayDialog("Livre", 1, line, kBookColour);
}

void StepSound()
{
    PlayPuzzleSound("N_DepDMaia", "ogg\\N_DMaia.ogg");
}

// One step east or west (dx +1 or -1) of both walkers, by the sides they cross.
bool StepSideways(int32_t dx)
{
    SLabyrinthState& s = State();
    const SDalle& m = Tile(s.maia, s.maiaX, s.maiaY);
    const SDalle& c = Tile(s.clone, s.cloneX, s.cloneY);
    const int32_t maiaSide = dx > 0 ? m.east : m.west;
    const int32_t cloneSide = dx > 0 ? c.east : c.west;
    // Both holes are tested before anyone moves, so a fall leaves both walkers on their tiles.
    // Maia's comes first: if both face a hole, the reason is 0.
    if (maiaSide == DALLE_HOLE) {
        PuzzleDallesFall(0);
        return false;
    }
    if (cloneSide == DALLE_HOLE) {
        PuzzleDallesFall(1);
        return false;
    }
    // Each walker is judged by its own grid, so a wall stops one while the other goes on, and they
    // drift apart.
    if (maiaSide == DALLE_OPEN && OnGrid(s.maiaX + dx, s.maiaY))
        s.maiaX += dx;
    if (cloneSide == DALLE_OPEN && OnGrid(s.cloneX + dx, s.cloneY)) {
        s.cloneX += dx;
        // The sound belongs to the clone's move; a step in which only Maia moves is silent.
        StepSound();
    }
    // True even when walls stopped both; the caller then switches to the panorama Maia is already
    // in.
    return true;
}

// One step north or south (dy +1 or -1) once the special cases are out of the way.
void StepAlong(int32_t maiaSide, int32_t cloneSide, int32_t dy)
{
    SLabyrinthState& s = State();
    if (maiaSide == DALLE_OPEN && OnGrid(s.maiaX, s.maiaY + dy))
        s.maiaY += dy;
    if (cloneSide == DALLE_OPEN && OnGrid(s.cloneX, s.cloneY + dy)) {
        s.cloneY += dy;
        StepSound();
    }
}

bool StepNorth()
{
    SLabyrinthState& s = State();
    const int32_t m = Tile(s.maia, s.maiaX, s.maiaY).north;
    const int32_t c = Tile(s.clone, s.cloneX, s.cloneY).north;
    // Has to come before the next test, which refuses the step when any walker faces the exit.
    if (m == DALLE_EXIT && c == DALLE_EXIT) {
        PuzzleDallesWin();
        return false;
    }
    if (m == DALLE_HOLE || c == DALLE_HOLE || m == DALLE_EXIT || c == DALLE_EXIT) {
        // Holes outrank exits and Maia outranks the clone: with Maia at her exit and the clone
        // before a hole, the reason is 1, a fall, not 2.
        PuzzleDallesFall(m == DALLE_HOLE ? 0 : c == DALLE_HOLE ? 1 : m == DALLE_EXIT ? 2 : 3);
        return false;
    }
    StepAlong(m, c, 1);
    return true;
}

bool StepSouth()
{
    SLabyrinthState& s = State();
    // Tested before the sides are read, because the start tiles have a hole to the south in both
    // tables: without these two checks, stepping back at the entry would count as a fall. Either
    // walker on its start tile holds both in place.
    if (s.maiaX == kMaiaStartX && s.maiaY == kMaiaStartY) {
        BookLine(kLineMaiaEntry);
        return false;
    }
    if (s.cloneX == kCloneStartX && s.cloneY == kCloneStartY) {
        BookLine(kLineCloneEntry);
        return false;
    }
    const int32_t m = Tile(s.maia, s.maiaX, s.maiaY).south;
    const int32_t c = Tile(s.clone, s.cloneX, s.cloneY).south;
    if (m == DALLE_HOLE || c == DALLE_HOLE) {
        PuzzleDallesFall(m == DALLE_HOLE ? 0 : 1);
        return false;
    }
    StepAlong(m, c, -1);
    return true;
}

} // namespace

const SLabyrinthState& LabyrinthState()
{
    return State();
}

void PuzzleDallesReset()
{
    State() = SLabyrinthState();
}

bool PuzzleDallesStart()
{
    SLabyrinthState& s = State();
    s = SLabyrinthState();
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t x = 0; x < 4; ++x) {
            // The tables list the way-out row first, so row 0 fills y = 3 and row 3 fills the
            // entry row, y = 0.
            const int32_t y = 3 - row;
            Tile(s.maia, x, y) = kMaiaRows[row][x];
            Tile(s.clone, x, y) = kCloneRows[row][x];
        }
    s.maiaX = kMaiaStartX, s.maiaY = kMaiaStartY;
    s.cloneX = kCloneStartX, s.cloneY = kCloneStartY;
    s.initialised = true;
    // Needs the clone's grid and position, so it comes after both are set.
    PuzzleDallesInitClone();
    return true;
}

void PuzzleDallesInitClone()
{
    SLabyrinthState& s = State();
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const std::string name = MarkerName(x, y);
            if (x == s.cloneX && y == s.cloneY) {
                SetItemVisible(name, true);
                SetString(kClonePosition, name.c_str());
            } else if (Tile(s.clone, x, y).warp > 0) {
                SetItemVisible(name, false);
            }
        }
}

void PuzzleDallesMove(int32_t direction)
{
    bool moved = false;
    switch (direction) {
    case DALLES_NORTH:
        moved = StepNorth();
        break;
    case DALLES_SOUTH:
        moved = StepSouth();
        break;
    case DALLES_EAST:
        moved = StepSideways(1);
        break;
    case DALLES_WEST:
        moved = StepSideways(-1);
        break;
    default:
        return;
    }
    // False means a fall, a win or a line of the book has already answered the step; going on
    // would switch the scene a second time.
    if (!moved)
        return;
    PuzzleDallesInitClone();
    SLabyrinthState& s = State();
    char scene[32];
    // From the start, a step east takes Maia from b to c and the clone from c to d: the marker
    // shown is "mad" and the scene "Warp_10".
    std::snprintf(scene, sizeof scene, "Warp_%d", int(Tile(s.maia, s.maiaX, s.maiaY).warp));
    SwitchTo(scene, "");
}

void PuzzleDallesFall(int32_t reason)
{
    switch (reason) {
    case 0:
    case 1: {
        CCore* core = CCore::Existing();
        if (!core)
            return;
        if (CInterface* screen = core->GetCurInterface())
            screen->SendCommand("AnimateToolBar", "false");
        core->PostPlayVideo(kFallVideo, -1, -1, -1, -1, "");
        SwitchTo("Warp_8", "Depart");
        // Tells the scripts who fell: 0 for Maia, 1 for the clone. The walkers' own state is not
        // touched by a fall.
        SetNumber("nPuzzleLabyFallReason", float(reason));
        SetNumber("nPuzzleLabyMaiaPosition", 0.0f);
        SetString(kClonePosition, "");
        break;
    }
    case 2:
        BookLine(kLineMaiaAtExit);
        break;
    case 3:
        BookLine(kLineCloneAtExit);
        break;
    default:
        break;
    }
}

void PuzzleDallesWin()
{
    SwitchTo("Warp_23", "");
}

void PuzzleDallesSetClonePosition(const char* position)
{
    SLabyrinthState& s = State();
    // Start puts the clone on c, so it must run before the letter is applied or it would undo it.
    if (!s.initialised)
        PuzzleDallesStart();
    // "ma" and one letter of the sixteen tiles; anything else keeps the clone.
    if (position && position[0] == 'm' && position[1] == 'a' && position[2] >= 'a' && position[2] <= 'p') {
        // "mak" gives k = 10, so x = 2 and y = 2, the reverse of MarkerName.
        const int32_t k = position[2] - 'a';
        s.cloneX = k % 4;
        s.cloneY = k / 4;
    }
    PuzzleDallesInitClone();
}

void PuzzleDallesSetMaiaPosition(int32_t warp)
{
    SLabyrinthState& s = State();
    if (!s.initialised)
        PuzzleDallesStart();
    // Also keeps out 0, which would otherwise match one of the tiles nobody reaches.
    if (warp < kFirstWarp || warp > kLastWarp)
        return;
    for (int32_t x = 0; x < 4; ++x)
        for (int32_t y = 0; y < 4; ++y)
            if (Tile(s.maia, x, y).warp == warp) {
                s.maiaX = x;
                s.maiaY = y;
                return;
            }
}
