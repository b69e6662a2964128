// The Lua 4.0 state on Lua 5.1: tables, globals, references, tags and their methods.
#include "script/lua4/Lua4Internal.h"

#include <algorithm>

using namespace lua4impl;

namespace lua4impl {

namespace {

// An access to the table at `index` with the `nvalues` values on top (key, value).
void TableAccess(lua_State* L, int index, int nvalues, lua_CFunction op, void (*direct)(lua_State*, int))
{
    // The index is made absolute first, since the push below would shift a negative one.
    index = AbsIndex(L, index);
    // With depth above zero the operation runs directly in the caller's frame. Otherwise it goes
    // through Guarded as a C function of its own.
    if (Data(L)->depth > 0) {
        direct(L, index);
        return;
    }
    lua_pushvalue(L, index);
    // Moves the copied table beneath its operands, so that the guarded function finds it at index
    // 1. With two values, key, value, table becomes table, key, value.
    lua_insert(L, -nvalues - 1);
    Guarded(L, op, nvalues + 1);
}

int OpGettable(lua_State* L)
{
    lua_gettable(L, 1);
    return 1;
}

int OpSettable(lua_State* L)
{
    lua_settable(L, 1);
    return 0;
}

int OpGetglobal(lua_State* L)
{
    // The name stays at index 1 during the access, which keeps the string behind the pointer
    // alive.
    lua_getfield(L, LUA_GLOBALSINDEX, lua_tostring(L, 1));
    return 1;
}

int OpSetglobal(lua_State* L)
{
    // The value is on top, above its name, and lua_setfield pops it.
    lua_setfield(L, LUA_GLOBALSINDEX, lua_tostring(L, 1));
    return 0;
}

int OpNext(lua_State* L)
{
    return Next40(L, 1) ? 2 : 0;
}

// Pops the value on top and stores it under a number in the given reference table. Freed numbers
// are taken first, the latest freed before the others. Both reference tables draw on the same
// counter and free list, so L4_getref needs only the number to find a value.
int NewRef(lua_State* L, void* tableKey)
{
    StateData* d = Data(L);
    int ref;
    if (!d->freeRefs.empty()) {
        ref = d->freeRefs.back();
        d->freeRefs.pop_back();
    } else {
        ref = ++d->lastRef;
    }
    PushRegistry(L, tableKey);
    lua_insert(L, -2);
    lua_rawseti(L, -2, ref);
    lua_pop(L, 1);
    return ref;
}

} // namespace

// --- Tags ---

void CheckValidTag(lua_State* L, int tag)
{
    // Built-in tags pass here too, while SetTag takes only those from T40_NUMTAGS up.
    if (tag < 0 || tag > Data(L)->lastTag)
        RaiseF(L, "%d is not a valid tag", tag);
}

// Pushes the one metatable shared by the values of a tag, creating it on first use. The net effect
// is a single value pushed.
void PushTagMeta(lua_State* L, int tag)
{
    PushRegistry(L, &kTagMetas);
    lua_rawgeti(L, -1, tag);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        // The tag is kept under a light userdata key, which cannot collide with string keys such
        // as "__newindex".
        lua_pushlightuserdata(L, &kTagField);
        lua_pushinteger(L, tag);
        lua_rawset(L, -3);
        lua_pushvalue(L, -1);
        lua_rawseti(L, -3, tag);
        InheritFallbacks(L, -1);
        if (tag == T40_TABLE) {
            lua_pushcfunction(L, NewKeyMethod); // a new key takes its place in 4.0's order
            lua_setfield(L, -2, "__newindex");
        }
    }
    lua_remove(L, -2);
}

