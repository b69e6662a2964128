// Wave output: the test device, which plays headers when the test says, and
// the real-time device that plays into nothing headless.
#include "os/dxstandin.h"
#include "os/mixer.h"
#include "os/mixerstandin.h"
#include "os/waveout.h"
#include "os/waveoutstandin.h"

#include "kit/test_wave_out.h"
#include "kit/eventually.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

struct Heard {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<UINT> messages;
    std::vector<WAVEHDR*> done;
    DWORD_PTR instance = 0;

    // Static, because the API takes a plain function pointer; the object travels as the instance
    // value. The call can come from the device's thread, so the lock covers every change to the
    // record.
    static void Proc(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
    {
        auto* self = reinterpret_cast<Heard*>(instance);
        std::lock_guard<std::mutex> hold(self->lock);
        self->instance = instance;
        self->messages.push_back(message);
        // In a done message param1 is the header's address. Open and close messages are only
        // recorded by number.
        if (message == WOM_DONE)
            self->done.push_back(reinterpret_cast<WAVEHDR*>(param1));
        self->changed.notify_all();
    }
    size_t DoneCount()
    {
        std::lock_guard<std::mutex> hold(lock);
        return done.size();
    }
    // Bounded: a device that never hands the header back fails the test.
    bool WaitDone(size_t count)
    {
        std::unique_lock<std::mutex> hold(lock);
        // The predicate is tested before sleeping, so headers that came back before the call count
        // too, and a stray wake-up only tests it again. False means the time ran out.
        return changed.wait_for(hold, kit::kPatience, [&] { return done.size() >= count; });
    }
};

WAVEFORMATEX Pcm16(WORD channels, DWORD rate)
{
    WAVEFORMATEX f {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    // Two bytes a sample: stereo gives blocks of 4 bytes, and at 22050 Hz 88200 bytes a second.
    f.nBlockAlign = WORD(channels * 2);
    f.nAvgBytesPerSec = f.nBlockAlign * rate;
    f.wBitsPerSample = 16;
    return f;
}

// The header points into the vector's storage, so a Buffer must stay alive and its bytes must not
// be resized while queued. A copy's header would still point at the first one's bytes. Tests
// recognise a returned header by its address.
struct Buffer {
    std::vector<uint8_t> bytes;
    WAVEHDR header {};
    explicit Buffer(size_t size, uint8_t fill) : bytes(size, fill)
    {
        header.lpData = reinterpret_cast<LPSTR>(bytes.data());
        header.dwBufferLength = DWORD(size);
    }
};

class WaveOutTest : public ::testing::Test {
protected:
    kit::UseTestWaveOut waveOut;
    // EXPECT rather than ASSERT, which cannot be used in a function returning a value. A test that
    // must stop on a failed open checks the handle itself.
    HWAVEOUT Open(WAVEFORMATEX format)
    {
        HWAVEOUT device = nullptr;
        EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(Heard::Proc),
                      reinterpret_cast<DWORD_PTR>(&heard), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
        return device;
    }
    Heard heard;
};

TEST_F(WaveOutTest, OpenChecksTheMachineAndTheFormat)
{
    HWAVEOUT device = nullptr;
    WAVEFORMATEX good = Pcm16(2, 22050);
    WAVEFORMATEX bad = good;
    // Two channels of 16 bits need blocks of 4 bytes, so 3 contradicts the other fields.
    bad.nBlockAlign = 3;
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &bad, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
    EXPECT_EQ(waveOutOpen(&device, 5, &good, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &good, 0, 0, 0x00050000), MMSYSERR_NOTSUPPORTED);
    waveoutstandin::GetMachine().devices = 0;
    EXPECT_EQ(waveOutGetNumDevs(), 0u);
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &good, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
    waveoutstandin::GetMachine().devices = 1;
    // The injected error is used up by the next open; the one after it succeeds.
    dxstandin::FailCall("waveOutOpen", MMSYSERR_ALLOCATED);
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &good, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    EXPECT_FALSE(waveoutstandin::GetState().open);

    device = Open(good);
    EXPECT_TRUE(waveoutstandin::GetState().open);
    // Copied to a local because EXPECT_EQ binds its arguments to references, which a packed field
    // does not allow.
    DWORD rate = waveoutstandin::GetState().format.nSamplesPerSec; // packed
    EXPECT_EQ(rate, 22050u);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_INVALHANDLE);
    // The refused opens passed no callback, so the record holds just this one open and close.
    EXPECT_EQ(heard.messages, (std::vector<UINT> { WOM_OPEN, WOM_CLOSE }));
}

TEST_F(WaveOutTest, HeadersComeBackInOrderOnceTheyArePlayed)
{
    HWAVEOUT device = Open(Pcm16(1, 22050));
    // Different sizes and fill bytes show in the played bytes which buffer was played, and in what
    // order.
    Buffer a(8, 1), b(6, 2), c(4, 3);
    EXPECT_EQ(waveOutWrite(device, &a.header, sizeof(WAVEHDR)), WAVERR_UNPREPARED);
    for (Buffer* x : { &a, &b, &c }) {
        ASSERT_EQ(waveOutPrepareHeader(device, &x->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(device, &x->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    // While queued, a header can be neither written again nor unprepared, and it keeps the device
    // from closing.
    EXPECT_EQ(waveOutWrite(device, &a.header, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(device, &a.header, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutClose(device), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveoutstandin::GetState().queued, 3u);

    EXPECT_EQ(waveoutstandin::ReturnBuffers(2), 2u);
    EXPECT_EQ(heard.done, (std::vector<WAVEHDR*> { &a.header, &b.header }));
    // Masked to these two flags because the header carries others, such as prepared. Coming back
    // swaps the queued flag for the done flag.
    EXPECT_EQ(a.header.dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
    EXPECT_EQ(c.header.dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_INQUEUE);
    std::vector<uint8_t> played = { 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2 };
    EXPECT_EQ(waveoutstandin::Played(), played);

    // A paused device plays nothing; reset hands back what is queued, the pause stays.
    EXPECT_EQ(waveOutPause(device), MMSYSERR_NOERROR);
    EXPECT_EQ(waveoutstandin::ReturnBuffers(1), 0u);
    EXPECT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
    EXPECT_EQ(heard.done.back(), &c.header);
    // Still the 8 + 6 bytes of the first two buffers: reset returned the third without playing its
    // 4.
    EXPECT_EQ(waveoutstandin::Played().size(), 14u);
    waveoutstandin::State state = waveoutstandin::GetState();
    EXPECT_TRUE(state.paused);
    EXPECT_EQ(state.queued, 0u);
    // Counts headers handed back by reset too: two played and one reset.
    EXPECT_EQ(state.returned, 3u);
    EXPECT_EQ(state.resets, 1u);

    EXPECT_EQ(waveOutRestart(device), MMSYSERR_NOERROR);
    // A done header is still prepared, so it can be written again as it is.
    ASSERT_EQ(waveOutWrite(device, &a.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    // Asking for more than is queued returns what there is, here one.
    EXPECT_EQ(waveoutstandin::ReturnBuffers(5), 1u);
    for (Buffer* x : { &a, &b, &c })
        EXPECT_EQ(waveOutUnprepareHeader(device, &x->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutWrite(device, &a.header, sizeof(WAVEHDR)), WAVERR_UNPREPARED);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

TEST_F(WaveOutTest, VolumeAndRateAreKept)
{
    HWAVEOUT device = Open(Pcm16(2, 22050));
    DWORD value = 0;
    EXPECT_EQ(waveOutGetVolume(device, &value), MMSYSERR_NOERROR);
    EXPECT_EQ(value, 0xFFFFFFFFu);
    // The two halves differ, so swapped or merged channels would show.
    EXPECT_EQ(waveOutSetVolume(device, 0x1234ABCD), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutGetVolume(device, &value), MMSYSERR_NOERROR);
    EXPECT_EQ(value, 0x1234ABCDu);
    EXPECT_EQ(waveoutstandin::GetState().volume, 0x1234ABCDu);
    EXPECT_EQ(waveOutSetPlaybackRate(device, 0x00020000), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutGetPlaybackRate(device, &value), MMSYSERR_NOERROR);
    EXPECT_EQ(value, 0x00020000u);
    EXPECT_EQ(waveOutSetPlaybackRate(device, 0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutSetVolume(device, 1), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveOutTest, InjectedWriteFailure)
{
    HWAVEOUT device = Open(Pcm16(1, 11025));
    Buffer a(4, 0);
    ASSERT_EQ(waveOutPrepareHeader(device, &a.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    dxstandin::FailCall("waveOutWrite", MMSYSERR_NOMEM);
    EXPECT_EQ(waveOutWrite(device, &a.header, sizeof(WAVEHDR)), MMSYSERR_NOMEM);
    // A call made to fail is counted like any other.
    EXPECT_EQ(dxstandin::CallCount("waveOutWrite"), 1u);
    EXPECT_EQ(waveoutstandin::GetState().queued, 0u);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

// The real device plays in real time headless (into nothing) and hands each
// header back from its own thread.
TEST_F(WaveOutTest, DeviceThreadHandsPlayedHeadersBack)
{
    // Chosen before the open, so that the device opened next is the real-time one.
    waveoutstandin::GetMachine().output = waveoutstandin::Output::Device;
    HWAVEOUT device = Open(Pcm16(2, 22050));
    ASSERT_NE(device, nullptr);
    // 22050 Hz for 0.02 s is 441 frames of 4 bytes, 1764 bytes.
    Buffer a(441 * 4, 0), b(441 * 4, 0); // 20 ms each
    for (Buffer* x : { &a, &b }) {
        ASSERT_EQ(waveOutPrepareHeader(device, &x->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(device, &x->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    EXPECT_TRUE(heard.WaitDone(2));
    {
        // The block ends the lock before WaitDone below, which takes the same mutex and would
        // otherwise deadlock.
        std::lock_guard<std::mutex> hold(heard.lock);
        EXPECT_EQ(heard.done, (std::vector<WAVEHDR*> { &a.header, &b.header }));
    }
    // Reset while playing: everything queued comes back at once.
    ASSERT_EQ(waveOutWrite(device, &a.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
    EXPECT_TRUE(heard.WaitDone(3));
    // WaitDone accepts more than it asks for; the exact count shows that reset did not return a
    // header twice. It holds even if the buffer finished playing just before the reset.
    EXPECT_EQ(heard.DoneCount(), 3u);
    for (Buffer* x : { &a, &b })
        EXPECT_EQ(waveOutUnprepareHeader(device, &x->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

// A device playing through OpenAL plays at its volume times the program's
// output level, the mixer's wave-output line, and follows that line when it
// changes; the volume it reports stays its own.
TEST_F(WaveOutTest, TheMixersWaveOutputLineScalesWhatADevicePlays)
{
    mixerstandin::PlayerMachine();
    waveoutstandin::GetMachine().output = waveoutstandin::Output::Device;
    HWAVEOUT device = Open(Pcm16(2, 22050));
    ASSERT_NE(device, nullptr);
    // Points at the line's own value, so the loop changes the level without calling the device.
    DWORD* line = mixerstandin::Volume(0, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
    ASSERT_NE(line, nullptr);
    EXPECT_FLOAT_EQ(waveoutstandin::HeardGain(device), 1.0f);
    struct Case {
        DWORD volume; // the device's own, both channels
        DWORD line;
    };
    // The expected gains are about 0.5, 0.25, 0 and 0.25: 0x8000 is about half of 0xFFFF, so half
    // times half gives a quarter.
    for (Case c : { Case { 0xFFFFFFFF, 0x8000 }, Case { 0x80008000, 0x8000 }, Case { 0x80008000, 0 },
             Case { 0x40004000, 0xFFFF } }) {
        // Set before the line, so the last change is the line's and the gain has to follow it.
        ASSERT_EQ(waveOutSetVolume(device, c.volume), MMSYSERR_NOERROR);
        *line = c.line;
        // The low word is enough, as both channels are equal in each case.
        EXPECT_NEAR(waveoutstandin::HeardGain(device), float(c.volume & 0xFFFF) / 65535.0f * float(c.line) / 65535.0f,
            1e-4f) << std::hex << c.volume << " " << c.line;
        DWORD back = 0;
        EXPECT_EQ(waveOutGetVolume(device, &back), MMSYSERR_NOERROR);
        EXPECT_EQ(back, c.volume);
    }
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    // A closed device answers -1, which differs from the 0 of a silenced one.
    EXPECT_EQ(waveoutstandin::HeardGain(device), -1.0f);
}

} // namespace
