// The debugger server against a fake client in another process: the client is
// forked from the test, opens a window titled "LuaDebug Client" with the same
// window calls the engine uses, answers the server as its scenario says and
// reports every message it gets through a pipe.
#include "log/Log.h"
#include "os/copydata.h"
#include "os/debugout.h"
#include "os/kernel.h"
#include "os/msgbox.h"
#include "os/user.h"
#include "script/LuaDebugServer.h"
#include "script/ScriptManager.h"
#include "script/lua4/Lua4.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A location record holds a path in bytes 0 to 259 and a little-endian 32-bit line number in bytes
// 260 to 263.
constexpr uint32_t kLocationSize = 264;
// A variable record holds the type at 0, the name at 4 (268 bytes), the value's length at 272 and
// the value at 276 (4100 bytes), which adds up to 4376.
constexpr uint32_t kVariableSize = 4376;

std::vector<unsigned char> Location(const std::string& file, uint32_t line)
{
    std::vector<unsigned char> rec(kLocationSize, 0);
    // Copying at most 259 bytes into the zeroed record keeps byte 259 zero, so the path always has
    // a terminator before the line number.
    std::memcpy(rec.data(), file.data(), std::min<size_t>(file.size(), 259));
    for (int i = 0; i < 4; ++i)
        rec[260 + i] = static_cast<unsigned char>(line >> (8 * i));
    return rec;
}

// Builds a request: the type and length stay 0, since a request carries just a name and the text
// of a value.
std::vector<unsigned char> Variable(const std::string& name, const std::string& value = "")
{
    std::vector<unsigned char> rec(kVariableSize, 0);
    // The name may fill its whole field, 268 bytes with no zero after it; the "name without a
    // zero" case depends on that. The value is capped one byte short of its field, so it keeps a
    // terminator.
    std::memcpy(rec.data() + 4, name.data(), std::min<size_t>(name.size(), 268));
    std::memcpy(rec.data() + 276, value.data(), std::min<size_t>(value.size(), 4099));
    return rec;
}

// Reads a little-endian 32-bit number. The caller must make sure that four bytes exist from `at`
// on.
uint32_t U32(const std::vector<unsigned char>& data, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t { data[at + i] } << (8 * i);
    return v;
}

// What the client sees of a variable answer: "type length value".
std::string DescribeAnswer(const std::vector<unsigned char>& data)
{
    if (data.size() != kVariableSize)
        return "size " + std::to_string(data.size());
    uint32_t type = U32(data, 0);
    uint32_t length = U32(data, 272);
    std::string out = std::to_string(type) + " " + std::to_string(length);
    // Type 4 carries a 4-byte float and type 5 a string; for other types just the type and length
    // are shown, as in "6 0". Strings over 12 characters are cut to their first and last four, so
    // 4096 times `a' becomes "5 4096 aaaa...aaaa".
    if (type == 4) {
        float f;
        std::memcpy(&f, data.data() + 276, 4);
        char text[32];
        std::snprintf(text, sizeof text, " %g", f);
        out += text;
    } else if (type == 5) {
        std::string s(reinterpret_cast<const char*>(data.data() + 276), std::min<uint32_t>(length, 4100));
        out += " " + (s.size() > 12 ? s.substr(0, 4) + "..." + s.substr(s.size() - 4) : s);
    }
    return out;
}

// ---- the fake client (runs in the child) ---------------------------------------------

struct Client {
    int report = -1;
    HWND window = nullptr;
    // Stays null until command 2 brings the handle, so Send can reach the server only after the
    // connect message.
    HWND game = nullptr;
    // When false, the client keeps silent after messages that expect command 1, which makes the
    // server run into its time limit.
    bool acknowledge = true;
    bool done = false;
    int stops = 0;
    // Called for every command 5 (a stop); the client answers from its handler.
    std::function<void(Client&, const std::string& file, uint32_t line)> onStop;

