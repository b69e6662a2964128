// The ZAR movie over the player: opening and its failures, the texture window,
// the frame wait on the main thread while the player's clock decodes (the
// frame timer of a silent movie, the wave output ring of a movie with sound),
// the presentation of each decoded frame, pause, resume and the end.
#include "kit/archive_writer.h"
#include "kit/eventually.h"
#include "kit/fake_time.h"
#include "kit/mpeg4_writer.h"
#include "kit/ogg_writer.h"
#include "kit/zar_writer.h"
#include "os/dxstandin.h"
#include "os/waveoutstandin.h"
#include "pixel/PixelBuffer.h"
#include "platform/Exception.h"
#include "video/ZarMovie.h"
#include "video/ZarPlayer.h"

#include "kit/test_wave_out.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using Bytes = std::vector<uint8_t>;

kit::ZarChunk Chunk(const char* tag, uint8_t subId, Bytes payload)
{
    return { tag, subId, std::move(payload), {}, {} };
}

// Colour bars moving one pixel a frame, as MPEG-4 frames, at 15 frames a second.
kit::ZarMovie BarMovie(int width, int height, int frames)
{
    std::vector<Bytes> pictures;
    for (int f = 0; f < frames; ++f)
        pictures.push_back(kit::ColourBars(width, height, f));
    kit::ZarMovie m;
    m.width = uint16_t(width);
    m.height = uint16_t(height);
    for (Bytes& f : kit::EncodeMpeg4(pictures, width, height)) {
        kit::ZarFrame frame;
        frame.chunks.push_back(Chunk("XV", 0, std::move(f)));
        m.frames.push_back(std::move(frame));
    }
    return m;
}

// A 5-6-5 screen of its own (no core: the screen is the target).
struct Screen : CMemorySurface {
    Screen(uint32_t w, uint32_t h) { Create(w, h, PixelFormatFromId(PFID_R5G6B5), 0, 1); Fill(0xFFFF); }
    void Fill(uint16_t v)
    {
        for (uint32_t y = 0; y < m_height; ++y)
            for (uint32_t x = 0; x < m_width; ++x)
                reinterpret_cast<uint16_t*>(Row(y))[x] = v;
    }
    // 0x00rrggbb
    uint32_t At(uint32_t x, uint32_t y)
    {
        uint16_t v = reinterpret_cast<uint16_t*>(Row(y))[x];
        return ((v >> 11 & 31) * 255 / 31) << 16 | ((v >> 5 & 63) * 255 / 63) << 8 | (v & 31) * 255 / 31;
    }
};

