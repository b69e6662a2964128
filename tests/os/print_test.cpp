// The printer stand-in: the default printer in the program's settings, its settings
// record, documents as PDF files and the record of their pages; DrawTextA and brushes of
// the GDI stand-ins, on pixels and on pages.
#include "os/codepage.h"
#include "os/gdi_bitmap.h"
#include "os/gdi_text.h"
#include "os/kernel.h"
#include "os/print.h"

#include "kit/archive_writer.h"
#include "kit/bdf_font_writer.h"
#include "kit/text_canvas.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class Printer : public ::testing::Test {
protected:
    void SetUp() override
    {
        OsResetGdiText();
        OsResetPrinter();
        ASSERT_EQ(AddFontResourceA(kit::WriteTestFont(folder.Path()).c_str()), 1);
        OsSetModuleFileName((folder.Path() + "/Bin/morvane").c_str());
        std::filesystem::create_directories(folder.Path() + "/Bin");
        unsetenv("MORVANE_PRINT_DIR");
    }
    void TearDown() override
    {
        unsetenv("MORVANE_PRINT_DIR");
        OsSetModuleFileName(nullptr);
        OsResetPrinter();
        OsResetGdiText();
    }
    HFONT TestFont() { return CreateFontA(16, 0, 0, 0, 400, 0, 0, 0, ANSI_CHARSET, 0, 0, 3, 2, kit::kTestFontFamily); }
    std::string Device()
    {
        char device[120];
        GetProfileStringA("windows", "device", ",,,", device, sizeof device);
        return device;
    }
    kit::TempFolder folder;
};

TEST(DrawText, LinesWrapAtBlanksAndBreaks)
{
    OsResetGdiText();
    kit::TempFolder fonts;
    ASSERT_EQ(AddFontResourceA(kit::WriteTestFont(fonts.Path()).c_str()), 1);
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontA(16, 0, 0, 0, 400, 0, 0, 0, ANSI_CHARSET, 0, 0, 3, 2, kit::kTestFontFamily);
    SelectObject(dc, font);
    struct Case {
        const char* text;
        LONG width;
        UINT format;
        LONG right, bottom; // of the calculated rectangle
    } cases[] = {
        { "aaaa bbbb cccc", 80, DT_WORDBREAK, 72, 32 }, // "aaaa bbbb" / "cccc"
        { "aaaa bbbb cccc", 200, DT_WORDBREAK, 112, 16 },
        { "aaaaaaaaaaaa bb", 80, DT_WORDBREAK, 96, 32 }, // a word wider than the box stands alone
        { "aa\r\nbb\ncc", 80, DT_WORDBREAK, 16, 48 },
        { "aa bb cc", 16, DT_SINGLELINE | DT_WORDBREAK, 64, 16 }, // one line whatever its width
        { "aaaa bbbb cccc", 80, 0, 112, 16 }, // no word breaks
        { "aaaa   ", 36, DT_WORDBREAK, 32, 16 }, // blanks at the end are not measured
    };
    for (const Case& c : cases) {
        RECT r { 10, 5, 10 + c.width, 500 };
        int height = DrawTextA(dc, c.text, -1, &r, c.format | DT_CALCRECT);
        EXPECT_EQ(r.right, 10 + c.right) << c.text;
        EXPECT_EQ(r.bottom, 5 + c.bottom) << c.text;
        EXPECT_EQ(height, c.bottom) << c.text;
    }
    RECT r { 0, 0, 80, 80 };
    EXPECT_EQ(DrawTextA(dc, "aaaa bbbb cccc", 4, &r, DT_CALCRECT | DT_WORDBREAK), 16) << "a count of bytes";
    EXPECT_EQ(r.right, 32);
    EXPECT_EQ(DrawTextA(dc, nullptr, -1, &r, DT_CALCRECT), 0);
    DeleteObject(font);
    DeleteDC(dc);
    OsResetGdiText();
}

