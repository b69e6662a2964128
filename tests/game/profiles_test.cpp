// The profile screen: the two logos and the music step by step through the core's
// frames, the interface hidden until then and its cursor; the focus sprite on the
// slots, a press told to the script; the player texts before and after a display
// rebuild; a failed interface; what the screen gives back when it ends; a new
// player's name typed in a slot's box, kept in its profile and shown.
#include "game/screen_fixture.h"

#include "core/CoreEvent.h"
#include "game/screens/Profiles.h"
#include "kit/fake_movie.h"
#include "kit/jpeg_writer.h"
#include "kit/quiet_sounds.h"
#include "kit/string_table_writer.h"
#include "script/ScriptManager.h"
#include "game/shell/GameCore.h"
#include "ui/JpegItem.h"
#include "ui/KeyQueue.h"
#include "ui/TextInputBox.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"
#include "ui/Widget.h"
#include "video/VideoItem.h"

#include <fstream>

using namespace uitest;

namespace {

// What the core's sound manager is asked.
std::vector<std::string>& SoundCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

class RecordingSounds : public kit::QuietSoundManager {
public:
    bool CreateStream(const char* name, const char* file, int soundClass, int autoDestroy) override
    {
        SoundCalls().push_back("Stream " + std::string(name) + " " + file + " " + std::to_string(soundClass) + " "
            + std::to_string(autoDestroy));
        return true;
    }
    bool PlaySound(const char* name, int loops) override
    {
        SoundCalls().push_back("Play " + std::string(name) + " " + std::to_string(loops));
        return true;
    }
};

class RecordingSound : public CCoreSound {
public:
    bool StaticInitialize(HWND) override { return true; }
    CCoreSoundManager* NewSoundManager() override { return new RecordingSounds; }
};

// Frames of 8 x 8 pixels, one colour each.
kit::Bytes Frames(int count)
{
    std::vector<kit::Bytes> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(kit::RawFrame(kit::SpriteImage(8, 8, 2, kit::Rgb555(31, uint8_t(8 * i), 0)), {}));
    return kit::SprFile(0x80, frames);
}

class ProfilesTest : public screentest::ScreenFixture<CProfiles> {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        CVideoItem::SetMovieFactory(kit::MakeFakeMovie);
        kit::FakeMovie::ThrowOnOpen() = false;
        SoundCalls().clear();
        SCoreNeighbours n = CoreGetNeighbours();
        n.sound = &m_recordingSound;
        n.newVideoItem = [] { return static_cast<CCoreVideoItem*>(new CFullScreenVideo); };
        CoreSetNeighbours(n);
    }
    void TearDown() override
    {
        m_module.reset();
        CVideoItem::SetMovieFactory(nullptr);
        ScreenFixture::TearDown();
    }
    // The screen's files (the focus sprite of `focusFrames` frames) and a started core.
    void Begin(int focusFrames = 2, bool interfaceScript = true)
    {
        std::vector<KitStringRecord> strings;
        for (uint32_t i = 0; i < 5; ++i)
            strings.push_back({ CProfilesInterface::kFirstPlayerText + i, "", "Player " + std::to_string(i + 1), 0 });
        const std::vector<uint8_t> table = KitWriteStringTable(strings);
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Txt/strings.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
        const std::vector<uint8_t> picture = KitPicture(64, 48, 3);
        WriteData("Jpg/I_mj_fond_01.jpg", KitEncodeJpeg(picture.data(), 64, 48, 3));
        WriteData("Spr/I_focus_on_demarrage.SPR", Frames(focusFrames));
        WriteData("Spr/I_PS_Quitter.SPR", OneFrame());
        WriteData("Vid/vmo.zar", { 'Z', 'A', 'R' });
        WriteData("Vid/lumvex.zar", { 'Z', 'A', 'R' });
        const std::string scripts = m_folder.Path() + "/Datas/CMN/CMN/Scp/";
        std::ofstream(scripts + "Profiles.scp")
            << "PROFILES = {}\nfunction PROFILES.Initialize() end\nfunction PROFILES.UnInitialize() end\n";
        if (interfaceScript)
            std::ofstream(scripts + "ProfilesInterface.scp")
                << "PROFILESINTERFACE = {}\nchosen = ''\nupdates = 0\n"
                   "function PROFILESINTERFACE.Initialize() end\n"
                   "function PROFILESINTERFACE.UnInitialize() end\n"
                   "function PROFILESINTERFACE.Update(t) updates = updates + 1 end\n"
                   "function PROFILESINTERFACE.ActionNotify(s, a, d, v)\n"

                   "  chosen = chosen .. s .. ':' .. a .. ':' .. v .. ';'\n  return 1\nend\n";
        Start();
        m_main = m_core->GetCurInterface();
    }
    // One frame of the core, 16 ms later; the videos it asked for, "file x y w h".
    void RunFrame()
    {
        m_time.Advance(16);
        m_core->RunFrame();
        for (const CCoreEvent& event : m_core->GetEvents())
            if (event.GetType() == CORE_EVENT_PLAY_VIDEO)
                m_videos.push_back(event.Text(0) + " " + event.Text(1) + " " + event.Text(2) + " " + event.Text(3)
                    + " " + event.Text(4));
    }
    // The video playing ended, and frames until the core let it go.
    void EndVideo()
    {
        ASSERT_NE(kit::FakeMovie::Last(), nullptr);
        kit::FakeMovie::Last()->End();
        for (int i = 0; i < 4 && m_core->GetVideoItem(); ++i)
            RunFrame();
        EXPECT_EQ(m_core->GetVideoItem(), nullptr);
    }
    // Anything drawn by the interface on a black back buffer.
    bool InterfaceDraws(CInterface* screen)
    {
        ClearBack();
        screen->Draw();
        CDirectDrawSurface* back = Back();
        CPixelBufferLock lock(back, PB_LOCK_READ);
        for (uint32_t y = 0; y < back->m_height; ++y)
            for (uint32_t x = 0; x < back->m_width * back->BytesPerPixel(); ++x)
                if (back->Row(y)[x])
                    return true;
        return false;
    }

