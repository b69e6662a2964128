// The game's sound managers and the sound start-up, on the loopback device under
// the test clock: fades, loops and ends told to scripts that record their
// SoundNotify calls, class volumes, the listener on the panorama camera, the
// configured mixing mode and the system mixer lines saved and put back.
#include "sound_fixture.h"
#include "kit/current_scene.h"

#include "core/Core.h"
#include "core/Interface.h"
#include "core/Scene.h"
#include "kit/reader_files.h"
#include "kit/wav_writer.h"
#include "log/Log.h"
#include "math3d/Frame.h"
#include "math3d/Quaternion.h"
#include "os/mixerstandin.h"
#include "script/ScriptManager.h"
#include "sound/Adpcm.h"
#include "sound/SoundManagerEx.h"
#include "sound/SoundStart.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

using namespace soundtest;

namespace {

// Answers what the script manager asks of its host. The file manager pointer is null until SetUp
// fills it, which must happen before the script manager is created.
struct ScriptHost : CScriptHost {
    CFileManager* files = nullptr;
    bool IsDevelopmentMode() override { return true; }
    bool IsDebuggerOn() override { return false; }
    HWND GetMainWindow() override { return TestWindow(); }
    CFileManager* GetFileManager() override { return files; }
    void OnAction(DWORD, const char*, const char*, uintptr_t, DWORD) override { }
    const char* GetItemName(CItem*) override { return nullptr; }
};

// Opens the inherited configuration path to the tests, so that the sound start-up reads the file
// written by Config().
class TestCore : public CCore {
public:
    void SetConfigFile(const std::string& file) { m_configFile = file; }
};

// Lets a test choose the script that the current interface stands for, or none.
class TestInterface : public CInterface {
public:
    void SetScriptHandle(uint32_t handle) { m_scriptHandle = handle; }
};

// A script that writes each SoundNotify into its global `trace<NAME>`.
std::string Recorder(const std::string& table)
{
    // An entry reads name, loop flag and end flag together, then the class. "trois 10 2;" is a
    // loop of the class 2 sound "trois", and "trois 01 2;" is its end. Entries pile up, so
    // expected traces contain what earlier steps wrote.
    return table + " = {}\ntrace" + table + " = ''\nfunction " + table + ".Initialize() end\nfunction " + table
        + ".UnInitialize() end\nfunction " + table + ".SoundNotify(s, l, e, k) trace" + table + " = trace" + table
        + " .. s .. ' ' .. l .. e .. ' ' .. k .. ';' end\n";
}

// A mono 16-bit WAV of `frames` frames at constant amplitude `level`.
std::vector<uint8_t> ToneWav(DWORD frames, int16_t level = 8000)
{
    return kit::WavFile(22050, 16, 1, Square(frames, level).bytes);
}

// The listener camera is given as a function without captures, so the frame it returns must be
// global. The frames are locals of the tests, which therefore set this back to null before they
// end.
C3DFrame* g_camera = nullptr;

// Sets up the core, the script manager, the file tree and the sound library around one
// CSoundManagerEx. Much of this is global (the core instance, g_SoundLibrary, the class volumes,
// the mixer devices), so it is reset on both sides of a test, and a new global that tests change
// needs the same treatment.
class ManagerTest : public SoundClockTest {
protected:
    void SetUp() override
    {
        SoundClockTest::SetUp();
        mixerstandin::Reset();
        CSound::ResetClassVolumes();
        SoundSetFileManager(&files.Files());
        // At 22050 Hz, 1000 frames end within one default Play of 2048, so a single Frame reaches
        // the end of this sound. The long one lasts about 1.8 seconds and outlives the short
        // renders.
        files.AddLoose("wav\\short.wav", ToneWav(1000));
        files.AddLoose("wav\\long.wav", ToneWav(40000));
        files.AddLoose("scp\\Owner.scp", Bytes(Recorder("OWNER")));
        files.AddLoose("scp\\Screen.scp", Bytes(Recorder("SCREEN")));
        SetLogSwitch(true);
        core = new TestCore;
        CCore::SetInstance(core);
        core->SetConfigFile(files.Base() + "/config.ini");
        host.files = &files.Files();
        // The host goes in before Create, and the core with its configuration path before
        // StaticInitialize, which takes the mixing mode from that file.
        core->GetScriptManager()->SetHost(&host);
        ASSERT_TRUE(core->GetScriptManager()->Create(nullptr));
        SoundLibraryReset();
        ASSERT_TRUE(CSoundManagerEx::StaticInitialize(TestWindow())) << log.Text();
        manager = std::make_unique<CSoundManagerEx>();
        // Start-up messages are dropped, so a test can compare the whole log with an exact text.
        log.Clear();
    }
    void TearDown() override
    {
        // The managers and their sounds go before the library they play through is reset.
        others.clear();
        manager.reset();
        SoundLibraryReset();
        CSoundManagerEx::SetListenerCamera(nullptr);
        if (screen) {
            screen->SetScriptHandle(SCRIPT_NO_HANDLE);
            // The core holds a bare pointer to the screen, so it is cleared before the object is
            // freed.
            core->SetCurInterface(nullptr);
            screen.reset();
        }
        kit::LeaveScene(core);
        core->GetScriptManager()->Destroy();
        CCore::SetInstance(nullptr);
        SetLogSwitch(false);
        SoundSetFileManager(nullptr);
        CSound::ResetClassVolumes();
        mixerstandin::Reset();
        SoundClockTest::TearDown();
    }