    void Report(const std::string& line)
    {
        std::string text = line + "\n";
        (void)!write(report, text.data(), text.size());
    }
    void Send(uint32_t command, const std::vector<unsigned char>& data = {})
    {
        COPYDATASTRUCT block { command, static_cast<DWORD>(data.size()),
            data.empty() ? nullptr : const_cast<unsigned char*>(data.data()) };
        SendMessageA(game, WM_COPYDATA, reinterpret_cast<WPARAM>(window), reinterpret_cast<LPARAM>(&block));
    }
};

// The window procedure has no context argument, so it finds its client here. StartClient sets it
// in the child before the window is created.
Client* g_client = nullptr;

LRESULT ClientProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_COPYDATA)
        return DefWindowProcA(window, message, wParam, lParam);
    Client& c = *g_client;
    const auto* block = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    std::vector<unsigned char> data(static_cast<const unsigned char*>(block->lpData),
        static_cast<const unsigned char*>(block->lpData) + block->cbData);
    // Numbers mean different things in each direction. From the server, 3 is the disconnect, 5 a
    // stop, 6 a value and 1 the final value; from the client, 1 acknowledges, 3 sets and 7 removes
    // a breakpoint, 5 reads and 6 sets a variable, 8 steps over and 10 runs on.
    switch (block->dwData) {
    case 2: {
        uint64_t handle = 0;
        if (data.size() == 8)
            std::memcpy(&handle, data.data(), 8);
        c.game = reinterpret_cast<HWND>(static_cast<uintptr_t>(handle));
        // "same" means that the handle in the data equals the window given as sender in wParam.
        // Both the size and this word are checked by the tests, since a handle cut to 4 bytes
        // would be useless on a 64-bit system.
        c.Report("connect " + std::to_string(data.size()) + (c.game == reinterpret_cast<HWND>(wParam) ? " same" : " other"));
        break;
    }
    case 3:
        c.Report("disconnect");
        c.done = true;
        break;
    case 4:
        // The text is read up to its first zero but the full size is reported, so "/TMP/B.LUA"
        // with its terminator gives "begin /TMP/B.LUA 11".
        c.Report("begin " + std::string(reinterpret_cast<const char*>(data.data()), strnlen(reinterpret_cast<const char*>(data.data()), data.size())) + " " + std::to_string(data.size()));
        break;
    case 5: {
        std::string file(reinterpret_cast<const char*>(data.data()), strnlen(reinterpret_cast<const char*>(data.data()), 260));
        uint32_t line = U32(data, 260);
        c.Report("stop " + file + " " + std::to_string(line));
        // Counted before the handler runs, so a handler sees 1 at the first stop.
        ++c.stops;
        if (c.onStop)
            c.onStop(c, file, line);
        else
            c.Send(10);
        return 0; // a stop is not acknowledged
    }
    case 6:
        c.Report("value " + DescribeAnswer(data));
        break;
    case 1:
        c.Report("final " + DescribeAnswer(data));
        return 0;
    default:
        c.Report("unknown " + std::to_string(block->dwData));
        break;
    }
    if (c.acknowledge)
        c.Send(1);
    return 0;
}

// ---- the test side ------------------------------------------------------------------

class LuaDebugServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/morvane-debug-XXXXXX";
        // mkdtemp replaces the X's in `pattern` in place, which is why it must be a writable
        // array. The client is given the same folder, and each test has its own, so tests running
        // side by side do not meet each other's windows.
        folder_ = mkdtemp(pattern);
        OsSetCopyDataFolder(folder_.c_str());
        WNDCLASSA cls {};
        cls.lpfnWndProc = &GameProc;
        cls.lpszClassName = "DebugGame";
        RegisterClassA(&cls);
        game_ = CreateWindowExA(0, "DebugGame", "Game", 0, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
        SetLogSwitch(true);
        // With a handler set, message boxes are answered by Box and their texts land in boxes_.
        SetMessageBoxHandler(&Box, this);
        L = lua_open(1024);
        lua_baselibopen(L);
        lua_strlibopen(L);
    }
    void TearDown() override
    {
        // The server goes before lua_close, while the Lua state it was attached to still exists.
        delete server_;
        server_ = nullptr;
        s_server = nullptr;
        // Finish sets child_ to -1 once it has reaped the client, so this branch is for tests that
        // ended early or started a client without finishing it.
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        lua_close(L);
        SetMessageBoxHandler(nullptr, nullptr);
        OsResetUser();
        OsSetCopyDataFolder(nullptr);
        std::string command = "rm -rf '" + folder_ + "'";
        (void)!std::system(command.c_str());
    }

    // Passes the client's messages to the current server. A test without a server leaves s_server
    // null, and the message then just takes the default path.
    static LRESULT GameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_COPYDATA && s_server)
            s_server->OnCopyData(window, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        return DefWindowProcA(window, message, wParam, lParam);
    }
    // Gives the answers queued in answers_ in order. When none are left, a retry box gets Cancel
    // rather than Retry, so a server that keeps asking cannot loop forever.
    static int Box(const char* text, const char*, UINT type, void* context)
    {
        auto* self = static_cast<LuaDebugServerTest*>(context);
        self->boxes_.push_back(text);
        if (!self->answers_.empty()) {
            int answer = self->answers_.front();
            self->answers_.erase(self->answers_.begin());
            return answer;
        }
        return (type & MB_TYPEMASK) == MB_RETRYCANCEL ? IDCANCEL : IDOK;
    }

    // Forks the client; returns once its window is published.
    void StartClient(std::function<void(Client&)> setup = {})
    {
        int pipes[2];
        ASSERT_EQ(pipe(pipes), 0);
        child_ = fork();
        ASSERT_GE(child_, 0);
        if (child_ == 0) {
            close(pipes[0]);
            // The fork copied the parent's window state, including the game window; it is dropped
            // so that the child starts with windows of its own. The folder is then set again.
            OsResetUser();
            OsSetCopyDataFolder(folder_.c_str());
            Client c;
            c.report = pipes[1];
            g_client = &c;
            // Runs in the child after the fork, so what it changes is the child's copy; the test
            // learns of it through the pipe alone.
            if (setup)
                setup(c);
            WNDCLASSA cls {};
            cls.lpfnWndProc = &ClientProc;
            cls.lpszClassName = "DebugClient";
            RegisterClassA(&cls);
            // The title has other words around "LuaDebug Client", so a comparison with the exact
            // title would not find this window.
            c.window = CreateWindowExA(0, "DebugClient", "My LuaDebug Client 1.0", 0, 0, 0, 64, 64, nullptr,
                nullptr, nullptr, nullptr);
            c.Report("ready");
            // Serves the server until it disconnects (bounded: 60 s).
            for (int i = 0; i < 60000 && !c.done; ++i) {
                MSG m;
                while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
                    DispatchMessageA(&m);
                usleep(1000);
            }
            close(pipes[1]);
            // _exit skips the parent's inherited exit handlers and buffered output, and keeps the
            // child from going on into the rest of the test run.
            _exit(0);
        }
        // The parent must close its copy of the write end, or ReadLine would never see the end of
        // the pipe and Finish would hang.
        close(pipes[1]);
        report_ = fdopen(pipes[0], "r");
        ASSERT_EQ(ReadLine(), "ready");
    }
    std::string ReadLine()
    {
        char line[8192];
        if (!fgets(line, sizeof line, report_))
            return "<eof>";
        std::string s(line);
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        return s;
    }
    // Every line the client reported up to its end.
    std::vector<std::string> Finish()
    {
        // The disconnect makes the client leave its loop and close the pipe, which ends the
        // reading below. A client that is already gone has closed it by itself.
        if (server_ && server_->IsConnected())
            server_->SendDisconnect();
        std::vector<std::string> lines;
        for (std::string l = ReadLine(); l != "<eof>"; l = ReadLine())
            lines.push_back(l);
        fclose(report_);
        waitpid(child_, nullptr, 0);
        child_ = -1;
        return lines;
    }
    void MakeServer()
    {
        server_ = new CLuaDebugServer(game_);
        // Must be set before Attach, because the client's acknowledgements reach the server
        // through GameProc.
        s_server = server_;
    }
    int Run(const char* path, const char* source)
    {
        server_->BeginScript(path);
        // The chunk is named after the path as given, while the server reports paths in upper
        // case; breakpoints in these tests therefore use the upper-case form.
        int status = lua_dobuffer(L, source, std::strlen(source), (std::string("@") + path).c_str());
        server_->EndScript();
        return status;
    }
    // Hands the record straight to the server instead of sending it from the client, so
    // breakpoints can be set at a fixed point of the test. Command 3 adds one, 7 takes one away.
    void Breakpoint(uint32_t command, const std::string& file, uint32_t line)
    {
        std::vector<unsigned char> rec = Location(file, line);
        COPYDATASTRUCT block { command, kLocationSize, rec.data() };
        server_->OnCopyData(game_, &block);
    }
    double Global(const char* name)
    {
        lua_getglobal(L, name);
        double v = lua_tonumber(L, -1);
        // Pops the value that lua_getglobal pushed, leaving the stack as it was.
        lua_settop(L, -2);
        return v;
    }

    static inline CLuaDebugServer* s_server = nullptr;
    std::string folder_;
    HWND game_ = nullptr;
    lua_State* L = nullptr;
    CLuaDebugServer* server_ = nullptr;
    pid_t child_ = -1;
    FILE* report_ = nullptr;
    std::vector<std::string> boxes_;
    std::vector<int> answers_;
};

