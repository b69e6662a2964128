// What the program has until the game layer exists: its folder, and a stand-in
// for the game's three application callbacks.
#pragma once

#include <string>

// The folder of the program's file, with its trailing separator.
std::string ProgramFolder();
// Stand-in for the game layer's application callbacks: init opens the log,
// opens the window at the resolution of config.ini and starts a frame task
// that clears the back buffer and presents it; Escape or Alt+F4 ends the
// program, and so does MORVANE_FRAMES presented frames (3 by default headless,
// no limit in a window); MORVANE_CAPTURE names a folder that receives every
// presented frame as a PNG file. Exit and error report what happened.
// Replaced by the game layer when it lands.