    RecordingSound m_recordingSound;
    CInterface* m_main = nullptr;
    std::vector<std::string> m_videos;
};

TEST_F(ProfilesTest, TwoLogosThenTheMusicAndTheCursorUnderTheCoresFrames)
{
    Begin();
    Activate(m_core);
    ASSERT_TRUE(GameStartModule(m_core, "Profiles"));
    RunFrame();
    auto* profiles = dynamic_cast<CProfiles*>(m_core->GetRunningModule());
    ASSERT_NE(profiles, nullptr);
    CProfilesInterface* screen = profiles->GetInterface();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(m_core->GetCurInterface(), screen);
    EXPECT_EQ(profiles->GetPreviousInterface(), m_main);
    // The first update asks for the first logo over the whole screen.
    EXPECT_EQ(m_videos, (std::vector<std::string> { "vid\\vmo.zar -1 -1 -1 -1" }));
    EXPECT_EQ(profiles->GetVideoStep(), 1);
    EXPECT_FALSE(m_core->IsCursorVisible());
    EXPECT_TRUE(m_core->IsMenuCursorInUse());
    EXPECT_EQ(m_core->GetMenuCursor(), CProfilesInterface::kCursor);
    EXPECT_FALSE(InterfaceDraws(screen));

    // While it plays nothing else is asked for.
    for (int i = 0; i < 3; ++i)
        RunFrame();
    ASSERT_TRUE(m_core->IsVideoPlaying());
    EXPECT_NE(kit::FakeMovie::Last()->opened.find("vmo.zar"), std::string::npos);
    EXPECT_EQ(m_videos.size(), 1u);
    EndVideo();
    EXPECT_EQ(m_videos, (std::vector<std::string> { "vid\\vmo.zar -1 -1 -1 -1", "vid\\lumvex.zar -1 -1 640 480" }));
    EXPECT_TRUE(SoundCalls().empty());
    EXPECT_FALSE(InterfaceDraws(screen));

    RunFrame();
    ASSERT_TRUE(m_core->IsVideoPlaying());
    EXPECT_NE(kit::FakeMovie::Last()->opened.find("lumvex.zar"), std::string::npos);
    EndVideo();
    // Then the music without end, and the cursor.
    EXPECT_EQ(SoundCalls(),
        (std::vector<std::string> { "Stream MusiqueInterface OGG\\M_interface.ogg 0 0", "Play MusiqueInterface -1" }));
    EXPECT_TRUE(m_core->IsCursorVisible());
    EXPECT_LT(profiles->GetVideoStep(), 0);
    m_core->SetMenuCursorInUse(false);
    for (int i = 0; i < 3; ++i) {
        RunFrame();
        EXPECT_TRUE(m_core->IsMenuCursorInUse());
        EXPECT_EQ(m_core->GetMenuCursor(), CProfilesInterface::kCursor);
    }
    EXPECT_EQ(SoundCalls().size(), 2u);
    EXPECT_EQ(m_videos.size(), 2u);
    EXPECT_TRUE(InterfaceDraws(screen));

    // The script stops it: the interface it replaced is current again.
    m_core->StopPuzzle();
    RunFrame();
    EXPECT_EQ(m_core->GetRunningModule(), nullptr);
    EXPECT_EQ(m_core->GetCurInterface(), m_main);
}

