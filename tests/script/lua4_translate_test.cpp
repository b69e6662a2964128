// The 4.0 -> 5.1 translator: what 4.0 refuses is refused, lines stay where they were.
#include "script/lua4/Lua4Translate.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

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

TEST(Lua4Translate, KeepsEveryLine)
{
    const char* source = "local a = [[x\ny\n\nz]] -- [[ comment\n"
                         "function f(b)\n"
                         "  return function(c)\n"
                         "    return %b .. c\n"
                         "  end\n"
                         "end\n"
                         "g\n"
                         "(1)\n"
                         "s = \"\\\n\"\r\n"
                         "for k, v in t do x = (k ~= v) end\n";
    std::string out;
    Lua4TranslateError error;
    ASSERT_TRUE(Lua4Translate(source, strlen(source), "=t", false, out, error)) << error.message;
    auto lines = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); };
    EXPECT_EQ(lines(out), lines(source));
    EXPECT_EQ(out.find('\r'), std::string::npos);
    // The call's parenthesis stays with its function, or 5.1 would see a new statement.
    EXPECT_NE(out.find("\ng ( \n1 ) \n"), std::string::npos) << out;
}

TEST(Lua4Translate, ChunkIdsFollowLua)
{
    EXPECT_EQ(Lua4ChunkId("@scp/a.scp"), "scp/a.scp");
    EXPECT_EQ(Lua4ChunkId("=stdin"), "stdin");
    EXPECT_EQ(Lua4ChunkId("x = 1\ny = 2"), "[string \"x = 1...\"]");
    EXPECT_EQ(Lua4ChunkId("?"), "[string \"?\"]");
}

} // namespace