// Gives the value at `index' a tag made by L4_newtag. Tables and boxed userdata are accepted,
// other types raise an error. The value stays where it is on the stack.
void SetTag(lua_State* L, int index, int tag)
{
    index = AbsIndex(L, index);
    StateData* d = Data(L);
    if (tag < T40_NUMTAGS || tag > d->lastTag)
        RaiseF(L, "tag %d was not created by `newtag'", tag);
    switch (lua_type(L, index)) {
    case LUA_TTABLE: {
        d->usedByTables[tag] = 1;
        // Listed with its tag, so that a gettable or settable method set later reaches it.
        PushRegistry(L, &kTaggedTables);
        lua_rawgeti(L, -1, tag);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            // Weak keys let a listed table be collected, so the list does not keep tagged tables
            // alive.
            lua_newtable(L);
            lua_pushliteral(L, "k");
            lua_setfield(L, -2, "__mode");
            lua_setmetatable(L, -2);
            lua_pushvalue(L, -1);
            lua_rawseti(L, -3, tag);
        }
        lua_pushvalue(L, index);
        lua_pushboolean(L, 1);
        lua_rawset(L, -3);
        // Drops the tag's list and the table of lists, leaving the stack as it was on entry.
        lua_pop(L, 2);
        if (ProxyTag(L, tag))
            MakeProxy(L, index);
        else
            Unproxy(L, index);
        PushTagMeta(L, tag);
        lua_setmetatable(L, index);
        return;
    }
    case LUA_TUSERDATA: {
        UserBox* box = ToBox(L, index);
        if (!box)
            Raise(L, "cannot change the tag of this userdata");
        // A value that does not point just past its box is listed in a cache by tag and pointer.
        // Its entry has to move from the old tag's cache to the new one, and this must come before
        // box->tag is overwritten, as the old tag selects the cache to clear.
        if (box->value != static_cast<void*>(box + 1)) {
            PushUserCache(L, box->tag);
            lua_pushlightuserdata(L, box->value);
            lua_pushnil(L);
            lua_rawset(L, -3);
            lua_pop(L, 1);
            PushUserCache(L, tag);
            lua_pushlightuserdata(L, box->value);
            lua_pushvalue(L, index);
            lua_rawset(L, -3);
            lua_pop(L, 1);
        }
        box->tag = tag;
        PushTagMeta(L, tag);
        lua_setmetatable(L, index);
        return;
    }
    default:
        RaiseF(L, "cannot change the tag of a %.20s", L4_typename(L, Type40(L, index)));
    }
}

// Lua 4.0's getn: the field n when it is a number, else the largest numeric key.
int Getn40(lua_State* L, int index)
{
    index = AbsIndex(L, index);
    if (!lua_istable(L, index))
        return 0;
    // A proxy's own fields are not the table's data, so the count is taken on its contents.
    if (IsProxy(L, index)) {
        PushContents(L, index);
        int n = Getn40(L, -1);
        lua_pop(L, 1);
        return n;
    }
    lua_pushliteral(L, "n");
    lua_rawget(L, index);
    // The type is tested exactly: a field n holding the string "3" does not count as a size.
    if (lua_type(L, -1) == LUA_TNUMBER) {
        int n = Lua4IntOf(lua_tonumber(L, -1));
        lua_pop(L, 1);
        return n;
    }
    lua_pop(L, 1);
    int n;
    if (SequenceGetn(L, index, &n))
        return n;
    // Starting from 0 means that a table with no positive numeric key gives 0. Keys 1, 5 and "x"
    // give 5: gaps do not matter, and string keys are ignored even when they look like numbers.
    double max = 0;
    lua_pushnil(L);
    while (lua_next(L, index)) { // (5.1 gives no key whose value is nil)
        if (lua_type(L, -2) == LUA_TNUMBER)
            max = std::max(max, lua_tonumber(L, -2));
        // Only the value is popped, as lua_next needs the key to go on.
        lua_pop(L, 1);
    }
    return Lua4IntOf(max);
}

} // namespace lua4impl

void L4_getglobal(lua_State* L, const char* name)
{
    if (Data(L)->depth > 0) {
        lua_getfield(L, LUA_GLOBALSINDEX, name);
        return;
    }
    lua_pushstring(L, name);
    Guarded(L, OpGetglobal, 1);
}

void L4_gettable(lua_State* L, int index)
{
    TableAccess(L, index, 1, OpGettable, lua_gettable);
}

