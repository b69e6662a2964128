/*
 * Lets a separate client window debug the game's Lua scripts, with both sides talking through
 * WM_COPYDATA messages. Attach finds the client and greets it, BeginScript sets the call and line
 * hooks, and the line hook holds the script at a breakpoint or step while it pumps window
 * messages. Commands arrive in OnCopyData, which sets flags that the waiting loops and the hooks
 * read. The hooks are static, so they reach the server through g_server, which the newest instance
 * takes over. Attach must come before BeginScript, and SendDisconnect before Detach.
 */
#include "script/LuaDebugServer.h"

#include "log/Log.h"
#include "os/kernel.h"
#include "os/msgbox.h"
#include "script/ScriptManager.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kClientTitle = "LuaDebug Client";
constexpr const char* kCaption = "Lua Debugger Server";
constexpr UINT kRetryBox = 0x10035; // retry/cancel, exclamation, foreground
constexpr UINT kNoticeBox = 0x10030; // OK, exclamation, foreground
constexpr DWORD kAckTimeoutMs = 2000;
constexpr size_t kNameMax = 255;
constexpr size_t kFileNameMax = 259;
constexpr size_t kStringMax = 4096;

// The numbers depend on direction: 3, 5 and 6 have two meanings. Sent, 3 is a disconnect;
// received, it adds a breakpoint.
enum : uint32_t {
    kAck = 1,
    kConnect = 2,
    kDisconnect = 3,
    kAddBreakpoint = 3,
    kScriptBegins = 4,
    kStopped = 5,
    kRead = 5,
    kValue = 6,
    kSet = 6,
    kRemoveBreakpoint = 7,
    kStepOver = 8,
    kStepInto = 9,
    kRun = 10,
};

enum : uint32_t { kTypeNumber = 4, kTypeString = 5, kTypeNil = 6, kTypeUserData = 7 };

CLuaDebugServer* g_server = nullptr;

uint32_t ReadU32(const unsigned char* p)
{
    // Lowest byte first: 04 01 00 00 reads as 0x104, or 260.
    return uint32_t { p[0] } | uint32_t { p[1] } << 8 | uint32_t { p[2] } << 16 | uint32_t { p[3] } << 24;
}

void WriteU32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::string UpperName(const char* name, size_t max)
{
    std::string s(name, strnlen(name, max));
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The text of a fixed field, up to its terminator or `max` characters.
std::string FieldText(const char* field, size_t max)
{
    return std::string(field, strnlen(field, max));
}

// Runs in a protected call: the global named by argument 1, or its field named
// by argument 2. An error leaves it by a long jump, so it holds nothing that
// needs destroying: the caller splits the name.
int LookUpGlobal(lua_State* L)
{
    const bool field = lua_gettop(L) >= 2;
    const char* global = lua_tostring(L, 1);
    lua_getglobal(L, global ? global : "");
    if (field) {
        lua_pushvalue(L, 2);
        lua_gettable(L, -2);
    }
    return 1;
}

} // namespace

CLuaDebugServer::CLuaDebugServer(HWND gameWindow)
    : m_gameWindow(gameWindow)
{
    g_server = this;
}

CLuaDebugServer::~CLuaDebugServer()
{
    // A newer server may have taken the place, and must not be cleared with this one.
    if (g_server == this)
        g_server = nullptr;
}

CScriptDebugServer* CLuaDebugServer::Make(HWND gameWindow)
{
    return new CLuaDebugServer(gameWindow);
}

void CLuaDebugServer::Install()
{
    CScriptManager::SetDebugServerFactory(&CLuaDebugServer::Make);
}