TEST_F(ProfilesTest, TheFocusSpriteStandsOnTheSlotUnderTheMouseAndAPressTellsTheScript)
{
    for (int frames : { 2, 1 }) {
        SCOPED_TRACE(frames);
        m_module.reset();
        if (!m_core)
            Begin(frames);
        else
            WriteData("Spr/I_focus_on_demarrage.SPR", Frames(frames));
        CProfiles* profiles = StartModule("Profiles");
        ASSERT_NE(profiles, nullptr);
        CProfilesInterface* screen = profiles->GetInterface();
        CSprItem* focus = screen->GetFocus();
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(focus->GetFrameCount(), frames);
        EXPECT_FALSE(focus->GetLoop());
        for (int i = 0; i < CProfilesInterface::kPlayers; ++i) {
            CWidget* slot = screen->GetPlayer(i);
            ASSERT_NE(slot, nullptr);
            EXPECT_EQ(slot->GetName(), "Profile" + std::to_string(i + 1));
            EXPECT_FLOAT_EQ(slot->GetY(), 0.21f + 0.1f * float(i));
            EXPECT_EQ(slot->GetItem(), nullptr);
        }
        CWidget* second = screen->GetPlayer(1);
        CWidget* third = screen->GetPlayer(2);
        screen->OnItemEvent(second, INTERFACE_EVENT_ENTER, 0);
        EXPECT_EQ(second->GetItem(), focus);
        // One slot at a time: entering another takes it from the first, never deleting it.
        screen->OnItemEvent(third, INTERFACE_EVENT_ENTER, 0);
        EXPECT_EQ(second->GetItem(), nullptr);
        EXPECT_EQ(third->GetItem(), focus);
        EXPECT_EQ(screen->GetFocusHolder(), third);
        screen->OnItemEvent(second, INTERFACE_EVENT_LEAVE, 0);
        EXPECT_EQ(third->GetItem(), focus) << "leaving a slot without it moves nothing";
        screen->OnItemEvent(third, INTERFACE_EVENT_LEAVE, 0);
        EXPECT_EQ(third->GetItem(), nullptr);
        EXPECT_EQ(screen->GetFocus(), focus);
        // The root, the exit and a press elsewhere do nothing to it.
        screen->OnItemEvent(screen->GetRoot(), INTERFACE_EVENT_ENTER, 0);
        screen->OnItemEvent(screen->GetExit(), INTERFACE_EVENT_PRESS, 1);
        EXPECT_EQ(focus->GetFrame(), 0);
        m_core->GetScriptManager()->DispatchActionNotify();
        EXPECT_EQ(ScriptText("chosen"), "");

        screen->OnItemEvent(third, INTERFACE_EVENT_ENTER, 0);
        screen->OnItemEvent(third, INTERFACE_EVENT_PRESS, 1);
        EXPECT_EQ(focus->GetFrame(), frames > 1 ? 1 : 0);
        EXPECT_EQ(ScriptText("chosen"), "") << "told when the core delivers the actions";
        m_core->GetScriptManager()->DispatchActionNotify();
        EXPECT_EQ(ScriptText("chosen"), "Profile3:Profile:0;");
        // Ended while the sprite stands on a slot: freed once (the sanitiser watches).
        m_module.reset();
        EXPECT_EQ(m_core->GetCurInterface(), m_main);
    }
}