TEST_F(LuaDebugServerTest, NoClientRetryThenCancelAndOneNoticeAtClose)
{
    // Retry makes the server look a second time and Cancel ends the search, hence two "cannot be
    // found" texts. SendDisconnect and Detach together add just one more.
    answers_ = { IDRETRY, IDCANCEL };
    MakeServer();
    server_->Attach(L);
    EXPECT_FALSE(server_->IsConnected());
    server_->SendDisconnect();
    server_->Detach();
    EXPECT_EQ(boxes_, (std::vector<std::string> { "Lua Debugger client cannot be found.",
                          "Lua Debugger client cannot be found.", "no Lua Debugger client connection." }));
}

TEST_F(LuaDebugServerTest, UnattendedRetryBoxIsCancelled)
{
    // Takes away the fixture's Box, so no one answers; the empty sink stands in for showing the
    // box.
    SetMessageBoxHandler(nullptr, nullptr);
    SetMessageBoxSink([](const char*) { });
    MakeServer();
    server_->Attach(L); // returns: nobody answers, the box is cancelled
    SetMessageBoxSink(nullptr);
    EXPECT_FALSE(server_->IsConnected());
}

TEST_F(LuaDebugServerTest, ConnectSendsAHandleTheClientCanSendTo)
{
    StartClient();
    MakeServer();
    server_->Attach(L);
    ASSERT_TRUE(server_->IsConnected());
    Run("/tmp/scripts/a.lua", "x = 1\n");
    std::vector<std::string> lines = Finish();
    // The acknowledgements the client sent to that handle came back: no wait ran out.
    EXPECT_EQ(lines, (std::vector<std::string> { "connect 8 same", "begin /TMP/SCRIPTS/A.LUA 19", "disconnect" }));
}

