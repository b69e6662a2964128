// The print manager on the printer stand-in: the default printer and its failures, the
// link markup, grey pictures, the layout of card pages (read from the stand-in's record
// of each page, with the fixed-metric test font standing for "Arial"), chapters, the
// screenshot of the game window and the PDF files that come out.
#include "ui/items_fixture.h"

#include "game/DataBase.h"
#include "game/PrintManager.h"
#include "kit/bdf_font_writer.h"
#include "kit/jpeg_writer.h"
#include "kit/string_table_writer.h"
#include "os/codepage.h"
#include "os/fileops.h"
#include "os/gdi_stretch.h"
#include "os/print.h"
#include "os/user.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace uitest;

namespace {

// Medium quality: an A4 page of 2480 x 3508 device pixels.
constexpr int32_t kW = 2480, kH = 3508;
// The margins equal a fiftieth of the page, rounded down: 2480 / 50 gives 49 and 3508 / 50 gives
// 70. The draft page of 620 x 877 follows the same rule with 12 and 17 in the test of long texts.
constexpr int32_t kMx = 49, kMy = 70, kUnit = 56;

// A copy of a RECT that can be compared and printed. RECT is a plain C struct with no == of its
// own, so EXPECT_EQ could not take it directly.
struct SBox {
    LONG left, top, right, bottom;
    bool operator==(const SBox&) const = default;
};
SBox Box(const RECT& r)
{
    return SBox { r.left, r.top, r.right, r.bottom };
}
// Found by the test library through argument lookup, so a failed comparison shows the four edges
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const SBox& b)
{
    return out << "(" << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom << ")";
}

class PrintManagerTest : public ItemsFixture {
protected:
    // The environment variable and the printer are reset first, so that a job uses the default
    // folder. The database and the string file are in place before Start() brings the core up.
    void SetUp() override
    {
        ItemsFixture::SetUp();
        unsetenv("MORVANE_PRINT_DIR");
        OsResetPrinter();
        // The neighbours are read, changed and set back whole, so that only the database is
        // replaced and the fixture's other entries stay.
        SCoreNeighbours n = CoreGetNeighbours();
        n.dataBase = &m_base;
        CoreSetNeighbours(n);
        // The identifiers the chapter tests refer to: 1001 names the chapter, 102, 105 and 199 its
        // sub-chapters, 300 and 301 the title and text of the cards.
        std::vector<uint8_t> table = KitWriteStringTable({ { 1001, "", "Histoire", 0 }, { 102, "", "Deux", 0 },
            { 105, "", "Cinq", 0 }, { 199, "", "Haut", 0 }, { 300, "", "Titre", 0 }, { 301, "", "Texte", 0 } });
        std::ofstream(m_folder.Make("Datas/CMN/CMN/Txt/strings.bin"), std::ios::binary)
            .write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
        Start();
        // The test font under the name the pages ask for.
        const std::string arial = m_fontFolder.Path() + "/arial.bdf";
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // font file is complete when AddFontResourceA reads it on the next line.
        std::ofstream(arial) << kit::BdfFontText("Arial", kit::TestFontGlyphs());
        ASSERT_EQ(AddFontResourceA(arial.c_str()), 1);
        // Where the documents land while MORVANE_PRINT_DIR is unset; Files() lists it.
        m_printed = m_folder.Path() + "/Game/Bin/Printed";
    }
    // Runs even when an ASSERT left the test early, so a print folder or a write fault set by one
    // test cannot reach the next. The printer manager is destroyed before the database that its
    // chapter jobs print from.
    void TearDown() override
    {
        unsetenv("MORVANE_PRINT_DIR");
        OsSetWriteFaults(OsWriteFaults {});
        m_printer.Destroy();
        m_base.Destroy();
        OsResetPrinter();
        ItemsFixture::TearDown();
    }
    // A JPEG picture in the data: `top` over its upper half, `bottom` under it (r, g, b).
    void Picture(const std::string& name, uint32_t width, uint32_t height, uint32_t top = 0xFF0000,
        uint32_t bottom = 0x0000FF)
    {
        std::vector<uint8_t> rgb(size_t(width) * height * 3);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                // The integer division puts the middle row of an odd height in the lower part;
                // with a height of 4, rows 0 and 1 take `top`, rows 2 and 3 `bottom`.
                uint32_t c = y < height / 2 ? top : bottom;
                uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
                p[0] = uint8_t(c >> 16);
                p[1] = uint8_t(c >> 8);
                p[2] = uint8_t(c);
            }
        WriteData(name, KitEncodeJpeg(rgb.data(), width, height, 3, 100));
    }
    // The latest job's document, which may be one that failed: a failed job is recorded too, with
    // the pages it did finish and, if its file could not be written, an empty file name.
    const OsPrintedDocument& Last()
    {
        EXPECT_FALSE(OsPrintedDocuments().empty());
        return OsPrintedDocuments().back();
    }
    // The items of a kind on a page of the last document.
    std::vector<OsPrintedItem> Items(size_t page, OsPrintedItem::Kind kind)
    {
        // Keeps the order in which the page was drawn, which the tests index by: the frame of the
        // page comes before the frame of the picture, and the credit after the legend. A page that
        // does not exist makes at() throw, which fails the test.
        std::vector<OsPrintedItem> out;
        for (const OsPrintedItem& item : Last().pages.at(page).items)
            if (item.kind == kind)
                out.push_back(item);
        return out;
    }
    std::vector<std::string> Files()
    {
        std::vector<std::string> names;
        // With an error code the iterator does not throw when the folder does not exist; it is
        // then at its end and the list comes out empty, as the tests without output expect.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(m_printed, error))
            names.push_back(entry.path().filename().string());
        // A directory is walked in no set order, so the names are sorted before a test compares
        // the list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declared before the printer manager, so it also outlives it when the fixture's members are
    // destroyed.
    CDataBase m_base;
    CPrintManager m_printer;
    std::string m_printed;
};

