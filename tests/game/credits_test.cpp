// The credits: the text rising on the game time and its end (by itself, a mouse
// button or Escape) starting the menus once; what is drawn and in which order;
// the movie started again after each end and never retried when it cannot play;
// the pictures across a display rebuild; what Close gives back.
#include "game/screen_fixture.h"

#include "game/screens/Credits.h"
#include "kit/fake_movie.h"
#include "kit/jpeg_writer.h"
#include "kit/string_table_writer.h"
#include "platform/Keys.h"
#include "ui/Widget.h"

#include <cstdio>
#include <fstream>

using namespace uitest;

namespace {

int g_menusStarted = 0;

CScriptObject* CountMenus(const char*)
{
    ++g_menusStarted;
    return new CScriptObject;
}

class CreditsTest : public screentest::ScreenFixture<CPuzzleCredits> {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        CVideoItem::SetMovieFactory(kit::MakeFakeMovie);
        kit::FakeMovie::Width() = 400;
        kit::FakeMovie::Height() = 216;
        kit::FakeMovie::ThrowOnOpen() = false;
        g_menusStarted = 0;
        m_previousMenus = GameSetModuleMaker("Menus", CountMenus);
    }
    void TearDown() override
    {
        m_module.reset();
        GameSetModuleMaker("Menus", m_previousMenus);
        CVideoItem::SetMovieFactory(nullptr);
        memset(g_KeyStates, 0, sizeof g_KeyStates);
        ScreenFixture::TearDown();
    }

    // The credits' files (a text of `lines` lines), a started core and the credits started.
    CPuzzleCredits* Begin(int lines = 60)
    {
        std::string text;
        for (int i = 0; i < lines; ++i)
            text += (i ? "\r\n" : "") + std::string("Name ") + std::to_string(i);
        const std::vector<uint8_t> table = KitWriteStringTable({ { CPuzzleCredits::kTextId, "", text, 0 } });
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Txt/strings.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
        const std::vector<uint8_t> picture = KitPicture(64, 48, 3);
        WriteData("Jpg/I_Fond_Credits.jpg", KitEncodeJpeg(picture.data(), 64, 48, 3));
        WriteData("Spr/I_Credits_Up.SPR", OneFrame());
        WriteData("Spr/I_Credits_Down.SPR", OneFrame());
        WriteData("Vid/Hall of fame.zar", { 'Z', 'A', 'R' });
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/Credits.scp")
            << "CREDITS = {}\nfunction CREDITS.Initialize() end\nfunction CREDITS.UnInitialize() end\n";
        Start();
        return Again();
    }
    // New credits started as the module factory makes them (the last ones deleted first).
    CPuzzleCredits* Again() { return StartModule("Credits"); }
    void Frame(uint32_t time)
    {
        m_module->Update(time);
        m_module->Draw();
    }

    ModuleMaker m_previousMenus = nullptr;
};

TEST_F(CreditsTest, TheTextRisesOnTheGameTimeAndItsEndStartsTheMenusOnce)
{
    CPuzzleCredits* credits = Begin(60);
    ASSERT_NE(credits, nullptr);
    CCreditsScroll& scroll = credits->GetScroll();
    // Sixty lines of the test font, measured at the width the text is laid out in.
    const int32_t height = scroll.GetTextHeight();
    ASSERT_GE(height, 60 * kit::kTestFontHeight);
    EXPECT_FLOAT_EQ(scroll.GetText().GetHeight() * float(m_core->GetDisplayHeight()), float(height));
    EXPECT_FALSE(m_core->IsCursorVisible());
    const uint32_t t0 = 7000;
    // The first update puts the text 400 pixels lower; then it follows the elapsed time.
    const struct {
        uint32_t time;
        float offset;
    } steps[] = { { t0, 400.0f }, { t0 + 1000, -25.0f }, { t0 + 1000, -25.0f }, { t0 + 40000, -1000.0f } };
    for (const auto& s : steps) {
        Frame(s.time);
        EXPECT_FLOAT_EQ(scroll.GetOffset(), s.offset) << s.time;
    }
    // The text's top stands at 400 - 25 per second from the screen's top.
    EXPECT_FLOAT_EQ(scroll.GetText().GetY() * float(m_core->GetDisplayHeight()), 400.0f - 1000.0f);
    // Gone past the top at -(400 + height) pixels: 40 ms of game time a pixel.
    const uint32_t end = t0 + uint32_t(400 + height) * 40;
    Frame(end - 1);
    EXPECT_FALSE(scroll.IsFinished());
    EXPECT_EQ(g_menusStarted, 0);
    Frame(end);
    EXPECT_TRUE(scroll.IsFinished());
    EXPECT_EQ(g_menusStarted, 1);
    Frame(end + 16);
    EXPECT_EQ(g_menusStarted, 1);
}

