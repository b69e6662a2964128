// strfind and gsub match by the layer's own matcher, and gsub calls its function itself. Their
// results, counts and errors are compared with a reference: 5.1's own string.find and
// string.gsub with 4.0's rules around them (`()' a capture of the empty string, which a
// back-reference matches; an explicit nil no number; for gsub, a C function per match passing
// no argument for a pattern without captures and taking a result that is neither string nor
// number as the empty string; a replacement naming a capture still open refused at a match),
// over a table of cases and over random patterns. Where 4.0's matcher differs from 5.1's, a
// table holds what real 4.0.1 gives.
#include "script/lua4/Lua4Internal.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

using namespace lua4impl;

lua_CFunction gStringFind = nullptr, gStringGsub = nullptr; // 5.1's own

// A function of 5.1's string library, taken from a state of its own (it keeps nothing of its
// state).
lua_CFunction StringFunction51(const char* name)
{
    lua_State* P = luaL_newstate();
    lua_pushcfunction(P, luaopen_string);
    lua_call(P, 0, 1);
    lua_getfield(P, -1, name);
    lua_CFunction f = lua_tocfunction(P, -1);
    lua_close(P);
    return f;
}

// A pattern of 5.1 with each `()' (a position in 5.1) a capture of the empty string, as 4.0's
// `()' is: of a set that holds no character, repeated.
std::string EmptyCaptures(const std::string& p)
{
    std::string out;
    for (size_t i = 0; i < p.size();) {
        size_t n = 1;
        if (p[i] == '%')
            n = p.compare(i, 2, "%b") == 0 ? 4 : 2;
        else if (p[i] == '[') {
            size_t j = i + 1;
            if (j < p.size() && p[j] == '^')
                ++j;
            do {
                if (j < p.size() && p[j] == '%')
                    ++j;
                ++j;
            } while (j < p.size() && p[j] != ']');
            n = j + 1 - i;
        } else if (p.compare(i, 2, "()") == 0) {
            out += "([^%z%Z]*)";
            i += 2;
            continue;
        }
        out += p.substr(i, n);
        i += n;
    }
    return out;
}

// A pattern of 4.0 as the reference gives it to 5.1's functions.
std::string ReferencePattern(const char* p, size_t len, int* captures, int* open = nullptr)
{
    return EmptyCaptures(Pattern51(p, len, captures, open));
}

long PosRelative(long pos, size_t len)
{
    return pos >= 0 ? pos : static_cast<long>(len) + pos + 1;
}

// strfind as 5.1's string.find (a plain search for any fourth argument).
int ReferenceFind(lua_State* L)
{
    size_t len, plen;
    luaL_checklstring(L, 1, &len);
    const char* p = luaL_checklstring(L, 2, &plen);
    long init = PosRelative(Lua4LongOf(OptNumber40(L, 3, 1)), len) - 1;
    luaL_argcheck(L, 0 <= init && static_cast<size_t>(init) <= len, 3, "out of range");
    bool plain = lua_gettop(L) > 3;
    int base = lua_gettop(L);
    lua_pushcfunction(L, gStringFind);
    lua_pushvalue(L, 1);
    if (plain) {
        lua_pushvalue(L, 2);
    } else {
        int captures;
        std::string p51 = ReferencePattern(p, plen, &captures);
        lua_pushlstring(L, p51.data(), p51.size());
    }
    lua_pushinteger(L, init + 1);
    if (plain)
        lua_pushboolean(L, 1);
    lua_call(L, plain ? 4 : 3, LUA_MULTRET);
    return lua_gettop(L) - base;
}

int ToInt(double d)
{
    if (!(d >= static_cast<double>(INT_MIN) && d <= static_cast<double>(INT_MAX)))
        return INT_MIN;
    return static_cast<int>(d);
}

