// The link text item: the link format (markup dropped, indexes, brackets,
// double-byte characters, the bounds of an index and of a link), the pieces
// of a wrapped link hovered and clicked together, a selection kept over moves
// and rebuilds, the surface's height, the scroll offset, and sharp text on the
// keyed surface.
#include "input_items_fixture.h"

#include "os/codepage.h"
#include "ui/LinkTextItem.h"

#include <functional>
#include <set>

using namespace uitest;

namespace {

// Checks the link format twice: first the parser alone, then the item that lays the links out,
// reacts to the mouse and draws. ParseLinkText turns marked-up text into display text plus spans,
// and the item turns those into link records with a rectangle and a state, a wrapped link having
// several. The mouse tests place the cursor, run one Update and read the records as text, where 1
// is normal, 2 hovered and 3 selected. The drawing tests count colours in a rectangle instead of
// comparing single pixels, so they do not depend on glyph shapes.
constexpr const char* kDigitsLine = "Erreur parsing card index de fiche > 16 chiffres !";

TEST(LinkTextFormat, ParsesTheMarkup)
{
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        std::string display;
        std::string links; // "card@start+length;" each
    };
    // Longer than the 255 characters a link may cover, while the display text must still keep all
    // 300.
    const std::string longLink(300, 'x');
    const Case cases[] = {
        { "a database line", "@12[Pyramids]\r\n", true, "Pyramids\r\n", "12@0+8;" },
        { "plain text, digits kept", "Room 101", true, "Room 101", "" },
        { "stray brackets dropped", "a[b]c]", true, "abc", "" },
        { "an @ or [ inside the brackets dropped", "x@3[a@b[c]y", true, "xabcy", "3@1+3;" },
        { "no digits: index 0", "@[go]", true, "go", "0@0+2;" },
        { "a link not closed is not added", "@5[abc", true, "abc", "" },
        { "two links on two lines", "@1[A]\r\n@22[BC]\r\n", true, "A\r\nBC\r\n", "1@0+1;22@3+2;" },
        { "15 digits past the integer range refused", "@123456789012345[x]", false, "", "" },
        { "16 digits refused", "@1234567890123456[x]", false, "", "" },
        { "the largest index", "@2147483647[x]", true, "x", "2147483647@0+1;" },
        { "one past it refused", "@2147483648[x]", false, "", "" },
        { "leading zeros count as digits", "@000000000000007[x]", true, "x", "7@0+1;" },
        { "a link of 300 characters keeps 255", "@9[" + longLink + "]", true, longLink, "9@0+255;" },
        { "empty text", "", true, "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both outputs start with old contents, so a parser that appended to them instead of
        // replacing them would fail even on the empty text.
        std::string display = "old";
        std::vector<SLinkSpan> links(1);
        EXPECT_EQ(ParseLinkText(c.text.c_str(), display, links), c.ok);
        // After a refusal the contents of the two outputs are left unchecked, so callers cannot
        // rely on them from this test.
        if (!c.ok)
            continue;
        EXPECT_EQ(display, c.display);
        std::string got;
        // Starts are offsets into the display text, line breaks included: in "A\r\nBC\r\n" the
        // second link starts at 1 + 2 = 3.
        for (const SLinkSpan& link : links)
            got += std::to_string(link.card) + "@" + std::to_string(link.start) + "+" + std::to_string(link.length) + ";";
        EXPECT_EQ(got, c.links);
    }
}

TEST(LinkTextFormat, TakesDoubleByteCharactersWhole)
{
    // In code page 932, 0x81 0x40 is one character whose second byte is "@".
    OsSetCodePage(932);
    std::string display;
    std::vector<SLinkSpan> links;
    // The first two bytes form one character, so the "@" that opens the markup is the third byte
    // and the link starts at offset 2. Inside the link, 0x81 and "[" belong together too, so that
    // bracket is kept and not dropped as a stray one.
    EXPECT_TRUE(ParseLinkText("\x81@@4[\x81[z]", display, links));
    // Set back before the checks, because a failing ASSERT leaves the test at once and would keep
    // page 932 for later tests.
    OsSetCodePage(1252);
    EXPECT_EQ(display, "\x81@\x81[z");
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].card, 4);
    EXPECT_EQ(links[0].start, 2u);
    EXPECT_EQ(links[0].length, 2u);
}

