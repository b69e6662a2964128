// The scanner of the translation from Lua 4.0 to Lua 5.1 (Lua4Translate.cpp): Lua 4.0's
// tokens, each with its line and the edits the parser records on it.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace lua4translate {

enum TokenKind : int {
    TK_EOF = 256,
    TK_NAME,
    TK_STRING,
    TK_NUMBER,
    TK_AND,
    TK_BREAK,
    TK_DO,
    TK_ELSE,
    TK_ELSEIF,
    TK_END,
    TK_FOR,
    TK_FUNCTION,
    TK_IF,
    TK_LOCAL,
    TK_NIL,
    TK_NOT,
    TK_OR,
    TK_REPEAT,
    TK_RETURN,
    TK_THEN,
    TK_UNTIL,
    TK_WHILE,
    TK_CONCAT,
    TK_DOTS,
    TK_EQ,
    TK_GE,
    TK_LE,
    TK_NE,
};

const char* KindSpelling(int kind);

struct Edit {
    int span; // length in tokens of the range the edit belongs to: outer ranges enclose inner ones
    // the 4.0 line of what it makes: 0, the token's; kEarly, the line before (4.0 makes it before
    // it reads the token); else that line (4.0 makes it after the token before, where that ends)
    int line = 0;
    static constexpr int kEarly = -1;
    std::string text;
    int callLine = 0; // the text opens a call of the layer's: the line 4.0 gives what it does
    // what it makes 4.0 makes none for (the fetch of the layer's function): on a line of its own
    // that takes the line of the code after it (Lua4OutputLine::layer)
    bool layer = false;
    // the text opens the call of the layer's `pass' that a `return' makes of a call: 5.1 returns
    // after the call, 4.0 in it (Lua4OutputLine::passes)
    bool passes = false;
    // the read of the order comparisons' guard at a function's start (Lua4OutputLine::guardRead)
    bool guardRead = false;
};

// The edits the parser records on a token: text written before it and after it, the text
// that takes its place.
struct TokenEdits {
    std::vector<Edit> before;
    std::vector<Edit> after;
    std::string replacement;
};

// A token: small, as a script has tens of thousands. Its text is in the source, or in the
// store of the strings the scanner encodes; its edits (the few it has) are the parser's.
struct Token {
    int kind = TK_EOF;
    int line = 1; // where the token ends
    std::string_view text; // a name, a number as written, a string already encoded for 5.1
    std::string_view raw; // names, numbers and strings as written (in the source), for messages
    int endLine = 1; // where the scanner stopped after the token
    int edits = -1; // its edits among the parser's (TokenEdits), -1 when it has none
    bool replaced = false;
    bool keepLine = false; // written on the line of the token before it
    bool afterOwnLine = false; // and then what is written after it on its own line
    int callLine = 0; // the token opens the arguments of a call: the line of their end
    int loopEnd = 0; // the `for' of a 5.1 for loop: the line where its body ends
    int code40 = 0; // 4.0 makes code here (that 5.1 may make none for), on this line
    int defined = 0; // the `(' of a function statement: the line 4.0 defines the function at
    int endLocals = 0; // a function's `end': 1 + the locals 5.1 has at its end (Lua4OutputLine)
};

// Names of 4.0 that are keywords of 5.1.
bool Reserved51(std::string_view name);

struct Failure {
    int line;
    std::string message;
};

// A syntax error as 4.0 words it: the message, then the token the scanner read last (cut to
// 30 characters), its line and the chunk.
std::string SyntaxMessage(
    const std::string& msg, const std::string& token, int line, const std::string& chunk);

// Reads every token of `size` bytes of source into `tokens`, the last one TK_EOF (skipping a
// first line that starts with '#' when `skipHashLine` is set), the strings encoded for 5.1 into
// `strings` (which the tokens' text then shows, as it shows the source); false with `failure`
// set on a lexical error.
bool Lex(const char* src, size_t size, const std::string& chunkId, bool skipHashLine,
    std::vector<Token>& tokens, std::deque<std::string>& strings, Failure& failure);

} // namespace lua4translate
