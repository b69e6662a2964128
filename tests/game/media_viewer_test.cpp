// The bonus galleries: the pages of thumbnails and their buttons, one medium at a
// time (pictures, movies with their end, skip and subtitles, music), the fixed
// mode, the commands, and what the gallery gives back when it closes.
#include "game/screen_fixture.h"

#include "game/screens/MediaViewer.h"
#include "kit/fake_movie.h"
#include "kit/jpeg_writer.h"
#include "kit/quiet_sounds.h"
#include "ui/Widget.h"

#include <fstream>
#include <set>

using namespace uitest;

namespace {

// What the sound managers are asked, "<manager>.<call>" (managers "m0", "m1"... in
// the order they are made); how many live.
std::vector<std::string>& SoundCalls()
{
    // One list for all managers, so the order of calls between them is kept too. It outlives each
    // test, which is why SetUp clears it.
    static std::vector<std::string> calls;
    return calls;
}
// Raised and lowered by the manager's constructor and destructor, so it shows both a manager that
// was never freed and one freed too early.
int g_liveManagers = 0;
bool g_subtitles = false;

// A manager that plays nothing but remembers which sounds exist and which are playing, so the code
// under test gets consistent answers. Create, play and destroy are recorded under the manager's
// name; stops and queries change or read the sets without a record.
class RecordingSounds : public kit::QuietSoundManager {
public:
    explicit RecordingSounds(int n)
        : m_name("m" + std::to_string(n))
    {
        ++g_liveManagers;
    }
    ~RecordingSounds() override { --g_liveManagers; }
    bool CreateStream(const char* name, const char* file, int soundClass, int autoDestroy) override
    {
        // The arguments are joined by blanks into one string, as in "m1.Stream Musique Snd\M.ogg 2
        // 0", so a test can compare a whole call at once.
        Record("Stream " + std::string(name) + " " + file + " " + std::to_string(soundClass) + " "
            + std::to_string(autoDestroy));
        m_sounds.insert(name);
        return true;
    }
    bool PlaySound(const char* name, int loops) override
    {
        Record("Play " + std::string(name) + " " + std::to_string(loops));
        m_playing.insert(name);
        return true;
    }
    bool DestroySound(const char* name) override
    {
        // Recorded even if the name is unknown; the result tells whether the sound existed. It
        // also stops counting as playing, since a destroyed sound cannot go on.
        Record("Destroy " + std::string(name));
        m_playing.erase(name);
        return m_sounds.erase(name) > 0;
    }
    bool StopSound(const char* name) override
    {
        m_playing.erase(name);
        return true;
    }
    bool HasSound(const char* name) override { return m_sounds.count(name) > 0; }
    bool IsSndPlaying(const char* name) override { return m_playing.count(name) > 0; }
    void Record(const std::string& call) { SoundCalls().push_back(m_name + "." + call); }

