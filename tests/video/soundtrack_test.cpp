// The movie soundtrack's output: its sizes, the wave output ring whose returned
// buffers clock the frames, and the stream on the sound library.
#include "sound/sound_fixture.h"

#include "os/waveoutstandin.h"
#include "video/ZarPlayer.h"
#include "video/ZarSoundtrack.h"
#include "kit/test_wave_out.h"
#include "kit/eventually.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

TEST(ZarSoundtrackSizes, FollowTheFormatAndTheRate)
{
    struct Case {
        const char* name;
        ZarSoundKind kind;
        uint32_t rate;
        bool stereo;
        uint32_t firstPayload;
        float fps;
        int frames;
        ZarSoundSizes expected;
    };
    const Case cases[] = {
        { "stereo APC, 32 + 32 x 1470", ZarSoundKind::Apc, 22050, true, 32 + 32 * 1470, 15.0f, 100,
            { 5880, (100 + 32) * 5880, 5880 } },
        { "mono APC, same payload", ZarSoundKind::Apc, 22050, false, 32 + 32 * 1470, 15.0f, 10,
            { 5880, 42 * 5880, 5880 } },
        { "mono Ogg 22050 Hz at 15 fps", ZarSoundKind::Ogg, 22050, false, 0, 15.0f, 100, { 2940, 294000, 2940 } },
        { "stereo Ogg 22050 Hz at 15 fps", ZarSoundKind::Ogg, 22050, true, 0, 15.0f, 100, { 5880, 588000, 5880 } },
        { "Ogg 44100 Hz at 25 fps", ZarSoundKind::Ogg, 44100, true, 0, 25.0f, 2, { 7056, 14112, 7056 } },
        { "APC payload shorter than its header", ZarSoundKind::Apc, 22050, true, 31, 15.0f, 10, {} },
        { "APC payload of a header only", ZarSoundKind::Apc, 22050, true, 32, 15.0f, 10, {} },
        { "Ogg at rate 0", ZarSoundKind::Ogg, 0, true, 0, 15.0f, 10, {} },
        { "Ogg at 0 fps", ZarSoundKind::Ogg, 22050, true, 0, 0.0f, 10, {} },
        { "no soundtrack", ZarSoundKind::None, 22050, true, 100, 15.0f, 10, {} },
        { "a total past 4 GB", ZarSoundKind::Ogg, 192000, true, 0, 1.0f, 10000, {} },
    };
    for (const Case& c : cases) {
        ZarSoundSizes s = ZarSoundtrackSizes(c.kind, c.rate, c.stereo, c.firstPayload, c.fps, c.frames);
        EXPECT_EQ(s.bytesPerFrame, c.expected.bytesPerFrame) << c.name;
        EXPECT_EQ(s.totalBytes, c.expected.totalBytes) << c.name;
        EXPECT_EQ(s.partSize, c.expected.partSize) << c.name;
    }
}

// The player as the soundtrack sees it: every decode fills its PCM with the
// number of the frame whose sound it is (frame 0 carries 32 frames of sound).
class FakeClock : public IZarSoundClock {
public:
    int DecodeSoundFrame(uint8_t* pcm, uint32_t bytes) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (soundlessFrom != 0 && int(m_sizes.size()) + 1 >= soundlessFrom) {
            // The player past its last frame: an answer, and no sound.
            m_sizes.push_back(bytes);
            m_changed.notify_all();
            return ZAR_OK;
        }
        uint32_t share = bytesPerFrame ? bytesPerFrame : bytes;
        for (uint32_t i = 0; i < bytes; ++i)
            pcm[i] = uint8_t(m_nextSound + i / share);
        m_nextSound += bytes / share;
        m_sizes.push_back(bytes);
        m_changed.notify_all();
        if (failAt != 0 && int(m_sizes.size()) == failAt) {
            m_error = ZAR_ERR_AUDIO;
            return ZAR_ERR_AUDIO;
        }
        return ZAR_OK;
    }
    void FrameDecoded() override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ++m_frames;
        m_changed.notify_all();
    }
    bool IsClockRunning() override { return running; }
    void SetSoundError(int code) override { m_error = code; }
    int GetSoundError() override { return m_error; }

    bool WaitFrames(int count)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, kit::kPatience, [&] { return m_frames >= count; });
    }
    bool WaitDecodes(size_t count)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, kit::kPatience, [&] { return m_sizes.size() >= count; });
    }
    int Frames()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_frames;
    }
    std::vector<uint32_t> Sizes()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_sizes;
    }

    uint32_t bytesPerFrame = 0;
    int failAt = 0;
    int soundlessFrom = 0; // the decodes from this one on write no sound
    std::atomic<bool> running { true };
    std::atomic<int> m_error { ZAR_OK };

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<uint32_t> m_sizes;
    int m_frames = 0;
    int m_nextSound = 0;
};