    static std::vector<uint8_t> Bytes(const std::string& text) { return { text.begin(), text.end() }; }

    // A sound of the long tone, loaded now.
    void Make(const char* name, int soundClass, int autoDestroy)
    {
        ASSERT_TRUE(manager->CreateSound(name, "wav\\long.wav", soundClass, autoDestroy, 1));
    }
    // The manager tells the recording script "OWNER".
    void TellOwner() { manager->SetNotifyScript(Script("scp\\Owner.scp")); }

    // Loads a script under a new handle, so two loads do not share one. On failure the log is
    // printed, because the return value is the handle either way.
    uint32_t Script(const char* file)
    {
        DWORD handle = CScriptManager::NewScriptHandle();
        EXPECT_TRUE(core->GetScriptManager()->CreateScript(nullptr, handle, file)) << log.Text();
        return handle;
    }
    std::string Trace(const char* table)
    {
        DWORD type = 0;
        ScriptValue value {};
        std::string name = std::string("trace") + table;
        EXPECT_TRUE(core->GetScriptManager()->GetValueWithName(name.c_str(), &type, &value));
        // Anything but a string gives "?", which matches no expected trace, so a missing or
        // overwritten global cannot pass for an empty one.
        return type == SCRIPT_VALUE_STRING ? value.text : "?";
    }
    // The current interface with a script of its own.
    void Screen(uint32_t handle)
    {
        // The fixture owns the screen and the core merely points to it. A later call replaces the
        // object, so handles are better changed on the existing one.
        screen = std::make_unique<TestInterface>();
        screen->SetScriptHandle(handle);
        core->SetCurInterface(screen.get());
    }
    // Plays the loopback mix past the end of a short sound.
    std::vector<float> Play(DWORD frames = 2048) { return dsstandin::Render(frames); }
    // One frame: the mix goes on, then the manager's update at time `ms`.
    void Frame(uint32_t ms, DWORD frames = 2048)
    {
        // The mix has to advance before the update: a sound that runs out in these frames is then
        // found ended by the update that follows.
        Play(frames);
        manager->Update(ms);
    }
    void Config(const char* text)
    {
        // The temporary stream closes at the end of the statement, so the text is on disk when the
        // next StaticInitialize reads it. A library already open does not change.
        std::ofstream(files.Base() + "/config.ini") << text;
    }
    int Count(const std::string& text) const
    {
        std::string all = log.Text();
        int n = 0;
        // Moves on by one character after a match, so overlapping occurrences would be counted
        // too.
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++n;
        return n;
    }