TEST_F(ProfilesTest, PlayerTextsKeepTheirFontAndPlaceOverADisplayRebuild)
{
    Begin();
    CProfiles* profiles = StartModule("Profiles");
    ASSERT_NE(profiles, nullptr);
    CProfilesInterface* screen = profiles->GetInterface();
    auto texts = [&](uint8_t font, float top) {
        for (int i = 0; i < CProfilesInterface::kPlayers; ++i) {
            CTxtItem* text = screen->GetPlayerText(i);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->GetName(), "Player" + std::to_string(i + 1));
            EXPECT_STREQ(text->GetText(), ("Player " + std::to_string(i + 1)).c_str());
            EXPECT_EQ(text->GetFont(), font);
            EXPECT_FLOAT_EQ(text->GetY(), top + 0.1f * float(i));
            EXPECT_FLOAT_EQ(text->GetX(), 0.0f);
            EXPECT_FLOAT_EQ(text->GetWidth(), 1.0f);
            EXPECT_EQ(text->GetColor(), 0xFF000000u);
        }
    };
    texts(0, 0.2125f);
    screen->OnItemEvent(screen->GetPlayer(0), INTERFACE_EVENT_ENTER, 0);
    profiles->Release();
    screen->Release();
    EXPECT_EQ(screen->GetFocus()->GetSprite(), nullptr);
    screen->Refresh();
    profiles->Refresh();
    // The names come back as they were made: the same font, in the same place.
    texts(0, 0.2125f);
    EXPECT_NE(screen->GetFocus()->GetSprite(), nullptr);
    EXPECT_EQ(screen->GetPlayer(0)->GetItem(), screen->GetFocus());
    // The background went and came back with the display.
    auto* background = dynamic_cast<CJpegItem*>(screen->GetRoot()->GetItem());
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->GetName(), "FondUsers");
}

TEST_F(ProfilesTest, AScreenWhoseInterfaceFailsEndsWithALineAndCloseThenDeleteIsSafe)
{
    Begin(2, false);
    Activate(m_core);
    ASSERT_TRUE(GameStartModule(m_core, "Profiles"));
    RunFrame();
    RunFrame();
    EXPECT_EQ(m_core->GetRunningModule(), nullptr);
    EXPECT_EQ(m_core->GetCurInterface(), m_main);
    EXPECT_NE(Log().find("Erreur ( CProfiles \\ Start ) : Erreur creation interface"), std::string::npos);
    EXPECT_TRUE(m_videos.empty());

    // Closed, then deleted (the core deletes an ended module without closing it).
    std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/ProfilesInterface.scp")
        << "PROFILESINTERFACE = {}\nfunction PROFILESINTERFACE.Initialize() end\n"
           "function PROFILESINTERFACE.UnInitialize() end\n";
    CProfiles* profiles = StartModule("Profiles");
    ASSERT_NE(profiles, nullptr);
    EXPECT_NE(m_core->GetCurInterface(), m_main);
    profiles->Close();
    EXPECT_EQ(m_core->GetCurInterface(), m_main);
    EXPECT_EQ(profiles->GetInterface(), nullptr);
    profiles->Close();
    m_module.reset();
    EXPECT_EQ(m_core->GetCurInterface(), m_main);
}

