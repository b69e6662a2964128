/*
 * Makes the crypt puzzle's files in memory as pairs of name and bytes, drawing plain coloured
 * frames instead of real art. One helper builds the sprites whose frames share a size and hot
 * spot, while the tiles are assembled frame by frame. A single flag decides whether hot spots are
 * zero or carry the screen placement.
 */
#include "kit/crypte_sprites.h"

#include "kit/jpeg_writer.h"
#include "kit/sprite_writer.h"

#include <string>

namespace {

// Odd frames get 8 more green than even ones, so that a change of frame shows. With `centred` the
// given hot spot is ignored in favour of half the size.
std::vector<uint8_t> Frames(int width, int height, int count, uint32_t r, uint32_t g, uint32_t b, bool centred = false,
    int hotX = 0, int hotY = 0)
{
    std::vector<kit::Bytes> frames;
    for (int f = 0; f < count; ++f)
        frames.push_back(kit::RawFrame(kit::SpriteImage(width, height, 2, kit::Rgb555(r, g + uint32_t(f) % 2 * 8, b)),
            {}, centred ? width / 2 : hotX, centred ? height / 2 : hotY));
    return kit::SprFile(0x80, frames);
}

// Where the animations show with `centredPresses` (top left on the screen of 800 x 600).
struct SPlace {
    int x, y;
};
// The order is that of the `animations` names in KitCrypteFiles: BD, HD, BG, HG, Bas.
constexpr SPlace kAnimationPlaces[5] = { { 472, 362 }, { 472, 232 }, { 92, 362 }, { 92, 232 }, { 282, 374 } };
constexpr SPlace kStartPlace = { 385, 439 };

} // namespace

std::vector<KitDataFile> KitCrypteFiles(bool centredPresses)
{
    std::vector<KitDataFile> files;
    auto add = [&files](const std::string& name, std::vector<uint8_t> bytes) {
        files.push_back({ name, std::move(bytes) });
    };
    std::vector<kit::Bytes> tiles;
    // The colours run from (9, 4, 30) for tile 1 to (26, 4, 13) for tile 18, within the 0 to 31 of
    // a 5-bit channel.
    for (int32_t n = 1; n <= 18; ++n)
        tiles.push_back(kit::RawFrame(
            kit::SpriteImage(24, 24, 2, kit::Rgb555(8 + uint32_t(n), 4, 31 - uint32_t(n))), {}));
    add("Spr/P_CarreauxCrypte.spr", kit::SprFile(0x80, tiles));
    add("Spr/P_OG.spr", Frames(32, 24, 2, 20, 4, 4, centredPresses));
    add("Spr/P_OD.spr", Frames(32, 24, 2, 20, 4, 8, centredPresses));
    add("Spr/P_BG.spr", Frames(32, 24, 2, 20, 4, 12, centredPresses));
    add("Spr/P_BD.spr", Frames(32, 24, 2, 20, 4, 16, centredPresses));
    const char* animations[] = { "BD", "HD", "BG", "HG", "Bas" };
    for (int i = 0; i < 5; ++i) {
        const SPlace at = centredPresses ? kAnimationPlaces[i] : SPlace { 0, 0 };
        // The hot spot is the negated place: an item standing at (0, 0) with hot spot (-472, -362)
        // shows its frame at (472, 362).
        add(std::string("Spr/P_anim_") + animations[i] + ".spr",
            Frames(16, 16, 28, 4, 20, 4 + 4 * uint32_t(i), false, -at.x, -at.y));
    }
    const SPlace start = centredPresses ? kStartPlace : SPlace { 0, 0 };
    add("Spr/P_anim_Start.spr", Frames(16, 16, 2, 4, 28, 28, false, -start.x, -start.y));
    add("Spr/C_ExitZoom.SPR", Frames(16, 16, 1, 31, 31, 0));
    const std::vector<uint8_t> picture = KitPicture(64, 48, 7);
    add("Jpg/P_CrypteFond.jpg", KitEncodeJpeg(picture.data(), 64, 48, 3));
    return files;
}