// One match's replacement for the reference. Upvalues: 4.0's replacement and the count of the
// pattern's captures.
int ReferenceReplacement(lua_State* L)
{
    int captures = static_cast<int>(lua_tointeger(L, lua_upvalueindex(2)));
    lua_settop(L, captures);
    if (lua_type(L, lua_upvalueindex(1)) == LUA_TFUNCTION) {
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_insert(L, 1);
        lua_call(L, captures, 1);
        if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER)
            return 1;
        lua_pop(L, 1);
        lua_pushliteral(L, "");
        return 1;
    }
    size_t len;
    const char* r = lua_tolstring(L, lua_upvalueindex(1), &len);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (size_t i = 0; i < len; ++i) {
        if (r[i] != '%') {
            luaL_addchar(&b, r[i]);
            continue;
        }
        char c = ++i < len ? r[i] : '\0';
        if (c < '0' || c > '9') {
            luaL_addchar(&b, c);
            continue;
        }
        int n = c - '0';
        if (n < 1 || n > captures)
            Raise(L, "invalid capture index");
        lua_pushvalue(L, n);
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
    return 1;
}

// gsub as 5.1's string.gsub with the replacement above.
int ReferenceGsub(lua_State* L)
{
    luaL_checkstring(L, 1);
    size_t plen;
    const char* p = luaL_checklstring(L, 2, &plen);
    int t = lua_type(L, 3);
    luaL_argcheck(
        L, t == LUA_TSTRING || t == LUA_TNUMBER || t == LUA_TFUNCTION, 3, "string or function expected");
    bool limited = !lua_isnone(L, 4);
    int max = limited ? ToInt(luaL_checknumber(L, 4)) : 0;
    int captures, open;
    lua_pushcfunction(L, gStringGsub);
    lua_pushvalue(L, 1);
    {
        // (gone before anything jumps)
        std::string p51 = ReferencePattern(p, plen, &captures, &open);
        lua_pushlstring(L, p51.data(), p51.size());
    }
    // A pattern left open: 5.1 takes the replacement as 4.0 does, but for `%0', the whole match
    // in 5.1 and no capture in 4.0, and its word for a capture still open.
    bool namesWhole = false;
    if (open > 0 && t != LUA_TFUNCTION) {
        size_t rlen;
        const char* r = lua_tolstring(L, 3, &rlen);
        for (size_t i = 0; i + 1 < rlen && !namesWhole; ++i)
            if (r[i] == '%')
                namesWhole = r[++i] == '0';
    }
    if (namesWhole) {
        lua_pushcfunction(L, [](lua_State* L) -> int { Raise(L, "invalid capture index"); }); // at a match
    } else if (open > 0 && t != LUA_TFUNCTION) {
        lua_pushvalue(L, 3);
    } else {
        lua_pushvalue(L, 3);
        lua_pushinteger(L, captures);
        lua_pushcclosure(L, ReferenceReplacement, 2);
    }
    if (limited)
        lua_pushinteger(L, max);
    if (lua_pcall(L, limited ? 4 : 3, 2, 0) != 0) {
        if (open > 0 && t != LUA_TFUNCTION && strcmp(lua_tostring(L, -1), "unfinished capture") == 0)
            Raise(L, "invalid capture index");
        lua_error(L);
    }
    return 2;
}

// The functions and their references side by side, in 4.0: `same' (gsub) and `samefind'
// (strfind) run both and add a line to DIFF when their results or error messages differ.
const char* const kCompare = R"(
DIFF = ""
CASES = 0
function results(...)
  local t = arg.n .. ":"
  for i = 1, arg.n do t = t .. " [" .. tostring(arg[i]) .. "]" end
  return t
end
function outcome(f, args)
  ERR = nil
  local t = results(call(f, args, "x", function(m) ERR = m end))
  if ERR then return "error " .. ERR end
  return t
end
function compare(new, old, args)
  local new, old = outcome(new, args), gsub(outcome(old, args), "51'", "'")
  CASES = CASES + 1
  if new ~= old then
    DIFF = DIFF .. format("%s %s %s %s: %s, expected %s\n", tostring(args[1]), tostring(args[2]), tostring(args[3]), tostring(args[4]), new, old)
  end
end
-- gsub(s, p, r, max), max nil: none given
function same(s, p, r, max)
  local args = { s, p, r, max }
  args.n = max and 4 or 3
  compare(gsub, gsub51, args)