    std::string m_name;
    std::set<std::string> m_sounds, m_playing;
};

class RecordingSound : public CCoreSound {
public:
    bool StaticInitialize(HWND) override { return true; }
    // Managers are numbered in the order they are asked for, and the number is not reset by SetUp,
    // so within one test no two share a name.
    CCoreSoundManager* NewSoundManager() override { return new RecordingSounds(m_made++); }
    int m_made = 0;
};

// The in-game interface with its subtitle switch.
class SubtitledInterface : public FakeInterface {
public:
    bool GetSubtitleSwitch() const override { return g_subtitles; }
};

class MediaViewerTest : public screentest::ScreenFixture<CMediaViewer> {
protected:
    // Also called in the middle of a test, by the one on closing, so it has to set everything it
    // relies on and not count on a new fixture.
    void SetUp() override
    {
        ScreenFixture::SetUp();
        CVideoItem::SetMovieFactory(kit::MakeFakeMovie);
        kit::FakeMovie::ThrowOnOpen() = false;
        SoundCalls().clear();
        g_liveManagers = 0;
        g_subtitles = false;
        // The neighbours are read, changed in one entry and written back, so those the base SetUp
        // has put in place stay as they are.
        SCoreNeighbours n = CoreGetNeighbours();
        n.sound = &m_recordingSound;
        CoreSetNeighbours(n);
    }
    void TearDown() override
    {
        // The module goes first: its gallery may still hold a movie from the fake factory and a
        // sound manager, which must be freed while the factory and the core are still there.
        m_module.reset();
        CVideoItem::SetMovieFactory(nullptr);
        ScreenFixture::TearDown();
    }
    // A started core (once), a new gallery started as the factory makes "BonusDesigns"
    // (the last one deleted first), and `media` media (pictures, unless `kinds` names
    // them one by one).
    CMediaViewerInterface* Open(int media, const std::vector<std::string>& kinds = {})
    {
        // The former module is destroyed before another is started, so that two galleries never
        // exist side by side and the count of managers stays meaningful.
        m_module.reset();
        if (!m_core)
            Begin();
        CMediaViewer* module = StartModule("BonusDesigns");
        if (!module)
            return nullptr;
        CMediaViewerInterface* gallery = module->GetInterface();
        for (int i = 0; i < media; ++i) {
            const std::string kind = size_t(i) < kinds.size() ? kinds[size_t(i)] : "Picture";
            const std::string file = kind == "Video" ? "Vid\\M.zar" : kind == "Sound" ? "Snd\\M.ogg" : "Jpg\\T.jpg";
            // The words are kind, file, thumbnail and caption id. The second of two plain media
            // gives "Picture Jpg\T.jpg Jpg\T.jpg 101".
            gallery->SendCommand("AddMedia", (kind + " " + file + " Jpg\\T.jpg " + std::to_string(100 + i)).c_str());
        }
        // Added media only appear when the page is rebuilt in a frame, so one is run before the
        // gallery is handed to the test.
        Frame(gallery);
        return gallery;
    }
    void Begin()
    {
        const std::vector<uint8_t> picture = KitPicture(32, 24, 4);
        WriteData("Jpg/T.jpg", KitEncodeJpeg(picture.data(), 32, 24, 3));
        for (const char* sprite : { "J_J_G_Debut", "J_J_G", "J_J_D", "J_J_D_Debut", "I_ps_quitter" })
            WriteData(std::string("Spr/") + sprite + ".SPR", OneFrame());
        // Three bytes are enough: movies are played by the fake one, which needs no real content.
        WriteData("Vid/M.zar", { 'Z', 'A', 'R' });
        // The two scripts hold only the tables and the empty functions that start and end a
        // module, so all behaviour seen in the tests is the gallery's own.
        const std::string scripts = m_folder.Path() + "/Datas/CMN/CMN/Scp/";
        std::ofstream(scripts + "MediaViewer.scp")
            << "MEDIAVIEWER = {}\nfunction MEDIAVIEWER.Initialize() end\nfunction MEDIAVIEWER.UnInitialize() end\n";
        std::ofstream(scripts + "BonusDesignsInterface.scp")
            << "BONUSDESIGNSINTERFACE = {}\nfunction BONUSDESIGNSINTERFACE.Initialize() end\n"
               "function BONUSDESIGNSINTERFACE.UnInitialize() end\n";
        Start("", nullptr, new SubtitledInterface);
    }
    void Frame(CMediaViewerInterface* gallery)
    {
        // Time must move on between frames; 16 ms is about one frame at 60 a second.
        m_now += 16;
        gallery->Update(m_now);
        gallery->Draw();
    }
    void Press(CMediaViewerInterface* gallery, CWidget* widget)
    {
        // A failed assertion leaves only this helper; the test itself runs on, so a null widget is
        // reported but not pressed.
        ASSERT_NE(widget, nullptr);
        // The event is followed by a whole frame because a press only asks for the change; the
        // page is rebuilt afterwards.
        gallery->OnItemEvent(widget, INTERFACE_EVENT_PRESS, 1);
        Frame(gallery);
    }
    // The page buttons shown, as "SPNE" letters ("-" for a hidden one).
    static std::string Buttons(CMediaViewerInterface* gallery)
    {
        std::string shown;
        // The letter is taken by the button's index, so "SPNE" must keep the order of the enum
        // below. With the first two hidden the result is "--NE".
        for (uint32_t i = 0; i < 4; ++i)
            shown += gallery->GetPageButton(i)->IsVisible() ? "SPNE"[i] : '-';
        return shown;
    }
    // The thumbnails shown, by their item names.
    static std::vector<std::string> Thumbnails(CMediaViewerInterface* gallery)
    {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < CMediaViewerInterface::kPageSize; ++i) {
            CWidget* widget = gallery->GetThumbnail(i);
            // A slot counts only if it is visible, active and holds an item: slots beyond the last
            // medium still exist as widgets.
            if (widget->IsVisible() && widget->IsActive() && widget->GetItem())
                names.push_back(widget->GetItem()->GetName());
        }
        return names;
    }
    static bool Has(const std::string& call)
    {
        return std::find(SoundCalls().begin(), SoundCalls().end(), call) != SoundCalls().end();
    }

