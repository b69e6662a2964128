// The scripts' sounds on the core's own sound manager (the loopback device).
#include "world_fixture.h"

#include "sound/SoundManagerEx.h"

using namespace apitest;

namespace {

// Calls the sound functions as Lua expressions, then looks into the core's sound manager to see
// what really changed. Each test starts from the single sound 'tone' made in SetUp, so the
// expected counts build on 1. Results are compared as text because Eval returns a string. Paths
// are escaped twice: four backslashes in C++ become two in the Lua source and one in the file
// name. A test that needs a scene has to enter it itself, since SetUp leaves the core without one.
class SoundFunctionsTest : public WorldFixture {
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        m_sounds = dynamic_cast<CSoundManagerEx*>(m_core->GetSoundManager());
        ASSERT_NE(m_sounds, nullptr);
        // Made through the script function itself. If it fails, the fatal assertion in SetUp keeps
        // the test body from running on a manager without 'tone'.
        ASSERT_EQ(Eval("CreateSnd('tone', 'Wav\\\\tone.wav', 0, 0)"), "0");
    }
    // Borrowed from the core. It stays usable while another manager is swapped in, because the
    // swap only exchanges pointers.
    CSoundManagerEx* m_sounds = nullptr;
};

TEST_F(SoundFunctionsTest, ChecksBeforeTheManagerIsAsked)
{
    struct Case {
        const char* call;
        const char* result;
    } cases[] = {
        // auto-destroy is 0 or 1; streams are of the classes 0 to 2
        { "CreateSnd('a', 'Wav\\\\tone.wav', 2, 0)", "-1" },
        { "CreateSnd('a', 'Wav\\\\tone.wav', -1, 0)", "-1" },
        { "CreateSnd('a', nil, 0, 0)", "-1" },
        { "CreateSnd(nil, 'Wav\\\\tone.wav', 0, 0)", "-1" },
        { "CreateStream('a', 'Wav\\\\tone.wav', 0, 3)", "-1" },
        { "CreateStream('a', 'Wav\\\\tone.wav', 2, 0)", "-1" },
        // loops from -1 (without end)
        { "PlaySnd('tone', -2)", "-1" },
        { "FadeInSnd('tone', 100, 0, 50, -2)", "-1" },
        // volumes 0 to 100, compared unsigned
        { "SetVolumeSnd('tone', -5)", "-1" },
        { "SetVolumeSnd('tone', 101)", "-1" },
        { "FadeInSnd('tone', 100, 0, 101, 0)", "-1" },
        { "FadeOutSnd('tone', 100, -1, 0)", "-1" },
        { "SetVolumeSfx(101)", "-1" },
        { "SetVolumeVoice(-1)", "-1" },
        // the sound layer's whole pan range
        { "SetPanSnd('tone', 101)", "-1" },
        { "SetPanSnd('tone', -101)", "-1" },
        { "DestroySnd(nil)", "-1" },
        { "StopSnd(nil)", "-1" },
        { "GetVolumeSnd(nil)", "-1" },
        { "GetPanSnd(nil)", "-1" },
        // no current scene to find the entity in
        { "PlaySnd3dEntity('tone', 0, 'sta', 'Wav\\\\tone.wav')", "-1" },
        { "PlaySnd3dEntity('tone', -2, 'sta', 'Wav\\\\tone.wav')", "-1" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Eval(c.call), c.result) << c.call;
        // A refusal must also leave the manager untouched: a CreateSnd('a', ...) that returned -1
        // but still stored its sound would make this 2.
        EXPECT_EQ(m_sounds->Sounds().size(), 1u) << c.call;
        EXPECT_TRUE(m_sounds->Fades().empty()) << c.call;
        EXPECT_EQ(m_sounds->GetSoundVolume("tone"), 100) << c.call;
    }
}

