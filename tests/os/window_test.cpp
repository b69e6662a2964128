#include "os/ddraw.h"
#include "os/dxstandin.h"
#include "os/png_capture.h"
#include "os/present.h"
#include "os/threads.h"
#include "os/user.h"
#include "os/window.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <gtest/gtest.h>
#include <vector>

namespace {

std::vector<UINT> g_messages;
LRESULT Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    g_messages.push_back(message);
    return DefWindowProcA(window, message, wParam, lParam);
}

class UserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OsForceHeadless();
        OsResetUser();
        OsResetPresent();
        g_messages.clear();
        WNDCLASSA c {};
        c.lpfnWndProc = Record;
        c.cbWndExtra = 16;
        c.lpszClassName = "Test";
        ASSERT_TRUE(RegisterClassA(&c));
        m_window = CreateWindowExA(0, "test", "Titre", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 400,
            300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
    }
    void TearDown() override
    {
        OsResetUser();
        OsResetPresent();
    }
    static void Key(uint32_t code, bool down)
    {
        OsEvent event { down ? OsEventType::KeyDown : OsEventType::KeyUp };
        event.code = code;
        OsInjectEvent(event);
    }
    HWND m_window = nullptr;
};

TEST_F(UserTest, KeysBecomeMessagesAndKeyboardState)
{
    ShowWindow(m_window, SW_SHOW);
    Key(0x2A, true); // left shift
    Key(0x1E, true); // a
    BYTE state[256];
    GetKeyboardState(state);
    EXPECT_TRUE(state[VK_SHIFT] & 0x80);
    EXPECT_TRUE(state[VK_LSHIFT] & 0x80);
    EXPECT_TRUE(state[BYTE('A')] & 0x80);
    MSG message;
    std::vector<std::pair<UINT, WPARAM>> seen;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        seen.push_back({ message.message, message.wParam });
        TranslateMessage(&message);
    }
    std::vector<std::pair<UINT, WPARAM>> expected { { WM_KEYDOWN, VK_SHIFT }, { WM_KEYDOWN, 'A' },
        { WM_CHAR, 'A' } };
    EXPECT_EQ(seen, expected);
    Key(0x2A, false);
    GetKeyboardState(state);
    EXPECT_FALSE(state[VK_SHIFT] & 0x80);
    EXPECT_EQ(MapVirtualKeyA(VK_SHIFT, MAPVK_VK_TO_VSC), 0x2Au);
    EXPECT_EQ(MapVirtualKeyA(0x36, MAPVK_VSC_TO_VK), UINT(VK_SHIFT));
}

TEST_F(UserTest, ShowingActivatesAndClosingDestroysAndQuitsOnlyThroughTheProcedure)
{
    EXPECT_FALSE(OsIsApplicationActive());
    ShowWindow(m_window, SW_SHOW);
    EXPECT_TRUE(OsIsApplicationActive());
    EXPECT_NE(std::find(g_messages.begin(), g_messages.end(), WM_ACTIVATEAPP), g_messages.end());
    OsInjectEvent(OsEvent { OsEventType::Close });
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_SYSCOMMAND);
    DispatchMessageA(&message);
    EXPECT_FALSE(IsWindow(m_window));
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)); // this procedure posts no quit
}

// The display's exposure (the window uncovered) brings a WM_PAINT: what its
// procedure presents then shows the picture again and is no frame (neither
// counted nor captured), so that a window presents the frames of a headless run;
// a present outside it, the program's own paint too, is a frame.
LRESULT PresentOnPaint(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        static const uint32_t pixel = 0x123456;
        const OsImage image { &pixel, 1, 1, 4, 32, 0xFF0000, 0xFF00, 0xFF, nullptr };
        OsPresent(window, image, nullptr);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(UserTest, ARepaintForTheDisplaysExposureIsNoFrame)
{
    SetWindowLongPtrA(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PresentOnPaint));
    ShowWindow(m_window, SW_SHOW);
    const unsigned shown = OsPresentedFrames();
    OsInjectEvent(OsEvent { OsEventType::Exposed });
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, UINT(WM_PAINT));
    DispatchMessageA(&message);
    EXPECT_EQ(OsPresentedFrames(), shown);
    SendMessageA(m_window, WM_PAINT, 0, 0);
    EXPECT_EQ(OsPresentedFrames(), shown + 1);
}