    RecordingSound m_recordingSound;
    uint32_t m_now = 5000;
};

// Used as indices for GetPageButton, so the order is that of the gallery's buttons.
enum { kStart, kPrevious, kNext, kEnd };

TEST_F(MediaViewerTest, PagesOfNineThumbnailsAndTheirButtons)
{
    // The last page is (media - 1) / 9: 0 for 9 media, 1 for 10 and for 18, 2 for 20. Buttons that
    // lead nowhere are hidden, and pressing one all the same changes nothing. Items are numbered
    // through all pages, so page 1 begins with "Item9".
    const struct {
        int media;
        std::vector<int> presses; // page buttons pressed in turn
        uint32_t page;
        std::string buttons;
        size_t shown;
        const char* first;
    } cases[] = {
        { 10, {}, 0, "--NE", 9, "Item0" },
        { 10, { kNext }, 1, "SP--", 1, "Item9" },
        { 10, { kNext, kNext }, 1, "SP--", 1, "Item9" },
        { 9, {}, 0, "----", 9, "Item0" },
        { 9, { kNext }, 0, "----", 9, "Item0" },
        // The last page of 18 is 1: "Next" stops there instead of reaching an empty page.
        { 18, { kEnd, kNext }, 1, "SP--", 9, "Item9" },
        { 18, { kEnd, kPrevious }, 0, "--NE", 9, "Item0" },
        { 20, { kEnd, kStart }, 0, "--NE", 9, "Item0" },
        { 0, { kNext, kEnd }, 0, "----", 0, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.media << " media, " << c.presses.size() << " presses");
        CMediaViewerInterface* gallery = Open(c.media);
        ASSERT_NE(gallery, nullptr);
        for (int button : c.presses)
            Press(gallery, gallery->GetPageButton(uint32_t(button)));
        EXPECT_TRUE(gallery->IsGridMode());
        EXPECT_EQ(gallery->GetPage(), c.page);
        EXPECT_EQ(Buttons(gallery), c.buttons);
        const std::vector<std::string> shown = Thumbnails(gallery);
        EXPECT_EQ(shown.size(), c.shown);
        // An empty gallery has no first thumbnail, so the name is compared only if there is one.
        if (!shown.empty()) {
            EXPECT_EQ(shown[0], c.first);
        }
        EXPECT_TRUE(gallery->GetExit()->IsVisible());
    }
}

TEST_F(MediaViewerTest, OneMediumAtATimeWalksTheListAndItsPages)
{
    CMediaViewerInterface* gallery = Open(10);
    ASSERT_NE(gallery, nullptr);
    // Entering a thumbnail selects the cursor over it; leaving, the ordinary one.
    gallery->OnItemEvent(gallery->GetThumbnail(3), INTERFACE_EVENT_ENTER, 0);
    EXPECT_EQ(gallery->GetCursorSlot(), CMediaViewerInterface::kCursorOver);
    gallery->OnItemEvent(gallery->GetThumbnail(3), INTERFACE_EVENT_LEAVE, 0);
    EXPECT_EQ(gallery->GetCursorSlot(), CMediaViewerInterface::kCursor);

    Press(gallery, gallery->GetThumbnail(0));
    EXPECT_FALSE(gallery->IsGridMode());
    EXPECT_EQ(gallery->GetCurrent(), 0u);
    ASSERT_NE(gallery->GetView()->GetItem(), nullptr);
    EXPECT_EQ(gallery->GetView()->GetItem()->GetName(), "FullScreen");
    EXPECT_TRUE(gallery->GetView()->IsVisible());
    EXPECT_FALSE(gallery->GetExit()->IsVisible());
    EXPECT_TRUE(Thumbnails(gallery).empty());
    EXPECT_EQ(Buttons(gallery), "--NE");
    // "End" goes to the last medium and its page; "Next" and "End" go.
    Press(gallery, gallery->GetPageButton(kEnd));
    // The page follows the medium even while one is shown alone: 9 / 9 is page 1, and a step back
    // to medium 8 gives page 0. That is why the return to the grid shows nine thumbnails and not
    // one.
    EXPECT_EQ(gallery->GetCurrent(), 9u);
    EXPECT_EQ(gallery->GetPage(), 1u);
    EXPECT_EQ(Buttons(gallery), "SP--");
    Press(gallery, gallery->GetPageButton(kNext));
    EXPECT_EQ(gallery->GetCurrent(), 9u);
    Press(gallery, gallery->GetPageButton(kPrevious));
    EXPECT_EQ(gallery->GetCurrent(), 8u);
    EXPECT_EQ(gallery->GetPage(), 0u);
    // The medium clicked: back to the grid on its page.
    Press(gallery, gallery->GetView());
    EXPECT_TRUE(gallery->IsGridMode());
    EXPECT_EQ(Thumbnails(gallery).size(), 9u);
    EXPECT_FALSE(gallery->GetView()->IsVisible());
}