TEST_F(SoundFunctionsTest, NamedSoundsAndTheirSettings)
{
    EXPECT_EQ(Eval("CreateSnd('tone', 'Wav\\\\tone.wav', 0, 0)"), "-1"); // the name is taken
    // CreateSnd takes class 3, which CreateStream refuses. 'fx3d' is never played here, so its
    // auto-destroy flag of 1 does not remove it before the final count.
    EXPECT_EQ(Eval("CreateSnd('fx3d', 'Wav\\\\tone.wav', 1, 3)"), "0");
    EXPECT_EQ(Eval("PlaySnd('tone', -1)"), "0");
    EXPECT_TRUE(m_sounds->IsSndPlaying("tone"));
    EXPECT_EQ(Eval("PauseSound('tone')"), "0");
    EXPECT_EQ(Eval("ResumeSnd('tone')"), "0");
    EXPECT_EQ(Eval("SetVolumeSnd('tone', 100)"), "0");
    EXPECT_EQ(Eval("SetVolumeSnd('tone', 40)"), "0");
    EXPECT_EQ(Eval("GetVolumeSnd('tone')"), "40");
    EXPECT_EQ(Eval("SetPanSnd('tone', -50)"), "0");
    EXPECT_EQ(Eval("GetPanSnd('tone')"), "-50");
    // A sound that is not there: the manager's -1 seen unsigned, and no panning.
    EXPECT_EQ(Eval("GetVolumeSnd('none')"), "4294967295");
    EXPECT_EQ(Eval("GetPanSnd('none')"), "0");
    EXPECT_EQ(Eval("PlaySnd('none', 0)"), "-1");
    // The fade is registered with the manager by the call itself, so it can be counted at once
    // without running a frame.
    EXPECT_EQ(Eval("FadeOutSnd('tone', 100, 40, 0)"), "0");
    EXPECT_EQ(m_sounds->Fades().size(), 1u);
    EXPECT_EQ(Eval("StopSnd('tone')"), "0");
    EXPECT_EQ(Eval("DestroySnd('tone')"), "0");
    // The first call freed the name, so the second finds nothing to destroy.
    EXPECT_EQ(Eval("DestroySnd('tone')"), "-1");
    EXPECT_EQ(Eval("CreateStream('music', 'Wav\\\\tone.wav', 1, 2)"), "0");
    EXPECT_EQ(Eval("FadeInSnd('music', 100, 0, 80, 0)"), "0");
    // 'tone' and 'fx3d' made two, destroying 'tone' left one, and 'music' makes two again.
    EXPECT_EQ(m_sounds->Sounds().size(), 2u);
}

TEST_F(SoundFunctionsTest, ClassVolumesReachEveryManager)
{
    EXPECT_EQ(Eval("SetVolumeAmbient(70)"), "0");
    EXPECT_EQ(Eval("GetVolumeAmbient()"), "70");
    // 0 is a valid volume, not a failure. It also differs from the 70 just set, so a getter
    // reading the ambient volume by mistake would show.
    EXPECT_EQ(Eval("SetVolumeSfx(0)"), "0");
    EXPECT_EQ(Eval("GetVolumeSfx()"), "0");
    EXPECT_EQ(Eval("SetVolumeSfx3d(100)"), "0");
    EXPECT_EQ(Eval("GetVolumeSfx3d()"), "100");
    EXPECT_EQ(Eval("SetVolumeVoice(25)"), "0");
    EXPECT_EQ(Eval("GetVolumeVoice()"), "25");
}

TEST_F(SoundFunctionsTest, ThreeDimensionalSoundAtASpriteOfTheScene)
{
    Enter("Warp_1");
    // The sprite's group and letter name the entity; its cue list names the sound.
    EXPECT_EQ(Eval("PlaySnd3dEntity('tone', 0, 'sta', 'Wav\\\\tone.wav')"), "0");
    // The entity is found, but this file is not among the sprite's cue names, which hold just
    // Wav\tone.wav.
    EXPECT_EQ(Eval("PlaySnd3dEntity('tone', 0, 'sta', 'other.wav')"), "-1");
    EXPECT_EQ(Eval("PlaySnd3dEntity('tone', 0, 'xyz', 'Wav\\\\tone.wav')"), "-1");
}

TEST_F(SoundFunctionsTest, WithoutTheCoresManagerEveryCallFails)
{
    // The real manager is kept in a local variable, because the core no longer points to it until
    // it is swapped back.
    CCoreSoundManager* own = m_core->SwapSoundManager(nullptr);
    // Here the getters give a plain -1, unlike for a missing sound, where GetVolumeSnd gives
    // 4294967295 and GetPanSnd gives 0. The non-fatal EXPECT lets the loop finish after a
    // mismatch, so the manager is still put back.
    for (const char* call : { "CreateSnd('a', 'Wav\\\\tone.wav', 0, 0)", "CreateStream('a', 'Wav\\\\tone.wav', 0, 0)",
             "DestroySnd('tone')", "PlaySnd('tone', 0)", "StopSnd('tone')", "PauseSound('tone')", "ResumeSnd('tone')",
             "FadeInSnd('tone', 10, 0, 50, 0)", "FadeOutSnd('tone', 10, 50, 0)", "SetVolumeSnd('tone', 5)",
             "SetPanSnd('tone', 5)", "GetVolumeSnd('tone')", "GetPanSnd('tone')", "GetVolumeSfx()",
             "GetVolumeSfx3d()", "GetVolumeVoice()", "GetVolumeAmbient()" })
        EXPECT_EQ(Eval(call), "-1") << call;
    m_core->SwapSoundManager(own);
    // Still just 'tone': neither the creations nor DestroySnd reached the manager that was set
    // aside.
    EXPECT_EQ(m_sounds->Sounds().size(), 1u);
}

} // namespace
