#include "os/gdi_text.h"

#include "os/aside.h"
#include "os/gdi_bitmap.h"
#include "os/gdi_draw.h"

#include "os/codepage.h"
#include "os/kernel.h"
#include "os/mbcs.h"
#include "os/print.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BDF_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

struct GlyphMetrics {
    int a = 0;
    int b = 0;
    int c = 0;
};

struct GlyphImage {
    int left = 0; // from the pen position
    int top = 0; // above the baseline
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> coverage; // 0..255, rows top down
};

// A font file added by the program, found by its family name.
struct AddedFont {
    std::string path;
    std::string family;
    long index = 0;
    bool bold = false;
    bool italic = false;
};

} // namespace

namespace {

// A font file opened at one size for one code page, with its glyph caches;
// shared by every font created with the same file, size and code page.
struct FontFace {
    int requestHeight = 0;
    int requestWidth = 0;
    UINT codePage = 1252;
    std::string file;
    long faceIndex = 0;
    double emX = 0; // the size the face was set to, in pixels
    double emY = 0;
    FT_Face ftFace = nullptr;
    bool scalable = false;
    FT_Int32 loadFlags = FT_LOAD_DEFAULT;
    TEXTMETRICA metrics {}; // of the face; the font's own attributes are set per font
    std::unordered_map<FT_UInt, GlyphMetrics> glyphMetrics;
    std::unordered_map<FT_UInt, GlyphImage> glyphImages;
    std::vector<int32_t> codeGlyphs; // code -> glyph index, -1 not looked up yet
    std::vector<ABC> codeWidths; // code -> ABC widths
    std::vector<bool> codeWidthsKnown;

    FontFace() = default;
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;
    ~FontFace()
    {
        if (ftFace)
            FT_Done_Face(ftFace);
    }
};

} // namespace

struct HFONT__ {
    int weight = FW_NORMAL;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    BYTE charSet = 0;
    BYTE pitchAndFamily = 0;
    UINT codePage = 1252;
    bool sharp = false; // NONANTIALIASED_QUALITY: every glyph pixel is on or off
    std::string face;
    TEXTMETRICA metrics {};
    std::shared_ptr<FontFace> shared;
};

namespace {

std::recursive_mutex g_lock;
FT_Library g_freetype = nullptr;
bool g_fontconfigReady = false;
// fontconfig's configuration and font list loaded aside (OsLoadFontListAside);
// never destroyed, so that a load still running at the end is waited for by
// the exit handler, not by a destructor.
COsAside& FontListAside()
{
    static auto* aside = new COsAside;
    return *aside;
}

void AwaitFontListAside()
{
    FontListAside().Await();
}
std::unordered_set<HFONT> g_fonts;
HFONT g_stockFont = nullptr;
std::vector<AddedFont> g_added;
std::string g_fontFolder;
bool g_folderScanned = false;
std::map<std::string, std::pair<std::string, long>> g_matches; // fontconfig choices by request
std::map<std::string, std::shared_ptr<FontFace>> g_faces; // opened faces by file, size and code page

FT_Library Library()
{
    if (!g_freetype && FT_Init_FreeType(&g_freetype) != 0)
        g_freetype = nullptr;
    return g_freetype;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

UINT CodePageOfCharSet(DWORD charSet)
{
    switch (charSet) {
    case SHIFTJIS_CHARSET:
        return 932;
    case HANGUL_CHARSET:
        return 949;
    case GB2312_CHARSET:
        return 936;
    case CHINESEBIG5_CHARSET:
        return 950;
    case RUSSIAN_CHARSET:
        return 1251;
    default:
        return GetACP();
    }
}

DWORD CharSetOfCodePage(UINT codePage)
{
    switch (codePage) {
    case 932:
        return SHIFTJIS_CHARSET;
    case 949:
        return HANGUL_CHARSET;
    case 936:
        return GB2312_CHARSET;
    case 950:
        return CHINESEBIG5_CHARSET;
    case 1251:
        return RUSSIAN_CHARSET;
    default:
        return ANSI_CHARSET;
    }
}

bool IsDoubleByteCodePage(UINT codePage)
{
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

// What fontconfig needs to pick a face that covers a character set.
struct CharSetHint {
    const char* lang;
    std::vector<FcChar32> samples;
};

CharSetHint HintOf(DWORD charSet)
{
    switch (charSet) {
    case SHIFTJIS_CHARSET:
        return { "ja", { 0x3042, 0x30A2, 0x65E5, 0x3002 } };
    case HANGUL_CHARSET:
        return { "ko", { 0xD55C, 0xAE00, 0x3002 } };
    case GB2312_CHARSET:
        return { "zh-cn", { 0x4E2D, 0x6587, 0x3002 } };
    case CHINESEBIG5_CHARSET:
        return { "zh-tw", { 0x570B, 0x6587, 0x3002 } };
    case RUSSIAN_CHARSET:
        return { "ru", { 0x0416, 0x044F } };
    default:
        return { nullptr, {} };
    }
}

void AddFontFile(const std::string& path)
{
    FT_Library library = Library();
    if (!library)
        return;
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), -1, &face) != 0)
        return;
    long count = face->num_faces;
    FT_Done_Face(face);
    for (long i = 0; i < count; ++i) {
        if (FT_New_Face(library, path.c_str(), i, &face) != 0)
            continue;
        AddedFont added;
        added.path = path;
        added.index = i;
        added.family = face->family_name ? face->family_name : "";
        added.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
        added.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        FT_Done_Face(face);
        g_added.push_back(added);
    }
}

