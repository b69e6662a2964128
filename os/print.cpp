#include "os/print.h"

#include "os/fileops.h"
#include "os/kernel.h"
#include "os/profile.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>

struct OsPrinterDC {
    DEVMODEA settings {};
    std::string folder;
    int dpi = 300;
    int width = 0; // A4 in device pixels
    int height = 0;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    OsReplaceFile file;
    bool documentOpen = false;
    bool pageOpen = false;
    bool writeFailed = false;
    size_t record = 0; // the document's place in the record
};

namespace {

struct PrinterHandle {
    DEVMODEA settings {};
};

std::recursive_mutex g_lock;
std::string g_profileFile;
std::set<PrinterHandle*> g_printers;
std::map<HDC, OsPrinterDC*> g_contexts; // the printer contexts and their pages
std::vector<OsPrintedDocument> g_documents;
unsigned g_sequence = 0;
FT_Library g_freetype = nullptr;
std::map<std::string, cairo_font_face_t*> g_faces;

bool SameText(const char* a, const char* b)
{
    return a && b && strcasecmp(a, b) == 0;
}

std::string ProgramFolder()
{
    char program[4096];
    DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    if (length == 0 || length >= sizeof program)
        return std::string();
    return std::filesystem::path(program).parent_path().string();
}

std::string ProfileFile()
{
    if (!g_profileFile.empty())
        return g_profileFile;
    std::string folder = ProgramFolder();
    return folder.empty() ? std::string("config.ini") : folder + "/config.ini";
}

// The printer folder as configured (empty: none).
std::string ConfiguredFolder()
{
    if (const char* value = std::getenv("MORVANE_PRINT_DIR"))
        return value;
    char folder[1024];
    const char* unset = "\x01";
    GetPrivateProfileStringA("PRINTER", "Folder", unset, folder, sizeof folder, ProfileFile().c_str());
    if (std::strcmp(folder, unset) != 0)
        return folder;
    std::string program = ProgramFolder();
    return (program.empty() ? std::string(".") : program) + "/Printed";
}

// The folder, made when missing; empty when there is none to write into.
std::string UsableFolder()
{
    std::string folder = ConfiguredFolder();
    if (folder.empty())
        return folder;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        std::filesystem::create_directory(folder, error);
    if (!OsUnwritableFolder(folder.c_str()).empty())
        return std::string();
    return folder;
}

DEVMODEA DefaultSettings()
{
    DEVMODEA d {};
    std::memcpy(d.dmDeviceName, kOsPrinterName, std::strlen(kOsPrinterName));
    d.dmSpecVersion = 0x0401;
    d.dmSize = WORD(sizeof(DEVMODEA));
    d.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PRINTQUALITY | DM_COLOR;
    d.dmOrientation = DMORIENT_PORTRAIT;
    d.dmPaperSize = DMPAPER_A4;
    d.dmCopies = 1;
    d.dmPrintQuality = DMRES_MEDIUM;
    d.dmColor = DMCOLOR_COLOR;
    return d;
}

int DotsPerInch(short quality)
{
    switch (quality) {
    case DMRES_HIGH:
        return 600;
    case DMRES_MEDIUM:
        return 300;
    case DMRES_LOW:
        return 150;
    case DMRES_DRAFT:
        return 75;
    default:
        return quality > 0 ? std::clamp<int>(quality, 72, 1200) : 300;
    }
}

OsPrinterDC* PrinterOf(HDC dc)
{
    auto found = g_contexts.find(dc);
    return found == g_contexts.end() ? nullptr : found->second;
}

// The page being drawn, or null outside a page.
OsPrintedPage* PageOf(OsPrinterDC* p)
{
    if (!p || !p->pageOpen || p->record >= g_documents.size() || g_documents[p->record].pages.empty())
        return nullptr;
    return &g_documents[p->record].pages.back();
}

cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length)
{
    auto* p = static_cast<OsPrinterDC*>(closure);
    if (!p->file.stream || std::fwrite(data, 1, length, p->file.stream) != length) {
        p->writeFailed = true;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

void SetColour(cairo_t* cr, COLORREF colour)
{
    cairo_set_source_rgb(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, ((colour >> 16) & 0xFF) / 255.0);
}

void DestroyCairo(OsPrinterDC* p)
{
    if (p->cr)
        cairo_destroy(p->cr);
    if (p->surface)
        cairo_surface_destroy(p->surface);
    p->cr = nullptr;
    p->surface = nullptr;
}

void CloseDocument(OsPrinterDC* p, bool keep, bool& written)
{
    written = false;
    if (p->surface) {
        cairo_surface_finish(p->surface);
        keep = keep && cairo_surface_status(p->surface) == CAIRO_STATUS_SUCCESS && !p->writeFailed;
    }
    DestroyCairo(p);
    const std::string target = p->file.target;
    if (keep) {
        written = OsCommitReplace(p->file);
    } else {
        OsAbortReplace(p->file);
    }
    if (written && p->record < g_documents.size())
        g_documents[p->record].file = target;
    p->file = OsReplaceFile {};
    p->documentOpen = false;
    p->pageOpen = false;
    p->writeFailed = false;
}

// The file name of a document: unsafe characters become "_".
std::string SafeName(const char* name)
{
    std::string out;
    for (const char* c = name; *c; ++c)
        out += (std::isalnum(static_cast<unsigned char>(*c)) || *c == '-' || *c == '_') ? *c : '_';
    return out.empty() ? std::string("Document") : out;
}

cairo_font_face_t* FontFace(const std::string& file, long index)
{
    std::string key = file + "|" + std::to_string(index);
    auto known = g_faces.find(key);
    if (known != g_faces.end())
        return known->second;
    if (!g_freetype && FT_Init_FreeType(&g_freetype) != 0) {
        g_freetype = nullptr;
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(g_freetype, file.c_str(), index, &face) != 0)
        return nullptr;
    cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
    static cairo_user_data_key_t owner;
    if (cairo_font_face_set_user_data(cairoFace, &owner, face, [](void* f) { FT_Done_Face(static_cast<FT_Face>(f)); })
        != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(cairoFace);
        FT_Done_Face(face);
        return nullptr;
    }
    g_faces[key] = cairoFace; // kept for the whole run
    return cairoFace;
}

} // namespace

// ---- the spooler -------------------------------------------------------------

DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    const std::string file = ProfileFile();
    if (SameText(section, "windows") && SameText(key, "device")) {
        if (UsableFolder().empty()) {
            // No printer: the default, cut to the buffer.
            std::string value = defaultValue ? defaultValue : "";
            if (!buffer || size == 0)
                return 0;
            value = value.substr(0, size - 1);
            std::memcpy(buffer, value.c_str(), value.size() + 1);
            return DWORD(value.size());
        }
        const std::string standIn = std::string(kOsPrinterName) + ",winspool,PDF:";
        return GetPrivateProfileStringA(section, key, standIn.c_str(), buffer, size, file.c_str());
    }
    return GetPrivateProfileStringA(section, key, defaultValue, buffer, size, file.c_str());
}

