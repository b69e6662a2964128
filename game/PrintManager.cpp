/*
 * Prints documentation cards, whole chapters, the whole base or a picture of the game window on
 * the default Windows printer. Each public print call opens the printer anew with CreatePrinter(),
 * starts a document, draws its pages and ends the document; the device context stays open until
 * the next call, Create(), Destroy() or the destructor. Card printing goes through PrintPage(),
 * which lays out headings, picture and text in proportion to the page and spreads long text over
 * further pages. PrintCards() feeds it from the documentation base and records failures in
 * m_cardFailed for PrintDatabase().
 */
#include "game/PrintManager.h"

#include "core/Core.h"
#include "files/FileManager.h"
#include "files/JpegFile.h"
#include "game/DataBase.h"
#include "log/Log.h"
#include "os/mbcs.h"
#include "os/print.h"
#include "os/user.h"
#include "pixel/PixelBuffer.h"
#include "pixel/PixelFormat.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// DrawTextA formats.
constexpr UINT kMeasure = DT_CALCRECT | DT_NOCLIP | DT_WORDBREAK; // 0x510
// Vertical centring works in DrawTextA only together with DT_SINGLELINE.
constexpr UINT kCentredLine = DT_SINGLELINE | DT_VCENTER | DT_CENTER; // 0x25
constexpr UINT kLeftLine = DT_SINGLELINE | DT_VCENTER; // 0x24
// The same wrapping flags as kMeasure without DT_CALCRECT, so drawn text breaks where it was
// measured to break.
constexpr UINT kParagraph = DT_NOCLIP | DT_WORDBREAK; // 0x110

// Counts the pieces of one card's body text, the one on the first page included.
constexpr int kMaxPages = 10;
// The most line heights a legend may take under its picture.
constexpr int kMaxLegendUnits = 4;
// The largest picture side taken (a bigger one is not a card's picture).
constexpr int32_t kMaxPictureSide = 16384;

// A thousandth-based measure of the page, in unsigned arithmetic, truncated.
int32_t Per1000(int32_t size, uint32_t n)
{
    // Truncated to whole device units: 16 thousandths of 6600 is 105.6 and gives 105. The product
    // has to stay below 2^32, which leaves ample room for page sizes.
    return int32_t(uint32_t(size) * n / 1000u);
}

HFONT PrintFont(int32_t height)
{
    // A positive height asks for the cell height in device units. The charset comes from the core
    // so that the font matches the encoding of the game's texts.
    return CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, CCore::GetFontCharset(), 0, 0, NONANTIALIASED_QUALITY, 2,
        "Arial");
}

// The bytes of a DIB row of 24-bit pixels: padded to four.
size_t DibStride(int32_t width)
{
    // Rounds up to a multiple of four: a width of 5 takes 15 bytes and gives 16, a width of 4
    // takes 12 and stays 12.
    return (size_t(width) * 3 + 3) & ~size_t(3);
}

BITMAPINFO Header24(int32_t width, int32_t height)
{
    BITMAPINFO info {};
    BITMAPINFOHEADER& h = info.bmiHeader;
    h.biSize = 40;
    h.biWidth = width;
    // A positive height makes the DIB bottom-up, so row 0 in memory is the lowest line;
    // LoadPicture has to turn its rows over for this.
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
    h.biSizeImage = DWORD(uint32_t(width) * uint32_t(height) * 3u);
    h.biXPelsPerMeter = 3936;
    h.biYPelsPerMeter = 3936;
    return info;
}

// Deletes what it holds when it goes.
struct SGdiObjects {
    std::vector<HGDIOBJ> objects;
    // An object still selected into a device context cannot be deleted, so code that selects one
    // of these into the printer context puts the previous one back before the scope ends.
    ~SGdiObjects()
    {
        for (HGDIOBJ o : objects)
            if (o)
                DeleteObject(o);
    }
    // Takes over the object, null included, and returns it so that creation and registration fit
    // in one expression.
    template <class T> T Keep(T object)
    {
        objects.push_back(object);
        return object;
    }
};

// Null alone means absent. An empty string still counts as given and keeps its box on the page.
bool Given(const char* text)
{
    return text != nullptr;
}

} // namespace