TEST_F(ProfilesTest, ANameTypedInTheEmptySlotsBoxIsKeptInItsProfileAndShown)
{
    Begin();
    CProfiles* profiles = StartModule("Profiles");
    ASSERT_NE(profiles, nullptr);
    CProfilesInterface* screen = profiles->GetInterface();
    ASSERT_TRUE(Game()->CreateProfile("Profile5"));
    ASSERT_TRUE(Game()->SetProfileVar("Profile5", "sName", ""));
    // A profile without a name keeps its slot's text; a bad slot or command gets no answer.
    EXPECT_STREQ(screen->SendCommand("ShowName", "5"), "0");
    EXPECT_STREQ(screen->GetPlayerText(4)->GetText(), "Player 5");
    for (const char* slot : { "0", "6", "", "5x", "x" })
        EXPECT_EQ(screen->SendCommand("EditName", slot), nullptr) << slot;
    EXPECT_EQ(screen->SendCommand("EditName", nullptr), nullptr);
    EXPECT_EQ(screen->SendCommand("Rename", "5"), nullptr);
    EXPECT_STREQ(screen->SendCommand("SaveName", "5"), "0") << "no box open";

    EXPECT_STREQ(screen->SendCommand("editname", "5"), "1");
    CTextInputBox* box = screen->GetNameBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(screen->GetNameSlot(), 4);
    EXPECT_TRUE(box->HasFocus());
    EXPECT_EQ(box->GetMaximumLength(), CProfilesInterface::kLongestName);
    EXPECT_FLOAT_EQ(box->GetY(), 0.21f + 0.4f);
    EXPECT_STREQ(screen->GetPlayerText(4)->GetText(), " ") << "the slot's text gives way to the box";
    // Enter tells the script; blanks alone are no name to keep.
    for (uint32_t code : { uint32_t(' '), uint32_t(KEY_CODE_ENTER) })
        CKeyQueue::Existing()->Push(code);
    box->OnKeys(0);
    m_core->GetScriptManager()->DispatchActionNotify();
    EXPECT_EQ(ScriptText("chosen"), "Profile5:Name:0;");
    EXPECT_STREQ(screen->SendCommand("SaveName", "5"), "0");
    EXPECT_EQ(screen->GetNameBox(), box);

    for (uint32_t code : { uint32_t(KEY_CODE_BACKSPACE), uint32_t('M'), uint32_t('a'), uint32_t('i'), uint32_t('a') })
        CKeyQueue::Existing()->Push(code);
    box->OnKeys(0);
    // What is typed shows in the slot's own text, centred as the other slots' are,
    // with the caret; the box itself is not drawn.
    screen->Update(0);
    EXPECT_STREQ(screen->GetPlayerText(4)->GetText(), "Maia|");
    EXPECT_EQ(screen->GetPlayerText(4)->GetHAlign(), 2);
    CKeyQueue::Existing()->Push(KEY_CODE_ENTER);
    box->OnKeys(0);
    m_core->GetScriptManager()->DispatchActionNotify();
    EXPECT_EQ(ScriptText("chosen"), "Profile5:Name:0;Profile5:Name:0;");
    EXPECT_STREQ(screen->SendCommand("SaveName", "5"), "1");
    EXPECT_EQ(screen->GetNameBox(), nullptr);
    EXPECT_EQ(screen->GetNameSlot(), -1);
    EXPECT_EQ(CKeyQueue::Existing(), nullptr) << "the last box gone, the keys go back";
    std::string name;
    EXPECT_TRUE(Game()->GetProfileVar("Profile5", "sName", name));
    EXPECT_EQ(name, "Maia");
    EXPECT_STREQ(screen->GetPlayerText(4)->GetText(), "Maia");
    // The name outlives a display rebuild, in the font it was shown in.
    screen->Release();
    screen->Refresh();
    EXPECT_STREQ(screen->GetPlayerText(4)->GetText(), "Maia");
    EXPECT_EQ(screen->GetPlayerText(4)->GetFont(), 0);
    EXPECT_STREQ(screen->GetPlayerText(0)->GetText(), "Player 1");

    // A new screen shows it when asked; a box left open goes with the screen.
    profiles = StartModule("Profiles");
    ASSERT_NE(profiles, nullptr);
    screen = profiles->GetInterface();
    EXPECT_STREQ(screen->GetPlayerText(4)->GetText(), "Player 5");
    EXPECT_STREQ(screen->SendCommand("ShowName", "5"), "1");
    EXPECT_STREQ(screen->GetPlayerText(4)->GetText(), "Maia");
    EXPECT_STREQ(screen->SendCommand("EditName", "2"), "1");
    EXPECT_NE(CKeyQueue::Existing(), nullptr);
    m_module.reset();
    EXPECT_EQ(CKeyQueue::Existing(), nullptr);
}