end
-- strfind(s, p, init, plain), n arguments
function samefind(n, s, p, init, plain)
  compare(strfind, strfind51, { s, p, init, plain; n = n })
end
function cat(...)
  local t = ""
  for i = 1, arg.n do t = t .. "<" .. tostring(arg[i]) .. ">" end
  return t .. arg.n
end
function none(a) end
function number(a) return 12.5 end
function tbl(a) return {} end
function bad(a) error("bad " .. tostring(a)) end
function first(a) return a end
)";

class Lua4PatternTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!gStringGsub) {
            gStringFind = StringFunction51("find");
            gStringGsub = StringFunction51("gsub");
        }
        L = L4_open(1024);
        ASSERT_NE(L, nullptr);
        L4_baselibopen(L);
        L4_strlibopen(L);
        Register(L, "gsub51", ReferenceGsub);
        Register(L, "strfind51", ReferenceFind);
        ASSERT_EQ(L4_dostring(L, kCompare), 0);
    }
    void TearDown() override { L4_close(L); }

    // Runs 4.0 code (calls of `same'); returns DIFF.
    std::string Differences(const std::string& code)
    {
        EXPECT_EQ(L4_dostring(L, code.c_str()), 0);
        L4_getglobal(L, "DIFF");
        std::string diff = L4_tostring(L, -1);
        L4_settop(L, 0);
        return diff;
    }
    int Cases()
    {
        L4_getglobal(L, "CASES");
        int n = static_cast<int>(L4_tonumber(L, -1));
        L4_settop(L, 0);
        return n;
    }

    lua_State* L = nullptr;
};

// A call and what real 4.0.1 gives for it (`outcome' of the call, as the comparisons below
// write it).
struct Case401 {
    const char* call; // the function, its arguments
    const char* lua401;
};

template <size_t N>
void ExpectWhatLua401Gives(lua_State* L, const Case401 (&cases)[N])
{
    for (const Case401& c : cases) {
        ASSERT_EQ(L4_dostring(L, (std::string("OUT = outcome(") + c.call + ")").c_str()), 0) << c.call;
        L4_getglobal(L, "OUT");
        EXPECT_STREQ(L4_tostring(L, -1), c.lua401) << c.call;
        L4_settop(L, 0);
    }
}

// A pattern left open: a replacement naming a capture still open, or none, is refused at a
// match, before anything reads the capture; one naming a closed capture takes it. (First, so
// that a replacement that reads an open capture fails here before the tables below meet it.)
TEST_F(Lua4PatternTest, RefusesAReplacementNamingAnOpenCapture)
{
    const Case401 cases[] = {
        { "gsub, { \"xyz\", \"a(\", \"%1\" }", "2: [xyz] [0]" },
        { "gsub, { \"xaz\", \"a(\", \"%1\" }", "error invalid capture index" },
        { "gsub, { \"a\", \"((a)\", \"%2\" }", "2: [a] [1]" },
        { "gsub, { \"ab\", \"(a)(\", \"%1\" }", "2: [ab] [1]" },
        { "gsub, { \"ab\", \"(a)(\", \"%0\" }", "error invalid capture index" },
        { "gsub, { \"ab\", \"(a)(\", \"%2\" }", "error invalid capture index" },
        { "gsub, { \"ab\", \"(a)(\", \"%3\" }", "error invalid capture index" },
    };
    ExpectWhatLua401Gives(L, cases);
}

// A 4.0 string literal of `s'.
std::string Quoted(const std::string& s)
{
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            q += '\\';
        q += c;
    }
    return q + "\"";
}

const char* const kReplacements[] = { "\"\"", "\"x\"", "\"<%1>\"", "\"%2%1\"", "\"%0\"", "\"%%\"", "\"a%\"",
    "\"%a%1\"", "7", "cat", "none", "number", "tbl", "first" };

