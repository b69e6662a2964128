// The debugger server: a separate client program, found by its window title,
// follows the scripts, stops them at breakpoints or step by step, and reads
// and sets variables while a script stands still. Client and server talk with
// copy-data messages sent to each other's window; every wait pumps the main
// thread's messages, so the client's messages arrive through the game window.
#pragma once

#include "os/copydata.h"
#include "script/ScriptHost.h"
#include "script/lua4/Lua4.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// File name and line: 264 bytes on the wire.
struct LuaDebugLocationRec {
    char fileName[260];
    uint32_t line;
};
static_assert(sizeof(LuaDebugLocationRec) == 264);

// A variable: 4376 bytes on the wire.
struct LuaDebugVariableRec {
    uint32_t type; // 4 number, 5 string, 6 nil, 7 user data
    char name[268];
    uint32_t length;
    unsigned char value[4100];
};
static_assert(sizeof(LuaDebugVariableRec) == 4376);

class CLuaDebugServer : public CScriptDebugServer {
public:
    explicit CLuaDebugServer(HWND gameWindow);
    ~CLuaDebugServer() override;

    void Attach(lua_State* L) override;
    void Detach() override;
    void SendDisconnect() override;
    void BeginScript(const char* fileName) override;
    void EndScript() override;
    void OnCopyData(HWND window, const COPYDATASTRUCT* block) override;

    void Send(uint32_t command, uint32_t size, const void* data);
    void Post(uint32_t command, uint32_t size, const void* data);

    static void CallHook(lua_State* L, lua_Debug* ar);
    static void LineHook(lua_State* L, lua_Debug* ar);

    // Answers read and set requests on `L` without a client having been found
    // (the answers are not sent anywhere): for the fuzz target.
    void UseState(lua_State* L) { m_state = L; }
    bool IsConnected() const { return m_connected; }
    // The factory the script manager calls.
    static CScriptDebugServer* Make(HWND gameWindow);
    static void Install();

private:
    static HWND FindClientWindow(const char* text);
    void Connect();
    void WaitAck();
    void WaitResume();
    bool FindLocal(LuaDebugVariableRec& answer);
    void FindGlobal(LuaDebugVariableRec& answer);
    void DescribeValue(int index, LuaDebugVariableRec& answer);
    void ReadVariable(const LuaDebugVariableRec& request);
    void SetVariable(const LuaDebugVariableRec& request);
    static bool PumpOnce();

    std::map<std::string, std::map<int32_t, int32_t>> m_breakpoints;
    bool m_connected = false;
    HWND m_clientWindow = nullptr;
    HWND m_gameWindow = nullptr;
    COPYDATASTRUCT m_copyData {};
    bool m_resume = false;
    bool m_acknowledged = false;
    lua_State* m_state = nullptr;
    bool m_stop = false;
    bool m_stepInto = false;
    bool m_stopAfterReturn = false;
    std::vector<bool> m_callStack;
    int m_stoppedLevel = -1;
};
