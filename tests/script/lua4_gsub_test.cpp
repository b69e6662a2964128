// gsub matches by the layer's own matcher and calls its function itself. Its results, counts
// and errors are compared with a reference: 5.1's own string.gsub with 4.0's replacement rules
// (a C function per match turning position captures into empty strings, passing no argument
// for a pattern without captures, and taking a result that is neither string nor number as the
// empty string), over a table of cases and over random patterns.
#include "script/lua4/Lua4Internal.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

using namespace lua4impl;

lua_CFunction gStringGsub = nullptr; // 5.1's own string.gsub

// 5.1's string.gsub, taken from a state of its own (it keeps nothing of its state).
lua_CFunction StringGsub51()
{
    lua_State* P = luaL_newstate();
    lua_pushcfunction(P, luaopen_string);
    lua_call(P, 0, 1);
    lua_getfield(P, -1, "gsub");
    lua_CFunction f = lua_tocfunction(P, -1);
    lua_close(P);
    return f;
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
    PositionsToStrings(L, 1, captures);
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
    bool limited = !lua_isnoneornil(L, 4);
    int max = limited ? ToInt(luaL_checknumber(L, 4)) : 0;
    int captures, open;
    lua_pushcfunction(L, gStringGsub);
    lua_pushvalue(L, 1);
    {
        // (gone before anything jumps)
        std::string p51 = Pattern51(p, plen, &captures, &open);
        lua_pushlstring(L, p51.data(), p51.size());
    }
    lua_pushvalue(L, 3);
    if (open > 0 && t != LUA_TFUNCTION) {
        for (const char* r = lua_tostring(L, 3); *r; ++r)
            if (r[0] == '%' && r[1] >= '0' && r[1] <= '9')
                Raise(L, "invalid capture index");
    } else {
        lua_pushinteger(L, captures);
        lua_pushcclosure(L, ReferenceReplacement, 2);
    }
    if (limited)
        lua_pushinteger(L, max);
    lua_call(L, limited ? 4 : 3, 2);
    return 2;
}

// The two gsubs side by side, in 4.0: `same(s, p, r, max)' runs both (max nil: none given)
// and adds a line to DIFF when their results, counts or error messages differ.
const char* const kCompare = R"(
DIFF = ""
CASES = 0
function outcome(f, args)
  ERR = nil
  local a, b = call(f, args, "x", function(m) ERR = m end)
  if ERR then return "error " .. ERR end
  return "[" .. tostring(a) .. "] " .. tostring(b)
end
function same(s, p, r, max)
  local args = { s, p, r, max }
  args.n = max and 4 or 3
  local new, old = outcome(gsub, args), gsub(outcome(gsub51, args), "`gsub51'", "`gsub'")
  CASES = CASES + 1
  if new ~= old then
    DIFF = DIFF .. format("%s %s %s %s: %s, expected %s\n", tostring(s), tostring(p), tostring(r), tostring(max), new, old)
  end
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

class Lua4GsubTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!gStringGsub)
            gStringGsub = StringGsub51();
        L = L4_open(1024);
        ASSERT_NE(L, nullptr);
        L4_baselibopen(L);
        L4_strlibopen(L);
        Register(L, "gsub51", ReferenceGsub);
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

TEST_F(Lua4GsubTest, GivesTheResultsOfTheReferenceOverATableOfCases)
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
        for (const char* p : patterns)
            for (const char* r : kReplacements)
                code += "same(" + Quoted(s) + ", " + Quoted(p) + ", " + r + ")\n";
    // errors in the function, counts, anchors and empty matches with a maximum
    code += "same(\"abc\", \"%w\", bad)\nsame(\"abc\", \"x\", bad)\nsame(\"abc\", \"(b)\", bad)\n";
    for (const char* max : { "0", "1", "2", "-1", "2.7", "1e10", "\"2\"", "\"x\"", "{}" })
        for (const char* p : { "\"\"", "\"%w\"", "\"^%w\"", "\"x*\"", "\"(b)\"", "\"()\"" })
            code += std::string("same(\"abcb\", ") + p + ", \"<%0>\", " + max + ")\nsame(\"abcb\", " + p + ", cat, " + max
                + ")\n";
    // arguments of other types
    code += "same(12.5, \"%d\", \"x\")\nsame(\"a1\", 1, \"x\")\nsame(\"a\", \"a\", {})\nsame(\"a\", \"a\", nil)\n"
            "same(nil, \"a\", \"x\")\nsame(\"a\", nil, \"x\")\nsame(\"abc\", \"b\", 2.5)\n";
    // too many captures
    code += "same(strrep(\"a\", 40), strrep(\"(a)\", 32), \"x\")\nsame(strrep(\"a\", 40), strrep(\"(a)\", 33), \"x\")\n";
    EXPECT_EQ(Differences(code), "");
    EXPECT_GT(Cases(), 10000);
}

TEST_F(Lua4GsubTest, GivesTheResultsOfTheReferenceForRandomPatterns)
{
    static const char* const items[] = { "a", "b", " ", ".", "%a", "%d", "%s", "%w", "%S", "(", ")", "()", "[ab]",
        "[^a]", "[a-c]", "[%d%s]", "*", "+", "-", "?", "^", "$", "%1", "%2", "%b()", "%", "]", "[", "%f", "%%" };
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
    }
    EXPECT_EQ(Differences(code), "");
    EXPECT_EQ(Cases(), 4000);
}

// The matcher's own limit of nesting (5.1's recursion has none but the thread's stack).
TEST_F(Lua4GsubTest, RefusesAPatternNestedTooDeep)
{
    EXPECT_EQ(Differences("same(strrep(\"a\", 1000), strrep(\"a?\", 1000), \"x\")\n"), "");
    ASSERT_EQ(L4_dostring(L,
                  "R = nil call(gsub, { strrep(\"a\", 5000), strrep(\"a?\", 5000), \"x\" }, \"x\", "
                  "function(m) R = m end)"),
        0);
    L4_getglobal(L, "R");
    EXPECT_STREQ(L4_tostring(L, -1), "pattern too complex");
}

} // namespace
