// The order in which 4.0 visits a table's keys (next, for k, v in t, foreach).
//
// A 4.0 table keeps every key in one array of nodes, a power of two long: a key goes to the
// node its hash gives (its main position), a collision takes the last free node, and the
// array is rebuilt when no node is free. A walk visits the nodes in array order, so the order
// of the keys follows from their hashes, the sizes the table went through and the order in
// which its keys came. Lua 5.1 places them otherwise.
//
// The values stay in the 5.1 table. Beside them, under the key false, a table holds a model
// of 4.0's node array: for each node its hash, its link and the slot of its key in a table
// of keys (the model's environment, whose slots stay when the array is rebuilt), and the
// position of the first free node. Every new key of a plain table reaches the model (the table tag's __newindex,
// the constructors, the raw functions); a key that came by another way (a table of a user
// tag, a table made by C) joins it when the table is walked. A table with no model is an
// empty 4.0 table, with its keys in 5.1's order. A table filled 1, 2, ... n in that order
// from empty has a model of no nodes, which counts n in place (its nodes are made when
// another key comes or the table is walked), so that such a key costs one look-up.
#include "script/lua4/Lua4Internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace lua4impl {

namespace {

constexpr int32_t kFree = -2; // link of a node without key
constexpr int32_t kEnd = -1; // link of the last node of a chain

struct Model {
    int32_t size; // a power of two, at least 4
    int32_t firstFree; // moves down only
    int32_t slots; // the keys table holds keys in 1..slots
    int32_t unused;
    int32_t* Link() { return reinterpret_cast<int32_t*>(this + 1); }
    uint32_t* Hash() { return reinterpret_cast<uint32_t*>(Link() + size); }
    int32_t* Slot() { return reinterpret_cast<int32_t*>(Hash() + size); }
};
constexpr size_t kNodeBytes = 12;

// The model of a table filled 1, 2, ... n in that order from empty: n. Its first field is
// where a model has its size, which no model has 0.
struct Count {
    int32_t none; // 0
    bool held; // has the metatable of the counts the new-key method holds
    const void* table; // the table that holds it, when the new-key method holds it
    int32_t n;
};

// The count that `p` (a user data under the order key) is, or null when it is a model of nodes.
Count* CountOf(void* p)
{
    return p && *static_cast<const int32_t*>(p) == 0 ? static_cast<Count*>(p) : nullptr;
}

// The count at `i`, or null when the value there is another.
Count* CountAt(lua_State* L, int i)
{
    return CountOf(lua_touserdata(L, i)); // only the layer stores user data under the order key
}

// 4.0's hash of a key of 5.1's `type`, in the 32-bit arithmetic of the game's platform.
uint32_t Hash40(lua_State* L, int k, int type)
{
    switch (type) {
    case LUA_TSTRING: {
        size_t l;
        const unsigned char* s = reinterpret_cast<const unsigned char*>(lua_tolstring(L, k, &l));
        uint32_t h = static_cast<uint32_t>(l);
        size_t step = (l >> 5) | 1;
        for (size_t left = l, i = 0; left >= step; left -= step, i += step)
            h ^= (h << 5) + (h >> 2) + s[i];
        return h;
    }
    case LUA_TNUMBER: {
        // converted to a C long, truncated; out of its range the conversion gives 0x80000000
        double d = lua_tonumber(L, k);
        if (d > -2147483649.0 && d < 2147483648.0)
            return static_cast<uint32_t>(static_cast<int32_t>(d));
        return 0x80000000u;
    }
    case LUA_TBOOLEAN:
        return static_cast<uint32_t>(lua_toboolean(L, k));
    default:
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lua_topointer(L, k)) >> 3);
    }
}

uint32_t Hash40(lua_State* L, int k)
{
    return Hash40(L, k, lua_type(L, k));
}

// The model of the table at `t` and its keys (keys[slot of the node]), pushed in that order.
struct View {
    int ud = 0, keys = 0; // stack indices
    Model* m = nullptr;
};

void PushKey(lua_State* L, View& v, int node)
{
    lua_rawgeti(L, v.keys, v.m->Slot()[node]);
}

