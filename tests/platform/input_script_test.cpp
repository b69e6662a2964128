#include "kit/archive_writer.h"
#include "log/Log.h"
#include "os/debugout.h"
#include "os/dsound.h"
#include "os/dsstandin.h"
#include "os/threads.h"
#include "platform/Input.h"
#include "platform/InputScript.h"
#include "platform/Keys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::vector<OsEvent> g_sent;

void Record(const OsEvent& event)
{
    g_sent.push_back(event);
}

class InputScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildKeyTables();
        g_sent.clear();
        g_CursorX = 100;
        g_CursorY = 50;
        g_MouseSensitivityX = g_MouseSensitivityY = 1.0f;
        m_script.SetSink(Record);
    }
    void TearDown() override
    {
        g_CursorX = g_CursorY = 0;
        g_MouseSensitivityX = g_MouseSensitivityY = 1.0f;
    }
    CInputScript m_script;
};

TEST_F(InputScriptTest, ReadsEveryKindOfEvent)
{
    std::string error;
    ASSERT_TRUE(m_script.Parse("# a session\n"
                               "\n"
                               "0 move 320 240   # the centre\n"
                               "  4\tdown left\n"
                               "5 up right\n"
                               "5 down middle\r\n"
                               "9 keydown escape\n"
                               "9 keyup leftControl\n"
                               "12 up fourth\n"
                               "14 close",
        &error))
        << error;
    using Kind = CInputScript::SEvent::Kind;
    struct Row {
        unsigned frame;
        Kind kind;
        int32_t x, y;
        uint32_t code;
        bool down;
        int line;
    };
    const Row rows[] = { { 0, Kind::Move, 320, 240, 0, false, 3 }, { 4, Kind::Button, 0, 0, 0, true, 4 },
        { 5, Kind::Button, 0, 0, 1, false, 5 }, { 5, Kind::Button, 0, 0, 2, true, 6 },
        { 9, Kind::Key, 0, 0, 1, true, 7 }, { 9, Kind::Key, 0, 0, 29, false, 8 },
        { 12, Kind::Button, 0, 0, 3, false, 9 }, { 14, Kind::Close, 0, 0, 0, false, 10 } };
    ASSERT_EQ(m_script.Events().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const CInputScript::SEvent& e = m_script.Events()[i];
        EXPECT_EQ(e.frame, rows[i].frame);
        EXPECT_EQ(e.kind, rows[i].kind);
        EXPECT_EQ(e.x, rows[i].x);
        EXPECT_EQ(e.y, rows[i].y);
        EXPECT_EQ(e.code, rows[i].code);
        EXPECT_EQ(e.down, rows[i].down);
        EXPECT_EQ(e.line, rows[i].line);
    }
    EXPECT_EQ(m_script.LastFrame(), 14u);
}

TEST_F(InputScriptTest, BadLinesAreRefusedWithTheirReason)
{
    struct Row {
        const char* text;
        const char* error;
    };
    const Row rows[] = {
        { "x move 1 2", "line 1: \"x\" is not a frame number" },
        { "-1 move 1 2", "line 1: \"-1\" is not a frame number" },
        { "99999999999 move 1 2", "line 1: \"99999999999\" is not a frame number" },
        { "3", "line 1: no event after the frame (move, down, up, keydown, keyup, focusout, focusin, close or note)" },
        { "3 jump", "line 1: unknown event \"jump\" (move, down, up, keydown, keyup, focusout, focusin, close or note)" },
        { "3 focusin", "line 1: focusin without a focusout before it" },
        { "3 focusout\n4 focusin", "line 2: focusin at another frame than its focusout: no frame runs while the window is away" },
        { "3 focusout\n3 keydown space", "line 2: focusout without its focusin (at the same frame) after it" },
        { "3 focusout", "line 1: focusout without its focusin (at the same frame) after it" },
        { "3 focusout now\n3 focusin", "line 1: \"now\" after the event" },
        { "3 move 1", "line 1: move takes two whole numbers, x and y in screen pixels" },
        { "3 move 1 -2", "line 1: move takes two whole numbers, x and y in screen pixels" },
        { "3 move 1 2 3", "line 1: move takes two whole numbers, x and y in screen pixels" },
        { "3 down", "line 1: down takes a mouse button: left, right, middle or fourth" },
        { "3 up wheel", "line 1: unknown mouse button \"wheel\" (left, right, middle or fourth)" },
        { "3 down left twice", "line 1: \"twice\" after the event" },
        { "3 keydown", "line 1: keydown takes a key name" },
        { "3 keyup Escape", "line 1: unknown key name \"Escape\"" },
        { "3 keydown escape\n# later\n2 keyup escape", "line 3: frame 2 comes before frame 3 of line 1" },
        { "3 note", "line 1: note takes a text" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        ASSERT_TRUE(m_script.Parse("1 move 5 5\n", nullptr));
        std::string error;
        EXPECT_FALSE(m_script.Parse(row.text, &error));
        EXPECT_EQ(error, row.error);
        EXPECT_TRUE(m_script.Events().empty()) << "a refused file keeps nothing";
    }
}

TEST_F(InputScriptTest, AMissingFileIsSaid)
{
    kit::TempFolder folder;
    std::string error;
    EXPECT_FALSE(m_script.Load(folder.Path() + "/none.txt", &error));
    EXPECT_EQ(error, "No such file or directory");
    kit::WriteHostFile(folder.Make("input.txt"), "2 keydown space\n");
    EXPECT_TRUE(m_script.Load(folder.Path() + "/input.txt", &error));
    EXPECT_EQ(m_script.Pending(), 1u);
}

// Events go out once their frame has been presented; moves become the motion
// from where the cursor stands, and several moves of one frame add up.
TEST_F(InputScriptTest, FeedsTheEventsDueAsMotionFromTheCursor)
{
    ASSERT_TRUE(m_script.Parse("0 move 120 40\n2 move 130 60\n2 move 100 50\n2 down left\n3 keydown space\n", nullptr));
    m_script.Feed(0);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].type, OsEventType::MouseMove);
    EXPECT_EQ(g_sent[0].dx, 20);
    EXPECT_EQ(g_sent[0].dy, -10);
    EXPECT_EQ(g_sent[0].x, 120);
    m_script.Feed(1);
    EXPECT_EQ(g_sent.size(), 1u);
    g_CursorX = 120, g_CursorY = 40; // the window task moved the cursor
    g_MouseSensitivityX = 2.0f;
    m_script.Feed(2);
    ASSERT_EQ(g_sent.size(), 4u);
    EXPECT_EQ(g_sent[1].dx, 5); // 10 pixels at twice the speed
    EXPECT_EQ(g_sent[1].dy, 20);
    EXPECT_EQ(g_sent[2].dx, -15);
    EXPECT_EQ(g_sent[2].dy, -10);
    EXPECT_EQ(g_sent[3].type, OsEventType::MouseButton);
    EXPECT_EQ(g_sent[3].code, 0u);
    EXPECT_TRUE(g_sent[3].down);
    EXPECT_EQ(g_sent[3].x, 100);
    EXPECT_EQ(m_script.Pending(), 1u);
    m_script.Feed(10);
    ASSERT_EQ(g_sent.size(), 5u);
    EXPECT_EQ(g_sent[4].type, OsEventType::KeyDown);
    EXPECT_EQ(g_sent[4].code, 57u);
    EXPECT_EQ(m_script.Pending(), 0u);
}