// The members are public because the case lambdas reach them through a LinkTextItemTest reference,
// which protected access would not allow from the test's own derived class.
class LinkTextItemTest : public InputItemsFixture {
public:
    void SetUp() override
    {
        InputItemsFixture::SetUp();
        // The colour checks read pixels as 32-bit values with eight bits per channel, so the
        // screen has to have that format.
        StartItems("bUse32BitsScreen=1");
    }
    // At (0.25, 0.25) (pixel 160, 120), 0.0625 wide (40 pixels, five characters), 0.25 high (120 rows).
    CLinkTextItem* Item(const char* text, float width = 0.0625f)
    {
        auto* item = Notifying(Keep(new CLinkTextItem));
        // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns nothing.
        EXPECT_TRUE(item->Create("Links", text, 0, 0.25f, 0.25f, width, 0.25f));
        return item;
    }
    // The cursor at the surface pixel (x, y) of an item at (160, 120), then one update.
    void At(CLinkTextItem* item, int32_t x, int32_t y, bool click = false)
    {
        // The button is first up at the target, so that the press that follows counts as a fresh
        // one and not as a button held from an earlier step.
        Mouse(160 + x, 120 + y, false);
        if (click)
            Mouse(160 + x, 120 + y, true);
        item->Update(0);
    }
    static std::string States(const CLinkTextItem* item)
    {
        // Gives one "text=state" entry for each record, so a wrapped link shows up as several
        // entries.
        std::string out;
        for (const CLinkTextItem::SLink& link : item->GetLinks())
            out += link.text + "=" + std::to_string(link.state) + " ";
        return out;
    }
};

