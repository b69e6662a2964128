// The sound library with threads: OpenAL's null back end mixes on its own
// thread and the stand-in feeds it from another.
#include "sound_fixture.h"

#include "kit/eventually.h"
#include <atomic>
#include <chrono>
#include <thread>

using namespace soundtest;

namespace {

// Works the sound manager while playback or refilling goes on beside the main thread. Set-up picks
// the device output, and each test then opens the manager itself. The buffer tests rewrite, poll,
// pan and free; the stream tests hand a Ring and its four callbacks to StreamFile. Timing varies
// between runs, so the checks are on bounds, progress and success, not exact positions.
class SoundThreadTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        dsstandin::GetMachine().output = dsstandin::Output::Device; // null back end: the tests run headless
    }
};

TEST_F(SoundThreadTest, BufferRewrittenWhilePlayingOnTheNullBackEnd)
{
    Open();
    Pcm pcm = Square(8000, 1000);
    TSMSOUND* sound = Load(pcm);
    ASSERT_TRUE(manager->PlaySound2D(sound, TSM_BUFFER_LOOP));
    TSMBUFFER* buffer = LastBuffer();
    std::atomic<bool> done { false };
    std::vector<BYTE> last(1000);
    std::thread writer([&] {
        std::vector<BYTE> part(1000);
        for (int i = 0; i < 300; ++i) {
            std::fill(part.begin(), part.end(), BYTE(i));
            // Offsets step by 52 and wrap at 15000: i = 288 gives 14976, i = 289 gives 28. The
            // highest write ends at 15976, inside the 16000 bytes, so none runs over the buffer's
            // end.
            EXPECT_TRUE(manager->FillBuffer(buffer, DWORD(i * 52) % 15000, DWORD(part.size()), part.data()));
        }
        last = part;
        done = true;
    });
    DWORD position = 0;
    int reads = 0;
    // At least one read, however fast the writer is done.
    do {
        EXPECT_TRUE(manager->GetBufferPosition(buffer, &position));
        EXPECT_LT(position, 16000u);
        ++reads;
        std::this_thread::yield();
    } while (!done);
    writer.join();
    EXPECT_GT(reads, 0);
    EXPECT_TRUE(manager->IsBufferPlaying(buffer));
    // The last write is in the buffer.
    LPVOID p1 = nullptr, p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // The last pass, i = 299, wrote the byte 299 - 256 = 43 from 15548 % 15000 = 548 on. That
    // range ends at 1548 without wrapping, so comparing p1 alone is enough.
    ASSERT_EQ(buffer->buffer->Lock(DWORD(299 * 52) % 15000, 1000, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(std::memcmp(p1, last.data(), n1), 0);
    buffer->buffer->Unlock(p1, n1, p2, n2);
    ASSERT_TRUE(manager->StopSound(sound));
}

TEST_F(SoundThreadTest, LibraryOpensOnTheDeviceOpenedAsideAndPlays)
{
    dsstandin::OpenDeviceAside();
    dsstandin::OpenDeviceAside(); // already opening: nothing more
    Open(); // waits for it, probes the devices, then opens one
    Pcm pcm = Square(8000, 22050);
    TSMSOUND* sound = Load(pcm);
    ASSERT_TRUE(manager->PlaySound2D(sound, TSM_BUFFER_LOOP));
    TSMBUFFER* buffer = LastBuffer();
    // The null back end plays in real time: the play cursor moves on.
    DWORD first = 0, position = 0;
    ASSERT_TRUE(manager->GetBufferPosition(buffer, &first));
    // The loop leaves as soon as the cursor differs from its first value; the whole patience is
    // spent only if it never moves.
    auto until = std::chrono::steady_clock::now() + kit::kPatience;
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(manager->GetBufferPosition(buffer, &position));
    } while (position == first && std::chrono::steady_clock::now() < until);
    EXPECT_NE(position, first);
    EXPECT_TRUE(manager->IsBufferPlaying(buffer));
    ASSERT_TRUE(manager->StopSound(sound));
}

TEST_F(SoundThreadTest, ManyBuffersOpenAndCloseWhileTheDeviceFeeds)
{
    Open();
    Pcm pcm = Square(4000, 1000);
    TSMSOUND* sound = Load(pcm);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(manager->PlaySound2D(sound, i % 2 ? TSM_BUFFER_LOOP : 0));
        ASSERT_TRUE(manager->SetBufferPan(LastBuffer(), i * 10 - 100));
    }
    ASSERT_TRUE(manager->FreeSound(sound));
    // Freeing the sound leaves its buffers counted, one for each of the 20 plays.
    EXPECT_EQ(manager->GetBufferCount(), 20u);
    ASSERT_TRUE(manager->Close());
}

