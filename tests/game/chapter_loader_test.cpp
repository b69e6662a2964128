// The chapter loading screen: the chapter's picture by the scripts' globals, the
// bar clipped to the progress, the interface music fading as it fills, the end
// of the load (music stopped, "LoadEnd", the long cross-fade, the screen given
// back), the commands it passes on and the volumes its end gives back.
#include "interface_frame_fixture.h"

#include "game/screens/PuzzleLoader.h"
#include "gfx2d/Sprite.h"
#include "kit/jpeg_writer.h"
#include "script/ScriptManager.h"
#include "sound/SoundManagerEx.h"
#include "ui/JpegItem.h"
#include "ui/SprItem.h"
#include "ui/Widget.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>

namespace {

using namespace ifacetest;

// A game core whose event queue the test drains.
class LoaderCore : public FrameGameCore {
public:
    using CCore::DrainEvents;
};

// The tests of the screen set the scripts' globals, start a loader through Open, then send
// commands to its interface or update the loader itself. m_loader owns that loader, except in the
// CloseProgressBar test, which hands the core a raw pointer and leaves m_loader empty.
class ChapterLoaderTest : public InterfaceFrameTest {
protected:
    // Drain casts m_core to LoaderCore without a check, so the core made here must stay one. It
    // becomes the instance before it is returned, so code that asks for the instance from then on
    // finds this core.
    CCore* NewCore() override
    {
        CCore* core = new LoaderCore;
        CCore::SetInstance(core);
        return core;
    }
    void Drain() { static_cast<LoaderCore*>(m_core)->DrainEvents(); }
    // The base set-up comes first because the files go into its folder. They are written before
    // Make, so the scripts, pictures and sound are on disk by then.
    void SetUp() override
    {
        InterfaceFrameTest::SetUp();
        // ActionNotify leaves what it was told in the global loadEnd, which ScriptText reads back.
        // The sender and the action are joined as text, the last value goes through tostring so
        // that even nil gives a string, and the third argument is not recorded.
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/Interface.scp")
            << "INTERFACE = {}\nfunction INTERFACE.Initialize() end\nfunction INTERFACE.UnInitialize() end\n"
               "function INTERFACE.ActionNotify(s, a, d, v) loadEnd = s .. '|' .. a .. '|' .. tostring(v) end\n";
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/PuzzleLoader.scp")
            << "PUZZLELOADER = {}\nfunction PUZZLELOADER.Initialize() end\nfunction PUZZLELOADER.UnInitialize() end\n";
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/PuzzleLoaderInterface.scp")
            << "PUZZLELOADERINTERFACE = {}\nfunction PUZZLELOADERINTERFACE.Initialize() end\n"
               "function PUZZLELOADERINTERFACE.UnInitialize() end\n";
        const std::vector<uint8_t> picture = KitPicture(32, 24, 5);
        for (int chapter = 1; chapter <= 9; ++chapter) {
            const std::string n = std::to_string(chapter);
            WriteData("Jpg/I_Fond_Chapitre" + n + ".jpg", KitEncodeJpeg(picture.data(), 32, 24, 3));
            WriteData("Spr/I_Fond_Chapitre" + n + "_barre.spr", OneFrame());
        }
        // One second of sound: 44100 bytes are 22050 samples of 16 bits in one channel.
        WriteData("wav/Musique.wav", kit::WavFile(22050, 16, 1, std::vector<uint8_t>(44100, 0x10)));
        Make();
    }
    // The loader's end puts the main interface back on the core, so it has to come before the base
    // tears the fixture down. Left to the member's own destructor, it would come after.
    void TearDown() override
    {
        m_loader.reset();
        InterfaceFrameTest::TearDown();
    }
    // ASSERT_TRUE in a helper returns from the helper alone: a global that cannot be set fails the
    // test, but the test goes on. The values are narrowed to float, and 1.0e20, the largest one
    // passed, still fits.
    void Globals(double chapter, double quest, double sequence)
    {
        CScriptManager* scripts = m_core->GetScriptManager();
        const std::pair<const char*, double> globals[] = { { "nChapitre", chapter }, { "nQuete", quest },
            { "nSequence", sequence } };
        for (const auto& [name, value] : globals) {
            ScriptValue v {};
            v.number = float(value);
            ASSERT_TRUE(scripts->SetValueWithName(name, SCRIPT_VALUE_NUMBER, &v));
        }
    }
    // The loader of "LoadAndSet" started as the core starts a module; its interface current.
    CPuzzleLoaderInterface* Open()
    {
        // The new loader is built before the assignment destroys a previous one, and Start runs
        // after both. A failed start is recorded without stopping, so the tests check the returned
        // pointer before they use it.
        m_loader = std::make_unique<CPuzzleLoader>("Lvl\\Manoir.lvl", "Manoir", "Hall", "Warp_1", "");
        EXPECT_TRUE(m_loader->Start());
        return m_loader->GetLoaderInterface();
    }
    // Gives null, with the failure recorded, when the core's sound manager is of another type; the
    // callers stop on it with ASSERT_NE.
    CSoundManagerEx* Music()
    {
        auto* sounds = dynamic_cast<CSoundManagerEx*>(m_core->GetSoundManager());
        EXPECT_NE(sounds, nullptr);
        return sounds;
    }
    // Gives -1 when there is no bar or no sprite, which cannot be mistaken for an expected clip:
    // those run from 86 to 728.
    int32_t Clip(CPuzzleLoaderInterface* screen)
    {
        return screen->GetBar() && screen->GetBar()->GetSprite() ? screen->GetBar()->GetSprite()->GetClipRight() : -1;
    }
    // A name without a value and a value that is not a string both give "(none)", so a
    // notification that did not arrive shows as a plain mismatch.
    std::string ScriptText(const char* name)
    {
        DWORD type = 0;
        ScriptValue value {};
        if (!m_core->GetScriptManager()->GetValueWithName(name, &type, &value) || type != SCRIPT_VALUE_STRING)
            return "(none)";
        return value.text;
    }
    std::unique_ptr<CPuzzleLoader> m_loader;
};

TEST_F(ChapterLoaderTest, ThePictureRule)
{
    // 1.0e12 does not fit in 32 bits, hence the int64_t results. NaN has no integer value and a
    // direct conversion would be undefined, so the rule has to give 0 for it.
    const double big = 1.0e12;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double chapter, quest, sequence;
        int64_t picture;
    } cases[] = {
        { 4, 3, 2, 3 },
        { 4, 3, 1, 4 },
        { 4, 2, 2, 4 },
        { 6, 1, 0, 3 },
        { 6, 2, 0, 6 },
        { 7, 5, 0, 3 },
        { 7, 4, 0, 7 },
        { 8, 2, 0, 8 },
        { 8, 1, 0, 9 },
        { 8.7, 0, 0, 9 },
        { 3.9, 0, 0, 3 },
        { 0, 0, 0, 0 },
        { 10, 0, 0, 10 },
        { big, 0, 0, int64_t(big) },
        { nan, 0, 0, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CPuzzleLoaderInterface::PictureChapter(c.chapter, c.quest, c.sequence), c.picture)
            << c.chapter << " " << c.quest << " " << c.sequence;
}

// The picture and the bar share the number the rule gives: globals 4, 3 and 2 lead to
// I_Fond_Chapitre3 for both. 1.0e20 is beyond even int64_t and must end like chapters 0 and 10,
// with nothing shown.
TEST_F(ChapterLoaderTest, TheChapterChoosesThePictureAndTheBarAndAChapterOutsideOneToNineShowsNone)
{
    const struct {
        double chapter, quest, sequence;
        int32_t shown; // 0: none
    } cases[] = {
        { 4, 3, 2, 3 },
        { 8, 1, 0, 9 },
        { 1, 0, 0, 1 },
        { 0, 0, 0, 0 },
        { 10, 0, 0, 0 },
        { 1.0e20, 0, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chapter);
        Globals(c.chapter, c.quest, c.sequence);
        // The log is searched from this mark on. Without it, the error line of chapter 0 would
        // also satisfy the check made for chapter 10.
        const size_t mark = Log().size();
        CPuzzleLoaderInterface* screen = Open();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(m_core->GetCurInterface(), screen);
        EXPECT_FALSE(m_core->IsCursorVisible());
        if (c.shown) {
            const std::string n = std::to_string(c.shown);
            ASSERT_NE(screen->GetBar(), nullptr);
            EXPECT_EQ(screen->GetBar()->GetFileName(), "Spr\\I_Fond_Chapitre" + n + "_barre.spr");
            EXPECT_EQ(screen->GetBar()->GetName(), "SPR_ProgBar");
            auto* picture = dynamic_cast<CJpegItem*>(screen->GetRoot()->GetItem());
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->GetFileName(), "Jpg\\I_Fond_Chapitre" + n + ".jpg");
            EXPECT_EQ(picture->GetName(), "FondLoader");
            ASSERT_NE(screen->GetBarWidget(), nullptr);
            EXPECT_EQ(screen->GetBarWidget()->GetName(), "ProgressBar");
            EXPECT_FLOAT_EQ(screen->GetBarWidget()->GetX(), 0.1075f);
            EXPECT_FLOAT_EQ(screen->GetBarWidget()->GetY(), 0.918f);
            EXPECT_EQ(Clip(screen), 86);
            EXPECT_EQ(Log().substr(mark).find("Erreur"), std::string::npos) << Log().substr(mark);
        } else {
            EXPECT_EQ(screen->GetBar(), nullptr);
            EXPECT_EQ(screen->GetRoot()->GetItem(), nullptr);
            EXPECT_NE(Log().substr(mark).find("Erreur ( CPuzzleLoaderInterface \\ Create )"), std::string::npos);
        }
        // The load runs either way: the first update asks for it and the switch, once.
        const size_t events = m_core->GetEvents().size();
        m_loader->Update(0);
        EXPECT_EQ(m_core->GetEvents().size(), events + 2);
        m_loader->Update(10);
        EXPECT_EQ(m_core->GetEvents().size(), events + 2);
        // Ended before the next case, so that its Open begins with the main interface current
        // again.
        m_loader.reset();
        EXPECT_EQ(m_core->GetCurInterface(), m_main);
    }
}

