/*
 * Checks how an application starts, runs and ends: splitting the command line, the init, exit and
 * error callbacks, the exit code, and the slot that stores a callback. AppMain and WinMain finish
 * by ending the process, so the tests run them inside ExitCodeOf and compare the code it returns.
 * The callbacks are plain functions that write to one global record, which the fixture clears
 * before a test. A normal run goes from init through the scheduler to the exit callback, on a fake
 * clock.
 */
#include "exit_trap.h"
#include "kit/fake_time.h"
#include "os/entry.h"
#include "platform/App.h"
#include "platform/Task.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Split(const char* line)
{
    // The arguments are copied into strings before returning, since the pointers may refer to
    // buffer, which dies here.
    std::unique_ptr<char[]> buffer;
    std::vector<char*> argv;
    int count = AppSplitCommandLine(line, buffer, argv);
    EXPECT_EQ(count, int(argv.size()));
    return std::vector<std::string>(argv.begin(), argv.end());
}

struct SplitCase {
    const char* line;
    std::vector<std::string> args;
};

TEST(CommandLine, SplitsIntoArguments)
{
    // A quote opens a quoted argument only at its start. It then runs to the next quote, which
    // ends the argument even without a space, or to the end of the line. A quote inside an
    // argument is dropped and does not protect spaces: ab"c d"e gives abc and de.
    const SplitCase cases[] = {
        { "C:\\Game\\game.exe a  \"b c\"\td", { "C:\\Game\\game.exe", "a", "b c", "d" } },
        { "game.exe \"\"", { "game.exe", "" } },
        { "game.exe \"x y", { "game.exe", "x y" } },
        { "game.exe ab\"c", { "game.exe", "abc" } },
        { "game.exe ab\"c d\"e", { "game.exe", "abc", "de" } },
        { "\"a b\"c", { "a b", "c" } },
        { "\"C:\\Program Files\\game.exe\" -w", { "C:\\Program Files\\game.exe", "-w" } },
        { " \t game.exe  \t", { "game.exe" } },
        { "\"\"", { "" } },
        { "\"\" \"\"", { "", "" } },
        { "", {} },
        { " \t  ", {} },
        { "a\"\"b", { "ab" } },
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(Split(c.line), c.args) << "line: [" << c.line << "]";
}

TEST(CommandLine, NullLineGivesNoArgument)
{
    EXPECT_TRUE(Split(nullptr).empty());
}

TEST(CommandLine, ArgumentVectorGrowsPast256)
{
    std::string line = "game.exe";
    for (int i = 0; i < 1000; ++i)
        line += " a" + std::to_string(i);
    std::vector<std::string> args = Split(line.c_str());
    ASSERT_EQ(args.size(), 1001u);
    EXPECT_EQ(args[256], "a255");
    EXPECT_EQ(args[1000], "a999");
}

// The callbacks record what happens to them.
struct Record {
    int init = 0, exit = 0, error = 0, ticks = 0;
    std::string errorText;
    bool throwInInit = false, throwInExit = false, quitInInit = false, quitInTick = false;
    int quitCode = APP_EXIT_FAILURE;
    std::vector<std::string> argumentsSeenByInit;
};
// Global because the callbacks get no pointer to the test that runs them.
Record g_record;

void Init(CApplication* app)
{
    ++g_record.init;
    // Copied before the throw and quit switches act, so the arguments are recorded in those cases
    // too.
    for (int i = 0; i < AppGetArgumentCount(); ++i)
        g_record.argumentsSeenByInit.push_back(AppGetArgument(i));
    if (g_record.throwInInit)
        throw std::runtime_error("init failed");
    if (g_record.quitInInit)
        app->AppQuit(g_record.quitCode);
}
void Exit(CApplication*)
{
    ++g_record.exit;
    if (g_record.throwInExit)
        throw std::logic_error("exit failed");
}
void Error(std::exception& e)
{
    ++g_record.error;
    g_record.errorText = e.what();
}
void Tick(CTask* task)
{
    ++g_record.ticks;
    if (g_record.quitInTick)
        CApplication().AppQuit(g_record.quitCode);
    // With its one task stopped the scheduler has nothing left to run, which lets AppMain go on to
    // the exit callback.
    task->Stop();
}

class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_record = Record();
        // Scheduler state outlives a single test, so it is reset first and this test's task is
        // started after that.
        CTask::ResetScheduler();
        m_time.m_msPerRead = 1000; // a second at each reading
        Install(true);
        // This local is gone when SetUp returns, yet the task ticks later, so the task has to hold
        // its own copy.
        CFunctionCallback<CTask*> tick(Tick);
        m_task.SetOnTick(&tick);
        m_task.Start();
    }
    void TearDown() override
    {
        Install(false);
        CTask::ResetScheduler();
    }
    // Passing null removes the callbacks. The objects are locals, so what the setters keep has to
    // be a copy, as StoreCallback makes.
    static void Install(bool on)
    {
        CFunctionCallback<CApplication*> init(Init), exit(Exit);
        CFunctionCallback<std::exception&> error(Error);
        const CAppCallback* initPtr = on ? &init : nullptr;
        const CAppCallback* exitPtr = on ? &exit : nullptr;
        const CErrorCallback* errorPtr = on ? &error : nullptr;
        AppSetInitCallback(initPtr);
        AppSetExitCallback(exitPtr);
        AppSetErrorCallback(errorPtr);
    }
    int RunAppMain()
    {
        char name[] = "game.exe";
        char* argv[] = { name };
        return ExitCodeOf([&] { CApplication().AppMain(1, argv); });
    }

    CTask m_task;
    kit::FakeTime m_time;
    // Declared after m_time, which it is given, so it is destroyed first.
    kit::UseFakeTime m_use { m_time };
};

