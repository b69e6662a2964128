// The module factory: the names the scripts start screens and puzzles by
// (StartPuzzle), one table in the order they are compared (any letter case,
// the first match wins). A row makes its module with its maker, which comes
// with the module's class; a row without one says so in the log.
#pragma once

#include <cstddef>

class CCore;
class CScriptObject;

// Makes a module; the argument is the row's interface script (null for most rows).
using ModuleMaker = CScriptObject* (*)(const char* interfaceScript);

struct SModuleRow {
    const char* name;
    const char* className;
    const char* interfaceScript;
    ModuleMaker maker;
};

// The table's rows, in order.
const SModuleRow* GameModuleRows(size_t* count);
// The row whose name matches (any letter case), null for none.
const SModuleRow* GameFindModule(const char* name);
// Makes the module named and hands it to the core's module stack. A name outside
// the table does nothing, silently; a row without its maker writes an error line.
// True when a module was posted.
bool GameStartModule(CCore* core, const char* name);
// Installs the maker of the row named exactly `name`; answers the one it replaces
// (null also for a name outside the table). Tests install their own.
ModuleMaker GameSetModuleMaker(const char* name, ModuleMaker maker);
