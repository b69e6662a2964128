// The library's WAV reader over multimedia file I/O, and "TBFM" names.
#include "sound_fixture.h"

#include "files/Davido.h"
#include "kit/archive_writer.h"
#include "kit/wav_writer.h"
#include "os/mmio.h"
#include "sound/SoundEntries.h"
#include "sound/WaveFile.h"

#include <cstdio>
#include <string>

using namespace soundtest;

namespace {

// Files held in memory behind the "MEMF" procedure: "name.MEMF+wav".
std::vector<uint8_t> g_file;

// Serves one open file at a time from g_file, whatever its name, keeping the read position in the
// lDiskOffset of the MMIOINFO that multimedia I/O passes as the first argument. Messages without a
// case return -1.
LRESULT MemoryProc(LPSTR text, UINT message, LPARAM p1, LPARAM p2)
{
    auto* info = reinterpret_cast<MMIOINFO*>(text);
    switch (message) {
    case MMIOM_OPEN:
        info->lDiskOffset = 0;
        // For an open, p1 is the file name. One containing "missing" gets a nonzero result, which
        // makes the open fail.
        return std::string(reinterpret_cast<const char*>(p1)).find("missing") == std::string::npos ? 0 : 259;
    case MMIOM_READ: {
        // A read near the end is cut short: at offset 90 of 100 bytes, asking for 20 returns 10,
        // and at the end it returns 0. The subtraction needs an offset no larger than the file,
        // which the seek case ensures.
        LONG n = LONG(std::min<size_t>(size_t(p2), g_file.size() - size_t(info->lDiskOffset)));
        std::memcpy(reinterpret_cast<void*>(p1), g_file.data() + info->lDiskOffset, size_t(n));
        info->lDiskOffset += n;
        return n;
    }
    case MMIOM_SEEK: {
        LONG base = p2 == SEEK_SET ? 0 : p2 == SEEK_CUR ? info->lDiskOffset : LONG(g_file.size());
        LONG at = base + LONG(p1);
        // Seeking exactly to the end is allowed. A refused seek leaves the offset as it was.
        if (at < 0 || size_t(at) > g_file.size())
            return -1;
        return info->lDiskOffset = at;
    }
    case MMIOM_CLOSE:
        return 0;
    }
    return -1;
}

class SoundWaveTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        // Multimedia I/O picks the procedure by the four letters before the "+", so names such as
        // "door.MEMF+wav" arrive at MemoryProc.
        mmioInstallIOProcA(mmioFOURCC('M', 'E', 'M', 'F'), MemoryProc, MMIO_INSTALLPROC);
    }
    void TearDown() override
    {
        mmioInstallIOProcA(mmioFOURCC('M', 'E', 'M', 'F'), MemoryProc, MMIO_REMOVEPROC);
        SoundTest::TearDown();
    }
};

TEST_F(SoundWaveTest, LoadsWaveFilesOfEveryLayout)
{
    Open();
    Pcm ramp = Ramp(3000);
    struct Case {
        const char* what;
        kit::WavOptions options;
        bool ok;
    };
    const Case cases[] = {
        { "plain", {}, true },
        { "extended fmt, rest skipped", { 22, 0, false, 0 }, true },
        { "fmt longer than the format area, odd", { 0, 41, false, 0 }, true },
        { "a padded chunk before the data", { 0, 0, true, 0 }, true },
        { "fmt under 16 bytes", { 0, 14, false, 0 }, false },
        { "data past the end of the file", { 0, 0, false, 10 }, false },
    };
    for (const Case& c : cases) {
        // Must be replaced before the load, as MemoryProc reads whatever g_file holds at that
        // moment.
        g_file = kit::WavFile(22050, 16, 1, ramp.bytes, c.options);
        sounds.push_back(std::make_unique<TSMSOUND>());
        TSMSOUND* sound = sounds.back().get();
        EXPECT_EQ(manager->LoadWaveFile("sfx\\door.MEMF+wav", sound, 0), c.ok ? TRUE : FALSE) << c.what;
        if (!c.ok) {
            EXPECT_EQ(manager->GetLastError(), TSMERR_USERINFO) << c.what;
            EXPECT_EQ(sound->size, 0u);
            continue;
        }
        ASSERT_EQ(sound->desc.dwBufferBytes, ramp.bytes.size()) << c.what;
        EXPECT_EQ(std::memcmp(sound->data, ramp.bytes.data(), ramp.bytes.size()), 0) << c.what;
        EXPECT_EQ(sound->desc.lpwfxFormat->nSamplesPerSec, 22050u);
        EXPECT_TRUE(sound->flags & TSM_SOUND_OWNS_USER);
    }
    TSMSOUND missing;
    EXPECT_FALSE(manager->LoadWaveFile("missing.MEMF+wav", &missing, 0));
    // MemoryProc is installed for MEMF only, so this name never reaches it; the load above fails
    // inside it.
    EXPECT_FALSE(manager->LoadWaveFile("nothing.XXXX+wav", &missing, 0));
}

