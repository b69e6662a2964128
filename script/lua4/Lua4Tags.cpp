// Lua 4.0's tags and tag methods over Lua 5.1 metatables.
//
// Every tag made by newtag has one metatable, shared by the tables and user data of the tag.
// The basic types use the per-type metatables of 5.1 (nil, numbers, strings, functions); the
// getglobal and setglobal methods of nil live on the global table's metatable. What metatables
// cannot express is refused with an error naming the event: methods for all plain tables,
// getglobal and setglobal for values that are not nil, gettable and settable for tables.
#include "script/lua4/Lua4Internal.h"

#include <cstring>

namespace lua4impl {

namespace {

enum Event {
    E_GETTABLE,
    E_SETTABLE,
    E_INDEX,
    E_GETGLOBAL,
    E_SETGLOBAL,
    E_ADD,
    E_SUB,
    E_MUL,
    E_DIV,
    E_POW,
    E_UNM,
    E_LT,
    E_CONCAT,
    E_GC,
    E_FUNCTION,
    E_COUNT
};

const char* const kEventNames[E_COUNT] = { "gettable", "settable", "index", "getglobal", "setglobal", "add",
    "sub", "mul", "div", "pow", "unm", "lt", "concat", "gc", "function" };

const char* const kMetaNames[E_COUNT] = { "__index", "__newindex", "__index", nullptr, nullptr, "__add",
    "__sub", "__mul", "__div", "__pow", "__unm", "__lt", "__concat", "__gc", "__call" };

int FindEvent(lua_State* L, const char* name)
{
    if (!name)
        Raise(L, "invalid event name");
    for (int e = 0; e < E_COUNT; ++e)
        if (strcmp(kEventNames[e], name) == 0)
            return e;
    if (strcmp(name, "le") == 0 || strcmp(name, "gt") == 0 || strcmp(name, "ge") == 0)
        RaiseF(L, "event `%.50s' is deprecated", name);
    RaiseF(L, "`%.50s' is not a valid event name", name);
}

// The events Lua 4.0 accepts for the tags of the basic types.
bool ValidFor40(int tag, int e)
{
    bool arith = e >= E_ADD && e <= E_CONCAT && e != E_POW;
    switch (tag) {
    case T40_USERDATA:
        return e != E_INDEX && e != E_GETGLOBAL && e != E_SETGLOBAL && e != E_GC;
    case T40_NIL:
        return true;
    case T40_NUMBER:
        return e == E_GETTABLE || e == E_SETTABLE || e == E_POW || e == E_FUNCTION;
    case T40_STRING:
        return e == E_GETTABLE || e == E_SETTABLE || e == E_FUNCTION;
    case T40_TABLE:
        return e == E_INDEX || arith || e == E_POW || e == E_FUNCTION;
    case T40_FUNCTION:
        return e == E_GETTABLE || e == E_SETTABLE || e == E_SETGLOBAL || arith || e == E_POW;
    default:
        return true;
    }
}

// Why an event cannot be carried by metatables for this tag, or null.
const char* Unsupported(lua_State*, int tag, int e)
{
    switch (tag) {
    case T40_NIL:
        return e == E_GC ? "no collection event for nil here" : nullptr;
    default:
        return nullptr;
    }
}

void CallMethod(lua_State* L, int nargs, int nresults)
{
    lua_call(L, nargs, nresults);
}

int IndexDispatch(lua_State* L)
{
    lua_settop(L, 2);
    lua_pushvalue(L, lua_type(L, 1) == LUA_TUSERDATA ? lua_upvalueindex(1) : lua_upvalueindex(2));
    lua_insert(L, 1);
    CallMethod(L, 2, 1);
    return 1;
}

int GetglobalMethod(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 2);
    lua_pushnil(L);
    CallMethod(L, 2, 1);
    return 1;
}

int SetglobalMethod(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 2);
    lua_pushnil(L);
    lua_pushvalue(L, 3);
    CallMethod(L, 3, 0);
    return 0;
}

int BinaryMethod(lua_State* L)
{
    lua_settop(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_pushvalue(L, lua_upvalueindex(2));
    CallMethod(L, 3, 1);
    return 1;
}

// Errors of a collection method are reported and go no further.
int GcMethod(lua_State* L)
{
    lua_settop(L, 1);
    lua_pushcfunction(L, ErrorHandler);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    StateData* d = Data(L);
    ++d->depth;
    lua_pcall(L, 1, 0, 2);
    --d->depth;
    return 0;
}

// Pushes the method stored for (tag, event), or nil.
void PushStored(lua_State* L, int tag, int e)
{
    PushRegistry(L, &kTagMethods);
    lua_rawgeti(L, -1, tag);
    lua_remove(L, -2);
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, kEventNames[e]);
        lua_remove(L, -2);
    } else {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
}

