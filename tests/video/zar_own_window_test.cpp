// The movie player's own-window mode: a window of the parent's class, the
// display manager of its own, and the display thread that presents each
// decoded frame once; its failures 2, 7, 8 and 11.
#include "kit/archive_writer.h"
#include "kit/eventually.h"
#include "kit/fake_time.h"
#include "kit/jpeg_writer.h"
#include "kit/mpeg4_writer.h"
#include "kit/zar_writer.h"
#include "os/dxstandin.h"
#include "os/msgbox.h"
#include "os/threads.h"
#include "os/user.h"
#include "os/window.h"
#include "video/ZarPlayer.h"
#include "video/ddm/DirectDrawManager.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <string>

namespace {
using Bytes = std::vector<uint8_t>;

// A movie of JPEG frames: the colour bars moving one pixel a frame.
Bytes JpegMovie(int width, int height, int frames)
{
    kit::ZarMovie m;
    m.width = uint16_t(width);
    m.height = uint16_t(height);
    m.period = 8;
    for (int f = 0; f < frames; ++f) {
        Bytes bgrx = kit::ColourBars(width, height, f), rgb(size_t(width) * height * 3);
        for (size_t i = 0; i < size_t(width) * height; ++i) {
            rgb[i * 3] = bgrx[i * 4 + 2];
            rgb[i * 3 + 1] = bgrx[i * 4 + 1];
            rgb[i * 3 + 2] = bgrx[i * 4];
        }
        kit::ZarFrame frame;
        frame.chunks.push_back({ "JP", 0, KitEncodeJpeg(rgb.data(), uint32_t(width), uint32_t(height), 3, 95), {}, {} });
        m.frames.push_back(std::move(frame));
    }
    return m.Build();
}

// The presents of the primary surface (the display thread's), counted by the
// stand-in's presenter. The test blocks on them rather than polling: a waiter
// that spins takes the processor from the very threads it waits for, and on a
// busy machine a frame then came after any bound of a few seconds.
class CPresents {
public:
    void Add()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        ++m_count;
        m_changed.notify_all();
        // A held present keeps the display thread inside it until Release.
        if (m_count == m_holdAt)
            m_changed.wait_for(hold, kit::kPatience, [&] { return m_holdAt == 0; });
    }
    // The present that makes the count `count` waits for Release.
    void HoldAt(int count)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_holdAt = count;
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_holdAt = 0;
        }
        m_changed.notify_all();
    }
    int Count()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_count;
    }
    // Waits until `count` presents are counted (or more); false when the
    // test kit's patience runs out first.
    bool Reach(int count)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, kit::kPatience, [&] { return m_count >= count; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_count = 0;
    int m_holdAt = 0;
};
CPresents g_presents;

class ZarOwnWindowThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        OsForceHeadless();
        OsResetUser();
        dxstandin::Reset();
        SetMessageBoxSink([](const char*) {});
        SetMessageBoxHandler([](const char*, const char* caption, UINT, void*) {
            s_warnings += std::string(caption) + "\n";
            return IDOK;
        },
            nullptr);
        s_warnings.clear();
        WNDCLASSA c {};
        c.lpfnWndProc = DefWindowProcA;
        c.lpszClassName = "MovieParent";
        RegisterClassA(&c);
        parent = CreateWindowExA(0, "MovieParent", "movie", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
            nullptr, nullptr);
        // Counted from here (a top-level window installs the real presenter).
        dxstandin::GetMachine().present = [](IDirectDrawSurface4*) { g_presents.Add(); };
        movie = folder.Make("Movie.zar");
        ASSERT_TRUE(kit::WriteHostFile(movie, JpegMovie(32, 16, 4)));
    }
    void TearDown() override
    {
        g_presents.Release();
        OsFailThreadStarts(0);
        SetMessageBoxHandler(nullptr, nullptr);
        SetMessageBoxSink(nullptr);
        OsResetUser();
        dxstandin::Reset();
    }

    // Plays the four frames of the movie on the test's clock (the first tick only
    // starts the count), waiting after each period until `shown(n)` says whether
    // the n-th frame came, and it alone; then waits for the end of playback.
    template <typename Shown> void PlayFourFrames(CZarPlayer& p, Shown shown)
    {
        const DWORD period = p.GetTimerPeriod();
        time.Advance(period);
        for (int f = 0; f < 4; ++f) {
            time.Advance(period);
            ASSERT_TRUE(shown(f + 1)) << "frame " << f;
        }
        ASSERT_TRUE(kit::Eventually([&] { return !p.IsRunning(); }));
    }
    // Plays them so, each frame presented once: no more than one present a period.
    void PresentFourFrames(CZarPlayer& p)
    {
        const int base = g_presents.Count();
        PlayFourFrames(p, [&](int n) { return g_presents.Reach(base + n) && g_presents.Count() == base + n; });
        EXPECT_EQ(g_presents.Count(), base + 4);
    }

    kit::FakeTime time;
    kit::UseFakeTime use { time };
    kit::TempFolder folder;
    std::string movie;
    HWND parent = nullptr;
    static inline std::string s_warnings;
};

