// The sound library's manager, devices, errors and sound records.
#include "sound_fixture.h"

#include "os/msgbox.h"

#include <string>

using namespace soundtest;

namespace {

// Attenuation is in hundredths of a decibel, 2000 * log10(volume / 100): 10 gives -2000 and 50
// gives -602. Zero has no logarithm and takes the floor of -10000, as negative volumes do; volumes
// above the range are held at 0.
TEST(SoundLibraryConversions, VolumeToAttenuation)
{
    struct Case {
        LONG volume;
        LONG expected;
    };
    for (Case c : { Case { 0, -10000 }, { 1, -4000 }, { 10, -2000 }, { 50, -602 }, { 100, 0 }, { -5, -10000 },
                    { 150, 0 } })
        EXPECT_EQ(CSoundManager::VolumeToAttenuation(0, 100, c.volume), c.expected) << c.volume;
}

// A DirectSound failure carries its result code in hex after the text, while a number without a
// text gives "Undefined error." and drops the detail. The number is padded to four columns, hence
// the extra blanks before 0.
TEST(SoundLibraryErrors, FormatErrorText)
{
    EXPECT_STREQ(CSoundManager::FormatErrorText(-1230, 0x8878001E), "SoundManager Error -1230\tset pan failed (8878001e).");
    EXPECT_STREQ(CSoundManager::FormatErrorText(-1360, 3), "SoundManager Error -1360\tUndefined error.");
    EXPECT_STREQ(CSoundManager::FormatErrorText(-1090, 3), "SoundManager Error -1090\tUndefined error.");
    EXPECT_STREQ(CSoundManager::FormatErrorText(-1060, 7), "SoundManager Error -1060\tSound manager not opened");
    EXPECT_STREQ(CSoundManager::FormatErrorText(0, 0), "SoundManager Error    0\tUndefined error.");
}

class SoundLibraryTest : public SoundTest { };

// Builds the manager itself, because the checks need one that is initialised but not yet opened.
TEST_F(SoundLibraryTest, OpenRefusesBadFlagsAndASecondOpen)
{
    manager = std::make_unique<CSoundManager>();
    ASSERT_TRUE(manager->Initialize(kTsmHeaderVersion, 0));
    for (DWORD flags : { 0u, 3u }) {
        EXPECT_FALSE(manager->Open(TestWindow(), manager->GetDevice(0), flags));
        EXPECT_EQ(manager->GetLastError(), TSMERR_BADARG);
        // A refusal leaves the manager closed, so the good open that follows can use the same
        // object.
        EXPECT_EQ(manager->IsOpened(), 0u);
    }
    ASSERT_TRUE(manager->Open(TestWindow(), manager->GetDevice(0), TSM_OPEN_2D));
    // The refused second open must not disturb the first: exactly one Close succeeds afterwards.
    EXPECT_FALSE(manager->Open(TestWindow(), manager->GetDevice(0), TSM_OPEN_2D));
    EXPECT_EQ(manager->GetLastError(), TSMERR_ALREADYOPENED);
    EXPECT_TRUE(manager->Close());
    EXPECT_FALSE(manager->Close());
    EXPECT_EQ(manager->GetLastError(), TSMERR_NOTOPENED_CLOSE);
}

TEST_F(SoundLibraryTest, OpenWithoutWindowFailsClosed)
{
    manager = std::make_unique<CSoundManager>();
    ASSERT_TRUE(manager->Initialize(kTsmHeaderVersion, 0));
    EXPECT_FALSE(manager->Open(nullptr, manager->GetDevice(0), TSM_OPEN_2D));
    EXPECT_EQ(manager->GetLastError(), TSMERR_BADARG);
    EXPECT_EQ(manager->IsOpened(), 0u);
    // The window is refused without leaving a DirectSound object behind.
    EXPECT_EQ(manager->GetDirectSound(), nullptr);
}

// The message box sink is a plain function that receives just the text, so what it collects has to
// live outside the test and be emptied before use.
std::string g_boxes;
void CollectBox(const char* line) { g_boxes += line; }

TEST_F(SoundLibraryTest, InitializeWarnsOfAnotherVersionAndSkipsFailingDevices)
{
    g_boxes.clear();
    SetMessageBoxSink(CollectBox);
    // Makes the primary driver fail to open. It is left out of the list and the next device moves
    // up to index 0, so indices count the usable devices.
    dxstandin::FailCall("DirectSoundCreate", DSERR_NODRIVER);
    COsDebugCapture trace;
    manager = std::make_unique<CSoundManager>();
    manager->SetTrace(1);
    // A different header version brings up the warning box but does not make the initialisation
    // fail.
    EXPECT_TRUE(manager->Initialize(110000, 0));
    SetMessageBoxSink(nullptr);
    EXPECT_NE(g_boxes.find("DOZODAD reports to be at version 110008\nand LIBRARY indicates version 110000."),
              std::string::npos) << g_boxes;
    EXPECT_NE(g_boxes.find("WARNING..."), std::string::npos);
    EXPECT_NE(trace.Text().find("Skipping device 0 : Primary Sound Driver. Can't initializing it..."),
              std::string::npos) << trace.Text();
    ASSERT_EQ(manager->GetDeviceCount(), 1u);
    EXPECT_STREQ(manager->GetDevice(0)->description, "OpenAL Soft");
    ASSERT_NE(manager->GetDevice(0)->caps, nullptr);
    EXPECT_EQ(manager->GetDevice(0)->caps->dwMaxHwMixingAllBuffers, 64u);
    EXPECT_EQ(manager->GetDevice(0)->speakerConfig, DSSPEAKER_STEREO);
    EXPECT_EQ(manager->GetDevice(-1), nullptr);
    EXPECT_EQ(manager->GetDevice(1), nullptr);
    // Neither the skipped device nor the indices out of range leave an error behind.
    EXPECT_EQ(manager->GetLastError(), 0);
    EXPECT_STREQ(manager->GetVersionText(), "Tarn Sound Library Version 1.10.0 (DX8 SDK compiled)");
}

TEST_F(SoundLibraryTest, FileVersionChecks)
{
    struct Case {
        const char* version; // null: no entry
        int error;
        DWORD detail;
    };
    const Case cases[] = {
        { "4.09.00.0904", 0, 0 }, { "5.1", 0, 0 },      { nullptr, TSMERR_NODSOUND, 0 },
        { "", TSMERR_NODSOUND, 0 }, { "7", TSMERR_VERSIONDETAIL, 1 }, { "3.9.1.1", TSMERR_DSVERSION, 0 },
        { "4.04.1", TSMERR_DSVERSION, 4 },
    };
    for (const Case& c : cases) {
        auto& versions = dsstandin::GetMachine().fileVersions;
        // Erased first so that the null case really has no entry, whatever the case before it
        // stored.
        versions.erase("dsound.dll");
        if (c.version)
            versions["dsound.dll"] = c.version;
        // A new library for each case keeps an earlier error from being read as this one's.
        CSoundManager library;
        EXPECT_EQ(library.Initialize(kTsmHeaderVersion, 1), c.error == 0) << (c.version ? c.version : "none");
        EXPECT_EQ(library.GetLastError(), c.error);
        if (c.error) {
            std::string text = library.GetErrorText();
            EXPECT_NE(text.find("(" + std::to_string(c.detail) + ")."), std::string::npos) << text;
        }
    }
    // The loop ends with the refused "4.04.1" in place, so a good version is needed before the
    // text and the numbers can be read back.
    dsstandin::GetMachine().fileVersions["dsound.dll"] = "5.1";
    CSoundManager library;
    ASSERT_TRUE(library.Initialize(kTsmHeaderVersion, 1));
    EXPECT_STREQ(library.GetDirectSoundVersionText(), "5.1");
    EXPECT_EQ(library.GetDirectSoundVersion()[0], 5u);
    EXPECT_EQ(library.GetDirectSoundVersion()[1], 1u);
}

// The open succeeds and the read fails, so the load must undo its own work: the record is left
// without size, data or name, and the source is closed exactly once.
TEST_F(SoundLibraryTest, FailingReadLeavesNothingHeld)
{
    Open();
    Pcm pcm = Square(1000, 1000);
    pcm.failRead = true;
    TSMSOUND sound;
    EXPECT_FALSE(manager->LoadSoundUser("bad", &sound, PcmOpen, PcmRead, PcmClose, &pcm, 0));
    EXPECT_EQ(manager->GetLastError(), TSMERR_USERREAD);
    EXPECT_EQ(sound.size, 0u);
    EXPECT_EQ(sound.data, nullptr);
    EXPECT_EQ(sound.name, nullptr);
    EXPECT_EQ(pcm.closes, 1);
}

TEST_F(SoundLibraryTest, UnallocatableSizeFailsWithoutThrowing)
{
    Open();
    Pcm pcm = Square(10, 1000);
    // A static member of a local struct converts to the plain function pointer the loader takes
    // and needs no captures.
    struct Huge {
        static BOOL Open(const char*, DWORD* bytes, DWORD* rate, DWORD* bits, DWORD* channels, void*)
        {
            *bytes = 0xFFFFFFF8u;
            *rate = 22050;
            *bits = 16;
            *channels = 2;
            return TRUE;
        }
    };
    TSMSOUND sound;
    EXPECT_FALSE(manager->LoadSoundUser("huge", &sound, Huge::Open, PcmRead, PcmClose, &pcm, 0));
    EXPECT_EQ(manager->GetLastError(), TSMERR_ALLOC);
    EXPECT_EQ(sound.size, 0u);
}

TEST_F(SoundLibraryTest, LoadRefusesMissingArguments)
{
    Open();
    Pcm pcm = Square(10, 1000);
    TSMSOUND sound;
    struct Case {
        const char* name;
        TSMOpenProc open;
        TSMReadProc read;
        TSMCloseProc close;
        DWORD detail;
    };
    // Leaves out one argument at a time, so a check that covers just some of them fails on its own
    // row.
    for (Case c : { Case { nullptr, PcmOpen, PcmRead, PcmClose, 1 }, { "x", nullptr, PcmRead, PcmClose, 3 },
                    { "x", PcmOpen, nullptr, PcmClose, 4 }, { "x", PcmOpen, PcmRead, nullptr, 5 } }) {
        EXPECT_FALSE(manager->LoadSoundUser(c.name, &sound, c.open, c.read, c.close, &pcm, 0));
        EXPECT_EQ(manager->GetLastError(), TSMERR_BADARG);
        EXPECT_EQ(std::string(manager->GetErrorText()), "SoundManager Error -1360\tUndefined error.");
    }
}

TEST_F(SoundLibraryTest, DeferredSoundReadsAtEachUpload)
{
    Open();
    Pcm pcm = Square(2000, 1000);
    // Kept in the fixture's list so that the record outlives the test body instead of going out of
    // scope while the manager still exists.
    sounds.push_back(std::make_unique<TSMSOUND>());
    TSMSOUND* sound = sounds.back().get();
    ASSERT_TRUE(manager->LoadSoundUser("later", sound, PcmOpen, PcmRead, PcmClose, &pcm, TSM_SOUND_DEFERRED));
    EXPECT_EQ(sound->data, nullptr);
    // A deferred load opens the source once but keeps no samples. Playing opens it a second time
    // to fill the buffer, and the record's data stays null even then.
    EXPECT_EQ(pcm.opens, 1);
    ASSERT_TRUE(manager->PlaySound2D(sound, 0));
    EXPECT_EQ(pcm.opens, 2);
    EXPECT_EQ(sound->data, nullptr);
    auto mix = dsstandin::Render(64);
    // The square wave's amplitude of 1000 comes out as 1000 / 32768, about 0.03, so the late read
    // delivers the samples at full volume.
    EXPECT_NEAR(Peak(mix, 0), 1000 / 32768.0f, 1e-4);
}

} // namespace
