// Buffers, playback, instances, 3D and virtual 3D, rendered on the loopback device.
#include "sound_fixture.h"

#include "kit/archive_writer.h"
#include "log/Log.h"
#include "sound/DSoundCalls.h"

#include <fstream>
#include <iterator>

using namespace soundtest;

namespace {

// Each test opens a CSoundManager, feeds it generated samples, and compares what reaches
// DirectSound with exact numbers. Playback advances only when dsstandin::Render mixes a number of
// frames, so cursors, end of sound and peaks come out the same on every run. LastBuffer gives the
// record of the latest play, whose DirectSound buffer the tests question directly. Failures are
// checked in pairs: the call returns false, then GetLastError is read before another call can
// change it.
class SoundPlaybackTest : public SoundTest {
protected:
    // The library opened and a square wave playing in 2D: its buffer, or null.
    TSMBUFFER* PlaySquare()
    {
        Open();
        m_pcm = Square(4000, 8000);
        TSMSOUND* sound = Load(m_pcm);
        return manager->PlaySound2D(sound, 0) ? LastBuffer() : nullptr;
    }

private:
    // A member and not a local of PlaySquare, so the samples are still there while a test works on
    // the buffer it returned.
    Pcm m_pcm;
};

// Values are read back from the DirectSound buffer itself and not from the manager, so the
// conversion from the 0 to 100 and -100 to 100 scales is what gets tested.
TEST_F(SoundPlaybackTest, VolumeAndPanReachDirectSound)
{
    TSMBUFFER* buffer = PlaySquare();
    ASSERT_NE(buffer, nullptr);
    struct VolumeCase {
        DWORD master;
        DWORD volume;
        LONG sent;
    };
    // DirectSound counts volume in hundredths of a decibel. At master 100, volume 50 gives 2000 *
    // log10(0.5) = -602, volume 100 gives 0, and volume 0 gives the floor of -10000. With master
    // 50 the expected value for volume 50 is -301, half of -602.
    for (VolumeCase c : { VolumeCase { 100, 50, -602 }, { 50, 50, -301 }, { 100, 100, 0 }, { 100, 0, -10000 } }) {
        manager->SetMasterVolume(c.master);
        ASSERT_TRUE(manager->SetBufferVolume(buffer, c.volume));
        // DirectSound volumes are never above 0, so a getter that wrote nothing would leave 1 and
        // fail the comparison.
        LONG sent = 1;
        DSBuffer_GetVolume(buffer->buffer, &sent);
        EXPECT_EQ(sent, c.sent) << c.master << " " << c.volume;
    }
    manager->SetMasterVolume(100);
    struct PanCase {
        LONG pan;
        LONG sent;
    };
    // The sign of a DirectSound pan names the louder side and its size is the attenuation of the
    // other one. Pan -50 leaves the right channel at 50 percent, hence -602; the two ends reach
    // the full 10000.
    for (PanCase c : { PanCase { -100, -10000 }, { -50, -602 }, { 0, 0 }, { 100, 10000 } }) {
        ASSERT_TRUE(manager->SetBufferPan(buffer, c.pan));
        LONG sent = 1;
        DSBuffer_GetPan(buffer->buffer, &sent);
        EXPECT_EQ(sent, c.sent) << c.pan;
    }
    // Reversing swaps the sides: -100, which gave -10000 above, now has to arrive as +10000.
    manager->SetReverseStereo(1);
    ASSERT_TRUE(manager->SetBufferPan(buffer, -100));
    LONG sent = 0;
    DSBuffer_GetPan(buffer->buffer, &sent);
    EXPECT_EQ(sent, 10000);
    // The ranges are inclusive: 100 was accepted above, and 101 is refused as a bad argument
    // instead of being clamped.
    EXPECT_FALSE(manager->SetBufferPan(buffer, 101));
    EXPECT_EQ(manager->GetLastError(), TSMERR_BADARG);
    EXPECT_FALSE(manager->SetBufferVolume(buffer, 101));
    EXPECT_EQ(manager->GetLastError(), TSMERR_BADARG);
    // Frequency is clamped where volume and pan are refused: 50 is raised to 100, the DirectSound
    // minimum. Zero is no frequency but a request for the buffer's original rate, here 22050.
    ASSERT_TRUE(manager->SetBufferFrequency(buffer, 50));
    DWORD frequency = 0;
    DSBuffer_GetFrequency(buffer->buffer, &frequency);
    EXPECT_EQ(frequency, 100u);
    ASSERT_TRUE(manager->SetBufferFrequency(buffer, 0));
    DSBuffer_GetFrequency(buffer->buffer, &frequency);
    EXPECT_EQ(frequency, 22050u);
}

// Checks the rendered samples, where the previous test checked the values sent. The five renders
// take 4096 frames in all, well inside the 22050 of the sound, so no peak is measured across the
// loop point.
TEST_F(SoundPlaybackTest, TheMixShowsVolumeAndPan)
{
    Open();
    const float level = 8000 / 32768.0f;
    Pcm pcm = Square(22050, 8000);
    TSMSOUND* sound = Load(pcm);
    ASSERT_TRUE(manager->PlaySound2D(sound, TSM_BUFFER_LOOP));
    auto full = dsstandin::Render(1024);
    EXPECT_NEAR(Peak(full, 0), level, 1e-4);
    EXPECT_NEAR(Peak(full, 1), level, 1e-4);
    ASSERT_TRUE(manager->SetBufferVolume(LastBuffer(), 50));
    // Without these discarded frames the next peak could still catch samples at the old, louder
    // gain.
    dsstandin::Render(512); // the gain settles
    auto half = dsstandin::Render(1024);
    // The tolerance is wider here because -602 is a rounded figure and does not halve the level
    // exactly.
    EXPECT_NEAR(Peak(half, 0), level / 2, level * 0.01);
    ASSERT_TRUE(manager->SetBufferVolume(LastBuffer(), 100));
    ASSERT_TRUE(manager->SetBufferPan(LastBuffer(), 100));
    dsstandin::Render(512);
    auto right = dsstandin::Render(1024);
    EXPECT_EQ(Peak(right, 0), 0.0f);
    EXPECT_NEAR(Peak(right, 1), level, 1e-4);
}

// One rendered frame moves a 16-bit mono cursor by 2 bytes and a stereo one by 4. The odd sizes
// around 512 check that no frame is lost or counted twice when a render does not match a round
// block.
TEST_F(SoundPlaybackTest, RenderingMovesEveryPlayingCursorByTheFramesRendered)
{
    Open();
    Pcm mono = Ramp(30000);
    Pcm stereo = Square(30000, 1000, 2);
    TSMSOUND* a = Load(mono);
    TSMSOUND* b = Load(stereo);
    ASSERT_TRUE(manager->PlaySound2D(a, 0));
    TSMBUFFER* first = LastBuffer();
    ASSERT_TRUE(manager->PlaySound2D(b, TSM_BUFFER_LOOP));
    TSMBUFFER* second = LastBuffer();
    DWORD position = 99;
    // These renders add up to 5637 frames, so the 30000-frame mono sound cannot end inside the
    // loop and its expected position needs no wrap.
    for (DWORD frames : { 1u, 100u, 511u, 512u, 513u, 4000u }) {
        DWORD before1 = 0, before2 = 0;
        manager->GetBufferPosition(first, &before1);
        manager->GetBufferPosition(second, &before2);
        dsstandin::Render(frames);
        ASSERT_TRUE(manager->GetBufferPosition(first, &position));
        EXPECT_EQ(position, before1 + frames * 2) << frames;
        ASSERT_TRUE(manager->GetBufferPosition(second, &position));
        EXPECT_EQ(position, (before2 + frames * 4) % stereo.bytes.size()) << frames;
    }
    // A sound that does not loop ends and reads as idle.
    dsstandin::Render(30000);
    EXPECT_FALSE(manager->IsBufferPlaying(first));
    EXPECT_TRUE(manager->IsBufferPlaying(second));
}

// The ramp makes every frame's value its own index, so a dropped, repeated or swapped frame shows
// at once. Whole numbers this small are exact in a float, which allows ASSERT_EQ. Frames 5000 to
// 5999 must be silent, and the mono sound must be equal in both channels.
TEST_F(SoundPlaybackTest, TheMixCarriesTheSamplesInOrder)
{
    Open();
    Pcm ramp = Ramp(5000);
    TSMSOUND* sound = Load(ramp);
    ASSERT_TRUE(manager->PlaySound2D(sound, 0));
    auto mix = dsstandin::Render(6000);
    for (size_t f = 0; f < 6000; ++f) {
        float expected = f < 5000 ? float(f) : 0.0f;
        ASSERT_EQ(mix[f * 2] * 32768.0f, expected) << f;
        ASSERT_EQ(mix[f * 2 + 1] * 32768.0f, expected) << f;
    }
}

TEST_F(SoundPlaybackTest, ThreeDSoundAtPlusXIsLouderOnTheRight)
{
    Open(TSM_OPEN_3D);
    Pcm pcm = Square(22050, 8000);
    TSMSOUND* sound = Load(pcm);
    TSM3DPARAMS params { kTsm3DParamsSize, {} };
    ASSERT_TRUE(manager->Init3DParams(&params));
    ASSERT_TRUE(manager->Set3DPosition(&params, 3.0f, 0.0f, 0.0f));
    ASSERT_TRUE(manager->PlaySound3D(sound, &params, TSM_BUFFER_LOOP)) << manager->GetErrorText();
    auto mix = dsstandin::Render(2048);
    EXPECT_GT(Peak(mix, 1, 1024), Peak(mix, 0, 1024) * 1.5f);
    // Behind the listener facing +z, +x is still on the right; turned round, on the left.
    ASSERT_TRUE(manager->SetListenerOrientation6(0, 0, -1, 0, 1, 0));
    ASSERT_TRUE(manager->CommitDeferred());
    auto turned = dsstandin::Render(2048);
    EXPECT_GT(Peak(turned, 0, 1024), Peak(turned, 1, 1024) * 1.5f);
}

// Here the position is turned into plain volume and pan on a buffer without a 3D interface, which
// is why buffer3D must be null.
TEST_F(SoundPlaybackTest, VirtualThreeDFollowsTheListener)
{
    Open(TSM_OPEN_3D | TSM_OPEN_VIRTUAL3D);
    Pcm pcm = Square(4000, 8000);
    TSMSOUND* sound = Load(pcm);
    TSM3DPARAMS params { kTsm3DParamsSize, {} };
    ASSERT_TRUE(manager->Init3DParams(&params));
    struct Case {
        float z;
        float x;
        LONG volume;
        LONG pan;
    };
    // The expected volume falls with distance: 3 units ahead gives 100 / 3 = 33, 2 units gives 50,
    // and 0.5 stays at the ceiling of 100. The same 3 units behind give 31, a little quieter than
    // in front. A sound straight to one side gets full pan.
    for (Case c : { Case { 3, 0, 33, 0 }, { -3, 0, 31, 0 }, { 0, 0.5f, 100, 100 }, { 0, -2, 50, -100 } }) {
        ASSERT_TRUE(manager->Set3DPosition(&params, c.x, 0, c.z));
        ASSERT_TRUE(manager->PlaySound3D(sound, &params, 0)) << manager->GetErrorText();
        TSMBUFFER* buffer = LastBuffer();
        EXPECT_EQ(buffer->buffer3D, nullptr);
        LONG volume = 0, pan = 0;
        DSBuffer_GetVolume(buffer->buffer, &volume);
        DSBuffer_GetPan(buffer->buffer, &pan);
        EXPECT_EQ(volume, CSoundManager::VolumeToAttenuation(0, 100, c.volume)) << c.z << " " << c.x;
        // Moves the pan to 0 to 200 so that either side can use the volume curve. Pan -100 gives q
        // = 0 and -10000; pan 100 gives q = 200, so 200 - q = 0 and the negated result is +10000.
        // The centre is 0 on its own.
        LONG q = c.pan + 100;
        LONG expectedPan = q < 100 ? CSoundManager::VolumeToAttenuation(0, 100, q)
                                   : q == 100 ? 0 : -CSoundManager::VolumeToAttenuation(0, 100, 200 - q);
        EXPECT_EQ(pan, expectedPan) << c.z << " " << c.x;
        manager->StopBuffer(buffer);
    }
}

// The second play of a sound that is still looping needs a second buffer. In software mode it is
// made by DuplicateSoundBuffer; otherwise it is created and filled again, which the two call
// counts tell apart.
TEST_F(SoundPlaybackTest, OneSoundTwiceCopiesInHardwareAndDuplicatesInSoftware)
{
    for (DWORD extra : { 0u, DWORD(TSM_OPEN_SOFTWARE) }) {
        // Cleared before Open so that the count takes in the primary buffer and leaves out the
        // round before.
        dxstandin::ResetCallCounts();
        Open(TSM_OPEN_2D | extra);
        EXPECT_EQ(manager->IsSoftwareMixing(), extra ? 1u : 0u);
        Pcm pcm = Square(4000, 1000);
        TSMSOUND* sound = Load(pcm);
        ASSERT_TRUE(manager->PlaySound2D(sound, TSM_BUFFER_LOOP));
        ASSERT_TRUE(manager->PlaySound2D(sound, TSM_BUFFER_LOOP));
        EXPECT_EQ(manager->GetBufferCount(), 2u);
        EXPECT_EQ(sound->buffersInUse, 2u);
        EXPECT_EQ(dxstandin::CallCount("IDirectSound::DuplicateSoundBuffer"), extra ? 1u : 0u);
        EXPECT_EQ(dxstandin::CallCount("IDirectSound::CreateSoundBuffer"), extra ? 2u : 3u); // with the primary
        // The total counts 4000 frames * 2 bytes for each buffer, the duplicated one included.
        EXPECT_EQ(manager->GetTotalBufferBytes(), 2 * 8000u);
        // Stopped, the first buffer serves the next play.
        ASSERT_TRUE(manager->StopSound(sound));
        ASSERT_TRUE(manager->PlaySound2D(sound, 0));
        EXPECT_EQ(manager->GetLastInstance(), 0);
        ASSERT_TRUE(manager->FreeSound(sound));
        EXPECT_EQ(manager->GetTotalBufferBytes(), 0u);
        EXPECT_EQ(dsstandin::LiveBuffers(), 0u);
        manager.reset();
    }
}

// Reuse goes by start time, so the fake clock moves 10 ms between plays to give s0 and s1
// different ages. Nothing is rendered, so a buffer becomes idle only through StopSound.
TEST_F(SoundPlaybackTest, BudgetRecyclesTheOldestIdleBuffer)
{
    kit::FakeTime clock;
    COsTimeSource* previous = OsSetTimeSource(&clock);
    Open();
    // Three sounds of 800 000 bytes: two fit in 2 MiB, the third does not.
    Pcm big[3] = { Square(400000, 100), Square(400000, 200), Square(400000, 300) };
    TSMSOUND* s0 = Load(big[0]);
    TSMSOUND* s1 = Load(big[1]);
    TSMSOUND* s2 = Load(big[2]);
    ASSERT_TRUE(manager->PlaySound2D(s0, 0));
    clock.m_ms += 10;
    ASSERT_TRUE(manager->PlaySound2D(s1, 0));
    ASSERT_TRUE(manager->StopSound(s0));
    ASSERT_TRUE(manager->StopSound(s1));
    clock.m_ms += 10;
    ASSERT_TRUE(manager->PlaySound2D(s2, 0));
    EXPECT_EQ(manager->GetBufferCount(), 2u);
    EXPECT_EQ(manager->GetLastInstance(), 0); // s0's buffer, started first
    EXPECT_EQ(s0->buffersInUse, 0u);
    EXPECT_EQ(manager->GetTotalBufferBytes(), 1600000u);
    // Every buffer playing: a new one goes past the budget.
    ASSERT_TRUE(manager->PlaySound2D(s1, 0));
    ASSERT_TRUE(manager->PlaySound2D(s0, 0));
    EXPECT_EQ(manager->GetBufferCount(), 3u);
    EXPECT_EQ(manager->GetTotalBufferBytes(), 2400000u);
    // The clock is a local of this test, so the earlier time source goes back in before it is
    // destroyed.
    OsSetTimeSource(previous);
}

// An instance number is valid only while its buffer plays. Once the 100 frames have run out, using
// it fails with TSMERR_INSTANCE and the reserved flag is found cleared, so the buffer can serve
// other plays. Number 5 was never given out and gets TSMERR_BADARG instead.
TEST_F(SoundPlaybackTest, FinishedInstanceIsReleasedAndRefused)
{
    Open();
    Pcm pcm = Square(100, 1000);
    TSMSOUND* sound = Load(pcm);
    int instance = -1;
    ASSERT_TRUE(manager->PlaySoundInstance2D(sound, 0, &instance));
    EXPECT_EQ(instance, 0);
    TSMBUFFER* buffer = manager->GetBufferRecord(0);
    EXPECT_EQ(buffer->flags & TSM_BUFFER_RESERVED, TSM_BUFFER_RESERVED);
    EXPECT_TRUE(manager->SetInstancePan(instance, 20));
    dsstandin::Render(2000);
    EXPECT_FALSE(manager->SetInstancePan(instance, 20));
    EXPECT_EQ(manager->GetLastError(), TSMERR_INSTANCE);
    EXPECT_EQ(buffer->flags & TSM_BUFFER_RESERVED, 0u);
    EXPECT_FALSE(manager->SetInstancePan(5, 20));
    EXPECT_EQ(manager->GetLastError(), TSMERR_BADARG);
}

// With TSM_OPEN_MANUAL_INSTANCES the end of the sound does not release the instance: setting its
// pan still works after 2000 frames, although the sound had only 100.
TEST_F(SoundPlaybackTest, ManualInstancesStayReservedUntilFreed)
{
    Open(TSM_OPEN_2D | TSM_OPEN_MANUAL_INSTANCES);
    Pcm pcm = Square(100, 1000);
    TSMSOUND* sound = Load(pcm);
    int instance = -1;
    ASSERT_TRUE(manager->PlaySoundInstance2D(sound, 0, &instance));
    dsstandin::Render(2000);
    EXPECT_TRUE(manager->SetInstancePan(instance, 20));
    // A reserved buffer is not reused: a second play makes another.
    ASSERT_TRUE(manager->PlaySound2D(sound, 0));
    EXPECT_EQ(manager->GetLastInstance(), 1);
    int freed[1] = { -1 };
    DWORD count = 0;
    // The last argument matches the one entry in freed. Two buffers exist by now, but only the
    // reserved one is reported: buffer 1 came from a plain play and is no instance.
    ASSERT_TRUE(manager->FreeAllInstances(freed, &count, 1));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(freed[0], 0);
}

TEST_F(SoundPlaybackTest, PauseAndResume)
{
    Open();
    Pcm pcm = Square(20000, 1000);
    TSMSOUND* sound = Load(pcm);
    ASSERT_TRUE(manager->PlaySound2D(sound, 0));
    TSMBUFFER* buffer = LastBuffer();
    // Resuming a buffer that is playing and was not paused is an error, not a silent success.
    EXPECT_FALSE(manager->ResumeBuffer(buffer));
    EXPECT_EQ(manager->GetLastError(), TSMERR_RESUME);
    dsstandin::Render(100);
    ASSERT_TRUE(manager->PauseSound(sound));
    DWORD paused = 0, later = 0;
    manager->GetBufferPosition(buffer, &paused);
    dsstandin::Render(100);
    manager->GetBufferPosition(buffer, &later);
    EXPECT_EQ(paused, later);
    // 100 frames of 2 bytes. The 100 frames rendered during the pause do not count, so 100 more
    // after resuming end at 400.
    EXPECT_EQ(paused, 200u);
    // Paused, the buffer is not taken for another play.
    ASSERT_TRUE(manager->PlaySound2D(sound, 0));
    EXPECT_EQ(manager->GetLastInstance(), 1);
    ASSERT_TRUE(manager->ResumeBuffer(buffer));
    dsstandin::Render(100);
    manager->GetBufferPosition(buffer, &later);
    EXPECT_EQ(later, 400u);
}

TEST_F(SoundPlaybackTest, LostBufferIsRestoredOnFill)
{
    Open();
    Pcm pcm = Square(2000, 1000);
    TSMSOUND* sound = Load(pcm);
    ASSERT_TRUE(manager->PlaySound2D(sound, 0));
    dsstandin::LoseBuffers();
    std::vector<BYTE> bytes(64, 0);
    EXPECT_TRUE(manager->FillBuffer(LastBuffer(), 0, 64, bytes.data()));
    dsstandin::LoseBuffers();
    // Makes the restore itself fail, so the fill cannot recover and reports TSMERR_LOST; the first
    // fill, whose restore worked, succeeded.
    dxstandin::FailCall("IDirectSoundBuffer::Restore", DSERR_BUFFERLOST);
    EXPECT_FALSE(manager->FillBuffer(LastBuffer(), 0, 64, bytes.data()));
    EXPECT_EQ(manager->GetLastError(), TSMERR_LOST);
}

// Three failed volume calls may leave one line, the failed pan another, and the null sound none,
// which gives the total of two. The code in brackets, 80004005, is DSERR_GENERIC in hexadecimal.
TEST_F(SoundPlaybackTest, AFailedDirectSoundCallIsSaidOnceForItsKind)
{
    kit::TempFolder folder;
    const std::string path = folder.Path() + "/report.log";
    ResetLog();
    SetLogSwitch(true);
    ASSERT_TRUE(OpenLog(path.c_str(), true, false));
    TSMBUFFER* buffer = PlaySquare();
    ASSERT_NE(buffer, nullptr);
    // Every volume fails from here; the pan fails once; a bad argument is no platform failure.
    dxstandin::FailCall("IDirectSoundBuffer::SetVolume", DSERR_GENERIC, dxstandin::kAlways);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(manager->SetBufferVolume(buffer, 50));
    dxstandin::FailCall("IDirectSoundBuffer::SetPan", DSERR_GENERIC);
    EXPECT_FALSE(manager->SetBufferPan(buffer, 50));
    EXPECT_TRUE(manager->SetBufferPan(buffer, 50));
    EXPECT_FALSE(manager->PlaySound2D(nullptr, 0));
    // The volume failure was set with kAlways and would otherwise stay in force.
    dxstandin::ClearFailures();
    ResetLog();
    std::ifstream in(path, std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), {});
    auto count = [&log](const std::string& text) {
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("Erreur ( CSoundManager ) : SoundManager Error -1220 set volume failed (80004005)."), 1u) << log;
    EXPECT_EQ(count("Erreur ( CSoundManager ) : SoundManager Error -1230 set pan failed (80004005)."), 1u) << log;
    EXPECT_EQ(count("Erreur"), 2u) << log;
}