    CReaderFiles files;
    ScriptHost host;
    TestCore* core = nullptr;
    std::unique_ptr<TestInterface> screen;
    std::unique_ptr<CSoundManagerEx> manager;
    std::vector<std::unique_ptr<CSoundManagerEx>> others;
    COsDebugCapture log;
};

// ---- sounds by name ----

TEST_F(ManagerTest, CreateSoundWithAPresentNameLeavesTheSoundAlone)
{
    Make("porte", 0, 0);
    CSound* first = manager->GetNameSnd("porte");
    // A name already taken is refused quietly. The first sound keeps its file and class, and
    // callers learn of it from the return value alone, since nothing is logged.
    EXPECT_FALSE(manager->CreateSound("porte", "wav\\short.wav", 1, 1, 1));
    EXPECT_EQ(manager->GetNameSnd("porte"), first);
    EXPECT_EQ(first->GetFileName(), "wav\\long.wav");
    EXPECT_EQ(first->GetClass(), 0u);
    EXPECT_EQ(log.Text(), "");
}

TEST_F(ManagerTest, RefusedArgumentsSayWhichMethod)
{
    // The limit itself is already too long; the longest name accepted has kMaxName - 1 characters
    // and is tried at the end.
    std::string longName(CSoundManagerEx::kMaxName, 'a');
    std::string longest(CSoundManagerEx::kMaxName - 1, 'b');
    struct Case {
        const char* what;
        // A refusal must come out as false. The getters signal failure by value, -1 for the volume
        // and 0 for the panning, so their lambdas compare with that value.
        std::function<bool()> call;
        const char* line;
    };
    const Case cases[] = {
        { "null name", [&] { return manager->CreateSound(nullptr, "wav\\short.wav", 0, 1, 0); },
            "Erreur( CSoundManagerEx \\ CreateSound ) : Argument invalide !\n" },
        { "260 characters", [&] { return manager->CreateSound(longName.c_str(), "wav\\short.wav", 0, 1, 0); },
            "Erreur( CSoundManagerEx \\ CreateSound ) : Argument invalide !\n" },
        { "empty stream file", [&] { return manager->CreateStream("s", "", 0, 1); },
            "Erreur( CSoundManagerEx \\ CreateStream ) : Argument invalide !\n" },
        { "destroy null", [&] { return manager->DestroySound(nullptr); },
            "Erreur( CSoundManagerEx \\ DestroySound ) : Argument invalide( ptr ) !\n" },
        { "destroy empty", [&] { return manager->DestroySound(""); },
            "Erreur( CSoundManagerEx \\ DestroySound ) : Argument invalide( vide ) !\n" },
        { "stop 260", [&] { return manager->StopSound(longName.c_str()); },
            "Erreur( CSoundManagerEx \\ StopSound ) : Argument invalide !\n" },
        { "play absent", [&] { return manager->PlaySound("absent", 1); },
            "Erreur( CSoundManagerEx \\ GetNameSnd ) : Son introuvable !\n" },
        { "volume absent", [&] { return manager->GetSoundVolume("absent") != -1; },
            "Erreur( CSoundManagerEx \\ GetNameSnd ) : Son introuvable !\n" },
        { "pan absent", [&] { return manager->GetSoundPanning("absent") != 0; },
            "Erreur( CSoundManagerEx \\ GetNameSnd ) : Son introuvable !\n" },
        { "fade in backwards", [&] { return manager->FadeInSound("x", 100, 80, 20, 1); },
            "Erreur( CSoundManagerEx \\ FadeInSound ) : Le volume initial doit \xeatre inf\xe9rieur au volume final !\n" },
        { "fade out backwards (named FadeInSound)", [&] { return manager->FadeOutSound("x", 100, 20, 80); },
            "Erreur( CSoundManagerEx \\ FadeInSound ) : Le volume initial doit \xeatre sup\xe9rieur au volume final !\n" },
        { "sfx 101", [&] { return manager->SetSfxVolume(101.0f); },
            "Erreur( CSoundManagerEx \\ SetSfxVolume ) : Argument invalide !\n" },
        { "voice -1", [&] { return manager->SetVoiceVolume(-1.0f); },
            "Erreur( CSoundManagerEx \\ SetVoiceVolume ) : Argument invalide !\n" },
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the comparison covers the whole log: one line and nothing
        // beside it.
        log.Clear();
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(log.Text(), c.line) << c.what;
    }
    // The longest name a sound may have.
    log.Clear();
    EXPECT_TRUE(manager->CreateSound(longest.c_str(), "wav\\short.wav", 0, 1, 0));
    EXPECT_TRUE(manager->DestroySound(longest.c_str()));
    // Destroying an unknown name fails without a message, while playing or querying one logs "Son
    // introuvable".
    EXPECT_FALSE(manager->DestroySound("absent"));
    EXPECT_EQ(log.Text(), "");
    // The refused volume of 101 has not replaced the old value.
    EXPECT_DOUBLE_EQ(CSoundManagerEx::GetSfxVolume(), 100.0);
}

// A sound whose file cannot be read is said once per name in its manager, however
// often it is made or played again there; another name, or the same name in another
// manager (another place's), is said once too, and playing the missing name says
// nothing more.
TEST_F(ManagerTest, AMissingSoundIsSaidOncePerNameInItsManager)
{
    manager->CreateStream("musique", "ogg\\absent.ogg", 0, 1); // a stream opens its file as it plays
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(manager->CreateSound("horloge", "wav\\absent.wav", 0, 0, 1));
        EXPECT_FALSE(manager->PlaySound("horloge", 1));
        EXPECT_FALSE(manager->PlaySound("musique", 1));
    }
    others.push_back(std::make_unique<CSoundManagerEx>());
    EXPECT_FALSE(others.back()->CreateSound("horloge", "wav\\absent.wav", 0, 0, 1));
    // One line for "horloge" and one for "musique" in the first manager, and one more for
    // "horloge" in the second: 3, although the loop tries each name three times.
    EXPECT_EQ(Count("ne peut \xeatre lu"), 3) << log.Text();
    EXPECT_EQ(Count("le son horloge (wav\\absent.wav) ne peut"), 2) << log.Text();
    EXPECT_EQ(Count("le son musique (ogg\\absent.ogg) ne peut"), 1) << log.Text();
    // The failed name stays known as missing, so playing it does not end in the message for an
    // unknown sound.
    EXPECT_EQ(Count("Son introuvable"), 0) << log.Text();
}

// ---- fades ----

TEST_F(ManagerTest, FadeInReachesItsTargetAndEnds)
{
    Make("n", 0, 0);
    ASSERT_TRUE(manager->FadeInSound("n", 1000, 20, 80, 1));
    EXPECT_TRUE(manager->IsSndPlaying("n"));
    EXPECT_EQ(manager->GetSoundVolume("n"), 20);
    // The first update just sets the starting time, so the volume stays at 20. Halfway it is 20 +
    // 60 * 0.5 = 50, and at 1000 it is the target.
    const uint32_t times[] = { 0, 500, 1000 };
    const int volumes[] = { 20, 50, 80 };
    for (int i = 0; i < 3; ++i) {
        manager->Update(times[i]);
        EXPECT_EQ(manager->GetSoundVolume("n"), volumes[i]) << times[i];
    }
    // The finished fade must leave the list, or later updates would go on setting the volume.
    EXPECT_TRUE(manager->Fades().empty());
    EXPECT_FLOAT_EQ(manager->GetNameSnd("n")->GetVolume(), 80.0f);
}

TEST_F(ManagerTest, FadeOutStopsAndKeepsItsStartVolume)
{
    for (int autoDestroy = 0; autoDestroy < 2; ++autoDestroy) {
        ASSERT_TRUE(manager->CreateSound("n", "wav\\long.wav", 0, autoDestroy, 1));
        ASSERT_TRUE(manager->PlaySound("n", 1));
        ASSERT_TRUE(manager->FadeOutSound("n", 1000, 80, 0));
        manager->Update(0);
        manager->Update(500);
        // Half of the way from 80 to 0.
        EXPECT_EQ(manager->GetSoundVolume("n"), 40);
        manager->Update(1000);
        EXPECT_TRUE(manager->Fades().empty());
        if (autoDestroy) {
            EXPECT_FALSE(manager->HasSound("n"));
        } else {
            EXPECT_FALSE(manager->IsSndPlaying("n"));
            // Once the fade has stopped the sound, its volume is put back to 80, so playing it
            // again is not silent.
            EXPECT_EQ(manager->GetSoundVolume("n"), 80);
            EXPECT_TRUE(manager->DestroySound("n"));
        }
        // The next round counts from 0 again, and a new manager takes that as its first time
        // instead of a step back from 1000.
        manager = std::make_unique<CSoundManagerEx>();
    }
}

