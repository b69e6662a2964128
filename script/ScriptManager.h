// CScriptManager: the engine's one Lua 4.0 state and every loaded script, by handle.
//
// The engine core owns the manager and opens it with the root script "Scp\Global.scp",
// which runs as a plain chunk without a script object. Scripts live under handles from
// NewScriptHandle (a counter that starts at 0 and never goes back within a run; -1 is
// nobody); the manager forwards the engine's notifications to the script of a handle, and
// keeps the queue of action notifications that the frame delivers once per frame, each
// first to the core's action hook and then to the addressed script.
#pragma once

#include "script/ScriptHost.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CScript;

// One queued action notification.
struct ActionNotifyRec {
    DWORD handle = SCRIPT_NO_HANDLE; // the receiving script; -1: only the core hears it
    std::string sender; // "dummy", "Profile", "Fader", "Keyboard", an item's name...
    std::string action; // "Clic", "SetCursor", "End", "Esc"...
    uintptr_t first = 0; // reaches the script as a user datum
    DWORD second = 0; // reaches the script as a number
};

// Types of the values that SetValueWithName and GetValueWithName move.
enum : DWORD {
    SCRIPT_VALUE_NIL = 0,
    SCRIPT_VALUE_NUMBER = 1,
    SCRIPT_VALUE_STRING = 2,
};

// The value word of SetValueWithName and GetValueWithName: a 32-bit float for a number, a
// pointer to a zero-terminated text for a string. The value argument points at one (or
// at a float, or at a text pointer).
union ScriptValue {
    float number;
    const char* text;
    uintptr_t word;
};

class CScriptManager {
public:
    CScriptManager();
    virtual ~CScriptManager();
    CScriptManager(const CScriptManager&) = delete;
    CScriptManager& operator=(const CScriptManager&) = delete;

    // The core as the manager sees it; the core sets it before Create. Null: neutral answers.
    void SetHost(CScriptHost* host) { m_host = host; }
    CScriptHost& Host();

    // Opens the Lua state and runs the root script (null: runs nothing).
    bool Create(const char* rootScript);
    // Runs the root script again in the open state.
    bool ReInit();
    void Destroy();
    void SetRootPath(const char* path);

    static DWORD NewScriptHandle();
    bool CreateScript(void* owner, DWORD handle, const char* fileName);
    bool DestroyScript(DWORD handle);

    bool ScriptUpdate(DWORD handle, DWORD time);
    bool ZoneClicNotifyScript(DWORD handle, const char* zone, bool over, bool clicked);
    void SoundNotifyScript(DWORD handle, const char* sound, bool looped, bool ended, BYTE soundClass);
    void SpriteAnimNotifyScript(DWORD handle, const char* sprite, const char* animation, bool first, bool second,
        bool third);
    void SpriteNotifyScript(DWORD handle, const char* sprite, bool over, bool clicked);
    bool ActionNotifyScript(DWORD handle, const char* sender, const char* action, uintptr_t first, DWORD second);
    void WidgetNotifyScript(DWORD handle, const char* name, const char* event, CItem* item, const char* text);
    bool InitializeScript(DWORD handle);
    bool UnInitializeScript(DWORD handle);

    void PostActionNotify(DWORD handle, const char* sender, const char* action, uintptr_t first, DWORD second);
    void DispatchActionNotify();

    bool SetValueWithName(const char* name, DWORD type, const void* value);
    bool GetValueWithName(const char* name, DWORD* type, void* value);

    lua_State* GetLuaState() const { return m_state; }
    CScript* GetScript(DWORD handle) const;
    // The script whose handler runs now (the innermost when one handler leads to another),
    // or SCRIPT_NO_HANDLE while the engine runs on its own: who asked for what a script
    // function does.
    DWORD GetRunningScript() const { return m_running; }
    const std::vector<ActionNotifyRec>& GetActionQueue() const { return m_actions; }

    // The binding package and the debugger server's factory, filled at start-up for the
    // whole program.
    static void SetBindings(const ScriptBindings& bindings);
    static const ScriptBindings& GetBindings();
    static void SetDebugServerFactory(ScriptDebugServerFactory factory);
    // The debugger server while one runs, else null.
    static CScriptDebugServer* GetDebugServer();

    // Tests: the handle counter back to 0, no bindings, no debugger factory.
    static void ResetForTests();

    // "<base path>CMN\CMN\<name>", the path of a script in development mode; false (and
    // `path` untouched) when it would not fit a buffer of `bufferSize` characters.
    bool DevelopmentPath(const char* name, size_t bufferSize, std::string& path);
    // Runs a script file in the state: by path in development mode (bracketed by the
    // debugger server when one runs), else read whole through the file manager. The Lua
    // status, or -1 when the file could not be had.
    int RunFile(const std::string& name, bool development);

private:
    bool RunRoot(const char* method, bool reinit);
    CScript* Find(DWORD handle, const char* method, bool checkPointer);
    // Runs `call` on the script of `handle` (found as Find finds it) as the running script;
    // `missing` when there is none.
    template <typename Result, typename Call>
    Result RunAs(DWORD handle, const char* method, bool checkPointer, Result missing, Call call);

    std::string m_rootPath;
    std::map<DWORD, std::unique_ptr<CScript>> m_scripts;
    lua_State* m_state = nullptr;
    std::vector<ActionNotifyRec> m_actions;
    std::string m_rootScript;
    CScriptHost* m_host = nullptr;
    DWORD m_running = SCRIPT_NO_HANDLE;
};