// The tables of a tag whose gettable or settable method must see every access.
int TagIndex(lua_State* L)
{
    int tag = static_cast<int>(lua_tointeger(L, lua_upvalueindex(1)));
    lua_settop(L, 2);
    PushStored(L, tag, E_GETTABLE);
    if (!lua_isnil(L, -1)) {
        lua_insert(L, 1);
        CallMethod(L, 2, 1);
        return 1;
    }
    lua_pop(L, 1);
    if (!lua_istable(L, 1))
        Raise(L, "attempt to index a userdata value");
    PushContents(L, 1);
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    if (!lua_isnil(L, -1))
        return 1;
    PushStored(L, tag, E_INDEX);
    if (lua_isnil(L, -1))
        return 1;
    lua_insert(L, 1);
    lua_settop(L, 3);
    CallMethod(L, 2, 1);
    return 1;
}

int TagNewindex(lua_State* L)
{
    int tag = static_cast<int>(lua_tointeger(L, lua_upvalueindex(1)));
    lua_settop(L, 3);
    PushStored(L, tag, E_SETTABLE);
    if (!lua_isnil(L, -1)) {
        lua_insert(L, 1);
        CallMethod(L, 3, 0);
        return 0;
    }
    lua_pop(L, 1);
    if (!lua_istable(L, 1))
        Raise(L, "attempt to index a userdata value");
    PushContents(L, 1);
    lua_insert(L, 2);
    RawSet40(L, 2);
    return 0;
}

bool HasMethod(lua_State* L, int tag, int e)
{
    PushStored(L, tag, e);
    bool has = !lua_isnil(L, -1);
    lua_pop(L, 1);
    return has;
}

// Makes every table of the tag a proxy (its gettable or settable method sees every access).
void ProxyTablesOf(lua_State* L, int tag)
{
    StateData* d = Data(L);
    if (d->proxyTags.size() <= static_cast<size_t>(tag))
        d->proxyTags.resize(tag + 1, 0);
    if (d->proxyTags[tag])
        return;
    d->proxyTags[tag] = 1;
    PushRegistry(L, &kTaggedTables);
    lua_rawgeti(L, -1, tag);
    if (lua_istable(L, -1)) {
        int set = lua_gettop(L);
        lua_newtable(L); // the tables, listed first: making a proxy changes nothing in the set
        int list = lua_gettop(L);
        int n = 0;
        lua_pushnil(L);
        while (lua_next(L, set)) {
            lua_pop(L, 1);
            lua_pushvalue(L, -1);
            lua_rawseti(L, list, ++n);
        }
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, list, i);
            if (TagOf(L, -1) == tag)
                MakeProxy(L, -1);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
}

// Pushes the metatable that carries the methods of a tag; for the basic types it is made
// the metatable of the whole type.
void PushCarrier(lua_State* L, int tag, int e)
{
    if (tag == T40_NIL && (e == E_GETGLOBAL || e == E_SETGLOBAL)) {
        PushRegistry(L, &kGlobalsMeta);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushlightuserdata(L, &kGlobalsMeta);
            lua_pushvalue(L, -2);
            lua_rawset(L, LUA_REGISTRYINDEX);
        }
        if (!lua_getmetatable(L, LUA_GLOBALSINDEX)) {
            lua_pushvalue(L, -1);
            lua_setmetatable(L, LUA_GLOBALSINDEX);
        } else {
            lua_pop(L, 1);
        }
        return;
    }
    PushTagMeta(L, tag);
    switch (tag) {
    case T40_NIL:
        lua_pushnil(L);
        break;
    case T40_NUMBER:
        lua_pushinteger(L, 0);
        break;
    case T40_STRING:
        lua_pushliteral(L, "");
        break;
    case T40_FUNCTION:
        lua_pushcfunction(L, ErrorHandler);
        break;
    default:
        return;
    }
    lua_pushvalue(L, -2);
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
}