TEST_F(Lua4PatternTest, GivesTheResultsOfTheReferenceOverATableOfCases)
{
    const char* const subjects[] = { "", "abcd", "hello world from Lua", "a(b(c)d)e", "  x = 12, y=3 ", "aaa",
        "THE (quick) fox, 4.0!", "[a-z]%%" };
    const char* const patterns[] = { "", ".", "a", "^a", "a$", "^$", "$", "x*", "a*", "a-", "a?", "a+", "b*$",
        "%a+", "%A", "%d+", "%D-", "%s*", "%w+", "%W", "%l", "%u+", "%p", "%x+", "%c", "%z", "%.", "%%", "%g",
        "[aeiou]", "[^aeiou ]+", "[a-c]+", "[%a%d]+", "[%]]", "[]]", "[^]]", "[a-]", "[-a]", "[%-z]", "[z-a]",
        "(%w+)", "(%w)(%w)", "()", "()a()", "(a*(.)%w(%s*))", "(%w+)%s*=%s*(%w+)", "(.)%1", "(a)%1*", "()%1",
        "%b()", "%b)(", "%bab", "(%b())", "f", "%f", "%fa", "^(%w+)", "(h)(e)(l)(l)(o)", "%s*$", "^%s*", ".-",
        ".-$", "(.-)%s", "%d+%.?%d*", "^", "^^", "a^", "*", "+a", "?", "-", "%1", "%0", "(", "(a", "a)", ")",
        "(()", "((a)", "%", "a%", "[", "[a", "[^", "[%", "%b", "%ba", "(%w+)(", "[a-z", "]", "(()())", "%9" };
    std::string code;
    for (const char* s : subjects)
        for (const char* p : patterns) {
            const std::string sp = Quoted(s) + ", " + Quoted(p);
            for (const char* r : kReplacements)
                code += "same(" + sp + ", " + r + ")\n";
            code += "samefind(2, " + sp + ")\n";
            for (const char* init : { "3", "-2", "0", "100", "nil" })
                code += std::string("samefind(3, ") + sp + ", " + init + ")\nsamefind(4, " + sp + ", " + init
                    + ", 1)\n";
        }
    // searches for the text itself: a pattern without special characters, or a fourth argument
    for (const char* p :
        { "\"lo w\"", "\"o\"", "\"\"", "\"from Lua!\"", "\"Lua\"", "\"%a\"", "\"o.\"", "12" })
        for (const char* init : { "1", "5", "-3", "21" })
            code += std::string("samefind(3, \"hello world from Lua\", ") + p + ", " + init
                + ")\nsamefind(4, \"hello world from Lua\", " + p + ", " + init + ", nil)\n";
    code += "samefind(2, 12345, 34)\nsamefind(1, \"a\")\nsamefind(3, \"a\", \"a\", \"x\")\n"
            "samefind(2, \"a.b\\000.c\", \"\\000.\")\nsamefind(2, \"a.b\\000.c\", \"b\\000.\")\n";
    // errors in the function, counts, anchors and empty matches with a maximum
    code += "same(\"abc\", \"%w\", bad)\nsame(\"abc\", \"x\", bad)\nsame(\"abc\", \"(b)\", bad)\n";
    for (const char* max : { "0", "1", "2", "-1", "2.7", "1e10", "\"2\"", "\"x\"", "{}" })
        for (const char* p : { "\"\"", "\"%w\"", "\"^%w\"", "\"x*\"", "\"(b)\"", "\"()\"" })
            code += std::string("same(\"abcb\", ") + p + ", \"<%0>\", " + max + ")\nsame(\"abcb\", " + p
                + ", cat, " + max + ")\n";
    // arguments of other types
    code += "same(12.5, \"%d\", \"x\")\nsame(\"a1\", 1, \"x\")\n"
            "same(\"a\", \"a\", {})\nsame(\"a\", \"a\", nil)\n"
            "same(nil, \"a\", \"x\")\nsame(\"a\", nil, \"x\")\nsame(\"abc\", \"b\", 2.5)\n";
    // too many captures
    code += "same(strrep(\"a\", 40), strrep(\"(a)\", 32), \"x\")\n"
            "same(strrep(\"a\", 40), strrep(\"(a)\", 33), \"x\")\n";
    EXPECT_EQ(Differences(code), "");
    EXPECT_GT(Cases(), 10000);
}

