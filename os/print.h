// The print spooler and its one printer, "Morvane PDF": a folder of PDF files.
//
// The default printer is named by the key "device" of the section "windows" of
// the program's own settings (GetProfileStringA reads config.ini beside the
// program); without that key the stand-in's printer is the default. The printer
// folder is MORVANE_PRINT_DIR, else the key "Folder" of the section "PRINTER" of
// the same settings, else "Printed" beside the program; it is made when it is
// missing. When it is set empty, cannot be made or cannot be written there is no
// default printer: the key "device" reads as its default.
//
// A printer device context draws A4 portrait pages through cairo at the
// resolution the settings' print quality chooses (high 600, medium 300, low
// 150, draft 75 dots per inch). Each document becomes "<name>-<nnnn>.pdf" in the
// folder, nnnn counting the documents (a number already in the folder is
// skipped); the file goes out whole at EndDoc or not at all (os/fileops.h).
// Text is PDF text in the font of the GDI text stand-in, pictures are images.
//
// A printer context is an HDC of its own kind: the GDI stand-ins draw on its
// page through the functions at the end of this file.
//
// The stand-in keeps a record of what each page of the last document received
// (fills, frames, texts with their boxes and fonts, pictures with their
// pixels), for tests.
#pragma once

#include "os/gdi_dc.h"
#include "os/display.h" // DEVMODEA
#include "os/gdi_draw.h"
#include "os/gdi_stretch.h"
#include "os/msgbox.h" // IDOK
#include "os/wintypes.h"

#include <cstdint>
#include <string>
#include <vector>

// ---- the spooler -------------------------------------------------------------

// The Windows profile: the program's settings (config.ini beside the program
// unless OsSetProfileFile named another file). The section "windows" key
// "device" answers the default printer as "device,driver,port".
DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size);
// Tests: the file GetProfileStringA reads (null: config.ini beside the program).
void OsSetProfileFile(const char* path);

// The name of the stand-in's printer and what its profile entry reads.
inline constexpr const char* kOsPrinterName = "Morvane PDF";

constexpr DWORD DM_ORIENTATION = 0x00000001;
constexpr DWORD DM_PAPERSIZE = 0x00000002;
constexpr DWORD DM_PRINTQUALITY = 0x00000400;
constexpr DWORD DM_COLOR = 0x00000800;
constexpr short DMORIENT_PORTRAIT = 1;
constexpr short DMORIENT_LANDSCAPE = 2;
constexpr short DMCOLOR_MONOCHROME = 1;
constexpr short DMCOLOR_COLOR = 2;
constexpr short DMPAPER_A4 = 9;
constexpr short DMRES_DRAFT = -1;
constexpr short DMRES_LOW = -2;
constexpr short DMRES_MEDIUM = -3;
constexpr short DMRES_HIGH = -4;


constexpr DWORD DM_OUT_BUFFER = 2;
constexpr DWORD DM_IN_BUFFER = 8;

// Opens a printer by name; only the stand-in's printer exists (and only while
// its folder can be written).
BOOL OpenPrinterA(LPSTR name, HANDLE* printer, void* defaults);
BOOL ClosePrinter(HANDLE printer);
// Mode 0: the size of the settings record. DM_OUT_BUFFER: writes the settings
// into `out`; with DM_IN_BUFFER the fields that `in`'s mask names are taken
// first. IDOK, or a negative number on failure.
LONG DocumentPropertiesA(HWND window, HANDLE printer, LPSTR device, DEVMODEA* out, const DEVMODEA* in, DWORD mode);

// A printer device context (the stand-in's device, any driver and port); null
// for another device.
HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODEA* settings);

// A document: `cbSize` is a tag, the name names the file.
struct DOCINFOA {
    int cbSize;
    LPCSTR lpszDocName;
    LPCSTR lpszOutput;
    LPCSTR lpszDatatype;
    DWORD fwType;
};
// The job number (> 0), or 0 when the document cannot be begun (one is open
// already, no name, the file cannot be made).
int StartDocA(HDC dc, const DOCINFOA* info);
// Writes the file: > 0, or 0 when it could not be written whole (then there is
// no file).
int EndDoc(HDC dc);
int AbortDoc(HDC dc);
int StartPage(HDC dc);
int EndPage(HDC dc);

// Device capabilities of a printer context (os/gdi_bitmap.h's GetDeviceCaps).
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_STRETCHBLT = 0x0800;
constexpr int RC_STRETCHDIB = 0x2000;

// ---- what a page received (tests) ---------------------------------------------------

struct OsPrintedItem {
    enum Kind { Fill, Frame, Text, Picture } kind = Fill;
    RECT box {}; // Text: from the pen's left and top to its advance and the cell height
    COLORREF colour = 0; // Fill, Frame, Text
    std::string text; // Text: UTF-8
    std::string face; // Text: the font's face name
    int fontHeight = 0; // Text: cell height
    // Picture: the source pixels (x8r8g8b8, top row first) as they were drawn.
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

struct OsPrintedPage {
    std::vector<OsPrintedItem> items;
};

struct OsPrintedDocument {
    std::string name; // the document's name
    std::string file; // the PDF written, empty when none was
    int width = 0; // page size in device pixels
    int height = 0;
    int dpi = 0;
    short quality = 0;
    short orientation = 0;
    short colour = 0;
    std::vector<OsPrintedPage> pages;
};

// The documents begun since the last reset, in order.
const std::vector<OsPrintedDocument>& OsPrintedDocuments();
// Tests: forgets the documents, the profile file and the sequence number.
void OsResetPrinter();

// ---- for the GDI stand-ins ---------------------------------------------------------

// A glyph run drawn on a printer context: glyph indices of the face with their
// pen positions (device pixels, on the baseline).
struct OsPrinterGlyph {
    unsigned index;
    double x;
    double y;
};
struct OsPrinterText {
    std::string fontFile;
    long faceIndex = 0;
    double emX = 0; // the face's size in device pixels
    double emY = 0;
    std::string face;
    int fontHeight = 0;
    COLORREF colour = 0;
    RECT box {};
    const RECT* clip = nullptr;
    std::vector<OsPrinterGlyph> glyphs;
    std::string utf8;
    std::vector<int> clusterBytes; // the UTF-8 bytes of each glyph's character
};

// The last frame presented in `window` (the primary surface as it was shown),
// as x8r8g8b8 pixels; false when the window shows none (os/present.cpp).
bool OsReadPresentedFrame(HWND window, std::vector<uint32_t>& pixels, int& width, int& height);

bool OsIsPrinterDC(HDC dc);
int OsPrinterDeviceCaps(HDC dc, int index);
bool OsPrinterFill(HDC dc, const RECT& box, COLORREF colour, bool frame);
bool OsPrinterDrawText(HDC dc, const OsPrinterText& text);
// Pixels of x8r8g8b8, top row first, stretched into the box.
bool OsPrinterPicture(HDC dc, const RECT& box, const uint32_t* pixels, int width, int height);
void OsDeletePrinterDC(HDC dc);