// The operations of 4.0 on values that are not numbers (strings for concat): the method of
// the first operand's tag, else of the second one's, else of tag 0, called with the event's
// name. Upvalue: the event.
int ArithDispatch(lua_State* L)
{
    int e = static_cast<int>(lua_tointeger(L, lua_upvalueindex(1)));
    lua_settop(L, 2);
    if (e == E_UNM) {
        lua_pushnil(L);
        lua_replace(L, 2);
    }
    int tags[3] = { TagOf(L, 1), e == E_UNM ? T40_NIL : TagOf(L, 2), T40_USERDATA };
    for (int tag : tags) {
        PushStored(L, tag, e);
        if (!lua_isnil(L, -1))
            break;
        lua_pop(L, 1);
    }
    if (lua_gettop(L) == 2) {
        int culprit = lua_type(L, 1) == LUA_TNUMBER || (e == E_CONCAT && lua_type(L, 1) == LUA_TSTRING) ? 2 : 1;
        RaiseF(L, "attempt to %s a %s value", e == E_CONCAT ? "concat" : "perform arithmetic on",
            L4_typename(L, Type40(L, culprit)));
    }
    lua_insert(L, 1);
    if (e == E_CONCAT)
        ConcatLeftAsText(L, 2);
    lua_pushstring(L, kEventNames[e]);
    CallMethod(L, 3, 1);
    return 1;
}

void PushArithDispatch(lua_State* L, int e)
{
    lua_pushinteger(L, e);
    lua_pushcclosure(L, ArithDispatch, 1);
}

// A method of tag 0 serves every type: every metatable must send the event to the dispatch.
void DispatchEverywhere(lua_State* L, int e)
{
    int last = Data(L)->lastTag;
    for (int tag = 0; tag <= last; ++tag) {
        PushCarrier(L, tag, e);
        PushArithDispatch(L, e);
        lua_setfield(L, -2, kMetaNames[e]);
        lua_pop(L, 1);
    }
}

// Makes the metatable field of an event follow the stored methods.
void Apply(lua_State* L, int tag, int e)
{
    PushCarrier(L, tag, e);
    int meta = lua_gettop(L);
    if (tag >= T40_NUMTAGS && (e == E_GETTABLE || e == E_SETTABLE || e == E_INDEX)
        && (HasMethod(L, tag, E_GETTABLE) || HasMethod(L, tag, E_SETTABLE) || ProxyTag(L, tag))) {
        ProxyTablesOf(L, tag);
        SetProxyMethods(L, meta, tag);
        lua_settop(L, meta - 1);
        return;
    }
    switch (e) {
    case E_GETTABLE:
    case E_INDEX: {
        PushStored(L, tag, E_GETTABLE);
        PushStored(L, tag, E_INDEX);
        bool g = !lua_isnil(L, -2), i = !lua_isnil(L, -1);
        if (tag == T40_NIL || !i) {
            lua_pop(L, 1); // the gettable method (or nil)
        } else if (!g) {
            lua_remove(L, -2); // the index method
        } else {
            lua_pushcclosure(L, IndexDispatch, 2);
        }
        lua_setfield(L, meta, "__index");
        break;
    }
    case E_GETGLOBAL:
    case E_SETGLOBAL:
        if (tag != T40_NIL) {
            ForwardGlobals(L); // the value's tag decides: every global access is looked at
            break;
        }
        PushStored(L, tag, e);
        if (!lua_isnil(L, -1)) {
            lua_pushcclosure(L, e == E_GETGLOBAL ? GetglobalMethod : SetglobalMethod, 1);
        } else if (e == E_SETGLOBAL) {
            lua_pop(L, 1);
            lua_pushcfunction(L, NewKeyMethod); // a new global takes its place in 4.0's order
        }
        lua_setfield(L, meta, e == E_GETGLOBAL ? "__index" : "__newindex");
        break;
    case E_SETTABLE:
    case E_FUNCTION:
        PushStored(L, tag, e);
        if (e == E_SETTABLE && tag == T40_TABLE && lua_isnil(L, -1)) {
            lua_pop(L, 1);
            lua_pushcfunction(L, NewKeyMethod); // a new key takes its place in 4.0's order
        }
        lua_setfield(L, meta, kMetaNames[e]);
        break;
    case E_ADD:
    case E_SUB:
    case E_MUL:
    case E_DIV:
    case E_UNM:
    case E_CONCAT:
        if (HasMethod(L, tag, e) || HasMethod(L, T40_USERDATA, e))
            PushArithDispatch(L, e);
        else
            lua_pushnil(L); // 5.1's own error then names the operand
        lua_setfield(L, meta, kMetaNames[e]);
        if (tag == T40_USERDATA && HasMethod(L, tag, e))
            DispatchEverywhere(L, e);
        break;
    case E_GC:
        PushStored(L, tag, e);
        if (!lua_isnil(L, -1))
            lua_pushcclosure(L, GcMethod, 1);
        lua_setfield(L, meta, kMetaNames[e]);
        break;
    default: // binary events
        PushStored(L, tag, e);
        if (!lua_isnil(L, -1)) {
            lua_pushstring(L, kEventNames[e]);
            lua_pushcclosure(L, BinaryMethod, 2);
        }
        lua_setfield(L, meta, kMetaNames[e]);
        break;
    }
    lua_settop(L, meta - 1);
}

} // namespace