TEST_F(LuaDebugServerTest, BreakpointCountsAndOtherLinesStay)
{
    StartClient();
    MakeServer();
    server_->Attach(L);
    const char* source = "x = 1\ny = 2\nz = 3\n";
    Breakpoint(3, "/TMP/B.LUA", 2);
    Breakpoint(3, "/TMP/B.LUA", 2);
    Breakpoint(3, "/TMP/B.LUA", 3);
    Breakpoint(7, "/TMP/B.LUA", 2);
    Breakpoint(7, "/TMP/B.LUA", 9); // not set: nothing changes
    EXPECT_EQ(Run("/tmp/b.lua", source), 0);
    Breakpoint(7, "/TMP/B.LUA", 2);
    EXPECT_EQ(Run("/tmp/b.lua", source), 0);
    std::vector<std::string> lines = Finish();
    EXPECT_EQ(lines, (std::vector<std::string> { "connect 8 same", "begin /TMP/B.LUA 11", "stop /TMP/B.LUA 2",
                         "stop /TMP/B.LUA 3", "begin /TMP/B.LUA 11", "stop /TMP/B.LUA 3", "disconnect" }));
}

TEST_F(LuaDebugServerTest, StepOverACallStopsOnTheNextLineOfTheSameFunction)
{
    StartClient([](Client& c) {
        c.onStop = [](Client& client, const std::string&, uint32_t) { client.Send(client.stops == 1 ? 8 : 10); };
    });
    MakeServer();
    server_->Attach(L);
    Breakpoint(3, "/TMP/S.LUA", 6);
    EXPECT_EQ(Run("/tmp/s.lua",
                  "function f()\n"
                  "  local a = 1\n"
                  "  return a\n"
                  "end\n"
                  "local b = 0\n"
                  "b = f()\n"
                  "c = b + 1\n"),
        0);
    std::vector<std::string> lines = Finish();
    EXPECT_EQ(lines, (std::vector<std::string> { "connect 8 same", "begin /TMP/S.LUA 11", "stop /TMP/S.LUA 6",
                         "stop /TMP/S.LUA 7", "disconnect" }));
    EXPECT_EQ(Global("c"), 2);
}

// Each case: the script, the client's requests at the stop (command, name, value), what it is answered.
struct ReadCase {
    const char* name;
    uint32_t command;
    std::string variable;
    std::string value;
    // Empty when the server must send no answer at all.
    std::string expected;
};

TEST_F(LuaDebugServerTest, ReadsAndSetsVariablesAtAStop)
{
    // Static, so that the handler below can use it without a capture. A long string is cut to 4096
    // characters, "a.b.c" reads a.b, and a field of a number or an unknown name gives "6 0".
    // Setting x to "(" does not compile and gets no answer.
    static const std::vector<ReadCase> cases = {
        { "long string", 5, "s", "", "5 4096 aaaa...aaaa" },
        { "table field", 5, "t.f", "", "4 4 7" },
        { "third part ignored", 5, "a.b.c", "", "4 4 9" },
        { "local first", 5, "loc", "", "4 4 3" },
        { "field of a number", 5, "n.b", "", "6 0" },
        { "missing", 5, "nothing", "", "6 0" },
        { "set a global", 6, "x", "5", "4 4 5" },
        { "name without a zero", 5, std::string(268, 'q'), "", "4 4 42" },
        { "failing set", 6, "x", "(", "" },
    };
    StartClient([](Client& c) {
        c.onStop = [](Client& client, const std::string&, uint32_t) {
            for (const ReadCase& rc : cases)
                client.Send(rc.command, Variable(rc.variable, rc.value));
            client.Send(10);
        };
    });
    MakeServer();
    server_->Attach(L);
    Breakpoint(3, "/TMP/V.LUA", 4);
    std::string source = "s = strrep('a', 5000)\nt = { f = 7 } a = { b = 9 } n = 4\n"
                         "local loc = 3\n"
                         "done = 1\n";
    lua_pushnumber(L, 42);
    // The request sends 268 q's without a terminator, and it must find this global of 255: the
    // server cuts the name to 255 characters.
    lua_setglobal(L, std::string(255, 'q').c_str());
    EXPECT_EQ(Run("/tmp/v.lua", source.c_str()), 0);
    std::vector<std::string> lines = Finish();
    std::vector<std::string> expected = { "connect 8 same", "begin /TMP/V.LUA 11", "stop /TMP/V.LUA 4" };
    // Each answer arrives twice, first as command 6, which the client acknowledges, then as
    // command 1, which it does not.
    for (const ReadCase& rc : cases)
        if (*rc.expected.c_str()) {
            expected.push_back("value " + rc.expected);
            expected.push_back("final " + rc.expected);
        }
    expected.push_back("disconnect");
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(Global("x"), 5);
    EXPECT_EQ(Global("done"), 1); // the stopped script ran on
}