TEST_F(ChapterLoaderTest, TheBarFollowsTheProgressWithinItsRange)
{
    Globals(1, 0, 0);
    CPuzzleLoaderInterface* screen = Open();
    ASSERT_NE(screen, nullptr);
    // An update adds its argument to the progress and holds the sum between 0 and the range: 8 + 4
    // stops at 10, and text that is no number adds 0. The clips fit 86 + 642 * progress / range
    // cut to an integer, so 4 of 10 gives 86 + 256.8, that is 342. The steps share one screen, so
    // their order matters.
    const struct {
        const char* command;
        const char* argument;
        int32_t progress, range, clip;
    } steps[] = {
        { "UpdateProgressBar", "3", 0, 0, 86 }, // no range yet: the bar stays empty
        { "SetProgressBarRange", "10", 0, 10, 86 },
        { "UpdateProgressBar", "4", 4, 10, 342 },
        { "updateprogressbar", "4", 8, 10, 599 },
        { "UPDATEPROGRESSBAR", "4", 10, 10, 728 },
        { "UpdateProgressBar", "abc", 10, 10, 728 },
        { "UpdateProgressBar", "-3", 7, 10, 535 },
        { "UpdateProgressBar", "-99999999999", 0, 10, 86 },
        { "SetProgressBarRange", "-4", 0, 10, 86 }, // refused
        { "UpdateProgressBar", "99999999999", 10, 10, 728 },
        { "SetProgressBarRange", "20", 10, 20, 86 }, // progress kept, the bar emptied
        { "UpdateProgressBar", "0", 10, 20, 407 },
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.command) + " " + s.argument);
        EXPECT_EQ(screen->SendCommand(s.command, s.argument), nullptr);
        EXPECT_EQ(screen->GetProgress(), s.progress);
        EXPECT_EQ(screen->GetRange(), s.range);
        EXPECT_EQ(Clip(screen), s.clip);
    }
    EXPECT_EQ(LogCount("Erreur ( CPuzzleLoaderInterface \\ SetProgressRange )"), 1u);
}

