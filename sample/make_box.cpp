// The puzzle box's data for the sample game: its scene db\coffret.db and the
// textures of its parts under tga\ (the kit's textured box), and its screen's
// files: the background, the four arrows, the help's picture and the six sounds.
#include "kit/coffret_writer.h"
#include "kit/db_writer.h"
#include "kit/jpeg_writer.h"
#include "kit/sprite_writer.h"
#include "kit/wav_writer.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using BoxFileWriter = bool (*)(const fs::path&, const std::vector<uint8_t>&);

namespace {

// A 16-bit mono sound at 22050 Hz gliding from `from` to `to` Hz over a fifth of a second.
std::vector<uint8_t> Glide(double from, double to)
{
    const uint32_t rate = 22050;
    const uint32_t count = rate / 5;
    std::vector<uint8_t> pcm;
    double phase = 0.0;
    for (uint32_t i = 0; i < count; ++i) {
        phase += 2.0 * M_PI * (from + (to - from) * i / count) / rate;
        const int16_t v = int16_t(7000.0 * std::sin(phase) * (1.0 - double(i) / count));
        pcm.push_back(uint8_t(v & 0xFF));
        pcm.push_back(uint8_t((v >> 8) & 0xFF));
    }
    return kit::WavFile(rate, 16, 1, pcm);
}

// An arrow sprite of 32 x 32 pixels in one colour, a triangle pointing `towards`
// (0 up, 1 down, 2 left, 3 right); `centred`: its hot spot at its centre, where the
// widget of an arrow button places it by.
std::vector<uint8_t> Arrow(int towards, uint32_t colour, bool centred = true)
{
    kit::SpriteImage image(32, 32, 2, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const int along = towards == 0 ? y : towards == 1 ? 31 - y : towards == 2 ? x : 31 - x;
            const int across = towards < 2 ? x : y;
            if (std::abs(across - 16) <= along / 2)
                image.At(x, y) = colour;
        }
    return kit::SprFile(0x80, { kit::RawFrame(image, {}, centred ? 16 : 0, centred ? 16 : 0) });
}

struct BoxRgb {
    uint8_t r, g, b;
};

std::vector<uint8_t> Picture(int width, int height, BoxRgb colour)
{
    std::vector<uint8_t> rgb;
    for (int i = 0; i < width * height; ++i)
        rgb.insert(rgb.end(), { colour.r, colour.g, colour.b });
    return KitEncodeJpeg(rgb.data(), width, height, 3, 92);
}

} // namespace

bool MakeBox(const fs::path& common, BoxFileWriter write)
{
    std::vector<KitDataFile> files = KitCoffretBoxTextures();
    files.push_back({ "db/coffret.db", KitWriteDb(KitCoffretBoxScene()) });
    const KitDataFile screen[] = {
        // The screen's background, a deep blue, and the help's picture.
        { "Jpg/I_fond_coffret.JPG", Picture(800, 600, { 24, 32, 72 }) },
        { "Jpg/I_pc_aide.jpg", Picture(64, 48, { 90, 110, 140 }) },
        { "Spr/I_Up.spr", Arrow(0, kit::Rgb555(31, 31, 8)) },
        { "Spr/I_Down.spr", Arrow(1, kit::Rgb555(31, 20, 8)) },
        { "Spr/I_Left.spr", Arrow(2, kit::Rgb555(8, 31, 8)) },
        { "Spr/I_Right.spr", Arrow(3, kit::Rgb555(8, 31, 31)) },
        { "Spr/P_pc_image_habillage.SPR", Arrow(0, kit::Rgb555(20, 20, 24), false) },
        { "Wav/N_DepCle.wav", Glide(200, 260) },
        { "Wav/N_PlaCyl.wav", Glide(700, 700) },
        { "Wav/N_Reinit.wav", Glide(500, 250) },
        { "Wav/N_TourCle.wav", Glide(300, 330) },
        { "Wav/N_TourCyl.wav", Glide(260, 200) },
        { "Wav/J_Succes2.wav", Glide(400, 800) },
    };
    files.insert(files.end(), std::begin(screen), std::end(screen));
    for (const KitDataFile& file : files)
        if (!write(common / file.name, file.bytes))
            return false;
    return true;
}