CPrintManager::~CPrintManager()
{
    ReleasePrinter();
}

// Opens nothing: the printer is acquired by each print job.
bool CPrintManager::Create()
{
    ReleasePrinter();
    return true;
}

void CPrintManager::Destroy()
{
    ReleasePrinter();
}

// Both handles are set to null afterwards, so repeated calls do nothing and the failure paths can
// call it whatever has been opened so far.
void CPrintManager::ReleasePrinter()
{
    if (m_dc)
        DeleteDC(m_dc);
    if (m_printer)
        ClosePrinter(m_printer);
    m_dc = nullptr;
    m_printer = nullptr;
}

// Finds the default printer, adapts its settings and creates the device context m_dc. Any failure
// releases what was opened, so m_dc is non-null after a true return and null after a false one.
bool CPrintManager::CreatePrinter()
{
    ReleasePrinter();
    // Gives every failure exit the same release; a null line fails without logging.
    auto fail = [this](const char* line) {
        ReleasePrinter();
        if (line)
            Log("%s", line);
        return false;
    };
    char device[120];
    // The default of bare commas produces an empty name when no printer is set, which the test
    // below turns into a failure.
    GetProfileStringA("windows", "device", ",,,", device, sizeof device);
    // "device,driver,port": the device up to the first comma, then two tokens separated by
    // commas or blanks.
    std::string name, driver, port;
    {
        const char* p = device;
        // Blanks belong to the name, so it runs to the first comma: "Office
        // Printer,winspool,Ne00:" gives "Office Printer", "winspool" and "Ne00:".
        while (*p && *p != ',')
            name += *p++;
        auto token = [&p](std::string& out) {
            while (*p == ',' || *p == ' ')
                ++p;
            while (*p && *p != ',' && *p != ' ')
                out += *p++;
        };
        token(driver);
        token(port);
    }
    if (name.empty() || driver.empty() || port.empty())
        return fail("CPrintManager \\ CreatePrinter : Aucune imprimante par d\xE9" "faut !\n");
    if (!OpenPrinterA(name.data(), &m_printer, nullptr) || !m_printer)
        return fail("CPrintManager \\ CreatePrinter : Impossible d'ouvrir l'imprimante par d\xE9" "faut !\n");
    // With mode 0 the call returns the number of bytes needed. That can exceed sizeof(DEVMODEA),
    // because drivers append private data, so the record is a byte buffer of the returned size.
    // The comparison also catches negative error results.
    LONG size = DocumentPropertiesA(nullptr, m_printer, name.data(), nullptr, nullptr, 0);
    if (size < LONG(sizeof(DEVMODEA)))
        return fail("CPrintManager \\ CreatePrinter : Impossible de r\xE9" "cup\xE9" "rer les propri\xE9"
                    "t\xE9" "s de l'imprimante par d\xE9" "faut !\n");
    std::vector<uint8_t> record;
    try {
        record.assign(size_t(size), 0);
    } catch (const std::bad_alloc&) {
        return fail("CPrintManager \\ CreatePrinter : Erreur d'allocation m\xE9" "moire de la structure DEVMODE !\n");
    }
    auto* settings = reinterpret_cast<DEVMODEA*>(record.data());
    if (DocumentPropertiesA(nullptr, m_printer, name.data(), settings, nullptr, DM_OUT_BUFFER) != IDOK)
        return fail("CPrintManager \\ CreatePrinter : Impossible de r\xE9" "cup\xE9" "rer les propri\xE9"
                    "t\xE9" "s de l'imprimante par d\xE9" "faut !\n");
    // dmFields tells which members the driver uses, so a setting is changed only where the driver
    // supports it.
    if (settings->dmFields & DM_COLOR)
        settings->dmColor = DMCOLOR_COLOR;
    if (settings->dmFields & DM_ORIENTATION)
        settings->dmOrientation = DMORIENT_PORTRAIT;
    if (settings->dmFields & DM_PRINTQUALITY)
        settings->dmPrintQuality = short(m_quality);
    // Hands the edited record back through the driver, which merges the changes and writes a
    // consistent result into the same buffer for CreateDCA.
    if (DocumentPropertiesA(nullptr, m_printer, name.data(), settings, settings, DM_IN_BUFFER | DM_OUT_BUFFER) != IDOK)
        return fail("CPrintManager \\ CreatePrinter : Impossible de modifier les propri\xE9"
                    "t\xE9" "s de l'imprimante par d\xE9" "faut !\n");
    m_dc = CreateDCA(driver.c_str(), name.c_str(), port.c_str(), settings);
    if (!m_dc)
        return fail(nullptr);
    // Pictures are sent by bit-block transfer, so a device without it is refused here, before any
    // document starts.
    if (!(GetDeviceCaps(m_dc, RASTERCAPS) & RC_BITBLT))
        return fail("CPrintManager \\ CreatePrinter : L'imprimante par d\xE9" "faut n'est pas capable d'imprimer "
                    "une image !\n");
    return true;
}