TEST_F(ChapterLoaderTest, TheBarIsDrawnAsFarAsTheProgressGoes)
{
    // The bar (one white frame of 8 x 8, its hot spot at its corner) placed by its widget at
    // the middle of the widget, 90, 554.8: hidden by its clip, then shown.
    Globals(1, 0, 0);
    CPuzzleLoaderInterface* screen = Open();
    ASSERT_NE(screen, nullptr);
    // Each command presents its frame; the screen is drawn again here to read it.
    screen->SendCommand("SetProgressBarRange", "1");
    screen->Draw();
    // The point lies in the bar's 8 pixels from x = 90 and y = 554.8, so the clip alone decides
    // whether it is white. The mask leaves the top byte out of the comparison.
    EXPECT_NE(Pixel(90, 556) & 0xFFFFFF, 0xFFFFFFu);
    screen->SendCommand("UpdateProgressBar", "1");
    screen->Draw();
    EXPECT_EQ(Pixel(90, 556) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(ChapterLoaderTest, TheMusicFadesByThePartLeft)
{
    Globals(1, 0, 0);
    CSoundManagerEx* music = Music();
    ASSERT_NE(music, nullptr);
    ASSERT_TRUE(music->CreateSound("MusiqueInterface", "wav\\Musique.wav", 0, 0, 1));
    ASSERT_TRUE(music->SetSoundVolume("MusiqueInterface", 100));
    CPuzzleLoaderInterface* screen = Open();
    ASSERT_NE(screen, nullptr);
    screen->SendCommand("SetProgressBarRange", "4");
    EXPECT_EQ(music->GetSoundVolume("MusiqueInterface"), 100);
    // Each update multiplies the current volume, not the first one, by the part left and cuts the
    // result: 100 * 3/4 = 75, 75 * 2/4 = 37.5 gives 37, 37 * 1/4 = 9.25 gives 9, then 0.
    for (int volume : { 75, 37, 9, 0 }) {
        screen->SendCommand("UpdateProgressBar", "1");
        EXPECT_EQ(music->GetSoundVolume("MusiqueInterface"), volume);
    }
    // Range 0 leaves the volume as it is.
    ASSERT_TRUE(music->SetSoundVolume("MusiqueInterface", 60));
    screen->SendCommand("SetProgressBarRange", "0");
    screen->SendCommand("UpdateProgressBar", "1");
    EXPECT_EQ(music->GetSoundVolume("MusiqueInterface"), 60);
}

TEST_F(ChapterLoaderTest, CloseProgressBarEndsTheLoadAndGivesTheScreenBack)
{
    Globals(2, 0, 0);
    CSoundManagerEx* music = Music();
    ASSERT_NE(music, nullptr);
    ASSERT_TRUE(music->CreateSound("MusiqueInterface", "wav\\Musique.wav", 0, 0, 1));
    ASSERT_TRUE(music->PlaySound("MusiqueInterface", -1));
    // Set to a value other than 0, so that the silence during the load and the return to 100 at
    // its end can both be seen.
    m_core->SetAmbientVolume(100);
    // Started by the core as "LoadAndSet" has it started.
    auto* loader = new CPuzzleLoader("Lvl\\Manoir.lvl", "Manoir", "Hall", "Warp_1", "");
    // The post queues the start and Drain carries it out, so the running module and its interface
    // are read after the Drain.
    ASSERT_TRUE(m_core->PostStartPuzzle(loader));
    Drain();
    ASSERT_EQ(m_core->GetRunningModule(), loader);
    CPuzzleLoaderInterface* screen = loader->GetLoaderInterface();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(CSoundManagerEx::GetAmbientVolume(), 0.0);
    EXPECT_EQ(CSoundManagerEx::GetSfx3dVolume(), 0.0);
    screen->SendCommand("SetProgressBarRange", "6");
    screen->SendCommand("UpdateProgressBar", "2");
    // The start's own events are already drained, so any growth comes from the closing command.
    const size_t events = m_core->GetEvents().size();
    EXPECT_EQ(screen->SendCommand("closeprogressbar", ""), nullptr);
    // Closing fills the bar from wherever it stands, here from 2 to the range of 6, and the clip
    // goes to its full 728.
    EXPECT_EQ(screen->GetProgress(), 6);
    EXPECT_EQ(Clip(screen), 728);
    EXPECT_FALSE(music->IsSndPlaying("MusiqueInterface"));
    EXPECT_GT(m_core->GetEvents().size(), events) << "the module's end is asked for";
    EXPECT_EQ(ScriptText("loadEnd"), "|LoadEnd|0") << "an empty sender, the numbers none and 0";
    ASSERT_NE(m_core->GetTransition(), nullptr);
    auto* fade = dynamic_cast<CCrossFadeTransition*>(m_core->GetTransition());
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->m_duration, 2000);
    // The cursor and the main interface come back with the command itself, while the loader's end
    // still waits in the queue for the next Drain.
    EXPECT_TRUE(m_core->IsCursorVisible());
    EXPECT_EQ(m_core->GetCurInterface(), m_main);

    // The end: the loader's interface goes, the volumes come back.
    Drain();
    // From here on neither loader nor screen is used, since the module has ended.
    EXPECT_EQ(m_core->GetRunningModule(), nullptr);
    EXPECT_EQ(m_core->GetCurInterface(), m_main);
    EXPECT_EQ(CSoundManagerEx::GetAmbientVolume(), 100.0);
    EXPECT_EQ(CSoundManagerEx::GetSfx3dVolume(), 100.0);
}

TEST_F(ChapterLoaderTest, OtherCommandsReachTheInGameInterfaceTheirAnswerLost)
{
    Globals(1, 0, 0);
    CPuzzleLoaderInterface* screen = Open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->SendCommand("ShowToolBar", "true"), nullptr);
    EXPECT_TRUE(m_main->IsToolBarShown());
    // The first command shows that the main interface is reached. This one asks for a value, and
    // the loader's screen still answers null, as it does for a null command name.
    EXPECT_EQ(screen->SendCommand("IsToolBarVisible", ""), nullptr);
    EXPECT_EQ(screen->SendCommand(nullptr, ""), nullptr);
    EXPECT_EQ(m_core->GetCurInterface(), screen);
}

} // namespace