// The model `m` at `ud` and its keys (pushed).
void ViewModel(lua_State* L, int ud, Model* m, View& v)
{
    v.ud = ud;
    v.m = m;
    lua_getfenv(L, ud);
    v.keys = lua_gettop(L);
}

void NewModel(lua_State* L, int t, int size, View& v);
void Insert(lua_State* L, int t, View& v, int k, uint32_t h);
void FromShape(lua_State* L, int t, const char* shape, View& v);
void InsertTop(lua_State* L, int t, View& v);

// The size 4.0 gives the node array of a table made for n items: the least power of two above
// n, at least 4. So is the size of a table filled 1, 2, ... n in that order from empty (its
// keys stand in their main positions), each key holding its value when 4.0 rebuilt the table
// (at each power of two): a key without value now keeps its node.
int NodesFor(long n)
{
    int size = 4;
    while (size <= n && size < (1 << 26))
        size *= 2;
    return size;
}

bool PushModel(lua_State* L, int t, View& v)
{
    PushOrderKey(L);
    lua_rawget(L, t);
    if (lua_type(L, -1) == LUA_TSTRING) {
        // made by a constructor and neither walked nor grown since: its model now
        int shape = lua_gettop(L);
        v = View();
        FromShape(L, t, lua_tostring(L, shape), v);
        lua_remove(L, shape);
        --v.ud;
        --v.keys;
        return true;
    }
    if (Count* c = CountAt(L, -1)) {
        // filled 1, 2, ... n in order into an empty table: its model now
        long n = c->n;
        DropHeldCount(L, c);
        lua_pop(L, 1);
        v = View();
        NewModel(L, t, NodesFor(n), v);
        for (long i = 1; i <= n; ++i) {
            lua_pushinteger(L, i);
            InsertTop(L, t, v);
        }
        return true;
    }
    if (!lua_isuserdata(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    ViewModel(L, lua_gettop(L), static_cast<Model*>(lua_touserdata(L, -1)), v);
    return true;
}

// A new empty model of `size` nodes, made the table's, over the keys of `v`; its view
// replaces `v`'s model (or is pushed, with a new table of keys, when `v` has none).
void NewModel(lua_State* L, int t, int size, View& v)
{
    auto* m = static_cast<Model*>(lua_newuserdata(L, sizeof(Model) + size_t(size) * kNodeBytes));
    m->size = size;
    m->firstFree = size - 1;
    m->slots = v.m ? v.m->slots : 0;
    for (int i = 0; i < size; ++i)
        m->Link()[i] = kFree;
    if (v.ud) {
        lua_pushvalue(L, v.keys);
        lua_setfenv(L, -2);
    } else {
        lua_createtable(L, size, 0);
        lua_pushvalue(L, -1);
        lua_setfenv(L, -3);
    }
    PushOrderKey(L);
    lua_pushvalue(L, v.ud ? -2 : -3);
    lua_rawset(L, t);
    if (v.ud) {
        lua_replace(L, v.ud);
    } else {
        v.keys = lua_gettop(L);
        v.ud = v.keys - 1;
    }
    v.m = m;
}

// The node holding the key at `k`, or -1.
int Find(lua_State* L, View& v, int k, uint32_t h)
{
    int32_t* link = v.m->Link();
    int i = static_cast<int>(h & uint32_t(v.m->size - 1));
    if (link[i] == kFree)
        return -1;
    const uint32_t* hash = v.m->Hash();
    for (; i >= 0; i = link[i]) {
        if (hash[i] != h)
            continue; // equal keys hash alike
        PushKey(L, v, i);
        bool same = lua_rawequal(L, -1, k) != 0;
        lua_pop(L, 1);
        if (same)
            return i;
    }
    return -1;
}

bool Live(lua_State* L, int t, View& v, int node)
{
    PushKey(L, v, node);
    lua_rawget(L, t);
    bool live = !lua_isnil(L, -1);
    lua_pop(L, 1);
    return live;
}

void Place(lua_State* L, int t, View& v, uint32_t h, int32_t slot, int k, bool outer);

// No node is free: a new array of a size for the keys that have values (the key being placed
// at node `placing` is not counted), which take their places again in the order of the old
// array. The outer rebuild (not one while keys take their places again) drops the keys
// without value from the keys table, the others moving down to fill their slots.
void Rebuild(lua_State* L, int t, View& v, int placing, bool outer)
{
    Model* old = v.m;
    int s = old->size;
    int live = 0;
    std::vector<uint8_t> kept(static_cast<size_t>(s), 0); // the nodes that take their places again
    for (int i = 0; i < s; ++i) {
        if (old->Link()[i] == kFree || i == placing)
            continue;
        PushKey(L, v, i);
        lua_rawget(L, t);
        kept[size_t(i)] = !lua_isnil(L, -1);
        live += kept[size_t(i)];
        lua_pop(L, 1);
    }
    int size = live >= s - s / 4 ? 2 * s : live <= s / 4 && s > 4 ? s / 2 : s;
    lua_pushvalue(L, v.ud); // the old model stays while its keys take their places again
    int oldUd = lua_gettop(L);
    std::vector<int32_t> slotOf; // new slot by old slot
    if (outer) {
        slotOf.assign(size_t(old->slots) + 1, 0);
        for (int i = 0; i < s; ++i)
            if (kept[size_t(i)])
                slotOf[size_t(old->Slot()[i])] = 1;
        int32_t n = 0;
        for (int32_t from = 1; from <= old->slots; ++from) {
            if (!slotOf[size_t(from)])
                continue;
            slotOf[size_t(from)] = ++n;
            if (n != from) {
                lua_rawgeti(L, v.keys, from);
                lua_rawseti(L, v.keys, n);
            }
        }
        for (int32_t from = n + 1; from <= old->slots; ++from) {
            lua_pushnil(L);
            lua_rawseti(L, v.keys, from);
        }
        old->slots = n;
    }
    NewModel(L, t, size, v);
    for (int i = 0; i < s; ++i) {
        if (!kept[size_t(i)])
            continue;
        int32_t slot = old->Slot()[i];
        Place(L, t, v, old->Hash()[i], outer ? slotOf[size_t(slot)] : slot, 0, false);
    }
    lua_remove(L, oldUd);
}

// A key not in the model takes its node as 4.0 gives it one: a key the keys table holds at
// `slot`, or (slot 0) the key at `k`, which the keys table gets once it has its node.
void Place(lua_State* L, int t, View& v, uint32_t h, int32_t slot, int k, bool outer)
{
    for (;;) {
        Model* m = v.m;
        int32_t* link = m->Link();
        uint32_t* hash = m->Hash();
        int32_t* slots = m->Slot();
        uint32_t mask = uint32_t(m->size - 1);
        int mp = static_cast<int>(h & mask);
        if (link[mp] != kFree) {
            int n = m->firstFree;
            int other = static_cast<int>(hash[mp] & mask);
            if (other != mp) {
                // the occupant was placed here by a collision: it moves to the free node
                while (link[other] != mp)
                    other = link[other];
                link[other] = n;
                link[n] = link[mp];
                hash[n] = hash[mp];
                slots[n] = slots[mp];
                link[mp] = kEnd;
            } else {
                // the new key goes to the free node, next in the chain of its main position
                link[n] = link[mp];
                link[mp] = n;
                mp = n;
            }
        } else {
            link[mp] = kEnd;
        }
        hash[mp] = h;
        slots[mp] = slot;
        for (;;) {
            if (link[m->firstFree] == kFree) {
                if (slot == 0) {
                    lua_pushvalue(L, k);
                    slots[mp] = ++m->slots;
                    lua_rawseti(L, v.keys, m->slots);
                }
                return;
            }
            if (m->firstFree == 0)
                break;
            --m->firstFree;
        }
        Rebuild(L, t, v, mp, outer);
    }
}

void Insert(lua_State* L, int t, View& v, int k, uint32_t h)
{
    Place(L, t, v, h, 0, k, true);
}

void InsertTop(lua_State* L, int t, View& v)
{
    Insert(L, t, v, lua_gettop(L), Hash40(L, -1));
    lua_pop(L, 1);
}

// The model of a table made by a constructor, from the text of its shape: "items listItems
// key ...", where a key is a name or '#' and a number. 4.0 makes the table for its items and
// stores the list in groups of 62, then the fields in groups of 31, each group from its last
// item to its first.
void FromShape(lua_State* L, int t, const char* shape, View& v)
{
    char* end;
    long items = strtol(shape, &end, 10);
    long listItems = strtol(end, &end, 10);
    NewModel(L, t, NodesFor(items), v);
    for (long group = 0; group < listItems; group += 62)
        for (long i = std::min(listItems, group + 62); i > group; --i) {
            lua_pushinteger(L, i);
            InsertTop(L, t, v);
        }
    std::vector<std::pair<const char*, size_t>> keys;
    for (const char* p = end; *p;) {
        while (*p == ' ')
            ++p;
        const char* q = p;
        while (*q && *q != ' ')
            ++q;
        if (q > p)
            keys.emplace_back(p, size_t(q - p));
        p = q;
    }
    for (size_t group = 0; group < keys.size(); group += 31)
        for (size_t i = std::min(keys.size(), group + 31); i > group; --i) {
            auto [text, len] = keys[i - 1];
            if (text[0] == '#')
                lua_pushnumber(L, strtod(std::string(text + 1, len - 1).c_str(), nullptr));
            else
                lua_pushlstring(L, text, len);
            InsertTop(L, t, v);
        }
}

// The table's model, made when it has none: an empty table of 4.0 (4 nodes) that takes the
// keys the table already holds, in 5.1's order.
void PushOrMakeModel(lua_State* L, int t, View& v)
{
    if (PushModel(L, t, v))
        return;
    v = View();
    NewModel(L, t, 4, v);
    lua_pushnil(L);
    while (lua_next(L, t)) {
        lua_pop(L, 1);
        if (!IsLayerKey(L, -1))
            Insert(L, t, v, lua_gettop(L), Hash40(L, -1));
    }
}

// Every new key of a plain table reaches its model (its __newindex and the layer's stores).
bool AllKeysModelled(lua_State* L, int t)
{
    if (!lua_getmetatable(L, t))
        return false;
    PushTagMeta(L, T40_TABLE);
    bool plain = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return plain;
}

} // namespace

// A plain table filled 1, 2, ... n in order holds no other keys: its largest number key with
// a value is found from n down, without walking the table. False for any other table.
bool SequenceGetn(lua_State* L, int t, int* n)
{
    PushOrderKey(L);
    lua_rawget(L, t);
    Count* c = CountAt(L, -1);
    lua_pop(L, 1); // (the table keeps its count)
    if (!c || !AllKeysModelled(L, t))
        return false;
    int32_t k = c->n;
    for (; k > 0; --k) {
        lua_rawgeti(L, t, k);
        bool live = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (live)
            break;
    }
    *n = k;
    return true;
}

namespace {

// Keys stored without the model (by C, or in a table of a user tag) join it.
void CatchUp(lua_State* L, int t, View& v)
{
    if (AllKeysModelled(L, t))
        return;
    int modelled = 0, stored = 0;
    for (int i = 0; i < v.m->size; ++i)
        modelled += v.m->Link()[i] != kFree && Live(L, t, v, i);
    lua_pushnil(L);
    while (lua_next(L, t)) {
        lua_pop(L, 1);
        stored += !IsLayerKey(L, -1);
    }
    if (stored == modelled)
        return;
    lua_pushnil(L);
    while (lua_next(L, t)) {
        lua_pop(L, 1);
        int k = lua_gettop(L);
        if (IsLayerKey(L, k))
            continue;
        uint32_t h = Hash40(L, k);
        if (Find(L, v, k, h) < 0)
            Insert(L, t, v, k, h);
    }
}

// The value of node `i` and after: pushes the key and value of the first that has one, and
// notes its node for the next step of the walk.
bool PushFrom(lua_State* L, int t, View& v, int i)
{
    StateData* d = Data(L);
    for (; i < v.m->size; ++i) {
        if (v.m->Link()[i] == kFree)
            continue;
        PushKey(L, v, i);
        lua_pushvalue(L, -1);
        lua_rawget(L, t);
        if (!lua_isnil(L, -1)) {
            d->walkModel = v.m;
            d->walkNode = i;
            return true;
        }
        lua_pop(L, 2);
    }
    return false;
}

// The node of the key at `k`: where the walk stands, or found by its hash.
int WalkNode(lua_State* L, View& v, int k)
{
    StateData* d = Data(L);
    if (d->walkModel == v.m && d->walkNode < v.m->size && v.m->Link()[d->walkNode] != kFree) {
        PushKey(L, v, d->walkNode);
        bool same = lua_rawequal(L, -1, k) != 0;
        lua_pop(L, 1);
        if (same)
            return d->walkNode;
    }
    return Find(L, v, k, Hash40(L, k));
}

} // namespace

// A table filled with 1, 2, ... n in that order from empty has the keys of 4.0 in that order
// too: its model is only the number n (a Count), until another key comes.
// Whether `key' keeps it so: the next (counted), or one it has had.
static bool CountTakes(Count* c, lua_Number key)
{
    if (key == static_cast<lua_Number>(c->n) + 1) {
        ++c->n;
        return true;
    }
    return key >= 1 && key <= c->n && key == static_cast<lua_Number>(static_cast<long>(key));
}

void DropHeldCount(lua_State* L, const void* count)
{
    StateData* d = Data(L);
    if (!count || d->count == count)
        d->count = nullptr;
}

// The __gc of a count that holds its table: the new-key method forgets it.
static int CountCollected(lua_State* L)
{
    DropHeldCount(L, lua_touserdata(L, 1));
    return 0;
}

// The new-key method holds the count at the top of the stack, of the table at `t' (`table').
// So that the table is not freed while held, the count holds it (its environment), and when
// the count is collected (the table with it) the method forgets it: 5.1 keeps what a user
// data to be finalized reaches until it is, and frees it at a later collection.
static void HoldCount(lua_State* L, int t, const void* table, Count* c)
{
    StateData* d = Data(L);
    if (!c->held) {
        PushGcMeta(L, &d->count, CountCollected); // (registry key: a place of this state's own)
        lua_setmetatable(L, -2);
        c->held = true;
    }
    lua_pushvalue(L, t); // (a count moves with the keys of a table that becomes a proxy)
    lua_setfenv(L, -2);
    c->table = table;
    d->count = c;
}

// The value under the order key is on top (popped): `c' when it is a count.
static bool SequenceKey(lua_State* L, int t, int k, int type, Count* c)
{
    if (type != LUA_TNUMBER) {
        lua_pop(L, 1);
        return false;
    }
    lua_Number key = lua_tonumber(L, k);
    bool done = false;
    if (c) {
        done = CountTakes(c, key);
    } else if (lua_isnil(L, -1) && key == 1) {
        lua_pushnil(L);
        bool empty = lua_next(L, t) == 0;
        if (!empty)
            lua_pop(L, 2);
        if (empty) {
            PushOrderKey(L);
            auto* made = static_cast<Count*>(lua_newuserdata(L, sizeof(Count)));
            *made = Count { 0, false, nullptr, 1 };
            lua_rawset(L, t);
            done = true;
        }
    }
    lua_pop(L, 1);
    return done;
}

// The new key at `k` (of 5.1's `type`) of the table at `t` (both absolute) takes its node;
// the value under the table's order key is on top (popped).
static void NewKeyOver(lua_State* L, int t, int k, int type)
{
    View v;
    void* model = lua_touserdata(L, -1);
    Count* c = CountOf(model);
    const bool nodes = model && !c;
    if (!nodes && SequenceKey(L, t, k, type, c))
        return;
    int top = lua_gettop(L) - nodes;
    if (nodes) // most tables that get keys have their model already
        ViewModel(L, top + 1, static_cast<Model*>(model), v);
    else
        PushOrMakeModel(L, t, v);
    uint32_t h = Hash40(L, k, type);
    if (Find(L, v, k, h) < 0)
        Insert(L, t, v, k, h);
    lua_settop(L, top);
}

void OrderNewKey(lua_State* L, int t, int k)
{
    t = AbsIndex(L, t);
    k = AbsIndex(L, k);
    PushOrderKey(L);
    lua_rawget(L, t);
    NewKeyOver(L, t, k, lua_type(L, k));
}

int NewKeyMethod(lua_State* L)
{
    // 5.1 asks only for keys without a value, with (t, k, v)
    int type = LUA_TNONE;
    bool looked = false; // the value under the order key is on top
    if (lua_gettop(L) != 3) {
        lua_settop(L, 3);
    } else if ((type = lua_type(L, 2)) == LUA_TNUMBER) {
        // the next key of a table filled 1, 2, ... n in order: that of the count held, or found
        const void* t = lua_topointer(L, 1);
        auto* held = static_cast<Count*>(DataInline(L)->count);
        if (held && held->table == t) {
            lua_Number key = lua_tonumber(L, 2);
            if (CountTakes(held, key)) {
                lua_rawseti(L, 1, static_cast<int>(key)); // a whole number
                return 0;
            }
        } else {
            PushOrderKey(L);
            lua_rawget(L, 1);
            looked = true;
            if (Count* c = CountAt(L, 4)) {
                HoldCount(L, 1, t, c);
                lua_Number key = lua_tonumber(L, 2);
                if (CountTakes(c, key)) {
                    lua_pop(L, 1);
                    lua_rawseti(L, 1, static_cast<int>(key));
                    return 0;
                }
            }
        }
    }
    if (!looked) {
        PushOrderKey(L);
        lua_rawget(L, 1);
    }
    NewKeyOver(L, 1, 2, type == LUA_TNONE ? lua_type(L, 2) : type);
    lua_rawset(L, 1);
    return 0;
}

void RawSet40(lua_State* L, int t)
{
    t = AbsIndex(L, t);
    lua_pushvalue(L, -2);
    lua_rawget(L, t);
    bool absent = lua_isnil(L, -1);
    lua_pop(L, 1);
    if (absent) // a new key takes its node even when its value is nil
        OrderNewKey(L, t, -2);
    lua_rawset(L, t);
}

void OrderConstructed(lua_State* L, int t, int items, int listItems)
{
    t = AbsIndex(L, t);
    int top = lua_gettop(L);
    View v;
    FromShape(L, t, (std::to_string(items) + " " + std::to_string(listItems)).c_str(), v);
    lua_settop(L, top);
}

// The step of a walk of a table whose model is the number n, when it holds no other keys:
// true with the next key and value, or with nothing at the end (the key popped).
static bool WalkSequence(lua_State* L, int t, int key)
{
    PushOrderKey(L);
    lua_rawget(L, t);
    Count* c = CountAt(L, -1);
    if (!c) {
        lua_pop(L, 1);
        return false;
    }
    long n = c->n;
    lua_pop(L, 1);
    long i = 0;
    if (lua_isnil(L, key)) {
        // no key came by another way?
        lua_pushnil(L);
        while (lua_next(L, t)) {
            lua_pop(L, 1);
            if (IsLayerKey(L, -1))
                continue;
            lua_Number k = lua_tonumber(L, -1);
            if (lua_type(L, -1) != LUA_TNUMBER || k < 1 || k > n || k != static_cast<lua_Number>(static_cast<long>(k))) {
                lua_pop(L, 1);
                return false;
            }
        }
    } else {
        if (lua_type(L, key) != LUA_TNUMBER)
            return false;
        lua_Number k = lua_tonumber(L, key);
        if (k < 1 || k > n || k != static_cast<lua_Number>(static_cast<long>(k)))
            return false;
        i = static_cast<long>(k);
    }
    while (++i <= n) {
        lua_rawgeti(L, t, static_cast<int>(i));
        if (!lua_isnil(L, -1)) {
            lua_pushinteger(L, i);
            lua_replace(L, key);
            lua_settop(L, key + 1);
            return true;
        }
        lua_pop(L, 1);
    }
    lua_settop(L, key - 1);
    return true;
}

// One step of a table loop that does not assign its key (made by WalkLoop): (t, k) as next's,
// with upvalues the table's contents, its model and the model's keys (nil until the walk has
// a model), and the node of the last key. While the table keeps that model, the step goes on
// from that node without finding the key again.
int WalkStep(lua_State* L)
{
    if (!lua_isnil(L, lua_upvalueindex(2)) && !lua_isnil(L, 2)) {
        PushOrderKey(L);
        lua_rawget(L, lua_upvalueindex(1));
        bool same = lua_rawequal(L, -1, lua_upvalueindex(2)) != 0;
        lua_pop(L, 1);
        if (same) {
            auto* m = static_cast<Model*>(lua_touserdata(L, lua_upvalueindex(2)));
            const int32_t* link = m->Link();
            for (int i = static_cast<int>(lua_tointeger(L, lua_upvalueindex(4))) + 1; i < m->size; ++i) {
                if (link[i] == kFree)
                    continue;
                lua_rawgeti(L, lua_upvalueindex(3), m->Slot()[i]);
                lua_pushvalue(L, -1);
                lua_rawget(L, lua_upvalueindex(1));
                if (!lua_isnil(L, -1)) {
                    lua_pushinteger(L, i);
                    lua_replace(L, lua_upvalueindex(4));
                    return 2;
                }
                lua_pop(L, 2);
            }
            return 0;
        }
    }
    lua_settop(L, 2);
    PushContents(L, 1);
    lua_replace(L, 1);
    if (!Next40(L, 1)) {
        lua_pushnil(L);
        return 1;
    }
    // where the walk stands, when the table has a model
    PushOrderKey(L);
    lua_rawget(L, 1);
    StateData* d = Data(L);
    void* model = lua_touserdata(L, -1);
    if (model && model == d->walkModel && !CountOf(model)) { // (a count is no model)
        lua_pushvalue(L, 1);
        lua_replace(L, lua_upvalueindex(1));
        lua_getfenv(L, -1);
        lua_replace(L, lua_upvalueindex(3));
        lua_replace(L, lua_upvalueindex(2));
        lua_pushinteger(L, d->walkNode);
        lua_replace(L, lua_upvalueindex(4));
    } else {
        lua_pop(L, 1);
        lua_pushnil(L);
        lua_replace(L, lua_upvalueindex(2));
    }
    return 2;
}

int WalkLoop(lua_State* L)
{
    if (!lua_istable(L, 1))
        Raise(L, "`for' table must be a table");
    lua_settop(L, 1);
    for (int i = 0; i < 4; ++i)
        lua_pushnil(L);
    lua_pushcclosure(L, WalkStep, 4);
    lua_pushvalue(L, 1);
    lua_pushnil(L);
    return 3;
}

bool IsWalkHelper(lua_CFunction f)
{
    return f == WalkLoop || f == WalkStep;
}

void SteerWalk(lua_State* L, int f)
{
    if (lua_tocfunction(L, f) != WalkStep)
        return;
    f = AbsIndex(L, f);
    lua_pushnil(L);
    lua_setupvalue(L, f, 2); // no model: the step looks the key up
}

int Next40(lua_State* L, int t)
{
    t = AbsIndex(L, t);
    int key = lua_gettop(L);
    View v;
    int node = -1;
    if (WalkSequence(L, t, key))
        return lua_gettop(L) > key - 1 ? 1 : 0;
    if (lua_isnil(L, key)) {
        PushOrMakeModel(L, t, v);
        CatchUp(L, t, v);
    } else if (!PushModel(L, t, v)) {
        // no key came since the table was made by C: 5.1's order
        for (;;) {
            if (!lua_next(L, t))
                return 0;
            if (!IsLayerKey(L, -2))
                return 1;
            lua_pop(L, 1);
        }
    } else {
        node = WalkNode(L, v, key);
        if (node < 0)
            Raise(L, "invalid key for `next'");
    }
    if (!PushFrom(L, t, v, node + 1)) {
        lua_settop(L, key - 1);
        return 0;
    }
    int top = lua_gettop(L);
    lua_pushvalue(L, top - 1);
    lua_replace(L, key);
    lua_pushvalue(L, top);
    lua_replace(L, key + 1);
    lua_settop(L, key + 1);
    return 1;
}

} // namespace lua4impl
