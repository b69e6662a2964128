// The new-key method's hold on a table filled 1, 2, ... n in order: it keeps the table's count
// at hand while the count is the table's model, and forgets it when the table is collected
// (before the table's memory can be another table's), when the count becomes a model of
// nodes, and when the table's keys move into a proxy's contents. And 4.0's order of the keys
// of tables with holes (keys without value), filled in order, by constructors, `tremove' and
// `n' fields: every key with a value walked, where 4.0 walks it.
#include "script/lua4/Lua4Core.h"
#include "script/lua4/Lua4Internal.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The value the layer keeps under the order key (false) of the global table `name`.
const void* OrderValue(lua_State* L, const char* name)
{
    L4_getglobal(L, name);
    lua_pushboolean(L, 0);
    lua_rawget(L, -2);
    const void* p = lua_touserdata(L, -1);
    lua_pop(L, 2);
    return p;
}

TEST(Lua4Order, TheNewKeyMethodForgetsAFilledTableWhenItsCountIsNoLongerItsModel)
{
    lua_State* L = L4_open(1024);
    L4_baselibopen(L);
    const lua4impl::StateData* d = lua4impl::Data(L);
    ASSERT_EQ(L4_dostring(L, "T = {} T[1] = 1 T[2] = 2 U = {} U[1] = 1"), 0);
    EXPECT_TRUE(d->count && d->count == OrderValue(L, "T"));
    ASSERT_EQ(L4_dostring(L, "T = nil collectgarbage()"), 0);
    EXPECT_EQ(d->count, nullptr); // collected
    ASSERT_EQ(L4_dostring(L, "U[2] = 2"), 0);
    EXPECT_TRUE(d->count && d->count == OrderValue(L, "U"));
    ASSERT_EQ(L4_dostring(L, "U.x = 1"), 0);
    EXPECT_EQ(d->count, nullptr); // its model has nodes now
    ASSERT_EQ(L4_dostring(L, "V = {} V[1] = 1 V[2] = 2 W = newtag() settag(V, W)"), 0);
    EXPECT_TRUE(d->count && d->count == OrderValue(L, "V"));
    ASSERT_EQ(L4_dostring(L, "settagmethod(W, 'settable', function(t, k, v) rawset(t, k, v) end)"), 0);
    EXPECT_EQ(d->count, nullptr); // its keys are a proxy's contents now
    L4_close(L);
}

// Collected step by step: once 5.1 finds the table dead (a weak reference to it is cleared),
// the new-key method no longer holds it, so the table's memory is never another table's while
// the method takes it for the table it held.
TEST(Lua4Order, TheNewKeyMethodForgetsAFilledTableBeforeItIsFreed)
{
    lua_State* L = L4_open(1024);
    L4_baselibopen(L);
    const lua4impl::StateData* d = lua4impl::Data(L);
    ASSERT_EQ(L4_dostring(L, "T = {} for i = 1, 5 do T[i] = i end"), 0);
    lua_newtable(L);
    const int weak = lua_gettop(L);
    lua_newtable(L);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, weak);
    EXPECT_TRUE(d->count && d->count == OrderValue(L, "T"));
    L4_getglobal(L, "T");
    lua_rawseti(L, weak, 1);
    ASSERT_EQ(L4_dostring(L, "T = nil"), 0);
    int cycles = 0;
    bool gone = false;
    for (int step = 0; step < 100000 && cycles < 3; ++step) {
        cycles += lua_gc(L, LUA_GCSTEP, 0);
        lua_rawgeti(L, weak, 1);
        gone = lua_isnil(L, -1);
        lua_pop(L, 1);
        if (gone && d->count != nullptr) {
            ADD_FAILURE() << "held after it was found dead, at step " << step;
            break;
        }
    }
    EXPECT_TRUE(gone);
    L4_close(L);
}