// The folder set, else "fonts" beside the program.
std::string FontFolder()
{
    if (!g_fontFolder.empty())
        return g_fontFolder;
    char program[4096];
    DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    if (length == 0 || length >= sizeof program)
        return "fonts";
    return (std::filesystem::path(program).parent_path() / "fonts").string();
}

void ScanFontFolder()
{
    if (g_folderScanned)
        return;
    g_folderScanned = true;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(FontFolder(), error)) {
        if (!entry.is_regular_file(error))
            continue;
        std::string path = entry.path().string();
        bool known = std::any_of(g_added.begin(), g_added.end(), [&](const AddedFont& f) { return f.path == path; });
        if (!known)
            AddFontFile(path);
    }
}

// An added font of that family, the one whose style matches best.
const AddedFont* FindAdded(const std::string& face, bool bold, bool italic)
{
    const AddedFont* best = nullptr;
    int bestScore = -1;
    std::string wanted = Lower(face);
    for (const AddedFont& f : g_added) {
        if (Lower(f.family) != wanted)
            continue;
        int score = (f.bold == bold ? 2 : 0) + (f.italic == italic ? 1 : 0);
        if (score > bestScore) {
            best = &f;
            bestScore = score;
        }
    }
    return best;
}

bool MatchSystemFont(const std::string& face, bool bold, bool italic, DWORD charSet, std::string& file, long& index)
{
    std::string key = Lower(face) + (bold ? "|b" : "|r") + (italic ? "i|" : "|") + std::to_string(charSet);
    auto known = g_matches.find(key);
    if (known != g_matches.end()) {
        file = known->second.first;
        index = known->second.second;
        return !file.empty();
    }
    if (!g_fontconfigReady) {
        AwaitFontListAside();
        g_fontconfigReady = FcInit() == FcTrue; // at once when loaded aside
    }
    file.clear();
    index = 0;
    if (g_fontconfigReady) {
        FcPattern* pattern = FcPatternCreate();
        if (!face.empty())
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        CharSetHint hint = HintOf(charSet);
        if (hint.lang) {
            FcLangSet* langs = FcLangSetCreate();
            FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(hint.lang));
            FcPatternAddLangSet(pattern, FC_LANG, langs);
            FcLangSetDestroy(langs);
            FcCharSet* chars = FcCharSetCreate();
            for (FcChar32 c : hint.samples)
                FcCharSetAddChar(chars, c);
            FcPatternAddCharSet(pattern, FC_CHARSET, chars);
            FcCharSetDestroy(chars);
        }
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        if (match) {
            FcChar8* path = nullptr;
            int faceIndex = 0;
            if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
                file = reinterpret_cast<const char*>(path);
            if (FcPatternGetInteger(match, FC_INDEX, 0, &faceIndex) == FcResultMatch)
                index = faceIndex;
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    g_matches[key] = { file, index };
    return !file.empty();
}

long Round26(FT_Pos value) { return (value + 32) >> 6; }

// Opens the face and sizes it; fills the text metrics from the font's tables.
bool OpenFace(FontFace* font, const std::string& file, long index)
{
    FT_Library library = Library();
    if (!library || FT_New_Face(library, file.c_str(), index, &font->ftFace) != 0) {
        font->ftFace = nullptr;
        return false;
    }
    FT_Face face = font->ftFace;
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    font->file = file;
    font->faceIndex = index;
    font->scalable = FT_IS_SCALABLE(face);
    TEXTMETRICA& tm = font->metrics;
    int height = font->requestHeight;
    if (font->scalable) {
        // No hinting: advances and bearings keep the design's proportions, and
        // measuring and drawing use the same numbers.
        font->loadFlags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
        const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
        double units = face->units_per_EM ? face->units_per_EM : 2048;
        double ascentUnits = os2 && os2->usWinAscent + os2->usWinDescent > 0 ? os2->usWinAscent : face->ascender;
        double descentUnits = os2 && os2->usWinAscent + os2->usWinDescent > 0 ? os2->usWinDescent : -face->descender;
        double cellUnits = std::max(1.0, ascentUnits + descentUnits);
        double em;
        if (height > 0) {
            em = height * units / cellUnits;
        } else {
            em = height < 0 ? -height : 12;
            height = int(std::lround(em * cellUnits / units));
        }
        double average = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth * em / units : 0;
        double emX = em;
        if (font->requestWidth > 0 && average > 0)
            emX = em * font->requestWidth / average;
        FT_Set_Char_Size(face, FT_F26Dot6(std::lround(emX * 64)), FT_F26Dot6(std::lround(em * 64)), 72, 72);
        font->emX = std::lround(emX * 64) / 64.0;
        font->emY = std::lround(em * 64) / 64.0;
        tm.tmHeight = height;
        tm.tmAscent = LONG(std::lround(ascentUnits * height / cellUnits));
        tm.tmDescent = tm.tmHeight - tm.tmAscent;
        tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - LONG(std::lround(em)));
        if (hhea && os2) {
            double gap = hhea->Line_Gap - ((ascentUnits + descentUnits) - (hhea->Ascender - hhea->Descender));
            tm.tmExternalLeading = gap > 0 ? LONG(std::lround(gap * em / units)) : 0;
        }
        tm.tmAveCharWidth = average > 0 ? LONG(std::lround(average * emX / em)) : 0;
        tm.tmMaxCharWidth = LONG(std::lround(face->max_advance_width * emX / units));
        tm.tmPitchAndFamily = TMPF_VECTOR | TMPF_TRUETYPE;
    } else {
        font->loadFlags = FT_LOAD_DEFAULT;
        // A bitmap font: the strike nearest the requested cell height.
        int wanted = height > 0 ? height : (height < 0 ? -height : 12);
        int best = 0;
        for (int i = 0; i < face->num_fixed_sizes; ++i)
            if (std::abs(face->available_sizes[i].height - wanted) < std::abs(face->available_sizes[best].height - wanted))
                best = i;
        if (face->num_fixed_sizes == 0 || FT_Select_Size(face, best) != 0) {
            FT_Done_Face(face);
            font->ftFace = nullptr;
            return false;
        }
        tm.tmAscent = LONG(Round26(face->size->metrics.ascender));
        tm.tmDescent = LONG(Round26(-face->size->metrics.descender));
        tm.tmHeight = tm.tmAscent + tm.tmDescent;
        BDF_PropertyRec property {};
        if (FT_Get_BDF_Property(face, "AVERAGE_WIDTH", &property) == 0 && property.type == BDF_PROPERTY_TYPE_INTEGER)
            tm.tmAveCharWidth = (property.u.integer + 5) / 10;
        tm.tmMaxCharWidth = LONG(Round26(face->size->metrics.max_advance));
        tm.tmPitchAndFamily = 0;
        font->emX = face->size->metrics.x_ppem;
        font->emY = face->size->metrics.y_ppem;
    }
    if (!FT_IS_FIXED_WIDTH(face))
        tm.tmPitchAndFamily |= TMPF_FIXED_PITCH;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 32;
    tm.tmLastChar = 255;
    tm.tmDefaultChar = '?';
    tm.tmBreakChar = ' ';
    size_t codes = IsDoubleByteCodePage(font->codePage) ? 65536 : 256;
    font->codeGlyphs.assign(codes, -1);
    font->codeWidths.assign(codes, ABC { 0, 0, 0 });
    font->codeWidthsKnown.assign(codes, false);
    return true;
}