TEST_F(ManagerTest, PlayWhileFadingOutRestoresTheStartVolume)
{
    Make("n", 0, 0);
    ASSERT_TRUE(manager->PlaySound("n", 1));
    ASSERT_TRUE(manager->FadeOutSound("n", 1000, 80, 0));
    manager->Update(0);
    manager->Update(250);
    // A quarter of the fade has passed: 80 - 80 * 0.25 = 60. Playing again must cancel the fade
    // and return to 80, not continue from 60.
    EXPECT_EQ(manager->GetSoundVolume("n"), 60);
    ASSERT_TRUE(manager->PlaySound("n", 1));
    EXPECT_EQ(manager->GetSoundVolume("n"), 80);
    EXPECT_TRUE(manager->Fades().empty());
}

TEST_F(ManagerTest, FadeOfNoDurationEndsAtTheNextUpdate)
{
    Make("in", 0, 0);
    Make("out", 0, 0);
    ASSERT_TRUE(manager->FadeInSound("in", 0, 10, 70, 1));
    ASSERT_TRUE(manager->PlaySound("out", 1));
    ASSERT_TRUE(manager->FadeOutSound("out", 0, 90, 5));
    // This is the manager's first update, with no earlier time to measure from, yet fades of no
    // duration end in it. The fade in lands on 70; the fade out stops the sound and restores 90,
    // so its target of 5 is not what remains.
    manager->Update(7);
    EXPECT_EQ(manager->GetSoundVolume("in"), 70);
    EXPECT_TRUE(manager->IsSndPlaying("in"));
    EXPECT_EQ(manager->GetSoundVolume("out"), 90);
    EXPECT_FALSE(manager->IsSndPlaying("out"));
    EXPECT_TRUE(manager->Fades().empty());
}

TEST_F(ManagerTest, DeletingASoundDropsEveryFadeOfIt)
{
    Make("n", 0, 0);
    Make("m", 0, 0);
    ASSERT_TRUE(manager->PlaySound("n", 1));
    ASSERT_TRUE(manager->FadeOutSound("n", 1000, 80, 0));
    // A second fade of the same sound is added beside the first, so one sound may have several
    // entries and deletion has to look through the whole list.
    ASSERT_TRUE(manager->FadeOutSound("n", 2000, 60, 0));
    ASSERT_TRUE(manager->FadeInSound("m", 1000, 0, 100, 1));
    EXPECT_EQ(manager->Fades().size(), 3u);
    ASSERT_TRUE(manager->DestroySound("n"));
    ASSERT_EQ(manager->Fades().size(), 1u);
    // Entries refer to their sound by pointer, so one left behind after the deletion would point
    // to a freed object in the next update.
    EXPECT_EQ(manager->Fades()[0].sound, manager->GetNameSnd("m"));
    manager->Update(0);
    manager->Update(100);
    // 100 of 1000 ms have passed on the way from 0 to 100. The other sound's fade is undisturbed
    // by the removal.
    EXPECT_EQ(manager->GetSoundVolume("m"), 10);
}

TEST_F(ManagerTest, EachManagerKeepsItsOwnTimeAndTheFirstUpdateOnlyRecordsIt)
{
    CSoundManagerEx::SetListenerCamera([] { return g_camera; });
    C3DFrame camera(nullptr, C3DVector(5.0f, 0.0f, 0.0f));
    g_camera = &camera;
    kit::EnterScene(core, new CScene);
    others.push_back(std::make_unique<CSoundManagerEx>());
    CSoundManagerEx* second = others.back().get();
    for (CSoundManagerEx* m : { manager.get(), second }) {
        ASSERT_TRUE(m->CreateSound("n", "wav\\long.wav", 0, 0, 1));
        ASSERT_TRUE(m->FadeInSound("n", 1000, 0, 100, 1));
    }
    // Starts from values the listener is not expected to have, so the numbers read must come from
    // the library.
    D3DVECTOR at { 9, 9, 9 };
    auto listener = [&] {
        g_SoundLibrary.GetListenerInterface()->GetPosition(&at);
        return at.x;
    };
    // Both managers get the same times in turn. If the last time were shared, the second would
    // measure nothing elapsed and its fade would stand still; with its own it sees 1400 - 1000 =
    // 400 ms, which is 40 of 100.
    manager->Update(1000);
    second->Update(1000);
    EXPECT_FLOAT_EQ(listener(), 0.0f) << "the first update does not move the listener";
    manager->Update(1400);
    second->Update(1400);
    EXPECT_EQ(manager->GetSoundVolume("n"), 40);
    EXPECT_EQ(second->GetSoundVolume("n"), 40) << "a second manager at the same time fades too";
    EXPECT_FLOAT_EQ(listener(), 5.0f);
    g_camera = nullptr;
}

// ---- ends and notifications ----

