// The journal's state for the whole run: news added before and after the pages are
// built, news already there, the filled journal and the new game's reset; and the
// journal screen: its module, its page picture and news texts, and the buttons as
// the game commands turn the pages.
#include "game/screen_fixture.h"

#include "game/screens/Journal.h"
#include "game/screens/JournalInterface.h"
#include "game/shell/JournalState.h"
#include "kit/jpeg_writer.h"
#include "ui/ButtonItem.h"
#include "ui/JpegItem.h"
#include "ui/TxtItem.h"
#include "ui/Widget.h"

#include <gtest/gtest.h>

namespace {

// The journal state is a single object shared by the whole run, so it is cleared both before and
// after each test. Without that, news, pages or a current page left by one test would change the
// numbers the next one checks.
class JournalStateTest : public ::testing::Test {
protected:
    void SetUp() override { CJournalState::Get().ResetAll(); }
    void TearDown() override { CJournalState::Get().ResetAll(); }
};

TEST_F(JournalStateTest, AddingNewsTurnsToItsPageAndUnlocksUpToIt)
{
    // The ids are added in order, and the last one not yet recorded decides the page. With 4504
    // then 4383 the page goes to 4 and back to 1, while the unlocked count keeps its highest
    // value, 4. Adding 4504 again changes neither.
    const struct {
        const char* name;
        bool built; // the pages built first
        std::vector<int32_t> added;
        int32_t page, unlocked;
        size_t news;
    } cases[] = {
        { "4504 opens page 4", true, { 4504 }, 4, 4, 1 },
        { "then 4383 turns back, the count stays", true, { 4504, 4383 }, 1, 4, 2 },
        { "a later page raises the count", true, { 4383, 4430 }, 12, 12, 2 },
        { "news already there moves nothing", true, { 4504, 4383, 4504 }, 1, 4, 2 },
        { "an id on no page is only recorded", true, { 17 }, 1, 0, 1 },
        { "before the pages are built: only recorded", false, { 4504, 4430 }, 1, 0, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CJournalState& journal = CJournalState::Get();
        // ResetAll is needed here rather than Reset, because Reset leaves the pages built. The
        // last case must start without pages, although the cases before it have built them.
        journal.ResetAll();
        if (c.built)
            CJournal::BuildPages();
        for (int32_t id : c.added)
            CJournal::AddNews(id);
        EXPECT_EQ(journal.m_currentPage, c.page);
        EXPECT_EQ(journal.m_unlockedPages, c.unlocked);
        EXPECT_EQ(journal.m_news.size(), c.news);
    }
}

TEST_F(JournalStateTest, TheFilledJournalHoldsEveryNewsAndANewGameEmptiesIt)
{
    CJournalState& journal = CJournalState::Get();
    // A page other than 1 is set first, so the later check shows that FillJournal itself goes back
    // to page 1.
    journal.m_currentPage = 7;
    CJournal::FillJournal();
    // The total agrees with the ids at both ends: 4383 to 4430 makes 48 news, and 4504, which
    // stands apart on page 4, makes 49.
    EXPECT_EQ(journal.m_news.size(), 49u);
    EXPECT_EQ(journal.m_currentPage, 1);
    EXPECT_EQ(journal.m_unlockedPages, 12);
    EXPECT_EQ(journal.m_news.count(4504), 1u);
    // The news are keyed by id in ascending order, so the first and last entries are the lowest
    // and the highest id.
    EXPECT_EQ(journal.m_news.begin()->first, 4383);
    EXPECT_EQ(journal.m_news.rbegin()->first, 4504);

    CJournal::BuildPages();
    journal.m_currentPage = 5;
    journal.Reset();
    EXPECT_TRUE(journal.m_news.empty());
    EXPECT_EQ(journal.m_currentPage, 1);
    EXPECT_EQ(journal.m_unlockedPages, 0);
    // The page list counts from zero: index 11 is page 12, the page that 4430 opens in the test
    // above.
    EXPECT_EQ(journal.m_pages[11], (std::vector<int32_t> { 4428, 4429, 4430 })) << "the pages stay built";
}

using namespace uitest;

// Runs the journal screen on a core with files written for the test. The base fixture is set up
// before the journal state is cleared and taken down before it is cleared again, so nothing it
// does to the journal on the way out reaches the next test.
class JournalScreenTest : public screentest::ScreenFixture<CJournal> {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        CJournalState::Get().ResetAll();
    }
    void TearDown() override
    {
        ScreenFixture::TearDown();
        CJournalState::Get().ResetAll();
    }
    // The core with the screen's scripts, buttons, the pictures of pages 1 to 3 and the
    // texts of the news of pages 1 and 2.
    void Begin()
    {
        std::vector<KitStringRecord> strings = { { 1307, "", "Quitter", 0 }, { 1317, "", "Suivante", 0 },
            { 1318, "", "Precedente", 0 }, { 4518, "", "Debut", 0 }, { 4519, "", "Fin", 0 } };
        // Texts exist for 4383 to 4390 only. Other ids, such as 4391 or 4400, can still be added
        // as news, but a test that compares their texts has to write the strings first.
        for (uint32_t id = 4383; id <= 4390; ++id)
            strings.push_back({ id, "", "Nouvelle " + std::to_string(id), 0 });
        kit::WriteHostFile(m_folder.Make("Datas/CMN/CMN/Txt/strings.bin"), KitWriteStringTable(strings));
        // A std::ofstream creates no folders, so this call with a throwaway name must have Scp in
        // place before the two scripts are written below.
        m_folder.Make("Datas/CMN/CMN/Scp/x");
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/Journal.scp")
            << "JOURNAL = {}\nfunction JOURNAL.Initialize() bModuleReady = 1 end\n"
               "function JOURNAL.UnInitialize() end\n";
        // Each script sets its own global in Initialize, which lets a test tell whether the
        // module's script, the interface's script or both were run.
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/JournalInterface.scp")
            << "JOURNALINTERFACE = {}\nfunction JOURNALINTERFACE.Initialize() bScreenReady = 1 end\n"
               "function JOURNALINTERFACE.UnInitialize() end\n";
        for (const char* button : { "J_J_G", "J_J_G_Debut", "J_J_D", "J_J_D_Debut", "I_Save_retour" })
            WriteData(std::string("Spr/") + button + ".SPR", ThreeFrames());
        // The same picture serves all three pages, so the tests tell pages apart by file name and
        // not by pixels. The name is built with a fixed 0, which suits pages 1 to 9 only.
        const std::vector<uint8_t> picture = KitPicture(32, 24, 3);
        for (int page = 1; page <= 3; ++page)
            WriteData("Jpg/I_Journal_0" + std::to_string(page) + ".jpg", KitEncodeJpeg(picture.data(), 32, 24, 3));
        // Start comes last, once all the files are written and closed, so the core finds them
        // whenever it reads them.
        Start();
    }
    // The journal module started as the core starts it; its interface current.
    CJournalInterface* Open()
    {
        CJournal* module = StartModule("journal");
        // An ASSERT cannot be used in a function that returns a value. A failed start is therefore
        // recorded here and null is returned, and the callers stop on it with their own ASSERT_NE.
        EXPECT_NE(module, nullptr);
        return module ? module->GetInterface() : nullptr;
    }
    static std::string Picture(const CJournalInterface* screen)
    {
        const auto* jpeg = dynamic_cast<const CJpegItem*>(screen->GetPageWidget()->GetItem());
        return jpeg ? jpeg->GetFileName() : "<none>";
    }
    // The buttons that react: Previous, Start, Next, End in that order.
    static std::string Enabled(const CJournalInterface* screen)
    {
        std::string on;
        // Visibility is what tells whether a button reacts. The result has one digit per button,
        // so "0011" means that only Next and End react; Exit is not part of it.
        for (const CWidget* widget : { screen->GetPrevious(), screen->GetStart(), screen->GetNext(), screen->GetEnd() })
            on += widget->IsVisible() ? "1" : "0";
        return on;
    }
    static std::vector<std::string> Texts(const CJournalInterface* screen)
    {
        std::vector<std::string> texts;
        for (const CWidget* widget : screen->GetTexts()->GetChildren()) {
            const auto* text = dynamic_cast<const CTxtItem*>(widget->GetItem());
            // A child without a text item still adds an entry, so a stray widget shows up in the
            // comparison.
            texts.push_back(text ? text->GetText() : "<none>");
        }
        return texts;
    }
};

TEST_F(JournalScreenTest, TheModuleBuildsThePageAndGivesTheScreenBack)
{
    Begin();
    // Kept before the module starts, because closing the journal has to make this same interface
    // current again.
    CInterface* before = m_core->GetCurInterface();
    CJournalInterface* screen = Open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(m_core->GetCurInterface(), screen);
    EXPECT_EQ(m_module->GetPreviousInterface(), before);
    EXPECT_EQ(m_module->GetName(), "Journal");
    EXPECT_EQ(ScriptNumber("bModuleReady"), 1.0f);
    EXPECT_EQ(ScriptNumber("bScreenReady"), 1.0f);
    EXPECT_EQ(screen->GetDesignWidth(), 640u);
    EXPECT_EQ(CJournalState::Get().m_pages[3], (std::vector<int32_t> { 4396, 4397, 4504, 4398, 4399 }))
        << "the module builds the pages";
    // The page widget has no name and holds the buttons' widgets and the texts.
    EXPECT_EQ(screen->GetPageWidget()->GetName(), "");
    // The widget and its button do not always share a name: Left holds Previous and Right holds
    // Next. The hints are the strings written in Begin.
    const struct {
        const char* widget;
        const char* button;
        const char* hint;
    } buttons[] = { { "Left", "Previous", "Precedente" }, { "Start", "Start", "Debut" },
        { "Right", "Next", "Suivante" }, { "End", "End", "Fin" }, { "Exit", "Exit", "Quitter" } };
    for (const auto& b : buttons) {
        CWidget* widget = screen->GetPageWidget()->FindByName(b.widget);
        ASSERT_NE(widget, nullptr) << b.widget;
        ASSERT_NE(widget->GetItem(), nullptr) << b.widget;
        EXPECT_EQ(widget->GetItem()->GetName(), b.button);
        EXPECT_NE(dynamic_cast<CButtonItem*>(widget->GetItem()), nullptr) << b.widget;
        EXPECT_EQ(widget->GetHintText(), b.hint);
    }
    EXPECT_EQ(screen->GetTexts()->GetName(), "texts");
    // The news stand on the left page: their lines break before the spine, at the screen's middle.
    EXPECT_LT(screen->GetTexts()->GetX() + screen->GetTexts()->GetWidth(), 0.5f);
    EXPECT_EQ(Picture(screen), "Jpg\\I_Journal_01.jpg");

    // Close, then the destructor, as the core ends a module: the screen goes back once.
    m_module->Close();
    EXPECT_EQ(m_core->GetCurInterface(), before);
    // The module has let go of its interface after Close, so the screen pointer is not used from
    // here on.
    EXPECT_EQ(m_module->GetInterface(), nullptr);
    m_module.reset();
    EXPECT_EQ(m_core->GetCurInterface(), before);
}

// The journal is read with the pointer, whatever hid it over the game (the tool bar
// sliding away, a spoken line): only its exit closes it.
TEST_F(JournalScreenTest, TheJournalShowsAPointerHiddenOverTheGame)
{
    Begin();
    m_core->ShowCursor(false);
    // Checks the starting point: if the pointer were still visible here, the last check would pass
    // without the journal having done anything.
    ASSERT_FALSE(m_core->IsCursorVisible());
    ASSERT_NE(Open(), nullptr);
    EXPECT_TRUE(m_core->IsCursorVisible());
}

TEST_F(JournalScreenTest, TheCommandsTurnThePagesWithinTheUnlockedOnes)
{
    Begin();
    // The pages must be built before the news, or AddNews would only record them. Then 4390 opens
    // page 2, 4391 opens page 3 and 4383 turns back to page 1, with 3 pages unlocked.
    CJournal::BuildPages();
    CJournal::AddNews(4390);
    CJournal::AddNews(4391);
    CJournal::AddNews(4383);
    ASSERT_EQ(CJournalState::Get().m_currentPage, 1);
    ASSERT_EQ(CJournalState::Get().m_unlockedPages, 3);
    CJournalInterface* screen = Open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(Enabled(screen), "0011") << "page 1 of 3: Previous and Start off, Next and End on";

    // The steps form one sequence, each starting on the page the last one left. Next on page 3 and
    // Previous on page 1 stay put, and the lower-case command shows that case does not matter.
    const struct {
        const char* command;
        int32_t page;
        const char* enabled;
    } steps[] = { { "JournalEnd", 3, "1100" }, { "JournalNext", 3, "1100" }, { "JournalPrev", 2, "1111" },
        { "journalnext", 3, "1100" }, { "JournalStart", 1, "0011" }, { "JournalPrev", 1, "0011" },
        { "JournalNext", 2, "1111" } };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.command);
        Game()->SendCommand(s.command, "");
        EXPECT_EQ(CJournalState::Get().m_currentPage, s.page);
        EXPECT_EQ(Enabled(screen), s.enabled);
        EXPECT_EQ(Picture(screen), "Jpg\\I_Journal_0" + std::to_string(s.page) + ".jpg");
    }
}