HWND CLuaDebugServer::FindClientWindow(const char* text)
{
    // Walks the top-level windows in Z order. The title need just contain the text, so extra words
    // around it do no harm.
    for (HWND w = FindWindowA(nullptr, nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        char title[256] = {};
        GetWindowTextA(w, title, 255);
        if (std::strstr(title, text))
            return w;
    }
    return nullptr;
}

void CLuaDebugServer::Attach(lua_State* L)
{
    for (;;) {
        HWND client = FindClientWindow(kClientTitle);
        if (client) {
            // Set before Connect, because Send refuses to work while m_connected is false.
            m_connected = true;
            m_clientWindow = client;
            m_state = L;
            Connect();
            return;
        }
        if (MessageBoxA(m_gameWindow, "Lua Debugger client cannot be found.", kCaption, kRetryBox) != IDRETRY)
            return;
    }
}

void CLuaDebugServer::Connect()
{
    // The game window as the client can reach it, in 8 bytes.
    uint64_t handle = reinterpret_cast<uint64_t>(OsGlobalWindowHandle(m_gameWindow));
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(handle >> (8 * i));
    Send(kConnect, sizeof bytes, bytes);
}

void CLuaDebugServer::Detach()
{
    if (!m_connected)
        return;
    // This also ends WaitAck and WaitResume, whose loops test the flag.
    m_connected = false;
    m_state = nullptr;
}

void CLuaDebugServer::SendDisconnect()
{
    Send(kDisconnect, 0, nullptr);
}

void CLuaDebugServer::Post(uint32_t command, uint32_t size, const void* data)
{
    if (!m_connected)
        return;
    m_copyData.dwData = command;
    m_copyData.cbData = size;
    m_copyData.lpData = const_cast<void*>(data);
    // SendMessageA returns after the client has handled the message, so data on the caller's stack
    // lives long enough.
    SendMessageA(m_clientWindow, WM_COPYDATA, reinterpret_cast<WPARAM>(m_gameWindow),
        reinterpret_cast<LPARAM>(&m_copyData));
}

void CLuaDebugServer::Send(uint32_t command, uint32_t size, const void* data)
{
    if (!m_connected) {
        MessageBoxA(m_gameWindow, "no Lua Debugger client connection.", kCaption, kNoticeBox);
        return;
    }
    // Cleared before posting, since the client may acknowledge while SendMessageA is still
    // waiting.
    m_acknowledged = false;
    Post(command, size, data);
    WaitAck();
}

// Handles one queued message, and returns false when there is none or on WM_QUIT. The peek keeps
// GetMessageA from blocking on an empty queue. It also delivers messages sent directly by other
// threads, which is how OnCopyData can run even when the result is false.
bool CLuaDebugServer::PumpOnce()
{
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE))
        return false;
    if (GetMessageA(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    } else {
        PostQuitMessage(static_cast<int>(message.wParam)); // kept for the program's own loop
        return false;
    }
    return true;
}

void CLuaDebugServer::WaitAck()
{
    DWORD start = timeGetTime();
    while (!m_acknowledged && m_connected) {
        // The flag is tested again after the pump because the answer may have come during the
        // peek; then there is no sleep.
        if (!PumpOnce() && !m_acknowledged)
            Sleep(1);
        // The unsigned difference survives the timer's wrap: from 0xFFFFFF00 to 0x100 is 512 ms. A
        // silent client is given up on after 2000 ms, without an error.
        if (timeGetTime() - start > kAckTimeoutMs)
            break;
    }
}

// There is no time limit, as the user may study a stopped script for as long as they like. The
// wait ends on a step or run command, a lost connection or a vanished client window.
void CLuaDebugServer::WaitResume()
{
    while (!m_resume && m_connected) {
        if (!PumpOnce() && !m_resume)
            Sleep(1);
        if (!IsWindow(m_clientWindow)) {
            Log("Erreur ( CLuaDebugServer \\ WaitResume ) : Le client du debugger a disparu !\n");
            Detach();
        }
    }
}

void CLuaDebugServer::BeginScript(const char* fileName)
{
    if (!m_connected || !m_state)
        return;
    lua_setcallhook(m_state, &CLuaDebugServer::CallHook);
    lua_setlinehook(m_state, &CLuaDebugServer::LineHook);
    std::string name = UpperName(fileName ? fileName : "", kFileNameMax);
    Send(kScriptBegins, static_cast<uint32_t>(name.size() + 1), name.c_str());
}

void CLuaDebugServer::EndScript()
{
    if (!m_connected || !m_state)
        return;
    lua_setcallhook(m_state, nullptr);
    lua_setlinehook(m_state, nullptr);
}

// Stepping over works through a stack of flags. The command leaves m_stop and m_stopAfterReturn
// true; if a call comes next, true is pushed and m_stop becomes false, so the called function runs
// on unless it meets a breakpoint. Calls inside it push false, because both step flags are cleared
// at the end. Its return pops the true, and LineHook stops at the caller's next line. With step
// into, m_stop stays true inside the called function.
void CLuaDebugServer::CallHook(lua_State* L, lua_Debug* ar)
{
    CLuaDebugServer* s = g_server;
    if (!s)
        return;
    if (lua_getstack(L, 0, ar) && lua_getinfo(L, "Sn", ar)) {
        if (ar->event && std::strcmp(ar->event, "call") == 0) {
            s->m_callStack.push_back(s->m_stopAfterReturn);
            s->m_stop = s->m_stepInto;
        } else if (!s->m_callStack.empty()) {
            s->m_stop = s->m_callStack.back();
            s->m_callStack.pop_back();
        }
    }
    s->m_stepInto = false;
    s->m_stopAfterReturn = false;
}

