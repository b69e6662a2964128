// The movie player playing: its timer clock under the fake clock, the
// decoding of each frame into every layout, the soundtrack's share of a frame,
// and Close against the worker and a decode in progress.
#include "gfx2d/PixelRoutines.h"
#include "kit/apc_writer.h"
#include "kit/eventually.h"
#include "kit/fake_time.h"
#include "kit/jpeg_writer.h"
#include "kit/mpeg4_writer.h"
#include "kit/ogg_writer.h"
#include "kit/zar_writer.h"
#include "os/ddraw.h"
#include "os/dxstandin.h"
#include "os/gdi_bitmap.h"
#include "os/user.h"
#include "os/threads.h"
#include "os/waveoutstandin.h"
#include "sound/Adpcm.h"
#include "video/ZarPlayer.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

namespace {
using Bytes = std::vector<uint8_t>;

kit::ZarChunk Chunk(const char* tag, uint8_t subId, Bytes payload)
{
    return { tag, subId, std::move(payload), {}, {} };
}

// Colour bars moving one pixel a frame, as MPEG-4 frames.
std::vector<Bytes> BarFrames(int width, int height, int frames)
{
    std::vector<Bytes> pictures;
    for (int f = 0; f < frames; ++f)
        pictures.push_back(kit::ColourBars(width, height, f));
    return kit::EncodeMpeg4(pictures, width, height);
}

// The bars of frame 0 as a JPEG (red, green, blue in).
Bytes BarJpeg(int width, int height)
{
    Bytes bgrx = kit::ColourBars(width, height), rgb(size_t(width) * height * 3);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        rgb[i * 3] = bgrx[i * 4 + 2];
        rgb[i * 3 + 1] = bgrx[i * 4 + 1];
        rgb[i * 3 + 2] = bgrx[i * 4];
    }
    return KitEncodeJpeg(rgb.data(), uint32_t(width), uint32_t(height), 3, 95);
}

kit::ZarMovie BarMovie(int width, int height, int frames, uint16_t period = 8)
{
    kit::ZarMovie m;
    m.width = uint16_t(width);
    m.height = uint16_t(height);
    m.period = period;
    for (Bytes& f : BarFrames(width, height, frames)) {
        kit::ZarFrame frame;
        frame.chunks.push_back(Chunk("XV", 0, std::move(f)));
        m.frames.push_back(std::move(frame));
    }
    return m;
}

// A player on a movie held in memory.
struct Player {
    Bytes file;
    CZarPlayer p;
    explicit Player(const kit::ZarMovie& movie, int format = 3)
        : file(movie.Build())
    {
        EXPECT_EQ(p.Init(CZarPlayer::kVersion, 0, nullptr, nullptr), ZAR_OK);
        EXPECT_TRUE(p.SetMemoryFile(file.data(), file.size()));
        EXPECT_EQ(p.Open(nullptr, format), ZAR_OK);
    }
};

// A machine without wave output: the soundtrack's output cannot open (error
// 13, audio off), so the timer clocks the movie, and the tests, which do not
// move the clock, decode each frame's share of sound by hand.
struct NoWaveOut {
    NoWaveOut() { waveoutstandin::GetMachine().devices = 0; }
    ~NoWaveOut() { waveoutstandin::Reset(); }
};

bool FrameSignalled(HANDLE event)
{
    return kit::Eventually([&] { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; });
}

// 0x00rrggbb of a pixel in each layout.
uint32_t PixelAt(const uint8_t* pixels, int format, int pitch, int x, int y)
{
    if (format == 1) {
        uint32_t v;
        memcpy(&v, pixels + (size_t(y) * pitch + x) * 4, 4);
        return v & 0xFFFFFF;
    }
    uint16_t v;
    memcpy(&v, pixels + (size_t(y) * pitch + x) * 2, 2);
    if (format == 2)
        return ((v >> 10 & 31) * 255 / 31) << 16 | ((v >> 5 & 31) * 255 / 31) << 8 | (v & 31) * 255 / 31;
    return ((v >> 11 & 31) * 255 / 31) << 16 | ((v >> 5 & 63) * 255 / 63) << 8 | (v & 31) * 255 / 31;
}