TEST(DrawText, DrawsCentredAndClippedOnPixels)
{
    OsResetGdiText();
    kit::TempFolder fonts;
    ASSERT_EQ(AddFontResourceA(kit::WriteTestFont(fonts.Path()).c_str()), 1);
    kit::TextCanvas canvas(100, 40, 32);
    HFONT font = CreateFontA(16, 0, 0, 0, 400, 0, 0, 0, ANSI_CHARSET, 0, 0, 3, 2, kit::kTestFontFamily);
    SelectObject(canvas.Dc(), font);
    SetBkMode(canvas.Dc(), TRANSPARENT);
    SetTextColor(canvas.Dc(), 0xFFFFFF);
    // "xx" is 16 wide: centred in 0..100 at 42; one line, 16 high, centred in 0..40 at 12.
    RECT r { 0, 0, 100, 40 };
    EXPECT_EQ(DrawTextA(canvas.Dc(), "xx", -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER), 16);
    RECT inked = canvas.Inked();
    EXPECT_EQ(inked.left, 42);
    EXPECT_EQ(inked.right, 58);
    EXPECT_GE(inked.top, 12);
    EXPECT_LE(inked.bottom, 28);
    EXPECT_EQ(GetTextAlign(canvas.Dc()), TA_LEFT | TA_TOP) << "the alignment is given back";
    DeleteObject(font);
    OsResetGdiText();
}

TEST(Brushes, FillAndFramePixels)
{
    kit::TextCanvas canvas(10, 8, 32);
    HBRUSH red = CreateSolidBrush(0x0000FF);
    RECT all { 0, 0, 10, 8 };
    EXPECT_EQ(FillRect(canvas.Dc(), &all, red), 1);
    HBRUSH green = CreateSolidBrush(0x00FF00);
    RECT box { 2, 2, 6, 5 };
    EXPECT_EQ(FrameRect(canvas.Dc(), &box, green), 1);
    EXPECT_EQ(GetPixel(canvas.Dc(), 2, 2), 0x00FF00u);
    EXPECT_EQ(GetPixel(canvas.Dc(), 5, 4), 0x00FF00u);
    EXPECT_EQ(GetPixel(canvas.Dc(), 3, 3), 0x0000FFu) << "inside the frame";
    EXPECT_EQ(GetPixel(canvas.Dc(), 6, 5), 0x0000FFu) << "outside it";
    EXPECT_EQ(FillRect(canvas.Dc(), &all, reinterpret_cast<HBRUSH>(uintptr_t(6))), 0) << "not a brush";
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_TRUE(DeleteObject(green));
    EXPECT_EQ(FillRect(canvas.Dc(), &all, red), 0) << "deleted";
}

TEST_F(Printer, TheDefaultPrinterFollowsItsFolder)
{
    EXPECT_EQ(Device(), "Morvane PDF,winspool,PDF:");
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() + "/Bin/Printed")) << "made";
    std::ofstream(folder.Path() + "/Bin/config.ini") << "[windows]\ndevice=Autre,pilote,LPT1:\n[PRINTER]\nFolder=" << folder.Path() << "/Ailleurs\n";
    EXPECT_EQ(Device(), "Autre,pilote,LPT1:");
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() + "/Ailleurs"));
    HANDLE printer = nullptr;
    char other[] = "Autre";
    EXPECT_FALSE(OpenPrinterA(other, &printer, nullptr)) << "only the stand-in's printer exists";
    const std::string file = folder.Path() + "/file";
    std::ofstream(file) << "x";
    for (const std::string& unusable : { std::string(), file + "/sub" }) {
        setenv("MORVANE_PRINT_DIR", unusable.c_str(), 1);
        EXPECT_EQ(Device(), ",,,") << unusable;
        char name[] = "Morvane PDF";
        EXPECT_FALSE(OpenPrinterA(name, &printer, nullptr));
    }
}