ZarSoundFormat MonoOgg()
{
    ZarSoundFormat f;
    f.kind = ZarSoundKind::Ogg;
    f.rate = 22050;
    f.stereo = false;
    f.fps = 15.0f;
    f.frameCount = 100;
    return f;
}

class WaveOutSoundtrackTest : public ::testing::Test {
protected:
    void SetUp() override { clock.bytesPerFrame = 2940; }
    void TearDown() override
    {
        clock.running = false;
        track.Close();
        EXPECT_FALSE(waveoutstandin::GetState().open);
    }
    kit::UseTestWaveOut waveOut;
    FakeClock clock;
    CZarSoundtrack track;
};

TEST_F(WaveOutSoundtrackTest, FrameZeroFillsTheRingAndEachReturnedBufferDecodesOneFrame)
{
    ASSERT_EQ(track.Start(MonoOgg(), &clock), ZAR_OK);
    EXPECT_TRUE(track.IsOn());
    EXPECT_FALSE(track.ThroughManager());
    waveoutstandin::State state = waveoutstandin::GetState();
    WAVEFORMATEX format = state.format;
    EXPECT_EQ(format.nChannels, 1);
    EXPECT_EQ(format.nSamplesPerSec, 22050u);
    EXPECT_EQ(format.nBlockAlign, 2);
    EXPECT_EQ(format.nAvgBytesPerSec, 44100u);
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(state.queued, 32u);
    EXPECT_EQ(clock.Sizes(), std::vector<uint32_t> { 32 * 2940 });
    EXPECT_EQ(clock.Frames(), 1);

    // One frame per buffer: the picture follows the sound.
    for (int n = 1; n <= 40; ++n) {
        ASSERT_EQ(waveoutstandin::ReturnBuffers(1), 1u);
        ASSERT_TRUE(clock.WaitFrames(1 + n)) << n;
        EXPECT_EQ(clock.Frames(), 1 + n);
        // The refilled buffer goes back to the device before the frame is told.
        EXPECT_EQ(waveoutstandin::GetState().queued, 32u);
    }
    std::vector<uint32_t> sizes = clock.Sizes();
    ASSERT_EQ(sizes.size(), 41u);
    for (size_t i = 1; i < sizes.size(); ++i)
        EXPECT_EQ(sizes[i], 2940u);
    // The device played the sound of frames 0 to 39 in order, one buffer each.
    std::vector<uint8_t> played = waveoutstandin::Played();
    ASSERT_EQ(played.size(), 40u * 2940);
    for (size_t f = 0; f < 40; ++f)
        EXPECT_EQ(played[f * 2940], uint8_t(f)) << f;
    EXPECT_EQ(played[2940 * 35 + 100], 35);
}