FT_UInt GlyphOfCode(FontFace* font, uint32_t code)
{
    if (code >= font->codeGlyphs.size())
        return 0;
    int32_t& known = font->codeGlyphs[code];
    if (known < 0) {
        uint32_t character = OsCodePageCharacter(font->codePage, code);
        known = character == 0xFFFD && code != 0 ? 0 : int32_t(FT_Get_Char_Index(font->ftFace, character));
    }
    return FT_UInt(known);
}

const GlyphMetrics& MetricsOfGlyph(FontFace* font, FT_UInt glyph)
{
    auto known = font->glyphMetrics.find(glyph);
    if (known != font->glyphMetrics.end())
        return known->second;
    GlyphMetrics m;
    if (FT_Load_Glyph(font->ftFace, glyph, font->loadFlags) == 0) {
        const FT_Glyph_Metrics& g = font->ftFace->glyph->metrics;
        int advance = int(Round26(font->ftFace->glyph->advance.x));
        if (g.width <= 0) {
            m.b = advance;
        } else {
            int left = int(std::floor(g.horiBearingX / 64.0));
            int right = int(std::ceil((g.horiBearingX + g.width) / 64.0));
            m.a = left;
            m.b = right - left;
            m.c = advance - right;
        }
    }
    return font->glyphMetrics.emplace(glyph, m).first->second;
}

int AdvanceOfGlyph(FontFace* font, FT_UInt glyph)
{
    const GlyphMetrics& m = MetricsOfGlyph(font, glyph);
    return m.a + m.b + m.c;
}

const GlyphImage& ImageOfGlyph(FontFace* font, FT_UInt glyph)
{
    auto known = font->glyphImages.find(glyph);
    if (known != font->glyphImages.end())
        return known->second;
    GlyphImage image;
    FT_Face face = font->ftFace;
    if (FT_Load_Glyph(face, glyph, font->loadFlags | FT_LOAD_RENDER) == 0) {
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        image.left = face->glyph->bitmap_left;
        image.top = face->glyph->bitmap_top;
        image.width = int(bitmap.width);
        image.rows = int(bitmap.rows);
        image.coverage.resize(size_t(image.width) * size_t(image.rows));
        for (int y = 0; y < image.rows; ++y) {
            const unsigned char* row = bitmap.buffer + std::ptrdiff_t(y) * bitmap.pitch;
            for (int x = 0; x < image.width; ++x) {
                uint8_t value = 0;
                if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                    value = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
                else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
                    value = bitmap.num_grays == 256 ? row[x] : uint8_t(row[x] * 255 / std::max(1, bitmap.num_grays - 1));
                image.coverage[size_t(y) * size_t(image.width) + size_t(x)] = value;
            }
        }
    }
    return font->glyphImages.emplace(glyph, std::move(image)).first->second;
}

FT_UInt GlyphOfCode(HFONT font, uint32_t code) { return GlyphOfCode(font->shared.get(), code); }
int AdvanceOfGlyph(HFONT font, FT_UInt glyph) { return AdvanceOfGlyph(font->shared.get(), glyph); }
const GlyphImage& ImageOfGlyph(HFONT font, FT_UInt glyph) { return ImageOfGlyph(font->shared.get(), glyph); }