::testing::AssertionResult Near(uint32_t got, uint32_t want, int tolerance)
{
    for (int shift : { 0, 8, 16 })
        if (std::abs(int(got >> shift & 255) - int(want >> shift & 255)) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "0x" << got << " is not near 0x" << want;
    return ::testing::AssertionSuccess();
}

// Checks the middle of each bar on row `y` of a frame of `width` columns drawn `scale` times wider.
void ExpectBars(const uint8_t* pixels, int format, int pitch, int width, int y, int shift, double scale)
{
    for (int bar = 0; bar < 8; ++bar) {
        int x = (bar * width / 8 + width / 16 + shift) % width;
        EXPECT_TRUE(Near(PixelAt(pixels, format, pitch, int(x * scale), y), kit::ColourBarAt(width, x, shift), 28))
            << "bar " << bar << " format " << format << " scale " << scale;
    }
}
} // namespace

// The player's threads and timer run on the fake clock, which the tests move.
class ZarPlaybackThread : public ::testing::Test {
protected:
    kit::FakeTime time;
    kit::UseFakeTime use { time };
};

TEST(ZarPlayback, SettingsRefusedAndAccepted)
{
    Player m(BarMovie(32, 16, 10));
    EXPECT_FALSE(m.p.SetLastFrame(0));
    EXPECT_FALSE(m.p.SetLastFrame(10));
    EXPECT_TRUE(m.p.SetLastFrame(5));
    EXPECT_EQ(m.p.GetFrameCount(), 5);
    EXPECT_EQ(m.p.Init(9999, 0, nullptr, nullptr), ZAR_ERR_VERSION);
    EXPECT_TRUE(m.p.IsFileOpen()); // nothing changed
    EXPECT_FALSE(m.p.SetScreenSize(640));
    EXPECT_EQ(m.p.GetLastError(), ZAR_ERR_ARGUMENT);
    EXPECT_FALSE(m.p.SetVolume(100));
    EXPECT_TRUE(m.p.SetVolume(99));
    EXPECT_EQ(m.p.Open(nullptr, 3), ZAR_ERR_OPEN); // already open
    // A buffer mode without a buffer decodes nothing and breaks nothing.
    {
        kit::FakeTime time;
        kit::UseFakeTime use(time);
        Player none(BarMovie(32, 16, 2), 3);
        ASSERT_EQ(none.p.Play(nullptr, CZarPlayer::OUTPUT_BUFFER, 0, 2), ZAR_OK);
        EXPECT_EQ(none.p.DecodeFrame(0, nullptr, 0), ZAR_OK);
        EXPECT_EQ(none.p.GetCurrentFrame(), 1);
        none.p.Close();
    }
    // Nothing plays without a file.
    CZarPlayer idle;
    EXPECT_EQ(idle.Play(nullptr, CZarPlayer::OUTPUT_BUFFER, 0, 4), ZAR_ERR_READ);
}

// A silent movie at 25 frames a second: a 40 ms periodic timer whose first tick decodes nothing;
// 16 blocks asked of a 10-frame movie make 10 slots; the main thread waits on each frame.
TEST_F(ZarPlaybackThread, TimerClocksASilentMovie)
{
    const int w = 32, h = 16, frames = 10;
    Player m(BarMovie(w, h, frames));
    HANDLE frame = m.p.NewFrameEvent();
    ASSERT_NE(frame, nullptr);
    Bytes screen(size_t(w) * h * 2);
    ASSERT_EQ(m.p.Play(screen.data(), CZarPlayer::OUTPUT_BUFFER, 0, 16), ZAR_OK);
    EXPECT_TRUE(m.p.IsRunning());
    EXPECT_EQ(m.p.GetSlotCount(), frames);
    EXPECT_TRUE(m.p.IsTimerActive());
    EXPECT_EQ(m.p.GetTimerPeriod(), 40u);
    EXPECT_EQ(m.p.NewFrameEvent(), nullptr); // not while running

    // Two periods: the first tick only starts the count, the second decodes frame 0.
    time.Advance(40);
    time.Advance(40);
    ASSERT_TRUE(FrameSignalled(frame));
    EXPECT_EQ(m.p.GetCurrentFrame(), 1);
    ExpectBars(screen.data(), 3, w, w, h / 2, 0, 1.0);
    for (int f = 1; f < frames; ++f) {
        time.Advance(40);
        ASSERT_TRUE(FrameSignalled(frame)) << f;
        EXPECT_EQ(m.p.GetCurrentFrame(), f + 1);
    }
    ExpectBars(screen.data(), 3, w, w, h / 2, frames - 1, 1.0);
    // The worker ends playback after the last frame and signals the event once more.
    EXPECT_TRUE(kit::Eventually([&] { return !m.p.IsRunning(); }));
    EXPECT_EQ(m.p.GetLastError(), ZAR_OK);
    EXPECT_EQ(m.p.NewFrameEvent(), nullptr); // the threads stop with Close
    m.p.Close();
    EXPECT_NE(m.p.NewFrameEvent(), nullptr);
    EXPECT_FALSE(m.p.IsFileOpen());
}

