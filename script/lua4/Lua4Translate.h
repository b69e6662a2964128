// Translation of Lua 4.0 source text into Lua 5.1 source text with the same meaning.
//
// The output writes each token on a line of its own (a parenthesis that opens a call stays with
// its function), and notes the 4.0 line of each line it writes (Lua4TranslateNotes), which the
// layer writes into the compiled chunk: errors, hooks and the debugger report the script's own
// lines. The translated chunk expects the layer's helpers as its arguments when it is called
// (kChunkHelpers). Vararg functions get their `arg` table (with the field `n`) from Lua 5.1
// itself, built with LUA_COMPAT_VARARG.
#pragma once

#include "script/lua4/Lua4TranslateNotes.h"

#include <cstddef>
#include <string>

struct Lua4TranslateError {
    int line = 0;
    std::string message; // "chunkid:line: text near 'token'"
};

// The functions a translated chunk may take as its arguments (Lua4TranslateNotes::helpers, bit
// i for kChunkHelpers[i]), in this order: the table traversal; the start, step and table
// start of loops that assign their variable; the maker of tables (constructors); the order
// comparisons (<, >, <=, >=) and the power; the setter of the fields that follow a list in a
// constructor; the pass of `return f()'s results; the start of a table loop that does not
// assign its key; for the text written for 5.1's limits (`deep'), the maker of a table whose
// list items are tables written plain, and the order comparisons and the power with their
// operands the other way round; the guard of the order comparisons written as 5.1's own (a
// boolean, true while no "lt" tag method was ever set in the state: Lua4OrderGuard.cpp). A
// constructor gives the shape of its table under the key false (the key of the layer's model
// of 4.0's nodes).
enum Lua4ChunkHelper {
    kHelperNext,
    kHelperForPrep,
    kHelperForStep,
    kHelperForIn,
    kHelperNew,
    kHelperLt,
    kHelperGt,
    kHelperLe,
    kHelperGe,
    kHelperPow,
    kHelperFields,
    kHelperPass,
    kHelperWalk,
    kHelperTables,
    kHelperRlt,
    kHelperRgt,
    kHelperRle,
    kHelperRge,
    kHelperRpow,
    kHelperOrd,
    kChunkHelperCount
};
// Their names in the translated text (after the translation's prefix).
extern const char* const kChunkHelpers[kChunkHelperCount];

// Translates `size` bytes of Lua 4.0 source. `chunkName` is the chunk's name as Lua
// reports it ("@file", "=name" or the source itself). When `skipHashLine` is set and the
// text starts with '#', the first line is skipped (script files run by name).
// Returns false with `error` filled on a lexical or syntax error.
// `deep': for a chunk whose usual text goes beyond a limit of 5.1's compiler that 4.0 does
// not have (200 locals, 200 levels of its parser, 250 registers): every for loop is written as
// a loop of its own (4.0's three locals), a constructor that is an item of a list plain (made
// with the table that holds it), a comparison or power of a constant and a call with its
// operands the other way round, slower but within the limits where 4.0 is.
bool Lua4Translate(const char* source, size_t size, const char* chunkName, bool skipHashLine,
    std::string& out, Lua4TranslateError& error, Lua4TranslateNotes* notes = nullptr, bool deep = false);

// A chunk as Lua 4.0 names it in messages: file `NAME' for "@NAME", NAME for "=NAME",
// string "TEXT" for source text (its first line). The rooms are the characters kept of each
// form, which differ between syntax errors (67, 79, 63) and tracebacks (47, 59, 43).
std::string Lua4ChunkText(const char* chunkName, size_t fileRoom, size_t nameRoom, size_t textRoom);

// The chunk identifier Lua uses in messages: "file" for "@file", "name" for "=name",
// `[string "first line..."]` otherwise.
std::string Lua4ChunkId(const char* chunkName);