// The ABC widths of a character code, kept per code once looked up.
const ABC& WidthsOfCode(FontFace* face, uint32_t code)
{
    if (code >= face->codeWidths.size())
        code = 0;
    if (!face->codeWidthsKnown[code]) {
        const GlyphMetrics& m = MetricsOfGlyph(face, GlyphOfCode(face, code));
        face->codeWidths[code] = { m.a, UINT(m.b), m.c };
        face->codeWidthsKnown[code] = true;
    }
    return face->codeWidths[code];
}

// The face of that file, size and code page, opened once.
std::shared_ptr<FontFace> SharedFace(const std::string& file, long index, int height, int width, UINT codePage)
{
    std::string key = file + "|" + std::to_string(index) + "|" + std::to_string(height) + "|" + std::to_string(width)
        + "|" + std::to_string(codePage);
    auto known = g_faces.find(key);
    if (known != g_faces.end())
        return known->second;
    auto face = std::make_shared<FontFace>();
    face->requestHeight = height;
    face->requestWidth = width;
    face->codePage = codePage;
    if (!OpenFace(face.get(), file, index))
        return nullptr;
    g_faces[key] = face;
    return face;
}

HFONT MakeFont(int height, int width, int weight, bool italic, bool underline, bool strikeOut, DWORD charSet,
    DWORD pitchAndFamily, const char* face, bool sharp)
{
    auto font = std::make_unique<HFONT__>();
    font->sharp = sharp;
    font->weight = weight > 0 ? weight : FW_NORMAL;
    font->italic = italic;
    font->underline = underline;
    font->strikeOut = strikeOut;
    font->codePage = CodePageOfCharSet(charSet);
    font->charSet = BYTE(charSet == DEFAULT_CHARSET || charSet == ANSI_CHARSET ? CharSetOfCodePage(font->codePage) : charSet);
    if (charSet == ANSI_CHARSET && !IsDoubleByteCodePage(font->codePage))
        font->charSet = ANSI_CHARSET;
    font->pitchAndFamily = BYTE(pitchAndFamily);
    font->face = face ? face : "";
    bool bold = font->weight >= 600;
    ScanFontFolder();
    std::string file;
    long index = 0;
    if (const AddedFont* added = FindAdded(font->face, bold, italic)) {
        file = added->path;
        index = added->index;
    } else if (!MatchSystemFont(font->face, bold, italic, font->charSet, file, index)) {
        return nullptr;
    }
    font->shared = SharedFace(file, index, height, width, font->codePage);
    if (!font->shared)
        return nullptr;
    TEXTMETRICA& tm = font->metrics;
    tm = font->shared->metrics;
    tm.tmPitchAndFamily |= font->pitchAndFamily & 0xF0;
    tm.tmWeight = font->weight;
    tm.tmItalic = font->italic;
    tm.tmUnderlined = font->underline;
    tm.tmStruckOut = font->strikeOut;
    tm.tmCharSet = font->charSet;
    HFONT handle = font.release();
    g_fonts.insert(handle);
    return handle;
}

HFONT StockFont()
{
    if (!g_stockFont) {
        g_stockFont = MakeFont(16, 0, FW_NORMAL, false, false, false, DEFAULT_CHARSET, 0, "Arial", false);
    }
    return g_stockFont;
}

// The font selected in the device context, the stock font when none is (or it was deleted).
HFONT FontOf(HDC dc)
{
    if (!dc)
        return nullptr;
    HFONT font = dc->text.font;
    if (font && g_fonts.count(font))
        return font;
    return StockFont();
}

// One character of text in the font's code page.
struct Character {
    uint32_t code;
    int bytes;
};

Character NextCharacter(HFONT font, const unsigned char* p, const unsigned char* end)
{
    if (p + 1 < end && IsDBCSLeadByteEx(font->codePage, p[0]))
        return { uint32_t(p[0]) << 8 | p[1], 2 };
    return { p[0], 1 };
}

void ReleaseFont(HFONT font) { delete font; }

// --- Pixels -----------------------------------------------------------------

struct Channel {
    int shift;
    int width;
};

Channel ChannelOf(DWORD mask)
{
    if (mask == 0)
        return { 0, 0 };
    return { std::countr_zero(mask), std::popcount(mask) };
}

// Writes coverage-blended colour into the pixels of a surface device context.
class PixelPainter {
public:
    PixelPainter(const GDISURFACEBITS& bits, COLORREF colour, const RECT& clip, bool sharp)
        : m_bits(bits)
        , m_sharp(sharp)
        , m_clip(clip)
        , m_bytes(int(bits.bitCount / 8))
    {
        m_channels[0] = ChannelOf(bits.redMask);
        m_channels[1] = ChannelOf(bits.greenMask);
        m_channels[2] = ChannelOf(bits.blueMask);
        m_colour[0] = colour & 0xFF;
        m_colour[1] = (colour >> 8) & 0xFF;
        m_colour[2] = (colour >> 16) & 0xFF;
        m_solid = PlaceChannel8(m_colour[0], bits.redMask) | PlaceChannel8(m_colour[1], bits.greenMask)
            | PlaceChannel8(m_colour[2], bits.blueMask);
        for (int i = 0; i < 3; ++i) {
            int w = m_channels[i].width;
            m_target[i] = w >= 8 ? m_colour[i] << (w - 8) : m_colour[i] >> (8 - w);
        }
    }