TEST_F(ZarOwnWindowThread, EachDecodedFrameIsPresentedOnce)
{
    CZarPlayer p;
    ASSERT_EQ(p.Init(CZarPlayer::kVersion, 2, nullptr, nullptr), ZAR_OK);
    ASSERT_TRUE(p.OwnsDisplayManager());
    DirectDrawManager* manager = p.GetDisplayManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(s_warnings, "WARNING...\n"); // the manager was built for another header version
    EXPECT_GT(manager->GetDeviceCount(), 0);
    ASSERT_TRUE(p.SetWindowMode(true, 5, 6)); // the display mode kept: windowed in the player's window

    ASSERT_EQ(p.PlayInWindow(movie.c_str(), parent, 0), ZAR_OK);
    HWND own = p.GetOwnWindow();
    ASSERT_NE(own, nullptr);
    char className[32] = "";
    GetClassNameA(own, className, sizeof className);
    EXPECT_STREQ(className, "MovieParent");
    EXPECT_TRUE(GetWindowLongA(own, GWL_STYLE) & WS_VISIBLE);
    EXPECT_TRUE(manager->IsOpen());
    EXPECT_FALSE(manager->GetVSync());
    EXPECT_EQ(manager->GetWindow(), own);
    EXPECT_EQ(p.GetOutputMode(), CZarPlayer::OUTPUT_SURFACE);

    // The first tick only starts the count; then one frame a period, each presented once.
    PresentFourFrames(p);
    EXPECT_EQ(p.GetLastError(), ZAR_OK);

    p.Close();
    EXPECT_EQ(p.GetOwnWindow(), nullptr);
    EXPECT_FALSE(IsWindow(own));
    EXPECT_FALSE(manager->IsOpen());
    EXPECT_EQ(dxstandin::LiveSurfaces(), 0u);
}

// Without the display mode kept, the player takes the screen: a pop-up window,
// the parent's display manager opened full screen at the movie's size in 16
// bits, the frames drawn into the back buffer and flipped one a frame.
TEST_F(ZarOwnWindowThread, FullScreenFlipsEachFrame)
{
    const std::string large = folder.Make("Large.zar");
    ASSERT_TRUE(kit::WriteHostFile(large, JpegMovie(640, 480, 4)));
    CZarPlayer p;
    ASSERT_EQ(p.Init(CZarPlayer::kVersion, 2, nullptr, nullptr), ZAR_OK);
    DirectDrawManager* manager = p.GetDisplayManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(p.SetWindowMode(false, 5, 6));

    ASSERT_EQ(p.PlayInWindow(large.c_str(), parent, 0), ZAR_OK);
    HWND own = p.GetOwnWindow();
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(GetWindowLongA(own, GWL_STYLE) & WS_POPUP);
    EXPECT_FALSE(GetWindowLongA(own, GWL_STYLE) & WS_CHILD);
    EXPECT_TRUE(manager->IsOpen());
    EXPECT_TRUE(manager->IsFullScreen());
    EXPECT_EQ(manager->GetWindow(), parent); // full screen belongs to the top-level window
    EXPECT_EQ(manager->GetWidth(), 640u);
    EXPECT_EQ(manager->GetHeight(), 480u);
    EXPECT_EQ(manager->GetBitDepth(), 16u);
    EXPECT_EQ(p.GetOutputMode(), CZarPlayer::OUTPUT_SURFACE);

    PresentFourFrames(p);
    EXPECT_EQ(p.GetLastError(), ZAR_OK);

    p.Close();
    EXPECT_FALSE(IsWindow(own));
    EXPECT_FALSE(manager->IsOpen());
    EXPECT_EQ(dxstandin::LiveSurfaces(), 0u);
}