TEST_F(ManagerTest, LoopsAreCountedAndEndsTold)
{
    TellOwner();
    ASSERT_TRUE(manager->CreateSound("trois", "wav\\short.wav", 2, 0, 1));
    ASSERT_TRUE(manager->PlaySound("trois", 3));
    // Nothing has been mixed yet, so the sound is still at its start and the update has nothing to
    // tell.
    manager->Update(0);
    EXPECT_EQ(Trace("OWNER"), "") << "still playing";
    for (uint32_t t = 1; t <= 5; ++t)
        Frame(t * 100);
    // Three plays give two loop notices and one end. Five frames were run, so the last two show
    // that nothing is told after the end.
    EXPECT_EQ(Trace("OWNER"), "trois 10 2;trois 10 2;trois 01 2;");
    EXPECT_FALSE(manager->IsSndPlaying("trois"));
    EXPECT_TRUE(manager->HasSound("trois"));

    ASSERT_TRUE(manager->CreateSound("toujours", "wav\\short.wav", 0, 1, 1));
    // A count of -1 loops without end: four frames bring four loop notices and no end, so the
    // auto-destroy flag does not come into play.
    ASSERT_TRUE(manager->PlaySound("toujours", -1));
    for (uint32_t t = 6; t <= 9; ++t)
        Frame(t * 100);
    EXPECT_EQ(Trace("OWNER"), "trois 10 2;trois 10 2;trois 01 2;toujours 10 0;toujours 10 0;toujours 10 0;toujours 10 0;");
    EXPECT_TRUE(manager->IsSndPlaying("toujours"));
}

TEST_F(ManagerTest, AnAutoDestroyedSoundGoesAtItsEnd)
{
    TellOwner();
    ASSERT_TRUE(manager->CreateSound("once", "wav\\short.wav", 1, 1, 1));
    ASSERT_TRUE(manager->PlaySound("once", 1));
    // The manager's first update, so ends are noticed without any elapsed time. The script is
    // still told the name of the sound that is destroyed here.
    Frame(0);
    EXPECT_FALSE(manager->HasSound("once"));
    EXPECT_EQ(Trace("OWNER"), "once 01 1;");
}

TEST_F(ManagerTest, TheInterfaceScriptHearsToo)
{
    uint32_t owner = Script("scp\\Owner.scp");
    uint32_t other = Script("scp\\Screen.scp");
    struct Case {
        uint32_t notify;
        uint32_t screen;
        const char* owner;
        const char* screenTrace;
    };
    // The traces grow from row to row. The first row tells both scripts. The second has the same
    // script in both places, and it hears the end once, not twice. In the last two just one script
    // is set, and the other trace stays as it was.
    const Case cases[] = {
        { owner, other, "a 01 0;", "a 01 0;" },
        { owner, owner, "a 01 0;a 01 0;", "a 01 0;" },
        { SCRIPT_NO_HANDLE, other, "a 01 0;a 01 0;", "a 01 0;a 01 0;" },
        { owner, SCRIPT_NO_HANDLE, "a 01 0;a 01 0;a 01 0;", "a 01 0;a 01 0;" },
    };
    Screen(SCRIPT_NO_HANDLE);
    for (const Case& c : cases) {
        manager->SetNotifyScript(c.notify);
        screen->SetScriptHandle(c.screen);
        Make("a", 0, 0);
        ASSERT_TRUE(manager->PlaySound("a", 1));
        // Stopping by hand is told as an end, the same "01" that a sound played to its end gives.
        EXPECT_TRUE(manager->StopSound("a"));
        EXPECT_EQ(Trace("OWNER"), c.owner);
        EXPECT_EQ(Trace("SCREEN"), c.screenTrace);
        ASSERT_TRUE(manager->DestroySound("a"));
    }
}

TEST_F(ManagerTest, StopAllSoundsStopsEveryOneAndDestroysTheAutoDestroyed)
{
    TellOwner();
    Make("a", 0, 1);
    Make("b", 2, 0);
    Make("c", 1, 1);
    for (const char* n : { "a", "b", "c" })
        ASSERT_TRUE(manager->PlaySound(n, 1));
    manager->StopAllSounds();
    // One end for each sound, in the order a, b, c. The two made with auto-destroy are then gone,
    // while "b" is merely stopped and could be played again.
    EXPECT_EQ(Trace("OWNER"), "a 01 0;b 01 2;c 01 1;");
    EXPECT_FALSE(manager->HasSound("a"));
    EXPECT_FALSE(manager->HasSound("c"));
    EXPECT_TRUE(manager->HasSound("b"));
    EXPECT_FALSE(manager->IsSndPlaying("b"));
}

TEST_F(ManagerTest, ReleaseVoiceSoundsDeletesTheVoices)
{
    TellOwner();
    Make("v1", 1, 0);
    Make("s", 0, 0);
    Make("v2", 1, 0);
    ASSERT_TRUE(manager->FadeInSound("v2", 100, 0, 50, 1));
    manager->ReleaseVoiceSounds();
    // Class 1 is the voices. Neither was started with PlaySound, and "v1" was not playing at all,
    // yet an end is told for both, so a script waiting for a voice is released.
    EXPECT_EQ(Trace("OWNER"), "v1 01 1;v2 01 1;");
    EXPECT_FALSE(manager->HasSound("v1"));
    EXPECT_FALSE(manager->HasSound("v2"));
    EXPECT_TRUE(manager->HasSound("s"));
    // The running fade in of "v2" has to go along with its sound.
    EXPECT_TRUE(manager->Fades().empty());
}

// ---- class volumes ----