// Works in place on padded 24-bit rows stored blue, green, red, hence the largest weights on p[1]
// and p[2]. Pure red (0, 0, 255) gives 0.299 * 255 = 76.2, so all three bytes become 76. Row order
// does not matter.
bool CPrintManager::ConvertToGrey(uint8_t* pixels, int32_t width, int32_t height)
{
    if (!pixels)
        return false;
    const size_t stride = DibStride(width);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = pixels + size_t(y) * stride;
        for (int32_t x = 0; x < width; ++x, p += 3) {
            double grey = 0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0];
            int value = std::clamp(int(grey), 0, 255);
            p[0] = p[1] = p[2] = uint8_t(value);
        }
    }
    return true;
}

// Decodes a JPEG into a new 24-bit bitmap that the caller must delete. On failure it returns null
// and leaves both sizes at 0; they are filled in only at the end.
HBITMAP CPrintManager::LoadPicture(const char* file, HDC memory, int32_t& width, int32_t& height, bool grey)
{
    width = height = 0;
    CCore* core = CCore::Existing();
    int handle = 0;
    if (!core || !file || !*file || !core->GetFileManager().Open(&handle, file, "rb"))
        return nullptr;
    CFileManager& files = core->GetFileManager();
    CMemorySurface decoded;
    int32_t w = 0, h = 0;
    {
        CJpegFile jpeg(&files, handle);
        bool read = jpeg.ReadHeader() == 0;
        w = int32_t(jpeg.GetWidth());
        h = int32_t(jpeg.GetHeight());
        // The sizes are tested before the surface is created, so a bad header never leads to an
        // allocation.
        read = read && w > 0 && h > 0 && w <= kMaxPictureSide && h <= kMaxPictureSide
            && decoded.Create(uint32_t(w), uint32_t(h), PixelFormatFromId(PFID_R8G8B8), 0, 1);
        if (read) {
            CPixelBufferLock lock(&decoded, PB_LOCK_READ | PB_LOCK_WRITE);
            read = decoded.m_data && jpeg.Decode(decoded) == 0;
        }
        // Reached on success and failure alike, so the file is closed before the early return
        // below.
        files.Close(handle);
        if (!read)
            return nullptr;
    }
    BITMAPINFO info = Header24(w, h);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) {
        if (bitmap)
            DeleteObject(bitmap);
        return nullptr;
    }
    {
        // The decoded rows are packed, top row first; the bitmap's rows are padded and
        // bottom-up.
        CPixelBufferLock lock(&decoded, PB_LOCK_READ);
        const size_t stride = DibStride(w);
        // For a picture 5 wide and 3 high, row 0 is 15 bytes copied to offset 2 * 16 = 32, the top
        // line of a bottom-up bitmap. The padding bytes are not written.
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(static_cast<uint8_t*>(bits) + size_t(h - 1 - y) * stride,
                decoded.m_data + size_t(y) * size_t(w) * 3, size_t(w) * 3);
    }
    if (grey)
        ConvertToGrey(static_cast<uint8_t*>(bits), w, h);
    width = w;
    height = h;
    return bitmap;
}