TEST_F(CreditsTest, AMouseButtonOrEscapeEndsThemAtOnce)
{
    ASSERT_NE(Begin(10), nullptr);
    for (const std::string how : { "left", "right", "escape" }) {
        SCOPED_TRACE(how);
        g_menusStarted = 0;
        ASSERT_NE(Again(), nullptr);
        Frame(1000);
        EXPECT_EQ(g_menusStarted, 0);
        if (how == "escape")
            g_KeyStates[g_KeyTable[1] & 0xFF] = 0x80;
        else
            (how == "left" ? m_core->GetButtons().left : m_core->GetButtons().right) = 1;
        Frame(1016);
        EXPECT_EQ(g_menusStarted, 1);
        memset(g_KeyStates, 0, sizeof g_KeyStates);
        m_core->ClearMouseButtons();
    }
    // Escape already down as the credits open (a button so held is the core's latch's
    // to hold over) is no press on them: they end when it is pressed again.
    g_menusStarted = 0;
    g_KeyStates[g_KeyTable[1] & 0xFF] = 0x80;
    ASSERT_NE(Again(), nullptr);
    Frame(1000);
    Frame(1016);
    EXPECT_EQ(g_menusStarted, 0);
    memset(g_KeyStates, 0, sizeof g_KeyStates);
    Frame(1032);
    EXPECT_EQ(g_menusStarted, 0);
    g_KeyStates[g_KeyTable[1] & 0xFF] = 0x80;
    Frame(1048);
    EXPECT_EQ(g_menusStarted, 1);
    memset(g_KeyStates, 0, sizeof g_KeyStates);
}

TEST_F(CreditsTest, DrawsPictureTextBlackRowsFadesAndThePlayingMovie)
{
    CPuzzleCredits* credits = Begin(10);
    ASSERT_NE(credits, nullptr);
    const int w = int(m_core->GetDisplayWidth()), h = int(m_core->GetDisplayHeight());
    ClearBack();
    Frame(1000);
    // The movie's frame (one colour) at (0.25, 0.6116) of the screen, the movie playing.
    ASSERT_EQ(credits->GetMovie().GetState(), VIDEO_PLAYING);
    const int mx = int(0.25f * float(w)) + 10, my = int(0.6116f * float(h)) + 10;
    EXPECT_EQ(Pixel(mx, my) & 0xFFFFFF, 0x20C040u);
    // The rows 0-1 and the last two are black over the picture; the row below is the picture.
    for (int y : { 0, 1, h - 2, h - 1 })
        EXPECT_EQ(Pixel(5, y) & 0xFFFFFF, 0u) << y;
    EXPECT_NE(Pixel(5, 2) & 0xFFFFFF, 0u);
    // The upper fade (white, 8 pixels) over the picture at (0.25, 0), below the black rows.
    EXPECT_EQ(Pixel(int(0.25f * float(w)) + 2, 4) & 0xFFFFFF, 0xFFFFFFu);
    // A stopped movie is not drawn: the picture shows where it was.
    credits->GetMovie().Stop();
    ClearBack();
    credits->Draw();
    EXPECT_NE(Pixel(mx, my) & 0xFFFFFF, 0x20C040u);
}

