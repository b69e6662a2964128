// The game's start and end: the three application callbacks and GameInit, which
// installs the game core, creates the engine core on the data folder beside the
// program and shows the first screen.
#pragma once

#include <exception>
#include <string>

class CApplication;
class CGameCore;

// What the program adds to the game's start: the game core it runs (a class
// derived from CGameCore), null for the game's own.
struct SGameProgram {
    CGameCore* (*newCore)() = nullptr;
};
void GameSetProgram(const SGameProgram& program);

// The folder of the program's file, with its trailing separator ("" when unknown).
std::string ProgramFolder();
// The data folder: the program's folder followed by "..\..\Datas".
std::string GameDataFolder();

// The start: false when the game core, the in-game interface or the save manager
// cannot be made or the engine core cannot be created.
bool GameInit();
// COM, a second's wait, GameInit; a start that fails ends the program with APP_EXIT_FAILURE.
void GameInitCallback(CApplication* application);
// Deletes the game core, waits a second, COM ends.
void GameExitCallback(CApplication* application);
// Writes the exception's text to the log.
void GameErrorCallback(std::exception& exception);
