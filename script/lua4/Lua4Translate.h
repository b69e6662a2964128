// Translation of Lua 4.0 source text into Lua 5.1 source text with the same meaning.
//
// The output keeps every token on the line it had in the input, so that errors, hooks and
// the debugger report the script's own lines. The translated chunk expects the layer's
// helpers as its arguments when it is called (kChunkHelpers). Vararg functions get their
// `arg` table (with the field `n`) from Lua 5.1 itself, built with LUA_COMPAT_VARARG.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct Lua4TranslateError {
    int line = 0;
    std::string message; // "chunkid:line: text near 'token'"
};

// The functions a translated chunk takes as its arguments, in this order: the table traversal
// (next), the start, step and table start of loops that assign their variable, the maker of
// tables (constructors), the order comparisons (<, >, <=, >=), the power, and the setter of
// the fields that follow a list in a constructor, the pass of `return f()'s results, and the
// start of a table loop that does not assign its key. A constructor gives the shape of its
// table under the key false (the key of the layer's model of 4.0's nodes).
extern const char* const kChunkHelpers[13];

// The lines of a 4.0 numeric or table loop that the translation keeps as a 5.1 for loop. 5.1
// gives the instruction that steps such a loop the line of `for', 4.0 the line where its body
// ends: the line hook tells them apart with these.
struct Lua4LoopLines {
    int forLine = 0; // the line of `for'
    int doLine = 0; // the line of `do'
    int bodyFirst = 0, bodyLast = 0; // the lines of the body's first and last token (`do' when empty)
};

// A function written `function (a, b) return a < b end' (or with >, <=, >=, or its operands
// the other way round), known by the lines 5.1 gives its definition. Only where no other
// function of those lines uses the same comparison: `sort' finds it by those lines and the
// order helper it holds, and runs the comparison itself.
struct Lua4Comparator {
    int lineDefined = 0, lastLine = 0;
    int op = 0; // 0 <, 1 >, 2 <=, 3 >=
    bool reversed = false; // compares its second parameter with its first
};

// What the translation notes beside the text.
struct Lua4TranslateNotes {
    // The calls written over several lines: the line Lua 5.1 reports for each (where its
    // function ends) and the line 4.0 reports (where its arguments end), for the lines on
    // which every call gives the same pair.
    std::vector<std::pair<int, int>> callLines;
    std::vector<Lua4LoopLines> loops; // the loops that stay 5.1 for loops
    std::string prefix; // how the names of the translation's own locals start
    std::vector<Lua4Comparator> comparators;
};

// Translates `size` bytes of Lua 4.0 source. `chunkName` is the chunk's name as Lua
// reports it ("@file", "=name" or the source itself). When `skipHashLine` is set and the
// text starts with '#', the first line is skipped (script files run by name).
// Returns false with `error` filled on a lexical or syntax error.
bool Lua4Translate(const char* source, size_t size, const char* chunkName, bool skipHashLine,
    std::string& out, Lua4TranslateError& error, Lua4TranslateNotes* notes = nullptr);

// A chunk as Lua 4.0 names it in messages: file `NAME' for "@NAME", NAME for "=NAME",
// string "TEXT" for source text (its first line). The rooms are the characters kept of each
// form, which differ between syntax errors (67, 79, 63) and tracebacks (47, 59, 43).
std::string Lua4ChunkText(const char* chunkName, size_t fileRoom, size_t nameRoom, size_t textRoom);

// The chunk identifier Lua uses in messages: "file" for "@file", "name" for "=name",
// `[string "first line..."]` otherwise.
std::string Lua4ChunkId(const char* chunkName);
