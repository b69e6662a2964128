// What the in-game interface keeps of a place that goes: a line spoken, a line waiting
// for the tool bar, a voice alone or a fading sound in a decor's sound manager (or in a
// screen's), then the place left (its level loaded again, another level, another decor,
// the screen ended), then what reaches the old manager (the line skipped, a right click,
// the frames, the next line). The sanitizers watch every case; the dialogue is over once
// its manager went, and the next line plays in the new place.
#include "interface_frame_fixture.h"

#include "core/Decor.h"
#include "core/Interface.h"
#include "core/Scene.h"
#include "kit/level_writer.h"
#include "sound/SoundManagerEx.h"

#include <string>

namespace {

using namespace ifacetest;

// A game core whose event queue the test drains.
class PlaceCore : public FrameGameCore {
public:
    using CCore::DrainEvents;
};

// What is kept, how the place goes, what reaches it then; each with its name.
enum Hold { SpokenLine, WaitingLine, VoiceAlone, FadingSound };
enum Change { SameLevelAgain, AnotherLevel, AnotherDecor, ScreenEnded };
enum Touch { TouchSkip, TouchRightClick, TouchFrames, TouchNextLine };
const char* const kHolds[] = { "a spoken line", "a line waiting for the tool bar", "a voice alone", "a fading sound" };
const char* const kChanges[] = { "the level loaded again", "another level", "another decor", "the screen ended" };
const char* const kTouches[] = { "the space bar", "a right click", "frames", "the next line" };

class PlaceChangeTest : public InterfaceFrameTest {
protected:
    CCore* NewCore() override
    {
        CCore* core = new PlaceCore;
        CCore::SetInstance(core);
        return core;
    }
    void SetUp() override
    {
        InterfaceFrameTest::SetUp();
        WriteData("Lvl/manor.lvl",
            KitWriteLevel(
                KitParseLevel("level Manor\ndecor House\nscene 0 Hall\nscene 0 Study\ndecor Cellar\nscene 0 Vault\n")));
        WriteData("Lvl/crypt.lvl", KitWriteLevel(KitParseLevel("level Crypt\ndecor Tomb\nscene 0 Door\n")));
        Make();
    }
    PlaceCore* Core() { return static_cast<PlaceCore*>(m_core); }
    // The place asked for as a load asks for it, the frame's switch done.
    void Go(const char* file, const char* level, const char* decor, const char* scene)
    {
        if (file) {
            ASSERT_TRUE(m_core->PostLoadLevel(file));
        }
        ASSERT_TRUE(m_core->PostSetStateLevel(level, decor, scene, ""));
        Core()->DrainEvents();
        for (int i = 0; i < 4; ++i)
            m_core->MainLoop();
        ASSERT_NE(m_core->GetCurrentScene(), nullptr) << decor << " " << scene;
        ASSERT_EQ(m_core->GetCurrentScene()->GetName(), scene);
    }
    CSoundManagerEx* DecorSounds()
    {
        CDecor* decor = m_core->GetCurDecorPtr();
        return decor ? dynamic_cast<CSoundManagerEx*>(decor->GetSoundManager()) : nullptr;
    }
    static bool Heard(CSoundManagerEx* sounds, const char* name)
    {
        if (!sounds || !sounds->HasSound(name))
            return false;
        CSound* sound = sounds->GetNameSnd(name);
        return g_SoundLibrary.IsSoundPlaying(sound->GetSoundRecord()) != 0;
    }
};

TEST_F(PlaceChangeTest, NothingReachesTheManagerOfAPlaceThatWent)
{
    uint32_t t = 1000;
    for (Hold hold : { SpokenLine, WaitingLine, VoiceAlone, FadingSound })
        for (Change change : { SameLevelAgain, AnotherLevel, AnotherDecor, ScreenEnded })
            for (Touch touch : { TouchSkip, TouchRightClick, TouchFrames, TouchNextLine }) {
                SCOPED_TRACE(std::string(kHolds[hold]) + ", " + kChanges[change] + ", " + kTouches[touch]);
                Go("Lvl\\manor.lvl", "Manor", "House", "Study");
                // The line's manager: the decor's, or a screen's over the level.
                CInterface* screen = nullptr;
                CCoreSoundManager* sounds = DecorSounds();
                if (change == ScreenEnded) {
                    screen = new CInterface;
                    ASSERT_TRUE(screen->Create(""));
                    sounds = screen->GetSoundManager();
                }
                auto* old = dynamic_cast<CSoundManagerEx*>(sounds);
                ASSERT_NE(old, nullptr);
                switch (hold) {
                case SpokenLine:
                    ASSERT_TRUE(m_main->PlayDialog("Player", -1, 1, nullptr, sounds));
                    break;
                case WaitingLine:
                    m_main->SetToolBarShown(true);
                    ASSERT_TRUE(m_main->PlayDialog("Zezida", 0, 1, nullptr, sounds));
                    break;
                case VoiceAlone:
                    ASSERT_TRUE(m_main->PlayDialog("Zezida", -2, 1, nullptr, sounds));
                    break;
                case FadingSound:
                    ASSERT_TRUE(old->CreateSound("fade", "OGG\\zez_01.ogg", 2, 0, 1));
                    ASSERT_TRUE(old->FadeInSound("fade", 2000, 0, 100, -1));
                    break;
                }
                if (hold != WaitingLine && hold != FadingSound) {
                    ASSERT_TRUE(Heard(old, "1"));
                }

                switch (change) {
                case SameLevelAgain:
                    Go("Lvl\\manor.lvl", "Manor", "House", "Hall");
                    break;
                case AnotherLevel:
                    Go("Lvl\\crypt.lvl", "Crypt", "Tomb", "Door");
                    break;
                case AnotherDecor:
                    Go(nullptr, "Manor", "Cellar", "Vault");
                    break;
                case ScreenEnded:
                    delete screen;
                    break;
                }

                switch (touch) {
                case TouchSkip:
                    Frame(t += 50, 0, true);
                    break;
                case TouchRightClick:
                    Frame(t += 50, 2);
                    break;
                case TouchFrames:
                    break;
                case TouchNextLine:
                    ASSERT_TRUE(m_main->PlayDialog("Zezida", -2, 5, nullptr, DecorSounds()));
                    EXPECT_TRUE(Heard(DecorSounds(), "5"));
                    break;
                }
                Frames(t + 50, t + 1050);
                t += 1100;
                if (touch == TouchNextLine) {
                    // A line still waiting for the bar is found lost once the bar is away,
                    // which ends the dialogue; any other goes on with the next line.
                    EXPECT_EQ(m_main->IsDialogPlaying(), hold != WaitingLine) << "the next line plays in the new place";
                } else {
                    EXPECT_FALSE(m_main->IsDialogPlaying()) << "the line went with its manager";
                }
                if (CSoundManagerEx* now = DecorSounds())
                    now->Update(t);
                m_main->SetToolBarShown(false);
                Rest();
            }
}

} // namespace