TEST_F(AppTest, RunsInitSchedulerAndExitThenEndsWithZero)
{
    EXPECT_EQ(RunAppMain(), 0);
    EXPECT_EQ(g_record.init, 1);
    EXPECT_EQ(g_record.ticks, 1);
    EXPECT_EQ(g_record.exit, 1);
    EXPECT_EQ(g_record.error, 0);
}

TEST_F(AppTest, WithoutCallbacksRunsOnlyTheScheduler)
{
    Install(false);
    EXPECT_EQ(RunAppMain(), 0);
    EXPECT_EQ(g_record.ticks, 1);
    EXPECT_EQ(g_record.init + g_record.exit + g_record.error, 0);
}

TEST_F(AppTest, ThrowingInitReportsOnceSkipsSchedulerAndExitAndFails)
{
    g_record.throwInInit = true;
    EXPECT_EQ(RunAppMain(), APP_EXIT_FAILURE);
    EXPECT_EQ(g_record.error, 1);
    EXPECT_EQ(g_record.errorText, "init failed");
    EXPECT_EQ(g_record.ticks, 0);
    EXPECT_EQ(g_record.exit, 0);
}

TEST_F(AppTest, ThrowingExitCallbackReportsAndFails)
{
    g_record.throwInExit = true;
    EXPECT_EQ(RunAppMain(), APP_EXIT_FAILURE);
    EXPECT_EQ(g_record.exit, 1);
    EXPECT_EQ(g_record.error, 1);
    EXPECT_EQ(g_record.errorText, "exit failed");
}

TEST_F(AppTest, GameThatCannotStartQuitsWithFailure)
{
    g_record.quitInInit = true;
    EXPECT_EQ(RunAppMain(), APP_EXIT_FAILURE);
    // Quitting is an orderly end even before the scheduler has run: the exit callback is called
    // and no error is reported.
    EXPECT_EQ(g_record.exit, 1);
    EXPECT_EQ(g_record.ticks, 0);
    EXPECT_EQ(g_record.error, 0);
}

// The game's init callback quits with 0 when the game cannot start; the
// process must not report that as success. Once started, the code stands.
TEST_F(AppTest, AQuitDuringStartIsAFailure)
{
    struct Case {
        bool inInit;
        int code;
        int exitCode;
    } cases[] = {
        { true, APP_EXIT_SUCCESS, APP_EXIT_FAILURE },
        { true, 3, 3 },
        { false, APP_EXIT_SUCCESS, APP_EXIT_SUCCESS },
        { false, 3, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "in init " << c.inInit << ", code " << c.code);
        // The framework sets the fixture up once for the whole test, so each case renews the
        // record, the scheduler and the task by hand.
        TearDown();
        SetUp();
        g_record.quitInInit = c.inInit;
        g_record.quitInTick = !c.inInit;
        g_record.quitCode = c.code;
        EXPECT_EQ(RunAppMain(), c.exitCode);
        EXPECT_EQ(g_record.exit, 1);
        EXPECT_EQ(g_record.ticks, c.inInit ? 0 : 1);
    }
}