// The two ways to have no printer are an empty folder name and a folder that cannot be created
// because its parent is a plain file. In the expected line the literal is split after \xA9,
// because a hexadecimal escape would otherwise swallow the "fa" of "faut".
TEST_F(PrintManagerTest, NoPrinterEveryJobLogsAndAnswersFalse)
{
    // The log file holds UTF-8.
    const std::string line = "CPrintManager \\ CreatePrinter : Aucune imprimante par d\xC3\xA9" "faut !\n";
    const std::string file = m_folder.Path() + "/file";
    std::ofstream(file) << "x";
    for (const std::string& folder : { std::string(), file + "/Printed" }) {
        setenv("MORVANE_PRINT_DIR", folder.c_str(), 1);
        // The count runs on from the first folder to the second, so the check is on the growth:
        // one line for each of the four jobs.
        const size_t before = LogCount(line);
        EXPECT_FALSE(m_printer.PrintCard("C", "S", "T", "Texte", nullptr, nullptr, nullptr)) << folder;
        EXPECT_FALSE(m_printer.PrintChapter(1, false));
        EXPECT_FALSE(m_printer.PrintDatabase(true));
        EXPECT_FALSE(m_printer.PrintScreenshot());
        EXPECT_EQ(LogCount(line), before + 4) << "no printer folder '" << folder << "'";
    }
    EXPECT_TRUE(OsPrintedDocuments().empty());
    EXPECT_TRUE(Files().empty());
}