// Past the movie's last frame (or while another decode holds the decoder) the
// player answers without sound: the buffer plays silence, never the sound it
// held a ring (32 frames) before.
TEST_F(WaveOutSoundtrackTest, ThreadABufferLeftWithoutSoundPlaysSilence)
{
    clock.soundlessFrom = 5; // the ring, then frames 32 to 34, then nothing
    ASSERT_EQ(track.Start(MonoOgg(), &clock), ZAR_OK);
    for (int n = 1; n <= 36; ++n) {
        ASSERT_EQ(waveoutstandin::ReturnBuffers(1), 1u);
        ASSERT_TRUE(clock.WaitDecodes(size_t(1 + n))) << n;
    }
    // Wait for the refilled buffers to be queued again, then play them.
    ASSERT_TRUE(kit::Eventually([] { return waveoutstandin::GetState().queued >= 32; }));
    ASSERT_EQ(waveoutstandin::ReturnBuffers(4), 4u);
    std::vector<uint8_t> played = waveoutstandin::Played();
    ASSERT_EQ(played.size(), 40u * 2940);
    for (size_t f = 0; f < 35; ++f)
        EXPECT_EQ(played[f * 2940 + 7], uint8_t(f)) << f;
    for (size_t f = 35; f < 40; ++f)
        EXPECT_EQ(std::count(played.begin() + long(f * 2940), played.begin() + long((f + 1) * 2940), 0), 2940)
            << "the buffer of frame " << f << " replays old sound";
}

TEST_F(WaveOutSoundtrackTest, VolumeRatePauseAndResumeReachTheDevice)
{
    EXPECT_FALSE(track.SetVolume(100, false));
    EXPECT_TRUE(track.SetVolume(40, false));
    EXPECT_EQ(track.GetVolume(), 40);
    ASSERT_EQ(track.Start(MonoOgg(), &clock), ZAR_OK);
    EXPECT_TRUE(track.SetVolume(99, true));
    EXPECT_EQ(waveoutstandin::GetState().volume, (64845u << 16) | 64845u);
    EXPECT_FALSE(track.SetVolume(100, true));
    EXPECT_EQ(waveoutstandin::GetState().volume, (64845u << 16) | 64845u);
    EXPECT_EQ(track.GetVolume(), 40); // the stored volume stays

    track.SetRate(30.0f); // twice the movie's 15 frames a second
    EXPECT_EQ(waveoutstandin::GetState().rate, 0x00020000u);
    track.SetRate(7.5f);
    EXPECT_EQ(waveoutstandin::GetState().rate, 0x00008000u);

    track.Pause();
    EXPECT_TRUE(waveoutstandin::GetState().paused);
    EXPECT_EQ(waveoutstandin::ReturnBuffers(1), 0u);
    track.Resume();
    EXPECT_FALSE(waveoutstandin::GetState().paused);
    EXPECT_EQ(waveoutstandin::ReturnBuffers(1), 1u);
    EXPECT_TRUE(clock.WaitFrames(2));

    bool stereo = true;
    uint32_t rate = 0;
    EXPECT_TRUE(track.GetAudioFormat(&stereo, &rate));
    EXPECT_FALSE(stereo);
    EXPECT_EQ(rate, 22050u);
}

TEST_F(WaveOutSoundtrackTest, FailuresOfTheDevice)
{
    // No device: audio off, error 13, the player clocks the movie with its timer.
    dxstandin::FailCall("waveOutOpen", MMSYSERR_NODRIVER);
    EXPECT_EQ(track.Start(MonoOgg(), &clock), ZAR_ERR_WAVE_OUT);
    EXPECT_FALSE(track.IsOn());
    EXPECT_EQ(clock.GetSoundError(), ZAR_ERR_WAVE_OUT);
    EXPECT_TRUE(clock.Sizes().empty());
    bool stereo = false;
    EXPECT_FALSE(track.GetAudioFormat(&stereo, nullptr));

    // A write refused during the first fill: the rest is not queued.
    clock.SetSoundError(ZAR_OK);
    dxstandin::FailCall("waveOutWrite", MMSYSERR_NOMEM, 1, 5);
    EXPECT_EQ(track.Start(MonoOgg(), &clock), ZAR_OK);
    EXPECT_EQ(clock.GetSoundError(), ZAR_ERR_WAVE_OUT);
    EXPECT_TRUE(track.IsOn());
    EXPECT_EQ(waveoutstandin::GetState().queued, 5u);
    track.Close();
    EXPECT_FALSE(track.IsOn());

    // A format without sizes plays without sound.
    clock.SetSoundError(ZAR_OK);
    ZarSoundFormat broken = MonoOgg();
    broken.rate = 0;
    EXPECT_EQ(track.Start(broken, &clock), ZAR_OK);
    EXPECT_FALSE(track.IsOn());
}

