// The remedy book: its text and its papyri follow the papyrus order, set by the
// in-game interface's command while the book is open or closed; a value out of
// range is ignored; the text is not drawn while the tool bar is out.
#include "zoom_fixture.h"

namespace {

using namespace zoomtest;

const char kR11[] = "P_LivreDesRemedesR11";
const char kR21[] = "P_LivreDesRemedesR21";
const char kR31[] = "P_LivreDesRemedesR31";

class RemedyTest : public ZoomTest {
protected:
    CPuzzleTouyLivreDesRemedes* Book()
    {
        Trace();
        return Open<CPuzzleTouyLivreDesRemedes>("TouyLivreDesRemedes");
    }
    std::string Text(CPuzzleTouyLivreDesRemedes* book)
    {
        return book->GetText() ? book->GetText()->GetText() : "?";
    }
    void SetOrder(const char* argument) { m_main->SendCommand("SetPapyrusOrder", argument); }
};

TEST_F(RemedyTest, TheBookOpensOnTheFirstTextWithTheFirstPapyrusOnTop)
{
    Make();
    CPuzzleTouyLivreDesRemedes* book = Book();
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(Text(book), "Le remede de la toux");
    book->Draw();
    EXPECT_EQ(Text(book), "Le remede de la toux");
    EXPECT_EQ(DrawnFromTop(book), (std::vector<std::string> { kR11, kR21, kR31 }));
    // The text area under the papyri: drawn, taking no clicks, against the bottom edge.
    CWidget* area = book->GetTextWidget();
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(area->IsActive());
    EXPECT_FALSE(area->IsVisible());
    CTxtItem* text = book->GetText();
    EXPECT_EQ(text->GetName(), "TextArea");
    EXPECT_EQ(text->GetColor(), 0xFFC0C0C0u);
    EXPECT_EQ(text->GetFont(), 1);
    EXPECT_EQ(text->GetHAlign(), 4);
    EXPECT_EQ(text->GetVAlign(), 2);
    EXPECT_EQ(m_core->FindItem("TextArea"), nullptr);
}

TEST_F(RemedyTest, AnOrderSetWhileTheBookIsOpenShowsOnTheNextFrame)
{
    Make();
    CPuzzleTouyLivreDesRemedes* book = Book();
    ASSERT_NE(book, nullptr);
    book->Draw();
    SetOrder("2");
    EXPECT_EQ(Text(book), "Le remede de la toux");
    book->Draw();
    EXPECT_EQ(Text(book), "Le remede du ventre");
    EXPECT_FALSE(CPuzzleTouyLivreDesRemedes::IsPapyrusOrderChanged());
    EXPECT_EQ(DrawnFromTop(book), (std::vector<std::string> { kR31, kR11, kR21 }));
    // A value out of range changes nothing.
    SetOrder("3");
    EXPECT_FALSE(CPuzzleTouyLivreDesRemedes::IsPapyrusOrderChanged());
    book->Draw();
    EXPECT_EQ(Text(book), "Le remede du ventre");
    EXPECT_EQ(DrawnFromTop(book), (std::vector<std::string> { kR31, kR11, kR21 }));
}

TEST_F(RemedyTest, AnOrderSetWhileTheBookIsClosedShowsOnItsFirstFrame)
{
    Make();
    SetOrder("1");
    CPuzzleTouyLivreDesRemedes* book = Book();
    ASSERT_NE(book, nullptr);
    book->Draw();
    EXPECT_EQ(Text(book), "Le remede des yeux");
    EXPECT_EQ(DrawnFromTop(book), (std::vector<std::string> { kR21, kR31, kR11 }));
    // Opened again, the book starts on the text of the order its papyri show.
    m_module.reset();
    book = Book();
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(Text(book), "Le remede des yeux");
    EXPECT_EQ(DrawnFromTop(book), (std::vector<std::string> { kR21, kR31, kR11 }));
}

TEST_F(RemedyTest, TheTextIsNotDrawnWhileTheToolBarIsOut)
{
    Make();
    CPuzzleTouyLivreDesRemedes* book = Book();
    ASSERT_NE(book, nullptr);
    for (bool shown : { true, false, true }) {
        m_main->SetToolBarShown(shown);
        book->Update(10);
        book->Draw();
        EXPECT_EQ(book->GetTextWidget()->IsActive(), !shown);
        EXPECT_FALSE(book->GetTextWidget()->IsVisible());
    }
}

} // namespace