// While another application has the foreground no frame runs: the replay clock
// stands, and a Sleep of the program moves it not until the program is back, or
// until a close is asked for, which the program must answer.
TEST_F(UserTest, TheReplayClockStandsWhileTheApplicationIsAway)
{
    ShowWindow(m_window, SW_SHOW);
    OsStartReplayClock(40);
    OsInjectEvent(OsEvent { OsEventType::FocusLost });
    EXPECT_TRUE(OsReplayClockHeld());
    Sleep(100);
    EXPECT_EQ(OsReplayMilliseconds(), 0u);
    OsInjectEvent(OsEvent { OsEventType::FocusGained });
    EXPECT_FALSE(OsReplayClockHeld());
    Sleep(100);
    EXPECT_EQ(OsReplayMilliseconds(), 100u);

    OsInjectEvent(OsEvent { OsEventType::FocusLost });
    Sleep(100);
    EXPECT_TRUE(OsReplayClockHeld());
    OsInjectEvent(OsEvent { OsEventType::Close });
    Sleep(100);
    EXPECT_FALSE(OsReplayClockHeld());
    EXPECT_EQ(OsReplayMilliseconds(), 100u);
    OsResetReplayClock();
}

TEST_F(UserTest, WindowMemoryAndGeometry)
{
    SetWindowLongPtrA(m_window, 8, 0x1234);
    EXPECT_EQ(GetWindowLongPtrA(m_window, 8), 0x1234);
    EXPECT_EQ(GetWindowLongPtrA(m_window, 9), 0); // outside the memory
    RECT r { 0, 0, 320, 200 };
    AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
    SetWindowPos(m_window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
    RECT client;
    GetClientRect(m_window, &client);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 200);
    char title[16];
    EXPECT_EQ(GetWindowTextA(m_window, title, sizeof title), 5);
    EXPECT_STREQ(title, "Titre");
    // The class name as registered (the window was made with another case), cut to the buffer.
    char name[8];
    EXPECT_EQ(GetClassNameA(m_window, name, sizeof name), 4);
    EXPECT_STREQ(name, "Test");
    EXPECT_EQ(GetClassNameA(m_window, name, 3), 2);
    EXPECT_STREQ(name, "Te");
    EXPECT_EQ(GetClassNameA(nullptr, name, sizeof name), 0);
}

// A windowed primary shows the part of the screen under its clipper's window,
// read as it stands: the program's own calls failing (GetClipper, GetHWnd,
// GetPalette) change nothing of what is presented.
TEST_F(UserTest, AWindowedPrimaryShowsItsWindowWhateverTheProgramsCallsAnswer)
{
    dxstandin::Reset();
    OsInstallPresenter();
    OsKeepLastFrame(true);
    IDirectDraw* dd = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    ASSERT_EQ(dd->SetCooperativeLevel(m_window, DDSCL_NORMAL), DD_OK);
    DDSURFACEDESC2 d {};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface4* primary = nullptr;
    ASSERT_EQ(dd->CreateSurface(&d, &primary, nullptr), DD_OK);
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
    ASSERT_EQ(clipper->SetHWnd(0, m_window), DD_OK);
    ASSERT_EQ(primary->SetClipper(clipper), DD_OK);
    RECT client {};
    GetClientRect(m_window, &client);
    for (const char* call : { "IDirectDrawSurface4::GetClipper", "IDirectDrawClipper::GetHWnd" })
        dxstandin::FailCall(call, E_FAIL, dxstandin::kAlways);
    const unsigned before = OsPresentedFrames();
    DDBLTFX fx {};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0x00FF00;
    ASSERT_EQ(primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    EXPECT_GT(OsPresentedFrames(), before);
    int width = 0, height = 0;
    ASSERT_NE(OsLastFrame(&width, &height), nullptr);
    EXPECT_EQ(width, client.right);
    EXPECT_EQ(height, client.bottom);
    EXPECT_EQ(dxstandin::CallCount("IDirectDrawSurface4::GetClipper"), 0u);
    EXPECT_EQ(dxstandin::CallCount("IDirectDrawClipper::GetHWnd"), 0u);
    clipper->Release();
    primary->Release();
    dd->Release();
    dxstandin::Reset();
}

TEST(Present, ConvertsChannelsToFullScale)
{
    const uint16_t pixels[2] = { 0xF800, 0x041F };
    OsImage image { pixels, 2, 1, 4, 16, 0xF800, 0x07E0, 0x001F, nullptr };
    uint32_t out[2];
    OsConvertToXrgb(image, RECT { 0, 0, 2, 1 }, out);
    EXPECT_EQ(out[0], 0xFF0000u);
    EXPECT_EQ(out[1], 0x0082FFu);
}

// Every layout the surfaces use (and some they could): each pixel of a row
// converts to the channels OsChannel8 reads from it, from any left edge.
TEST(Present, ConvertsEachLayoutAsItsChannelsRead)
{
    struct Layout {
        int bits;
        uint32_t red, green, blue;
    };
    const Layout layouts[] = { { 16, 0xF800, 0x07E0, 0x001F }, { 16, 0x7C00, 0x03E0, 0x001F },
        { 16, 0x0F00, 0x00F0, 0x000F }, { 24, 0xFF0000, 0xFF00, 0xFF }, { 32, 0xFF0000, 0xFF00, 0xFF },
        { 32, 0xFF, 0xFF00, 0xFF0000 }, { 32, 0x3FF00000, 0xFFC00, 0x3FF }, { 16, 0, 0x07E0, 0x001F } };
    for (const Layout& layout : layouts) {
        const int bytes = layout.bits / 8;
        const int width = 37;
        std::vector<uint8_t> row(static_cast<size_t>(width) * bytes);
        uint32_t seed = 12345;
        for (uint8_t& b : row) {
            seed = seed * 1103515245u + 12345u;
            b = static_cast<uint8_t>(seed >> 16);
        }
        OsImage image { row.data(), width, 1, width * bytes, layout.bits, layout.red, layout.green, layout.blue,
            nullptr };
        std::vector<uint32_t> out(width);
        OsConvertToXrgb(image, RECT { 3, 0, width, 1 }, out.data());
        for (int x = 3; x < width; ++x) {
            uint32_t pixel = 0;
            for (int b = 0; b < bytes; ++b)
                pixel |= uint32_t(row[size_t(x) * bytes + b]) << (8 * b);
            const uint32_t expected = (OsChannel8(pixel, layout.red) << 16) | (OsChannel8(pixel, layout.green) << 8)
                | OsChannel8(pixel, layout.blue);
            EXPECT_EQ(out[x - 3], expected) << layout.bits << " bits, red mask " << layout.red << ", x " << x;
        }
    }
}

TEST(Present, CapturedFramesReadBackAndTheLimitPostsTheQuit)
{
    OsForceHeadless();
    OsResetUser();
    OsResetPresent();
    std::string folder = ::testing::TempDir();
    OsSetCaptureFolder(folder);
    OsSetPresentLimit(2);
    std::vector<uint32_t> pixels(4 * 3, 0x00123456u);
    pixels[5] = 0x00ABCDEFu;
    OsImage image { pixels.data(), 4, 3, 16, 32, 0xFF0000, 0xFF00, 0xFF, nullptr };
    OsPresent(nullptr, image, nullptr);
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
    OsPresent(nullptr, image, nullptr);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
    std::vector<uint32_t> read;
    int width = 0, height = 0;
    ASSERT_TRUE(OsReadPng(folder + "/frame-00002.png", read, &width, &height));
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 3);
    EXPECT_EQ(read, pixels);
    std::remove((folder + "/frame-00001.png").c_str());
    std::remove((folder + "/frame-00002.png").c_str());
    EXPECT_FALSE(OsReadPng(folder + "/frame-00002.png", read, &width, &height));
    OsResetPresent();
}