// Pause stops the clock, Resume starts it again with the first tick empty.
TEST_F(ZarPlaybackThread, PauseStopsTheTimer)
{
    Player m(BarMovie(32, 16, 4));
    Bytes screen(32 * 16 * 2);
    ASSERT_EQ(m.p.Play(screen.data(), CZarPlayer::OUTPUT_BUFFER, 0, 2), ZAR_OK);
    m.p.Pause();
    EXPECT_FALSE(m.p.IsTimerActive());
    m.p.Resume();
    EXPECT_TRUE(m.p.IsTimerActive());
    m.p.SetRate(10.0f);
    EXPECT_EQ(m.p.GetTimerPeriod(), 100u);
    m.p.Close();
    EXPECT_FALSE(m.p.IsTimerActive());
}

// A block with both pictures is decoded from "XV"; a block with neither ends playback with 4, and
// the caller waiting for frames returns.
TEST_F(ZarPlaybackThread, PictureChunksAndABlockWithout)
{
    const int w = 32, h = 16;
    kit::ZarMovie movie = BarMovie(w, h, 3);
    movie.frames[0].chunks.push_back(kit::ZarJpegChunk(w, h, 3));
    movie.frames[1].chunks = { Chunk("ZZ", 0, Bytes(12, 1)) };
    Player m(movie, 1);
    HANDLE frame = m.p.NewFrameEvent();
    Bytes screen(size_t(w) * h * 4);
    ASSERT_EQ(m.p.Play(screen.data(), CZarPlayer::OUTPUT_BUFFER, 0, 2), ZAR_OK);
    time.Advance(40);
    time.Advance(40);
    ASSERT_TRUE(FrameSignalled(frame));
    ExpectBars(screen.data(), 1, w, w, h / 2, 0, 1.0);
    time.Advance(40);
    ASSERT_TRUE(FrameSignalled(frame));
    EXPECT_TRUE(kit::Eventually([&] { return !m.p.IsRunning(); }));
    EXPECT_EQ(m.p.GetLastError(), ZAR_ERR_NO_PICTURE);
    EXPECT_EQ(m.p.GetCurrentFrame(), 1); // not advanced
    m.p.Close();
}

// The frame's block never comes while the close event is set: DecodeFrame answers 0 at once and
// changes nothing.
TEST_F(ZarPlaybackThread, MissingBlockWhileClosing)
{
    Player m(BarMovie(32, 16, 3));
    Bytes screen(32 * 16 * 2, 0xAB);
    ASSERT_EQ(m.p.Play(screen.data(), CZarPlayer::OUTPUT_BUFFER, 0, 1), ZAR_OK);
    HANDLE close = CreateEventA(nullptr, TRUE, FALSE, "hclose");
    SetEvent(close);
    EXPECT_EQ(m.p.DecodeFrame(2, nullptr, 0), ZAR_OK);
    EXPECT_EQ(m.p.GetCurrentFrame(), 0);
    EXPECT_TRUE(m.p.HasBlock(0));
    EXPECT_EQ(screen, Bytes(32 * 16 * 2, 0xAB));
    ResetEvent(close);
    CloseHandle(close);
    m.p.Close();
}