void OsSetProfileFile(const char* path)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    g_profileFile = path ? path : "";
}

BOOL OpenPrinterA(LPSTR name, HANDLE* printer, void*)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    if (!printer)
        return FALSE;
    *printer = nullptr;
    if (!SameText(name, kOsPrinterName) || UsableFolder().empty())
        return FALSE;
    auto* handle = new PrinterHandle;
    handle->settings = DefaultSettings();
    g_printers.insert(handle);
    *printer = handle;
    return TRUE;
}

BOOL ClosePrinter(HANDLE printer)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    auto* handle = static_cast<PrinterHandle*>(printer);
    if (!g_printers.erase(handle))
        return FALSE;
    delete handle;
    return TRUE;
}

LONG DocumentPropertiesA(HWND, HANDLE printer, LPSTR, DEVMODEA* out, const DEVMODEA* in, DWORD mode)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    auto* handle = static_cast<PrinterHandle*>(printer);
    if (!g_printers.count(handle))
        return -1;
    if (mode == 0)
        return LONG(sizeof(DEVMODEA));
    if ((mode & DM_IN_BUFFER) && in) {
        DEVMODEA& s = handle->settings;
        if (in->dmFields & DM_ORIENTATION) {
            if (in->dmOrientation != DMORIENT_PORTRAIT && in->dmOrientation != DMORIENT_LANDSCAPE)
                return -1;
            s.dmOrientation = in->dmOrientation;
        }
        if (in->dmFields & DM_PRINTQUALITY)
            s.dmPrintQuality = in->dmPrintQuality;
        if (in->dmFields & DM_COLOR) {
            if (in->dmColor != DMCOLOR_COLOR && in->dmColor != DMCOLOR_MONOCHROME)
                return -1;
            s.dmColor = in->dmColor;
        }
    }
    if (mode & DM_OUT_BUFFER) {
        if (!out)
            return -1;
        *out = handle->settings;
    }
    return IDOK;
}