TEST_F(ManagerTest, ClassVolumeAppliesToThePlayingSoundsOfItsClass)
{
    Make("sfx", 0, 0);
    ASSERT_TRUE(manager->PlaySound("sfx", 1));
    // Measured from frame 512 on, past the start of the mix, where the level may still be ramping.
    float full = Peak(Play(1024), 0, 512);
    EXPECT_FALSE(manager->SetSfxVolume(101.0f));
    EXPECT_EQ(Count("Erreur( CSoundManagerEx \\ SetSfxVolume ) : Argument invalide !\n"), 1);
    EXPECT_TRUE(manager->SetSfxVolume(50.0f));
    // The volume is held as a factor from 0 to 1 in single precision, and the expected value
    // repeats the same rounding so that the doubles compare equal.
    EXPECT_DOUBLE_EQ(CSoundManagerEx::GetSfxVolume(), double(50.0f * 0.01f) * 100.0);
    float half = Peak(Play(2048), 0, 1024);
    float gain99 = dsstandin::AttenuationGain(CSoundManager::VolumeToAttenuation(0, 100, 99));
    float gain50 = dsstandin::AttenuationGain(CSoundManager::VolumeToAttenuation(0, 100, 50));
    // Levels are compared as a ratio, so the tone's own amplitude drops out. Volume 50 gives -602
    // hundredths of a decibel, a gain of about 0.5, so the ratio is close to 0.505.
    EXPECT_NEAR(half / full, gain50 / gain99, 0.01f);
    EXPECT_EQ(manager->GetSoundVolume("sfx"), 100) << "the sound keeps its own volume";
    EXPECT_TRUE(manager->SetAmbientVolume(0.0f));
    EXPECT_NEAR(Peak(Play(2048), 0, 1024), half, half * 0.01f) << "another class leaves it alone";
}

// ---- the listener ----

TEST_F(ManagerTest, TheListenerFollowsThePanoramaCamera)
{
    kit::EnterScene(core, new CScene);
    C3DFrame moved(nullptr, C3DVector(7.0f, 1.0f, 2.0f));
    g_camera = &moved;
    // Two updates, because the first one does not move the listener and would hide a wrong move.
    manager->Update(0);
    manager->Update(10);
    D3DVECTOR at { 9, 9, 9 };
    g_SoundLibrary.GetListenerInterface()->GetPosition(&at);
    EXPECT_EQ(at.x, 0.0f) << "no camera given: the listener stays";
    CSoundManagerEx::SetListenerCamera([] { return g_camera; });
    // Turned a quarter round the vertical axis and moved away from the origin.
    const float half = 0.70710678f;
    C3DFrame camera(nullptr, C3DVector(4.0f, 0.0f, -3.0f), CQuaternion(0.0f, half, 0.0f, half));
    g_camera = &camera;
    // The camera's own right-hand direction in world space. Placing the cue along it tests the
    // listener's orientation as well as its position: with an unturned listener the sides would
    // not match.
    C3DVector right = RotateVector(camera.GetOrientation(nullptr), C3DVector(1.0f, 0.0f, 0.0f));
    struct Case {
        float side;
        int louder;
    };
    for (Case c : { Case { 3.0f, 1 }, Case { -3.0f, 0 } }) {
        // A new manager for each side: "cue" can be made again under the same name, and the times
        // may start from 0.
        manager = std::make_unique<CSoundManagerEx>();
        manager->Update(0);
        manager->Update(10);
        Make("cue", 3, 0);
        TSM3DPARAMS params {};
        // The size is filled in before Init3DParams, which gets nothing but the pointer to the
        // record.
        params.size = kTsm3DParamsSize;
        ASSERT_TRUE(g_SoundLibrary.Init3DParams(&params));
        // The camera's position plus 3 units along its right, or 3 to its left for the negative
        // side.
        ASSERT_TRUE(g_SoundLibrary.Set3DPosition(
            &params, 4.0f + c.side * right.x, c.side * right.y, -3.0f + c.side * right.z));
        ASSERT_TRUE(manager->PlaySound3D("cue", &params, 1)) << g_SoundLibrary.GetErrorText();
        std::vector<float> mix = Play(2048);
        float left = Peak(mix, 0, 1024), rightPeak = Peak(mix, 1, 1024);
        // Puts the ear on the cue's side first. Half as loud again is far beyond rounding, so
        // swapped ears cannot pass.
        EXPECT_GT(c.louder ? rightPeak : left, 1.5f * (c.louder ? left : rightPeak)) << "side " << c.side;
        ASSERT_TRUE(manager->StopSound("cue"));
    }
    g_camera = nullptr;
}

// A panorama sprite's cue through the core's view of the manager: it plays at
// its place in the world and follows the place it is moved to, with the values
// of the sprite's 3D record (cone closed and turned away, heard all round).
TEST_F(ManagerTest, CuesPlacedInTheWorldPlayWhereTheyStandAndMove)
{
    C3DFrame camera(nullptr, C3DVector(0.0f, 0.0f, 0.0f));
    g_camera = &camera;
    CSoundManagerEx::SetListenerCamera([] { return g_camera; });
    manager->Update(0);
    manager->Update(10);
    Make("cue", 3, 0);
    // Calls go through the base class, as the core makes them, so its 3D record has to be
    // translated for the library on the way.
    CCoreSoundManager& sounds = *manager;
    SCoreSound3D where;
    where.coneInside = where.coneOutside = 0;
    where.coneOrientation[2] = -1000.0f;
    where.coneOutsideVolume = 100;
    where.minDistance = 1.0f;
    where.maxDistance = 1000.0f;
    where.position[0] = 3.0f; // on the listener's right
    where.position[2] = 1.0f;
    ASSERT_TRUE(sounds.PlaySound3D("cue", where, 1)) << g_SoundLibrary.GetErrorText();
    EXPECT_TRUE(manager->IsSndPlaying("cue"));
    std::vector<float> mix = Play(2048);
    EXPECT_GT(Peak(mix, 1, 1024), 1.5f * Peak(mix, 0, 1024)) << "louder on the right";
    where.position[0] = -3.0f;
    // Moves the sound while it plays. It is not started again, so the next mix must already show
    // the new side.
    ASSERT_TRUE(sounds.Update3DInfo("cue", where));
    mix = Play(2048);
    EXPECT_GT(Peak(mix, 0, 1024), 1.5f * Peak(mix, 1, 1024)) << "moved to the left";
    EXPECT_FALSE(sounds.Update3DInfo("absent", where));
    ASSERT_TRUE(manager->StopSound("cue"));
    g_camera = nullptr;
}