// Turns link markup into plain text: "@12[Temple] wall" becomes "Temple wall". False leaves the
// text untouched, because the result is built in a copy and moved over at the end.
bool CPrintManager::StripLinkMarkup(std::string& text)
{
    std::string copy;
    copy.reserve(text.size());
    bool inLink = false, inBracket = false;
    int digits = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        // Stepping by whole characters keeps the second byte of a double-byte character from being
        // taken for a bracket or an at sign.
        size_t size = OsMbCharSize(p, end);
        if (size == 0)
            break;
        if (size == 1) {
            const char c = char(*p);
            if (c == '@') {
                if (!inLink && !inBracket) {
                    inLink = true;
                    digits = 0;
                }
                p += 1;
                continue;
            }
            // Digits are dropped between the at sign and the bracket only; those inside the
            // brackets or outside a link are copied. A sixteenth digit makes the whole call fail.
            if (c >= '0' && c <= '9' && inLink && !inBracket) {
                if (++digits >= 16)
                    return false;
                p += 1;
                continue;
            }
            if (c == '[') {
                if (inLink && !inBracket)
                    inBracket = true;
                p += 1;
                continue;
            }
            // Bracket and at signs are always dropped, but a closing bracket ends the link only if
            // one was open.
            if (c == ']') {
                if (inLink && inBracket)
                    inLink = inBracket = false;
                p += 1;
                continue;
            }
        }
        copy.append(reinterpret_cast<const char*>(p), size);
        p += size;
    }
    text = std::move(copy);
    return true;
}

// Finds how much of the text fits the box when wrapped at its width. True with count set to the
// full length means nothing is left over; false means count bytes fit and rest points at the next
// word inside the caller's own buffer, which must therefore stay unchanged.
bool CPrintManager::FitText(const char* text, HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
    HFONT font, int32_t& count, const char*& rest)
{
    count = 0;
    rest = nullptr;
    if (!text)
        return true;
    HGDIOBJ previous = SelectObject(dc, font);
    const auto* start = reinterpret_cast<const unsigned char*>(text);
    const auto* end = start + std::strlen(text);
    // The blanks, each a place to measure the text before it.
    std::vector<const unsigned char*> blanks;
    for (const unsigned char* p = start; p < end;) {
        size_t size = OsMbCharSize(p, end);
        if (size == 1 && (*p == ' ' || *p == '\t'))
            blanks.push_back(p);
        p += size ? size : 1;
    }
    // DT_CALCRECT draws nothing: it wraps at the box's width and moves box.bottom to the height
    // needed, which is compared with the real limit.
    auto fits = [&](const unsigned char* blank) {
        RECT box { left, top, right, bottom };
        DrawTextA(dc, text, int(blank - start), &box, kMeasure);
        return box.bottom <= bottom;
    };
    // The scan stops at the first blank before which the text does not fit; a longer
    // part never takes fewer lines, so the first such blank is found by halving.
    size_t low = 0, high = blanks.size(); // blanks before `low` fit; from `high` on they do not
    // With five blanks of which the first three fit, middle takes 2 (fits), 4 (does not) and 3
    // (does not), so low ends at 3 and blanks[2] is the cut. Halving keeps the number of measuring
    // calls small for long texts.
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        if (fits(blanks[middle]))
            low = middle + 1;
        else
            high = middle;
    }
    const bool stopped = low < blanks.size();
    const unsigned char* good = low > 0 ? blanks[low - 1] : nullptr; // the last blank that fits
    // The caller owns the font and will delete it, so it must not stay selected.
    if (previous)
        SelectObject(dc, previous);
    if (!stopped) {
        count = int32_t(end - start);
        return true;
    }
    if (!good)
        return true;
    count = int32_t(good - start);
    // Skipping the run of blanks starts the next piece on a word; the loop stops at the
    // terminating zero at the latest.
    while (*good == ' ' || *good == '\t')
        ++good;
    rest = reinterpret_cast<const char*>(good);
    return false;
}