HDC CreateDCA(LPCSTR, LPCSTR device, LPCSTR, const DEVMODEA* settings)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    if (!SameText(device, kOsPrinterName))
        return nullptr;
    std::string folder = UsableFolder();
    if (folder.empty())
        return nullptr;
    auto* p = new OsPrinterDC;
    p->settings = settings ? *settings : DefaultSettings();
    p->folder = folder;
    p->dpi = DotsPerInch(p->settings.dmPrintQuality);
    // A4: 210 x 297 mm.
    int shortSide = int(std::lround(210.0 / 25.4 * p->dpi));
    int longSide = int(std::lround(297.0 / 25.4 * p->dpi));
    bool landscape = p->settings.dmOrientation == DMORIENT_LANDSCAPE;
    p->width = landscape ? longSide : shortSide;
    p->height = landscape ? shortSide : longSide;
    HDC dc = new HDC__;
    g_contexts[dc] = p;
    return dc;
}

int StartDocA(HDC dc, const DOCINFOA* info)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    OsPrinterDC* p = PrinterOf(dc);
    if (!p || p->documentOpen || !info || !info->lpszDocName)
        return 0;
    std::string path;
    std::error_code error;
    do {
        char number[16];
        std::snprintf(number, sizeof number, "-%04u.pdf", ++g_sequence);
        path = p->folder + "/" + SafeName(info->lpszDocName) + number;
    } while (std::filesystem::exists(path, error));
    if (!OsBeginReplace(path.c_str(), p->file))
        return 0;
    const double points = 72.0 / p->dpi;
    p->surface = cairo_pdf_surface_create_for_stream(WriteToFile, p, p->width * points, p->height * points);
    p->cr = cairo_create(p->surface);
    if (cairo_status(p->cr) != CAIRO_STATUS_SUCCESS) {
        DestroyCairo(p);
        OsAbortReplace(p->file);
        p->file = OsReplaceFile {};
        return 0;
    }
    cairo_scale(p->cr, points, points);
    cairo_pdf_surface_set_metadata(p->surface, CAIRO_PDF_METADATA_TITLE, info->lpszDocName);
    p->documentOpen = true;
    OsPrintedDocument record;
    record.name = info->lpszDocName;
    record.width = p->width;
    record.height = p->height;
    record.dpi = p->dpi;
    record.quality = p->settings.dmPrintQuality;
    record.orientation = p->settings.dmOrientation;
    record.colour = p->settings.dmColor;
    g_documents.push_back(std::move(record));
    p->record = g_documents.size() - 1;
    return int(g_sequence);
}

int EndDoc(HDC dc)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    OsPrinterDC* p = PrinterOf(dc);
    if (!p || !p->documentOpen)
        return 0;
    if (p->pageOpen)
        EndPage(dc);
    bool written = false;
    CloseDocument(p, true, written);
    return written ? 1 : 0;
}

int AbortDoc(HDC dc)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    OsPrinterDC* p = PrinterOf(dc);
    if (!p || !p->documentOpen)
        return 0;
    bool written = false;
    CloseDocument(p, false, written);
    return 1;
}

int StartPage(HDC dc)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    OsPrinterDC* p = PrinterOf(dc);
    if (!p || !p->documentOpen || p->pageOpen)
        return 0;
    p->pageOpen = true;
    g_documents[p->record].pages.emplace_back();
    return 1;
}

int EndPage(HDC dc)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    OsPrinterDC* p = PrinterOf(dc);
    if (!p || !p->pageOpen)
        return 0;
    cairo_show_page(p->cr);
    p->pageOpen = false;
    return cairo_status(p->cr) == CAIRO_STATUS_SUCCESS ? 1 : 0;
}

const std::vector<OsPrintedDocument>& OsPrintedDocuments()
{
    return g_documents;
}

void OsResetPrinter()
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    g_documents.clear();
    g_profileFile.clear();
    g_sequence = 0;
}

// ---- drawing -----------------------------------------------------------------

bool OsIsPrinterDC(HDC dc)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    return PrinterOf(dc) != nullptr;
}

int OsPrinterDeviceCaps(HDC dc, int index)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    OsPrinterDC* p = PrinterOf(dc);
    if (!p)
        return 0;
    switch (index) {
    case HORZRES:
        return p->width;
    case VERTRES:
        return p->height;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return p->dpi;
    case RASTERCAPS:
        return RC_BITBLT | RC_STRETCHBLT | RC_STRETCHDIB;
    case 12: // BITSPIXEL
        return 24;
    default:
        return 0;
    }
}

