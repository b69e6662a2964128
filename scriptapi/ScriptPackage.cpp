// The binding package: one wrapper per row of ScriptApiTable.h, made from the engine
// function's type, registered in the table's order.
#include "core/Core.h"
#include "core/SaveManager.h"
#include "script/ScriptManager.h"
#include "script/ScriptObjects.h"
#include "scriptapi/ScriptFunction.h"
#include "scriptapi/Tolua.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

class CScript;
class CPage;
class CItem;
struct C3DVector;
class CMenu;
struct CQuaternion;

namespace {

// The user types, registered in this order.
constexpr const char* kUserTypes[] = {"CScript", "CPage", "CItem", "C3DVector", "CMenu", "CQuaternion"};

// Maps a C++ type to the name its tag is found by. The general template has no body, so a table
// row with a pointer to a type not specialised here does not compile. Each name must also stand in
// kUserTypes, or the tag lookup gives LUA_NOTAG.
template <typename T> struct UserType;
template <> struct UserType<CScript> { static constexpr const char* name = "CScript"; };
template <> struct UserType<CPage> { static constexpr const char* name = "CPage"; };
template <> struct UserType<CItem> { static constexpr const char* name = "CItem"; };
template <> struct UserType<C3DVector> { static constexpr const char* name = "C3DVector"; };
template <> struct UserType<CMenu> { static constexpr const char* name = "CMenu"; };
template <> struct UserType<CQuaternion> { static constexpr const char* name = "CQuaternion"; };

constexpr const char* kNames[] = {
#define SCRIPT_API(name, function) name,
#include "scriptapi/ScriptApiTable.h"
#undef SCRIPT_API
};
constexpr int kCount = static_cast<int>(std::size(kNames));

// Expanded from the same table as kNames, so one index picks a name and its function. The closing
// nullptr takes up the comma after the last row; kCount comes from kNames and so leaves it out.
constexpr auto kFunctions = std::make_tuple(
#define SCRIPT_API(name, function) &function,
#include "scriptapi/ScriptApiTable.h"
#undef SCRIPT_API
    nullptr);

// The earlier row of the same name, -1 when none.
constexpr int Previous(int index)
{
    for (int i = index - 1; i >= 0; --i)
        if (std::string_view(kNames[i]) == kNames[index])
            return i;
    return -1;
}

template <typename T> bool Check(lua_State* L, int lo)
{
    // An absent argument fails here, since def is 0. A user type's tag belongs to one Lua state,
    // so it is looked up by name at each call instead of being stored.
    if constexpr (std::is_same_v<T, const char*>)
        return tolua_istype(L, lo, LUA_TSTRING, 0);
    else if constexpr (std::is_arithmetic_v<T>)
        return tolua_istype(L, lo, LUA_TNUMBER, 0);
    else
        return tolua_istype(L, lo, tolua_tag(L, UserType<std::remove_cv_t<std::remove_pointer_t<T>>>::name), 0);
}

// Runs after Check has accepted the arguments, so the conversions do not test types again. A
// uint8_t keeps the low eight bits of the whole number: 300 arrives as 44.
template <typename T> T Get(lua_State* L, int lo)
{
    if constexpr (std::is_same_v<T, const char*>)
        return lua_type(L, lo) == LUA_TNIL ? nullptr : lua_tostring(L, lo);
    else if constexpr (std::is_same_v<T, float>)
        return static_cast<float>(lua_tonumber(L, lo));
    else if constexpr (std::is_same_v<T, uint8_t>)
        return static_cast<uint8_t>(ScriptWhole(lua_tonumber(L, lo)) & 0xFF);
    else if constexpr (std::is_integral_v<T>)
        return static_cast<T>(ScriptWhole(lua_tonumber(L, lo)));
    else {
        // Objects travel as ids: one that is gone (or never was) arrives as null, as nil does.
        if (lua_type(L, lo) == LUA_TNIL)
            return nullptr;
        using O = std::remove_cv_t<std::remove_pointer_t<T>>;
        // The user data's pointer value is the id itself and must not be dereferenced.
        uintptr_t id = reinterpret_cast<uintptr_t>(lua_touserdata(L, lo));
        return static_cast<T>(ScriptObjects::Find(id, tolua_tag(L, UserType<O>::name)));
    }
}

template <typename T> struct IsTuple : std::false_type {};
template <typename... E> struct IsTuple<std::tuple<E...>> : std::true_type {};

// Pushes a result and returns how many values Lua receives: one for a plain value, and for a tuple
// the sum over its elements, so a tuple of three floats returns 3.
template <typename R> int Push(lua_State* L, const R& result)
{
    if constexpr (IsTuple<R>::value) {
        // several results, in order
        return std::apply([L](const auto&... each) { return (Push(L, each) + ... + 0); }, result);
    } else if constexpr (std::is_pointer_v<R> && !std::is_same_v<R, const char*>) {
        using O = std::remove_cv_t<std::remove_pointer_t<R>>;
        if (!result) {
            lua_pushnil(L);
        } else {
            int tag = tolua_tag(L, UserType<O>::name);
            lua_pushusertag(L, reinterpret_cast<void*>(ScriptObjects::Id(result, tag)), tag);
        }
    } else if constexpr (std::is_same_v<R, std::string>)
        lua_pushstring(L, result.c_str());
    else if constexpr (std::is_same_v<R, const char*>) {
        if (result)
            lua_pushstring(L, result);
        else
            lua_pushnil(L);
    } else if constexpr (std::is_same_v<R, bool>)
        lua_pushnumber(L, result ? 1 : 0);
    else
        lua_pushnumber(L, static_cast<double>(result));
    return 1;
}

template <int I> int Wrapper(lua_State* L);

// Falls back to the nearest earlier row of the same name, or raises the error when none is left.
// With rows 3 and 7 sharing a name, a mismatch in 7 tries 3. The index drops each time, so the
// chain ends.
template <int I> int Refuse(lua_State* L)
{
    constexpr int previous = Previous(I);
    if constexpr (previous >= 0) {
        return Wrapper<previous>(L);
    } else {
        // Static, because tolua_error leaves by a long jump and a local string would not be
        // destroyed.
        static const std::string message = std::string("#ferror in function '") + kNames[I] + "'.";
        tolua_error(L, message.c_str());
    }
}

template <typename R, typename... A, size_t... N>
int Invoke(lua_State* L, R (*function)(A...), std::index_sequence<N...>)
{
    if constexpr (std::is_void_v<R>) {
        function(Get<A>(L, static_cast<int>(N) + 1)...);
        return 0;
    } else {
        return Push(L, function(Get<A>(L, static_cast<int>(N) + 1)...));
    }
}

// Tests the arguments before any is converted, so a refused call has not run the engine function
// and an earlier overload sees the same stack. Lua counts arguments from 1, hence N + 1.
template <int I, typename R, typename... A> int Call(lua_State* L, R (*function)(A...))
{
    bool ok = [&]<size_t... N>(std::index_sequence<N...>) {
        return (Check<A>(L, static_cast<int>(N) + 1) && ...);
    }(std::index_sequence_for<A...>());
    // Surplus arguments refuse the call too: a function of two parameters needs slot 3 to be
    // empty.
    if (!ok || !tolua_isnoobj(L, static_cast<int>(sizeof...(A)) + 1))
        return Refuse<I>(L);
    return Invoke(L, function, std::index_sequence_for<A...>());
}

template <int I> int Wrapper(lua_State* L)
{
    return Call<I>(L, std::get<I>(kFunctions));
}

template <int... I> constexpr auto MakeWrappers(std::integer_sequence<int, I...>)
{
    return std::array<lua_CFunction, sizeof...(I)>{&Wrapper<I>...};
}
constexpr auto kWrappers = MakeWrappers(std::make_integer_sequence<int, kCount>());

int ScriptTag(lua_State* L)
{
    // An unregistered CScript is reported as tag 0 and not as LUA_NOTAG.
    int tag = tolua_tag(L, "CScript");
    return tag == LUA_NOTAG ? 0 : tag;
}

void OpenPackage(lua_State* L)
{
    OpenScriptPackage(L);
}

} // namespace

