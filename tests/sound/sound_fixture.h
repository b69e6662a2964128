// A sound library opened on the loopback device, and sources of generated
// tones for its callbacks.
#pragma once

#include "os/debugout.h"
#include "os/dsstandin.h"
#include "os/dxstandin.h"
#include "kit/fake_time.h"
#include "sound/SoundManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace soundtest {

// PCM held by a test; the callbacks read it in one go.
struct Pcm {
    DWORD rate = 22050;
    DWORD bits = 16;
    DWORD channels = 1;
    std::vector<BYTE> bytes;
    bool failRead = false;
    int opens = 0;
    int closes = 0;
};

inline BOOL PcmOpen(const char*, DWORD* bytes, DWORD* rate, DWORD* bits, DWORD* channels, void* user)
{
    auto* pcm = static_cast<Pcm*>(user);
    ++pcm->opens;
    *bytes = static_cast<DWORD>(pcm->bytes.size());
    *rate = pcm->rate;
    *bits = pcm->bits;
    *channels = pcm->channels;
    return TRUE;
}

inline BOOL PcmRead(void* buffer, DWORD bytes, void* user)
{
    auto* pcm = static_cast<Pcm*>(user);
    if (pcm->failRead || bytes > pcm->bytes.size())
        return FALSE;
    std::memcpy(buffer, pcm->bytes.data(), bytes);
    return TRUE;
}

inline BOOL PcmClose(void* user)
{
    ++static_cast<Pcm*>(user)->closes;
    return TRUE;
}

// A 16-bit tone of constant amplitude `level` (a square wave of period 2
// frames), so that every rendered frame shows the gain.
inline Pcm Square(DWORD frames, int16_t level, DWORD channels = 1, DWORD rate = 22050)
{
    Pcm pcm;
    pcm.rate = rate;
    pcm.channels = channels;
    for (DWORD f = 0; f < frames; ++f)
        for (DWORD c = 0; c < channels; ++c) {
            int16_t v = (f & 1) ? int16_t(-level) : level;
            pcm.bytes.push_back(BYTE(v & 0xFF));
            pcm.bytes.push_back(BYTE((v >> 8) & 0xFF));
        }
    return pcm;
}

// Frames 0, 1, 2... as 16-bit samples: a rendered frame tells where it came from.
inline Pcm Ramp(DWORD frames, DWORD rate = 22050)
{
    Pcm pcm;
    pcm.rate = rate;
    for (DWORD f = 0; f < frames; ++f) {
        int16_t v = int16_t(f % 30000);
        pcm.bytes.push_back(BYTE(v & 0xFF));
        pcm.bytes.push_back(BYTE((v >> 8) & 0xFF));
    }
    return pcm;
}

inline HWND TestWindow() { return reinterpret_cast<HWND>(uintptr_t(0x1000)); }

// Peak of one channel (0 left, 1 right) over a rendered mix.
inline float Peak(const std::vector<float>& mix, int channel, size_t skipFrames = 0)
{
    float peak = 0;
    for (size_t f = skipFrames; f * 2 + 1 < mix.size(); ++f)
        peak = std::max(peak, std::fabs(mix[f * 2 + channel]));
    return peak;
}

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dxstandin::Reset();
        dsstandin::Reset();
        dsstandin::GetMachine().output = dsstandin::Output::Loopback;
    }
    void TearDown() override
    {
        for (auto& sound : sounds)
            if (manager && sound->size == kTsmSoundSize)
                manager->FreeSound(sound.get());
        sounds.clear();
        manager.reset();
        EXPECT_EQ(dsstandin::LiveBuffers(), 0u);
        dsstandin::Reset();
        dxstandin::Reset();
    }

    // Initialises and opens the library on the first device.
    void Open(DWORD flags = TSM_OPEN_2D)
    {
        manager = std::make_unique<CSoundManager>();
        ASSERT_TRUE(manager->Initialize(kTsmHeaderVersion, 0)) << manager->GetErrorText();
        ASSERT_TRUE(manager->Open(TestWindow(), manager->GetDevice(0), flags)) << manager->GetErrorText();
    }

    TSMSOUND* Load(Pcm& pcm)
    {
        sounds.push_back(std::make_unique<TSMSOUND>());
        TSMSOUND* sound = sounds.back().get();
        EXPECT_TRUE(manager->LoadSoundUser("tone", sound, PcmOpen, PcmRead, PcmClose, &pcm, 0))
            << manager->GetErrorText();
        return sound;
    }

    TSMBUFFER* LastBuffer() { return manager->GetBufferRecord(DWORD(manager->GetLastInstance())); }

    std::unique_ptr<CSoundManager> manager;
    std::vector<std::unique_ptr<TSMSOUND>> sounds;
};

// The library under the kit's test clock: timers and polls go on as the test moves time.
class SoundClockTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        previous = OsSetTimeSource(&clock);
    }
    void TearDown() override
    {
        SoundTest::TearDown();
        OsSetTimeSource(previous);
    }

    kit::FakeTime clock { 1000 };
    COsTimeSource* previous = nullptr;
};

} // namespace soundtest
