// Files played once: the sound is freed after its end by the owner's thread
// (polling, the next play-once, Close), never inside a notification check.
#include "sound_fixture.h"

#include "kit/eventually.h"
#include "kit/wav_writer.h"
#include "sound/SoundEntries.h"

#include <thread>

using namespace soundtest;

namespace {

class SoundPlayOnceTest : public SoundClockTest {
protected:
    void Step(DWORD frames)
    {
        dsstandin::Render(frames);
        clock.Advance(6);
        manager->PollNotifications();
    }
};

TEST_F(SoundPlayOnceTest, TheSoundIsFreedAfterItsEnd)
{
    Open(TSM_OPEN_2D | TSM_OPEN_NO_THREAD);
    manager->PollNotifications();
    Pcm pcm = Square(3000, 8000);
    ASSERT_TRUE(Tsm_PlayFileOnceUser(manager.get(), "once", PcmOpen, PcmRead, PcmClose, &pcm));
    EXPECT_EQ(pcm.opens, 1);
    EXPECT_EQ(pcm.closes, 1);
    EXPECT_EQ(manager->GetPlayedOnceCount(), 1u);
    EXPECT_EQ(manager->GetTotalBufferBytes(), 6000u);
    auto mix = dsstandin::Render(100);
    EXPECT_GT(Peak(mix, 0), 0.2f);
    // Past the end: a poll frees it once its buffer has stopped.
    for (int i = 0; i < 20 && manager->GetPlayedOnceCount(); ++i)
        Step(256);
    EXPECT_EQ(manager->GetPlayedOnceCount(), 0u);
    EXPECT_EQ(manager->GetTotalBufferBytes(), 0u);
    EXPECT_EQ(dsstandin::LiveBuffers(), 0u);
}

TEST_F(SoundPlayOnceTest, FailuresLeaveNothingAndCloseFreesWhatStillPlays)
{
    Open(TSM_OPEN_2D | TSM_OPEN_NO_THREAD);
    Pcm pcm = Square(3000, 8000);
    pcm.failRead = true;
    EXPECT_FALSE(manager->PlayFileOnceUser("once", PcmOpen, PcmRead, PcmClose, &pcm));
    EXPECT_EQ(manager->GetLastError(), TSMERR_USERREAD);
    EXPECT_FALSE(manager->PlayFileOnce("missing.wav"));
    EXPECT_EQ(manager->GetPlayedOnceCount(), 0u);
    EXPECT_EQ(manager->GetTotalBufferBytes(), 0u);
    pcm.failRead = false;
    ASSERT_TRUE(manager->PlayFileOnceUser("once", PcmOpen, PcmRead, PcmClose, &pcm));
    ASSERT_TRUE(manager->PlayFileOnceUser("twice", PcmOpen, PcmRead, PcmClose, &pcm));
    EXPECT_EQ(manager->GetPlayedOnceCount(), 2u);
    ASSERT_TRUE(manager->Close());
    EXPECT_EQ(manager->GetPlayedOnceCount(), 0u);
    EXPECT_EQ(dsstandin::LiveBuffers(), 0u);
}

TEST_F(SoundPlayOnceTest, TimerEndsThenTheOwnerFreesThread)
{
    Open(TSM_OPEN_2D | TSM_OPEN_NO_THREAD | TSM_OPEN_TIMER);
    Pcm pcm = Square(2000, 8000);
    ASSERT_TRUE(manager->PlayFileOnceUser("once", PcmOpen, PcmRead, PcmClose, &pcm));
    dsstandin::Render(2500);
    // The timer thread checks as time moves; the owner frees the sound once it has ended.
    EXPECT_TRUE(kit::Eventually([&] {
        clock.Advance(6);
        manager->FreeEndedFiles();
        return manager->GetPlayedOnceCount() == 0;
    }));
    EXPECT_EQ(dsstandin::LiveBuffers(), 0u);
}

} // namespace
