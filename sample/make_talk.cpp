// The hall's butler, Anselme, for the sample game's data: his sprite on the
// face ahead of the hall's first view, right of the door; the voices of his
// lines; and the dialogue lines of his talk for the text index.
#include "kit/interface_sprites.h"
#include "kit/ogg_writer.h"
#include "kit/sprite_writer.h"
#include "kit/text_index_writer.h"
#include "pictures.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Where he stands on face 0 of the hall, drawn for a face of 512 pixels a side
// and enlarged half again onto the hall's faces of 768: right of the door, well
// clear of the clock on its left.
constexpr int kDrawnFace = 512;
constexpr int kWidth = 50, kHeight = 130, kLeft = 366, kTop = 200;

// One line of the talk: its number (also its text id in strings.txt), and for a
// line he says, its voice OGG\<voice>.ogg, a hum at its own pitch.
struct ButlerLine {
    int32_t line;
    const char* voice;
    double hertz;
};

// 5100 the greeting, 5101 the question, 5102 and 5103 the player's two replies
// (shown, not heard), 5104 and 5105 his answer to each.
constexpr ButlerLine kLines[] = {
    { 5100, "Anselme1", 330.0 },
    { 5101, "Anselme2", 392.0 },
    { 5102, nullptr, 0.0 },
    { 5103, nullptr, 0.0 },
    { 5104, "AnselmeOui", 262.0 },
    { 5105, "AnselmeNon", 700.0 },
};

// A standing man in black with a white shirt front, his face and grey hair,
// on a transparent field (colour 0).
kit::Bytes ButlerFrame()
{
    const uint32_t suit = kit::Rgb555(4, 4, 6), shirt = kit::Rgb555(30, 30, 29),
                   skin = kit::Rgb555(29, 23, 19), hair = kit::Rgb555(20, 20, 21), eye = kit::Rgb555(3, 2, 2),
                   shoe = kit::Rgb555(2, 2, 2), tie = kit::Rgb555(24, 4, 4);
    kit::SpriteImage image(kWidth, kHeight, 2, 0);
    const int centre = kWidth / 2;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int dx = x - centre;
            uint32_t& at = image.At(x, y);
            // The head, its hair over the top third.
            const int hy = y - 16;
            if (dx * dx + hy * hy <= 11 * 11)
                at = hy < -4 ? hair : skin;
            // The neck.
            if (y >= 26 && y < 30 && dx >= -3 && dx <= 3)
                at = skin;
            // The coat, widening from the shoulders to the hips, the arms at its sides.
            if (y >= 30 && y < 96) {
                const int half = 15 + (y - 30) / 12;
                if (dx >= -half && dx <= half)
                    at = suit;
                // The shirt front, narrowing down to the waist.
                const int front = 7 - (y - 30) / 5;
                if (front >= 0 && dx >= -front && dx <= front)
                    at = shirt;
                // The bow tie.
                if (y >= 30 && y < 34 && dx >= -4 && dx <= 4)
                    at = tie;
            }
            // The legs and the shoes.
            if (y >= 96 && y < kHeight - 4 && ((dx >= -12 && dx <= -2) || (dx >= 2 && dx <= 12)))
                at = suit;
            if (y >= kHeight - 4 && ((dx >= -14 && dx <= -2) || (dx >= 2 && dx <= 14)))
                at = shoe;
        }
    image.At(centre - 4, 16) = eye;
    image.At(centre + 4, 16) = eye;
    return kit::FaceFrame(image, kLeft, kTop, kDrawnFace, kPanoramaFace);
}

} // namespace

// A voice: 2.5 s of a hum at the pitch, swelling and falling three times a
// second like syllables (22050 Hz mono).
std::vector<uint8_t> HummedVoice(double hertz)
{
    const uint32_t rate = 22050;
    std::vector<int16_t> pcm(size_t(rate) * 5 / 2);
    for (size_t i = 0; i < pcm.size(); ++i) {
        const double t = double(i) / rate;
        const double syllables = 0.65 + 0.35 * std::sin(2.0 * M_PI * 3.0 * t);
        pcm[i] = int16_t(7000.0 * syllables * std::sin(2.0 * M_PI * hertz * t));
    }
    return kit::OggFile(rate, 1, pcm);
}

std::vector<KitDataFile> MakeButler()
{
    std::vector<KitDataFile> files;
    std::vector<std::array<kit::Bytes, 6>> steps(1);
    steps[0][0] = ButlerFrame();
    files.push_back({ "Spw/Butler.spw", kit::SpwFile(0x80, steps) });
    for (const ButlerLine& line : kLines)
        if (line.voice)
            files.push_back({ std::string("OGG/") + line.voice + ".ogg", HummedVoice(line.hertz) });
    return files;
}

std::vector<KitTextIndexRecord> ButlerTextIndex()
{
    std::vector<KitTextIndexRecord> records;
    for (const ButlerLine& line : kLines)
        records.push_back({ line.line, line.line });
    return records;
}