// The callbacks reach this through their user pointer, so it has to outlive the stream.
struct Ring {
    Pcm pcm;
    DWORD at = 0;
};
BOOL RingOpen(const char*, DWORD* bytes, DWORD* rate, DWORD* bits, DWORD* channels, void* user)
{
    auto* r = static_cast<Ring*>(user);
    r->at = 0;
    *bytes = DWORD(r->pcm.bytes.size());
    *rate = r->pcm.rate;
    *bits = 16;
    *channels = 1;
    return TRUE;
}
// All or nothing: with 100 bytes held and at = 90, asking for 20 fails and leaves the position
// alone, while asking for 10 succeeds.
BOOL RingRead(void* buffer, DWORD bytes, void* user)
{
    auto* r = static_cast<Ring*>(user);
    if (r->at + bytes > r->pcm.bytes.size())
        return FALSE;
    std::memcpy(buffer, r->pcm.bytes.data() + r->at, bytes);
    r->at += bytes;
    return TRUE;
}
// Origin 1 takes the offset from the start of the data, not from the current place. Other origins
// move nothing and just report the position.
LONG RingSeek(LONG offset, int origin, void* user)
{
    auto* r = static_cast<Ring*>(user);
    if (origin == 1)
        r->at = DWORD(offset);
    return LONG(r->at);
}
BOOL RingClose(void*) { return TRUE; }

TEST_F(SoundThreadTest, StreamRefilledOnTheTimerWhileMainPausesResumesAndReleases)
{
    Open(TSM_OPEN_2D | TSM_OPEN_NO_THREAD | TSM_OPEN_TIMER);
    Ring ring { Ramp(22050 * 4) };
    TSMSTREAM* stream = nullptr;
    ASSERT_TRUE(manager->StreamFile("music", TSM_BUFFER_LOOP, &stream, RingOpen, RingRead, RingSeek, RingClose, &ring))
        << manager->GetErrorText();
    DWORD sent = 0;
    for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(manager->PauseStream(stream));
        EXPECT_TRUE(manager->GetStreamBytesSent(stream, &sent));
        EXPECT_TRUE(manager->ResumeStream(stream));
        std::this_thread::yield();
    }
    EXPECT_TRUE(manager->ReleaseStream(stream));
}

TEST_F(SoundThreadTest, ThreadModeReleaseMidPart)
{
    Open(TSM_OPEN_2D);
    // The passes yield 0, 10, 20, 30 and 40 times, so the release meets the stream at different
    // moments.
    for (int i = 0; i < 5; ++i) {
        Ring ring { Ramp(22050 * 3) };
        TSMSTREAM* stream = nullptr;
        ASSERT_TRUE(manager->StreamFile("voice", 0, &stream, RingOpen, RingRead, RingSeek, RingClose, &ring));
        for (int j = 0; j < i * 10; ++j)
            std::this_thread::yield();
        // The ring dies with this pass, so no callback may still use it once the release returns.
        EXPECT_TRUE(manager->ReleaseStream(stream));
    }
}

} // namespace