TEST_F(Lua4PatternTest, GivesTheResultsOfTheReferenceForRandomPatterns)
{
    static const char* const items[]
        = { "a", "b", " ", ".", "%a", "%d", "%s", "%w", "%S", "(", ")", "()", "[ab]", "[^a]", "[a-c]",
              "[%d%s]", "*", "+", "-", "?", "^", "$", "%1", "%2", "%b()", "%", "]", "[", "%f", "%%" };
    static const char subjectChars[] = "ab(c) 1";
    static const char* const replacements[] = { "\"<%1>\"", "cat", "\"-\"" };
    std::mt19937 random(165);
    std::string code;
    for (int i = 0; i < 4000; ++i) {
        std::string p, s;
        for (int n = 1 + static_cast<int>(random() % 6); n > 0; --n)
            p += items[random() % (sizeof items / sizeof *items)];
        for (int n = static_cast<int>(random() % 9); n > 0; --n)
            s += subjectChars[random() % (sizeof subjectChars - 1)];
        code += "same(" + Quoted(s) + ", " + Quoted(p) + ", " + replacements[i % 3]
            + (i % 7 == 0 ? ", 2" : "") + ")\n";
        code += "samefind(3, " + Quoted(s) + ", " + Quoted(p) + ", " + std::to_string(i % 4 + 1) + ")\n";
    }
    EXPECT_EQ(Differences(code), "");
    EXPECT_EQ(Cases(), 8000);
}

// Where 4.0.1's matcher or library takes a case otherwise than 5.1's: what real 4.0.1 gives
// (`outcome' of the call, as the comparisons above write it).
TEST_F(Lua4PatternTest, GivesWhatLua401GivesWhere51Differs)
{
    const Case401 cases[] = {
        // `()' captures the empty string, which a back-reference matches
        { "strfind, { \"hello\", \"()%1\" }", "3: [1] [0] []" },
        { "gsub, { \"hello\", \"()%1\", \"-\" }", "2: [-h-e-l-l-o-] [6]" },
        // an explicit nil where a number may be left out is no number
        { "gsub, { \"abc\", \"b\", \"x\", nil; n = 4 }", "error bad argument #4 to `gsub' (number expected, got nil)" },
        // (the maximum is checked before the replacement)
        { "gsub, { \"a\", \"a\", nil, nil; n = 4 }", "error bad argument #4 to `gsub' (number expected, got nil)" },
        { "strfind, { \"abc\", \"b\", nil; n = 3 }", "error bad argument #3 to `strfind' (number expected, got nil)" },
        { "strfind, { \"abc\", \"b\", nil, 1; n = 4 }", "error bad argument #3 to `strfind' (number expected, got nil)" },
        { "strsub, { \"abc\", 2, nil; n = 3 }", "error bad argument #3 to `strsub' (number expected, got nil)" },
        { "strbyte, { \"abc\", nil; n = 2 }", "error bad argument #2 to `strbyte' (number expected, got nil)" },
        { "strrep, { \"abc\", nil; n = 2 }", "error bad argument #2 to `strrep' (number expected, got nil)" },
        { "format, { \"%d\", nil; n = 2 }", "error bad argument #2 to `format' (number expected, got nil)" },
        { "format, { \"%5.1f\", nil; n = 2 }", "error bad argument #2 to `format' (number expected, got nil)" },
        { "tonumber, { \"10\", nil; n = 2 }", "error bad argument #2 to `tonumber' (number expected, got nil)" },
    };
    ExpectWhatLua401Gives(L, cases);
}

// The matcher's own limit of nesting (5.1's recursion has none but the thread's stack): a
// match nested 4,000 deep is taken, one deeper refused.
TEST_F(Lua4PatternTest, RefusesAMatchNestedDeeperThanItsLimit)
{
    EXPECT_EQ(Differences("same(strrep(\"a\", 4000), strrep(\"a?\", 4000), \"x\")\n"), "");
    ASSERT_EQ(L4_dostring(L,
                  "R = nil call(gsub, { strrep(\"a\", 4001), strrep(\"a?\", 4001), \"x\" }, \"x\", "
                  "function(m) R = m end)"),
        0);
    L4_getglobal(L, "R");
    EXPECT_STREQ(L4_tostring(L, -1), "pattern too complex");
}

} // namespace
