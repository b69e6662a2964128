// The in-game tool bar's documentation button, Spr\I_Base_Doc.SPR: a book of
// 24 x 24 pixels (a red cover with a parchment edge) placed by its centre, as its
// widget places it; three frames: at rest, lit under the pointer, greyed while the
// button is off.
#include "kit/interface_sprites.h"
#include "kit/sprite_writer.h"

#include <vector>

std::vector<KitDataFile> MakeProfDocsFiles()
{
    const int side = 24;
    auto book = [&](uint32_t cover, uint32_t edge) {
        kit::SpriteImage image(side, side, 2, 0);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                image.At(x, y) = x >= side - 4 ? edge : cover;
        return kit::RawFrame(image, {}, side / 2, side / 2);
    };
    const uint32_t parchment = kit::Rgb555(28, 25, 18);
    return { { "Spr/I_Base_Doc.SPR",
        kit::SprFile(0x80,
            { book(kit::Rgb555(20, 4, 4), parchment), book(kit::Rgb555(29, 8, 8), parchment),
                book(kit::Rgb555(12, 12, 12), kit::Rgb555(18, 18, 18)) }) } };
}
