// The tile labyrinth of the level "Zezida": Maia walks a floor of 4 x 4 tiles,
// one panorama each, and every step she takes is copied by a clone of her on a
// second, unseen grid of 4 x 4 tiles with other walls and holes, whose tile the
// level shows by one of sixteen marker items ("ma" and the tile's letter). A
// step into a hole, by either of them, ends the attempt with a video and sends
// Maia back to the level's start; both on their way-out tile stepping north
// together solve it. The labyrinth has no screen: its state lives for the whole
// run and the game command "PuzzleDalles" is its only entry. It acts on the
// engine as the scripts do: markers, script globals, level switches, a sound,
// a video and the book's dialogue lines.
#pragma once

#include <cstdint>

// What lies beyond each side of a tile, and Maia's panorama there ("Warp_%d"; 0
// for a tile nobody reaches).
enum : int32_t { DALLE_OPEN = 0, DALLE_WALL = 1, DALLE_HOLE = 2, DALLE_EXIT = 4 };
struct SDalle {
    int32_t north, south, east, west;
    int32_t warp;
};

// Directions of a step.
enum : int32_t { DALLES_NORTH = 1, DALLES_SOUTH = 2, DALLES_EAST = 3, DALLES_WEST = 4 };

// Tile (x, y) is at 4 x + y of a grid; x counts from the left, y from the entry row.
struct SLabyrinthState {
    SDalle maia[16] = {};
    SDalle clone[16] = {};
    int32_t maiaX = 0, maiaY = 0;
    int32_t cloneX = 0, cloneY = 0;
    bool initialised = false;
};
const SLabyrinthState& LabyrinthState();
// Tests: the state as the program's launch leaves it (nothing started).
void PuzzleDallesReset();

// Both grids set, Maia on b (1, 0), the clone on c (2, 0), the clone's marker shown; true.
bool PuzzleDallesStart();
// The clone's marker shown (its name in "sPuzzleLabyClonePosition"), the others hidden.
void PuzzleDallesInitClone();
// One step of both walkers; another direction moves nobody.
void PuzzleDallesMove(int32_t direction);
// 0 Maia fell, 1 the clone fell: the video and the return to the start. 2, 3: one
// of them alone at the way out (a line of the book). Other reasons: nothing.
void PuzzleDallesFall(int32_t reason);
// The way out: the panorama after the labyrinth.
void PuzzleDallesWin();
// The clone onto the tile of the marker "ma" + letter (a to p); any other text keeps
// it where it is. Starts the labyrinth first when nothing has; shows the marker.
void PuzzleDallesSetClonePosition(const char* position);
// Maia onto the tile of her panorama `warp` (9 to 22); any other number keeps her.
// Starts the labyrinth first when nothing has.
void PuzzleDallesSetMaiaPosition(int32_t warp);
