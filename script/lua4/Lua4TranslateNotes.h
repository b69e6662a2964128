// What the translation from Lua 4.0 to Lua 5.1 notes beside its text: the line 4.0 gives each
// line of the translated text, which the layer writes into the compiled chunk in place of
// 5.1's own (Lua4LocalNames.cpp).
#pragma once

#include <string>
#include <vector>

// The last line of a chunk whose code the notes can give its line: the layer marks the lines
// of the compiled code above it (Lua4Internal.h). A token past it refuses the chunk.
constexpr int kMaxLine40 = 0x3FFFFF;

// One line of the translated text. The translation writes each token on a line of its own
// (but a parenthesis that opens a call, which 5.1 wants on the line of its function), so
// that 5.1's line of an instruction (the line of the last token read when it is made, as in
// 4.0) tells the token. 5.1 gives two instructions another line: a call the line where its
// arguments open, and the step of a for loop the line of `for'.
struct Lua4OutputLine {
    int line = 0; // the line 4.0 gives what is made there
    int call = 0; // a call whose arguments open on this line: the line 4.0 gives it, else 0
    int loopEnd = 0; // the `for' of a 5.1 for loop: the line 4.0 gives its step, else 0
    // 4.0 makes code here on this line (a local's value before an operator, a field's name),
    // which 5.1 makes none for where it reads the local or the name as an operand: the next
    // instruction then reports that line first.
    int code = 0;
    // A `)' or `}' written on the line where its arguments or items end: 4.0 makes what 5.1
    // makes here after the call (a store, an operator, a test) on the line of that token.
    int closed = 0;
    // A string or `nil' on a later line than the token before it: 4.0 pushes it before it reads
    // it, on the line of that token; 5.1's load of it here gets that line.
    int pushed = 0;
    // The `(' of a function statement: 4.0 defines the function at the line of `function'.
    int defined = 0;
    // A function's `end': 1 + the number of its locals that 5.1 has when it ends (its
    // parameters and the locals of its outer block), which 4.0 keeps to its END; else 0.
    int endLocals = 0;
    // The layer's own text that stands for no code of 4.0 (the chunk's start, the fetch of an
    // order helper): what 5.1 makes here takes the line of the instruction after it.
    bool layer = false;
    // The call of the layer's `pass' that `return f()' is written as opens here: 5.1 returns
    // after the call, 4.0 in it (a `return' of a constructor returns after its `}').
    bool passes = false;
    // A `while' or `repeat' starts here: a loop that jumps back to its first instruction.
    bool loop = false;
    // The read of the order comparisons' guard, first in a function (also `layer';
    // Lua4OrderGuard.cpp): 5.1's first instruction, which takes the line and marks of the
    // instruction after it, so that the read changes no line event. (Not the function's
    // entry that the line rewrite may add before it: Lua4LocalNames.cpp.)
    bool guardRead = false;
};

// What the translation notes beside the text.
struct Lua4TranslateNotes {
    std::vector<Lua4OutputLine> lines; // the lines of the translated text, from its first
    std::string prefix; // how the names of the translation's own locals start
    unsigned helpers = 0; // the helpers the chunk takes (bit i: kChunkHelpers[i])
    int chunkLocals = 0; // the main function's locals at its end (its helpers first)
};