// Format 0 leaves an MPEG-4 frame in its planes.
TEST_F(ZarPlaybackThread, FormatZeroKeepsTheDecodersPlanes)
{
    Player m(BarMovie(32, 16, 2), 0);
    ASSERT_EQ(m.p.Play(nullptr, CZarPlayer::OUTPUT_BUFFER, 0, 2), ZAR_OK);
    ASSERT_EQ(m.p.DecodeFrame(0, nullptr, 0), ZAR_OK);
    const OsXvidImage& image = m.p.GetDecodedImage();
    EXPECT_EQ(image.csp, OS_XVID_CSP_PLANAR);
    ASSERT_NE(image.plane[0], nullptr);
    // The white bar's luma.
    EXPECT_GT(static_cast<const uint8_t*>(image.plane[0])[image.stride[0] * 8 + 2], 200);
    m.p.Close();
}

// Every layout and enlargement, from an MPEG-4 frame and from a JPEG frame: the bars' colours
// within the codecs' tolerance, and the enlargements exactly the scalers' output of the plain frame.
TEST_F(ZarPlaybackThread, EveryFormatAndScaleMode)
{
    const int w = 640, h = 32;
    kit::ZarMovie mpeg = BarMovie(w, h, 1);
    kit::ZarMovie jpeg = mpeg;
    jpeg.frames[0].chunks = { Chunk("JP", 0, BarJpeg(w, h)) };
    for (const kit::ZarMovie* movie : { &mpeg, &jpeg }) {
        for (int format : { 1, 2, 3 }) {
            const int bytes = format == 1 ? 4 : 2;
            Bytes plain;
            for (int screen : { 0, 800, 1024 }) {
                Player m(*movie, format);
                ASSERT_TRUE(m.p.SetScreenSize(screen));
                ASSERT_EQ(m.p.SetFormat(format), ZAR_OK);
                const int outW = screen ? screen : w;
                Bytes out(size_t(outW) * (screen ? (screen == 800 ? 600 : 768) : h) * bytes);
                ASSERT_EQ(m.p.Play(out.data(), CZarPlayer::OUTPUT_BUFFER, 0, 1), ZAR_OK);
                ASSERT_EQ(m.p.DecodeFrame(0, nullptr, 0), ZAR_OK);
                m.p.Close();
                if (!screen) {
                    ExpectBars(out.data(), format, w, w, h / 2, 0, 1.0);
                    plain = out;
                    continue;
                }
                Bytes want(out.size());
                using Scaler = void (*)(const void*, void*, int32_t, int32_t);
                Scaler scale = screen == 800 ? (format == 1 ? ZarScale800Rows_32
                                                   : format == 2 ? ZarScale800Rows_555
                                                                 : ZarScale800Rows_565)
                                             : (format == 1 ? ZarScale1024Rows_32
                                                   : format == 2 ? ZarScale1024Rows_555
                                                                 : ZarScale1024Rows_565);
                scale(plain.data(), want.data(), h, outW);
                EXPECT_EQ(out, want) << "format " << format << " screen " << screen;
            }
        }
    }
}