void CLuaDebugServer::LineHook(lua_State* L, lua_Debug* ar)
{
    CLuaDebugServer* s = g_server;
    // Detach leaves the hooks installed, so a lost connection is tested here.
    if (!s || !s->m_connected)
        return;
    if (!lua_getstack(L, 0, ar))
        return;
    int line = ar->currentline;
    // Lua marks a chunk loaded from a file with a leading '@'; code run from a string, such as
    // SetVariable's, does not stop.
    if (!lua_getinfo(L, "S", ar) || !ar->source || ar->source[0] != '@')
        return;
    std::string file = UpperName(ar->source + 1, kFileNameMax);
    auto found = s->m_breakpoints.find(file);
    if (found != s->m_breakpoints.end() && found->second.count(line))
        s->m_stop = true;
    if (!s->m_stop)
        return;
    s->m_stop = s->m_stepInto = s->m_stopAfterReturn = false;
    LuaDebugLocationRec where {};
    std::memcpy(where.fileName, file.c_str(), file.size() + 1);
    unsigned char lineBytes[4];
    WriteU32(lineBytes, static_cast<uint32_t>(line));
    std::memcpy(&where.line, lineBytes, 4);
    // A client may let the script run on from its handler of this very message.
    s->m_resume = false;
    s->Post(kStopped, sizeof where, &where);
    s->WaitResume();
}

void CLuaDebugServer::DescribeValue(int index, LuaDebugVariableRec& answer)
{
    switch (lua_type(m_state, index)) {
    case LUA_TNUMBER: {
        float value = static_cast<float>(lua_tonumber(m_state, index));
        answer.type = kTypeNumber;
        answer.length = 4;
        std::memcpy(answer.value, &value, 4);
        break;
    }
    case LUA_TSTRING: {
        size_t length = std::min(lua_strlen(m_state, index), kStringMax);
        answer.type = kTypeString;
        answer.length = static_cast<uint32_t>(length);
        std::memcpy(answer.value, lua_tostring(m_state, index), length);
        // Nothing was copied, so text left over from the request is cut off here.
        if (length == 0)
            answer.value[0] = 0;
        break;
    }
    case LUA_TUSERDATA: {
        // Widened: the user datum's address takes 8 bytes.
        uint64_t value = reinterpret_cast<uint64_t>(lua_touserdata(m_state, index));
        answer.type = kTypeUserData;
        answer.length = 8;
        std::memcpy(answer.value, &value, 8);
        break;
    }
    // Neither has a form in the record: type and length go back as the request had them.
    case LUA_TTABLE:
    case LUA_TFUNCTION:
        break;
    default:
        answer.type = kTypeNil;
        answer.length = 0;
        break;
    }
}

bool CLuaDebugServer::FindLocal(LuaDebugVariableRec& answer)
{
    lua_Debug ar {};
    // Level 0 is the function running now; with none running, ReadVariable turns to FindGlobal.
    if (!lua_getstack(m_state, 0, &ar))
        return false;
    std::string wanted = FieldText(answer.name, kNameMax);
    for (int n = 1;; ++n) {
        const char* name = lua_getlocal(m_state, &ar, n);
        if (!name)
            return false;
        bool match = wanted == name;
        if (match)
            DescribeValue(-1, answer);
        // An index of -2 pops the one value lua_getlocal pushed, so the stack is level again on
        // each round.
        lua_settop(m_state, -2);
        if (match)
            return true;
    }
}