// The run ends with the last frame's decoding. When that comes while the
// display thread still presents the frame before it, the last frame's event
// must show it all the same.
TEST_F(ZarOwnWindowThread, TheLastFrameIsShownWhenPlaybackEndsDuringAPresent)
{
    CZarPlayer p;
    ASSERT_EQ(p.Init(CZarPlayer::kVersion, 2, nullptr, nullptr), ZAR_OK);
    ASSERT_TRUE(p.SetWindowMode(true, 0, 0));
    ASSERT_EQ(p.PlayInWindow(movie.c_str(), parent, 0), ZAR_OK);
    const int base = g_presents.Count();
    g_presents.HoldAt(base + 3);
    const DWORD period = p.GetTimerPeriod();
    time.Advance(period);
    for (int n = 1; n <= 3; ++n) {
        time.Advance(period);
        ASSERT_TRUE(g_presents.Reach(base + n)) << "frame " << n;
    }
    // The third frame's present is held: the fourth is decoded and the run ends.
    time.Advance(period);
    ASSERT_TRUE(kit::Eventually([&] { return !p.IsRunning(); }));
    ASSERT_EQ(p.GetCurrentFrame(), 4);
    g_presents.Release();
    EXPECT_TRUE(g_presents.Reach(base + 4));
    p.Close();
    EXPECT_EQ(g_presents.Count(), base + 4);
}

TEST_F(ZarOwnWindowThread, ClosingWhilePlayingStopsTheDisplayThread)
{
    CZarPlayer p;
    ASSERT_EQ(p.Init(CZarPlayer::kVersion, 2, nullptr, nullptr), ZAR_OK);
    ASSERT_TRUE(p.SetWindowMode(true, 0, 0));
    ASSERT_EQ(p.PlayInWindow(movie.c_str(), parent, 2), ZAR_OK);
    EXPECT_EQ(p.GetFrameCount(), 2); // the last frame applied
    p.Close(); // the display thread waits for a frame: Close ends its wait
    EXPECT_EQ(p.GetOwnWindow(), nullptr);
    EXPECT_FALSE(p.GetDisplayManager()->IsOpen());
    EXPECT_EQ(dxstandin::LiveSurfaces(), 0u);
}

TEST_F(ZarOwnWindowThread, Failures)
{
    struct Case {
        const char* what;
        int expected;
    };
    const Case cases[] = {
        { "no movie", ZAR_ERR_OPEN },
        { "no parent window", ZAR_ERR_WINDOW },
        { "the display manager does not open", ZAR_ERR_DISPLAY },
        { "the display thread does not start", ZAR_ERR_THREAD },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CZarPlayer p;
        ASSERT_EQ(p.Init(CZarPlayer::kVersion, 2, nullptr, nullptr), ZAR_OK);
        ASSERT_TRUE(p.SetWindowMode(true, 0, 0));
        std::string path = movie;
        HWND window = parent;
        if (c.expected == ZAR_ERR_OPEN)
            path = folder.Path() + "/none.zar";
        if (c.expected == ZAR_ERR_WINDOW)
            window = nullptr;
        if (c.expected == ZAR_ERR_DISPLAY)
            dxstandin::FailCall("DirectDrawCreate", DDERR_GENERIC);
        if (c.expected == ZAR_ERR_THREAD)
            OsFailThreadStarts(1, 1); // the worker starts, the display thread does not
        EXPECT_EQ(p.PlayInWindow(path.c_str(), window, 0), c.expected);
        EXPECT_EQ(p.GetLastError(), c.expected);
        EXPECT_EQ(p.GetOwnWindow(), nullptr);
        EXPECT_FALSE(p.IsRunning());
        EXPECT_FALSE(p.GetDisplayManager()->IsOpen());
        dxstandin::ClearFailures();
        OsFailThreadStarts(0);
    }
    EXPECT_EQ(dxstandin::LiveSurfaces(), 0u);
}

// Without a display manager the frames go into the window's bitmap, which the
// display thread copies into the window; the movie plays to its end.
TEST_F(ZarOwnWindowThread, WithoutAManagerTheWindowsBitmapShowsTheFrames)
{
    CZarPlayer p;
    ASSERT_EQ(p.Init(CZarPlayer::kVersion, 0, nullptr, nullptr), ZAR_OK);
    ASSERT_TRUE(p.SetWindowMode(true, 0, 0));
    ASSERT_EQ(p.PlayInWindow(movie.c_str(), parent, 0), ZAR_OK);
    HWND own = p.GetOwnWindow();
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(GetWindowLongA(own, GWL_STYLE) & WS_CHILD);
    EXPECT_EQ(p.GetOutputMode(), CZarPlayer::OUTPUT_WINDOW);
    PlayFourFrames(p, [&](int n) { return kit::Eventually([&] { return p.GetCurrentFrame() >= n; }) && p.GetCurrentFrame() == n; });
    EXPECT_EQ(p.GetLastError(), ZAR_OK);
    p.Close();
    EXPECT_EQ(p.GetOwnWindow(), nullptr);
    EXPECT_FALSE(IsWindow(own));
}

} // namespace