TEST_F(LinkTextItemTest, LinksHoveredClickedAndKept)
{
    struct Case {
        const char* name;
        std::function<std::string(LinkTextItemTest&)> run;
        std::string expected;
    };
    const Case cases[] = {
        { "a wrapped link: two records, both hovered from either, one Goto",
            [](LinkTextItemTest& t) {
                // The item holds five characters a row, so the link breaks at the blank into BCDE
                // and FGHI, two records with the same card.
                CLinkTextItem* item = t.Item("@7[BCDE FGHI]");
                std::string out = std::to_string(item->GetLinks().size()) + " " + States(item);
                t.At(item, 5, 5);
                out += "/ " + States(item);
                // Column 60 lies beyond the 40 pixels of the item, so both pieces have to fall
                // back to normal.
                t.At(item, 60, 5);
                out += "/ " + States(item);
                // This row belongs to the second piece; hovering it must light the first one as
                // well.
                t.At(item, 5, 20);
                out += "/ " + States(item);
                t.At(item, 5, 20, true);
                out += "/ " + States(item) + t.Actions();
                // The click was used up by the link, so other items updated afterwards no longer
                // see a fresh press.
                return out + (t.m_core->IsFreshLeftPress() ? " fresh" : " taken");
            },
            "2 BCDE=1 FGHI=1 / BCDE=2 FGHI=2 / BCDE=1 FGHI=1 / BCDE=2 FGHI=2 / BCDE=3 FGHI=3 Goto 7; taken" },
        { "without keeping, a selection returns to normal when the cursor leaves",
            [](LinkTextItemTest& t) {
                CLinkTextItem* item = t.Item("@1[AB]\r\n@2[CD]\r\n");
                t.At(item, 2, 2, true);
                std::string out = States(item) + t.Actions();
                // Row 60 is below both lines, so the cursor is still over the item but over no
                // link.
                t.At(item, 2, 60);
                return out + " / " + States(item);
            },
            "AB=3 CD=1 Goto 1; / AB=1 CD=1 " },
        { "keeping, the selection stays over moves, hovers elsewhere and SetText",
            [](LinkTextItemTest& t) {
                CLinkTextItem* item = t.Item("@1[AB]\r\n@2[CD]\r\n");
                item->SetMemoSelection(true);
                t.At(item, 2, 2, true);
                t.At(item, 2, 60);
                std::string out = States(item);
                // Hovering CD raises it to 2 while the kept selection of AB stays at 3.
                t.At(item, 2, 20);
                out += "/ " + States(item);
                // The rebuild makes new records: the selection is carried over to them, but the
                // hover on CD is lost until the next Update.
                EXPECT_TRUE(item->SetText("@1[AB]\r\n@2[CD]\r\n"));
                out += "/ " + States(item);
                // Keeping still allows only one selection, so choosing CD returns AB to normal,
                // and each click sends its own Goto.
                t.At(item, 2, 20, true);
                return out + "/ " + States(item) + t.Actions();
            },
            "AB=3 CD=1 / AB=3 CD=2 / AB=3 CD=1 / AB=1 CD=3 Goto 1;Goto 2;" },
        { "a short text's surface is as tall as the item",
            [](LinkTextItemTest& t) {
                CLinkTextItem* item = t.Item("@1[AB]", 0.25f);
                // A quarter of 640 by 480 is 160 by 120; the single line needs less, so the item's
                // own height decides.
                return std::to_string(item->GetSurfaceWidth()) + "x" + std::to_string(item->GetSurfaceHeight());
            },
            "160x120" },
        { "a long text's surface is as tall as the text",
            [](LinkTextItemTest& t) {
                std::string text;
                for (int i = 0; i < 20; ++i)
                    text += "@" + std::to_string(i) + "[L" + std::to_string(i) + "]\r\n";
                CLinkTextItem* item = t.Item(text.c_str(), 0.25f);
                const CLinkTextItem::SLink& last = item->GetLinks().back();
                // The exact height depends on the font, so the test only asks that the surface
                // outgrows the item's 120 rows and reaches the bottom of the last link.
                return std::string(item->GetSurfaceHeight() > 120 && item->GetSurfaceHeight() >= last.bottom ? "tall"
                                                                                                           : "short");
            },
            "tall" },
        { "16 digits: the build fails with the log line and no links",
            [](LinkTextItemTest& t) {
                // Created by hand, because Item() expects Create to succeed.
                auto* item = t.Keep(new CLinkTextItem);
                // The log may already hold lines from earlier steps, so the search starts where it
                // ended before the build.
                const size_t from = t.Log().size();
                std::string out = item->Create("Links", "@1234567890123456[x]", 0, 0.25f, 0.25f, 0.25f, 0.25f)
                    ? "built"
                    : "failed";
                return out + (t.Log().find(kDigitsLine, from) != std::string::npos ? " logged " : " silent ")
                    + std::to_string(item->GetLinks().size());
            },
            "failed logged 0" },
        { "a link over 255 characters is cut with a log line",
            [](LinkTextItemTest& t) {
                const size_t from = t.Log().size();
                CLinkTextItem* item = t.Item(("@3[" + std::string(300, 'w') + "]").c_str(), 1.0f);
                // The 255 characters do not fit one row, so the link is spread over several
                // records and their lengths are added up.
                size_t covered = 0;
                for (const CLinkTextItem::SLink& link : item->GetLinks())
                    covered += link.text.size();
                return std::to_string(covered)
                    + (t.Log().find("255 caract", from) != std::string::npos ? " logged" : " silent");
            },
            "255 logged" },
        { "an inactive item or a hidden cursor changes nothing",
            [](LinkTextItemTest& t) {
                CLinkTextItem* item = t.Item("@1[AB]");
                // The first click meets an inactive item, the second an active one with the cursor
                // hidden; neither may change a state or send a Goto.
                item->SetActive(false);
                t.At(item, 2, 2, true);
                std::string out = States(item);
                item->SetActive(true);
                t.m_core->ShowCursor(false);
                t.At(item, 2, 2, true);
                t.m_core->ShowCursor(true);
                return out + "/ " + States(item) + t.Actions();
            },
            "AB=1 / AB=1 " },
        { "Release drops the surface, Refresh builds it again",
            [](LinkTextItemTest& t) {
                CLinkTextItem* item = t.Item("@1[AB]");
                // Release gives up only the surface, not the text, so Refresh can build it again
                // without a new SetText.
                item->Release();
                std::string out = item->GetSurface().m_surface ? "kept" : "released";
                item->Refresh();
                return out + (item->GetSurface().m_surface ? " rebuilt " : " none ") + States(item);
            },
            "released rebuilt AB=1 " },
    };
    RunCases(cases, [&](const Case& c) { return c.run(*this); });
}

TEST_F(LinkTextItemTest, ScrollOffsetMovesTheHitRows)
{
    std::string text;
    for (int i = 0; i < 8; ++i)
        text += "@" + std::to_string(i + 1) + "[Card" + std::to_string(i + 1) + "]\r\n";
    CLinkTextItem* item = Item(text.c_str(), 0.25f);
    // Finds the card whose link covers a row of the surface, taking the scroll as 0; -1 means the
    // row lies between links.
    auto cardAt = [&](int32_t row) {
        for (const CLinkTextItem::SLink& link : item->GetLinks())
            if (link.top <= row && row <= link.bottom)
                return link.card;
        return -1;
    };
    const int32_t hit = cardAt(50);
    ASSERT_GT(hit, 0);
    // If both rows belonged to one card, the click would give the same answer with the offset
    // ignored, and the test would prove nothing.
    ASSERT_NE(hit, cardAt(10));
    // With a scroll of 40, the click at row 10 of the item lands on surface row 50, the row looked
    // up as hit.
    item->SetScroll(40.0f, 40);
    At(item, 4, 10, true);
    EXPECT_EQ(Actions(), "Goto " + std::to_string(hit) + ";");
}