void CLuaDebugServer::FindGlobal(LuaDebugVariableRec& answer)
{
    int top = lua_gettop(m_state);
    // "name" or "name.field" (what follows a second dot is left out).
    std::string name = FieldText(answer.name, kNameMax);
    size_t dot = name.find('.');
    lua_pushcfunction(m_state, &LookUpGlobal);
    // "a.b.c" looks up global a and field b; with no dot, substr(0, npos) is the whole name.
    lua_pushstring(m_state, name.substr(0, dot).c_str());
    if (dot != std::string::npos) {
        std::string field = name.substr(dot + 1);
        lua_pushstring(m_state, field.substr(0, field.find('.')).c_str());
    }
    if (lua_call(m_state, dot == std::string::npos ? 1 : 2, 1) == 0) {
        DescribeValue(-1, answer);
    } else { // a field of something that is not a table: the nil record
        answer.type = kTypeNil;
        answer.length = 0;
    }
    lua_settop(m_state, top);
}

void CLuaDebugServer::ReadVariable(const LuaDebugVariableRec& request)
{
    LuaDebugVariableRec answer = request;
    answer.name[kNameMax] = 0; // names are at most 255 characters
    if (!FindLocal(answer))
        FindGlobal(answer);
    // The value waits for the client's acknowledgement; the closing kAck goes through Post, which
    // does not wait for one.
    Send(kValue, sizeof answer, &answer);
    Post(kAck, sizeof answer, &answer);
}

void CLuaDebugServer::SetVariable(const LuaDebugVariableRec& request)
{
    // Name "speed" and value "2 * 3" run as "speed = 2 * 3", so the value is a Lua expression and
    // a string needs its own quotes. When the chunk fails, no value is sent back.
    std::string chunk = FieldText(request.name, kNameMax) + " = "
        + FieldText(reinterpret_cast<const char*>(request.value), sizeof request.value);
    if (lua_dostring(m_state, chunk.c_str()) != 0)
        return;
    ReadVariable(request);
}

void CLuaDebugServer::OnCopyData(HWND, const COPYDATASTRUCT* block)
{
    if (!block)
        return;
    auto size = static_cast<size_t>(block->cbData);
    const auto* bytes = static_cast<const unsigned char*>(block->lpData);
    if (size && !bytes)
        return;
    switch (block->dwData) {
    case kAck:
        m_acknowledged = true;
        break;
    case kConnect:
        MessageBoxA(m_gameWindow, "Lua Debugger client connection lost.", kCaption, kNoticeBox);
        Detach();
        break;
    case kAddBreakpoint:
    case kRemoveBreakpoint: {
        if (size < sizeof(LuaDebugLocationRec)) {
            Log("Erreur ( CLuaDebugServer \\ OnCopyData ) : Commande %u trop courte (%u octets) !\n",
                static_cast<unsigned>(block->dwData), static_cast<unsigned>(size));
            break;
        }
        std::string file = FieldText(reinterpret_cast<const char*>(bytes), kFileNameMax);
        // The name takes bytes 0 to 259 and the line number bytes 260 to 263.
        auto line = static_cast<int32_t>(ReadU32(bytes + 260));
        if (block->dwData == kAddBreakpoint) {
            // Repeats are counted: a breakpoint added twice needs two removals. At zero the line
            // is erased, because LineHook tests for its presence and not its count.
            ++m_breakpoints[file][line];
        } else {
            auto f = m_breakpoints.find(file);
            if (f != m_breakpoints.end()) {
                auto l = f->second.find(line);
                if (l != f->second.end() && --l->second <= 0)
                    f->second.erase(l);
            }
        }
        break;
    }
    case kRead:
    case kSet: {
        if (size < sizeof(LuaDebugVariableRec)) {
            Log("Erreur ( CLuaDebugServer \\ OnCopyData ) : Commande %u trop courte (%u octets) !\n",
                static_cast<unsigned>(block->dwData), static_cast<unsigned>(size));
            break;
        }
        if (!m_state)
            break;
        LuaDebugVariableRec request;
        std::memcpy(&request, bytes, sizeof request);
        // Type and length are read again byte by byte, lowest first, over what the plain copy put
        // there.
        request.type = ReadU32(bytes);
        request.length = ReadU32(bytes + 272);
        if (block->dwData == kRead)
            ReadVariable(request);
        else
            SetVariable(request);
        break;
    }
    case kStepOver:
        // m_resume lets WaitResume return; the other three flags choose what the hooks do next.
        m_stop = true, m_stepInto = false, m_stopAfterReturn = true, m_resume = true;
        break;
    case kStepInto:
        m_stop = true, m_stepInto = true, m_stopAfterReturn = true, m_resume = true;
        break;
    case kRun:
        m_stop = false, m_stepInto = false, m_stopAfterReturn = false, m_resume = true;
        break;
    default:
        break;
    }
}
