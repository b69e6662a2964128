/*
 * Builds a bitmap font as BDF text from a small table of glyph metrics, so a test can work out
 * text widths by adding advances. The table is made first, the formatter turns each entry into a
 * glyph record, and the writer joins the two and stores the result in a folder. The formatter
 * accepts other glyph tables too.
 */
#include "kit/bdf_font_writer.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace kit {

std::vector<BdfGlyph> TestFontGlyphs()
{
    std::vector<BdfGlyph> glyphs;
    glyphs.push_back({ 0x20, 0, 0, 8, 0, 0 });
    for (uint32_t c = 0x21; c < 0x7F; ++c) {
        // The usual advance is 0 + 8 + 0 = 8. Among the exceptions, W keeps 8 with ink overhanging
        // by 2 (0 + 10 - 2), i has 4 and M has 12.
        BdfGlyph g { c, 0, 8, 0, 10, 0 };
        if (c == 'A')
            g = { c, 2, 6, 0, 10, 0 };
        else if (c == 'W')
            g = { c, 0, 10, -2, 10, 0 };
        else if (c == 'i')
            g = { c, 1, 2, 1, 10, 0 };
        else if (c == 'M')
            g = { c, 0, 12, 0, 10, 0 };
        glyphs.push_back(g);
    }
    const uint32_t wide[] = {
        0x3001, 0x3002, 0x300C, 0x300D, 0x3008, 0x3009, 0x300A, 0x300B, 0x300E, 0x300F, 0x3010, 0x3011, // punctuation
        0x3042, 0x3044, 0x3046, 0x3063, 0x30A2, 0x30FC, // kana
        0x65E5, 0x672C, 0x8A9E, 0x4E2D, 0x6587, 0x570B, 0x8A9E, 0x5B57, // ideographs
        0xD55C, 0xAE00, 0xAD6D, 0xC5B4, // hangul
        0xFF08, 0xFF09, 0xFF0C, 0xFF0E, 0xFF01, 0xFF1F, 0xFF1A, 0xFF1B, // full-width forms
    };
    // 0x8A9E stands twice in the list, so each character is looked up first; the font would
    // otherwise hold two glyphs of one encoding.
    for (uint32_t c : wide) {
        bool known = false;
        for (const BdfGlyph& g : glyphs)
            known = known || g.character == c;
        if (!known)
            glyphs.push_back({ c, 0, 16, 0, 12, 2 });
    }
    for (uint32_t c : { 0x0416u, 0x0436u, 0x044Fu })
        glyphs.push_back({ c, 0, 8, 0, 10, 0 });
    glyphs.push_back({ 0xFFFD, 1, 6, 1, 10, 0 });
    return glyphs;
}

std::string BdfFontText(const std::string& family, const std::vector<BdfGlyph>& glyphs)
{
    std::ostringstream out;
    out << "STARTFONT 2.1\n";
    out << "FONT -Morvane-" << family << "-Medium-R-Normal--16-160-75-75-P-80-ISO10646-1\n";
    out << "SIZE 16 75 75\n";
    out << "FONTBOUNDINGBOX 16 16 0 -4\n";
    // The count must equal the number of property lines before ENDPROPERTIES.
    out << "STARTPROPERTIES 13\n";
    out << "FAMILY_NAME \"" << family << "\"\n";
    out << "WEIGHT_NAME \"Medium\"\n";
    out << "SLANT \"R\"\n";
    out << "SETWIDTH_NAME \"Normal\"\n";
    out << "PIXEL_SIZE " << kTestFontHeight << "\n";
    out << "POINT_SIZE 160\n";
    out << "FONT_ASCENT " << kTestFontAscent << "\n";
    out << "FONT_DESCENT " << kTestFontHeight - kTestFontAscent << "\n";
    out << "AVERAGE_WIDTH " << kTestFontAverage * 10 << "\n";
    out << "SPACING \"P\"\n";
    out << "CHARSET_REGISTRY \"ISO10646\"\n";
    out << "CHARSET_ENCODING \"1\"\n";
    out << "DEFAULT_CHAR 65533\n";
    out << "ENDPROPERTIES\n";
    out << "CHARS " << glyphs.size() << "\n";
    for (const BdfGlyph& g : glyphs) {
        int advance = g.a + g.b + g.c;
        // A glyph without ink still gets a box of one pixel, written as a 00 row; its advance is
        // not affected.
        int width = g.b > 0 ? g.b : 1;
        int rows = g.b > 0 ? g.top + g.bottom : 1;
        char name[16];
        std::snprintf(name, sizeof name, "U+%04X", g.character);
        out << "STARTCHAR " << name << "\n";
        out << "ENCODING " << g.character << "\n";
        out << "SWIDTH " << advance * 1000 / kTestFontHeight << " 0\n";
        out << "DWIDTH " << advance << " 0\n";
        // The box's lower edge is measured upward from the baseline, hence the minus: top 12 and
        // bottom 2 give 14 rows starting at -2.
        out << "BBX " << width << " " << rows << " " << g.a << " " << (g.b > 0 ? -g.bottom : 0) << "\n";
        out << "BITMAP\n";
        // Rows are padded to whole bytes, leftmost pixel in the highest bit: W, 10 pixels wide,
        // takes 2 bytes, FF and C0.
        int bytes = (width + 7) / 8;
        for (int y = 0; y < rows; ++y) {
            for (int i = 0; i < bytes; ++i) {
                int bits = 0;
                for (int k = 0; k < 8; ++k)
                    if (g.b > 0 && i * 8 + k < width)
                        bits |= 0x80 >> k;
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02X", unsigned(bits) & 0xFFu);
                out << hex;
            }
            out << "\n";
        }
        out << "ENDCHAR\n";
    }
    out << "ENDFONT\n";
    return out.str();
}

std::string WriteTestFont(const std::string& folder)
{
    std::string path = folder + "/morvanetest.bdf";
    // The folder must exist already, as the stream creates none.
    std::ofstream file(path, std::ios::binary);
    file << BdfFontText(kTestFontFamily, TestFontGlyphs());
    return path;
}

} // namespace kit