// The cases fix the rules of the markup: "@" and the digits after it go, and so do square
// brackets, even with no "@" before them. A minus sign is not part of the number and stays.
// Fifteen digits are accepted; sixteen make the call answer false and leave the text as it was.
TEST_F(PrintManagerTest, LinkMarkupIsStripped)
{
    struct Case {
        std::string text, stripped;
        bool result;
    } cases[] = {
        { "Voir @12[le nord] et @7[le sud]", "Voir le nord et le sud", true },
        { "@-3[moins] @[] fin]", "-moins  fin", true },
        { "Lien @1234567890123456[trop long]", "Lien @1234567890123456[trop long]", false },
        { "@123456789012345[quinze]", "quinze", true },
        { "2 [x] 3", "2 x 3", true },
    };
    for (const Case& c : cases) {
        // The call strips the string in place, so it works on a copy and the case keeps its text
        // for the messages.
        std::string text = c.text;
        EXPECT_EQ(CPrintManager::StripLinkMarkup(text), c.result) << c.text;
        EXPECT_EQ(text, c.stripped) << c.text;
    }
    // A trail byte equal to "@" stays part of its character.
    ASSERT_TRUE(OsSetCodePage(932));
    // In code page 932, 0x81 is a lead byte and "@" (0x40) a valid trail byte. So the first "@"
    // belongs to a character, the second opens the link, and the last is again a trail byte. A
    // byte by byte search would break both characters.
    std::string text = "\x81@@3[x]\x81@";
    EXPECT_TRUE(CPrintManager::StripLinkMarkup(text));
    EXPECT_EQ(text, "\x81@x\x81@");
    // The code page is shared by the whole process, so the usual one is put back for the tests
    // that follow.
    OsSetCodePage(1252);
}

TEST_F(PrintManagerTest, GreyKeepsRowPadding)
{
    // 0.299 × 10 + 0.587 × 200 + 0.114 × 30 = 123.81, cut to 123. Taking the bytes as red, green,
    // blue would give 127, so the value also proves the order. The fourth byte is the padding of a
    // one-pixel row.
    uint8_t one[4] = { 30, 200, 10, 0xAB }; // blue, green, red
    EXPECT_TRUE(CPrintManager::ConvertToGrey(one, 1, 1));
    EXPECT_EQ(one[0], 123);
    EXPECT_EQ(one[1], 123);
    EXPECT_EQ(one[2], 123);
    EXPECT_EQ(one[3], 0xAB);
    EXPECT_FALSE(CPrintManager::ConvertToGrey(nullptr, 1, 1));
    // Five pixels: 15 bytes and one of padding per row.
    std::vector<uint8_t> rows(32, 0xAB);
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 15; ++i)
            rows[size_t(y) * 16 + size_t(i)] = uint8_t(i % 3 == 2 ? 255 : 0);
    // Only the third byte of a pixel, the red one, is 255, so grey is 0.299 × 255 = 76.2, cut to
    // 76. Were the rows taken as 15 bytes instead of 16, the second one would start on the padding
    // of the first and its values would differ.
    EXPECT_TRUE(CPrintManager::ConvertToGrey(rows.data(), 5, 2));
    for (int y = 0; y < 2; ++y) {
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(rows[size_t(y) * 16 + size_t(i)], 76) << y << " " << i;
        EXPECT_EQ(rows[size_t(y) * 16 + 15], 0xAB) << "padding of row " << y;
    }
}

// A width of 5 gives rows of 15 bytes that need one of padding, so a wrong row length would skew
// the colours from one row to the next. That is why the columns are checked one by one.
TEST_F(PrintManagerTest, NarrowPictureKeepsPaddingAndPrintsUpright)
{
    Picture("Jpg/Five.jpg", 5, 4);
    for (bool grey : { false, true }) {
        m_printer.m_grey = grey;
        ASSERT_TRUE(m_printer.PrintCard(nullptr, nullptr, nullptr, nullptr, nullptr, "Credit", "Jpg\\Five.jpg"));
        std::vector<OsPrintedItem> pictures = Items(0, OsPrintedItem::Picture);
        ASSERT_EQ(pictures.size(), 1u);
        ASSERT_EQ(pictures[0].width, 5);
        ASSERT_EQ(pictures[0].height, 4);
        for (int x = 0; x < 5; ++x) {
            // Index 15 + x is the last of the four rows: 3 × 5 pixels come before it.
            uint32_t top = pictures[0].pixels[size_t(x)], bottom = pictures[0].pixels[size_t(15 + x)];
            if (grey) {
                // Red gives 76 and blue 29 in grey. The margin of 12 allows for the loss of the
                // JPEG coding, whereas the screenshot, which never passes through a JPEG, is
                // compared exactly.
                EXPECT_NEAR(int(top >> 16), 76, 12) << x;
                EXPECT_EQ(top >> 16, top & 0xFF) << x;
                EXPECT_NEAR(int(bottom & 0xFF), 29, 12) << x;
            } else {
                EXPECT_GT(top >> 16, 200u) << "red on top, column " << x;
                EXPECT_LT(top & 0xFF, 60u) << x;
                EXPECT_GT(bottom & 0xFF, 200u) << "blue below, column " << x;
                EXPECT_LT(bottom >> 16, 60u) << x;
            }
        }
    }
}

