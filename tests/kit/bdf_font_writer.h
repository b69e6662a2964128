// A fixed-metric test font, written as a BDF file (text) that FreeType reads,
// so that every measured width and every laid-out line is known in advance.
//
// Family "MorvaneTest", one strike: cell 16 pixels (ascent 12, descent 4),
// average width 8. Every glyph is a solid box of its ink width (B) over the
// rows given in the table. Characters are Unicode (ISO 10646).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

struct BdfGlyph {
    uint32_t character;
    int a; // left bearing
    int b; // ink width (0: no ink)
    int c; // right bearing (advance = a + b + c)
    int top; // ink rows from the baseline up
    int bottom; // ink rows below the baseline
};

constexpr const char* kTestFontFamily = "MorvaneTest";
constexpr int kTestFontHeight = 16;
constexpr int kTestFontAscent = 12;
constexpr int kTestFontAverage = 8;

// The glyph table of the test font:
//  - printable ASCII: A 0, B 8, C 0, except "A" (2, 6, 0), "W" (0, 10, -2),
//    "i" (1, 2, 1), "M" (0, 12, 0); the space has no ink (advance 8);
//  - double-byte characters (kana, ideographs, hangul, CJK punctuation and the
//    brackets of the line-break tables): A 0, B 16, C 0;
//  - a few Cyrillic letters; U+FFFD as the default character.
std::vector<BdfGlyph> TestFontGlyphs();

// The BDF text of a font of these glyphs.
std::string BdfFontText(const std::string& family, const std::vector<BdfGlyph>& glyphs);

// Writes the test font into `folder` and returns its path.
std::string WriteTestFont(const std::string& folder);

} // namespace kit