// Stereo APC at 5880 PCM bytes a frame: 1470 sample frames each; with 1000 left the buffer is
// zeroed and 4000 bytes decoded.
TEST_F(ZarPlaybackThread, ApcShareOfAFrame)
{
    kit::ApcFields fields;
    fields.samples = 2470;
    fields.stereo = 1;
    Bytes codes(2470 * 2);
    for (size_t i = 0; i < codes.size(); ++i)
        codes[i] = uint8_t((i * 7 + i / 5) & 15);
    const Bytes apc = kit::ApcFile(fields, codes);
    ASSERT_EQ(AdpcmInit(kAdpcmMagic), ADPCM_OK);
    Bytes reference(2470 * 4);
    ASSERT_EQ(AdpcmDecode(apc.data(), reference.data()), ADPCM_OK);

    kit::ZarMovie movie = BarMovie(32, 16, 2);
    movie.audio = 1;
    movie.frames[0].chunks.push_back(Chunk("AA", 0, Bytes(apc.begin(), apc.begin() + 32 + 1470)));
    movie.frames[1].chunks.push_back(Chunk("AA", 0, Bytes(apc.begin() + 32 + 1470, apc.end())));
    Player m(movie);
    Bytes screen(32 * 16 * 2);
    NoWaveOut silent;
    ASSERT_EQ(m.p.Play(screen.data(), CZarPlayer::OUTPUT_BUFFER, 0, 2), ZAR_ERR_WAVE_OUT);
    EXPECT_EQ(m.p.GetSoundKind(), CZarPlayer::SOUND_APC);
    EXPECT_TRUE(m.p.IsStereo());
    EXPECT_EQ(m.p.GetSampleRate(), 22050);
    Bytes pcm(5880, 0x55);
    ASSERT_EQ(m.p.DecodeFrame(0, pcm.data(), 5880), ZAR_OK);
    EXPECT_EQ(pcm, Bytes(reference.begin(), reference.begin() + 5880));
    std::fill(pcm.begin(), pcm.end(), 0x55);
    ASSERT_EQ(m.p.DecodeFrame(1, pcm.data(), 5880), ZAR_OK);
    EXPECT_EQ(Bytes(pcm.begin(), pcm.begin() + 4000), Bytes(reference.begin() + 5880, reference.end()));
    EXPECT_EQ(Bytes(pcm.begin() + 4000, pcm.end()), Bytes(1880, 0));
    m.p.Close();
}

// A looping APC movie of 100 frames: frames 69 to 99 and the next pass's frame 0 take their sound
// from the saved first chunk, the decoder started again on it at frame 69.
TEST_F(ZarPlaybackThread, LoopingApcSoundFromTheSavedChunk)
{
    const uint32_t samples = 64; // a frame, mono: 128 PCM bytes, 32 bytes of codes
    kit::ApcFields fields;
    fields.samples = 32 * samples;
    Bytes codes(32 * samples);
    for (size_t i = 0; i < codes.size(); ++i)
        codes[i] = uint8_t((i * 5 + i / 3) & 15);
    const Bytes first = kit::ApcFile(fields, codes);
    ASSERT_EQ(AdpcmInit(kAdpcmMagic), ADPCM_OK);
    Bytes reference(32 * samples * 2);
    ASSERT_EQ(AdpcmDecode(first.data(), reference.data()), ADPCM_OK);

    kit::ZarMovie movie;
    movie.width = 16;
    movie.height = 16;
    movie.audio = 1;
    const Bytes picture = kit::EncodeMpeg4({ kit::ColourBars(16, 16) }, 16, 16)[0];
    for (int f = 0; f < 100; ++f) {
        kit::ZarFrame frame;
        frame.chunks.push_back(Chunk("XV", 0, picture));
        frame.chunks.push_back(Chunk("AA", 0, f == 0 ? first : Bytes(samples / 2, uint8_t(f))));
        movie.frames.push_back(std::move(frame));
    }
    Player m(movie);
    ASSERT_TRUE(m.p.SetLoop(true));
    Bytes screen(16 * 16 * 2);
    NoWaveOut silent;
    ASSERT_EQ(m.p.Play(screen.data(), CZarPlayer::OUTPUT_BUFFER, 0, 4), ZAR_ERR_WAVE_OUT);
    Bytes pcm(samples * 2);
    for (int f = 0; f < 100; ++f) {
        ASSERT_EQ(m.p.DecodeFrame(f, pcm.data(), uint32_t(pcm.size())), ZAR_OK) << f;
        if (f >= 69) {
            EXPECT_EQ(pcm, Bytes(reference.begin() + (f - 69) * samples * 2, reference.begin() + (f - 68) * samples * 2))
                << f;
        }
    }
    EXPECT_EQ(m.p.GetCurrentFrame(), 0);
    EXPECT_EQ(m.p.GetLoopCount(), 1);
    ASSERT_EQ(m.p.DecodeFrame(0, pcm.data(), uint32_t(pcm.size())), ZAR_OK);
    EXPECT_EQ(pcm, Bytes(reference.end() - samples * 2, reference.end()));
    m.p.Close();
}