TEST_F(PrintManagerTest, TextOnlyPage)
{
    ASSERT_TRUE(m_printer.PrintCard("Histoire", "Nord", "Le puits", "Un puits @4[ancien].", nullptr, nullptr, nullptr));
    EXPECT_EQ(Last().width, kW);
    EXPECT_EQ(Last().height, kH);
    ASSERT_EQ(Last().pages.size(), 1u);
    std::vector<OsPrintedItem> fills = Items(0, OsPrintedItem::Fill);
    std::vector<OsPrintedItem> frames = Items(0, OsPrintedItem::Frame);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(Box(fills[0].box), (SBox { 0, 0, kW, kH }));
    EXPECT_EQ(fills[0].colour, 0xFFFFFFu);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(Box(frames[0].box), (SBox { 0, 0, kW, kH }));
    std::vector<OsPrintedItem> texts = Items(0, OsPrintedItem::Text);
    ASSERT_EQ(texts.size(), 4u);
    // Chapter box (49, 70, 2431, 196): one line of 16 centred; sub-chapter box under it,
    // 105 high; the title 2 × my lower, 91 high, left; the body my under the title.
    EXPECT_EQ(texts[0].text, "Histoire");
    // Six letters of 8 and two "i" of 4 make 56, so the left edge is (2480 - 56) / 2 = 1212. The
    // box is 126 high, so the top is 70 + (126 - 16) / 2 = 125.
    EXPECT_EQ(Box(texts[0].box), (SBox { 1212, 125, 1268, 141 })) << "8 pixels a character, 4 an i";
    EXPECT_EQ(texts[0].face, "Arial");
    EXPECT_EQ(texts[1].text, "Nord");
    EXPECT_EQ(Box(texts[1].box), (SBox { 1224, 196 + 44, 1256, 196 + 60 }));
    EXPECT_EQ(texts[2].text, "Le puits");
    // The sub-chapter box ends at 196 + 105 = 301, and twice kMy below it is 441. The title line
    // is centred in its 91 pixels: (91 - 16) / 2 = 37.
    EXPECT_EQ(Box(texts[2].box), (SBox { kMx, 441 + 37, kMx + 60, 441 + 53 }));
    EXPECT_EQ(texts[3].text, "Un puits ancien.");
    // The title ends at 441 + 91 = 532. The width of 120 is that of "Un puits ancien.", 16
    // characters with two "i", so the link markup was removed before the text was measured.
    EXPECT_EQ(Box(texts[3].box), (SBox { kMx, 532 + kMy, kMx + 120, 532 + kMy + 16 }));
    EXPECT_TRUE(Items(0, OsPrintedItem::Picture).empty());
}

