// The journal's state for the whole run: news added before and after the pages are
// built, news already there, the filled journal and the new game's reset.
#include "game/shell/JournalState.h"

#include <gtest/gtest.h>

namespace {

class JournalStateTest : public ::testing::Test {
protected:
    void SetUp() override { CJournalState::Get().ResetAll(); }
    void TearDown() override { CJournalState::Get().ResetAll(); }
};

TEST_F(JournalStateTest, AddingNewsTurnsToItsPageAndUnlocksUpToIt)
{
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
        journal.ResetAll();
        if (c.built)
            journal.BuildPages();
        for (int32_t id : c.added)
            journal.AddNews(id);
        EXPECT_EQ(journal.m_currentPage, c.page);
        EXPECT_EQ(journal.m_unlockedPages, c.unlocked);
        EXPECT_EQ(journal.m_news.size(), c.news);
    }
}

TEST_F(JournalStateTest, TheFilledJournalHoldsEveryNewsAndANewGameEmptiesIt)
{
    CJournalState& journal = CJournalState::Get();
    journal.m_currentPage = 7;
    journal.Fill();
    EXPECT_EQ(journal.m_news.size(), 49u);
    EXPECT_EQ(journal.m_currentPage, 1);
    EXPECT_EQ(journal.m_unlockedPages, 12);
    EXPECT_EQ(journal.m_news.count(4504), 1u);
    EXPECT_EQ(journal.m_news.begin()->first, 4383);
    EXPECT_EQ(journal.m_news.rbegin()->first, 4504);

    journal.BuildPages();
    journal.m_currentPage = 5;
    journal.Reset();
    EXPECT_TRUE(journal.m_news.empty());
    EXPECT_EQ(journal.m_currentPage, 1);
    EXPECT_EQ(journal.m_unlockedPages, 0);
    EXPECT_EQ(journal.m_pages[11], (std::vector<int32_t> { 4428, 4429, 4430 })) << "the pages stay built";
}

} // namespace
