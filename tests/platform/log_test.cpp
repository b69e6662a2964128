#include "log/Log.h"
#include "os/debugout.h"
#include "platform/Trace.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLog();
        m_folder = fs::temp_directory_path() / ("morvane_log_" + std::to_string(getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_path = m_folder / "report.log";
    }
    void TearDown() override
    {
        ResetLog();
        fs::remove_all(m_folder);
    }
    // Switches the log on and opens it; returns the file's text after the banner.
    void Open()
    {
        SetLogSwitch(true);
        ASSERT_TRUE(OpenLog(m_path.c_str(), true, true));
        m_bannerSize = ReadFile(m_path).size();
        m_debugger.Clear();
    }
    std::string FileAfterBanner() { return ReadFile(m_path).substr(m_bannerSize); }

    fs::path m_folder, m_path;
    size_t m_bannerSize = 0;
    COsDebugCapture m_debugger;
};

TEST_F(LogTest, SwitchedOffWritesNothingAnywhere)
{
    EXPECT_TRUE(OpenLog(m_path.c_str(), true, true));
    Log("abc\n");
    EXPECT_FALSE(fs::exists(m_path));
    EXPECT_EQ(m_debugger.Text(), "");
}

TEST_F(LogTest, OpenEmptiesTheFileAndWritesTheBanner)
{
    std::ofstream(m_path) << "old run\n";
    SetLogSwitch(true);
    ASSERT_TRUE(OpenLog(m_path.c_str(), true, true));
    std::vector<std::string> lines = Lines(ReadFile(m_path));
    ASSERT_EQ(lines.size(), 5u);
    const std::string rule = "//" + std::string(41, '=') + "//";
    EXPECT_EQ(lines[0], rule);
    EXPECT_EQ(lines[1].size(), 45u);
    EXPECT_EQ(lines[1].rfind("// ", 0), 0u);
    EXPECT_NE(lines[1].find("Velto"), std::string::npos);
    EXPECT_EQ(lines[1].substr(42), "=//");
    EXPECT_EQ(lines[2], rule);
    EXPECT_EQ(lines[3].rfind("// Debugging : ", 0), 0u);
    EXPECT_EQ(lines[4], rule);
    EXPECT_EQ(Lines(m_debugger.Text()), lines);
}

TEST_F(LogTest, EveryCallAppendsOneLine)
{
    Open();
    Log("abc");
    Log("abc\n");
    Log("%s", "");
    Log("%d%%: %s\n", 50, "%s %n from data");
    const std::string expected = "abc\nabc\n\n50%: %s %n from data\n";
    EXPECT_EQ(FileAfterBanner(), expected);
    EXPECT_EQ(m_debugger.Text(), expected);
}

TEST_F(LogTest, TheFileIsUtf8AndTheDebuggerGetsTheGamesBytes)
{
    Open();
    Log("%s\n", "Erreur( Spr_Load ) : fichier incoh\xe9rent");
    EXPECT_EQ(FileAfterBanner(), "Erreur( Spr_Load ) : fichier incoh\xc3\xa9rent\n");
    EXPECT_EQ(m_debugger.Text(), "Erreur( Spr_Load ) : fichier incoh\xe9rent\n");
}

TEST_F(LogTest, NullAndEmptyFormatsWriteNothing)
{
    Open();
    const char* volatile none = nullptr;
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-security" // the null format is the case under test
#endif
    Log(none);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    Log("%s", "x");
    EXPECT_EQ(FileAfterBanner(), "x\n");
}

TEST_F(LogTest, LongLineIsCutAndEnded)
{
    Open();
    std::string text(200000, 'x');
    Log("%s", text.c_str());
    Log("after\n");
    std::string expected = std::string(LOG_LINE_SIZE - 1, 'x') + "\nafter\n";
    EXPECT_EQ(FileAfterBanner(), expected);
    EXPECT_EQ(m_debugger.Text(), expected);
}

// The start's reports come before the core opens the log: they follow its banner.
TEST_F(LogTest, BeforeOpenLinesReachTheFileAfterTheBanner)
{
    SetLogSwitch(true);
    Log("early\n");
    Log("%s", "second");
    EXPECT_EQ(m_debugger.Text(), "early\nsecond\n");
    EXPECT_FALSE(fs::exists(m_path));
    ASSERT_TRUE(OpenLog(m_path.c_str(), true, true));
    std::vector<std::string> lines = Lines(ReadFile(m_path));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[5], "early");
    EXPECT_EQ(lines[6], "second");
    // Once: a log opened again starts with its banner alone.
    ASSERT_TRUE(OpenLog(m_path.c_str(), true, true));
    EXPECT_EQ(Lines(ReadFile(m_path)).size(), 5u);
}

// A full disc (or the folder removed) during the run: said once on the standard
// error stream, and the log goes on with the debugger output.
TEST_F(LogTest, AFileThatCannotBeWrittenIsSaidOnce)
{
    fs::create_symlink("/dev/full", m_path);
    SetLogSwitch(true);
    ::testing::internal::CaptureStderr();
    OpenLog(m_path.c_str(), true, true);
    Log("first\n");
    Log("second\n");
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cannot write the log " + m_path.string() + ": No space left on device"), std::string::npos)
        << said;
    EXPECT_EQ(said.find("cannot write the log", said.find("cannot write the log") + 1), std::string::npos)
        << "said once: " << said;
    EXPECT_NE(m_debugger.Text().find("first\nsecond\n"), std::string::npos);
}