TEST_F(PrintManagerTest, PictureUnderTheTitleNarrowedByTheWidth)
{
    // Two shapes, one for each limit. The 2:1 picture takes the full height, 3508 × 316 / 1000 =
    // 1108, and is 2216 wide, centred at 132. The 4:1 picture would be 4432 wide at that height,
    // so it is held to 2382, the width between the margins, and is 595 high.
    Picture("Jpg/Wide.jpg", 40, 20);
    Picture("Jpg/Wider.jpg", 80, 20);
    struct Case {
        const char* picture;
        SBox box;
    } cases[] = {
        // The title at my without headings (70 ... 161), the picture my under it.
        { "Jpg\\Wide.jpg", { 132, 231, 132 + 2216, 231 + 1108 } }, // H × 316 / 1000 high
        { "Jpg\\Wider.jpg", { kMx, 231, kW - kMx, 231 + 595 } }, // as wide as the margins allow
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(m_printer.PrintCard(nullptr, nullptr, "Titre", "Texte", "Legende", "Credit", c.picture));
        std::vector<OsPrintedItem> pictures = Items(0, OsPrintedItem::Picture);
        ASSERT_EQ(pictures.size(), 1u) << c.picture;
        EXPECT_EQ(Box(pictures[0].box), c.box) << c.picture;
        std::vector<OsPrintedItem> frames = Items(0, OsPrintedItem::Frame);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(Box(frames[1].box), c.box) << "framed";
        std::vector<OsPrintedItem> texts = Items(0, OsPrintedItem::Text);
        ASSERT_EQ(texts.size(), 4u);
        EXPECT_EQ(texts[2].text, "Legende");
        EXPECT_EQ(texts[2].box.top, c.box.bottom) << "the legend under the picture";
        EXPECT_EQ(texts[3].text, "Credit");
        // The legend takes one unit of 56, and the credit's line of 16 is centred in the unit
        // after it, 20 pixels down. The body then starts below both units and a margin.
        EXPECT_EQ(texts[3].box.top, c.box.bottom + kUnit + (kUnit - 16) / 2) << "the credit under one legend unit";
        EXPECT_EQ(texts[1].text, "Texte");
        EXPECT_EQ(texts[1].box.top, c.box.bottom + 2 * kUnit + kMy) << "the body under the credit";
    }
}

TEST_F(PrintManagerTest, PictureOnlyIsCentredWithLegendUnits)
{
    Picture("Jpg/Wide.jpg", 40, 20);
    auto lines = [](int n) {
        std::string text = "ligne";
        for (int i = 1; i < n; ++i)
            text += "\r\nligne";
        return text;
    };
    // Legend lines are 16 high, a unit 56: 1 line takes 1 unit, 14 lines 4, 20 lines 4.
    struct Case {
        int lines;
        int units;
    } cases[] = { { 1, 1 }, { 14, 4 }, { 20, 4 } };
    // Fourteen lines make 224 pixels, exactly 4 units. Twenty make 320, which would need 6, but
    // the legend is held to 4.
    for (const Case& c : cases) {
        const std::string legend = lines(c.lines);
        ASSERT_TRUE(m_printer.PrintCard(nullptr, nullptr, nullptr, nullptr, legend.c_str(), "Credit", "Jpg\\Wide.jpg"));
        // Available 3368; the picture at most 3368 - 5 u high, so as wide as the margins
        // allow: 2382 x 1191; the group centred vertically.
        const int32_t legendHeight = c.units * kUnit;
        // What the picture, the credit's unit and the legend leave free is split in two: (3368 -
        // 1191 - 56 - 56) / 2 = 1032 with one legend unit, 948 with four.
        const int32_t shift = (kH - 2 * kMy - 1191 - kUnit - legendHeight) / 2;
        std::vector<OsPrintedItem> pictures = Items(0, OsPrintedItem::Picture);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(Box(pictures[0].box), (SBox { kMx, kMy + shift, kW - kMx, kMy + shift + 1191 })) << c.lines;
        std::vector<OsPrintedItem> texts = Items(0, OsPrintedItem::Text);
        ASSERT_EQ(texts.back().text, "Credit");
        EXPECT_EQ(texts.back().box.top, kMy + shift + 1191 + legendHeight + (kUnit - 16) / 2) << c.lines;
    }
    // Without a legend the picture may take 4 units more: 2382 x 1191 still (the width holds it).
    ASSERT_TRUE(m_printer.PrintCard(nullptr, nullptr, nullptr, nullptr, nullptr, "Credit", "Jpg\\Wide.jpg"));
    EXPECT_EQ(Items(0, OsPrintedItem::Text).size(), 1u);
}