// A table held longer (until its count is finalized) keeps nothing longer that 4.0 sees: the
// user data in it with a gc method have it called in the collection that finds them dead.
TEST(Lua4Order, AUserDatumOfAHeldTableIsCollectedWhenTheTableIs)
{
    lua_State* L = L4_open(1024);
    L4_baselibopen(L);
    static int seen;
    seen = 0;
    const int tag = L4_newtag(L);
    L4_pushcclosure(L, [](lua_State*) -> int { ++seen; return 0; }, 0);
    L4_settagmethod(L, tag, "gc");
    static int value;
    L4_pushusertag(L, &value, tag);
    L4_setglobal(L, "U");
    ASSERT_EQ(L4_dostring(L, "T = {} T[1] = 1 T[2] = U T[3] = 3"), 0);
    EXPECT_NE(lua4impl::Data(L)->count, nullptr);
    ASSERT_EQ(L4_dostring(L, "U = nil T = nil collectgarbage()"), 0);
    EXPECT_EQ(seen, 1);
    L4_close(L);
}

// Each script makes the table T; `next', `for k, v in t' and `foreach' visit its keys in the
// order 4.0 places them (the first case as real 4.0.1 walks it).
TEST(Lua4Order, TablesWithHolesAreWalkedIn40sOrder)
{
    struct Case {
        const char* script;
        const char* walk;
    };
    const Case cases[] = {
        // tremove shifts values into a key without value, which keeps its node
        { "T = {1, 2, 3, 4, 5, 6, 7, 8, 9} T[5] = nil T[9] = nil T.n = 8 tremove(T, 2)",
            "1=1 2=3 3=4 5=6 6=7 7=8 n=7" },
        { "T = {} for i = 1, 9 do T[i] = i end T[5] = nil T[9] = nil T.n = 8 tremove(T, 2)",
            "1=1 2=3 3=4 5=6 6=7 7=8 n=7" },
        { "T = {} T[11] = 1 T[7] = nil tinsert(T, 2) T.door = 3 tremove(T, 2)", "10=1 11=2 door=3 n=11" },
        // filled in order, then holes and new keys: each hole keeps its node
        { "T = {} for i = 1, 14 do T[i] = i end T[5] = nil T[8] = nil T[4] = nil T.name = nil T.x = 0",
            "1=1 2=2 3=3 6=6 7=7 9=9 10=10 11=11 12=12 13=13 14=14 x=0" },
        { "T = {} for i = 1, 14 do T[i] = i end T[6] = nil T[9] = nil T[2.5] = 0 T[1] = 1 T.n = 3",
            "1=1 2.5=0 3=3 4=4 5=5 7=7 8=8 10=10 11=11 12=12 13=13 14=14 n=3 2=2" },
        { "T = {} for i = 1, 13 do T[i] = i end T[1] = nil T.name = 0 T.n = 0 T.a = 1",
            "a=1 2=2 3=3 4=4 5=5 6=6 7=7 8=8 9=9 10=10 11=11 12=12 13=13 n=0 name=0" },
        { "T = {} for i = 1, 10 do T[i] = i end T[3] = nil T.b = nil T.n = 2 tinsert(T, 0) T[13] = 1 T[-3] = 2",
            "1=1 2=2 3=0 4=4 5=5 6=6 7=7 8=8 9=9 10=10 -3=2 13=1 n=3" },
    };
    const char* const walks = R"(
function pair(k, v) return tostring(k) .. "=" .. tostring(v) end
function walks(t)
  local a, b = "", ""
  local k, v = next(t, nil)
  while k do a = a .. " " .. pair(k, v) k, v = next(t, k) end
  for k, v in t do b = b .. " " .. pair(k, v) end
  F = ""
  foreach(t, function(k, v) F = F .. " " .. pair(k, v) end)
  return strsub(a, 2), strsub(b, 2), strsub(F, 2)
end
)";
    for (const Case& c : cases) {
        lua_State* L = L4_open(1024);
        L4_baselibopen(L);
        L4_strlibopen(L);
        ASSERT_EQ(L4_dostring(L, walks), 0);
        ASSERT_EQ(L4_dostring(L, c.script), 0) << c.script;
        ASSERT_EQ(L4_dostring(L, "NEXT, LOOP, FOREACH = walks(T)"), 0);
        for (const char* walk : { "NEXT", "LOOP", "FOREACH" }) {
            L4_getglobal(L, walk);
            EXPECT_EQ(std::string(L4_tostring(L, -1)), c.walk) << walk << ": " << c.script;
            L4_settop(L, 0);
        }
        L4_close(L);
    }
}

} // namespace