TEST_F(LinkTextItemTest, DrawsThePiecesInTheirColoursWithoutTheKey)
{
    CLinkTextItem* item = Item("Go @1[AB] or @2[CD]", 0.25f);
    const uint32_t text = 0xFFFFFFFF, link = 0xFF00FF00, hover = 0xFF63CCDF;
    item->SetColors(text, link, hover);
    ASSERT_EQ(item->GetLinks().size(), 2u);
    const CLinkTextItem::SLink& ab = item->GetLinks()[0];
    const CLinkTextItem::SLink& cd = item->GetLinks()[1];
    // One pixel inside the second link hovers it, so that normal text, a normal link and a hovered
    // link all appear in one drawing.
    At(item, cd.left + 1, cd.top + 1);
    ClearBack();
    item->Draw();
    // Black is taken as the cleared background and skipped; the mask removes the top byte so that
    // only the three colour channels are compared.
    auto colours = [&](int x0, int y0, int x1, int y1) {
        std::set<uint32_t> found;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (uint32_t p = Pixel(x, y) & 0xFFFFFF)
                    found.insert(p);
        return found;
    };
    // Link rectangles are relative to the surface, so the item's corner at (160, 120) is added to
    // reach the back buffer.
    EXPECT_EQ(colours(160 + ab.left, 120 + ab.top, 160 + ab.right, 120 + ab.bottom), std::set<uint32_t> { 0x00FF00 });
    EXPECT_EQ(colours(160 + cd.left, 120 + cd.top, 160 + cd.right, 120 + cd.bottom), std::set<uint32_t> { 0x63CCDF });
    // The strip from the item's left edge to the first link holds only the word before it, in the
    // plain text colour.
    EXPECT_EQ(colours(160, 120, 160 + ab.left, 120 + ab.bottom), std::set<uint32_t> { 0xFFFFFF });
    // The key colour shows nowhere, and nothing is drawn outside the item.
    EXPECT_TRUE(colours(0, 0, 640, 480).count(0x00FFFF) == 0);
    EXPECT_TRUE(colours(0, 0, 640, 120).empty());
}

// With an antialiased face, text on the keyed surface mixes with the key; the
// sharp twins the item draws with leave only whole colours.
TEST_F(LinkTextItemTest, TextOnTheKeyedSurfaceIsSharp)
{
    SCoreFontDesc fonts[8];
    // Every font slot gets the same face, so the result does not depend on which slots the item
    // draws with.
    for (SCoreFontDesc& f : fonts)
        f = SCoreFontDesc { "Arial", 22, 500, false };
    ASSERT_TRUE(m_fontManager.Init(8, fonts, 0));
    const uint32_t key = CLinkTextItem::kKeyColour & 0xFFFFFF;
    auto colours = [](CDirectDrawSurface& surface) {
        std::set<uint32_t> found;
        CPixelBufferLock lock(&surface, PB_LOCK_READ);
        for (uint32_t y = 0; y < surface.m_height; ++y)
            for (uint32_t x = 0; x < surface.m_width; ++x)
                found.insert(reinterpret_cast<const uint32_t*>(surface.Row(y))[x] & 0xFFFFFF);
        return found;
    };
    // The plain fonts on a keyed surface: edges of mixed colours.
    CDirectDrawSurface blended;
    blended.Initialize(160, 40, m_core->GetScreenFormat(), DDS_SYSTEMMEMORY);
    ASSERT_NE(blended.m_surface, nullptr);
    Clear(&blended, CColor::FromValue(CLinkTextItem::kKeyColour));
    m_fontManager.DrawText(&blended, "Pyramids", 0, 0xFFFFFFFF, 0, 0, 160, 40, 0, 0, false);
    // Two colours would be key and text alone; more of them prove that this face really is
    // smoothed. Without this check the second half could pass with a face that has no soft edges.
    EXPECT_GT(colours(blended).size(), 2u);

    // Created after the fonts are loaded, so that its text is laid out and drawn with the smoothed
    // face.
    CLinkTextItem* item = Item("@1[Pyramids] of @2[Giza]", 0.5f);
    item->Draw();
    // SetColors is not called and nothing is hovered, so the item may hold just the key, its
    // default white text and its default green links.
    const std::set<uint32_t> whole { key, 0xFFFFFF, 0x00FF00 };
    for (uint32_t c : colours(item->GetSurface()))
        EXPECT_TRUE(whole.count(c)) << std::hex << c;
}

} // namespace