TEST_F(PrintManagerTest, FitTextOutcomes)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontA(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 3, 2, "Arial");
    ASSERT_NE(font, nullptr);
    // The lines are 80 pixels wide, ten characters, and a bottom of 32 leaves room for two. In the
    // second case 19 characters fit; the space that ends them is dropped, and the double space
    // further on stays in the rest. A bottom of 8 holds no line at all: the answer is then true
    // with a count of 0 and no rest.
    struct Case {
        const char* text;
        int32_t bottom;
        bool result;
        int32_t count;
        const char* rest;
    } cases[] = {
        { "aaa bbb", 32, true, 7, nullptr },
        // Ten characters a line, two lines: the fifth word would make a third.
        { "aaaa bbbb cccc dddd eeee  ffff", 32, false, 19, "eeee  ffff" },
        // The last word is not measured.
        { "aaaa bbbb cccc dddd eeee", 32, true, 24, nullptr },
        { "aaaa bbbb", 8, true, 0, nullptr },
    };
    for (const Case& c : cases) {
        // Start values that no case expects, so a call that left either output unset would fail
        // the test.
        int32_t count = -1;
        const char* rest = "x";
        EXPECT_EQ(CPrintManager::FitText(c.text, dc, 0, 0, 80, c.bottom, font, count, rest), c.result) << c.text;
        EXPECT_EQ(count, c.count) << c.text;
        if (c.rest) {
            ASSERT_NE(rest, nullptr) << c.text;
            EXPECT_STREQ(rest, c.rest);
        } else {
            EXPECT_EQ(rest, nullptr) << c.text;
        }
    }
    DeleteObject(font);
    DeleteDC(dc);
}

TEST_F(PrintManagerTest, TextPastTenPagesIsCut)
{
    m_printer.m_quality = PRINT_QUALITY_DRAFT;
    // Draft: 620 x 877; 74 characters and 52 lines a page (of the page rectangle).
    std::string text;
    // Nine words of 8 characters fill a line of 74, so this is 12 full pages of 52 lines. It must
    // stay above ten pages for the cut to happen.
    for (int i = 0; i < 12 * 52 * 9; ++i)
        text += "abcdefg ";
    const std::string line = "Erreur ( CPrintManager \\ PrintPage ) : Texte trop long";
    ASSERT_TRUE(m_printer.PrintCard(nullptr, nullptr, "Titre", text.c_str(), nullptr, nullptr, nullptr));
    EXPECT_EQ(Last().dpi, 75);
    ASSERT_EQ(Last().pages.size(), 10u);
    EXPECT_EQ(LogCount(line), 1u);
    // The first page is left out because its title takes room from the text. The later ones start
    // at the draft margins, 17 and 12, and are full.
    for (size_t page = 1; page < 10; ++page) {
        std::vector<OsPrintedItem> texts = Items(page, OsPrintedItem::Text);
        ASSERT_EQ(texts.size(), 52u) << page;
        EXPECT_EQ(texts[0].box.top, 17) << "in the page rectangle";
        EXPECT_EQ(texts[0].box.left, 12);
    }
}

TEST_F(PrintManagerTest, ChapterHeadingsOnEachSubChaptersFirstCard)
{
    ASSERT_TRUE(m_base.AddChapter(1, 1001));
    // Sub-chapters by unsigned handle: 2, 5, then 0x80000000.
    ASSERT_TRUE(m_base.AddSubChapter(1, 5, 105));
    // As a signed number this handle is the lowest, so a signed comparison would put "Haut" first;
    // compared unsigned, it comes last. The sub-chapters are also added out of order, so the order
    // of insertion cannot pass for the right one.
    ASSERT_TRUE(m_base.AddSubChapter(1, int32_t(0x80000000u), 199));
    ASSERT_TRUE(m_base.AddSubChapter(1, 2, 102));
    int32_t handle = 10;
    for (int32_t sub : { 5, int32_t(0x80000000u), 2 })
        for (int i = 0; i < 2; ++i) {
            CCard card;
            card.chapter = 1;
            card.subChapter = sub;
            card.title = 300;
            card.text = 301;
            ASSERT_TRUE(m_base.AddCard(handle++, &card));
        }
    ASSERT_TRUE(m_printer.PrintChapter(1, true)) << "cards without a picture print their text";
    ASSERT_EQ(Last().name, "PrintChapter");
    ASSERT_EQ(Last().pages.size(), 6u);
    const char* headings[] = { "Deux", "Cinq", "Haut" };
    for (size_t page = 0; page < 6; ++page) {
        std::vector<OsPrintedItem> texts = Items(page, OsPrintedItem::Text);
        // Two cards per sub-chapter: the even pages hold a first card, with chapter, sub-chapter,
        // title and text, and the odd ones only title and text. Halving the page number gives the
        // heading, so page 4 has "Haut".
        if (page % 2 == 0) {
            ASSERT_EQ(texts.size(), 4u) << page;
            EXPECT_EQ(texts[0].text, "Histoire");
            EXPECT_EQ(texts[1].text, headings[page / 2]);
        } else {
            ASSERT_EQ(texts.size(), 2u) << page;
            EXPECT_EQ(texts[0].text, "Titre");
            EXPECT_EQ(texts[0].box.top, kMy + (91 - 16) / 2) << "the title at the top without headings";
        }
    }
    // The job still opens a document, which is recorded without a page.
    EXPECT_FALSE(m_printer.PrintChapter(7, true)) << "no such chapter";
    EXPECT_TRUE(Last().pages.empty());
}