TEST_F(MediaViewerTest, MusicPlaysFromItsThumbnailUntilThePageIsRebuilt)
{
    CMediaViewerInterface* gallery = Open(2, { "Picture", "Sound" });
    ASSERT_NE(gallery, nullptr);
    // Starting the gallery has made calls of its own; cleared here, the list can be compared
    // exactly with the two that the press causes.
    SoundCalls().clear();
    Press(gallery, gallery->GetThumbnail(1));
    // Played at once on the gallery's own manager, without end; the grid stays.
    const std::string own = dynamic_cast<RecordingSounds*>(gallery->GetSoundManager())->m_name + ".";
    EXPECT_EQ(SoundCalls(),
        (std::vector<std::string> { own + "Stream Musique Snd\\M.ogg 2 0", own + "Play Musique -1" }));
    EXPECT_TRUE(gallery->IsGridMode());
    SoundCalls().clear();
    // A medium added asks for a rebuild, and the rebuild destroys the music that plays from the
    // old page. The caption id is left out here, which is allowed.
    gallery->SendCommand("AddMedia", "Picture Jpg\\T.jpg Jpg\\T.jpg");
    Frame(gallery);
    EXPECT_TRUE(Has(own + "Destroy Musique"));
    EXPECT_EQ(Thumbnails(gallery).size(), 3u);
}

TEST_F(MediaViewerTest, TheFixedModeKeepsClicksFromSwitchingButScriptsStillSwitch)
{
    CMediaViewerInterface* gallery = Open(3);
    ASSERT_NE(gallery, nullptr);
    gallery->SendCommand("FixScreenMode", "1");
    EXPECT_TRUE(gallery->IsFixedMode());
    Press(gallery, gallery->GetThumbnail(0));
    EXPECT_TRUE(gallery->IsGridMode());
    // SetScreenMode asks no rebuild: the next one (a medium added) shows the single medium.
    gallery->SendCommand("SetScreenMode", "0");
    Frame(gallery);
    // The mode has changed but the page has not been rebuilt, so the old grid still stands.
    EXPECT_EQ(Thumbnails(gallery).size(), 3u);
    gallery->SendCommand("addmedia", "Picture Jpg\\T.jpg Jpg\\T.jpg");
    Frame(gallery);
    EXPECT_FALSE(gallery->IsGridMode());
    // The mode was switched by script and no medium was chosen by a click, so the view takes
    // events but shows nothing.
    EXPECT_TRUE(gallery->GetView()->IsActive());
    EXPECT_FALSE(gallery->GetView()->IsVisible());
    Press(gallery, gallery->GetView());
    EXPECT_FALSE(gallery->IsGridMode());

    // The rows build on one another: each starts from the state the row before has left. Without
    // an argument FixScreenMode turns the fixed mode on, and any number but 1 turns the grid off,
    // as "2" does. Command names are matched without regard to case.
    const struct {
        const char* command;
        const char* argument;
        bool fixed, grid;
    } commands[] = {
        { "FixScreenMode", "0", false, false },
        { "FixScreenMode", nullptr, true, false },
        { "SetScreenMode", "1", true, true },
        { "SetScreenMode", nullptr, true, true },
        { "SETSCREENMODE", "2", true, false },
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(gallery->SendCommand(c.command, c.argument), nullptr);
        EXPECT_EQ(gallery->IsFixedMode(), c.fixed);
        EXPECT_EQ(gallery->IsGridMode(), c.grid);
    }
    // Words past the old fields' size are kept whole.
    const std::string longName = "Jpg\\" + std::string(80, 'p') + ".jpg";
    gallery->SendCommand("AddMedia", ("Other " + longName + " Jpg\\T.jpg").c_str());
    // Three media from Open, one added above and this one. A kind that is not known counts as a
    // picture, and a caption that is not given is -1.
    ASSERT_EQ(gallery->GetMedia().size(), 5u);
    EXPECT_EQ(gallery->GetMedia().back().file, longName);
    EXPECT_EQ(gallery->GetMedia().back().type, MEDIA_PICTURE);
    EXPECT_EQ(gallery->GetMedia().back().caption, -1);
}