TEST_F(LuaDebugServerTest, ShortRecordsAreIgnoredWithALine)
{
    COsDebugCapture log;
    MakeServer();
    // Gives the server a Lua state without looking for a client, so no box about a missing client
    // can end up in boxes_.
    server_->UseState(L);
    // At 100 bytes the record is too small for both a location (264) and a variable (4376), so the
    // four commands below must be refused.
    std::vector<unsigned char> shortRecord(100, 'x');
    for (uint32_t command : { 3u, 5u, 6u, 7u }) {
        COPYDATASTRUCT block { command, 100, shortRecord.data() };
        server_->OnCopyData(game_, &block);
    }
    std::string text = log.Text();
    for (const char* line : { "Commande 3 trop courte (100 octets)", "Commande 5 trop courte (100 octets)",
             "Commande 6 trop courte (100 octets)", "Commande 7 trop courte (100 octets)" })
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_TRUE(boxes_.empty()); // nothing was answered
}

// Time moves only when someone sleeps, so a two-second wait passes at once and its length can be
// measured exactly. The finer counters report themselves as absent, which leaves Milliseconds as
// the clock.
class StepClock : public COsTimeSource {
public:
    DWORD now = 1000;
    DWORD Milliseconds() override { return now; }
    bool PerformanceFrequency(ULONGLONG*) override { return false; }
    bool PerformanceCounter(ULONGLONG*) override { return false; }
    void Sleep(DWORD ms) override { now += ms; }
    bool HasTimeStampCounter() override { return false; }
    ULONGLONG TimeStampCounter() override { return 0; }
};

TEST_F(LuaDebugServerTest, NoAcknowledgementGoesOnAfterTwoSeconds)
{
    StartClient([](Client& c) { c.acknowledge = false; });
    MakeServer();
    StepClock clock;
    COsTimeSource* previous = OsSetTimeSource(&clock);
    server_->Attach(L);
    EXPECT_TRUE(server_->IsConnected());
    // Only the connect message waits here: elapsed time is just over 2000 ms, and a second full
    // wait would take it past 4000.
    EXPECT_GT(clock.now - 1000, 2000u);
    EXPECT_LT(clock.now - 1000, 2100u);
    // The stepping clock stays in place until here, since this client leaves the disconnect
    // unacknowledged too.
    Finish();
    OsSetTimeSource(previous);
}

TEST_F(LuaDebugServerTest, ClientKilledAtABreakpointLetsTheScriptRunOn)
{
    // The client dies inside its stop handler, before sending step or continue, so the server has
    // to notice by itself that no command will come.
    StartClient([](Client& c) { c.onStop = [](Client&, const std::string&, uint32_t) { _exit(0); }; });
    MakeServer();
    server_->Attach(L);
    Breakpoint(3, "/TMP/K.LUA", 1);
    EXPECT_EQ(Run("/tmp/k.lua", "x = 1\ny = 2\n"), 0);
    EXPECT_EQ(Global("y"), 2);
    EXPECT_FALSE(server_->IsConnected());
    Finish();
}

} // namespace
