// The sample game's pictures for saving and loading: the save list of the in-game
// menu and the load-game screen.
#include "kit/archive_writer.h"
#include "kit/sprite_writer.h"

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A sprite of one flat frame per colour, framed by a border of `border` pixels in
// `edge` (none when 0), its hot spot at its top left corner.
kit::Bytes Block(int width, int height, const std::vector<uint32_t>& colours, uint32_t edge = 0, int border = 0)
{
    std::vector<kit::Bytes> frames;
    for (uint32_t colour : colours) {
        kit::SpriteImage image(width, height, 2, colour);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (x < border || y < border || x >= width - border || y >= height - border)
                    image.At(x, y) = edge;
        frames.push_back(kit::RawFrame(image, {}));
    }
    return kit::SprFile(0x80, frames);
}

bool Write(const fs::path& common, const char* name, const kit::Bytes& bytes)
{
    return kit::WriteHostFile((common / "Spr" / name).string(), bytes);
}

} // namespace

// The save list (Spr\I_Save_Liste.SPR, 320 x 360 on 800 x 600: a slate page with a
// gold edge; its scroll bar's arrows and knob; Spr\I_Save_Bouton.SPR, the save
// button, gold and lit under the cursor) and the load-game screen (Spr\Test_Pano.Spr,
// its list's slate page of 220 x 220; Spr\P_TextBar.spr, the text box's bar; the
// scroll bar's arrows Spr\Test_ButtonUp.spr and Spr\Test_ButtonDown.spr and knob
// Spr\Test_Slider.spr; Spr\I_Bouton.SPR, the face of its two buttons).
bool MakeSave(const fs::path& common)
{
    const uint32_t slate = kit::Rgb555(5, 7, 11);
    const uint32_t gold = kit::Rgb555(28, 22, 6);
    const uint32_t lit = kit::Rgb555(31, 31, 12);
    const uint32_t arrow = kit::Rgb555(20, 20, 24);
    const uint32_t knob = kit::Rgb555(26, 26, 30);
    return Write(common, "I_Save_Liste.SPR", Block(320, 360, { slate }, gold, 3))
        && Write(common, "I_Save_fleche_h_slider.SPR", Block(16, 16, { arrow }))
        && Write(common, "I_Save_fleche_b_slider.SPR", Block(16, 16, { arrow }))
        && Write(common, "I_Save_rond_slider.SPR", Block(16, 24, { knob }))
        && Write(common, "I_Save_Bouton.SPR", Block(48, 32, { gold, lit }))
        && Write(common, "Test_Pano.Spr", Block(220, 220, { slate }, gold, 3))
        && Write(common, "P_TextBar.spr", Block(160, 24, { kit::Rgb555(8, 8, 8) }))
        && Write(common, "Test_ButtonUp.spr", Block(16, 16, { arrow }))
        && Write(common, "Test_ButtonDown.spr", Block(16, 16, { arrow }))
        && Write(common, "Test_Slider.spr", Block(16, 24, { knob }))
        && Write(common, "I_Bouton.SPR", Block(32, 32, { gold, lit }));
}