TEST_F(Printer, SettingsRecordAndPages)
{
    setenv("MORVANE_PRINT_DIR", (folder.Path() + "/Out").c_str(), 1);
    HANDLE printer = nullptr;
    char name[] = "Morvane PDF";
    ASSERT_TRUE(OpenPrinterA(name, &printer, nullptr));
    EXPECT_EQ(DocumentPropertiesA(nullptr, printer, name, nullptr, nullptr, 0), LONG(sizeof(DEVMODEA)));
    DEVMODEA settings {};
    ASSERT_EQ(DocumentPropertiesA(nullptr, printer, name, &settings, nullptr, DM_OUT_BUFFER), IDOK);
    EXPECT_EQ(settings.dmOrientation, DMORIENT_PORTRAIT);
    EXPECT_EQ(settings.dmPrintQuality, DMRES_MEDIUM);
    EXPECT_TRUE(settings.dmFields & DM_PRINTQUALITY);
    settings.dmPrintQuality = DMRES_LOW;
    ASSERT_EQ(DocumentPropertiesA(nullptr, printer, name, &settings, &settings, DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
    HDC dc = CreateDCA("winspool", name, "PDF:", &settings);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(CreateDCA("winspool", "Autre", "PDF:", &settings), nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1240) << "A4 at 150 dots per inch";
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 1754);
    EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_BITBLT);

    HBRUSH black = CreateSolidBrush(0);
    RECT box { 10, 10, 110, 60 };
    EXPECT_EQ(FillRect(dc, &box, black), 0) << "no page yet";
    EXPECT_EQ(StartPage(dc), 0) << "no document yet";
    DOCINFOA info { 20, "Essai/1", nullptr, nullptr, 0 };
    ASSERT_GT(StartDocA(dc, &info), 0);
    EXPECT_EQ(StartDocA(dc, &info), 0) << "one document at a time";
    ASSERT_EQ(StartPage(dc), 1);
    EXPECT_EQ(FrameRect(dc, &box, black), 1);
    HFONT font = TestFont();
    SelectObject(dc, font);
    RECT line { 10, 100, 1000, 200 };
    EXPECT_EQ(DrawTextA(dc, "Voir le nord", -1, &line, DT_SINGLELINE), 16);
    ASSERT_EQ(EndPage(dc), 1);
    ASSERT_EQ(StartPage(dc), 1);
    uint32_t pixels[6] = { 0xFF0000, 0x00FF00, 0x0000FF, 0, 0xFFFFFF, 0x808080 };
    HDC memory = CreateCompatibleDC(dc);
    BITMAPINFO header {};
    header.bmiHeader = BITMAPINFOHEADER { 40, 3, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0 };
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &header, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    std::memcpy(bits, pixels, sizeof pixels);
    SelectObject(memory, bitmap);
    EXPECT_TRUE(StretchBlt(dc, 100, 100, 300, 200, memory, 0, 0, 3, 2, SRCCOPY));
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 30, 20, 1, 0, 2, 2, pixels, &header, DIB_RGB_COLORS, SRCCOPY), 2);
    ASSERT_EQ(EndPage(dc), 1);
    ASSERT_EQ(EndDoc(dc), 1);

    const std::vector<OsPrintedDocument>& documents = OsPrintedDocuments();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0].name, "Essai/1");
    EXPECT_EQ(documents[0].file, folder.Path() + "/Out/Essai_1-0001.pdf");
    EXPECT_TRUE(std::filesystem::exists(documents[0].file));
    EXPECT_EQ(documents[0].dpi, 150);
    ASSERT_EQ(documents[0].pages.size(), 2u);
    const std::vector<OsPrintedItem>& first = documents[0].pages[0].items;
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].kind, OsPrintedItem::Frame);
    EXPECT_EQ(first[1].kind, OsPrintedItem::Text);
    EXPECT_EQ(first[1].text, "Voir le nord");
    EXPECT_EQ(first[1].box.left, 10);
    EXPECT_EQ(first[1].box.right, 10 + 11 * 8 + 4) << "8 pixels a character, 4 an i";
    EXPECT_EQ(first[1].face, kit::kTestFontFamily);
    const std::vector<OsPrintedItem>& second = documents[0].pages[1].items;
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].kind, OsPrintedItem::Picture);
    EXPECT_EQ(second[0].pixels, std::vector<uint32_t>(pixels, pixels + 6)) << "top-down rows as they are";
    EXPECT_EQ(second[1].pixels, (std::vector<uint32_t> { 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080 }));

    // A document dropped with its context leaves no file.
    ASSERT_GT(StartDocA(dc, &info), 0);
    DeleteObject(font);
    DeleteObject(black);
    DeleteDC(memory);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ClosePrinter(printer);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path() + "/Out"), {}), 1);
}

} // namespace