// tolua_open clears the state's types, so it has to come before the registrations. Functions of
// one name share a global and the last row wins, which is what Refuse counts on when it searches
// backward.
int OpenScriptPackage(lua_State* L)
{
    tolua_open(L);
    for (const char* type : kUserTypes)
        tolua_usertype(L, type);
    for (int i = 0; i < kCount; ++i)
        tolua_function(L, nullptr, kNames[i], kWrappers[i]);
    return 1;
}

void CloseScriptPackage(lua_State* L)
{
    for (int i = 0; i < kCount; ++i) {
        lua_pushnil(L);
        lua_setglobal(L, kNames[i]);
    }
}

int GetScriptPackageSize()
{
    return kCount;
}

const char* GetScriptPackageName(int index)
{
    return index >= 0 && index < kCount ? kNames[index] : nullptr;
}

void InstallScriptPackage()
{
    ScriptBindings bindings;
    bindings.openPackage = OpenPackage;
    bindings.registerRawFunctions = [](lua_State* L) { CScriptFunction::RegisterRawFunctions(L); };
    bindings.unregisterRawFunctions = [](lua_State* L) { CScriptFunction::UnregisterRawFunctions(L); };
    bindings.closePackage = CloseScriptPackage;
    bindings.scriptTag = ScriptTag;
    CScriptManager::SetBindings(bindings);
    CSaveManager::SetInventoryAdder(CScriptFunction::AddInventoryItem);
    CCore::SWorldScripts world;
    // SaveWarpState is overloaded; the type of this field selects the overload.
    world.saveWarpState = CScriptFunction::SaveWarpState;
    world.restaureWarpState = CScriptFunction::RestaureWarpState;
    world.restaureOrientation = CScriptFunction::RestaureOrientation;
    CCore::SetWorldScripts(world);
}
