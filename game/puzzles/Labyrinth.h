// The tile labyrinth's entry points, which the game command "PuzzleDalles"
// calls. The labyrinth itself (its two grids and walkers) comes with the
// labyrinth puzzle; until then these keep what they were last told.
#pragma once

#include <cstdint>
#include <string>

struct SLabyrinthRecord {
    int32_t starts = 0;
    int32_t lastMove = 0; // 1 north, 2 south, 3 east, 4 west
    int32_t clonesInitialised = 0;
    std::string clonePosition;
    int32_t maiaPosition = -1;
};
SLabyrinthRecord& LabyrinthRecord();

void PuzzleDallesStart();
void PuzzleDallesMove(int32_t direction);
void PuzzleDallesInitClone();
void PuzzleDallesSetClonePosition(const char* position);
void PuzzleDallesSetMaiaPosition(int32_t position);
