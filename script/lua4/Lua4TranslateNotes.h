// What the translation from Lua 4.0 to Lua 5.1 notes beside its text for the line hook: the
// records the parser (Lua4Parser.h) fills and the translation (Lua4Translate.h) hands to the
// layer.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The lines of a 4.0 numeric or table loop that the translation keeps as a 5.1 for loop. 5.1
// gives the instruction that steps such a loop the line of `for', 4.0 the line where its body
// ends: the line hook tells them apart with these.
struct Lua4LoopLines {
    int forLine = 0; // the line of `for'
    int doLine = 0; // the line of `do'
    int bodyFirst = 0, bodyLast = 0; // the lines of the body's first and last token (`do' when empty)
};

// What the translation notes beside the text.
struct Lua4TranslateNotes {
    // The calls written over several lines (the script's and the layer's): the line Lua 5.1
    // reports for each (where its function ends) and the line 4.0 reports (where its
    // arguments end), each pair once, in order.
    std::vector<std::pair<int, int>> callLines;
    std::vector<Lua4LoopLines> loops; // the loops that stay 5.1 for loops
    std::string prefix; // how the names of the translation's own locals start
};