    void Fill(int left, int top, int right, int bottom)
    {
        left = std::max<int>(left, m_clip.left);
        top = std::max<int>(top, m_clip.top);
        right = std::min<int>(right, m_clip.right);
        bottom = std::min<int>(bottom, m_clip.bottom);
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                std::memcpy(Address(x, y), &m_solid, size_t(m_bytes));
    }

    void Blend(const GlyphImage& image, int originX, int originY)
    {
        if (m_bytes == 2)
            BlendPixels<uint16_t>(image, originX, originY);
        else if (m_bytes == 4)
            BlendPixels<uint32_t>(image, originX, originY);
        else
            BlendPixels<Pixel24>(image, originX, originY);
    }

private:
    // Three bytes read and written as one word.
    struct Pixel24 {
        uint8_t bytes[3];
    };
    static DWORD Load(const uint16_t* p) { return *p; }
    static DWORD Load(const uint32_t* p) { return *p; }
    static DWORD Load(const Pixel24* p) { return DWORD(p->bytes[0]) | DWORD(p->bytes[1]) << 8 | DWORD(p->bytes[2]) << 16; }
    static void Store(uint16_t* p, DWORD v) { *p = uint16_t(v); }
    static void Store(uint32_t* p, DWORD v) { *p = v; }
    static void Store(Pixel24* p, DWORD v)
    {
        p->bytes[0] = uint8_t(v);
        p->bytes[1] = uint8_t(v >> 8);
        p->bytes[2] = uint8_t(v >> 16);
    }

    // Coverage 255 writes the colour, 0 leaves the pixel, anything between
    // mixes each channel in the pixel's own precision.
    template <typename Pixel>
    void BlendPixels(const GlyphImage& image, int originX, int originY)
    {
        int x0 = std::max<int>(originX, m_clip.left);
        int y0 = std::max<int>(originY, m_clip.top);
        int x1 = std::min<int>(originX + image.width, m_clip.right);
        int y1 = std::min<int>(originY + image.rows, m_clip.bottom);
        const DWORD keep = ~(m_bits.redMask | m_bits.greenMask | m_bits.blueMask);
        DWORD shift[3], max[3];
        for (int i = 0; i < 3; ++i) {
            shift[i] = DWORD(m_channels[i].shift);
            max[i] = m_channels[i].width >= 32 ? 0xFFFFFFFFu : ((1u << m_channels[i].width) - 1);
        }
        for (int y = y0; y < y1; ++y) {
            const uint8_t* cover = image.coverage.data() + size_t(y - originY) * size_t(image.width) + size_t(x0 - originX);
            Pixel* p = reinterpret_cast<Pixel*>(Address(x0, y));
            for (int x = x0; x < x1; ++x, ++cover, ++p) {
                DWORD a = *cover;
                if (m_sharp)
                    a = a >= 128 ? 255 : 0;
                if (a == 0)
                    continue;
                if (a == 255) {
                    Store(p, m_solid);
                    continue;
                }
                DWORD pixel = Load(p);
                DWORD out = pixel & keep;
                for (int i = 0; i < 3; ++i) {
                    DWORD dst = (pixel >> shift[i]) & max[i];
                    DWORD v = (m_target[i] * a + dst * (255 - a) + 127) / 255;
                    out |= (v & max[i]) << shift[i];
                }
                Store(p, out);
            }
        }
    }

    BYTE* Address(int x, int y)
    {
        return static_cast<BYTE*>(m_bits.bits) + std::ptrdiff_t(y) * m_bits.pitch + std::ptrdiff_t(x) * m_bytes;
    }

    GDISURFACEBITS m_bits;
    bool m_sharp;
    RECT m_clip;
    int m_bytes;
    Channel m_channels[3];
    DWORD m_colour[3];
    DWORD m_target[3];
    DWORD m_solid;
};

} // namespace

// --- Fonts ------------------------------------------------------------------

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
    DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
    DWORD pitchAndFamily, LPCSTR face)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    return MakeFont(height, width, weight, italic != 0, underline != 0, strikeOut != 0, charSet & 0xFF,
        pitchAndFamily, face, (quality & 0xFF) == NONANTIALIASED_QUALITY);
}

BOOL DeleteObject(HGDIOBJ object)
{
    BOOL deleted;
    if (OsDeleteBitmap(object, &deleted) || OsDeleteBrush(object, &deleted))
        return deleted;
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    HFONT font = static_cast<HFONT>(object);
    if (!font || font == g_stockFont)
        return font ? TRUE : FALSE;
    if (!g_fonts.erase(font))
        return FALSE;
    ReleaseFont(font);
    return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    HGDIOBJ previousBitmap;
    if (OsSelectBitmap(dc, object, &previousBitmap))
        return previousBitmap;
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    HFONT font = static_cast<HFONT>(object);
    if (!dc || !font || !g_fonts.count(font))
        return nullptr;
    HFONT previous = FontOf(dc);
    dc->text.font = font;
    return previous;
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    HFONT font = FontOf(dc);
    if (!font || !metrics)
        return FALSE;
    *metrics = font->metrics;
    if (metrics->tmAveCharWidth <= 0) {
        // No average in the font's tables: the advance of "x".
        metrics->tmAveCharWidth = AdvanceOfGlyph(font, GlyphOfCode(font, 'x'));
    }
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    HFONT font = FontOf(dc);
    if (!font || !size || count < 0 || (!text && count > 0))
        return FALSE;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + count;
    long width = 0;
    int breaks = 0;
    while (p < end) {
        Character c = NextCharacter(font, p, end);
        width += AdvanceOfGlyph(font, GlyphOfCode(font, c.code));
        if (c.code == font->metrics.tmBreakChar)
            ++breaks;
        p += c.bytes;
    }
    if (dc->text.breakCount > 0 && breaks > 0)
        width += long(dc->text.breakExtra) * std::min(breaks, dc->text.breakCount) / dc->text.breakCount;
    size->cx = LONG(width);
    size->cy = font->metrics.tmHeight;
    return TRUE;
}

