// Position notifications and streams, on the loopback device under a test clock.
#include "sound_fixture.h"

#include "sound/SoundEntries.h"

#include <algorithm>

using namespace soundtest;

namespace {

// A stream source over a Pcm: reads go on from where the last stopped.
struct StreamSource {
    Pcm pcm;
    // Byte offset of the next read; an open sets it back to 0 and a seek can move it.
    DWORD at = 0;
    int opens = 0;
    int closes = 0;
    int ends = 0;
    int loops = 0;
    bool failReads = false;
};

BOOL SrcOpen(const char*, DWORD* bytes, DWORD* rate, DWORD* bits, DWORD* channels, void* user)
{
    auto* s = static_cast<StreamSource*>(user);
    ++s->opens;
    s->at = 0;
    *bytes = DWORD(s->pcm.bytes.size());
    *rate = s->pcm.rate;
    *bits = s->pcm.bits;
    *channels = s->pcm.channels;
    return TRUE;
}
BOOL SrcRead(void* buffer, DWORD bytes, void* user)
{
    auto* s = static_cast<StreamSource*>(user);
    // A read is all or nothing: asking for one byte past the end fails and leaves `at` where it
    // was, so the caller has to limit its last read to what remains.
    if (s->failReads || s->at + bytes > s->pcm.bytes.size())
        return FALSE;
    std::memcpy(buffer, s->pcm.bytes.data() + s->at, bytes);
    s->at += bytes;
    return TRUE;
}
// Origin 1 takes the offset as an absolute position, not relative to the current one. Origin 2
// moves nothing and just reports the position; other origins give -1.
LONG SrcSeek(LONG offset, int origin, void* user)
{
    auto* s = static_cast<StreamSource*>(user);
    if (origin == 1)
        s->at = DWORD(offset);
    else if (origin != 2)
        return -1;
    return LONG(s->at);
}
BOOL SrcClose(void* user)
{
    ++static_cast<StreamSource*>(user)->closes;
    return TRUE;
}
// The user pointer is the one handed to StreamFileEx with the source, so reads and callbacks count
// in the same StreamSource.
void OnEnd(CSoundManager*, TSMSTREAM*, void* user) { ++static_cast<StreamSource*>(user)->ends; }
void OnLoop(CSoundManager*, TSMSTREAM*, void* user) { ++static_cast<StreamSource*>(user)->loops; }

class SoundStreamTest : public SoundClockTest {
protected:
    // Polled notifications: nothing runs unless the test polls.
    void OpenPolled()
    {
        Open(TSM_OPEN_2D | TSM_OPEN_NO_THREAD);
        manager->PollNotifications(); // the first poll only starts the period
    }