TEST_F(MediaViewerTest, AMovieEndsOrIsSkippedBackToTheGridWithItsSubtitlesOnlyWhenOn)
{
    for (const bool subtitles : { false, true }) {
        SCOPED_TRACE(subtitles);
        // Set before the movie starts, since the subtitle item is made, or not, when it begins.
        g_subtitles = subtitles;
        CMediaViewerInterface* gallery = Open(2, { "Video", "Picture" });
        ASSERT_NE(gallery, nullptr);
        // The same gallery plays the movie twice, first to its end and then skipped, so the first
        // way out must leave everything ready for another start.
        for (const bool skip : { false, true }) {
            SCOPED_TRACE(skip);
            Press(gallery, gallery->GetThumbnail(0));
            ASSERT_TRUE(gallery->IsMoviePlaying());
            EXPECT_FALSE(m_core->IsCursorVisible());
            EXPECT_EQ(gallery->GetMovie().GetSubtitleItem() != nullptr, subtitles);
            if (skip) {
                m_core->GetButtons().right = 1;
                Frame(gallery);
                // Released at once, or the button would still count as held in later frames.
                m_core->ClearMouseButtons();
            } else {
                ASSERT_NE(kit::FakeMovie::Last(), nullptr);
                // The end is noticed while drawing, after that frame's update, so it takes a
                // second frame to return to the grid.
                kit::FakeMovie::Last()->End();
                Frame(gallery); // the drawing finds the end
                Frame(gallery);
            }
            EXPECT_FALSE(gallery->IsMoviePlaying());
            EXPECT_TRUE(gallery->IsGridMode());
            EXPECT_TRUE(m_core->IsCursorVisible());
            EXPECT_EQ(Thumbnails(gallery).size(), 2u);
        }
    }
}

TEST_F(MediaViewerTest, CloseFreesTheGalleryManagerAndPlaysTheInterfaceMusicWhenSilent)
{
    for (const bool playing : { false, true }) {
        SCOPED_TRACE(playing);
        if (!m_core)
            Begin();
        m_module.reset();
        // Counted with no gallery open, so what remains are the managers that must still live
        // after Close.
        const int live = g_liveManagers;
        CMediaViewerInterface* gallery = Open(1, { "Sound" });
        ASSERT_NE(gallery, nullptr);
        // The gallery's own manager (the one the interface base made is gone).
        EXPECT_EQ(g_liveManagers, live + 1);
        m_core->GetSoundManager()->CreateStream("MusiqueInterface", "OGG\\Menu.ogg", 2, 0);
        if (playing)
            m_core->GetSoundManager()->PlaySound("MusiqueInterface", 1);
        // In the playing round the test's own PlaySound is in the list; cleared here, a Play found
        // later can come only from Close.
        SoundCalls().clear();
        // Kept for the comparison of addresses only; after Close it must not be used as an
        // interface.
        CInterface* previous = m_module->GetInterface();
        m_module->Close();
        EXPECT_NE(m_core->GetCurInterface(), previous);
        EXPECT_EQ(g_liveManagers, live);
        const std::string core = dynamic_cast<RecordingSounds*>(m_core->GetSoundManager())->m_name + ".";
        // Close starts the interface music on the core's manager, once through, but only if it is
        // not already playing, so that it does not begin again from the start.
        EXPECT_EQ(Has(core + "Play MusiqueInterface 1"), !playing);
        m_module.reset(); // Close then the destructor
        // The second round starts from a fresh fixture state, with the call list and the count of
        // managers reset.
        SetUp();
    }
}

} // namespace