// A decoding error ends the audio thread: no further frame is told.
TEST_F(WaveOutSoundtrackTest, ThreadEndsAtADecodingError)
{
    clock.failAt = 3;
    ASSERT_EQ(track.Start(MonoOgg(), &clock), ZAR_OK);
    ASSERT_EQ(waveoutstandin::ReturnBuffers(1), 1u);
    ASSERT_TRUE(clock.WaitFrames(2));
    ASSERT_EQ(waveoutstandin::ReturnBuffers(1), 1u);
    ASSERT_TRUE(clock.WaitDecodes(3));
    track.Close(); // joins the thread, which has ended or ends now
    EXPECT_EQ(clock.Frames(), 2);
    EXPECT_EQ(clock.GetSoundError(), ZAR_ERR_AUDIO);
}

// The device's thread hands buffers back while the main thread waits for
// frames, pauses and resumes, then closes in the middle of the movie.
TEST_F(WaveOutSoundtrackTest, ThreadCloseMidMovie)
{
    ASSERT_EQ(track.Start(MonoOgg(), &clock), ZAR_OK);
    std::atomic<bool> stop { false };
    std::thread device([&] {
        while (!stop)
            if (waveoutstandin::ReturnBuffers(1) == 0)
                std::this_thread::yield();
    });
    ASSERT_TRUE(clock.WaitFrames(20));
    track.Pause();
    track.Resume();
    track.SetVolume(50, true);
    ASSERT_TRUE(clock.WaitFrames(40));
    clock.running = false;
    track.Close();
    stop = true;
    device.join();
    EXPECT_FALSE(track.IsOn());
    EXPECT_EQ(waveoutstandin::GetState().queued, 0u);
}

// ---- the sound library's stream ----------------------------------------------------------------

class ManagerSoundtrackTest : public soundtest::SoundClockTest {
protected:
    void TearDown() override
    {
        player.running = false;
        track.Close();
        soundtest::SoundClockTest::TearDown();
    }
    void OpenPolled()
    {
        Open(TSM_OPEN_2D | TSM_OPEN_NO_THREAD);
        manager->PollNotifications();
    }
    // Plays `frames` of the mix, serving the stream's notifications on the way.
    void Play(DWORD frames, DWORD step = 256)
    {
        for (DWORD done = 0; done < frames; done += step) {
            dsstandin::Render(std::min(step, frames - done));
            for (int i = 0; i < 2; ++i) {
                clock.Advance(6);
                manager->PollNotifications();
            }
        }
    }
    FakeClock player;
    CZarSoundtrack track;
};

TEST_F(ManagerSoundtrackTest, MonoOggStreamsOneFrameAPart)
{
    OpenPolled();
    player.bytesPerFrame = 2940;
    track.SetManager(manager.get(), false, 255, soundtest::TestWindow());
    ASSERT_EQ(track.Start(MonoOgg(), &player), ZAR_OK) << manager->GetErrorText();
    EXPECT_TRUE(track.ThroughManager());
    TSMSTREAM* stream = track.GetStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->partCount, 32u);
    EXPECT_EQ(stream->partSize, 2940u);
    EXPECT_EQ(stream->totalBytes, 294000u);
    // The stream's first read is frame 0 with its 32 frames of sound.
    EXPECT_EQ(player.Sizes(), std::vector<uint32_t> { 32 * 2940 });
    EXPECT_EQ(player.Frames(), 1);

    Play(1470 * 10 + 100); // ten parts played
    std::vector<uint32_t> sizes = player.Sizes();
    ASSERT_GE(sizes.size(), 10u);
    for (size_t i = 1; i < sizes.size(); ++i)
        EXPECT_EQ(sizes[i], 2940u);
    EXPECT_EQ(player.Frames(), int(sizes.size()));

    DWORD frequency = 0;
    track.SetRate(30.0f);
    ASSERT_EQ(stream->ring->buffer->GetFrequency(&frequency), DS_OK);
    EXPECT_EQ(frequency, 44100u);
    EXPECT_TRUE(track.SetVolume(99, true));
    EXPECT_FALSE(track.SetVolume(100, true));

    // Once the movie has ended, the stream reads silence until it is released.
    player.running = false;
    size_t before = player.Sizes().size();
    Play(1470 * 4);
    EXPECT_EQ(player.Sizes().size(), before);
    track.Close();
    EXPECT_EQ(track.GetStream(), nullptr);
    EXPECT_EQ(manager->GetTotalBufferBytes(), 0u);
}

