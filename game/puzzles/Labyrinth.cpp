#include "game/puzzles/Labyrinth.h"

SLabyrinthRecord& LabyrinthRecord()
{
    static SLabyrinthRecord record;
    return record;
}

void PuzzleDallesStart()
{
    SLabyrinthRecord started;
    started.starts = LabyrinthRecord().starts + 1;
    LabyrinthRecord() = started;
}

void PuzzleDallesMove(int32_t direction)
{
    LabyrinthRecord().lastMove = direction;
}

void PuzzleDallesInitClone()
{
    ++LabyrinthRecord().clonesInitialised;
}

void PuzzleDallesSetClonePosition(const char* position)
{
    LabyrinthRecord().clonePosition = position ? position : "";
}

void PuzzleDallesSetMaiaPosition(int32_t position)
{
    LabyrinthRecord().maiaPosition = position;
}