// The window lost and found again: the two focus events of one frame, in order.
TEST_F(InputScriptTest, FeedsTheWindowLostAndFoundAgain)
{
    std::string error;
    ASSERT_TRUE(m_script.Parse("4 focusout\n4 focusin\n", &error)) << error;
    ASSERT_EQ(m_script.Events().size(), 2u);
    EXPECT_EQ(m_script.Events()[0].kind, CInputScript::SEvent::Kind::Focus);
    EXPECT_FALSE(m_script.Events()[0].down);
    EXPECT_TRUE(m_script.Events()[1].down);
    m_script.Feed(4);
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(g_sent[0].type, OsEventType::FocusLost);
    EXPECT_EQ(g_sent[1].type, OsEventType::FocusGained);
}

TEST_F(InputScriptTest, FeedsTheWindowClosed)
{
    std::string error;
    ASSERT_TRUE(m_script.Parse("6 close\n", &error)) << error;
    EXPECT_FALSE(m_script.Parse("6 close now\n", &error));
    EXPECT_EQ(error, "line 1: \"now\" after the event");
    ASSERT_TRUE(m_script.Parse("6 close\n", &error)) << error;
    m_script.Feed(5);
    EXPECT_TRUE(g_sent.empty());
    m_script.Feed(6);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].type, OsEventType::Close);
}

// A note goes to the engine log when its frame comes, with the frame, and to no window.
TEST_F(InputScriptTest, ANoteIsWrittenIntoTheLogAtItsFrame)
{
    ResetLog();
    SetLogSwitch(true);
    COsDebugCapture debugger;
    std::string error;
    ASSERT_TRUE(m_script.Parse("4 note errand  to the hall\n5 keydown escape\n", &error)) << error;
    m_script.Feed(3);
    EXPECT_EQ(debugger.Text(), "");
    m_script.Feed(6);
    EXPECT_EQ(debugger.Text(), "input: errand to the hall (frame 6)\n");
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].type, OsEventType::KeyDown);
    ResetLog();
}

// Where the mix is recorded on the replay clock, a note tells the sample of the
// recording at which its frame's sound starts: the clock's steps so far, mixed
// at 22050 frames a second from the sound object's start.
TEST_F(InputScriptTest, ANoteTellsWhereItsFrameStartsInTheRecordedSound)
{
    const std::filesystem::path wav = std::filesystem::temp_directory_path()
        / ("morvane-note-" + std::to_string(::getpid()) + ".wav");
    ASSERT_EQ(::setenv("MORVANE_SOUND_OUT", wav.c_str(), 1), 0);
    dsstandin::Reset();
    OsStartReplayClock(40);
    ResetLog();
    SetLogSwitch(true);
    COsDebugCapture debugger;
    IDirectSound* sound = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &sound, nullptr), DS_OK);
    EXPECT_EQ(dsstandin::RecordedFrames(), -1) << "nothing mixed yet";
    std::string error;
    ASSERT_TRUE(m_script.Parse("3 note the bar pressed\n", &error)) << error;
    for (int step = 0; step < 3; ++step)
        OsStepReplayClock();
    m_script.Feed(3);
    EXPECT_EQ(debugger.Text(), "input: the bar pressed (frame 3, sample 2646 of the recorded sound)\n");
    EXPECT_EQ(dsstandin::RecordedFrames(), 2646);
    EXPECT_EQ(std::filesystem::file_size(wav), 44u + 2646u * 4u) << "16-bit stereo after its header";
    sound->Release();
    OsResetReplayClock();
    ::unsetenv("MORVANE_SOUND_OUT");
    std::filesystem::remove(wav);
    ResetLog();
}

} // namespace