// Close during a decode waits for it to end before it frees anything.
TEST_F(ZarPlaybackThread, CloseDuringADecodeWaitsForIt)
{
    kit::ZarMovie movie = BarMovie(32, 16, 3);
    movie.frames[0].chunks.push_back(Chunk("TX", 0, Bytes(4, 7)));
    Player m(movie);
    struct State {
        CZarPlayer* p;
        std::thread closer;
        std::atomic<bool> closed { false };
        bool sawOpen = false;
    } state { &m.p, {}, {}, false };
    ASSERT_TRUE(m.p.SetChunkCallback(
        [](const uint8_t*, const uint8_t*, uint32_t, void* user) {
            auto* s = static_cast<State*>(user);
            if (s->closer.joinable())
                return;
            s->closer = std::thread([s] {
                s->p->Close();
                s->closed = true;
            });
            // Close has begun (the close event is set) and waits for this decode.
            HANDLE close = CreateEventA(nullptr, TRUE, FALSE, "hclose");
            kit::Eventually([&] { return WaitForSingleObject(close, 0) == WAIT_OBJECT_0; });
            CloseHandle(close);
            s->sawOpen = s->p->IsFileOpen() && s->p->HasBlock(0) && !s->closed;
        },
        &state));
    Bytes screen(32 * 16 * 2);
    ASSERT_EQ(m.p.Play(screen.data(), CZarPlayer::OUTPUT_BUFFER, 0, 2), ZAR_OK);
    EXPECT_EQ(m.p.DecodeFrame(0, nullptr, 0), ZAR_OK);
    state.closer.join();
    EXPECT_TRUE(state.sawOpen);
    EXPECT_TRUE(state.closed);
    EXPECT_FALSE(m.p.IsFileOpen());
    EXPECT_FALSE(m.p.IsRunning());
}

// Close while the worker waits for a free slot wakes it and joins it.
TEST_F(ZarPlaybackThread, CloseWhileTheWorkerWaitsForASlot)
{
    Player m(BarMovie(32, 16, 6));
    Bytes screen(32 * 16 * 2);
    ASSERT_EQ(m.p.Play(screen.data(), CZarPlayer::OUTPUT_BUFFER, 0, 1), ZAR_OK);
    EXPECT_TRUE(m.p.HasBlock(0));
    EXPECT_EQ(m.p.GetReadPosition(), 1);
    m.p.Close();
    EXPECT_FALSE(m.p.IsRunning());
    EXPECT_FALSE(m.p.IsFileOpen());
    // The player plays again after a Close.
    EXPECT_TRUE(m.p.SetMemoryFile(m.file.data(), m.file.size()));
    ASSERT_EQ(m.p.Open(nullptr, 3), ZAR_OK);
    ASSERT_EQ(m.p.Play(screen.data(), CZarPlayer::OUTPUT_BUFFER, 0, 6), ZAR_OK);
    for (int f = 0; f < 6; ++f)
        ASSERT_EQ(m.p.DecodeFrame(f, nullptr, 0), ZAR_OK);
    EXPECT_TRUE(kit::Eventually([&] { return !m.p.IsRunning(); }));
    m.p.Close();
}

namespace {
struct Surfaces {
    IDirectDraw* dd = nullptr;
    Surfaces()
    {
        dxstandin::Reset();
        dxstandin::GetMachine().pitchPadding = 12;
        EXPECT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    }
    ~Surfaces()
    {
        dd->Release();
        EXPECT_EQ(dxstandin::LiveSurfaces(), 0u);
        dxstandin::Reset();
    }
    // A system-memory surface of format 1 (32-bit), 2 (5-5-5) or 3 (5-6-5).
    IDirectDrawSurface4* Make(DWORD width, DWORD height, int format)
    {
        DDSURFACEDESC2 d {};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.dwWidth = width;
        d.dwHeight = height;
        d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        d.ddpfPixelFormat = format == 1 ? dxstandin::RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0)
            : format == 2               ? dxstandin::RgbFormat(16, 0x7C00, 0x3E0, 0x1F, 0)
                                        : dxstandin::RgbFormat(16, 0xF800, 0x7E0, 0x1F, 0);
        IDirectDrawSurface4* s = nullptr;
        EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
        return s;
    }
};
} // namespace