// The same zeroed record is refused for two reasons in turn: the opened state is checked first,
// and only an opened manager gets as far as judging the record.
TEST_F(SoundPlaybackTest, OperationsNeedAnOpenedManagerAndGoodRecords)
{
    manager = std::make_unique<CSoundManager>();
    TSMSOUND sound {};
    EXPECT_FALSE(manager->PlaySound2D(&sound, 0));
    EXPECT_EQ(manager->GetLastError(), TSMERR_NOTOPENED);
    Open();
    EXPECT_FALSE(manager->PlaySound2D(&sound, 0));
    EXPECT_EQ(manager->GetLastError(), TSMERR_BADARG);
    TSM3DPARAMS params { kTsm3DParamsSize, {} };
    EXPECT_FALSE(manager->Init3DParams(&params));
    EXPECT_EQ(manager->GetLastError(), TSMERR_NOT3D);
    EXPECT_FALSE(manager->SetListenerPosition(0, 0, 0));
    EXPECT_EQ(manager->GetLastError(), TSMERR_NOT3D);
}

// The level reads -1 until a 3D buffer has been played, because support is only known once there
// is a buffer to ask; then it reads 2.
TEST_F(SoundPlaybackTest, ReverbGoesThroughThePropertySetWhenSupported)
{
    // Set before Open, so that the device offers reverb from the start.
    dsstandin::GetMachine().reverb = true;
    Open(TSM_OPEN_3D);
    EXPECT_EQ(manager->GetReverbLevel(), -1);
    Pcm pcm = Square(4000, 1000);
    TSMSOUND* sound = Load(pcm);
    TSM3DPARAMS params { kTsm3DParamsSize, {} };
    ASSERT_TRUE(manager->Init3DParams(&params));
    ASSERT_TRUE(manager->PlaySound3D(sound, &params, 0));
    EXPECT_EQ(manager->GetReverbLevel(), 2);
    ASSERT_TRUE(manager->SetReverb(5, 0.5f, 1.5f, 0.25f));
    ASSERT_TRUE(manager->CommitDeferred());
    auto value = dsstandin::PropertyValue(LastBuffer()->buffer, DSPROPSETID_EAX_ReverbProperties, DSPROPERTY_EAX_ALL);
    // The EAX block is four 4-byte values, the environment first and the damping last, at offset
    // 12. Reading both ends shows that the arguments arrive in order.
    ASSERT_EQ(value.size(), 16u);
    DWORD environment = 0;
    float damping = 0;
    std::memcpy(&environment, value.data(), 4);
    std::memcpy(&damping, value.data() + 12, 4);
    EXPECT_EQ(environment, 5u);
    EXPECT_EQ(damping, 0.25f);
    ASSERT_TRUE(manager->SetSoundReverbMix(sound, 0.75f));
}

TEST_F(SoundPlaybackTest, WithoutReverbSupportTheLevelIsNone)
{
    Open(TSM_OPEN_3D);
    Pcm pcm = Square(4000, 1000);
    TSMSOUND* sound = Load(pcm);
    TSM3DPARAMS params { kTsm3DParamsSize, {} };
    ASSERT_TRUE(manager->Init3DParams(&params));
    ASSERT_TRUE(manager->PlaySound3D(sound, &params, 0));
    EXPECT_EQ(manager->GetReverbLevel(), 0);
    EXPECT_FALSE(manager->SetBufferReverbMix(LastBuffer(), 0.5f));
    // Missing reverb support makes the call return false but is not recorded as an error.
    EXPECT_EQ(manager->GetLastError(), 0);
}

} // namespace
