// The program's game layer: the three application callbacks that run the game
// shell on the sample game (ProgramFolder comes from the game shell).
#pragma once

#include "game/shell/GameInit.h"