TEST_F(ProfilesTest, TheScreensScriptAsksItsOwnScreenFromItsInitialize)
{
    Begin();
    ASSERT_TRUE(Game()->CreateProfile("Profile5"));
    ASSERT_TRUE(Game()->SetProfileVar("Profile5", "sName", "Lea"));
    // The screen is not the core's current interface yet while its script starts.
    std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/ProfilesInterface.scp")
        << "PROFILESINTERFACE = {}\nchosen = ''\n"
           "function PROFILESINTERFACE.Initialize()\n"
           "  chosen = (SendCommandInterface('ShowName', '5') or 'nil') .. (SendCommandInterface('ShowName', '4') or 'nil')\n"
           "end\n"
           "function PROFILESINTERFACE.UnInitialize() end\n";
    lua_register(m_core->GetScriptManager()->GetLuaState(), "SendCommandInterface", screentest::LuaSendCommandInterface);
    CProfiles* profiles = StartModule("Profiles");
    ASSERT_NE(profiles, nullptr);
    EXPECT_EQ(ScriptText("chosen"), "10");
    EXPECT_STREQ(profiles->GetInterface()->GetPlayerText(4)->GetText(), "Lea");
    EXPECT_EQ(m_core->GetCurInterface(), profiles->GetInterface());
    // Once made, the commands go to the current interface again.
    EXPECT_EQ(CInterface::CommandTarget(m_main), m_main);
}

TEST_F(ProfilesTest, ANameKeptForAProfileWhoseFolderWentMakesItAgain)
{
    Begin();
    CProfiles* profiles = StartModule("Profiles");
    ASSERT_NE(profiles, nullptr);
    CProfilesInterface* screen = profiles->GetInterface();
    std::string name;
    ASSERT_FALSE(Game()->GetProfileVar("Profile3", "sName", name));
    ASSERT_STREQ(screen->SendCommand("EditName", "3"), "1");
    screen->GetNameBox()->SetText("Ilan");
    EXPECT_STREQ(screen->SendCommand("SaveName", "2"), "0") << "not the slot of the box";
    EXPECT_STREQ(screen->SendCommand("SaveName", "3"), "1");
    EXPECT_TRUE(Game()->GetProfileVar("Profile3", "sName", name));
    EXPECT_EQ(name, "Ilan");
    EXPECT_TRUE(Game()->GetProfileVar("Profile3", "nWarpSpeed", name)) << "made with all its settings";
}

} // namespace