bool CPrintManager::PrintPage(const char* chapterName, const char* subChapterName, const char* title,
    const char* text, const char* legend, const char* copyright, const char* picture)
{
    if (!m_dc)
        return false;
    const bool textPart = Given(title) && Given(text);
    const bool picturePart = Given(picture) && Given(copyright);
    if (!textPart && !picturePart)
        return false;
    const int32_t W = GetDeviceCaps(m_dc, HORZRES);
    const int32_t H = GetDeviceCaps(m_dc, VERTRES);
    // All measures derive from the printable area, so the layout keeps its proportions at any
    // resolution. A page 4800 by 6600 has margins of 96 and 132.
    const int32_t mx = Per1000(W, 20), my = Per1000(H, 20);
    const int32_t u = Per1000(H, 16);
    const RECT page { mx, my, W - mx, H - my };

    RECT chapterBox {}, subChapterBox {}, titleBox {};
    {
        int32_t bottom = my;
        if (Given(chapterName)) {
            chapterBox = RECT { mx, my, W - mx, my + Per1000(H, 36) };
            bottom = chapterBox.bottom;
            if (Given(subChapterName)) {
                subChapterBox = RECT { mx, bottom, W - mx, bottom + Per1000(H, 30) };
                bottom = subChapterBox.bottom;
            }
        }
        // Headings push the title down. On a page 6600 high, with both headings given, the chapter
        // box ends at 132 + 237 = 369, the sub-chapter box at 567, and the title starts at 567 +
        // 264 = 831; without a chapter name it starts at 132.
        const int32_t titleTop = Given(chapterName) ? bottom + 2 * my : my;
        titleBox = RECT { mx, titleTop, W - mx, titleTop + Per1000(H, 26) };
    }

    SGdiObjects objects;
    HFONT legendFont = objects.Keep(PrintFont(Per1000(H, 14)));
    HDC memory = nullptr;
    HBITMAP bitmap = nullptr;
    RECT pictureBox {}, legendBox {}, copyrightBox {};
    // Holds references, so it sees the context and bitmap assigned after its creation and frees
    // them on every return. The context goes first because a bitmap still selected into one cannot
    // be deleted.
    struct SMemory {
        HDC& dc;
        HBITMAP& bitmap;
        ~SMemory()
        {
            if (dc)
                DeleteDC(dc);
            if (bitmap)
                DeleteObject(bitmap);
        }
    } memoryGuard { memory, bitmap };
    int32_t pw = 0, ph = 0;
    if (picturePart) {
        memory = CreateCompatibleDC(m_dc);
        bitmap = memory ? LoadPicture(picture, memory, pw, ph, m_grey != 0) : nullptr;
        if (!bitmap || ph <= 0 || pw <= 0) {
            Log("Erreur ( CPrintManager \\ PrintPage ) : Erreur lecture image %s !\n", picture);
            return false;
        }
        SelectObject(memory, bitmap);
        const double aspect = double(pw) / double(ph);
        const int32_t available = H - 2 * my;
        int32_t h = textPart ? Per1000(H, 316) : available - u - (Given(legend) ? kMaxLegendUnits * u : 0);
        int32_t w = int32_t(h * aspect);
        // A picture too wide for the margins is shrunk by its width with the proportions kept. On
        // a page 4800 by 6600, a 3:1 picture beside text starts at 2085 high and 6255 wide, then
        // becomes 4608 by 1536.
        if (w > W - 2 * mx) {
            w = W - 2 * mx;
            h = int32_t(w / aspect);
        }
        const int32_t left = (W - w) / 2;
        const int32_t top = textPart ? int32_t(titleBox.bottom) + my : my;
        pictureBox = RECT { left, top, left + w, top + h };
        int32_t below = pictureBox.bottom;
        int32_t legendHeight = 0;
        if (Given(legend)) {
            int k = 1;
            HGDIOBJ previous = SelectObject(m_dc, legendFont);
            // Tries one to four line heights and keeps the first that holds the wrapped legend. If
            // none does, k leaves the loop as 5 and the min() below brings it back to 4.
            for (; k <= kMaxLegendUnits; ++k) {
                RECT measured { left, 0, left + w, k * u };
                DrawTextA(m_dc, legend, -1, &measured, kMeasure);
                if (measured.bottom <= k * u)
                    break;
            }
            if (previous)
                SelectObject(m_dc, previous);
            legendHeight = std::min(k, kMaxLegendUnits) * u;
            legendBox = RECT { left, below, left + w, below + legendHeight };
            below = legendBox.bottom;
        }
        copyrightBox = RECT { left, below, left + w, below + u };
        if (!textPart) {
            // The height was reserved for a full legend, and the picture may have been narrowed,
            // so the space left over is halved to centre the block vertically.
            const int32_t shift = (available - h - u - legendHeight) / 2;
            for (RECT* r : { &pictureBox, &legendBox, &copyrightBox }) {
                r->top += shift;
                r->bottom += shift;
            }
        }
    }
    RECT bodyBox {};
    if (textPart)
        bodyBox = RECT { mx, (picturePart ? copyrightBox.bottom : titleBox.bottom) + my, W - mx, H - my };

    HBRUSH white = objects.Keep(CreateSolidBrush(0xFFFFFF));
    HBRUSH black = objects.Keep(CreateSolidBrush(0x000000));
    HFONT chapterFont = objects.Keep(PrintFont(Per1000(H, 36)));
    HFONT subChapterFont = objects.Keep(PrintFont(Per1000(H, 28)));
    HFONT titleFont = objects.Keep(PrintFont(Per1000(H, 26)));
    HFONT copyrightFont = objects.Keep(PrintFont(Per1000(H, 14)));
    HFONT bodyFont = objects.Keep(PrintFont(Per1000(H, 20)));

    // The body text, cut into page pieces.
    std::string body;
    std::vector<std::string> pieces;
    if (textPart) {
        body = text;
        // The result is not tested: if stripping fails, the body keeps its markup and is printed
        // with it.
        StripLinkMarkup(body);
        const char* next = body.c_str();
        while (next && int(pieces.size()) < kMaxPages) {
            // The first piece has to fit under the title or picture; later ones have a page to
            // themselves within the margins.
            const RECT& box = pieces.empty() ? bodyBox : page;
            int32_t count = 0;
            const char* rest = nullptr;
            FitText(next, m_dc, box.left, box.top, box.right, box.bottom, bodyFont, count, rest);
            // An empty remainder, such as trailing blanks leave behind, gives a count of 0 and
            // ends the loop without adding a blank page.
            if (count <= 0)
                break;
            pieces.emplace_back(next, size_t(count));
            next = rest;
        }
        if (next && *next && int(pieces.size()) == kMaxPages)
            Log("Erreur ( CPrintManager \\ PrintPage ) : Texte trop long, la suite de la fiche n'est pas "
                "imprim\xE9" "e !\n");
    }

    const RECT whole { 0, 0, W, H };
    // The box is passed by value because DrawTextA takes a changeable rectangle, and the previous
    // font is selected again so that this one can be deleted later.
    auto drawText = [this](HFONT font, const char* what, RECT box, UINT format) {
        HGDIOBJ previous = SelectObject(m_dc, font);
        DrawTextA(m_dc, what, -1, &box, format);
        if (previous)
            SelectObject(m_dc, previous);
    };
    bool printed = StartPage(m_dc) > 0;
    FillRect(m_dc, &whole, white);
    FrameRect(m_dc, &whole, black);
    if (textPart) {
        if (Given(chapterName))
            drawText(chapterFont, chapterName, chapterBox, kCentredLine);
        if (Given(chapterName) && Given(subChapterName))
            drawText(subChapterFont, subChapterName, subChapterBox, kCentredLine);
        drawText(titleFont, title, titleBox, kLeftLine);
        if (!pieces.empty())
            drawText(bodyFont, pieces[0].c_str(), bodyBox, kParagraph);
    }
    if (picturePart) {
        // In this and the following results the call stands left of `printed`, so it still runs
        // after an earlier failure; the other way round, && would skip it and could leave a page
        // open.
        printed = StretchBlt(m_dc, pictureBox.left, pictureBox.top, pictureBox.right - pictureBox.left,
                      pictureBox.bottom - pictureBox.top, memory, 0, 0, pw, ph, SRCCOPY)
            && printed;
        FrameRect(m_dc, &pictureBox, black);
        if (Given(legend))
            drawText(legendFont, legend, legendBox, kParagraph);
        drawText(copyrightFont, copyright, copyrightBox, kLeftLine);
    }
    printed = EndPage(m_dc) > 0 && printed;
    // Piece 0 went out with the first page, so the continuation pages start at 1 and carry the
    // frame and body text only.
    for (size_t i = 1; i < pieces.size(); ++i) {
        printed = StartPage(m_dc) > 0 && printed;
        FillRect(m_dc, &whole, white);
        FrameRect(m_dc, &whole, black);
        drawText(bodyFont, pieces[i].c_str(), page, kParagraph);
        printed = EndPage(m_dc) > 0 && printed;
    }
    return printed;
}

