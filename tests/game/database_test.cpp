// The documentation base on its own (no core, so every name reads as the empty text).
#include "game/DataBase.h"
#include "log/Log.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Only the chapter and sub-chapter decide where AddCard files a card. The card's own handle is not
// set here, because it is passed to AddCard separately.
CCard Card(int32_t chapter, int32_t subChapter, const char* picture = "")
{
    CCard card;
    card.chapter = chapter;
    card.subChapter = subChapter;
    card.picture = picture;
    return card;
}

TEST(DataBase, CurrentChapterAndSubChapterFollowTheFirstAdded)
{
    CDataBase base;
    EXPECT_EQ(base.SetCurChapterByIndex(0), -1) << "empty";
    EXPECT_TRUE(base.AddChapter(4, 40));
    EXPECT_TRUE(base.AddChapter(2, 20));
    // Handle 0 stands for no current sub-chapter, whereas the lookups by index answer -1 when they
    // find nothing.
    EXPECT_EQ(base.GetCurSubChapterHandle(), 0) << "chapter 4 has no sub-chapter yet";
    EXPECT_EQ(base.GetChapterByHandle(4), nullptr) << "no current sub-chapter: not found";
    EXPECT_NE(base.GetChapterName(4), nullptr);
    // The text starts non-empty so that a successful build over an empty list can be seen to clear
    // it, not just leave it alone.
    std::string text = "untouched";
    EXPECT_TRUE(base.BuildSubChapterLinkTextByHandle(4, text));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(base.AddSubChapter(4, 3, 30));
    EXPECT_TRUE(base.AddSubChapter(4, 8, 80));
    EXPECT_FALSE(base.AddSubChapter(5, 1, 10));
    // The first sub-chapter added to the current chapter becomes current, and adding 8 afterwards
    // does not move it.
    EXPECT_EQ(base.GetCurSubChapterHandle(), 3);
    EXPECT_NE(base.GetChapterByHandle(4), nullptr);
    EXPECT_EQ(base.SetCurChapterByIndex(2), -1) << "index equal to the count";
    // The answer is the chapter's handle, not its index: chapters keep the order 4, 2 in which
    // they were added, so index 1 gives 2.
    EXPECT_EQ(base.SetCurChapterByIndex(1), 2);
    EXPECT_EQ(base.GetChapterIndex(2), 1);
    EXPECT_EQ(base.GetSubChapterIndex(4, 8), 1);
    EXPECT_EQ(base.GetSubChapterIndex(9, 8), -1);
    EXPECT_EQ(base.GetSubChapterHandle(0, 1), 8);
    EXPECT_EQ(base.GetSubChapterHandle(0, 2), -1);
    EXPECT_FALSE(base.SetCurSubChapterByHandle(4, 8)) << "chapter 2 is current and has no sub-chapter 8";
    EXPECT_TRUE(base.SetCurChapterByHandle(4));
    EXPECT_TRUE(base.SetCurSubChapterByHandle(99, 8)) << "the chapter handle is not consulted";
    EXPECT_EQ(base.GetCurSubChapterHandle(), 8);

    EXPECT_TRUE(base.BuildSubChapterLinkText(0, text));
    // Each entry is "@handle[name]" and a line break. The brackets are empty because names read as
    // empty text here.
    EXPECT_EQ(text, "@3[]\r\n@8[]\r\n");
    EXPECT_FALSE(base.BuildSubChapterLinkText(2, text));
    EXPECT_EQ(text, "@3[]\r\n@8[]\r\n") << "untouched";
    // An unknown chapter handle fails and also drops the current chapter, unlike a failed
    // SetCurCardByHandle, which keeps the current card.
    EXPECT_FALSE(base.SetCurChapterByHandle(7));
    EXPECT_EQ(base.GetCurSubChapterHandle(), 0) << "no current chapter";
}

TEST(DataBase, CardsAndTheirNeighbours)
{
    CDataBase base;
    base.AddChapter(1, 10);
    base.AddSubChapter(1, 2, 20);
    CCard card = Card(1, 2);
    // The same card is added under three handles, so the list is told apart by handle alone and
    // keeps the order 7, 9, 12.
    for (int32_t handle : { 7, 9, 12 })
        ASSERT_TRUE(base.AddCard(handle, &card));
    EXPECT_FALSE(base.AddCard(5, nullptr));
    CCard lost = Card(1, 3);
    // Chapter 1 has no sub-chapter 3, so the card is refused under handle 5. Handle 0 skips that
    // check.
    EXPECT_FALSE(base.AddCard(5, &lost));
    EXPECT_TRUE(base.AddCard(0, &lost)) << "card 0 belongs to no list";
    EXPECT_NE(base.GetCardByHandle(0), nullptr);
    std::string text;
    EXPECT_TRUE(base.BuildCardLinkText(1, 2, text));
    EXPECT_EQ(text, "@7[]\r\n@9[]\r\n@12[]\r\n");
    EXPECT_FALSE(base.BuildCardLinkText(1, 3, text));

    EXPECT_EQ(base.GetNextCardByHandle(), -1) << "no current card";
    // The neighbours form a ring: after 12 comes 7, and before 7 comes 12. The last case leaves 9
    // current, which the checks after the loop rely on.
    struct Case {
        int32_t current, next, previous;
    } cases[] = { { 12, 7, 9 }, { 7, 9, 12 }, { 9, 12, 7 } };
    for (const Case& c : cases) {
        ASSERT_TRUE(base.SetCurCardByHandle(c.current));
        EXPECT_EQ(base.GetNextCardByHandle(), c.next) << c.current;
        EXPECT_EQ(base.GetPrevCardByHandle(), c.previous) << c.current;
    }
    EXPECT_FALSE(base.SetCurCardByHandle(5));
    EXPECT_EQ(base.GetCurCardHandle(), 9) << "a failed set changes nothing";

    // Emptied, the current card stays: browsing starts from it once the base is filled again.
    base.Destroy();
    EXPECT_EQ(base.GetCurCardHandle(), 9);
    // The handle 9 is still remembered, but with the lists gone it has no neighbour.
    EXPECT_EQ(base.GetNextCardByHandle(), -1);
    EXPECT_EQ(base.GetCardByHandle(7), nullptr);
}

TEST(DataBase, AChapterAddedTwiceKeepsItsNameAndLosesItsCurrentSubChapter)
{
    CDataBase base;
    base.AddChapter(1, 10);
    base.AddSubChapter(1, 2, 20);
    base.AddChapter(1, 11);
    EXPECT_EQ(base.GetChapterOrder(), (std::vector<uint32_t> { 1, 1 }));
    EXPECT_EQ(base.GetChapterByHandle(1), nullptr);
    EXPECT_EQ(base.GetNextCardByHandle(), -1);
    base.AddSubChapter(1, 2, 21);
    EXPECT_EQ(base.GetChapterByHandle(1), nullptr) << "the second add lists it, but it was not the first";
    // Only this explicit choice makes the chapter findable again; adding sub-chapter 2 a second
    // time did not.
    EXPECT_TRUE(base.SetCurSubChapterByHandle(1, 2));
    ASSERT_NE(base.GetChapterByHandle(1), nullptr);
    // The first names win: 10 over 11 for the chapter, and 20 over 21 for the sub-chapter.
    EXPECT_EQ(base.GetChapterByHandle(1)->name, 10);
    EXPECT_EQ(base.GetChapterByHandle(1)->subChapters.at(2).name, 20);
}

} // namespace