// ---- the start-up ----

TEST_F(ManagerTest, MixingChoosesTheOpenFlags)
{
    struct Case {
        const char* config;
        DWORD flags;
    };
    // The letter counts in either case, but the value must be exactly that letter: a quoted "s "
    // with a blank, another word or a missing entry all give the default flags. The two results
    // differ in the single bit 0x200000.
    const Case cases[] = {
        { "[OPTION]\nMixing=S\n", 0x6000c1 },
        { "[OPTION]\nMixing=s\n", 0x6000c1 },
        { "[OPTION]\nMixing=\"s \"\n", 0x4000c1 },
        { "[OPTION]\nMixing=yes\n", 0x4000c1 },
        { "[OPTION]\nLOG=1\n", 0x4000c1 },
    };
    for (const Case& c : cases) {
        // The mode is read at start-up, so the library is closed and reset before the new
        // configuration can show.
        ASSERT_TRUE(CSoundManagerEx::StaticClose());
        SoundLibraryReset();
        Config(c.config);
        ASSERT_TRUE(CSoundManagerEx::StaticInitialize(TestWindow())) << log.Text();
        EXPECT_EQ(g_SoundLibrary.GetOpenFlags(), c.flags) << c.config;
    }
}

TEST_F(ManagerTest, StartUpWaitsOnTheClockAndPutsTheMixerBack)
{
    mixerstandin::Devices().push_back(mixerstandin::ThreeLines(0xC0C0));
    *mixerstandin::Volume(0, MIXERLINE_COMPONENTTYPE_SRC_LINE) = 0x4040;
    ASSERT_TRUE(CSoundManagerEx::StaticClose());
    DWORD before = clock.m_ms;
    ASSERT_TRUE(CSoundManagerEx::StaticInitialize(TestWindow()));
    // The start-up waits by the test clock, which moves on by at least 50 ms without the test
    // really sleeping.
    EXPECT_GE(clock.m_ms - before, 50u);
    EXPECT_EQ(*mixerstandin::Volume(0, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT), 0xC0C0u);
    EXPECT_EQ(*mixerstandin::Volume(0, MIXERLINE_COMPONENTTYPE_SRC_LINE), 0x4040u);
    EXPECT_EQ(mixerstandin::OpenHandles(), 0u);
}

TEST_F(ManagerTest, AFailedOpenLeavesTheWaveOutputAsItWas)
{
    mixerstandin::Devices().push_back(mixerstandin::ThreeLines(0x8080));
    ASSERT_TRUE(CSoundManagerEx::StaticClose());
    // Fails after the device has been created, in the middle of the open, when the wave output
    // must still be returned to its old level.
    dxstandin::FailCall("IDirectSound::SetCooperativeLevel", DSERR_GENERIC);
    log.Clear();
    EXPECT_FALSE(CSoundManagerEx::StaticInitialize(TestWindow()));
    EXPECT_NE(log.Text().find("Erreur donn\xe9 par CSoundManager::Open :"), std::string::npos) << log.Text();
    EXPECT_EQ(*mixerstandin::Volume(0, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT), 0x8080u);
    dxstandin::ClearFailures();
    // The failed attempt must leave nothing open that would stop a second one.
    EXPECT_TRUE(CSoundManagerEx::StaticInitialize(TestWindow()));
}

TEST_F(ManagerTest, MixerLinesSpreadTheFactorOverBothBytes)
{
    mixerstandin::Devices().push_back(mixerstandin::ThreeLines(0));
    struct Case {
        float factor;
        DWORD value;
    };
    // The factor is scaled to one byte, cut off and written to both halves: 0.5 * 255 = 127.5
    // becomes 7F, hence 0x7F7F.
    for (Case c : { Case { 1.0f, 0xFFFF }, Case { 0.5f, 0x7F7F }, Case { 0.0f, 0 } }) {
        EXPECT_TRUE(SetWaveOutVolume(c.factor));
        EXPECT_TRUE(SetCDVolume(c.factor));
        EXPECT_TRUE(SetLineVolume(c.factor));
        for (DWORD line : { MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC,
                 MIXERLINE_COMPONENTTYPE_SRC_LINE })
            EXPECT_EQ(*mixerstandin::Volume(0, line), c.value) << c.factor;
    }
    *mixerstandin::Volume(0, MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC) = 0xFFFF;
    float factor = 0;
    EXPECT_TRUE(GetCDVolume(&factor));
    EXPECT_EQ(factor, 1.0f);
    EXPECT_EQ(mixerstandin::OpenHandles(), 0u);
}