bool OsPrinterFill(HDC dc, const RECT& box, COLORREF colour, bool frame)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    OsPrinterDC* p = PrinterOf(dc);
    OsPrintedPage* page = PageOf(p);
    if (!page || box.right <= box.left || box.bottom <= box.top)
        return false;
    cairo_t* cr = p->cr;
    SetColour(cr, colour & 0xFFFFFF);
    const double x = box.left, y = box.top, w = box.right - box.left, h = box.bottom - box.top;
    if (frame) {
        // One device pixel inside the box.
        cairo_rectangle(cr, x, y, w, 1);
        cairo_rectangle(cr, x, y + h - 1, w, 1);
        cairo_rectangle(cr, x, y, 1, h);
        cairo_rectangle(cr, x + w - 1, y, 1, h);
    } else {
        cairo_rectangle(cr, x, y, w, h);
    }
    cairo_fill(cr);
    OsPrintedItem item;
    item.kind = frame ? OsPrintedItem::Frame : OsPrintedItem::Fill;
    item.box = box;
    item.colour = colour & 0xFFFFFF;
    page->items.push_back(std::move(item));
    return true;
}

bool OsPrinterDrawText(HDC dc, const OsPrinterText& text)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    OsPrinterDC* p = PrinterOf(dc);
    OsPrintedPage* page = PageOf(p);
    if (!page)
        return false;
    cairo_t* cr = p->cr;
    cairo_font_face_t* face = FontFace(text.fontFile, text.faceIndex);
    if (face && !text.glyphs.empty()) {
        cairo_save(cr);
        if (text.clip) {
            cairo_rectangle(cr, text.clip->left, text.clip->top, text.clip->right - text.clip->left,
                text.clip->bottom - text.clip->top);
            cairo_clip(cr);
        }
        cairo_set_font_face(cr, face);
        cairo_matrix_t size;
        cairo_matrix_init_scale(&size, text.emX, text.emY);
        cairo_set_font_matrix(cr, &size);
        SetColour(cr, text.colour);
        std::vector<cairo_glyph_t> glyphs;
        glyphs.reserve(text.glyphs.size());
        for (const OsPrinterGlyph& g : text.glyphs)
            glyphs.push_back({ g.index, g.x, g.y });
        if (!text.clusterBytes.empty() && text.clusterBytes.size() == glyphs.size()) {
            std::vector<cairo_text_cluster_t> clusters;
            for (int bytes : text.clusterBytes)
                clusters.push_back({ bytes, 1 });
            cairo_show_text_glyphs(cr, text.utf8.data(), int(text.utf8.size()), glyphs.data(), int(glyphs.size()),
                clusters.data(), int(clusters.size()), cairo_text_cluster_flags_t(0));
        } else {
            cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
        }
        cairo_restore(cr);
    }
    OsPrintedItem item;
    item.kind = OsPrintedItem::Text;
    item.box = text.box;
    item.colour = text.colour;
    item.text = text.utf8;
    item.face = text.face;
    item.fontHeight = text.fontHeight;
    page->items.push_back(std::move(item));
    return face != nullptr || text.glyphs.empty();
}

bool OsPrinterPicture(HDC dc, const RECT& box, const uint32_t* pixels, int width, int height)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    OsPrinterDC* p = PrinterOf(dc);
    OsPrintedPage* page = PageOf(p);
    if (!page || !pixels || width <= 0 || height <= 0 || box.right <= box.left || box.bottom <= box.top)
        return false;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return false;
    }
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < height; ++y)
        std::memcpy(data + ptrdiff_t(y) * stride, pixels + ptrdiff_t(y) * width, size_t(width) * 4);
    cairo_surface_mark_dirty(image);
    cairo_t* cr = p->cr;
    cairo_save(cr);
    cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
    cairo_clip(cr);
    cairo_translate(cr, box.left, box.top);
    cairo_scale(cr, double(box.right - box.left) / width, double(box.bottom - box.top) / height);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);
    OsPrintedItem item;
    item.kind = OsPrintedItem::Picture;
    item.box = box;
    item.width = width;
    item.height = height;
    item.pixels.assign(pixels, pixels + size_t(width) * size_t(height));
    page->items.push_back(std::move(item));
    return true;
}

void OsDeletePrinterDC(HDC dc)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    OsPrinterDC* p = PrinterOf(dc);
    if (!p)
        return;
    if (p->documentOpen) {
        bool written = false;
        CloseDocument(p, false, written);
    }
    g_contexts.erase(dc);
    delete p;
}
