// The serpent's board in the manor's hall, for the sample game's data: a table
// below the clock on the hall's first face, the board laid on it and a drawer in
// its front that opens once the serpent has been beaten; and the serpent's
// spoken lines (its cry when a spell hits it, its four taunts when Maia loses)
// with their voices, for the text index.
#include "kit/interface_sprites.h"
#include "kit/sprite_writer.h"
#include "kit/text_index_writer.h"
#include "pictures.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A voice of the sample (make_talk.cpp): a hum at the pitch, 2.5 s.
std::vector<uint8_t> HummedVoice(double hertz);

namespace {

// Where the table stands on face 0 of the hall: under the clock, left of the
// door, drawn 36 x 60 pixels from 118, 310 of a face of 512 pixels a side and
// enlarged half again onto the hall's faces of 768 (54 x 90 from 177, 465). The
// level's zone over it spans the same place: x -5.39 to -3.98, y 2.1 to 4.3 at
// 10 units.
constexpr int kDrawnFace = 512;
constexpr int kWidth = 36, kHeight = 60, kLeft = 118, kTop = 310;

// The serpent's lines: 1462 when a spell hits it, 1463 to 1466 when Maia loses;
// their texts are 5510 to 5514 in strings.txt, their voices OGG\Serpent<line>.ogg.
struct SerpentLine {
    int32_t line;
    int32_t text;
    double hertz;
};
constexpr SerpentLine kLines[] = {
    { 1462, 5510, 150.0 },
    { 1463, 5511, 170.0 },
    { 1464, 5512, 190.0 },
    { 1465, 5513, 210.0 },
    { 1466, 5514, 230.0 },
};

const uint32_t kWood = kit::Rgb555(15, 8, 3);
const uint32_t kTableTop = kit::Rgb555(19, 11, 5);
const uint32_t kDrawer = kit::Rgb555(9, 4, 1);
const uint32_t kHollow = kit::Rgb555(2, 1, 1);
const uint32_t kKnob = kit::Rgb555(28, 22, 6);
const uint32_t kField = kit::Rgb555(5, 13, 4);
const uint32_t kSerpentGreen = kit::Rgb555(12, 27, 8);
const uint32_t kMaiaBlue = kit::Rgb555(8, 18, 30);
// What lay in the drawer: a gold amulet.
const uint32_t kAmulet = kit::Rgb555(31, 27, 4);

// The table seen from the front: its top (rows 0 to 23) with the board on it, a
// green field of 6 x 4 squares with the serpent along its top row and Maia in the
// far corner; its apron (rows 24 to 37) with the drawer, shut or pulled out with
// the amulet in it; its legs below. The field around is transparent (colour 0).
kit::Bytes TableFrame(bool open)
{
    kit::SpriteImage image(kWidth, kHeight, 2, 0);
    auto fill = [&](int x0, int y0, int x1, int y1, uint32_t colour) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                image.At(x, y) = colour;
    };
    fill(0, 0, kWidth, 24, kTableTop);
    // The board: 6 x 4 squares of 4 pixels, lines between them.
    fill(2, 2, 33, 23, kField);
    for (int x = 2; x <= 32; x += 5)
        fill(x, 2, x + 1, 23, kHollow);
    for (int y = 2; y <= 22; y += 5)
        fill(2, y, 33, y + 1, kHollow);
    fill(3, 3, 22, 7, kSerpentGreen);
    fill(28, 18, 32, 22, kMaiaBlue);
    fill(0, 24, kWidth, 38, kWood);
    if (!open) {
        fill(8, 26, 28, 36, kDrawer);
        fill(17, 30, 20, 33, kKnob);
    } else {
        // Pulled out and down: its hollow shows, the amulet in it.
        fill(6, 26, 30, 44, kDrawer);
        fill(8, 28, 28, 40, kHollow);
        fill(13, 30, 23, 38, kAmulet);
        fill(17, 41, 20, 44, kKnob);
    }
    for (int y = 38; y < kHeight; ++y) {
        if (open && y < 44)
            continue;
        fill(2, y, 6, y + 1, kWood);
        fill(kWidth - 6, y, kWidth - 2, y + 1, kWood);
    }
    return kit::FaceFrame(image, kLeft, kTop, kDrawnFace, kPanoramaFace);
}

} // namespace

// Spw\SerpentTable.spw: the table with its drawer shut (frame 0) and open
// (frame 1); the voices of the serpent's lines.
std::vector<KitDataFile> SerpentFiles()
{
    std::vector<std::array<kit::Bytes, 6>> steps(2);
    steps[0][0] = TableFrame(false);
    steps[1][0] = TableFrame(true);
    std::vector<KitDataFile> files = { { "Spw/SerpentTable.spw", kit::SpwFile(0x80, steps) } };
    for (const SerpentLine& line : kLines)
        files.push_back({ "OGG/Serpent" + std::to_string(line.line) + ".ogg", HummedVoice(line.hertz) });
    return files;
}

std::vector<KitTextIndexRecord> SerpentTextIndex()
{
    std::vector<KitTextIndexRecord> records;
    for (const SerpentLine& line : kLines)
        records.push_back({ line.text, line.line });
    return records;
}