TEST_F(LogTest, UncreatableFileFailsButTheDebuggerGoesOn)
{
    SetLogSwitch(true);
    fs::path bad = m_folder / "missing" / "report.log";
    EXPECT_FALSE(OpenLog(bad.c_str(), true, true));
    m_debugger.Clear();
    Log("still here\n");
    EXPECT_EQ(m_debugger.Text(), "still here\n");
}

TEST_F(LogTest, OutputsFollowTheFlags)
{
    SetLogSwitch(true);
    ASSERT_TRUE(OpenLog(m_path.c_str(), true, false));
    EXPECT_EQ(m_debugger.Text(), "");
    Log("file only\n");
    EXPECT_EQ(Lines(ReadFile(m_path)).back(), "file only");
    EXPECT_EQ(m_debugger.Text(), "");

    ASSERT_TRUE(OpenLog(nullptr, true, true));
    Log("debugger only\n");
    EXPECT_EQ(m_debugger.Text(), "debugger only\n");
    EXPECT_EQ(Lines(ReadFile(m_path)).back(), "file only");
}

TEST_F(LogTest, KeepsWorkingWhenSwitchedOffAndOnAgain)
{
    Open();
    SetLogSwitch(false);
    Log("lost\n");
    SetLogSwitch(true);
    Log("kept\n");
    EXPECT_EQ(FileAfterBanner(), "kept\n");
}

// --- Trace stream -------------------------------------------------------------------

std::vector<std::string> g_pieces;
void Collect(const char* line)
{
    g_pieces.emplace_back(line);
}
void Discard(const char*) { }

// A failure that comes again and again is written once for its kind, and the
// kinds that came more than once are counted at the end; a kind forgotten is
// said afresh.
TEST_F(LogTest, AFailureIsSaidOnceForItsKindAndCountedAtTheEnd)
{
    Open();
    LogForgetFailures("");
    EXPECT_TRUE(LogFailureOnce("Direct3D draw", "Erreur ( Direct3D ) : draw %d", 1));
    for (int i = 2; i <= 5; ++i)
        EXPECT_FALSE(LogFailureOnce("Direct3D draw", "Erreur ( Direct3D ) : draw %d", i));
    EXPECT_TRUE(LogFailureOnce("Direct3D state", "Erreur ( Direct3D ) : state"));
    LogRepeatedFailures();
    EXPECT_EQ(Lines(FileAfterBanner()), (std::vector<std::string> { "Erreur ( Direct3D ) : draw 1",
                                            "Erreur ( Direct3D ) : state", "Erreur ( Direct3D draw ) : 5 fois en tout" }));
    LogForgetFailures("Direct3D d");
    EXPECT_TRUE(LogFailureOnce("Direct3D draw", "again"));
    EXPECT_FALSE(LogFailureOnce("Direct3D state", "again"));
    LogForgetFailures("");
}

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_pieces.clear();
        m_previous = SetTraceOutput(Collect);
    }
    void TearDown() override
    {
        // Leave no partial line behind for the next test.
        SetTraceOutput(Discard);
        TraceStream << std::endl;
        SetTraceOutput(m_previous);
    }
    TraceOutputFunction m_previous = nullptr;
};

TEST_F(TraceTest, EachNewlinePassesOneLine)
{
    TraceStream << 'a' << std::endl;
    EXPECT_EQ(g_pieces, std::vector<std::string> { "a\n" });
    TraceStream << "x=" << 12 << ", y=" << 3.5 << "\nz\n";
    EXPECT_EQ(g_pieces, (std::vector<std::string> { "a\n", "x=12, y=3.5\n", "z\n" }));
}

TEST_F(TraceTest, FlushPassesNoPartialLine)
{
    TraceStream << 'a';
    TraceStream.flush();
    EXPECT_TRUE(g_pieces.empty());
    TraceStream << 'b' << std::endl;
    EXPECT_EQ(g_pieces, std::vector<std::string> { "ab\n" });
}

TEST_F(TraceTest, LongTextIsPassedInPiecesOf1023)
{
    TraceStream << std::string(2500, 'q');
    ASSERT_EQ(g_pieces.size(), 2u);
    EXPECT_EQ(g_pieces[0], std::string(1023, 'q'));
    EXPECT_EQ(g_pieces[1], std::string(1023, 'q'));
    TraceStream << std::endl;
    ASSERT_EQ(g_pieces.size(), 3u);
    EXPECT_EQ(g_pieces[2], std::string(454, 'q') + "\n");
}

TEST_F(TraceTest, DefaultOutputIsTheDebugger)
{
    COsDebugCapture debugger;
    SetTraceOutput(nullptr);
    TraceStream << "one" << std::endl;
    SetTraceOutput(TraceToDebugger);
    TraceStream << "two" << std::endl;
    EXPECT_EQ(debugger.Text(), "one\ntwo\n");
    EXPECT_EQ(GetTraceOutput(), TraceToDebugger);
}

TEST_F(TraceTest, IgnoresTheLogSwitch)
{
    SetLogSwitch(false);
    TraceStream << "traced" << std::endl;
    EXPECT_EQ(g_pieces, std::vector<std::string> { "traced\n" });
}

} // namespace
