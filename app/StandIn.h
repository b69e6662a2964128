// What the program has until the game layer exists: its folder, and a stand-in
// for the game's three application callbacks.
#pragma once

#include <string>

// The folder of the program's file, with its trailing separator.
std::string ProgramFolder();
