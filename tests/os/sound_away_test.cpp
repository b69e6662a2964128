// While the program is away (another application has the foreground) no frame
// runs, and on the wall clock the sound stands with it: a playing buffer's play
// position does not move until the program is back, then moves on from there;
// a wave output device plays nothing meanwhile.
#include "os/dsound.h"
#include "os/dsstandin.h"
#include "os/dxstandin.h"
#include "os/user.h"
#include "os/waveout.h"
#include "os/waveoutstandin.h"
#include "os/window.h"

#include "kit/eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

class SoundAwayThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OsForceHeadless();
        OsResetUser();
        dxstandin::Reset();
        dsstandin::Reset();
        waveoutstandin::Reset();
        WNDCLASSA c {};
        c.lpfnWndProc = DefWindowProcA;
        c.lpszClassName = "SoundAway";
        ASSERT_TRUE(RegisterClassA(&c));
        m_window = CreateWindowExA(0, "SoundAway", "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 320, 200,
            nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        ShowWindow(m_window, SW_SHOW);
    }
    void TearDown() override
    {
        if (m_buffer)
            m_buffer->Release();
        if (m_sound)
            m_sound->Release();
        OsResetUser();
        dsstandin::Reset();
        waveoutstandin::Reset();
        dxstandin::Reset();
    }
    DWORD Position()
    {
        DWORD play = 0, write = 0;
        EXPECT_EQ(m_buffer->GetCurrentPosition(&play, &write), DS_OK);
        return play;
    }

    HWND m_window = nullptr;
    IDirectSound* m_sound = nullptr;
    IDirectSoundBuffer* m_buffer = nullptr;
};

TEST_F(SoundAwayThreadTest, APlayingBufferStandsWhileTheProgramIsAwayAndPlaysOnAfter)
{
    ASSERT_EQ(DirectSoundCreate(nullptr, &m_sound, nullptr), DS_OK);
    WAVEFORMATEX format = { WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0 };
    DSBUFFERDESC desc = { sizeof(DSBUFFERDESC), DSBCAPS_GETCURRENTPOSITION2, 44100, 0, &format, {} }; // 1 s
    ASSERT_EQ(m_sound->CreateSoundBuffer(&desc, &m_buffer, nullptr), DS_OK);
    ASSERT_EQ(m_buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_TRUE(kit::Eventually([&] { return Position() != 0; }));

    OsInjectEvent(OsEvent { OsEventType::FocusLost });
    const DWORD away = Position();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Position(), away);
    DWORD status = 0;
    EXPECT_EQ(m_buffer->GetStatus(&status), DS_OK);
    EXPECT_TRUE(status & DSBSTATUS_PLAYING);

    OsInjectEvent(OsEvent { OsEventType::FocusGained });
    EXPECT_TRUE(kit::Eventually([&] { return Position() != away; }));
}

std::atomic<int> g_played { 0 };

void CountPlayed(HWAVEOUT, UINT message, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    if (message == WOM_DONE)
        ++g_played;
}

// The device hands back the one header it had before the program went away:
// none is in flight then. What is written while away is not played until the
// program is back.
TEST_F(SoundAwayThreadTest, AWaveOutputDevicePlaysNothingWhileTheProgramIsAway)
{
    g_played = 0;
    WAVEFORMATEX format = { WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0 };
    HWAVEOUT device = nullptr;
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(CountPlayed), 0,
                  CALLBACK_FUNCTION),
        MMSYSERR_NOERROR);
    std::vector<BYTE> bytes(441 * 2); // 20 ms
    WAVEHDR headers[3] {};
    for (WAVEHDR& h : headers) {
        h.lpData = reinterpret_cast<LPSTR>(bytes.data());
        h.dwBufferLength = DWORD(bytes.size());
        ASSERT_EQ(waveOutPrepareHeader(device, &h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(waveOutWrite(device, &headers[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_TRUE(kit::Eventually([] { return g_played == 1; }));

    OsInjectEvent(OsEvent { OsEventType::FocusLost });
    for (WAVEHDR* h : { &headers[1], &headers[2] })
        ASSERT_EQ(waveOutWrite(device, h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(g_played, 1);

    OsInjectEvent(OsEvent { OsEventType::FocusGained });
    EXPECT_TRUE(kit::Eventually([] { return g_played == 3; }));
    for (WAVEHDR& h : headers)
        EXPECT_EQ(waveOutUnprepareHeader(device, &h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

} // namespace