// With frames named, only those are captured: the frames 2 and 4 of five.
TEST(Present, OnlyTheFramesNamedAreCaptured)
{
    OsForceHeadless();
    OsResetUser();
    OsResetPresent();
    const std::string folder = ::testing::TempDir() + "/capture-only";
    std::filesystem::create_directories(folder);
    OsSetCaptureFolder(folder);
    OsSetCaptureFrames({ 4, 2 });
    std::vector<uint32_t> pixels(4, 0x00123456u);
    OsImage image { pixels.data(), 2, 2, 8, 32, 0xFF0000, 0xFF00, 0xFF, nullptr };
    for (int i = 0; i < 5; ++i)
        OsPresent(nullptr, image, nullptr);
    for (unsigned frame = 1; frame <= 5; ++frame) {
        char name[32];
        snprintf(name, sizeof name, "/frame-%05u.png", frame);
        EXPECT_EQ(std::filesystem::exists(folder + name), frame == 2 || frame == 4) << name;
    }
    std::filesystem::remove_all(folder);
    OsResetPresent();
}

// A paced presentation holds its frames apart: three frames 40 ms apart take at
// least 80 ms from the first. The clock starts before the first frame is asked
// for, so before its pace mark: a machine slow to come back from that frame only
// makes the time longer, and the bound holds at any pace of the machine.
TEST(Present, PacedFramesComeNoFasterThanThePace)
{
    OsForceHeadless();
    OsResetPresent();
    std::vector<uint32_t> pixels(4, 0);
    OsImage image { pixels.data(), 2, 2, 8, 32, 0xFF0000, 0xFF00, 0xFF, nullptr };
    OsSetPresentPace(40);
    const auto before = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 3; ++frame)
        OsPresent(nullptr, image, nullptr);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(80));
    EXPECT_EQ(OsPresentedFrames(), 3u);
    OsResetPresent();
}

// Frames that cannot be written: a name taken by a folder, a full disc, the
// folder removed during the run. Said once (the standard error stream and the
// hook), the capture goes on with the next frames, and the failure stays.
std::vector<std::string> g_captureFailures;

