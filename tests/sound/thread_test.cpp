// The sound library with threads: OpenAL's null back end mixes on its own
// thread and the stand-in feeds it from another.
#include "sound_fixture.h"

#include <atomic>
#include <thread>

using namespace soundtest;

namespace {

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
    ASSERT_EQ(buffer->buffer->Lock(DWORD(299 * 52) % 15000, 1000, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(std::memcmp(p1, last.data(), n1), 0);
    buffer->buffer->Unlock(p1, n1, p2, n2);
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
    EXPECT_EQ(manager->GetBufferCount(), 20u);
    ASSERT_TRUE(manager->Close());
}

} // namespace