bool CPrintManager::BeginDocument(const char* name)
{
    DOCINFOA info {};
    info.cbSize = 20;
    info.lpszDocName = name;
    if (StartDocA(m_dc, &info) > 0)
        return true;
    Log("Erreur ( CPrintManager \\ StartDoc ) : Impossible de commencer le document %s !\n", name);
    return false;
}

bool CPrintManager::EndDocument()
{
    if (EndDoc(m_dc) > 0)
        return true;
    Log("Erreur ( CPrintManager \\ EndDoc ) : Le document n'a pas pu \xEA" "tre imprim\xE9 !\n");
    return false;
}

bool CPrintManager::PrintCard(const char* chapterName, const char* subChapterName, const char* title,
    const char* text, const char* legend, const char* copyright, const char* picture)
{
    // The printer has to be ready before the document starts, since BeginDocument uses m_dc.
    if (!CreatePrinter() || !BeginDocument("PrintCard"))
        return false;
    if (!PrintPage(chapterName, subChapterName, title, text, legend, copyright, picture)) {
        // Nothing of the card goes out.
        AbortDoc(m_dc);
        return false;
    }
    // Success also depends on the end of the document, where the spooler can still report an
    // error.
    return EndDocument();
}

// Prints the chapter's cards into the document its caller has opened. A failed card does not stop
// the others; it is remembered in m_cardFailed, which starts afresh for each chapter.
bool CPrintManager::PrintCards(int32_t chapter, bool pictures)
{
    m_cardFailed = false;
    if (!m_dc)
        return false;
    CDataBase* base = CDataBase::FromCore();
    CChapter* found = base ? base->GetChapterByHandle(chapter) : nullptr;
    // Returns false with m_cardFailed still false. PrintChapter therefore counts an absent chapter
    // as a failure, while PrintDatabase, which reads the flag, passes over it.
    if (!found)
        return false;
    // The sub-chapters by handle (the map keeps them in ascending unsigned order).
    for (const auto& [handle, sub] : found->subChapters) {
        // Chapter and sub-chapter names head the first card found in each sub-chapter; a handle
        // without a card is skipped before the flag changes.
        bool first = true;
        for (uint32_t cardHandle : sub.cards) {
            const CCard* card = base->GetCardByHandle(int32_t(cardHandle));
            if (!card)
                continue;
            const char* chapterName = first ? CDataBase::Text(found->name) : nullptr;
            const char* subChapterName = first ? CDataBase::Text(sub.name) : nullptr;
            first = false;
            // A card without a picture prints its text part alone.
            const bool withPicture = pictures && !card->picture.empty();
            if (!PrintPage(chapterName, subChapterName, CDataBase::Text(card->title), CDataBase::Text(card->text),
                    withPicture ? CDataBase::Text(card->legend) : nullptr,
                    withPicture ? CDataBase::Text(card->copyright) : nullptr,
                    withPicture ? card->picture.c_str() : nullptr))
                m_cardFailed = true;
        }
    }
    return !m_cardFailed;
}