void L4_rawget(lua_State* L, int index)
{
    // The index is used before anything is pushed, so it may be relative to the stack with the key
    // on top. Either way the key is replaced by one result, nil when the value is no table.
    if (lua_istable(L, index)) {
        PushContents(L, index);
        lua_insert(L, -2);
        lua_rawget(L, -2);
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    lua_pushnil(L);
}

void L4_rawgeti(lua_State* L, int index, int n)
{
    if (lua_istable(L, index)) {
        PushContents(L, index);
        lua_rawgeti(L, -1, n);
        lua_remove(L, -2);
    } else {
        lua_pushnil(L);
    }
}

void L4_getglobals(lua_State* L)
{
    PushGlobals40(L);
}

void L4_gettagmethod(lua_State* L, int tag, const char* event)
{
    GetTagMethod(L, tag, event);
}

// Returns 1 with the value pushed, or 0 with nothing pushed when the reference is negative (other
// than -1), free, or weak with its value collected.
int L4_getref(lua_State* L, int ref)
{
    if (ref == -1) { // LUA_REFNIL
        lua_pushnil(L);
        return 1;
    }
    if (ref == 0) {
        PushRegistry(L, &kRegistry40);
        return 1;
    }
    if (ref < 0)
        return 0;
    // The number does not tell whether the reference was locked, so both tables are tried.
    for (void* key : { &kRefs, &kWeakRefs }) {
        PushRegistry(L, key);
        lua_rawgeti(L, -1, ref);
        lua_remove(L, -2);
        if (!lua_isnil(L, -1))
            return 1;
        lua_pop(L, 1);
    }
    return 0;
}

void L4_newtable(lua_State* L)
{
    // The shared metatable of the table tag is attached at once, so that the new-key method sees
    // the first keys added.
    lua_newtable(L);
    PushTagMeta(L, T40_TABLE);
    lua_setmetatable(L, -2);
}

void L4_setglobal(lua_State* L, const char* name)
{
    if (Data(L)->depth > 0) {
        lua_setfield(L, LUA_GLOBALSINDEX, name);
        return;
    }
    lua_pushstring(L, name);
    // Puts the name under the value, the order OpSetglobal expects.
    lua_insert(L, -2);
    Guarded(L, OpSetglobal, 2);
}

void L4_settable(lua_State* L, int index)
{
    TableAccess(L, index, 2, OpSettable, lua_settable);
}

void L4_rawset(lua_State* L, int index)
{
    if (lua_istable(L, index)) {
        PushContents(L, index);
        // Contents go beneath key and value, so the write reaches the real data even when the
        // table is a proxy.
        lua_insert(L, -3);
        RawSet40(L, -3);
        lua_pop(L, 1);
    } else {
        lua_pop(L, 2);
    }
}

void L4_rawseti(lua_State* L, int index, int n)
{
    if (lua_istable(L, index)) {
        PushContents(L, index);
        lua_insert(L, -2);
        lua_pushinteger(L, n);
        // Brings the stack to contents, n, value, as RawSet40 is called in L4_rawset.
        lua_insert(L, -2);
        RawSet40(L, -3);
        lua_pop(L, 1);
    } else {
        lua_pop(L, 1);
    }
}

void L4_setglobals(lua_State* L)
{
    // A value that is not a table is dropped and the globals stay as they are.
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    SetGlobals40(L);
}

void L4_settagmethod(lua_State* L, int tag, const char* event)
{
    SetTagMethod(L, tag, event, lua_gettop(L));
    lua_pop(L, 1);
}

int L4_ref(lua_State* L, int lock)
{
    // Nil takes no number: the constant -1 stands for it, and L4_unref ignores that value.
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return -1; // LUA_REFNIL
    }
    return NewRef(L, lock ? &kRefs : &kWeakRefs);
}

void L4_unref(lua_State* L, int ref)
{
    StateData* d = Data(L);
    if (ref <= 0 || ref > d->lastRef)
        return;
    // Clears the slot in both tables, since the kind of reference is not known, before the number
    // becomes available to NewRef.
    for (void* key : { &kRefs, &kWeakRefs }) {
        PushRegistry(L, key);
        lua_pushnil(L);
        lua_rawseti(L, -2, ref);
        lua_pop(L, 1);
    }
    d->freeRefs.push_back(ref);
}

int L4_newtag(lua_State* L)
{
    StateData* d = Data(L);
    ++d->lastTag;
    // One flag is added for each new tag, because SetTag indexes this array by tag.
    d->usedByTables.push_back(0);
    return d->lastTag;
}

// Both tags are checked before anything changes. Methods are set one at a time through
// SetTagMethod, and a source without a method table copies nothing.
int L4_copytagmethods(lua_State* L, int tagto, int tagfrom)
{
    CheckValidTag(L, tagto);
    CheckValidTag(L, tagfrom);
    PushRegistry(L, &kTagMethods);
    lua_rawgeti(L, -1, tagfrom);
    lua_remove(L, -2);
    if (lua_istable(L, -1)) {
        int from = lua_gettop(L);
        lua_pushnil(L);
        while (lua_next(L, from)) {
            SetTagMethod(L, tagto, lua_tostring(L, -2), lua_gettop(L));
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    return tagto;
}

void L4_settag(lua_State* L, int tag)
{
    SetTag(L, -1, tag);
}

// Replaces the key on top by the next key and its value and returns nonzero, or pops it and
// returns 0 at the end of the table or when the value is no table.
int L4_next(lua_State* L, int index)
{
    index = AbsIndex(L, index);
    if (!lua_istable(L, index)) {
        lua_pop(L, 1);
        return 0;
    }
    PushContents(L, index);
    lua_insert(L, -2);
    if (Data(L)->depth > 0) {
        int more = Next40(L, -2);
        // After a step the contents lie under the new key and value, at -3. At the end they are on
        // top, at -1.
        lua_remove(L, more ? -3 : -1);
        return more;
    }
    // OpNext leaves two results or none, so a positive count means that a pair was found.
    return Guarded(L, OpNext, 2) > 0;
}

int L4_getn(lua_State* L, int index)
{
    return Getn40(L, index);
}