TEST_F(SoundWaveTest, StreamsAWaveFile)
{
    kit::FakeTime clock;
    COsTimeSource* previous = OsSetTimeSource(&clock);
    // With no thread opened, the test itself drives the stream through PollNotifications, on a
    // clock that moves only when advanced.
    Open(TSM_OPEN_2D | TSM_OPEN_NO_THREAD);
    Pcm ramp = Ramp(50000);
    g_file = kit::WavFile(22050, 16, 1, ramp.bytes, { 0, 0, true, 0 });
    TSMSTREAM* stream = nullptr;
    ASSERT_TRUE(manager->StreamWaveFile("music.MEMF+wav", 0, &stream)) << manager->GetErrorText();
    EXPECT_TRUE(stream->flags & TSM_STREAM_OWNS_USER);
    // The samples start at byte 58: 12 for the RIFF header, 24 for the fmt chunk, 14 for the extra
    // chunk with its padding and 8 for the data chunk's header.
    EXPECT_EQ(stream->dataStart, 12u + 24u + 14u + 8u);
    manager->PollNotifications();
    std::vector<float> mix;
    // 200 steps of 256 frames make 51200, enough to cover the 50000 frames compared below.
    for (int step = 0; step < 200; ++step) {
        auto part = dsstandin::Render(256);
        mix.insert(mix.end(), part.begin(), part.end());
        clock.Advance(6);
        manager->PollNotifications();
    }
    // The mix interleaves two channels, so f * 2 is the first channel of frame f, and 32768 scales
    // it back to 16-bit values. The ramp restarts at 30000: frame 30001 holds 1.
    for (size_t f = 0; f < 50000; ++f)
        ASSERT_EQ(mix[f * 2] * 32768.0f, float(f % 30000)) << f;
    ASSERT_TRUE(manager->ReleaseStream(stream));
    // The clock is a local, so the earlier time source has to be back before the test returns.
    OsSetTimeSource(previous);
}

TEST_F(SoundWaveTest, WaveInAnArchiveLoadsByteExactThroughTheBigFileProcedure)
{
    Open();
    Pcm ramp = Ramp(4000);
    std::vector<uint8_t> wav = kit::WavFile(22050, 16, 1, ramp.bytes, { 2, 0, true, 0 });
    kit::TempFolder temp;
    kit::ArchiveWriter writer;
    writer.AddFile("Sfx\\Door.wav", kit::Bytes(wav.begin(), wav.end()));
    writer.AddFile("Sfx\\Packed.wav", kit::Bytes(wav.begin(), wav.end()), true);
    std::string path = temp.Make("sound.bf");
    ASSERT_TRUE(writer.WriteTo(path));
    CBigFileManager archive { 16 };
    archive.Init(DAVIDO_VERSION);
    ASSERT_EQ(archive.Mount(path.c_str(), 0), 1);
    manager->SetBigFileManager(&archive);
    // The case differs from the names added above, so this also checks that lookup ignores it, for
    // a plain and a packed entry.
    for (const char* name : { "sfx\\door.wav", "SFX\\PACKED.WAV" }) {
        sounds.push_back(std::make_unique<TSMSOUND>());
        TSMSOUND* sound = sounds.back().get();
        ASSERT_TRUE(manager->LoadWaveFile(name, sound, 0)) << name << " " << manager->GetErrorText();
        ASSERT_EQ(sound->desc.dwBufferBytes, ramp.bytes.size());
        EXPECT_EQ(std::memcmp(sound->data, ramp.bytes.data(), ramp.bytes.size()), 0) << name;
        ASSERT_TRUE(manager->PlaySound2D(sound, 0));
    }
    // Deferred data is read again at each play, through the archive manager of the first open.
    sounds.push_back(std::make_unique<TSMSOUND>());
    TSMSOUND* later = sounds.back().get();
    ASSERT_TRUE(manager->LoadWaveFile("sfx\\door.wav", later, TSM_SOUND_DEFERRED));
    // Cleared before the play, so the data can't come through the manager's current setting.
    manager->SetBigFileManager(nullptr);
    // Both earlier sounds were started in the loop and would otherwise add to the mix checked
    // below.
    manager->StopSound(sounds[0].get());
    manager->StopSound(sounds[1].get());
    ASSERT_TRUE(manager->PlaySound2D(later, 0)) << manager->GetErrorText();
    auto mix = dsstandin::Render(3000);
    // Frame 2999 of the ramp holds 2999, so an exact match means the deferred data was read and
    // nothing else is sounding.
    EXPECT_EQ(mix[2 * 2999] * 32768.0f, 2999.0f);
    manager->SetBigFileManager(&archive);
    TSMSOUND missing;
    EXPECT_FALSE(manager->LoadWaveFile("sfx\\none.wav", &missing, 0));
    // The archive is destroyed when the test returns, while the fixture's sound manager lives on,
    // so the pointer is dropped first.
    manager->SetBigFileManager(nullptr);
}

TEST_F(SoundWaveTest, BigFileNames)
{
    manager = std::make_unique<CSoundManager>();
    char name[64];
    manager->MakeBigFileName("sfx\\door.wav", name, sizeof name);
    EXPECT_STREQ(name, "sfx\\door.wav");
    // Any non-null pointer will do, as only its presence matters for the name; it must never be
    // followed.
    manager->SetBigFileManager(reinterpret_cast<CBigFileManager*>(uintptr_t(16)));
    manager->MakeBigFileName("sfx\\door.wav", name, sizeof name);
    // The code goes in before the extension, joined by "+", the form by which multimedia I/O finds
    // the procedure.
    EXPECT_STREQ(name, "sfx\\door.TBFM+wav");
    manager->SetBigFileManager(nullptr);
    // MMIO_FINDPROC only looks the procedure up. It is still installed after the archive manager
    // has been cleared.
    EXPECT_EQ(mmioInstallIOProcA(kTsmBigFileCode, nullptr, MMIO_FINDPROC), TsmBigFileProc);
}

} // namespace