TEST_F(PrintManagerTest, UnreadablePictureFailsTheCardOnly)
{
    Picture("Jpg/Wide.jpg", 40, 20);
    const std::string line = "Erreur ( CPrintManager \\ PrintPage ) : Erreur lecture image Jpg\\Missing.jpg !";
    EXPECT_FALSE(m_printer.PrintCard(nullptr, nullptr, "T", "X", "L", "C", "Jpg\\Missing.jpg"));
    EXPECT_EQ(LogCount(line), 1u);
    EXPECT_TRUE(Files().empty()) << "no half file";
    ASSERT_TRUE(m_base.AddChapter(1, 1001));
    ASSERT_TRUE(m_base.AddSubChapter(1, 2, 102));
    int32_t handle = 20;
    // The missing picture stands between two good ones, which shows that the job goes on after a
    // failure. It answers false, yet the file with the two other pages is kept, unlike the single
    // card above, which leaves no file.
    for (const char* picture : { "Jpg\\Wide.jpg", "Jpg\\Missing.jpg", "Jpg\\Wide.jpg" }) {
        CCard card;
        card.chapter = 1;
        card.subChapter = 2;
        card.title = 300;
        card.text = 301;
        card.picture = picture;
        ASSERT_TRUE(m_base.AddCard(handle++, &card));
    }
    EXPECT_FALSE(m_printer.PrintChapter(1, true));
    EXPECT_EQ(LogCount(line), 2u);
    EXPECT_EQ(Last().pages.size(), 2u) << "the other cards printed";
    EXPECT_EQ(Files().size(), 1u);
}

TEST_F(PrintManagerTest, ScreenshotCentredFramedAndGrey)
{
    HWND window = m_core->GetDirectDrawWindow()->m_window;
    ASSERT_NE(window, nullptr);
    RECT client {};
    GetClientRect(window, &client);
    const int cw = client.right, ch = client.bottom;
    ASSERT_GT(cw, 0);
    ASSERT_GT(ch, 0);
    // Left half red, right half blue, the top-left pixel green.
    std::vector<uint32_t> frame(size_t(cw) * size_t(ch));
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
            frame[size_t(y) * size_t(cw) + size_t(x)] = x < cw / 2 ? 0xFF0000 : 0x0000FF;
    // One odd pixel in a corner tells a picture the right way up from one turned over; the two
    // halves alone look the same upside down.
    frame[0] = 0x00FF00;
    GdiSetWindowCanvas(window, frame.data(), cw, ch, cw);
    for (bool grey : { false, true }) {
        m_printer.m_grey = grey;
        ASSERT_TRUE(m_printer.PrintScreenshot());
        ASSERT_EQ(Last().name, "Screenshot");
        ASSERT_EQ(Last().pages.size(), 1u);
        const double aspect = double(cw) / ch;
        // The picture first takes the full page height, and the width decides only if that is too
        // wide. A 4:3 window would be 4677 wide, so it becomes 2480 x 1860, with its top at (3508
        // - 1860) / 2 = 824.
        int32_t width = int32_t(kH * aspect), height = kH;
        if (width > kW) {
            width = kW;
            height = int32_t(kW / aspect);
        }
        const SBox box { (kW - width) / 2, (kH - height) / 2, (kW - width) / 2 + width, (kH - height) / 2 + height };
        std::vector<OsPrintedItem> pictures = Items(0, OsPrintedItem::Picture);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(Box(pictures[0].box), box);
        std::vector<OsPrintedItem> frames = Items(0, OsPrintedItem::Frame);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(Box(frames[0].box), box);
        EXPECT_EQ(frames[0].colour, 0u);
        ASSERT_EQ(pictures[0].width, cw);
        ASSERT_EQ(pictures[0].height, ch);
        const std::vector<uint32_t>& p = pictures[0].pixels;
        if (grey) {
            // The grey values are cut, not rounded: 0.587 × 255 = 149.7 gives 149, which is 0x95.
            EXPECT_EQ(p[0], 0x959595u) << "green: 0.587 × 255";
            EXPECT_EQ(p[1], 0x4C4C4Cu) << "red: 0.299 × 255";
            EXPECT_EQ(p.back(), 0x1D1D1Du) << "blue: 0.114 × 255";
        } else {
            EXPECT_EQ(p[0], 0x00FF00u) << "upright";
            EXPECT_EQ(p[1], 0xFF0000u);
            EXPECT_EQ(p.back(), 0x0000FFu);
        }
    }
    // The canvas was given a pointer into the local frame, so it is taken away before the vector
    // goes.
    GdiSetWindowCanvas(window, nullptr, 0, 0, 0);
}