BOOL GetCharABCWidthsA(HDC dc, UINT first, UINT last, ABC* widths)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    HFONT font = FontOf(dc);
    if (!font || !widths || last < first || last > 0xFFFF)
        return FALSE;
    for (UINT code = first; code <= last; ++code)
        widths[code - first] = WidthsOfCode(font->shared.get(), code);
    return TRUE;
}

BOOL GetCharWidth32A(HDC dc, UINT first, UINT last, int* widths)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    HFONT font = FontOf(dc);
    if (!font || !widths || last < first || last > 0xFFFF)
        return FALSE;
    for (UINT code = first; code <= last; ++code)
        widths[code - first] = AdvanceOfGlyph(font, GlyphOfCode(font, code));
    return TRUE;
}

DWORD GetFontLanguageInfo(HDC dc)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    HFONT font = FontOf(dc);
    if (!font)
        return GCP_ERROR;
    return IsDoubleByteCodePage(font->codePage) ? GCP_DBCS : 0;
}

DWORD GetCharacterPlacementA(HDC dc, LPCSTR text, int count, int maxExtent, GCP_RESULTSA* results, DWORD flags)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    HFONT font = FontOf(dc);
    if (!font || count < 0 || (!text && count > 0))
        return 0;
    const unsigned char* start = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = start + count;
    UINT glyphs = 0;
    UINT capacity = results ? results->nGlyphs : 0;
    long width = 0;
    int fit = 0;
    for (const unsigned char* p = start; p < end;) {
        Character c = NextCharacter(font, p, end);
        FT_UInt glyph = GlyphOfCode(font, c.code);
        int advance = AdvanceOfGlyph(font, glyph);
        width += advance;
        if (maxExtent < 0 || width <= maxExtent)
            ++fit;
        if (results) {
            if (results->lpOrder)
                for (int i = 0; i < c.bytes; ++i)
                    results->lpOrder[(p - start) + i] = glyphs;
            if (glyphs < capacity) {
                if (results->lpDx)
                    results->lpDx[glyphs] = advance;
                if (results->lpGlyphs)
                    results->lpGlyphs[glyphs] = WCHAR16(glyph);
            }
        }
        ++glyphs;
        p += c.bytes;
    }
    if (results) {
        if (results->lpOutString && count > 0)
            std::memcpy(results->lpOutString, text, size_t(count));
        results->nGlyphs = std::min(glyphs, capacity);
        results->nMaxFit = fit;
    }
    (void)flags;
    return DWORD(std::min<long>(width, 0xFFFF)) | DWORD(font->metrics.tmHeight & 0xFFFF) << 16;
}

BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const int* dx)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    HFONT font = FontOf(dc);
    const GDISURFACEBITS* bits = GetSurfaceDCBits(dc);
    if (!font)
        return FALSE;
    if (!text && count > 0)
        return FALSE;
    // Glyphs and pen advances, in logical order.
    struct Placed {
        FT_UInt glyph;
        int advance;
    };
    std::vector<Placed> placed;
    placed.reserve(count);
    if (options & ETO_GLYPH_INDEX) {
        const WCHAR16* indices = reinterpret_cast<const WCHAR16*>(text);
        for (UINT i = 0; i < count; ++i)
            placed.push_back({ indices[i], dx ? dx[i] : AdvanceOfGlyph(font, indices[i]) });
    } else {
        const unsigned char* start = reinterpret_cast<const unsigned char*>(text);
        const unsigned char* end = start + count;
        int breakIndex = 0;
        for (const unsigned char* p = start; p < end;) {
            Character c = NextCharacter(font, p, end);
            FT_UInt glyph = GlyphOfCode(font, c.code);
            int advance;
            if (dx) {
                advance = dx[p - start] + (c.bytes == 2 ? dx[p - start + 1] : 0);
            } else {
                advance = AdvanceOfGlyph(font, glyph);
                const GDITEXTSTATE& state = dc->text;
                if (c.code == font->metrics.tmBreakChar && state.breakCount > 0 && breakIndex < state.breakCount) {
                    // The extra pixels go to the break characters, the remainder to the first ones.
                    int share = state.breakExtra / state.breakCount;
                    int rest = state.breakExtra % state.breakCount;
                    advance += share + (breakIndex < std::abs(rest) ? (rest > 0 ? 1 : -1) : 0);
                    ++breakIndex;
                }
            }
            placed.push_back({ glyph, advance });
            p += c.bytes;
        }
    }
    const bool printer = OsIsPrinterDC(dc);
    if (!bits && !printer)
        return TRUE; // nothing to draw on: measured only
    long total = 0;
    for (const Placed& g : placed)
        total += g.advance;
    const TEXTMETRICA& tm = font->metrics;
    UINT align = dc->text.textAlign;
    int left = x;
    if ((align & TA_CENTER) == TA_CENTER)
        left = x - int(total / 2);
    else if (align & TA_RIGHT)
        left = x - int(total);
    int top = y;
    if ((align & TA_BASELINE) == TA_BASELINE)
        top = y - tm.tmAscent;
    else if (align & TA_BOTTOM)
        top = y - tm.tmHeight;
    if (printer) {
        // The page takes the glyphs and the characters they stand for.
        OsPrinterText out;
        out.fontFile = font->shared->file;
        out.faceIndex = font->shared->faceIndex;
        out.emX = font->shared->emX;
        out.emY = font->shared->emY;
        out.face = font->face;
        out.fontHeight = tm.tmHeight;
        out.colour = dc->text.textColor;
        out.box = RECT { left, top, left + int(total), top + tm.tmHeight };
        out.clip = (options & ETO_CLIPPED) && rect ? rect : nullptr;
        double pen = left;
        for (const Placed& g : placed) {
            out.glyphs.push_back({ g.glyph, pen, double(top + tm.tmAscent) });
            pen += g.advance;
        }
        if (!(options & ETO_GLYPH_INDEX)) {
            const unsigned char* start = reinterpret_cast<const unsigned char*>(text);
            const unsigned char* end = start + count;
            for (const unsigned char* p = start; p < end;) {
                Character c = NextCharacter(font, p, end);
                std::string one = OsAnsiToUtf8(std::string_view(reinterpret_cast<const char*>(p), size_t(c.bytes)),
                    font->codePage);
                out.utf8 += one;
                out.clusterBytes.push_back(int(one.size()));
                p += c.bytes;
            }
        }
        return OsPrinterDrawText(dc, out) ? TRUE : FALSE;
    }
    RECT clip { 0, 0, bits->width, bits->height };
    const RECT* const cuts[] = { (options & ETO_CLIPPED) ? rect : nullptr, dc->clipped ? &dc->clip : nullptr };
    for (const RECT* cut : cuts)
        if (cut) {
            clip.left = std::max(clip.left, cut->left);
            clip.top = std::max(clip.top, cut->top);
            clip.right = std::min(clip.right, cut->right);
            clip.bottom = std::min(clip.bottom, cut->bottom);
        }
    if ((options & ETO_OPAQUE) && rect) {
        PixelPainter background(*bits, dc->text.bkColor, clip, true);
        background.Fill(rect->left, rect->top, rect->right, rect->bottom);
    }
    if (dc->text.bkMode == OPAQUE) {
        PixelPainter background(*bits, dc->text.bkColor, clip, true);
        background.Fill(left, top, left + int(total), top + tm.tmHeight);
    }
    PixelPainter painter(*bits, dc->text.textColor, clip, font->sharp);
    int pen = left;
    int baseline = top + tm.tmAscent;
    for (const Placed& g : placed) {
        const GlyphImage& image = ImageOfGlyph(font, g.glyph);
        if (image.width > 0)
            painter.Blend(image, pen + image.left, baseline - image.top);
        pen += g.advance;
    }
    if (font->underline || font->strikeOut) {
        int thickness = std::max<int>(1, tm.tmHeight / 16);
        if (font->underline)
            painter.Fill(left, baseline + 1, pen, baseline + 1 + thickness);
        if (font->strikeOut)
            painter.Fill(left, baseline - tm.tmAscent / 3, pen, baseline - tm.tmAscent / 3 + thickness);
    }
    return TRUE;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count)
{
    if (count < 0)
        return FALSE;
    return ExtTextOutA(dc, x, y, 0, nullptr, text, UINT(count), nullptr);
}

namespace {
struct TextLine {
    size_t start;
    size_t length; // bytes drawn
    long width;
};

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t'; }

// Cuts the text into lines as DrawTextA shows them.
std::vector<TextLine> BreakLines(HFONT font, const unsigned char* text, size_t size, long maxWidth, UINT format)
{
    // The pen position before each byte (a trail byte keeps its character's).
    std::vector<long> pen(size + 1, 0);
    for (size_t i = 0; i < size;) {
        Character c = NextCharacter(font, text + i, text + size);
        long advance = AdvanceOfGlyph(font, GlyphOfCode(font, c.code));
        for (int b = 1; b <= c.bytes && i + size_t(b) <= size; ++b)
            pen[i + size_t(b)] = pen[i] + (b == c.bytes ? advance : 0);
        i += size_t(c.bytes);
    }
    auto width = [&](size_t from, size_t to) { return pen[to] - pen[from]; };
    auto step = [&](size_t at, size_t stop) { return at + size_t(NextCharacter(font, text + at, text + stop).bytes); };
    std::vector<TextLine> lines;
    const bool single = format & DT_SINGLELINE;
    const bool wrap = (format & DT_WORDBREAK) && !single;
    size_t p = 0;
    while (true) {
        // One paragraph: up to a line break.
        size_t stop = p;
        while (stop < size && (single || (text[stop] != '\r' && text[stop] != '\n')))
            stop = step(stop, size);
        size_t line = p;
        do {
            size_t cut = stop; // where the line ends
            size_t next = stop; // where the next one starts
            if (wrap && width(line, stop) > maxWidth) {
                // The last blank before which the line fits; the first word whole when none.
                size_t fit = line;
                bool found = false;
                for (size_t q = line; q < stop; q = step(q, stop)) {
                    if (!IsBlank(text[q]) || q == line || IsBlank(text[q - 1]))
                        continue;
                    if (width(line, q) > maxWidth)
                        break;
                    fit = q;
                    found = true;
                }
                if (!found)
                    while (fit < stop && !IsBlank(text[fit]))
                        fit = step(fit, stop);
                cut = next = fit;
                while (next < stop && IsBlank(text[next]))
                    ++next;
                while (cut > line && IsBlank(text[cut - 1]))
                    --cut;
                if (next == line) // nothing but blanks would not move on
                    next = stop;
            }
            lines.push_back({ line, cut - line, width(line, cut) });
            line = next;
        } while (line < stop);
        if (stop >= size)
            break;
        // A CR LF pair is one break.
        p = stop + ((text[stop] == '\r' && stop + 1 < size && text[stop + 1] == '\n') ? 2 : 1);
        if (p >= size)
            break;
    }
    return lines;
}
} // namespace