bool IsTagsHelper(lua_CFunction f)
{
    for (lua_CFunction h : { IndexDispatch, GetglobalMethod, SetglobalMethod, BinaryMethod, TagIndex, TagNewindex,
             ArithDispatch, GcMethod })
        if (f == h)
            return true;
    return false;
}

void SetProxyMethods(lua_State* L, int meta, int tag)
{
    meta = AbsIndex(L, meta);
    lua_pushinteger(L, tag);
    lua_pushcclosure(L, TagIndex, 1);
    lua_setfield(L, meta, "__index");
    lua_pushinteger(L, tag);
    lua_pushcclosure(L, TagNewindex, 1);
    lua_setfield(L, meta, "__newindex");
}

void InheritFallbacks(lua_State* L, int meta)
{
    meta = AbsIndex(L, meta);
    for (int e : { E_ADD, E_SUB, E_MUL, E_DIV, E_UNM, E_CONCAT })
        if (HasMethod(L, T40_USERDATA, e)) {
            PushArithDispatch(L, e);
            lua_setfield(L, meta, kMetaNames[e]);
        }
}

bool ProxyTag(lua_State* L, int tag)
{
    const std::vector<uint8_t>& p = Data(L)->proxyTags;
    return static_cast<size_t>(tag) < p.size() && p[tag];
}

void GetTagMethodQuiet(lua_State* L, int tag, const char* event)
{
    for (int e = 0; e < E_COUNT; ++e)
        if (strcmp(kEventNames[e], event) == 0) {
            PushStored(L, tag, e);
            return;
        }
    lua_pushnil(L);
}

std::string TagMethodEvent(lua_State* L, int index)
{
    index = AbsIndex(L, index);
    int last = Data(L)->lastTag;
    for (int e = 0; e < E_COUNT; ++e)
        for (int tag = 0; tag <= last; ++tag) {
            PushStored(L, tag, e);
            bool same = lua_rawequal(L, -1, index);
            lua_pop(L, 1);
            if (same)
                return kEventNames[e];
        }
    return "";
}

void GetTagMethod(lua_State* L, int tag, const char* event)
{
    int e = FindEvent(L, event);
    CheckValidTag(L, tag);
    PushStored(L, tag, e);
}

void SetTagMethod(lua_State* L, int tag, const char* event, int funcIndex)
{
    funcIndex = AbsIndex(L, funcIndex);
    int e = FindEvent(L, event);
    if (e == E_GC && tag == T40_TABLE)
        Raise(L, "event `gc' for tables is deprecated");
    CheckValidTag(L, tag);
    if (!lua_isnil(L, funcIndex) && !lua_isfunction(L, funcIndex))
        Raise(L, "tag method must be a function (or nil)");
    if (!ValidFor40(tag, e)) {
        static const char* const kTypes[] = { "userdata", "nil", "number", "string", "table", "function" };
        RaiseF(L, "cannot change `%s' tag method for type `%s'%s", kEventNames[e], kTypes[tag],
            tag == T40_USERDATA || tag == T40_TABLE ? " with default tag" : "");
    }
    if (const char* why = Unsupported(L, tag, e))
        RaiseF(L, "tag method `%s' for tag %d is not supported: %s", kEventNames[e], tag, why);
    PushRegistry(L, &kTagMethods);
    lua_rawgeti(L, -1, tag);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_rawseti(L, -3, tag);
    }
    lua_pushvalue(L, funcIndex);
    lua_setfield(L, -2, kEventNames[e]);
    lua_pop(L, 2);
    if (e == E_LT && !lua_isnil(L, funcIndex))
        EndNativeOrder(L);
    Apply(L, tag, e);
}

} // namespace lua4impl