TEST(Present, AFrameThatCannotBeWrittenIsSaidOnceAndTheCaptureGoesOn)
{
    namespace fs = std::filesystem;
    OsForceHeadless();
    OsResetPresent();
    g_captureFailures.clear();
    const fs::path folder = fs::path(::testing::TempDir()) / "capture-failures";
    fs::remove_all(folder);
    fs::create_directories(folder / "frame-00002.png");
    fs::create_symlink("/dev/full", folder / "frame-00003.png");
    OsSetCaptureFolder(folder.string());
    OsSetCaptureFailureHook([](const char* file, const char* why) {
        g_captureFailures.push_back(std::string(file) + ": " + why);
    });
    std::vector<uint32_t> pixels(4 * 3, 0x00123456u);
    const OsImage image { pixels.data(), 4, 3, 16, 32, 0xFF0000, 0xFF00, 0xFF, nullptr };
    ::testing::internal::CaptureStderr();
    for (int frame = 0; frame < 4; ++frame)
        OsPresent(nullptr, image, nullptr);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(OsCaptureFailed());
    ASSERT_EQ(g_captureFailures.size(), 1u) << said;
    EXPECT_NE(g_captureFailures[0].find("frame-00002.png: "), std::string::npos) << g_captureFailures[0];
    EXPECT_NE(said.find("cannot write the captured frame " + (folder / "frame-00002.png").string()),
        std::string::npos) << said;
    EXPECT_EQ(said.find("frame-00003.png"), std::string::npos) << "said once: " << said;
    std::vector<uint32_t> read;
    int width = 0, height = 0;
    EXPECT_TRUE(OsReadPng((folder / "frame-00004.png").string(), read, &width, &height)) << "the capture goes on";

    // The folder removed during the run.
    OsResetPresent();
    EXPECT_FALSE(OsCaptureFailed());
    fs::remove_all(folder);
    OsSetCaptureFolder(folder.string());
    ::testing::internal::CaptureStderr();
    OsPresent(nullptr, image, nullptr);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("No such file or directory"), std::string::npos);
    EXPECT_TRUE(OsCaptureFailed());
    OsResetPresent();
}

// A kept frame is kept as presented: a rectangle of it, in its own format, read
// back exactly in x8r8g8b8 even after the surface has changed.
TEST(Present, KeepsTheRectangleAsPresentedInItsOwnFormat)
{
    OsForceHeadless();
    OsResetPresent();
    OsKeepLastFrame(true);
    struct Case {
        int bits;
        uint32_t r, g, b;
        std::vector<uint8_t> bytes; // 3 x 2 pixels
        std::vector<uint32_t> expected; // columns 1 and 2
    } cases[] = {
        { 16, 0xF800, 0x07E0, 0x001F, { 0, 0, 0x00, 0xF8, 0x1F, 0x04, 0, 0, 0xE0, 0x07, 0xFF, 0xFF },
            { 0xFF0000, 0x0082FF, 0x00FF00, 0xFFFFFF } },
        { 16, 0x7C00, 0x03E0, 0x001F, { 0, 0, 0x00, 0x7C, 0x1F, 0x00, 0, 0, 0xE0, 0x03, 0xFF, 0x7F },
            { 0xFF0000, 0x0000FF, 0x00FF00, 0xFFFFFF } },
        { 24, 0xFF0000, 0xFF00, 0xFF, { 0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0, 0, 7, 8, 9, 10, 11, 12 },
            { 0x030201, 0x060504, 0x090807, 0x0C0B0A } },
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.bits);
        int pitch = 3 * c.bits / 8;
        OsImage image { c.bytes.data(), 3, 2, pitch, c.bits, c.r, c.g, c.b, nullptr };
        RECT source { 1, 0, 3, 2 };
        OsPresent(nullptr, image, &source);
        std::fill(c.bytes.begin(), c.bytes.end(), 0x55); // the surface moves on
        int width = 0, height = 0;
        const uint32_t* frame = OsLastFrame(&width, &height);
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(width, 2);
        ASSERT_EQ(height, 2);
        EXPECT_EQ(std::vector<uint32_t>(frame, frame + 4), c.expected);
    }
    OsResetPresent();
    EXPECT_EQ(OsLastFrame(nullptr, nullptr), nullptr);
    // Not kept: nothing to read back, and the frame is still counted.
    std::vector<uint32_t> pixel { 0x00123456u };
    OsPresent(nullptr, OsImage { pixel.data(), 1, 1, 4, 32, 0xFF0000, 0xFF00, 0xFF, nullptr }, nullptr);
    EXPECT_EQ(OsPresentedFrames(), 1u);
    EXPECT_EQ(OsLastFrame(nullptr, nullptr), nullptr);
}

} // namespace
