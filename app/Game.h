// The program's game layer until the game shell exists: its folder, and the
// three application callbacks that run the engine core on the sample game.
#pragma once

#include <string>

// The folder of the program's file, with its trailing separator.
std::string ProgramFolder();
