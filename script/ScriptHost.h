// What the script manager needs of the layers around it.
//
// The script layer sits below the engine core, yet the scripts' life follows the core's
// options and the core hears every action notification. The core fills these seams when it
// starts: `CScriptHost` (options, main window, file manager, action hook, item names), the
// binding package's entry points (`ScriptBindings`, filled by the script API library), and
// the debugger server's factory. Tests fill them with fakes.
#pragma once

#include "os/wintypes.h"

#include <cstdint>

struct lua_State;
class CFileManager;
class CItem;

// No script: the handle of nobody.
constexpr DWORD SCRIPT_NO_HANDLE = 0xFFFFFFFFu;

// The engine core as the script layer sees it. Every answer has a neutral default.
class CScriptHost {
public:
    virtual ~CScriptHost() = default;

    // Development mode (option DEVMODE): scripts are read from the data folders by path.
    virtual bool IsDevelopmentMode() { return false; }
    // The debugger option (DEBUGGER): the manager starts a debugger server.
    virtual bool IsDebuggerOn() { return false; }
    // The core's main window, handed to the debugger server.
    virtual HWND GetMainWindow() { return nullptr; }
    // The file manager scripts are read through; its base path roots the development paths.
    virtual CFileManager* GetFileManager() { return nullptr; }
    // The core's action hook, called for every delivered action notification, also for the
    // handle of nobody, before the addressed script hears it.
    virtual void OnAction(DWORD handle, const char* sender, const char* action, uintptr_t first, DWORD second) {}
    // The name of an item (null or empty when it has none); the item may be null.
    virtual const char* GetItemName(CItem* item) { return nullptr; }
};

// The binding package of the script API. Each entry may be null (nothing to do).
struct ScriptBindings {
    void (*openPackage)(lua_State* L) = nullptr; // after the standard libraries
    void (*registerRawFunctions)(lua_State* L) = nullptr; // after the debugger server
    void (*unregisterRawFunctions)(lua_State* L) = nullptr; // when the state closes
    void (*closePackage)(lua_State* L) = nullptr;
    int (*scriptTag)(lua_State* L) = nullptr; // the tag of the user type "CScript"; null: tag 0
};

// The script debugger server as the script manager and the script objects use it.
class CScriptDebugServer {
public:
    virtual ~CScriptDebugServer() = default;
    // Finds the client and connects (may ask the user).
    virtual void Attach(lua_State* L) = 0;
    // Drops the connection.
    virtual void Detach() = 0;
    // Tells the client the manager is closing and waits for its acknowledgement.
    virtual void SendDisconnect() = 0;
    // Brackets every script call: the named script begins, and it has ended.
    virtual void BeginScript(const char* fileName) = 0;
    virtual void EndScript() = 0;
    // A copy-data message of the client arrived at the game window.
    virtual void OnCopyData(HWND, const struct COPYDATASTRUCT*) { }
};

using ScriptDebugServerFactory = CScriptDebugServer* (*)(HWND gameWindow);
