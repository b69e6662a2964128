// The Lua 4.0 interface: the engine's error handling, chunks, hooks, user data and tags.
#include "Lua4Fixture.h"
#include "kit/archive_writer.h"
#include "kit/lua4_chunk_writer.h"
#include "os/kernel.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

const char kHeader[] = "\n/** LUA ERROR\n";
const char kUnrecoverable[] = "\nthrow ( LUA \\ luaD_breakrun \\ ldo ) : Unable to recover !";

// Collects what _ERRORMESSAGE receives in the global table MESSAGES.
const char kCollectMessages[] = "MESSAGES = {} _ERRORMESSAGE = function(m) tinsert(MESSAGES, m) end";

std::vector<std::string> Messages(lua_State* L)
{
    std::vector<std::string> out;
    lua_getglobal(L, "MESSAGES");
    for (int i = 1; i <= lua_getn(L, -1); ++i) {
        lua_rawgeti(L, -1, i);
        out.push_back(lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return out;
}

TEST_F(Lua4Test, AnErrorInAChunkIsLoggedAndGivesTheRunTimeStatus)
{
    Run(kCollectMessages);
    EXPECT_EQ(lua_dostring(L, "local a = 1\nerror('50% of %s and %d')"), LUA_ERRRUN);
    ASSERT_EQ(LogLines().size(), 2u);
    EXPECT_EQ(LogLines()[0], kHeader);
    EXPECT_EQ(LogLines()[1], "50% of %s and %d"); // text, never a format
    EXPECT_EQ(Messages(L), std::vector<std::string> { "50% of %s and %d" });
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(Lua4Test, RunTimeErrorsReportTheScriptLine)
{
    const char* script = "-- comment with %x and for k, v in t do\n"
                         "local s = [[two\nlines]]\n"
                         "local f = function(a) return function() return %a end end\n"
                         "local t = {}\n"
                         "t.x.y = 1\n";
    EXPECT_EQ(lua_dobuffer(L, script, strlen(script), "=script"), LUA_ERRRUN);
    ASSERT_EQ(LogLines().size(), 2u);
    EXPECT_EQ(LogLines()[1], "attempt to index field `x' (a nil value)");
}

TEST_F(Lua4Test, SyntaxErrorsAreLoggedWithTheirLine)
{
    EXPECT_EQ(lua_dobuffer(L, "a = 1\n\nb = = 2", 13, "=chunk"), LUA_ERRSYNTAX);
    ASSERT_EQ(LogLines().size(), 2u);
    EXPECT_EQ(LogLines()[1], "<expression> expected;\n  last token read: `=' at line 3 in chunk");
}

// A limit of the embedded Lua that 4.0 does not have (the layer's helpers that a chunk uses
// count among its main function's 200 locals) is reported at the line of the script where it
// is reached; a main function that uses none has 4.0's 200.
TEST_F(Lua4Test, ALimitOfTheEmbeddedLuaIsReportedAtTheScriptLine)
{
    struct Case {
        const char* more; // after 200 locals
        int status;
        const char* log;
    } cases[] = {
        { "print(a200)", 0, nullptr },
        { "t = {}", LUA_ERRSYNTAX, "many:200: main function has more than 200 local variables" },
    };
    for (const Case& c : cases) {
        std::string script;
        for (int i = 1; i <= 200; ++i)
            script += "local a" + std::to_string(i) + " = " + std::to_string(i) + "\n";
        script += c.more;
        Lua4Capture::LogLines().clear();
        EXPECT_EQ(lua_dobuffer(L, script.data(), script.size(), "=many"), c.status) << c.more;
        if (c.log) {
            ASSERT_FALSE(LogLines().empty());
            EXPECT_EQ(LogLines().back(), c.log);
        }
    }
}

// A function of `n` locals, then `more`, as a chunk dostring runs under the name "locals".
std::string ManyLocals(int n, const std::string& more)
{
    std::string src = "function big()\n";
    for (int i = 1; i <= n; ++i)
        src += "local v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    return "print(dostring([[" + src + more + "\nend return 1]], 'locals'))";
}

// Runs each case's code in turn in the one state: it prints what the case says.
template <typename Cases>
void RunPrinting(lua_State* L, const Cases& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Lua4Capture::Console().clear();
        lua_dostring(L, c.code.c_str());
        lua_settop(L, 0);
        EXPECT_EQ(Lua4Capture::Console(), c.printed);
    }
}

// Values, names and limits as 4.0 gives them: `not not' over an `or' keeps the value that
// ended the `or'; setlocal of a table loop's key steers the traversal; a C function called as
// a method counts its self among its arguments; 4.0's limit of locals, and 5.1's limits of
// locals, nesting and registers kept from chunks that 4.0 runs.
TEST_F(Lua4Test, ValuesNamesAndLimitsAsIn40)
{
    Run("_ERRORMESSAGE = function(m) print(m) end");
    struct Case {
        std::string code;
        std::string printed;
    } cases[] = {
        { "local a, b = 7, nil print(not not (a or b), not not (b or a), not not (b or b), not (a or b))",
            "7\t1\tnil\tnil\n" },
        { "local a, b, c = 7, nil, 'c' print(not not (a and (c or b)), not not (not not (a or b)), "
          "not not (a or b) == 7, not not not (a or b), -not not (a or b), not not (b and a or c))",
            "c\t7\t1\tnil\t-7\t1\n" },
        { "function steer() local s = '' for k, v in {4, 5, 6} do if k == 1 then setlocal(1, 3, 2) end "
          "s = s .. v end return s end print(steer())",
            "46\n" },
        { "function lost() for k, v in {4, 5} do setlocal(1, 2, 'x') end end print(call(lost, {}, 'x', nil))",
            "nil\n" },
        { "function lost() for k, v in {4, 5} do setlocal(1, 2, 'x') end end lost()", "invalid key for `next'\n" },
        { "local t = {f = strsub} return t:f()", "bad argument #1 to `f' (string expected, got table)\n" },
        { "local t = {f = settag} return t:f('x')", "bad argument #2 to `f' (number expected, got string)\n" },
        { "local t = {f = tinsert} return t:f()", "bad argument #2 to `f' (number expected, got no value)\n" },
        { "function g() local t = {f = strrep} return function() return %t:f() end end g()()",
            "bad argument #1 to `f' (string expected, got table)\n" },
        { ManyLocals(201, ""),
            "too many local variables (limit=200);\n  last token read: `=' at line 202 in string \"locals\"\nnil\tsyntax error\n" },
        { ManyLocals(198, "for i = 1, 2 do end"),
            "too many local variables (limit=200);\n  last token read: `do' at line 200 in string \"locals\"\nnil\tsyntax error\n" },
        { ManyLocals(197, "for i = 1, 2 do end"), "1\n" },
        { ManyLocals(197, "for k, v in {1} do end"), "1\n" },
        { "print(type(dostring('return ' .. strrep('{', 190) .. strrep('}', 190))))", "table\n" },
        { "print(tag(dostring('return ' .. strrep('{', 190) .. strrep('}', 190))[1][1]) == tag({}))", "1\n" },
        { "print(dostring('return ' .. strrep('1 <= (', 120) .. '1' .. strrep(')', 120)))", "1\n" },
        // beyond 5.1's registers: a constant compared with a call written the other way round
        { "print(dostring(\"return 3 < strlen('xx'), 2 > strlen('x'), 2 >= strlen('xx'), 3 <= strlen('xx'), "
          "2 ^ strlen('xxx'), \" .. strrep('1 <= (', 190) .. '1' .. strrep(')', 190)))",
            "nil\t1\t1\tnil\t8\t1\n" },
        { "print(dostring('return ' .. strrep('1 <= (', 190) .. \"'s' <= strlen('x')\" .. strrep(')', 190)))",
            "attempt to compare string with number\nnil\trun-time error\n" },
        { "print(strlen(dostring('return ' .. strrep(\"('a' .. \", 180) .. \"'b'\" .. strrep(')', 180))))", "181\n" },
        // the lines of a chunk's code up to the layer's last (above it the compiled code has its marks)
        { "print(dostring(strrep('\\n', 4194302) .. \"return getinfo(1, 'l').currentline\"))", "4194303\n" },
        { "print(dostring(strrep('\\n', 4194303) .. \"return getinfo(1, 'l').currentline\"))",
            "too many lines in a chunk (limit=4194303);\n  last token read: `return' at line 4194304 in string "
            "\"...\"\nnil\tsyntax error\n" },
    };
    RunPrinting(L, cases);
}

// Order comparisons of locals, globals and constants give 4.0's values and errors, as values
// and as tests, while no "lt" tag method was set and after one is: in functions loaded before
// and after, and for operands of different types, which the method then compares.
TEST_F(Lua4Test, OrderComparisonsFollow40BeforeAndAfterAnLtMethodIsSet)
{
    Run("_ERRORMESSAGE = function(m) print(m) end"
        " function f(a, b) return a < b, a > b, a <= b, a >= b end"
        " function w(a, b) local s = '' if a < b then s = s .. '<' end if a > b then s = s .. '>' end"
        "   if a <= b then s = s .. 'l' end if a >= b then s = s .. 'g' end while a < b do a = b end return s end"
        " function mk() local c = function(a, b) return a < b, 0 end return function(x) return %c(x, 5) end end"
        " function mk2() local s = 1 < 2 return function(a, b) return a < b, 0 end end"
        " function mkd() return function(a, b) return a > b, 0 end end"
        " function r(a, b) local c = 0 if c then return a <= b end return b < a end"
        " function r2(a, b) local c = 0 return a < b end"
        // a condition whose block starts with a jump, which the comparison falls onto
        " function wb(a, b) local n = 0 while 1 do n = n + 1 if a < b then break end if n > 2 then break end end"
        "   return n end"
        " g = mk() g2 = mk2() T = newtag() t = settag({}, T) u = settag({}, T)");
    struct Case {
        std::string code;
        std::string printed;
    } cases[] = {
        { "print(f(1, 2)) print(f(2, 1)) print(f(2, 2)) print(w(1, 2), w(2, 1), w(2, 2))",
            "1\tnil\t1\tnil\nnil\t1\tnil\t1\nnil\tnil\t1\t1\n<l\t>g\tlg\n" },
        // the value of `return a < b' as a statement's: 1 or nil
        { "print(r(1, 2), r(2, 1), r(2, 2), r2(1, 2), r2(2, 1), r2('a', 'b'), r(2, 1) == nil, r2(1, 2) == 1)",
            "1\tnil\t1\t1\tnil\t1\t1\t1\n" },
        { "print(f('a', 'b')) print(f('b', 'a')) print(w('a', 'b'))", "1\tnil\t1\tnil\nnil\t1\tnil\t1\n<l\n" },
        { "print(wb(1, 2), wb(2, 1), wb('a', 'b'))", "1\t3\t1\n" },
        // NaN: `a <= b' is `not (b < a)' and `a >= b' `not (a < b)'
        { "local n = 0 / 0 print(f(n, 1)) print(f(1, n)) print(w(n, n)) print(r(n, 1), r2(n, 1))",
            "nil\tnil\t1\t1\nnil\tnil\t1\t1\nlg\n1\tnil\n" },
        { "G = 3 print(G < 4, G >= 4, 4 < G, 4 >= G)", "1\tnil\tnil\t1\n" },
        { "local v = 1 local x, y = v < 2, (v > 2) print(x, y, v <= 0 or 5)", "1\tnil\t5\n" },
        // with no method: 4.0's errors, the left operand named first
        { "print(dostring('return f(\\'x\\', 1)'))", "attempt to compare string with number\nnil\trun-time error\n" },
        { "print(dostring('local a, b = \\'x\\', 1 return a > b'))",
            "attempt to compare string with number\nnil\trun-time error\n" },
        { "print(dostring('local a, b = 1, \\'x\\' return a <= b'))",
            "attempt to compare number with string\nnil\trun-time error\n" },
        { "print(dostring('local a, b = {}, nil return a >= b'))", "attempt to compare table with nil\nnil\trun-time error\n" },
        { "print(dostring('return w(t, u)'))", "attempt to compare two table values\nnil\trun-time error\n" },
        { "print(dostring('return r(\\'x\\', 1)'))", "attempt to compare string with number\nnil\trun-time error\n" },
        // an "lt" method: the functions loaded before it (held by a global, an upvalue, a local
        // of a running function, the running chunk; the function that sets it, which compares
        // before and after; one made inside a function that compares, sharing its guard) and a
        // chunk loaded after call it
        { "local c = function(a, b) return a < b, 0 end"
          " function run() local d = mkd() local e = 1 < 2"
          "   settagmethod(T, 'lt', function(a, b) write(type(a), '-', type(b), ' ') return 1 end)"
          "   return d(t, 5), t < 5, e end"
          " print(run()) print(c(5, t)) print(g(t)) print(g2(t, 5)) print(f(t, 5)) print(f(5, t)) print(w(t, 5))"
          " print(r(t, 5)) print(r2(t, 5)) print(wb(t, 5))",
            "number-table table-number 1\t1\t1\nnumber-table 1\t0\ntable-number 1\t0\ntable-number 1\t0\n"
            "table-number number-table number-table table-number 1\t1\tnil\tnil\n"
            "number-table table-number table-number number-table 1\t1\tnil\tnil\n"
            "table-number number-table number-table table-number table-number <>\n"
            "number-table nil\ntable-number 1\ntable-number 1\n" },
        { "dostring('function h(a, b) return a < b, a >= b end') print(h('x', t)) print(f(1, 2))",
            "string-table string-table 1\tnil\n1\tnil\t1\tnil\n" },
    };
    RunPrinting(L, cases);
}

// A function at 4.0's limit of locals compares as one below it, with or without its own read
// of the guard (for which 5.1 has no room at the limit).
TEST_F(Lua4Test, FunctionsAtTheLimitOfLocalsCompare)
{
    for (int locals : { 199, 200 }) {
        std::string chunk = "function f(a)\n  local v2";
        for (int i = 3; i <= locals; ++i)
            chunk += ", v" + std::to_string(i);
        chunk += "\n  while a < 0 do a = a + 1 end\n  if a > 5 then return nil end\n  return a < 2\nend\n"
                 "print(f(1), f(3), f(-2))";
        EXPECT_EQ(Run(chunk.c_str()), "1\tnil\t1\n") << locals;
    }
}

// The chunk that sets the first "lt" method compares by it at once, with no function of its
// own that shares its guard.
TEST_F(Lua4Test, TheChunkThatSetsTheFirstLtMethodComparesByIt)
{
    EXPECT_EQ(Run("T = newtag() t = settag({}, T) settagmethod(T, 'lt', function(a, b) return 1 end)"
                  " print(t < 5, 5 <= t)"),
        "1\tnil\n");
}

// `around' with `n' levels of `open' ... `close' around `inner' where it has `@'.
std::string Nested(const char* around, const char* open, const char* inner, const char* close, int n)
{
    std::string nest;
    for (int i = 0; i < n; ++i)
        nest += open;
    nest += inner;
    for (int i = 0; i < n; ++i)
        nest += close;
    std::string chunk = around;
    return chunk.replace(chunk.find('@'), 1, nest);
}

// The limits of 5.1's compiler that the README and docs/lua.md give, each counted: the deepest
// chunk of its shape loads (run from C, as a script is), one level deeper is refused with 5.1's
// message at the script's line.
TEST_F(Lua4Test, NestingLoadsAsDeepAsTheDocumentsSay)
{
    const char kLevels[] = "1: chunk has too many syntax levels";
    const char kComplex[] = "1: function or expression too complex";
    struct Case {
        const char* around; // the chunk, the nesting at `@'
        const char* open; // each level's text before the innermost, and after it
        const char* inner;
        const char* close;
        int deepest;
        const char* refusal;
    } cases[] = {
        // arithmetic, `and', `or', `==', `~=' whose right operand is in parentheses
        { "return @", "1 + (", "1", ")", 99, kLevels },
        { "return @", "1 and (", "1", ")", 99, kLevels },
        { "return @", "1 or (", "1", ")", 99, kLevels },
        { "return @", "1 == (", "1", ")", 98, kLevels },
        { "x = @", "1 ~= (", "1", ")", 98, kLevels },
        // functions
        { "return @", "function() return ", "1", " end", 99, kLevels },
        // for loops: in the main chunk or a block of it, the text written for 5.1's limits
        // (four levels a loop); in a function, the usual text (four locals a loop)
        { "@", "for i = 1, 0 do ", "", " end", 48, kLevels },
        { "do @ end", "for i = 1, 0 do ", "", " end", 48, kLevels },
        { "function f() @ end", "for i = 1, 0 do ", "", " end", 50, kLevels },
        { "@", "for k, v in {} do ", "", " end", 49, kLevels },
        // a call after an argument: 4.0's own limit too; a constructor after an item
        { "@", "f(1, ", "1", ")", 124, kComplex },
        { "x = @", "f(1, ", "1", ")", 124, kComplex },
        { "return @", "f(1, ", "1", ")", 123, kComplex },
        { "x = @", "{1, ", "1", "}", 122, kComplex },
        // calls; `<', `..', `^', `-' of a right operand in parentheses; any operator's left
        // operand in parentheses; `not'
        { "return @", "f(", "1", ")", 197, kLevels },
        { "return @", "1 < (", "1", ")", 197, kLevels },
        { "return @", "1 .. (", "1", ")", 197, kLevels },
        { "return @", "1 ^ (", "1", ")", 197, kLevels },
        { "return @", "-(", "1", ")", 197, kLevels },
        { "return @", "(", "1", " + 1)", 197, kLevels },
        { "return @", "(", "1", " == 1)", 197, kLevels },
        { "return @", "(", "1", " ~= 1)", 197, kLevels },
        { "return @", "(", "1", " < 1)", 197, kLevels },
        { "return @", "(", "1", " or 1)", 197, kLevels },
        { "return @", "(", "1", " .. 1)", 197, kLevels },
        { "x = @", "not ", "1", "", 197, kLevels },
        { "if @ then end", "not (", "1", ")", 197, kLevels },
        { "x = @", "not (", "1", ")", 196, kLevels },
        // an order comparison whose left operand is a comparison in parentheses
        { "return @", "(", "1", " == nil < 1)", 98, kLevels },
        // parentheses alone, constructors, indexes, `-', a chain of `..'
        { "return @", "(", "1", ")", 198, kLevels },
        { "return @", "{", "", "}", 198, kLevels },
        { "return @", "t[", "1", "]", 198, kLevels },
        { "return @", "- ", "1", "", 198, kLevels },
        { "return @", "1 .. ", "1", "", 198, kLevels },
        // blocks
        { "@", "do ", "", " end", 199, kLevels },
        { "@", "if 1 then ", "", " end", 199, kLevels },
        { "@", "while nil do ", "", " end", 199, kLevels },
        // a `do' around takes one level, a function two, but one of arithmetic whose right
        // operand is in parentheses (the for loops above: a `do' takes none, a function gives
        // them two more)
        { "do return @ end", "(", "1", " + 1)", 196, kLevels },
        { "function f() return @ end", "(", "1", " + 1)", 195, kLevels },
        { "function f() return @ end", "1 + (", "1", ")", 98, kLevels },
    };
    Run("function f(...) return 1 end t = {}");
    for (const Case& c : cases) {
        SCOPED_TRACE(Nested(c.around, c.open, "...", c.close, 1));
        const std::string deepest = Nested(c.around, c.open, c.inner, c.close, c.deepest);
        EXPECT_NE(lua_dostring(L, deepest.c_str()), LUA_ERRSYNTAX) << (LogLines().empty() ? "" : LogLines().back());
        Lua4Capture::LogLines().clear();
        const std::string deeper = Nested(c.around, c.open, c.inner, c.close, c.deepest + 1);
        EXPECT_EQ(lua_dostring(L, deeper.c_str()), LUA_ERRSYNTAX);
        ASSERT_FALSE(LogLines().empty());
        EXPECT_NE(LogLines().back().find(c.refusal), std::string::npos) << LogLines().back();
        lua_settop(L, 0);
        Lua4Capture::LogLines().clear();
    }
}

TEST_F(Lua4Test, AnErrorOutsideAnyProtectedCallThrowsTheIntegerZero)
{
    Run(kCollectMessages);
    lua_pushnil(L);
    lua_pushstring(L, "field");
    int caught = -1;
    try {
        lua_gettable(L, -2);
    } catch (int e) {
        caught = e;
    }
    EXPECT_EQ(caught, 0);
    ASSERT_EQ(LogLines().size(), 2u);
    EXPECT_EQ(LogLines()[0], kHeader);
    EXPECT_EQ(LogLines()[1], "attempt to index a nil value");
    std::vector<std::string> expected { "attempt to index a nil value", kUnrecoverable };
    EXPECT_EQ(Messages(L), expected);
    // The state goes on.
    lua_settop(L, 0);
    EXPECT_EQ(Run("print(1 + 1)"), "2\n");
}

TEST_F(Lua4Test, LuaErrorOutsideACallThrowsAndInsideACallEndsIt)
{
    EXPECT_THROW(lua_error(L, "direct"), int);
    lua_register(L, "fail", [](lua_State* S) -> int {
        lua_error(S, "from C");
        return 0;
    });
    LogLines();
    Lua4Capture::LogLines().clear();
    EXPECT_EQ(lua_dostring(L, "fail()"), LUA_ERRRUN);
    ASSERT_EQ(LogLines().size(), 2u);
    EXPECT_EQ(LogLines()[1], "from C");
}

TEST_F(Lua4Test, LuaCallReturnsResultsOrAStatusWithNothingLeft)
{
    Run("function twice(x) return x * 2, x end function broken() return nil + 1 end");
    lua_pushnumber(L, 99);
    lua_getglobal(L, "twice");
    lua_pushnumber(L, 21);
    EXPECT_EQ(lua_call(L, 1, LUA_MULTRET), 0);
    ASSERT_EQ(lua_gettop(L), 3);
    EXPECT_EQ(lua_tonumber(L, 2), 42);
    lua_settop(L, 1);
    lua_getglobal(L, "broken");
    lua_pushnumber(L, 1);
    EXPECT_EQ(lua_call(L, 1, 1), LUA_ERRRUN);
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(lua_tonumber(L, 1), 99);
}

TEST_F(Lua4Test, AFailingErrorHandlerGivesTheErrorHandlingStatus)
{
    Run("_ERRORMESSAGE = function(m) error('again') end");
    EXPECT_EQ(lua_dostring(L, "error('first')"), LUA_ERRERR);
    ASSERT_EQ(LogLines().size(), 4u);
    EXPECT_EQ(LogLines()[1], "first");
    EXPECT_EQ(LogLines()[3], "again");
    Run("_ERRORMESSAGE = nil");
    EXPECT_EQ(lua_dostring(L, "error('third')"), LUA_ERRRUN);
}

TEST_F(Lua4Test, PrecompiledChunksRunAndBadOnesAreRefused)
{
    // A bad 4.0 chunk is a syntax error with the loader's message, which names the chunk.
    const char lua40[] = "\033Lua\x40\x01\x04\x04\x04";
    EXPECT_EQ(lua_dobuffer(L, lua40, sizeof lua40 - 1, "=compiled"), LUA_ERRSYNTAX);
    ASSERT_EQ(LogLines().size(), 2u);
    EXPECT_EQ(LogLines()[1], "unexpected end of file in `=compiled'");
    EXPECT_NE(Console().find("error: unexpected end of file in `=compiled'"), std::string::npos) << Console();
    // A whole, well-formed 4.0 chunk runs.
    KitLua4Function f;
    f.strings = { "X" };
    f.code = { "PUSHINT 1", "SETGLOBAL 0", "END" };
    std::vector<uint8_t> chunk = KitLua4WriteChunk(f);
    EXPECT_EQ(lua_dobuffer(L, reinterpret_cast<const char*>(chunk.data()), chunk.size(), "@x.luac"), 0);
    lua_getglobal(L, "X");
    EXPECT_EQ(lua_tonumber(L, -1), 1);
    // dostring takes chunks too, as Lua 4.0 does.
    lua_pushlstring(L, reinterpret_cast<const char*>(chunk.data()), chunk.size());
    lua_setglobal(L, "compiled");
    EXPECT_EQ(Run("X = nil dostring(compiled) print(X) print(dostring(strsub(compiled, 1, 30), '=cut'))"),
        "1\nerror: unexpected end of file in `=cut'\nstack traceback:\n   1:  function `dostring' [C]\n"
        "   2:  main of string \"X = nil dostring(compiled) print(X) print(d...\" at line 1\nnil\tsyntax error\n");
}

TEST_F(Lua4Test, DofileReadsThroughTheLoaderAndNamesTheChunkAfterTheFile)
{
    Lua4SetFileLoader([](const char* name, std::string& contents) {
        if (strcmp(name, "scp\\Test.scp") != 0)
            return false;
        contents = "#!first line skipped\nX = 1\nerror('line three')";
        return true;
    });
    EXPECT_EQ(lua_dofile(L, "missing.scp"), LUA_ERRFILE);
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(lua_dofile(L, "scp\\Test.scp"), LUA_ERRRUN);
    ASSERT_EQ(LogLines().size(), 2u);
    EXPECT_EQ(LogLines()[1], "line three");
    lua_getglobal(L, "X");
    EXPECT_EQ(lua_tonumber(L, -1), 1);
}

// Without the engine's loader, dofile reads scripts under the program's folder by
// the rules of the layer's file functions, and only regular files of a sane size.
TEST_F(Lua4Test, DofileWithoutALoaderStaysInTheProgramsFolder)
{
    kit::TempFolder temp;
    std::string game = temp.Path() + "/game/";
    OsSetModuleFileName((game + "morvane").c_str());
    kit::WriteHostFile(temp.Make("game/Scp/Inside.lua"), "RAN = (RAN or 0) + 1");
    kit::WriteHostFile(temp.Make("outside.lua"), "RAN = 100");
    kit::WriteHostFile(temp.Make("game/Scp/Linked/keep"), "");
    ASSERT_EQ(symlink("/dev/zero", (game + "zero.lua").c_str()), 0);
    std::string huge = temp.Make("game/huge.lua");
    kit::WriteHostFile(huge, "RAN = 1000");
    ASSERT_EQ(truncate(huge.c_str(), 65 << 20), 0); // sparse: costs no disc
    ASSERT_EQ(symlink((temp.Path() + "/outside.lua").c_str(), (game + "Scp/Linked/Kept.lua").c_str()), 0);

    struct Case {
        const char* name;
        int status; // of lua_dofile
        int ran; // RAN afterwards
        const char* line; // the log line, or "" for none
    } cases[] = {
        { "Scp/Inside.lua", 0, 1, "" },
        { "scp\\INSIDE.lua", 0, 2, "" }, // the engine's names: backslashes, any case
        { "Scp/Linked/Kept.lua", 0, 100, "" }, // links are followed
        { "Scp/Missing.lua", LUA_ERRFILE, 100, "" },
        { "../outside.lua", LUA_ERRFILE, 100, "Erreur ( Lua \\ dofile ) : Nom de fichier refus\xE9 : ../outside.lua" },
        { "Scp\\..\\..\\outside.lua", LUA_ERRFILE, 100, "Nom de fichier refus" },
        { "/etc/passwd", LUA_ERRFILE, 100, "Nom de fichier refus" },
        { "\\etc\\passwd", LUA_ERRFILE, 100, "Nom de fichier refus" },
        { "C:\\autoexec.bat", LUA_ERRFILE, 100, "Nom de fichier refus" },
        { "|ls", LUA_ERRFILE, 100, "Nom de fichier refus" },
        { "Scp", LUA_ERRFILE, 100, "Erreur ( Lua \\ dofile ) : Pas un fichier : Scp" },
        { "zero.lua", LUA_ERRFILE, 100, "Pas un fichier" },
        { "huge.lua", LUA_ERRFILE, 100, "Erreur ( Lua \\ dofile ) : Fichier trop grand : huge.lua" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lua4Capture::LogLines().clear();
        EXPECT_EQ(lua_dofile(L, c.name), c.status);
        lua_getglobal(L, "RAN");
        EXPECT_EQ(lua_tonumber(L, -1), c.ran);
        lua_settop(L, 0);
        if (!*c.line) {
            EXPECT_TRUE(LogLines().empty());
        } else {
            ASSERT_EQ(LogLines().size(), 1u);
            EXPECT_NE(LogLines()[0].find(c.line), std::string::npos) << LogLines()[0];
        }
    }
    // The script function refuses the same way.
    Lua4Capture::LogLines().clear();
    EXPECT_EQ(Run("print(dofile('../outside.lua'))"), "nil\tfile error\n");
    ASSERT_EQ(LogLines().size(), 1u);
    OsSetModuleFileName(nullptr);
}

// exit's code may be left out, but a nil given is checked as any other value: exit(nil) is
// refused, and the program goes on (in a child process, which a wrong exit would end).
TEST_F(Lua4Test, ExitRefusesANilCode)
{
    EXPECT_EXIT(
        {
            lua_dostring(L, "call(exit, {nil; n = 1}, 'x', function(m) write(m) end)");
            std::_Exit(Console() == "bad argument #1 to `exit' (number expected, got nil)" ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "");
}

// A C function's optional arguments, read through the C interface, follow the libraries'
// rule: the default only when absent, a nil given checked as any other value.
TEST_F(Lua4Test, TheCInterfacesOptionalArgumentsTakeNilAsGiven)
{
    lua_register(L, "opt", [](lua_State* S) -> int {
        size_t len = 0;
        std::string s = luaL_opt_lstr(S, 1, "def", &len);
        double n = luaL_opt_number(S, 2, 7);
        int i = luaL_opt_int(S, 3, 8);
        lua_pushstring(S, (s + ":" + std::to_string(len)).c_str());
        lua_pushnumber(S, n);
        lua_pushnumber(S, i);
        return 3;
    });
    Run("_ERRORMESSAGE = function(m) print(m) end");
    struct Case {
        const char* call;
        const char* printed;
    } cases[] = {
        { "print(opt())", "def:3\t7\t8\n" },
        { "print(opt('ab', '2', 3.5))", "ab:2\t2\t3\n" },
        { "print(opt(12))", "12:2\t7\t8\n" },
        { "print(opt(nil))", "bad argument #1 to `opt' (string expected, got nil)\n" },
        { "print(opt('a', nil))", "bad argument #2 to `opt' (number expected, got nil)\n" },
        { "print(opt('a', 1, nil))", "bad argument #3 to `opt' (number expected, got nil)\n" },
        { "print(opt('a', '0x'))", "bad argument #2 to `opt' (number expected, got string)\n" },
    };
    for (const Case& c : cases) {
        Lua4Capture::Console().clear();
        lua_dostring(L, c.call);
        EXPECT_EQ(Console(), c.printed) << c.call;
    }
}

std::vector<int> g_lines;
std::vector<std::string> g_events;

TEST_F(Lua4Test, HooksSeeTheScriptsOwnLines)
{
    g_lines.clear();
    g_events.clear();
    lua_setlinehook(L, [](lua_State* S, lua_Debug* ar) {
        lua_Debug here;
        ASSERT_TRUE(lua_getstack(S, 0, &here));
        ASSERT_TRUE(lua_getinfo(S, "S", &here));
        if (strcmp(here.source, "@hooked") == 0)
            g_lines.push_back(ar->currentline);
    });
    lua_setcallhook(L, [](lua_State* S, lua_Debug* ar) { g_events.push_back(ar->event); });
    const char* script = "local t = {a = 1}\n"
                         "for k, v in t do\n"
                         "  x = (v < 2)\n"
                         "end\n"
                         "f = function(a)\n"
                         "  return %t.a + a\n"
                         "end\n"
                         "y = f(1)\n";
    EXPECT_EQ(lua_dobuffer(L, script, strlen(script), "@hooked"), 0);
    lua_setlinehook(L, nullptr);
    lua_setcallhook(L, nullptr);
    // The loop steps on the line of its body (no line 2 again); a function expression counts
    // on the line of its `end`, where it is made.
    std::vector<int> expected { 1, 2, 3, 7, 8, 6 };
    EXPECT_EQ(g_lines, expected);
    // The chunk and f: the layer's own functions (the table loop, the comparison, the
    // constructor, the upvalue's wrapper) stand for operations, not calls.
    std::vector<std::string> events { "call", "call", "return", "return" };
    EXPECT_EQ(g_events, events);
}

TEST_F(Lua4Test, TheFirstLineSeenIsTheFirstStatements)
{
    g_lines.clear();
    lua_setlinehook(L, [](lua_State* S, lua_Debug* ar) { g_lines.push_back(ar->currentline); });
    const char* script = "-- a header comment\n"
                         "\n"
                         "x = 1\n"
                         "y = 2\n";
    EXPECT_EQ(lua_dobuffer(L, script, strlen(script), "@first"), 0);
    lua_setlinehook(L, nullptr);
    std::vector<int> expected { 3, 4 };
    EXPECT_EQ(g_lines, expected);
    // A chunk of comments only still runs.
    EXPECT_EQ(lua_dostring(L, "-- nothing"), 0);
}

// The line events of a chunk run as "@case": its own lines, its functions' included.
std::vector<int> LinesOfCase(lua_State* L, const char* chunk)
{
    g_lines.clear();
    lua_setlinehook(L, [](lua_State* S, lua_Debug* ar) {
        lua_Debug here;
        ASSERT_TRUE(lua_getstack(S, 0, &here));
        ASSERT_TRUE(lua_getinfo(S, "S", &here));
        if (strcmp(here.source, "@case") == 0)
            g_lines.push_back(ar->currentline);
    });
    EXPECT_EQ(lua_dobuffer(L, chunk, strlen(chunk), "@case"), 0) << chunk << "\n" << Lua4Capture::Console();
    lua_setlinehook(L, nullptr);
    return g_lines;
}

// A chunk and the line events real 4.0.1 reports for it.
struct LineCase {
    std::string what;
    std::string chunk;
    std::vector<int> events;
};

// The events of each case, before and after an "lt" tag method is set (4.0's code is the same
// either way, where the layer's order comparisons are 5.1's own only before).
void ExpectLinesWithAndWithoutAnLtMethod(lua_State* L, const std::vector<LineCase>& cases)
{
    for (bool method : { false, true }) {
        if (method) {
            ASSERT_EQ(lua_dostring(L, "settagmethod(newtag(), 'lt', function(a, b) return 1 end)"), 0);
        }
        for (const LineCase& c : cases)
            EXPECT_EQ(LinesOfCase(L, c.chunk.c_str()), c.events) << c.what << (method ? " (an \"lt\" method set)" : "");
    }
}

// The line events of chunks whose code 4.0 makes in another order than 5.1, as real 4.0.1
// reports them (the chunk's own lines, the functions' included).
TEST_F(Lua4Test, LineEventsFollowWhere40MakesItsCode)
{
    struct Case {
        const char* what;
        const char* chunk;
        std::vector<int> events;
    } cases[] = {
        // code before a function's first instruction of 5.1: a local before an operator, the
        // nil of a local without a value
        { "local before an operator", "function f(a)\n  local r = a +\n    1\n  return r\nend\nreturn f(1)",
            { 5, 6, 2, 3, 4 } },
        { "local without a value", "function f(a)\n  local x\n  return 1\nend\nreturn f(1)", { 4, 5, 2, 3 } },
        // an order or power helper is no code of 4.0: the test is where its operator is
        { "comparison over lines", "function f(a)\n  local z = 0\n  if a\n    > 1 then z = 2 end\n  return z\nend\nreturn f(2)",
            { 6, 7, 2, 4, 5 } },
        { "power over lines", "function f(z)\n  local r = z\n    ^ 2\n  return r\nend\nreturn f(3)", { 5, 6, 3, 4 } },
        { "while over lines",
            "function f(a)\n  local n = 0\n  while a\n    <= 3 do a = a + 1 n = n + 1 end\n  return n\nend\nreturn f(1)",
            { 6, 7, 2, 4, 4, 4, 4, 5 } },
        // what follows a `)' alone on a line is made after the call
        { "store after a call closed on a later line",
            "function id(x) return x end\nfunction f()\n  local t = {}\n  t.x = id(5\n  )\n  return t.x\nend\nreturn f()",
            { 1, 7, 8, 3, 4, 5, 1, 6 } },
        { "return of a call in parentheses",
            "function id(x) return x end\nfunction f(a)\n  return (id(a)\n  )\nend\nreturn f(7)", { 1, 5, 6, 3, 1 } },
        // a string has the line where it ends, and 4.0 pushes it before it reads it
        { "long string", "function f()\n  local s = \"x\" .. [[a\nb]]\n  return s\nend\nreturn f()", { 5, 6, 2, 3, 4 } },
        { "long string in a constructor",
            "function f()\n  local t = {x = 1,\n    y = 2; \"s\",\n    [[long\n]], 3}\n  return getn(t)\nend\nreturn f()",
            { 7, 8, 2, 3, 5, 6 } },
        { "string continued on the next line", "function f()\n  local s = \"a\\\nb\"\n  return strlen(s)\nend\nreturn f()",
            { 5, 6, 2, 4 } },
        { "string alone on a later line", "function f()\n  local s =\n    \"x\"\n  return s\nend\nreturn f()", { 5, 6, 2, 4 } },
        { "nil alone on a later line", "function f()\n  local s =\n    nil\n  return s\nend\nreturn f()", { 5, 6, 2, 4 } },
        { "string stored on a later line", "function f()\n  x =\n    \"s\"\n  return x\nend\nreturn f()", { 5, 6, 2, 3, 4 } },
        { "string argument before a `)' on a later line", "function f()\n  return strlen(\"x\",\n    \"y\"\n  )\nend\nreturn f()",
            { 5, 6, 2, 4 } },
        // 4.0 pushes a local key, a local table and a field's name where it reads them
        { "local key", "function f()\n  local k = 1\n  local x = T[\n    k]\n    + 1\n  return x\nend\nT = {5}\nreturn f()",
            { 7, 8, 9, 2, 3, 4, 5, 6 } },
        { "local table and key", "function f()\n  local t, k = {5}, 1\n  local x = t[k]\n    + 1\n  return x\nend\nreturn f()",
            { 6, 7, 2, 3, 4, 5 } },
        { "field of a local", "function f()\n  local t = {y = 5}\n  local x = t.y\n    + 1\n  return x\nend\nreturn f()",
            { 6, 7, 2, 3, 4, 5 } },
        { "local before a field's name", "function f()\n  local t = {y = 5}\n  local x = t.\n    y\n  return x\nend\nreturn f()",
            { 6, 7, 2, 3, 4, 5 } },
        // 4.0 pushes a number where it reads it, but for a test that it drops
        { "folded number", "function f()\n  local x = 1 +\n    2\n  return x\nend\nreturn f()", { 5, 6, 2, 3, 4 } },
        { "number tested by if", "function f()\n  local x = 0\n  if 1\n  then\n    x = 2\n  end\n  return x\nend\nreturn f()",
            { 8, 9, 2, 5, 7 } },
        { "number tested by and", "function f(x)\n  local y = 1\n    and x\n  return y\nend\nreturn f(4)", { 5, 6, 3, 4 } },
        { "nil compared on a later line",
            "function f(a)\n  local x = 0\n  if a ==\n    nil\n  then x = 1 end\n  return x\nend\nreturn f()",
            { 7, 8, 2, 3, 5, 6 } },
        // the wrapper that gives a function its upvalue's value is no function of 4.0
        { "function with an upvalue", "local t = {a = 1}\nf = function(a)\n  return %t.a + a\nend\nreturn f(1)", { 1, 4, 5, 3 } },
        // a chunk starts where its first code is
        { "chunk starting with a function", "function g()\nend\nreturn 2", { 2, 3 } },
        { "chunk starting with a constant test", "if 1 then\nx1 = 1\nend\nreturn x1", { 2, 4 } },
    };
    // The same with a call hook set too: calls are followed then, and each function's start
    // is not told by its first line.
    for (bool withCallHook : { false, true })
        for (const Case& c : cases) {
            if (withCallHook)
                lua_setcallhook(L, [](lua_State*, lua_Debug*) {});
            std::vector<int> lines = LinesOfCase(L, c.chunk);
            lua_setcallhook(L, nullptr);
            EXPECT_EQ(lines, c.events) << c.what << (withCallHook ? " (with a call hook)" : "");
        }
    // 4.0 defines a function statement where `function' is, a function expression where its
    // parameters open
    const char* defined = "function f2\n  () end\nT = {}\nfunction T:\n  f5() end\nfunction T.f6\n  (a, b) return a end\n"
                          "local f7 = function\n  () end\n"
                          "write(getinfo(f2, 'S').linedefined, getinfo(T.f5, 'S').linedefined, "
                          "getinfo(T.f6, 'S').linedefined, getinfo(f7, 'S').linedefined)";
    Lua4Capture::Console().clear();
    EXPECT_EQ(lua_dostring(L, defined), 0) << Console();
    EXPECT_EQ(Console(), "1469");
}

// The line events of functions whose order comparisons are 5.1's own while no "lt" tag
// method is set, as real 4.0.1 reports them, before and after such a method is set (4.0's code
// is the same either way): the read of the comparisons' guard reports no line of its own, a
// jump after a comparison that ends a condition runs and reports its line, and a comparison is
// tested on its own line, whatever closes it on a later one.
TEST_F(Lua4Test, LineEventsOfNativeComparisonsHoldWithAndWithoutAnLtMethod)
{
    // `break' alone on the line after an `if' whose condition is `test', and after an
    // `until' whose condition is `test': 4.0 folds parentheses and negations into the
    // comparison's jump, so each form reports what the plain comparison does
    // (`Nil' is nil: its test jumps past the break, on the first pass)
    auto breakAfterIf = [](const std::string& test, std::vector<int> events = { 10, 11, 2, 4, 5, 4, 5, 4, 5, 6, 9 }) {
        return LineCase { "break alone on the line after if " + test,
            "function f(a)\n  local n = 0\n  while 1 do\n    n = n + 1\n    if " + test
                + " then\n      break\n    end\n  end\n  return n\nend\nreturn f(2)",
            std::move(events) };
    };
    auto breakAfterUntil = [](const std::string& test) {
        return LineCase { "break after until " + test,
            "function f(a)\n  local n = 0\n  while 1 do\n    repeat n = n + 1 until " + test
                + "\n    break\n  end\n  return n\nend\nreturn f(2)",
            { 8, 9, 2, 4, 5, 7 } };
    };
    ExpectLinesWithAndWithoutAnLtMethod(L, {
        { "first statement over two lines",
            "function f(a, b)\n  if a ==\n     1 then return 10 end\n  if a > b then return 20 end\n  return 30\nend\n"
            "return f(5, 9)",
            { 6, 7, 2, 3, 4, 5 } },
        { "for loop first", "function f(a)\n  for i = 1, 2 do a = a + i end\n  while a > 10 do a = a - 5 end\n  return a\nend\n"
                            "return f(7)",
            { 5, 6, 2, 2, 3, 4 } },
        { "break and end on the line after the test",
            "function f(a)\n  local n = 0\n  while 1 do\n    n = n + 1\n    if n >= a then\n      break end\n  end\n"
            "  return n\nend\nreturn f(2)",
            { 9, 10, 2, 4, 5, 4, 5, 6, 8 } },
        breakAfterIf("n > a"),
        breakAfterIf("(n > a)"),
        breakAfterIf("not (n <= a)"),
        breakAfterIf("(not not (n > a))"),
        // the whole condition in parentheses, its `and' or `or' ending in the comparison, negated
        // or not
        breakAfterIf("(a and n > a)"),
        breakAfterIf("((n or a) and (n > a))"),
        breakAfterIf("not (a and n <= a)"),
        breakAfterIf("not (Nil or not (n > a))"),
        breakAfterIf("not (Nil and n <= a)", { 10, 11, 2, 4, 5, 9 }),
        breakAfterIf("(a or n > a)", { 10, 11, 2, 4, 5, 9 }),
        breakAfterUntil("n < a"),
        breakAfterUntil("not (n >= a)"),
        breakAfterUntil("(a and n < a)"),
        // a `)' or `and' on a later line than the comparison
        { "not ( and ) on the lines around the comparison",
            "function f(a)\n  local n = 0\n  while 1 do\n    n = n + 1\n    if not (\n      n < a\n    ) then break end\n  end\n"
            "  return n\nend\nreturn f(2)",
            { 10, 11, 2, 4, 6, 4, 6, 7, 9 } },
        { "( and ) on the lines around the comparison",
            "function f(a)\n  local n = 0\n  if (\n    n >= a\n  ) then n = 5 end\n  return n\nend\nreturn f(1)", { 7, 8, 2, 4, 6 } },
        { ") and on the line after the comparison",
            "function f(a)\n  local n = 0\n  if (n >= a\n  ) and n then n = 5 end\n  return n\nend\nreturn f(1)", { 6, 7, 2, 3, 5 } },
        { "break after an until's test on its line",
            "function f(a)\n  local n = 0\n  while 1 do\n    repeat n = n + 1 until n < a break\n  end\n  return n\nend\n"
            "return f(2)",
            { 7, 8, 2, 4, 6 } },
    });
}

// 4.0 drops the locals a block declared by an instruction of its own at the block's end, on
// the line of its last token, and those declared inside a loop before a `break' leaves it (a for
// loop's variables among them). The line events of such blocks as real 4.0.1 reports them, with
// and without an "lt" method: that line is reported, and jumps to the block's end or to a
// `break' run that instruction rather than going on to where the jump after it goes.
TEST_F(Lua4Test, LinesOfTheEndOfABlockWithLocals)
{
    ExpectLinesWithAndWithoutAnLtMethod(L, {
        { "while: an `if' last",
            "function f(a)\n  local n = 0\n  while n < a do\n    n = n + 1\n    local x = n\n    if x == 100 then\n      n = 0\n"
            "    end\n  end\n  return n\nend\nreturn f(2)",
            { 11, 12, 2, 3, 4, 5, 6, 8, 3, 4, 5, 6, 8, 3, 10 } },
        { "while: an `if' with `else' last",
            "function f(a)\n  local n = 0\n  while n < 2 do\n    n = n + 1\n    local x = n\n    if x == 1 then\n      a = a + 1\n"
            "    else\n      a = a + 2\n    end\n  end\n  return a\nend\nreturn f(0)",
            { 13, 14, 2, 3, 4, 5, 6, 7, 10, 3, 4, 5, 6, 9, 10, 3, 12 } },
        { "while: a `while' last",
            "function f(a)\n  local n = 0\n  while n < 2 do\n    n = n + 1\n    local x = n\n    while x < 2 do\n      x = x + 1\n"
            "    end\n  end\n  return n\nend\nreturn f(0)",
            { 11, 12, 2, 3, 4, 5, 6, 7, 6, 8, 3, 4, 5, 6, 8, 3, 10 } },
        { "repeat",
            "function f(a)\n  local n = 0\n  repeat\n    n = n + 1\n    local x = n\n    if x == 1 then\n      a = a + 1\n    end\n"
            "  until n >= 2\n  return a\nend\nreturn f(0)",
            { 11, 12, 2, 4, 5, 6, 7, 8, 9, 4, 5, 6, 8, 9, 10 } },
        { "do", "function f(a)\n  do\n    local x = a\n    if x == 1 then\n      a = 2\n    end\n  end\n  return a\nend\nreturn f(1)",
            { 9, 10, 3, 4, 5, 6, 8 } },
        { "the `then' part before `else'",
            "function f(a)\n  if a then\n    local x = a\n    if x == 1 then\n      a = 2\n    end\n  else\n    a = 3\n  end\n"
            "  return a\nend\nreturn f(5)",
            { 11, 12, 2, 3, 4, 6, 10 } },
        { "break after `or' in a for loop",
            "function f(a)\n  for i = 1, 3 do\n    if a or i == 2 then\n      break\n    end\n  end\n  return a\nend\nreturn f(1)",
            { 8, 9, 2, 3, 4, 7 } },
        { "break after `or' and an `if' last in a while loop",
            "function f(a)\n  local n = 0\n  while 1 do\n    local m = n + 1\n    n = m\n    if a or n == 2 then\n      break\n"
            "    end\n  end\n  return n\nend\nreturn f()",
            { 11, 12, 2, 4, 5, 6, 8, 4, 5, 6, 7, 10 } },
    });
}

// 4.0 makes the same code for `not (a <= b)' as for `a > b' (the negation turns the
// comparison's jump round), and none for parentheses: a condition written either way reports
// the same lines, before whatever follows it, with and without an "lt" method.
TEST_F(Lua4Test, ANegatedComparisonReportsTheLinesOfItsOpposite)
{
    // `@' stands for the condition
    const char* const shapes[] = {
        "function f(a)\n  local n = 0\n  while 1 do\n    n = n + 1\n    if @ then\n      break\n    end\n  end\n"
        "  return n\nend\nreturn f(2)",
        "function f(a)\n  local n = 0\n  while n < 3 do\n    n = n + 1\n    if @ then\n    else\n      a = a + 1\n"
        "    end\n  end\n  return a\nend\nreturn f(1)",
        "function f(a)\n  local n = 0\n  while n < 3 do\n    n = n + 1\n    if @ then\n    elseif n then\n"
        "      a = a + 1\n    end\n  end\n  return a\nend\nreturn f(1)",
        "function f(a)\n  local n = 0\n  while n < 3 do\n    n = n + 1\n    if @ then\n    end\n  end\n"
        "  return n\nend\nreturn f(1)",
        "function f(a)\n  local n = 0\n  while @ do\n    break\n  end\n  return n\nend\nreturn f(1)",
        "function f(a)\n  local n = 0\n  while 1 do\n    repeat n = n + 1 until @\n    break\n  end\n"
        "  return n\nend\nreturn f(2)",
        "function f(a)\n  local n = 0\n  if n and @ then\n    n = 5\n  end\n  return n\nend\nreturn f(-1)",
    };
    const std::pair<const char*, const char*> forms[] = {
        { "n > a", "not (n <= a)" },
        { "n >= a", "not (n < a)" },
        { "n < a", "(not not (n < a))" },
        { "n <= a", "not ((not (n <= a)))" },
    };
    auto with = [](std::string shape, const char* condition) {
        shape.replace(shape.find('@'), 1, condition);
        return shape;
    };
    for (bool method : { false, true }) {
        if (method) {
            ASSERT_EQ(lua_dostring(L, "settagmethod(newtag(), 'lt', function(a, b) return 1 end)"), 0);
        }
        for (const char* shape : shapes)
            for (const auto& [plain, negated] : forms) {
                const std::string a = with(shape, plain), b = with(shape, negated);
                EXPECT_EQ(LinesOfCase(L, a.c_str()), LinesOfCase(L, b.c_str()))
                    << b << (method ? " (an \"lt\" method set)" : "");
            }
    }
}

// A function goes on with the line hook it took when it started, whoever sets or removes
// the hook later, with calls followed (a call hook set) or not.
TEST_F(Lua4Test, EachFunctionKeepsTheLineHookItTookWhenItStarted)
{
    const char* hook = "function h(l) E = E .. l .. ' ' end E = ''\n";
    struct Case {
        const char* what;
        const char* chunk; // after `hook', from line 2
        const char* events;
    } cases[] = {
        { "set in a callee: its callers took none",
            "function inner() setlinehook(h) end\nfunction g()\n  local b = 2\nend\n"
            "function outer()\n  inner()\n  local a = 1\n  g()\nend\nouter()\nsetlinehook(nil)\nprint(E)",
            "4 5 " },
        { "removed in a callee: who took it calls no function any more",
            "function stop() setlinehook(nil) end\nfunction k()\n  local c = 3\nend\n"
            "function run()\n  local a = 1\n  stop()\n  local b = 2\n  k()\nend\nsetlinehook(h)\nrun()\nprint(E)",
            "7 8 2 " },
        { "set in a loop that jumps back to the function's first instruction",
            "function w(n)\n  while n > 0 do\n    if n == 2 then setlinehook(h) end\n    n = n - 1\n  end\n  return f(n)\nend\n"
            "function f(n)\n  return n\nend\nw(3)\nw(1)\nsetlinehook(nil)\nprint(E)",
            "10 3 4 5 3 7 10 " },
        { "left by an error, then another function at its level on the same line",
            "function bad()\n  local z = 1\n  error('x')\nend\nfunction good()\n  local y = 2\nend\n"
            "function quiet() end\nsetlinehook(h)\ncall(bad, {}, 'x', quiet) call(good, {})\nsetlinehook(nil)\nprint(E)",
            "3 4 9 7 8 " },
    };
    for (bool withCallHook : { false, true })
        for (const Case& c : cases) {
            if (withCallHook)
                lua_setcallhook(L, [](lua_State*, lua_Debug*) {});
            std::string printed = Run((std::string(hook) + c.chunk).c_str());
            lua_setcallhook(L, nullptr);
            EXPECT_EQ(printed, std::string(c.events) + "\n") << c.what << (withCallHook ? " (with a call hook)" : "");
        }
}

std::string g_lineText;

void CLineHook(lua_State*, lua_Debug* ar)
{
    g_lineText += std::to_string(ar->currentline) + " ";
}

// setlinehook for a debugger's C line hook: set with an argument, removed without.
template <lua_Hook hook>
int SetCLineHook(lua_State* L)
{
    lua_setlinehook(L, lua_gettop(L) >= 1 && !lua_isnil(L, 1) ? hook : nullptr);
    return 0;
}

// Shapes whose line events 4.0.1 gives as below (the scripts' lines from 3), through
// setlinehook and through a C line hook, with the line hook alone and beside a call hook: a
// loop first in a function jumps back to its first line; a function first with a loop called
// again and again by a C function, or from one line, where one call sets or removes the hook;
// items and arguments spread over lines.
TEST_F(Lua4Test, LoopsFirstCallsFromCAndSpreadLinesGive40sLinesUnderEveryHook)
{
    const std::string comparator = "CALLS = 0\nfunction cmp(a, b)\n  while a < 0 do a = a + 1 end\n  CALLS = CALLS + 1\n"
                                   "  if CALLS == 2 then setlinehook(rec) end\n  return a < b\nend\n";
    const std::string each = "CALLS = 0\nfunction each(i, v)\n  while v < 0 do v = v + 1 end\n  CALLS = CALLS + 1\n"
                             "  if CALLS == 2 then setlinehook(rec) end\nend\n";
    std::string afterSecond; // each of the 8 comparisons after the second
    for (int i = 0; i < 8; ++i)
        afterSecond += "5 6 7 8 ";
    struct Case {
        const char* what;
        std::string chunk;
        std::string events;
        // under a C hook where it differs: a function that removed it goes on calling the C
        // hook it took (removing the Lua hook leaves it nothing to call)
        std::string cEvents = "";
    } cases[] = {
        { "a loop on one line first in a function",
            "function f(a)\n  while a > 0 do a = a - 1 end\n  return a\nend\nsetlinehook(rec)\nf(3)\nsetlinehook()",
            "4 4 4 4 5 " },
        { "repeat first in a function, over lines",
            "function f(a)\n  repeat\n    a = a - 1\n  until a < 1\n  return a\nend\nsetlinehook(rec)\nf(2)\nsetlinehook()",
            "5 6 5 6 7 " },
        { "the hook set by sort's comparator", comparator + "local t = {5, 3, 4, 1, 2}\nsort(t, cmp)\nsetlinehook()",
            afterSecond },
        { "the hook set by foreachi's function", each + "foreachi({5, 3, 4, 1, 2}, each)\nsetlinehook()",
            "5 6 7 8 5 6 7 8 5 6 7 8 " },
        { "the hook set by foreach's function", each + "foreach({5, 3, 4, 1, 2}, each)\nsetlinehook()",
            "5 6 7 8 5 6 7 8 5 6 7 8 " },
        { "the hook set by gsub's function",
            "CALLS = 0\nfunction sub(s)\n  while CALLS < 0 do CALLS = CALLS + 1 end\n  CALLS = CALLS + 1\n"
            "  if CALLS == 2 then setlinehook(rec) end\n  return s\nend\ngsub(\"abcde\", \"%w\", sub)\nsetlinehook()",
            "5 6 7 8 5 6 7 8 5 6 7 8 " },
        { "the hook removed by foreachi's function",
            "CALLS = 0\nfunction each(i, v)\n  while v < 0 do v = v + 1 end\n  CALLS = CALLS + 1\n"
            "  if CALLS == 2 then setlinehook() end\nend\nsetlinehook(rec)\nforeachi({5, 3, 4, 1, 2}, each)\nsetlinehook()",
            "5 6 7 8 5 6 7 ", "5 6 7 8 5 6 7 8 " },
        { "the hook set by a call of a function called again from one line",
            "CALLS = 0\nfunction w(a)\n  while a < 0 do a = a + 1 end\n  CALLS = CALLS + 1\n"
            "  if CALLS == 2 then setlinehook(rec) end\n  return a\nend\nw(1) w(2) w(3) w(4)\nsetlinehook()",
            "5 6 7 8 5 6 7 8 " },
        { "a bracketed long string key over lines",
            "function f()\n  local t = {[ [[k\n]] ] = 1}\n  return 1\nend\nsetlinehook(rec)\nf()\nsetlinehook()", "4 5 6 " },
        { "a bracketed string key continued on the next line",
            "function f()\n  local t = {[ \"a\\\nb\" ] = 1}\n  return 1\nend\nsetlinehook(rec)\nf()\nsetlinehook()", "4 5 6 " },
        { "a local argument alone after a nested call's `)'",
            "function id(x) return x end\nfunction g(a)\n  local z = id(\n    id(a),\n    a\n  )\n  return z\nend\n"
            "setlinehook(rec)\ng(1)\nsetlinehook()",
            "5 6 3 7 8 3 9 " },
        { "a `}' alone after `return {'",
            "function g()\n  return {\n    1,\n    2\n  }\nend\nsetlinehook(rec)\ng()\nsetlinehook()", "4 5 6 7 " },
        // 4.0 reads the token after a name that begins a constructor's part (is it a field?)
        { "a name first in a list, the token after it on the next line",
            "function g(a)\n  return {\n    a\n  }, a\nend\nsetlinehook(rec)\ng(1)\nsetlinehook()", "4 6 " },
        { "a field's name after the first, `=' on the next line",
            "function g()\n  local t = {x = 1,\n    y\n    = 2}\n  return t.y\nend\nsetlinehook(rec)\ng()\nsetlinehook()",
            "4 5 6 7 " },
        // 4.0 fetches by a constant string where it pushes it
        { "a call through a string index closed on a later line",
            "function g()\n  local c = T[\n    \"k\"](\n  )\n  return c\nend\nT = {k = function() return 1 end}\n"
            "setlinehook(rec)\ng()\nsetlinehook()",
            "4 6 9 7 " },
    };
    Run("LIBSET = setlinehook");
    lua_register(L, "CSET", SetCLineHook<CLineHook>);
    for (bool cHook : { false, true })
        for (bool withCallHook : { false, true })
            for (const Case& c : cases) {
                g_lineText.clear();
                if (withCallHook)
                    lua_setcallhook(L, [](lua_State*, lua_Debug*) {});
                // two lines before the case's own
                const std::string prelude = std::string(cHook ? "setlinehook = CSET" : "setlinehook = LIBSET")
                    + " E = ''\nfunction rec(l) E = E .. l .. ' ' end\n";
                Run((prelude + c.chunk).c_str());
                lua_setcallhook(L, nullptr);
                lua_setlinehook(L, nullptr);
                lua_getglobal(L, "E");
                const std::string events = cHook ? g_lineText : lua_tostring(L, -1);
                lua_settop(L, 0);
                EXPECT_EQ(events, cHook && !c.cEvents.empty() ? c.cEvents : c.events) << c.what << (cHook ? " (a C line hook)" : "")
                                            << (withCallHook ? " (with a call hook)" : "");
            }
}

// A C line hook that hands each line to the script's own `hook', as a debugger written in C
// runs a handler of the script's.
void CallScriptHook(lua_State* L, lua_Debug* ar)
{
    lua_getglobal(L, "hook");
    lua_pushnumber(L, ar->currentline);
    lua_call(L, 1, 0);
}

// What scripts print as real 4.0.1 prints it, through setlinehook and through a C line hook,
// with the line hook alone and beside a call hook: a function's first lines before a loop
// (code of 4.0's that 5.1 makes none for, and a loop that jumps back after it), statements
// 5.1 makes no code for, and the locals getlocal sees at a function's first and last lines
// (where the locals of a function that gets an entry of its own begin and end).
TEST_F(Lua4Test, FirstLinesStatementsWithoutCodeAndLocalsAtTheEndsGive40sEventsUnderEveryHook)
{
    const std::string lines = "EV = \"\"\nfunction hook(line) EV = EV .. line .. \" \" end\n";
    // each line with the locals of the function it is in
    const std::string locals = "EV = \"\"\n"
                               "function hook(line)\n"
                               "  local s = line .. \"{\"\n"
                               "  local i = 1\n"
                               "  local n, v = getlocal(2, i)\n"
                               "  while n do\n"
                               "    s = s .. n .. \"=\" .. tostring(v) .. \" \"\n"
                               "    i = i + 1\n"
                               "    n, v = getlocal(2, i)\n"
                               "  end\n"
                               "  EV = EV .. s .. \"} \"\n"
                               "end\n";
    const std::string run = "setlinehook(hook)\n%s\nsetlinehook()\nprint(EV)\nEV = \"\"\n";
    auto runs = [&](std::initializer_list<const char*> calls) {
        std::string text;
        for (const char* call : calls) {
            std::string r = run;
            text += r.replace(r.find("%s"), 2, call);
        }
        return text;
    };
    struct Case {
        const char* what;
        std::string chunk;
        const char* printed;
    } cases[] = {
        { "a loop after the nils of locals first in a function",
            lines
                + "function a1(n)\n  local x, y\n  while n > 0 do\n    n = n - 1\n  end\n  return n\nend\n"
                  "function a2(n)\n  local x\n  repeat n = n - 1 until n <= 0\n  return n\nend\n"
                + runs({ "a1(2)", "a2(2)" }),
            "4 5 6 5 6 5 8 \n11 12 12 13 \n" },
        { "statements 5.1 makes no code for",
            lines + "function f(c)\n  c = c\n  return c\nend\nfunction g()\n  local x = nil\n  x = 1\n  return x\nend\n"
                + runs({ "f(1)", "g()" }),
            "4 5 \n8 9 10 \n" },
        { "a statement without code in a loop without code, in a function gsub calls",
            lines + "function rep(c)\n  repeat c = c until 1\n  return c\nend\n" + runs({ "gsub(\"ab\", \"%w\", rep)" }),
            "4 5 4 5 \n" },
        { "locals at a function's first and last lines",
            locals + "function f1(n)\n  local a, b\n  local c = 5\nend\n" + runs({ "f1(1)" }),
            "14{n=1 } 15{n=1 a=nil b=nil } 16{n=1 a=nil b=nil c=5 } \n" },
        { "a comparison returned after a line",
            lines + "function rr(n)\n  local c = 1\n  return n < c\nend\n" + runs({ "rr(0)", "rr(2)" }), "4 5 \n4 5 \n" },
        { "locals at the first and last lines of a function that compares",
            locals + "function f2(n)\n  local a, b\n  local c = n < 2\nend\n" + runs({ "f2(1)" }),
            "14{n=1 } 15{n=1 a=nil b=nil } 16{n=1 a=nil b=nil c=1 } \n" },
        { "locals at a comparison returned",
            locals + "function g3(n)\n  local a = n\n  return a < 2\nend\n" + runs({ "g3(1)" }), "14{n=1 } 15{n=1 a=1 } \n" },
        // the parameters of a function with an entry are seen from its first line; a local of
        // a block ends after the block's last instruction, one of a block that ends the
        // function before its END
        { "parameters at the first line of a function whose loop jumps back to its start",
            locals + "function w(n)\n  while n > 0 do n = n - 1 end\n  return n\nend\n" + runs({ "w(2)" }),
            "14{n=2 } 14{n=1 } 14{n=0 } 15{n=0 } \n" },
        { "a block's local on its last line, after locals first in the function",
            locals + "function g(n)\n  local k\n  do local z = n\n    k = z end\n  return k\nend\n" + runs({ "g(1)" }),
            "14{n=1 } 15{n=1 k=nil } 16{n=1 k=nil z=1 } 17{n=1 k=1 } \n" },
        { "a block ending the function: its local ends before the END",
            locals + "function h(n)\n  local a = 1\n  if n then local b = 2 end\nend\n" + runs({ "h(1)" }),
            "14{n=1 } 15{n=1 a=1 } 16{n=1 a=1 } \n" },
        { "a chunk's locals at its END",
            locals + runs({ "dostring(\"local q = 1\\nlocal r = 2\\n;\")" }), "1{} 2{q=1 } 3{q=1 r=2 } \n" },
        // code of 4.0's before a loop runs once, code at a loop's start on each turn
        { "a statement without code before a loop",
            lines + "function k(n)\n  local a = 1\n  n = n\n  while n > 0 do n = n - 1 end\n  return a\nend\n"
                + runs({ "k(2)" }),
            "4 5 6 6 6 7 \n" },
        { "a nil local before a loop first in a function",
            lines + "function b(n)\n  local x = nil\n  while n > 0 do n = n - 1 end\n  return n\nend\n" + runs({ "b(2)" }),
            "4 5 5 5 6 \n" },
        { "a statement without code first in a loop first in a function",
            lines + "function r(n)\n  repeat\n    n = (n)\n    n = n - 1\n  until n <= 0\n  return n\nend\n"
                + runs({ "r(2)" }),
            "5 6 7 5 6 7 8 \n" },
    };
    Run("LIBSET = setlinehook");
    lua_register(L, "CSET", SetCLineHook<CallScriptHook>);
    for (bool cHook : { false, true })
        for (bool withCallHook : { false, true })
            for (const Case& c : cases) {
                if (withCallHook)
                    lua_setcallhook(L, [](lua_State*, lua_Debug*) {});
                // on the script's first line, which keeps its lines
                const std::string chunk = (cHook ? "setlinehook = CSET " : "setlinehook = LIBSET ") + c.chunk;
                const std::string printed = Run(chunk.c_str());
                lua_setcallhook(L, nullptr);
                lua_setlinehook(L, nullptr);
                EXPECT_EQ(printed, c.printed) << c.what << (cHook ? " (a C line hook)" : "")
                                              << (withCallHook ? " (with a call hook)" : "");
            }
}

TEST_F(Lua4Test, LocalsAreSeenWithoutTheTranslationsOwn)
{
    lua_register(L, "inspect", [](lua_State* S) -> int {
        lua_Debug ar;
        lua_getstack(S, 1, &ar);
        std::string names;
        for (int i = 1; const char* name = lua_getlocal(S, &ar, i); ++i) {
            names += name;
            names += ' ';
            lua_pop(S, 1);
        }
        lua_pushstring(S, names.c_str());
        return 1;
    });
    EXPECT_EQ(Run("local a, b = 1, 2\nprint(inspect())\nfunction f(x, ...) local y = 1 return inspect() end\n"
                  "print(f(1, 2))"),
        "a b \nx arg y \n");
}

int g_udata = 0;

TEST_F(Lua4Test, UserDataKeepTheirValueAndTagAndUseTheTagsMethods)
{
    int tag = lua_newtag(L);
    lua_pushusertag(L, &g_udata, tag);
    lua_pushusertag(L, &g_udata, tag);
    EXPECT_TRUE(lua_equal(L, -1, -2));
    EXPECT_EQ(lua_tag(L, -1), tag);
    EXPECT_EQ(lua_touserdata(L, -1), &g_udata);
    EXPECT_EQ(lua_type(L, -1), LUA_TUSERDATA);
    lua_setglobal(L, "u");
    lua_settop(L, 0);
    lua_pushnumber(L, tag);
    lua_setglobal(L, "T");
    EXPECT_EQ(Run("settagmethod(T, 'gettable', function(u, k) return 'get ' .. k end)\n"
                  "settagmethod(T, 'settable', function(u, k, v) LAST = k .. '=' .. v end)\n"
                  "u.size = 3\n"
                  "print(u.colour, LAST, tag(u) == T, type(u))"),
        "get colour\tsize=3\t1\tuserdata\n");
    lua_getglobal(L, "u");
    lua_pushusertag(L, &g_udata, 0);
    EXPECT_EQ(lua_tag(L, -1), 0);
    EXPECT_FALSE(lua_equal(L, -1, -2));
    lua_getglobal(L, "u");
    lua_pushstring(L, "k");
    lua_gettable(L, -2);
    EXPECT_STREQ(lua_tostring(L, -1), "get k");
}

TEST_F(Lua4Test, ACFunctionsUpvaluesComeAfterItsArguments)
{
    lua_pushstring(L, "up1");
    lua_pushnumber(L, 2);
    lua_pushcclosure(
        L,
        [](lua_State* S) -> int {
            std::string s;
            for (int i = 1; i <= lua_gettop(S); ++i)
                s += std::string(lua_tostring(S, i)) + ",";
            lua_pushstring(S, s.c_str());
            return 1;
        },
        2);
    lua_setglobal(L, "joined");
    EXPECT_EQ(Run("print(joined('a', 'b'))"), "a,b,up1,2,\n");
}

TEST_F(Lua4Test, ReferencesKeepValues)
{
    lua_newtable(L);
    int locked = lua_ref(L, 1);
    lua_pushnil(L);
    EXPECT_EQ(lua_ref(L, 1), LUA_REFNIL);
    EXPECT_EQ(lua_getref(L, locked), 1);
    EXPECT_EQ(lua_type(L, -1), LUA_TTABLE);
    lua_unref(L, locked);
    EXPECT_EQ(lua_getref(L, locked), 0);
    EXPECT_EQ(lua_getregistry(L), 1);
    EXPECT_EQ(lua_type(L, -1), LUA_TTABLE);
}

TEST_F(Lua4Test, ValuesLookAsIn40)
{
    Run("a = (1 < 2) b = (2 < 1) s = '0x10' n = ' 12 '");
    struct Case {
        const char* global;
        int type;
        double number;
        int isNumber;
    } cases[] = {
        { "a", LUA_TNUMBER, 1, 1 },
        { "b", LUA_TNIL, 0, 0 },
        { "s", LUA_TSTRING, 16, 1 }, // the C library reads hexadecimal
        { "n", LUA_TSTRING, 12, 1 },
        { "print", LUA_TFUNCTION, 0, 0 },
    };
    for (const Case& c : cases) {
        lua_getglobal(L, c.global);
        EXPECT_EQ(lua_type(L, -1), c.type) << c.global;
        EXPECT_EQ(lua_tonumber(L, -1), c.number) << c.global;
        EXPECT_EQ(lua_isnumber(L, -1), c.isNumber) << c.global;
        lua_pop(L, 1);
    }
    lua_pushnumber(L, 3);
    EXPECT_STREQ(lua_tostring(L, -1), "3");
    EXPECT_EQ(lua_type(L, -1), LUA_TSTRING);
}

TEST_F(Lua4Test, CollectionMethodErrorsAreReportedAndStayThere)
{
    int tag = lua_newtag(L);
    lua_pushcfunction(L, [](lua_State* S) -> int {
        lua_error(S, "gc failed");
        return 0;
    });
    lua_settagmethod(L, tag, "gc");
    lua_newuserdata(L, 16);
    lua_settag(L, tag);
    lua_pop(L, 1);
    std::string printed = Run("collectgarbage() print('after')");
    EXPECT_EQ(printed.substr(0, 17), "error: gc failed\n"); // _ERRORMESSAGE and _ALERT
    EXPECT_EQ(printed.substr(printed.size() - 6), "after\n");
    ASSERT_EQ(LogLines().size(), 2u);
    EXPECT_EQ(LogLines()[1], "gc failed");
}

// The collector runs while a chunk compiles, so a gc method may load a chunk of its own in the
// middle of another's load, at any step of it: each load keeps its own text and lines.
TEST_F(Lua4Test, AGcMethodLoadsChunksDuringAnotherLoad)
{
    static int tag, calls, loadsDuring;
    static bool outerLoading, inNested;
    outerLoading = inNested = false;
    calls = loadsDuring = 0;
    tag = lua_newtag(L);
    lua_pushcfunction(L, [](lua_State* S) -> int {
        if (!outerLoading)
            return 0;
        lua_newuserdata(S, 16); // garbage for the collector's next round
        lua_settag(S, tag);
        lua_pop(S, 1);
        if (!inNested && ++calls % 50 == 0) { // spread over every step of the load
            ++loadsDuring;
            inNested = true;
            lua_dostring(S, "local n = 1\n\n\nNESTED = (NESTED or 0) + getinfo(1, 'l').currentline * n\n");
            inNested = false;
        }
        return 0;
    });
    lua_settagmethod(L, tag, "gc");
    lua_register(L, "loaded", [](lua_State*) -> int {
        outerLoading = false;
        return 0;
    });
    // Many strings: the compiler steps the collector at each new one.
    std::string code = "loaded()\nlocal sum = 0\n";
    for (int i = 0; i < 3000; ++i)
        code += "G" + std::to_string(i) + " = 'value " + std::to_string(i) + "' sum = sum + " + std::to_string(i) + "\n";
    code += "print(sum, G2999, G0)\n\nprint(getinfo(1, 'l').currentline)\n";
    for (int i = 0; i < 1000; ++i) {
        lua_newuserdata(L, 16);
        lua_settag(L, tag);
        lua_pop(L, 1);
    }
    outerLoading = true;
    EXPECT_EQ(Run(code.c_str()), "4498500\tvalue 2999\tvalue 0\n3005\n");
    outerLoading = false;
    ASSERT_GT(loadsDuring, 0); // else the case above was never met
    lua_getglobal(L, "NESTED");
    EXPECT_EQ(lua_tonumber(L, -1), 4 * loadsDuring);
}

TEST_F(Lua4Test, FileNamesThatLeaveTheFolderAreRefused)
{
    EXPECT_EQ(Run("print(readfrom('/etc/passwd'))\nprint(openfile('..\\\\x', 'r'))\nprint(execute('ls'))"),
        "nil\tPermission denied\t13\nnil\tPermission denied\t13\nnil\n");
    ASSERT_EQ(LogLines().size(), 3u);
    EXPECT_EQ(LogLines()[0], "Erreur ( Lua \\ readfrom ) : Nom de fichier refus\xE9 : /etc/passwd");
    EXPECT_EQ(LogLines()[2], "Erreur ( Lua \\ execute ) : Commande refus\xE9" "e : ls");
}

TEST_F(Lua4Test, WriteGoesToTheConsole)
{
    EXPECT_EQ(Run("write('a', 1, ' ', 2.5, '\\n') write(_STDOUT, 'b')"), "a1 2.5\nb");
}

} // namespace

namespace {

TEST_F(Lua4Test, NumbersBecomeTextWithSixteenDigitsThroughTheInterfaceToo)
{
    lua_pushnumber(L, 1.0 / 3);
    EXPECT_STREQ(lua_tostring(L, -1), "0.3333333333333333");
    lua_pushnumber(L, 9007199254740992.0);
    EXPECT_STREQ(lua_tostring(L, -1), "9007199254740992");
    lua_settop(L, 0);
    EXPECT_EQ(Run("print(1/3 .. '', strlen(2/3), format('%s|%.14g', 0.1 + 0.2, 1/3))"),
        "0.3333333333333333\t18\t0.3|0.33333333333333\n");
}

TEST_F(Lua4Test, WholeNumbersAndOthersBecomeTheTextOfSixteenDigits)
{
    // Whole numbers are written without the C library's formatting: the same text as "%.16g".
    const double cases[] = { 0.0, -0.0, 1, -1, 7, 10, 99, 100, 12345, -2147483648.0, 4294967296.0,
        99999999999999.0, 999999999999999.0, -999999999999999.0, 1e15, -1e15, 1e15 + 1, 1e16, 1e300,
        0.5, -2.25, 1e-300, 123456789.125, std::nan(""), HUGE_VAL, -HUGE_VAL };
    for (double d : cases) {
        char expected[64];
        snprintf(expected, sizeof expected, "%.16g", d);
        lua_pushnumber(L, d);
        EXPECT_STREQ(lua_tostring(L, -1), expected) << expected;
        lua_settop(L, 0);
    }
    EXPECT_EQ(Run("print('k' .. 300, 2^50 .. '', 1e15 - 1 .. '|' .. -123)"),
        "k300\t1125899906842624\t999999999999999|-123\n");
}

// Tables that a gettable or settable method watches, and the globals once switched, keep their
// contents elsewhere: the raw functions of the interface must find them there.
TEST_F(Lua4Test, RawAccessesOfTheInterfaceSeeTheContentsOfWatchedTables)
{
    Run("local T = newtag()\n"
        "settagmethod(T, 'settable', function(t, k, v) rawset(t, k, v * 10) end)\n"
        "watched = settag({}, T)\n"
        "watched[1] = 1 watched[2] = 2\n"
        "old = globals()\n"
        "globals({watched = watched, old = old, print = print, tostring = tostring, rawget = rawget, globals = globals,\n"
        "getn = getn})\n"
        "switched = 'yes'");
    lua_getglobal(L, "watched");
    int t = lua_gettop(L);
    EXPECT_EQ(lua_getn(L, t), 2);
    lua_rawgeti(L, t, 2);
    EXPECT_EQ(lua_tonumber(L, -1), 20);
    lua_pushstring(L, "raw");
    lua_pushnumber(L, 7);
    lua_rawset(L, t);
    lua_pushstring(L, "raw");
    lua_rawget(L, t);
    EXPECT_EQ(lua_tonumber(L, -1), 7);
    int keys = 0;
    lua_pushnil(L);
    while (lua_next(L, t)) {
        ++keys;
        lua_pop(L, 1);
    }
    EXPECT_EQ(keys, 3); // 1, 2 and raw: nothing of the layer's own
    lua_settop(L, 0);

    lua_getglobals(L);
    lua_pushstring(L, "switched");
    lua_rawget(L, 1);
    EXPECT_STREQ(lua_tostring(L, -1), "yes");
    lua_settop(L, 0);
    EXPECT_EQ(Run("print(rawget(old, 'switched'), old.watched == watched) globals(old) print(switched, getn(watched))"),
        "nil\t1\nnil\t2\n");
}

// Without the io and debug libraries, errors are said by the base library's _ERRORMESSAGE:
// the message and where the script function that failed was.
TEST_F(Lua4Test, TheBaseLibraryAloneSaysWhereAScriptFailed)
{
    lua_State* base = lua_open(0);
    lua_baselibopen(base);
    Lua4Capture::Console().clear();
    const char* script = "local x\nlocal y = x.z\n";
    EXPECT_EQ(lua_dobuffer(base, script, strlen(script), "@h1.lua"), LUA_ERRRUN);
    EXPECT_EQ(lua_dostring(base, "error('top')"), LUA_ERRRUN);
    lua_close(base);
    EXPECT_EQ(Console(), "error: attempt to index local `x' (a nil value)\n  <file `h1.lua': line 2>\n"
                         "error: top\n");
}

} // namespace

TEST_F(Lua4Test, TablesAndStringsMadeAndDroppedInBulkKeepTheirContents)
{
    // Strings on both sides of the size the state keeps on free lists, tables of each
    // constructor form, most dropped and collected while the rest are still in use; a walk
    // gives only the script's own keys.
    std::string printed = Run(
        "local keep, kept = {}, 0\n"
        "for round = 1, 20 do\n"
        "  for i = 1, 200 do\n"
        "    local s = strrep('x', i * 3)\n"
        "    local t = {i, s; n = strlen(s)}\n"
        "    t[s] = i\n"
        "    local r = {a = i, b = {i}}\n"
        "    if mod(i, 7) == 0 then kept = kept + 1 keep[kept] = t t.r = r end\n"
        "  end\n"
        "  collectgarbage()\n"
        "end\n"
        "local bad = 0\n"
        "for j, t in keep do\n"
        "  local keys = 0\n"
        "  for k, v in t do\n"
        "    keys = keys + 1\n"
        "    if type(k) ~= 'number' and type(k) ~= 'string' then bad = bad + 1 end\n"
        "  end\n"
        "  if keys ~= 5 or t.n ~= strlen(t[2]) or t[t[2]] ~= t[1] or t.r.a ~= t[1] or t.r.b[1] ~= t[1] then\n"
        "    bad = bad + 1\n"
        "  end\n"
        "end\n"
        "print(kept, bad)\n");
    EXPECT_EQ(printed, "560\t0\n");
}

// The embedded 5.1's own, to reach what no script can.
extern "C" const char* lua_getupvalue(lua_State* L, int funcindex, int n);

// `sort' trusts a comparator by the function itself (the code the loader found in it), not by
// its lines and the order helper it holds: a function of a comparator's lines whose one
// upvalue is an order helper (were a script ever to reach one), called the other way round,
// is called as it is.
TEST_F(Lua4Test, SortTrustsAComparatorByItsOwnCode)
{
    Run("cmp = function(a, b) return a < b end");
    lua_getglobal(L, "cmp");
    ASSERT_NE(lua_getupvalue(L, -1, 1), nullptr);
    lua_setglobal(L, "h");
    lua_settop(L, 0);
    long before = Lua4SortsOnCopy(L);
    EXPECT_EQ(Run("rev = function(a, b) local r = %h(b, a) return r end t = {3, 1, 2} sort(t, rev) print(t[1], t[2], t[3])"),
        "3\t2\t1\n");
    EXPECT_EQ(Lua4SortsOnCopy(L), before);
    EXPECT_EQ(Run("t = {3, 1, 2} sort(t, cmp) print(t[1], t[2], t[3])"), "1\t2\t3\n");
    EXPECT_EQ(Lua4SortsOnCopy(L), before + 1);
}

// The comparators `sort' runs itself on a copy of a list of numbers, known by their code when
// the chunk is loaded; any other function is called for every comparison. Either way the
// order is 4.0's.
TEST_F(Lua4Test, SortRunsTheComparatorsItKnowsOnACopy)
{
    struct Case {
        const char* definition; // defines `cmp'
        bool known;
    };
    const Case kCases[] = {
        { "cmp = function(a, b) return a < b end", true },
        { "cmp = function(a, b) return a > b end", true },
        { "cmp = function(a, b) return a <= b end", true },
        { "cmp = function(a, b) return a >= b end", true },
        { "cmp = function(a, b) return b < a end", true },
        { "cmp = function(x, y) return (y) >= x; end", true },
        { "function cmp(a, b)\n  return a > b\nend", true },
        { "T = {} function T:c(b) return self < b end cmp = T.c", true },
        { "cmp = function(a, b) return a < b + 0 end", false },
        { "cmp = function(a, b, c) return a < b end", false },
        { "cmp = function(a, b) local c = 1 return a < b end", false },
        { "cmp = function(a, a) return a < a end", false },
        { "cmp = function(a, b) return a < b, 1 end", false },
        { "cmp = function(a, b) return lt(a, b) end lt = function(a, b) return a < b end", false },
        // another function of the same lines holding the same comparison
        { "cmp = function(a, b) return a < b end other = function(a, b) return b < a end", true },
        { "function outer()\n  return function(a, b) return a < b end\nend cmp = outer()", true },
        { "function outer() return function(a, b) return a < b end end cmp = outer()", true },
        { "function outer(x, y) local f = function(a, b) return a < b end return f(y, x) end cmp = outer", false },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.definition);
        Run(c.definition);
        long before = Lua4SortsOnCopy(L);
        std::string slow = Run("t = {5, 3, 9, 1, 7, 3} r = {} for i = 1, 6 do r[i] = t[i] end\n"
                               "sort(t, function(a, b) return %cmp(a, b) end) print(t[1], t[2], t[3], t[4], t[5], t[6])");
        EXPECT_EQ(Lua4SortsOnCopy(L), before);
        std::string fast = Run("sort(r, cmp) print(r[1], r[2], r[3], r[4], r[5], r[6])");
        EXPECT_EQ(fast, slow);
        EXPECT_EQ(Lua4SortsOnCopy(L), before + (c.known ? 1 : 0));
    }
}