TEST_F(JournalScreenTest, APageShowsOnlyTheNewsReceived)
{
    Begin();
    CJournal::BuildPages();
    for (int32_t id : { 4385, 4383, 4390 })
        CJournal::AddNews(id);
    // Adding 4390 last left the journal on page 2, so page 1 is set before the screen opens and
    // builds its texts.
    CJournalState::Get().m_currentPage = 1;
    CJournalInterface* screen = Open();
    ASSERT_NE(screen, nullptr);
    // In the page's order; 4384 and 4386 are listed but not received.
    EXPECT_EQ(Texts(screen), (std::vector<std::string> { "Nouvelle 4383", "Nouvelle 4385" }));
    for (const CWidget* widget : screen->GetTexts()->GetChildren()) {
        // The texts of a page all carry the same name, so they can be told apart by their position
        // but not by FindByName.
        EXPECT_EQ(widget->GetName(), "JournalWTxt0");
        EXPECT_FALSE(widget->IsVisible()) << "the texts do not react";
        const auto* text = dynamic_cast<const CTxtItem*>(widget->GetItem());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetName(), "JournalTxt0");
        EXPECT_EQ(text->GetColor(), 0xFFD2D2D2u);
        EXPECT_EQ(text->GetFont(), 0);
        EXPECT_EQ(text->GetHAlign(), 4);
    }
    EXPECT_EQ(screen->GetTexts()->GetLayout(), uint32_t(WIDGET_LAYOUT_COLUMN));
    Game()->SendCommand("JournalNext", "");
    // Turning the page replaces the texts: the two of page 1 are gone and only the one received
    // for page 2 is left.
    EXPECT_EQ(Texts(screen), (std::vector<std::string> { "Nouvelle 4390" }));
}

TEST_F(JournalScreenTest, TheEndWithNothingUnlockedLeavesThePage)
{
    Begin();
    CJournal::AddNews(4400); // before the pages are built: only recorded
    CJournalInterface* screen = Open();
    ASSERT_NE(screen, nullptr);
    // Opening the module builds the pages but does not go back over news already recorded, so the
    // count is still 0.
    EXPECT_EQ(CJournalState::Get().m_unlockedPages, 0);
    Game()->SendCommand("JournalEnd", "");
    // End goes to the last unlocked page, and with a count of 0 a plain jump would lead to page 0,
    // which does not exist.
    EXPECT_EQ(CJournalState::Get().m_currentPage, 1);
    EXPECT_EQ(Enabled(screen), "0000");
    EXPECT_EQ(Picture(screen), "Jpg\\I_Journal_01.jpg");
    EXPECT_TRUE(Texts(screen).empty());
}

} // namespace
