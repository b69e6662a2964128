// The game's streams with threads: an APC and an Ogg stream of one archive
// refilled on the notification timers while the main thread reads another
// entry of the same archive. The loopback device moves the play cursors as the
// test renders; the timers fire on their threads as the test moves its clock.
#include "sound_fixture.h"

#include "kit/eventually.h"
#include "kit/ogg_writer.h"
#include "kit/reader_files.h"
#include "sound/Adpcm.h"
#include "sound/Sound.h"

#include <thread>

using namespace soundtest;

namespace {

TEST(CSoundThreadTest, ApcAndOggStreamsOfOneArchiveWhileMainReadsAnotherEntry)
{
    dxstandin::Reset();
    dsstandin::Reset();
    dsstandin::GetMachine().output = dsstandin::Output::Loopback;
    kit::FakeTime clock { 1000 };
    COsTimeSource* previous = OsSetTimeSource(&clock);
    ASSERT_EQ(AdpcmInit(kAdpcmMagic), 0);
    std::vector<int16_t> tone = kit::OggTone(22050 * 3, 2);
    uint32_t pcmBytes = uint32_t(tone.size() * 2), size = 0;
    AdpcmGetEncodedSize(pcmBytes, &size, 1);
    std::vector<uint8_t> apc(size);
    ASSERT_EQ(AdpcmEncode(tone.data(), pcmBytes, apc.data(), size, 22050, 1), 0);
    std::vector<uint8_t> other(200000);
    for (size_t i = 0; i < other.size(); ++i)
        other[i] = uint8_t(i * 7);
    CReaderFiles files;
    files.AddEntry("voice\\line.apc", apc);
    files.AddEntry("music\\theme.ogg", kit::OggFile(22050, 2, tone), true);
    files.AddEntry("data\\other.bin", other, true);
    files.Mount();
    SoundSetFileManager(&files.Files());
    {
        CSoundManager library;
        ASSERT_TRUE(library.Initialize(kTsmHeaderVersion, 0));
        ASSERT_TRUE(library.Open(TestWindow(), library.GetDevice(0), TSM_OPEN_2D | TSM_OPEN_NO_THREAD | TSM_OPEN_TIMER));
        CSound voice, music;
        ASSERT_TRUE(voice.CreateStream("voice\\line.apc", 1, true, &library));
        ASSERT_TRUE(music.CreateStream("music\\theme.ogg", 2, true, &library));
        ASSERT_TRUE(voice.Play(0)) << library.GetErrorText();
        ASSERT_TRUE(music.Play(0)) << library.GetErrorText();
        CFileManager& manager = files.Files();
        DWORD startVoice = 0, startMusic = 0;
        library.GetStreamBytesSent(voice.GetStreamHandle(), &startVoice);
        library.GetStreamBytesSent(music.GetStreamHandle(), &startMusic);
        DWORD sentVoice = startVoice, sentMusic = startMusic;
        std::vector<uint8_t> read(other.size());
        // Until both streams have refilled a part, the other entry read whole meanwhile.
        EXPECT_TRUE(kit::Eventually([&] {
            dsstandin::Render(256);
            clock.Advance(6);
            int handle = 0;
            if (!manager.Open(&handle, "data\\other.bin", "rb")) {
                ADD_FAILURE() << "data\\other.bin does not open";
                return true;
            }
            EXPECT_EQ(manager.Read(handle, read.data(), DWORD(read.size())), read.size());
            manager.Close(handle);
            EXPECT_EQ(read, other);
            library.GetStreamBytesSent(voice.GetStreamHandle(), &sentVoice);
            library.GetStreamBytesSent(music.GetStreamHandle(), &sentMusic);
            return sentVoice != startVoice && sentMusic != startMusic;
        }));
        EXPECT_NE(sentVoice, startVoice);
        EXPECT_NE(sentMusic, startMusic);
        EXPECT_TRUE(voice.Stop());
        EXPECT_TRUE(music.Stop());
    }
    SoundSetFileManager(nullptr);
    OsSetTimeSource(previous);
    dsstandin::Reset();
    dxstandin::Reset();
}

} // namespace
