// The in-game tool bar's documentation button, Spr\I_Base_Doc.SPR: a book of
// 26 x 26 pixels (a red cover with a parchment edge) in the lower right of a
// 45 x 44 frame whose hot spot is its point (22, 22), so that the book is drawn
// where the button takes its clicks; three frames: at rest, lit under the
// pointer, greyed while the button is off.
#include "kit/interface_sprites.h"
#include "kit/sprite_writer.h"

#include <vector>

std::vector<KitDataFile> MakeProfDocsFiles()
{
    const int width = 45, height = 44, left = 18, top = 17, side = 26;
    auto book = [&](uint32_t cover, uint32_t edge) {
        kit::SpriteImage image(width, height, 2, 0);
        for (int y = top; y < top + side; ++y)
            for (int x = left; x < left + side; ++x)
                image.At(x, y) = x >= left + side - 4 ? edge : cover;
        return kit::RawFrame(image, {}, 22, 22);
    };
    const uint32_t parchment = kit::Rgb555(28, 25, 18);
    return { { "Spr/I_Base_Doc.SPR",
        kit::SprFile(0x80,
            { book(kit::Rgb555(20, 4, 4), parchment), book(kit::Rgb555(29, 8, 8), parchment),
                book(kit::Rgb555(12, 12, 12), kit::Rgb555(18, 18, 18)) }) } };
}