::testing::AssertionResult Near(uint32_t got, uint32_t want, int tolerance = 40)
{
    for (int shift : { 0, 8, 16 })
        if (std::abs(int(got >> shift & 255) - int(want >> shift & 255)) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "0x" << got << " is not near 0x" << want;
    return ::testing::AssertionSuccess();
}

class ZarMovieTest : public ::testing::Test {
protected:
    kit::UseTestWaveOut waveOut;
    std::string Write(const std::string& name, const Bytes& bytes)
    {
        std::string path = folder.Path() + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    kit::TempFolder folder;
    kit::FakeTime time;
    kit::UseFakeTime use { time };
};

TEST_F(ZarMovieTest, OpenReadsTheHeaderAndRefusesWhatItCannotPlay)
{
    CZarMovie movie;
    EXPECT_EQ(movie.GetState(), MOVIE_STOPPED);
    EXPECT_EQ(movie.GetSoundTrack(), 1);
    EXPECT_FLOAT_EQ(movie.GetVolume(), 1.0f);
    try {
        movie.Open((folder.Path() + "/none.zar").c_str());
        FAIL() << "no exception";
    } catch (const Morvane::CMovieException& e) {
        EXPECT_STREQ(e.what(), "CZarMovie::Open : error opening Zar file");
    }
    EXPECT_EQ(movie.GetPlayer(), nullptr);
    std::string junk = Write("junk.zar", Bytes(100, 0xEE));
    EXPECT_THROW(movie.Open(junk.c_str()), Morvane::CZarMovieException);
    EXPECT_THROW(movie.SoundTrack(2), std::runtime_error);
    EXPECT_EQ(movie.GetSoundTrack(), 2);

    kit::ZarMovie jpeg;
    jpeg.width = 100;
    jpeg.height = 60;
    for (uint32_t f = 0; f < 3; ++f)
        {
        kit::ZarFrame frame;
        frame.chunks.push_back(kit::ZarJpegChunk(100, 60, f));
        jpeg.frames.push_back(std::move(frame));
    }
    movie.Open(Write("jpeg.zar", jpeg.Build()).c_str());
    EXPECT_EQ(movie.GetWidth(), 100);
    EXPECT_EQ(movie.GetHeight(), 60);
    EXPECT_EQ(movie.GetFrameCount(), 3);
    EXPECT_FLOAT_EQ(movie.GetRate(), 15.0f);
    EXPECT_FLOAT_EQ(movie.GetDuration(), 0.2f);
    ASSERT_NE(movie.GetFrameSurface(), nullptr);
    EXPECT_EQ(movie.GetFrameSurface()->m_format.GetId(), uint32_t(PFID_A8R8G8B8));
    EXPECT_TRUE(movie.GetFrameSurface()->IsLocked());
    movie.Play();
    float window[4] = {};
    movie.GetTextureRect(window);
    EXPECT_FLOAT_EQ(window[0], 0.0f);
    EXPECT_FLOAT_EQ(window[1], 0.0f);
    EXPECT_FLOAT_EQ(window[2], 100.0f / 128.0f);
    EXPECT_FLOAT_EQ(window[3], 60.0f / 64.0f);
    EXPECT_EQ(movie.GetState(), MOVIE_PLAYING);

    // Present before the first frame: nothing, not even the borders.
    Screen screen(160, 120);
    movie.PresentFrame(&screen, CScreenRect(10, 10, 109, 69), true);
    EXPECT_EQ(screen.At(0, 0), 0xFFFFFFu);
    movie.Stop();
    movie.Stop();
    EXPECT_EQ(movie.GetState(), MOVIE_STOPPED);
    movie.Close();
    movie.Close();
    EXPECT_EQ(movie.GetFrameSurface(), nullptr);
    EXPECT_FALSE(movie.SetVolume(0.5f));
}

// The frame timer clocks a silent movie; the main thread waits for each frame
// and presents it, 16 bits, at an offset, with black borders.
TEST_F(ZarMovieTest, ThreadTimerClockedMovieWaitsAndPresents)
{
    const int w = 32, h = 16, frames = 6;
    CZarMovie movie;
    movie.Open(Write("bars.zar", BarMovie(w, h, frames).Build()).c_str());
    movie.Play();
    CZarPlayer* player = movie.GetPlayer();
    const DWORD period = player->GetTimerPeriod();
    // The timer's first tick only starts the count.
    time.Advance(period);
    // Then one period, and the wait until the timer has decoded the frame it made
    // due (or the movie has ended): a second period given before that would make
    // two frames due at once.
    auto nextFrame = [&] {
        const int before = player->GetCurrentFrame();
        time.Advance(period);
        ASSERT_TRUE(kit::Eventually([&] { return player->GetCurrentFrame() != before || !player->IsRunning(); }))
            << "after frame " << before;
    };
    Screen screen(64, 32);
    int shown = 0;
    for (int i = 0; i < 40 && movie.GetState() == MOVIE_PLAYING; ++i) {
        ASSERT_NO_FATAL_FAILURE(nextFrame());
        movie.WaitFrame();
        if (!movie.HasNewFrame())
            continue;
        int frame = movie.GetCurrentFrame();
        screen.Fill(0xFFFF);
        movie.PresentFrame(&screen, CScreenRect(16, 8, 16 + w - 1, 8 + h - 1), true);
        EXPECT_FALSE(movie.HasNewFrame());
        ++shown;
        // The bars of the frame decoded last (frame - 1), moved one pixel a frame.
        for (int bar = 0; bar < 8; ++bar) {
            int x = (bar * w / 8 + w / 16 + frame - 1) % w;
            EXPECT_TRUE(Near(screen.At(uint32_t(16 + x), 16), kit::ColourBarAt(w, x, frame - 1)))
                << "frame " << frame << " bar " << bar;
        }
        EXPECT_EQ(screen.At(0, 0), 0u);
        EXPECT_EQ(screen.At(63, 31), 0u);
        // The same frame is not drawn twice.
        screen.Fill(0xFFFF);
        movie.PresentFrame(&screen, CScreenRect(16, 8, 16 + w - 1, 8 + h - 1), true);
        EXPECT_EQ(screen.At(0, 0), 0xFFFFFFu);
    }
    EXPECT_GE(shown, frames - 1);
    EXPECT_EQ(movie.GetState(), MOVIE_STOPPED); // the end: WaitFrame stopped it
    EXPECT_FLOAT_EQ(movie.GetTime(), float(movie.GetCurrentFrame()) / 15.0f);
}

// A clock that stops (here: a paused player that WaitFrame still waits for)
// ends the movie after a few frame periods, with an error line.
TEST_F(ZarMovieTest, ThreadStalledClockEndsTheMovie)
{
    CZarMovie movie;
    movie.Open(Write("bars.zar", BarMovie(32, 16, 6).Build()).c_str());
    movie.Play();
    movie.GetPlayer()->Pause(); // the timer stops; the movie's state still says playing
    std::atomic<bool> waiting { true };
    std::thread clock([&] {
        while (waiting) {
            time.Advance(100);
            std::this_thread::yield();
        }
    });
    movie.WaitFrame();
    waiting = false;
    clock.join();
    EXPECT_EQ(movie.GetState(), MOVIE_STOPPED);
    EXPECT_GE(movie.FrameWaitLimit(), 500u);
}

// The wave output ring clocks a movie with an Ogg soundtrack: one frame per
// buffer the device hands back, pause and resume on the device, Close in the
// middle of the movie.
TEST_F(ZarMovieTest, ThreadWaveOutClockedMovie)
{
    const int w = 32, h = 16, frames = 40;
    kit::ZarMovie zar = BarMovie(w, h, frames);
    zar.audio = 1;
    const uint32_t perFrame = 1470;
    Bytes ogg = kit::OggFile(22050, 1, kit::OggTone(perFrame * (frames + 32), 1));
    kit::ZarLayOgg(zar, ogg, perFrame);
    CZarMovie movie;
    movie.Open(Write("sound.zar", zar.Build()).c_str());
    ASSERT_TRUE(movie.GetPlayer()->SetUseManagers(0)); // wave output, not the sound library
    movie.Play();
    ASSERT_TRUE(waveoutstandin::GetState().open);
    EXPECT_EQ(waveoutstandin::GetState().queued, 32u);
    EXPECT_TRUE(movie.SetVolume(1.0f)); // 99, the player's top
    EXPECT_EQ(waveoutstandin::GetState().volume, (64845u << 16) | 64845u);

    std::atomic<bool> stop { false };
    std::thread device([&] {
        while (!stop) {
            if (waveoutstandin::ReturnBuffers(1) == 0)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    Screen screen(32, 16);
    int shown = 0;
    for (int i = 0; i < 10 && movie.GetState() == MOVIE_PLAYING; ++i) {
        movie.WaitFrame();
        if (movie.HasNewFrame()) {
            movie.PresentFrame(&screen, CScreenRect(0, 0, 31, 15), false);
            ++shown;
        }
        if (i == 4) {
            movie.Pause(true);
            EXPECT_EQ(movie.GetState(), MOVIE_PAUSED);
            EXPECT_TRUE(waveoutstandin::GetState().paused);
            movie.WaitFrame(); // paused: no wait
            movie.Pause(false);
            EXPECT_FALSE(waveoutstandin::GetState().paused);
        }
    }
    EXPECT_GE(shown, 5);
    movie.Close(); // mid-movie
    stop = true;
    device.join();
    EXPECT_FALSE(waveoutstandin::GetState().open);
}

} // namespace