// The page count of a PDF: its page tree's "/Count".
int PdfPages(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string pdf((std::istreambuf_iterator<char>(in)), {});
    if (pdf.rfind("%PDF-", 0) != 0)
        return -1;
    // The page tree is found first, since other objects of a PDF may carry a "/Count" too. If it
    // is missing, the "not found" value passes through to the last line, which answers -1.
    size_t at = pdf.find("/Type /Pages");
    size_t count = at == std::string::npos ? at : pdf.find("/Count ", at);
    return count == std::string::npos ? -1 : std::atoi(pdf.c_str() + count + 7);
}

TEST_F(PrintManagerTest, EachDocumentIsANumberedPdfWrittenWhole)
{
    HWND window = m_core->GetDirectDrawWindow()->m_window;
    std::vector<uint32_t> frame(64 * 48, 0x808080);
    GdiSetWindowCanvas(window, frame.data(), 64, 48, 64);
    m_printer.m_quality = PRINT_QUALITY_DRAFT;
    std::string text;
    // 18 words of 4 characters fit a draft line of 74, so 2000 words take 112 lines, more than two
    // pages of 52. The page count is thus checked on a document of several pages.
    for (int i = 0; i < 2000; ++i)
        text += "mot ";
    ASSERT_TRUE(m_printer.PrintCard("Histoire", nullptr, "Titre", text.c_str(), nullptr, nullptr, nullptr));
    ASSERT_TRUE(m_printer.PrintScreenshot());
    GdiSetWindowCanvas(window, nullptr, 0, 0, 0);
    // The number runs on across the kinds of job: the screenshot is 0002 although it is the first
    // of its name.
    ASSERT_EQ(Files(), (std::vector<std::string> { "PrintCard-0001.pdf", "Screenshot-0002.pdf" }));
    // A reference to the live record, not a copy: the last check reads through it the document
    // that the failed job adds later.
    const std::vector<OsPrintedDocument>& documents = OsPrintedDocuments();
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_GT(documents[0].pages.size(), 1u);
    for (const OsPrintedDocument& d : documents)
        EXPECT_EQ(PdfPages(d.file), int(d.pages.size())) << d.file;
    EXPECT_EQ(documents[1].file, m_printed + "/Screenshot-0002.pdf");

    // A write that fails: no file, the job false.
    OsSetWriteFaults(OsWriteFaults { 200 });
    EXPECT_FALSE(m_printer.PrintCard(nullptr, nullptr, "Titre", "Texte", nullptr, nullptr, nullptr));
    // The fault is lifted before the checks, so that it touches nothing but the one job.
    OsSetWriteFaults(OsWriteFaults {});
    EXPECT_EQ(Files().size(), 2u) << "neither the document nor its temporary file";
    EXPECT_TRUE(documents.back().file.empty());
}

} // namespace