// Output mode 0: the surface's layout is taken, the frame copied at the copy position and clipped to
// the surface; an enlargement goes to the surface's corner, and one larger than the surface is not
// drawn.
TEST_F(ZarPlaybackThread, DirectDrawSurfaceOutput)
{
    Surfaces dd;
    const int w = 32, h = 16;
    for (int format : { 1, 2, 3 }) {
        const int bytes = format == 1 ? 4 : 2;
        IDirectDrawSurface4* surface = dd.Make(48, 24, format);
        Player m(BarMovie(w, h, 1), 3);
        m.p.SetCopyPosition(8, 4);
        ASSERT_EQ(m.p.Play(surface, CZarPlayer::OUTPUT_SURFACE, 0, 1), ZAR_OK);
        EXPECT_EQ(m.p.GetBytesPerPixel(), bytes);
        ASSERT_EQ(m.p.DecodeFrame(0, nullptr, 0), ZAR_OK);
        m.p.Close();
        const int pitch = surface->Pitch() / bytes;
        ExpectBars(surface->Pixels() + (4 * pitch + 8) * bytes, format, pitch, w, h / 2, 0, 1.0);
        EXPECT_EQ(PixelAt(surface->Pixels(), format, pitch, 4, 2), 0u); // outside the frame
        EXPECT_EQ(PixelAt(surface->Pixels(), format, pitch, 47, 23), 0u);
        surface->Release();
    }
    // An enlargement to 800 x 600: into a surface that holds it, and not into a smaller one.
    for (DWORD width : { 800u, 400u }) {
        IDirectDrawSurface4* surface = dd.Make(width, 600, 3);
        Player m(BarMovie(640, 32, 1), 3);
        ASSERT_TRUE(m.p.SetScreenSize(800));
        ASSERT_EQ(m.p.Play(surface, CZarPlayer::OUTPUT_SURFACE, 0, 1), ZAR_OK);
        ASSERT_EQ(m.p.DecodeFrame(0, nullptr, 0), ZAR_OK);
        m.p.Close();
        const int pitch = surface->Pitch() / 2;
        if (width == 800)
            ExpectBars(surface->Pixels(), 3, pitch, 640, 10, 0, 800.0 / 640.0);
        else
            EXPECT_EQ(PixelAt(surface->Pixels(), 3, pitch, 10, 10), 0u);
        surface->Release();
    }
}

// A frame with an alpha mask is laid over the image the compositing callback hands over (rows 0-7
// take the frame, rows 8-15 keep the image); phase 1 sees the result. Without an image the frame
// is shown as it is.
TEST_F(ZarPlaybackThread, CompositingOverTheCallersImage)
{
    const int w = 32, h = 16, stride = 40;
    kit::ZarMovie movie = BarMovie(w, h, 1);
    movie.frames[0].chunks.push_back(Chunk("AL", 0, Bytes { 255, 31, 255, 0 }));
    struct Calls {
        std::vector<uint16_t> image;
        bool giveImage = true;
        void* result = nullptr;
        int32_t resultPitch = 0;
        int phases = 0;
    };
    for (bool give : { true, false }) {
        Calls calls;
        calls.image.assign(size_t(stride) * h, 0x001F); // blue
        calls.giveImage = give;
        Player m(movie, 3);
        m.p.SetCompositeCallback(
            [](void** image, int phase, int32_t* pitch, void* user) {
                auto* c = static_cast<Calls*>(user);
                ++c->phases;
                if (phase == 0) {
                    *image = c->giveImage ? c->image.data() : nullptr;
                    *pitch = stride;
                } else {
                    c->result = *image;
                    c->resultPitch = *pitch;
                }
            },
            &calls);
        Bytes screen(size_t(w) * h * 2);
        ASSERT_EQ(m.p.Play(screen.data(), CZarPlayer::OUTPUT_BUFFER, 0, 1), ZAR_OK);
        ASSERT_EQ(m.p.DecodeFrame(0, nullptr, 0), ZAR_OK);
        m.p.Close();
        EXPECT_EQ(calls.phases, 2);
        EXPECT_EQ(calls.result, screen.data());
        EXPECT_EQ(calls.resultPitch, w);
        ExpectBars(screen.data(), 3, w, w, 3, 0, 1.0);
        if (give)
            EXPECT_EQ(PixelAt(screen.data(), 3, w, 5, 12), 0x0000FFu);
        else
            ExpectBars(screen.data(), 3, w, w, 12, 0, 1.0);
    }
}

