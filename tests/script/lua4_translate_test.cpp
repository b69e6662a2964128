// The 4.0 -> 5.1 translator: what 4.0 refuses is refused, lines stay where they were.
#include "script/lua4/Lua4Translate.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(Lua4Translate, RefusesWhatLua40Refuses)
{
    struct Case {
        const char* source;
        const char* message;
    } cases[] = {
        { "local a\nfunction f() return a end", "cannot access a variable in outer scope;\n  last token read: `a' at line 2 in t" },
        { "x = %y", "cannot access upvalue in main;\n  last token read: `y' at line 1 in t" },
        { "function f() local a return %a end", "upvalue must be global or local to immediately outer scope;" },
        { "function f() local a\n return function() return function() return %a end end end",
            "upvalue must be global or local to immediately outer scope;\n  last token read: `a' at line 2" },
        { "function f(a) return function() %a = 1 end end", "syntax error;\n  last token read: `='" },
        { "for k in t do end", "`=' or `,' expected;\n  last token read: `in'" },
        { "x = 1 % 2", "<name> expected;\n  last token read: `2'" },
        { "x = #t", "<expression> expected;\n  last token read: `#'" },
        { "x = 'open", "unfinished string;\n  last token read: `'open'" },
        { "x = [[open\nmore", "unfinished long string;\n  last token read: `[[open\nmore' at line 2" },
        { "x = 1..2", "ambiguous syntax" },
        { "x = \"\\300\"", "escape sequence too large" },
        { "t:true()", "reserved word" },
        { "if x then\n\n", "`end' expected (to close `if' at line 1);\n  last token read: `<eof>' at line 3 in t" },
        { "$debug", "pragmas" },
        { "while 1 do end break", "no loop to break" },
        { "t = {1; 2}", "invalid constructor syntax" },
        { "function a.b.c() end", "`(' expected" },
        { "x = (f)(1)", "<statement> expected" },
    };
    for (const Case& c : cases) {
        std::string out;
        Lua4TranslateError error;
        EXPECT_FALSE(Lua4Translate(c.source, strlen(c.source), "=t", false, out, error)) << c.source;
        EXPECT_NE(error.message.find(c.message), std::string::npos) << c.source << " -> " << error.message;
    }
}

// Every token goes on a line of the text of its own, which the notes give the line of 4.0's
// script: the line of the token, that of the token before where 4.0 makes the code sooner,
// and for calls and loop steps the lines 4.0 gives them.
TEST(Lua4Translate, GivesEveryLineOf40)
{
    const char* source = "local a = [[x\ny\n\nz]] -- [[ comment\n"
                         "function f(b)\n"
                         "  return function(c)\n"
                         "    return %b .. c\n"
                         "  end\n"
                         "end\n"
                         "g\n"
                         "(1,\n"
                         "2\n"
                         ")\n"
                         "s = \"\\\n\"\r\n"
                         "for i = 1, 2 do x = i\n"
                         "end\n";
    std::string out;
    Lua4TranslateError error;
    Lua4TranslateNotes notes;
    ASSERT_TRUE(Lua4Translate(source, strlen(source), "=t", false, out, error, &notes)) << error.message;
    EXPECT_EQ(out.find('\r'), std::string::npos);
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < out.size(); at = end + 1) {
        end = out.find('\n', at);
        lines.push_back(out.substr(at, end - at));
    }
    ASSERT_EQ(notes.lines.size(), lines.size()) << out;
    auto lineOf = [&](const std::string& text) -> const Lua4OutputLine* {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == text)
                return &notes.lines[i];
        return nullptr;
    };
    struct Case {
        const char* text; // a line of the translated text
        int line, call, loopEnd;
    } cases[] = {
        { "f = function ( ", 5, 0, 0 },
        { "end end)(b)) ", 8, 0, 0 },
        { "end ", 9, 0, 0 },
        // the call's parenthesis stays with its function, or 5.1 would see a new statement;
        // 4.0 calls where `)' is, once it has pushed the last argument
        { "g ( ", 10, 13, 0 },
        { "1 ", 11, 0, 0 },
        { "2 ", 12, 0, 0 },
        { "s ", 14, 0, 0 },
        // 5.1 steps the loop on the line of `for', 4.0 where its body ends
        { "for ", 16, 0, 16 },
    };
    for (const Case& c : cases) {
        const Lua4OutputLine* at = lineOf(c.text);
        ASSERT_NE(at, nullptr) << c.text << " in\n" << out;
        EXPECT_EQ(at->line, c.line) << c.text;
        EXPECT_EQ(at->call, c.call) << c.text;
        EXPECT_EQ(at->loopEnd, c.loopEnd) << c.text;
    }
}

TEST(Lua4Translate, ChunkIdsFollowLua)
{
    EXPECT_EQ(Lua4ChunkId("@scp/a.scp"), "scp/a.scp");
    EXPECT_EQ(Lua4ChunkId("=stdin"), "stdin");
    EXPECT_EQ(Lua4ChunkId("x = 1\ny = 2"), "[string \"x = 1...\"]");
    EXPECT_EQ(Lua4ChunkId("?"), "[string \"?\"]");
}

} // namespace