int DrawTextA(HDC dc, LPCSTR text, int count, RECT* rect, UINT format)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    HFONT font = FontOf(dc);
    if (!font || !text || !rect)
        return 0;
    const size_t size = count < 0 ? std::strlen(text) : size_t(count);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    const TEXTMETRICA& tm = font->metrics;
    const int lineHeight = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
    std::vector<TextLine> lines = BreakLines(font, bytes, size, long(rect->right) - rect->left, format);
    const int height = int(lines.size()) * lineHeight;
    if (format & DT_CALCRECT) {
        long widest = 0;
        for (const TextLine& line : lines)
            widest = std::max(widest, line.width);
        rect->right = rect->left + LONG(widest);
        rect->bottom = rect->top + height;
        return height;
    }
    int y = rect->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - lineHeight;
    }
    const UINT align = std::exchange(dc->text.textAlign, TA_LEFT | TA_TOP);
    const UINT options = (format & DT_NOCLIP) ? 0 : ETO_CLIPPED;
    for (const TextLine& line : lines) {
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + int((long(rect->right) - rect->left - line.width) / 2);
        else if (format & DT_RIGHT)
            x = rect->right - int(line.width);
        ExtTextOutA(dc, x, y, options, rect, text + line.start, UINT(line.length), nullptr);
        y += lineHeight;
    }
    dc->text.textAlign = align;
    return height;
}

BOOL SetTextJustification(HDC dc, int breakExtra, int breakCount)
{
    if (!dc)
        return FALSE;
    dc->text.breakExtra = breakCount > 0 ? breakExtra : 0;
    dc->text.breakCount = std::max(0, breakCount);
    return TRUE;
}

// --- Device context state ---------------------------------------------------

COLORREF SetTextColor(HDC dc, COLORREF colour)
{
    if (!dc)
        return CLR_INVALID;
    return std::exchange(dc->text.textColor, colour & 0xFFFFFF);
}
COLORREF GetTextColor(HDC dc) { return dc ? dc->text.textColor : CLR_INVALID; }
COLORREF SetBkColor(HDC dc, COLORREF colour)
{
    if (!dc)
        return CLR_INVALID;
    return std::exchange(dc->text.bkColor, colour & 0xFFFFFF);
}
COLORREF GetBkColor(HDC dc) { return dc ? dc->text.bkColor : CLR_INVALID; }
int SetBkMode(HDC dc, int mode)
{
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    return std::exchange(dc->text.bkMode, mode);
}
int GetBkMode(HDC dc) { return dc ? dc->text.bkMode : 0; }
UINT SetTextAlign(HDC dc, UINT align)
{
    if (!dc)
        return GDI_ERROR;
    return std::exchange(dc->text.textAlign, align);
}
UINT GetTextAlign(HDC dc) { return dc ? dc->text.textAlign : GDI_ERROR; }
int SetMapMode(HDC dc, int mode)
{
    // Only device units exist here.
    if (!dc || mode != MM_TEXT)
        return 0;
    return std::exchange(dc->text.mapMode, mode);
}
int GetMapMode(HDC dc) { return dc ? dc->text.mapMode : 0; }

// --- Font files -------------------------------------------------------------

int AddFontResourceA(LPCSTR path)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    if (!path)
        return 0;
    size_t before = g_added.size();
    AddFontFile(path);
    return int(g_added.size() - before);
}

BOOL RemoveFontResourceA(LPCSTR path)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    if (!path)
        return FALSE;
    size_t before = g_added.size();
    std::erase_if(g_added, [&](const AddedFont& f) { return f.path == path; });
    return g_added.size() < before ? TRUE : FALSE;
}

void OsSetFontFolder(const char* folder)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    g_fontFolder = folder ? folder : "";
    g_folderScanned = false;
}

std::string OsFontFolder()
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    return FontFolder();
}

std::string OsFontFile(HFONT font)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    return font && g_fonts.count(font) ? font->shared->file : std::string();
}

void OsLoadFontListAside()
{
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(AwaitFontListAside); });
    FontListAside().Start([] { FcInit(); });
}

void OsResetGdiText()
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    g_added.clear();
    g_fontFolder.clear();
    g_folderScanned = false;
    g_matches.clear();
    g_faces.clear();
}