TEST_F(AppTest, AppQuitCallsExitCallbackAndPassesTheCode)
{
    // A fresh CApplication still reaches the callback installed in SetUp, so the callbacks do not
    // belong to one object.
    EXPECT_EQ(ExitCodeOf([] { CApplication().AppQuit(7); }), 7);
    EXPECT_EQ(g_record.exit, 1);
}

TEST_F(AppTest, WinMainSplitsTheProcessCommandLine)
{
    // The arguments come from the process command line, program name included; rest, the text
    // handed to WinMain, lacks the name and is what AppGetCommandLine returns.
    OsSetCommandLine("/opt/game/morvane -x \"two words\"");
    HINSTANCE instance = OsGetInstance();
    char rest[] = "-x \"two words\"";
    EXPECT_EQ(ExitCodeOf([&] { WinMain(instance, nullptr, rest, SW_SHOWDEFAULT); }), 0);
    std::vector<std::string> expected { "/opt/game/morvane", "-x", "two words" };
    EXPECT_EQ(g_record.argumentsSeenByInit, expected);
    EXPECT_EQ(AppGetInstance(), instance);
    EXPECT_EQ(AppGetShowCommand(), SW_SHOWDEFAULT);
    EXPECT_STREQ(AppGetCommandLine(), rest);
    // Whole arguments are matched, and the index counts the program as 0.
    EXPECT_EQ(AppFindArgument("two words"), 2);
    EXPECT_EQ(AppFindArgument("two"), -1);
    EXPECT_EQ(AppGetArgument(-1), "");
    EXPECT_EQ(AppGetArgument(3), "");
    OsSetCommandLine(nullptr);
}

TEST_F(AppTest, EmptyCommandLineHasNoArgument)
{
    OsSetCommandLine("");
    char rest[] = "";
    EXPECT_EQ(ExitCodeOf([&] { WinMain(OsGetInstance(), nullptr, rest, SW_SHOWDEFAULT); }), 0);
    EXPECT_EQ(AppGetArgumentCount(), 0);
    EXPECT_EQ(AppFindArgument(""), -1);
    // The same answer as for an argument that is empty; AppGetArgumentCount tells the two apart.
    EXPECT_EQ(AppGetArgument(0), "");
}

TEST(AppEnvironment, ReadsVariables)
{
    setenv("MORVANE_TEST_VARIABLE", "value 1", 1);
    EXPECT_EQ(AppGetEnvironment("MORVANE_TEST_VARIABLE"), "value 1");
    unsetenv("MORVANE_TEST_VARIABLE");
    EXPECT_EQ(AppGetEnvironment("MORVANE_TEST_VARIABLE"), "");
    EXPECT_EQ(AppGetEnvironment(""), "");
}

int g_calls = 0;
void Count(int)
{
    ++g_calls;
}

TEST(CallbackSlot, StoresACloneAndReplacesTheOldOne)
{
    CCallback<int>* slot = nullptr;
    {
        CFunctionCallback<int> callback(Count);
        StoreCallback<int>(slot, &callback);
    } // the caller's temporary is gone; the slot holds its own copy
    ASSERT_NE(slot, nullptr);
    g_calls = 0;
    InvokeCallback(slot, 1);
    EXPECT_EQ(g_calls, 1);

    // Freeing the old content before cloning the new one would read freed memory here, so this
    // case has to be caught first.
    StoreCallback<int>(slot, slot); // into itself: nothing happens
    ASSERT_NE(slot, nullptr);
    InvokeCallback(slot, 1);
    EXPECT_EQ(g_calls, 2);

    StoreCallback<int>(slot, nullptr);
    EXPECT_EQ(slot, nullptr);
    InvokeCallback(slot, 1); // an empty slot is skipped
    EXPECT_EQ(g_calls, 2);
}

} // namespace