TEST_F(CreditsTest, TheMovieLoopsAndOneThatCannotPlayIsNotTriedAgain)
{
    CPuzzleCredits* credits = Begin(10);
    ASSERT_NE(credits, nullptr);
    // Made at the start, made again and played at the first update.
    Frame(1000);
    EXPECT_EQ(credits->GetMovieStarts(), 2);
    for (int loop = 0; loop < 3; ++loop) {
        ASSERT_NE(kit::FakeMovie::Last(), nullptr);
        kit::FakeMovie::Last()->End();
        Frame(1100 + 32 * loop); // the drawing finds the end
        Frame(1116 + 32 * loop); // the update plays it again
        EXPECT_EQ(credits->GetMovie().GetState(), VIDEO_PLAYING);
    }
    EXPECT_EQ(credits->GetMovieStarts(), 5);
    EXPECT_FALSE(credits->IsMovieBroken());

    // Without its file the movie ends at once: one line, and it is not made again.
    std::remove((m_folder.Path() + "/Datas/CMN/CMN/Vid/Hall of fame.zar").c_str());
    FlushPathCache();
    credits = Again();
    ASSERT_NE(credits, nullptr);
    for (uint32_t t = 1000; t < 1200; t += 16)
        Frame(t);
    EXPECT_TRUE(credits->IsMovieBroken());
    EXPECT_EQ(credits->GetMovieStarts(), 2);
    EXPECT_EQ(LogCount("ne se joue pas"), 1u);
}

TEST_F(CreditsTest, ARebuildMakesThePicturesAgainAndCloseGivesTheScreenBack)
{
    CPuzzleCredits* credits = Begin(10);
    ASSERT_NE(credits, nullptr);
    CWidget* root = m_core->GetCurInterface() ? m_core->GetCurInterface()->GetRoot() : nullptr;
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->IsActive());
    Frame(1000);
    const int fx = int(0.25f * float(m_core->GetDisplayWidth())) + 2;
    EXPECT_EQ(Pixel(fx, 4) & 0xFFFFFF, 0xFFFFFFu);
    credits->Release();
    ClearBack();
    credits->Draw();
    EXPECT_EQ(Pixel(fx, 4) & 0xFFFFFF, 0u);
    credits->Refresh();
    ClearBack();
    credits->Draw();
    EXPECT_EQ(Pixel(fx, 4) & 0xFFFFFF, 0xFFFFFFu);
    // The text goes on where it was.
    Frame(2000);
    EXPECT_FLOAT_EQ(credits->GetScroll().GetOffset(), -25.0f);

    m_module->Close();
    EXPECT_TRUE(m_core->IsCursorVisible());
    EXPECT_TRUE(root->IsActive());
    m_module.reset(); // Close then the destructor
}

TEST_F(CreditsTest, CloseLeavesOffWhatWasOffBeforeThem)
{
    ASSERT_NE(Begin(10), nullptr);
    m_module.reset();
    auto* root = dynamic_cast<CContainerWidget*>(m_core->GetCurInterface() ? m_core->GetCurInterface()->GetRoot() : nullptr);
    ASSERT_NE(root, nullptr);
    // A panel that is off (with a page in it) and a button that is on, as the in-game
    // interface's help and tool bar are.
    auto* panel = new CContainerWidget("Panel", 0.0f, 0.0f, 0.5f, 0.5f, 1, -1, true, false);
    root->AddChild(panel);
    auto* page = new CWidget("Page", 0.0f, 0.0f, 0.5f, 0.5f, 1, -1, true, false);
    panel->AddChild(page);
    panel->SetActive(false);
    auto* button = new CWidget("Button", 0.5f, 0.5f, 0.1f, 0.1f, 1, -1, true, false);
    root->AddChild(button);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NE(Again(), nullptr);
        EXPECT_FALSE(root->IsActive());
        EXPECT_FALSE(button->IsActive());
        m_module.reset();
        EXPECT_TRUE(root->IsActive());
        EXPECT_TRUE(button->IsActive());
        EXPECT_FALSE(panel->IsActive());
        EXPECT_FALSE(page->IsActive());
    }
}

} // namespace