// A movie shorter than the stream's ring (20 frames against 32 parts) would
// be played by the library as one sound read once, and the picture would stop
// after its first frame: it announces a whole ring and streams on.
TEST_F(ManagerSoundtrackTest, AMovieShorterThanTheRingStillStreamsOneFrameAPart)
{
    OpenPolled();
    player.bytesPerFrame = 2940;
    ZarSoundFormat shortMovie = MonoOgg();
    shortMovie.frameCount = 20;
    track.SetManager(manager.get(), false, 255, soundtest::TestWindow());
    ASSERT_EQ(track.Start(shortMovie, &player), ZAR_OK) << manager->GetErrorText();
    TSMSTREAM* stream = track.GetStream();
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(stream->ring, nullptr); // a stream, not a sound
    EXPECT_EQ(stream->totalBytes, 32u * 2940);
    EXPECT_EQ(player.Sizes(), std::vector<uint32_t> { 32 * 2940 });

    Play(1470 * 40 + 100); // twenty parts played: past the movie's own length
    std::vector<uint32_t> sizes = player.Sizes();
    ASSERT_GE(sizes.size(), 20u);
    for (size_t i = 1; i < sizes.size(); ++i)
        EXPECT_EQ(sizes[i], 2940u) << "read " << i;
    EXPECT_EQ(player.Frames(), int(sizes.size()));
}

TEST_F(ManagerSoundtrackTest, StereoApcPartsAndALibraryThatFails)
{
    OpenPolled();
    ZarSoundFormat apc;
    apc.kind = ZarSoundKind::Apc;
    apc.rate = 22050;
    apc.stereo = true;
    apc.firstPayloadLength = 32 + 32 * 1470;
    apc.fps = 15.0f;
    apc.frameCount = 60;
    player.bytesPerFrame = 5880;
    track.SetManager(manager.get(), false, 255, soundtest::TestWindow());
    ASSERT_EQ(track.Start(apc, &player), ZAR_OK);
    ASSERT_NE(track.GetStream(), nullptr);
    EXPECT_EQ(track.GetStream()->partSize, 5880u);
    EXPECT_EQ(track.GetStream()->totalBytes, 92u * 5880);
    track.Close();

    // Use-managers 0 sends the sound to wave output instead.
    waveoutstandin::Reset();
    waveoutstandin::GetMachine().output = waveoutstandin::Output::Test;
    track.SetManager(manager.get(), false, 0, soundtest::TestWindow());
    ASSERT_EQ(track.Start(apc, &player), ZAR_OK);
    EXPECT_FALSE(track.ThroughManager());
    EXPECT_TRUE(waveoutstandin::GetState().open);
    track.Close();
    waveoutstandin::Reset();

    // A stream the library refuses: error 6.
    track.SetManager(manager.get(), false, 255, soundtest::TestWindow());
    dxstandin::FailCall("IDirectSound::CreateSoundBuffer", DSERR_OUTOFMEMORY, dxstandin::kAlways);
    EXPECT_EQ(track.Start(apc, &player), ZAR_ERR_SOUND);
    EXPECT_FALSE(track.IsOn());
    dxstandin::ClearFailures();

    // An own manager that cannot be opened: error 6, its text to the debugger output.
    CSoundManager own;
    ASSERT_TRUE(own.Initialize(kTsmHeaderVersion, 0));
    dxstandin::FailCall("DirectSoundCreate", DSERR_NODRIVER);
    track.SetManager(&own, true, 255, soundtest::TestWindow());
    EXPECT_EQ(track.Start(apc, &player), ZAR_ERR_SOUND);
    EXPECT_FALSE(track.IsOn());
}

} // namespace