    // Renders `frames` in steps, polling the notifications after each step.
    std::vector<float> Play(DWORD frames, DWORD step = 256)
    {
        std::vector<float> mix;
        // A step of 256 frames is about 11.6 ms at 22050 Hz against 12 ms of clock. About five
        // polls fall within a part of 690 frames, so refills stay well ahead of the cursor.
        for (DWORD done = 0; done < frames; done += step) {
            auto part = dsstandin::Render(std::min(step, frames - done));
            mix.insert(mix.end(), part.begin(), part.end());
            for (int i = 0; i < 2; ++i) {
                clock.Advance(6);
                manager->PollNotifications();
            }
        }
        return mix;
    }
};

TEST_F(SoundStreamTest, RingSizesFollowTheFormat)
{
    OpenPolled();
    StreamSource src;
    src.pcm = Square(22050 * 3, 100, 2);
    TSMSTREAM* stream = nullptr;
    ASSERT_TRUE(manager->StreamFile("music", TSM_OPEN_2D, &stream, SrcOpen, SrcRead, SrcSeek, SrcClose, &src))
        << manager->GetErrorText();
    // A part is 690 frames, 2760 bytes at 4 bytes a frame. 32 parts make 22080 frames, which last
    // 1001 ms.
    EXPECT_EQ(stream->partSize, 2760u);
    EXPECT_EQ(stream->partCount, 32u);
    EXPECT_EQ(stream->partSize * stream->partCount, 88320u);
    EXPECT_EQ(stream->ringLength, 1001u);
    // Whole rings in the data, rounded down: 264600 / 88320 is just under 3.
    EXPECT_EQ(stream->laps, 2);
    DWORD sent = 0;
    ASSERT_TRUE(manager->GetStreamBytesSent(stream, &sent));
    EXPECT_EQ(sent, 88320u);
    EXPECT_TRUE(manager->IsStreamPlaying(stream));
    ASSERT_TRUE(manager->ReleaseStream(stream));
    EXPECT_EQ(src.closes, 1);
    EXPECT_EQ(manager->GetTotalBufferBytes(), 0u);
}

TEST_F(SoundStreamTest, ShortFilePlaysAsASound)
{
    OpenPolled();
    StreamSource src;
    src.pcm = Ramp(1000);
    TSMSTREAM* stream = nullptr;
    ASSERT_TRUE(manager->StreamFile("short", 0, &stream, SrcOpen, SrcRead, SrcSeek, SrcClose, &src));
    // 2000 bytes fit into the ring, so the file is loaded whole and `sound` is set in place of
    // `ring`.
    EXPECT_EQ(stream->ring, nullptr);
    ASSERT_NE(stream->sound, nullptr);
    auto mix = dsstandin::Render(100);
    EXPECT_EQ(mix[2 * 99] * 32768.0f, 99.0f);
    EXPECT_TRUE(manager->IsStreamPlaying(stream));
    ASSERT_TRUE(manager->ReleaseStream(stream));
    EXPECT_EQ(manager->GetTotalBufferBytes(), 0u);
}

TEST_F(SoundStreamTest, ARampStreamsWithoutGapOrRepeat)
{
    OpenPolled();
    StreamSource src;
    src.pcm = Ramp(22080 * 3 + 5000);
    TSMSTREAM* stream = nullptr;
    TSMSTREAMCALLBACKS callbacks { OnEnd, OnLoop, nullptr };
    ASSERT_TRUE(manager->StreamFileEx(&callbacks, "ramp", 0, &stream, SrcOpen, SrcRead, SrcSeek, SrcClose, &src));
    EXPECT_EQ(stream->partSize, 1380u);
    DWORD frames = 22080 * 3 + 5000;
    // The 71240 frames fill three rings and part of a fourth. The stop comes with the end of that
    // fourth ring, at frame 88320, so the render goes on for a ring beyond the data.
    auto mix = Play(frames + 22080);
    for (DWORD f = 0; f < frames; ++f)
        ASSERT_EQ(mix[size_t(f) * 2] * 32768.0f, float(f % 30000)) << f;
    // The last part was completed with silence, and the stream stopped after its last lap.
    for (DWORD f = frames; f < frames + 500; ++f)
        ASSERT_EQ(mix[size_t(f) * 2], 0.0f) << f;
    EXPECT_EQ(src.ends, 1);
    EXPECT_EQ(stream->laps, -1);
    EXPECT_FALSE(manager->IsStreamPlaying(stream));
    ASSERT_TRUE(manager->ReleaseStream(stream));
}

TEST_F(SoundStreamTest, NonLoopingStreamOfTwoAndAHalfRings)
{
    OpenPolled();
    StreamSource src;
    src.pcm = Ramp(22080 * 5 / 2);
    TSMSTREAM* stream = nullptr;
    TSMSTREAMCALLBACKS callbacks { OnEnd, OnLoop, nullptr };
    ASSERT_TRUE(manager->StreamFileEx(&callbacks, "ramp", 0, &stream, SrcOpen, SrcRead, SrcSeek, SrcClose, &src));
    // Two and a half rings count as 2 laps. The count is 0 after two rings and -1 once the ring
    // with the last half has played out.
    EXPECT_EQ(stream->laps, 2);
    Play(22080 * 2);
    EXPECT_EQ(stream->laps, 0); // the end entry fired in each of the first two rings
    Play(22080);
    EXPECT_EQ(stream->laps, -1);
    EXPECT_EQ(src.ends, 1);
    EXPECT_FALSE(manager->IsStreamPlaying(stream));
    Play(22080);
    EXPECT_EQ(src.ends, 1);
    ASSERT_TRUE(manager->ReleaseStream(stream));
}

TEST_F(SoundStreamTest, LoopingStreamRewindsToTheDataStart)
{
    OpenPolled();
    StreamSource src;
    // 25080 frames are 36 parts and 240 frames, so the join falls inside a part: the refill has to
    // take the tail, seek back to the start and go on filling the same part.
    src.pcm = Ramp(22080 + 3000);
    TSMSTREAM* stream = nullptr;
    TSMSTREAMCALLBACKS callbacks { OnEnd, OnLoop, nullptr };
    ASSERT_TRUE(manager->StreamFileEx(&callbacks, "loop", TSM_BUFFER_LOOP, &stream, SrcOpen, SrcRead, SrcSeek,
                                      SrcClose, &src));
    DWORD frames = 22080 + 3000;
    auto mix = Play(frames * 2 + 100);
    for (DWORD f = 0; f < frames * 2 + 100; ++f)
        ASSERT_EQ(mix[size_t(f) * 2] * 32768.0f, float(f % frames)) << f;
    EXPECT_GE(src.loops, 1);
    EXPECT_EQ(src.ends, 0);
    ASSERT_TRUE(manager->ReleaseStream(stream));
}

TEST_F(SoundStreamTest, LateRefillMovesTheCursorToThePartEnd)
{
    OpenPolled();
    StreamSource src;
    src.pcm = Ramp(22080 * 3 + 4000);
    TSMSTREAM* stream = nullptr;
    ASSERT_TRUE(manager->StreamFile("late", 0, &stream, SrcOpen, SrcRead, SrcSeek, SrcClose, &src));
    dsstandin::Render(800); // past the end of part 0 (690 frames)
    clock.Advance(1500);    // longer than the ring
    // The first poll after the gap moves the cursor from byte 1600 back to 1378, the start of the
    // last 2-byte frame in part 0.
    manager->PollNotifications();
    DWORD position = 0;
    ASSERT_TRUE(manager->GetBufferPosition(stream->ring, &position));
    EXPECT_EQ(position, 1380u - 2); // the part's last frame
    ASSERT_TRUE(manager->ReleaseStream(stream));
}

struct Fired {
    std::vector<DWORD> values;
};
// The callback gets no context argument and finds its own through `buffer->next`, so that index
// must still name the firing entry while the callback runs.
void Record(CSoundManager*, TSMBUFFER* buffer, DWORD value)
{
    static_cast<Fired*>(buffer->entries[buffer->next].context)->values.push_back(value);
}

TEST_F(SoundStreamTest, EntriesFireInAscendingOrderOnePerCheck)
{
    OpenPolled();
    TSMBUFFER* buffer = manager->CreateRawBuffer(8000, 22050, 16, 1, TSM_TYPE_2D | TSM_TYPE_NOTIFY);
    ASSERT_NE(buffer, nullptr);
    Fired fired;
    // Given out of order; SetNotifications sorts the caller's own array, as the two checks after
    // it show.
    TSMNOTIFY entries[3] = { { TSM_NOTIFY_BYTES, 3000, Record, &fired, 0 },
                             { TSM_NOTIFY_BYTES, 1000, Record, &fired, 0 },
                             { TSM_NOTIFY_BYTES, 2000, Record, &fired, 0 } };
    ASSERT_TRUE(manager->SetNotifications(buffer, 3, entries));
    EXPECT_EQ(entries[0].position, 1000u);
    EXPECT_EQ(entries[2].position, 3000u);
    ASSERT_TRUE(manager->StartBuffer(buffer, 0, 0));
    dsstandin::Render(2000); // 4000 bytes: all three passed
    for (int i = 0; i < 3; ++i) {
        clock.Advance(6);
        manager->PollNotifications();
        // One entry a poll, though the cursor has passed all three at once.
        EXPECT_EQ(fired.values.size(), size_t(i + 1));
    }
    EXPECT_EQ(fired.values, (std::vector<DWORD> { 1000, 2000, 3000 }));
    // The last entry in polled (timer) mode clears the notifications.
    EXPECT_EQ(buffer->notificationsOn, 0u);
}

TEST_F(SoundStreamTest, PercentNeedsASound)
{
    OpenPolled();
    TSMBUFFER* buffer = manager->CreateRawBuffer(8000, 22050, 16, 1, TSM_TYPE_2D | TSM_TYPE_NOTIFY);
    // A raw buffer has no sound to take a percentage of. The call is refused and leaves the buffer
    // without entries, so the null context is not reached.
    TSMNOTIFY entry { TSM_NOTIFY_PERCENT, 100, Record, nullptr, 0 };
    EXPECT_FALSE(manager->SetNotifications(buffer, 1, &entry));
    EXPECT_EQ(manager->GetLastError(), TSMERR_PERCENT);
    EXPECT_EQ(buffer->notificationsOn, 0u);
    EXPECT_EQ(buffer->entries, nullptr);
    EXPECT_FALSE(manager->CreateRawBuffer(0, 22050, 16, 1, TSM_TYPE_2D));
    EXPECT_EQ(manager->GetLastError(), TSMERR_BADARG);
    EXPECT_FALSE(manager->CreateRawBuffer(100, 22050, 16, 1, 3));
    EXPECT_EQ(manager->GetLastError(), TSMERR_BADARG);
}

TEST_F(SoundStreamTest, ATimerThatCannotStartFailsTheNotifications)
{
    Open(TSM_OPEN_2D | TSM_OPEN_NO_THREAD | TSM_OPEN_TIMER);
    StreamSource src;
    src.pcm = Ramp(22080 * 3);
    // Armed after Open and right before the call, so that the start that fails is the one for the
    // stream's notifications. Only EXPECT checks follow, so the reset to 0 at the end is reached
    // even when one of them fails.
    OsFailTimerStarts(1);
    TSMSTREAM* stream = nullptr;
    EXPECT_FALSE(manager->StreamFile("timer", 0, &stream, SrcOpen, SrcRead, SrcSeek, SrcClose, &src));
    EXPECT_EQ(manager->GetLastError(), TSMERR_NOTIFY);
    EXPECT_EQ(stream, nullptr);
    // The failed call closes the source and gives back its buffers itself; the caller has nothing
    // to release.
    EXPECT_EQ(src.closes, 1);
    EXPECT_EQ(manager->GetTotalBufferBytes(), 0u);
    OsFailTimerStarts(0);
}

TEST_F(SoundStreamTest, FlatEntryLayer)
{
    // Deleting a null library is accepted. The fixture's `manager` stays empty in this test, so
    // the library made below has to be closed and deleted by hand.
    Tsm_Delete(nullptr);
    // Without a version for dsound.dll plain Initialize still succeeds, while InitializeEx with 1
    // as its last argument fails.
    dsstandin::GetMachine().fileVersions.erase("dsound.dll");
    CSoundManager* library = Tsm_Create();
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(Tsm_Initialize(library, kTsmHeaderVersion));
    EXPECT_EQ(Tsm_GetLastError(library), 0);
    EXPECT_FALSE(Tsm_InitializeEx(library, kTsmHeaderVersion, 1));
    EXPECT_EQ(Tsm_GetLastError(library), TSMERR_NODSOUND);
    EXPECT_STREQ(Tsm_FormatErrorText(nullptr, -1060, 0), "SoundManager Error -1060\tSound manager not opened");
    // The refused InitializeEx has not spoiled the library: it still opens.
    EXPECT_TRUE(Tsm_Open(library, TestWindow(), Tsm_GetDevice(library, 0), TSM_OPEN_2D));
    EXPECT_EQ(Tsm_GetWindow(library), TestWindow());
    DWORD config = 0;
    EXPECT_EQ(Tsm_DSound_GetSpeakerConfig(nullptr, Tsm_GetDirectSound(library), &config), DS_OK);
    EXPECT_EQ(config, DSSPEAKER_STEREO);
    EXPECT_TRUE(Tsm_Close(library));
    Tsm_Delete(library);
}

} // namespace