bool CPrintManager::PrintChapter(int32_t chapter, bool pictures)
{
    if (!CreatePrinter() || !BeginDocument("PrintChapter"))
        return false;
    bool printed = PrintCards(chapter, pictures);
    // EndDocument() stands first so that the document is closed even when a card failed.
    return EndDocument() && printed;
}

bool CPrintManager::PrintDatabase(bool pictures)
{
    if (!CreatePrinter() || !BeginDocument("PrintDatabase"))
        return false;
    // A chapter without sub-chapters prints nothing; a card that cannot be printed
    // fails the job.
    bool printed = true;
    if (CDataBase* base = CDataBase::FromCore()) {
        const std::vector<uint32_t> order = base->GetChapterOrder();
        for (uint32_t chapter : order) {
            PrintCards(int32_t(chapter), pictures);
            // Reads the flag rather than PrintCards' result, so a chapter that cannot be looked up
            // does not fail the job.
            printed = !m_cardFailed && printed;
        }
    }
    return EndDocument() && printed;
}

// Copies the game window's client area into a bitmap and prints it centred, as large as the page
// allows. The document starts only once the copy has succeeded, so a failed capture sends nothing
// to the printer.
bool CPrintManager::PrintScreenshot()
{
    if (!CreatePrinter())
        return false;
    const int32_t W = GetDeviceCaps(m_dc, HORZRES);
    const int32_t H = GetDeviceCaps(m_dc, VERTRES);
    CCore* core = CCore::Existing();
    // Each handle depends on the one before, so a missing core or window leaves the rest null. The
    // client rectangle then stays empty and everything ends at the log line below.
    HWND window = core && core->GetDirectDrawWindow() ? core->GetDirectDrawWindow()->m_window : nullptr;
    HDC windowDC = window ? GetDC(window) : nullptr;
    HDC memory = windowDC ? CreateCompatibleDC(windowDC) : nullptr;
    RECT client {};
    if (window)
        GetClientRect(window, &client);
    const int32_t cw = client.right - client.left, ch = client.bottom - client.top;
    HBITMAP bitmap = nullptr;
    void* bits = nullptr;
    BITMAPINFO info = Header24(cw, ch);
    // For an uncompressed bitmap the image size may be left at 0.
    info.bmiHeader.biSizeImage = 0;
    info.bmiHeader.biXPelsPerMeter = info.bmiHeader.biYPelsPerMeter = 0;
    bool ready = memory && cw > 0 && ch > 0;
    if (ready)
        bitmap = CreateDIBSection(windowDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The bitmap must be selected into the memory context before the copy, otherwise BitBlt would
    // not reach its bits.
    ready = ready && bitmap && bits && SelectObject(memory, bitmap)
        && BitBlt(memory, 0, 0, cw, ch, windowDC, 0, 0, SRCCOPY);
    bool printed = false;
    if (ready) {
        if (m_grey)
            ConvertToGrey(static_cast<uint8_t*>(bits), cw, ch);
        const double aspect = double(cw) / double(ch);
        // Tries the full page height first. A window of 800 by 600 on a page 4800 by 6600 would
        // need a width of 8800, so width becomes 4800 and height 3600, with 1500 free above and
        // below.
        int32_t width = int32_t(H * aspect), height = H;
        if (width > W) {
            width = W;
            height = int32_t(W / aspect);
        }
        const RECT box { (W - width) / 2, (H - height) / 2, (W - width) / 2 + width, (H - height) / 2 + height };
        if (BeginDocument("Screenshot")) {
            StartPage(m_dc);
            // StretchDIBits returns the number of lines copied, so only a positive result counts
            // as printed; the page and document are closed either way.
            if (StretchDIBits(m_dc, box.left, box.top, width, height, 0, 0, cw, ch, bits, &info, DIB_RGB_COLORS,
                    SRCCOPY)
                > 0) {
                if (HBRUSH black = CreateSolidBrush(0)) {
                    FrameRect(m_dc, &box, black);
                    DeleteObject(black);
                }
                printed = true;
            }
            EndPage(m_dc);
            printed = EndDocument() && printed;
        }
    } else {
        Log("Erreur ( CPrintManager \\ PrintScreenshot ) : Impossible de copier la fen\xEAtre du jeu !\n");
    }
    // The memory context goes before the bitmap that is selected into it. The window's context
    // came from GetDC, so it is released rather than deleted.
    if (memory)
        DeleteDC(memory);
    if (bitmap)
        DeleteObject(bitmap);
    if (windowDC)
        ReleaseDC(window, windowDC);
    return printed;
}