// An Ogg soundtrack carried whole by the first frame: its share (32 frames' worth) and each later
// frame's decode from the ring the stream was opened on, and past the stream's end the share is
// silence (the ring gives only what it holds).
TEST_F(ZarPlaybackThread, OggShareOfAFrame)
{
    const uint32_t perFrame = 1470; // 22050 Hz mono at 15 frames a second
    const Bytes ogg = kit::OggFile(22050, 1, kit::OggTone(perFrame * 34, 1));
    const Bytes reference = kit::OggDecode(ogg);
    kit::ZarMovie movie = BarMovie(16, 16, 5);
    movie.audio = 1;
    movie.frames[0].chunks.push_back(Chunk("OG", 0, ogg));
    const int frames = int(movie.frames.size());
    Player m(movie);
    Bytes screen(16 * 16 * 2);
    NoWaveOut silent;
    ASSERT_EQ(m.p.Play(screen.data(), CZarPlayer::OUTPUT_BUFFER, 0, 4), ZAR_ERR_WAVE_OUT);
    ASSERT_EQ(m.p.GetSoundKind(), CZarPlayer::SOUND_OGG);
    EXPECT_EQ(m.p.GetSampleRate(), 22050);
    EXPECT_FALSE(m.p.IsStereo());
    Bytes sound;
    for (int f = 0; f < frames; ++f) {
        Bytes pcm((f == 0 ? 32 : 1) * perFrame * 2, 0x55);
        ASSERT_EQ(m.p.DecodeFrame(f, pcm.data(), uint32_t(pcm.size())), ZAR_OK) << f;
        sound.insert(sound.end(), pcm.begin(), pcm.end());
    }
    ASSERT_GE(sound.size(), reference.size());
    EXPECT_EQ(Bytes(sound.begin(), sound.begin() + reference.size()), reference);
    EXPECT_EQ(Bytes(sound.begin() + reference.size(), sound.end()), Bytes(sound.size() - reference.size(), 0));
    m.p.Close();
}

// Output mode 1: a top-down bitmap of the output size, 16-bit 5-5-5 for a movie opened in 5-6-5; the
// display switched to the output size while the movie plays and back after Close, unless the
// display mode is kept or the mode is not offered.
TEST_F(ZarPlaybackThread, WindowBitmapOutput)
{
    dxstandin::Reset();
    const int startWidth = GetSystemMetrics(SM_CXSCREEN);
    for (bool keep : { false, true }) {
        Player m(BarMovie(640, 480, 1), 3);
        ASSERT_TRUE(m.p.SetWindowMode(keep, 0, 0));
        ASSERT_EQ(m.p.Play(nullptr, CZarPlayer::OUTPUT_WINDOW, 0x1234, 1), ZAR_OK);
        EXPECT_EQ(m.p.GetGreenBits(), 5);
        ASSERT_NE(m.p.GetWindowBitmap(), nullptr);
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), keep ? startWidth : 640);
        ASSERT_EQ(m.p.DecodeFrame(0, nullptr, 0), ZAR_OK);
        BITMAP bm {};
        ASSERT_GT(GetObjectA(m.p.GetWindowBitmap(), sizeof bm, &bm), 0);
        EXPECT_EQ(bm.bmWidth, 640);
        EXPECT_EQ(bm.bmHeight, 480);
        EXPECT_EQ(bm.bmBitsPixel, 16);
        EXPECT_EQ(bm.bmBits, m.p.GetDestination());
        ExpectBars(static_cast<const uint8_t*>(bm.bmBits), 2, 640, 640, 240, 0, 1.0);
        m.p.Close();
        EXPECT_EQ(m.p.GetWindowBitmap(), nullptr);
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), startWidth);
    }
    // A frame size the display does not offer: nothing switched.
    Player small(BarMovie(32, 16, 1), 1);
    ASSERT_EQ(small.p.Play(nullptr, CZarPlayer::OUTPUT_WINDOW, 0, 1), ZAR_OK);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), startWidth);
    small.p.Close();
    dxstandin::Reset();
}