TEST_F(ManagerTest, ALineIsFoundOnTheFirstDeviceThatHasIt)
{
    // The first device does have a compact disc line, but one marked false, which the search must
    // pass over; the wave output is taken from this device all the same.
    mixerstandin::Device partial { "No CD", { { MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 0x1111 },
                                                { MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, 0x2222, false } } };
    mixerstandin::Devices().push_back(partial);
    mixerstandin::Devices().push_back(mixerstandin::ThreeLines(0x3333));
    float wave = 0, cd = 0;
    EXPECT_TRUE(GetWaveOutVolume(&wave));
    EXPECT_TRUE(GetCDVolume(&cd));
    // A level is read back as one byte times 1/255, so 0x1111 gives 17 / 255. The disc's 0x33 can
    // come from the second device alone.
    EXPECT_EQ(wave, float(0x11) * 0.003921569f);
    EXPECT_EQ(cd, float(0x33) * 0.003921569f);
    EXPECT_TRUE(SetCDVolume(0.0f));
    // Writing uses the same search as reading and reaches the second device.
    EXPECT_EQ(*mixerstandin::Volume(1, MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC), 0u);
    EXPECT_EQ(mixerstandin::OpenHandles(), 0u);
}

// The program's machine has one mixer device; its wave-output line reads back
// what was set and is the level of the whole mix, every class of sound alike,
// sounds already playing included: a change is heard within the frame step it
// falls in (the mix of a 40 ms frame at 22050 Hz), and the line at 0 is silence.
TEST_F(ManagerTest, TheWaveOutputLineIsTheLevelOfTheWholeMix)
{
    constexpr DWORD kFrameStep = 882;
    mixerstandin::PlayerMachine();
    EXPECT_EQ(mixerGetNumDevs(), 1u);
    EXPECT_EQ(OsOutputLevel(), 1.0f);
    Make("sfx", 0, 0);
    Make("music", 2, 0);
    // Two classes, both looping without end, so neither runs out during the many renders and the
    // full level stays a fair measure.
    ASSERT_TRUE(manager->PlaySound("sfx", -1));
    ASSERT_TRUE(manager->PlaySound("music", -1));
    float full = Peak(Play(2048), 0, 1024);
    ASSERT_GT(full, 0.1f);
    struct Case {
        float factor;
        DWORD line;
    };
    // The row with 1.0 comes last, so the mix is back at full level for the check of the other
    // lines.
    for (Case c : { Case { 0.5f, 0x7F7F }, Case { 0.25f, 0x3F3F }, Case { 0.0f, 0 }, Case { 1.0f, 0xFFFF } }) {
        ASSERT_TRUE(SetWaveOutVolume(c.factor)) << c.factor;
        EXPECT_EQ(*mixerstandin::Volume(0, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT), c.line);
        float back = -1.0f;
        ASSERT_TRUE(GetWaveOutVolume(&back));
        // One step of a byte is 1/255, about 0.0039, which is the most that cutting off can lose.
        EXPECT_NEAR(back, c.factor, 0.004f);
        const float level = float(c.line) / 65535.0f;
        EXPECT_FLOAT_EQ(OsOutputLevel(), level);
        // Heard in the next frame step's mix, past OpenAL's short ramp at its start.
        const std::vector<float> step = Play(kFrameStep);
        EXPECT_NEAR(Peak(step, 0, kFrameStep / 2), full * level, full * 0.01f) << c.factor;
        EXPECT_NEAR(Peak(step, 1, kFrameStep / 2), full * level, full * 0.01f) << c.factor;
        if (c.line == 0) {
            // The step just measured may begin with the ramp down to 0. The one after it must be
            // silent from its first frame.
            const std::vector<float> after = Play(kFrameStep);
            EXPECT_EQ(Peak(after, 0), 0.0f) << "the line at 0 is silence";
            EXPECT_EQ(Peak(after, 1), 0.0f) << "the line at 0 is silence";
        }
    }
    // The other lines leave the mix alone.
    ASSERT_TRUE(SetCDVolume(0.0f));
    ASSERT_TRUE(SetLineVolume(0.0f));
    EXPECT_NEAR(Peak(Play(2048), 0, 1024), full, full * 0.01f);
    EXPECT_EQ(mixerstandin::OpenHandles(), 0u);
}

TEST_F(ManagerTest, ClosingTwiceSaysWhy)
{
    EXPECT_TRUE(CSoundManagerEx::StaticClose());
    EXPECT_FALSE(CSoundManagerEx::StaticClose());
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the log begins with the text. The reason that follows is left open.
    EXPECT_EQ(log.Text().rfind("Erreur donn\xe9 par CSoundManager::Close() : ", 0), 0u) << log.Text();
}

TEST_F(ManagerTest, WithoutAMixerDeviceTheLinesFailAndTheStartGoesOn)
{
    float factor = 0.25f;
    EXPECT_FALSE(SetWaveOutVolume(1.0f));
    EXPECT_FALSE(SetCDVolume(1.0f));
    EXPECT_FALSE(SetLineVolume(1.0f));
    EXPECT_FALSE(GetWaveOutVolume(&factor));
    EXPECT_FALSE(GetCDVolume(&factor));
    EXPECT_FALSE(GetLineVolume(&factor));
    // The failed reads leave the caller's value alone, so a default set beforehand survives.
    EXPECT_EQ(factor, 0.25f);
    CMixerVolumes volumes;
    // With no lines to read, nothing is saved, and Restore reports failure as well. The start-up
    // below has to accept that and open the sound all the same.
    EXPECT_FALSE(volumes.Save());
    EXPECT_FALSE(volumes.Restore());
    ASSERT_TRUE(CSoundManagerEx::StaticClose());
    EXPECT_TRUE(CSoundManagerEx::StaticInitialize(TestWindow()));
}

} // namespace
