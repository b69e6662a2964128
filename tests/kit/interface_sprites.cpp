#include "kit/interface_sprites.h"

#include "kit/sprite_writer.h"

namespace {

std::vector<uint8_t> Plain(int width, int height, uint32_t colour)
{
    return kit::SprFile(0x80, { kit::RawFrame(kit::SpriteImage(width, height, 2, colour), {}) });
}

} // namespace

std::vector<KitDataFile> KitInterfaceSprites()
{
    const struct {
        const char* name;
        int width, height;
    } sprites[] = {
        { "I_Ailes.spr", 64, 16 },
        { "I_Ailes_soft.spr", 48, 16 },
        { "I_Serpents_01.spr", 16, 16 },
        { "I_Scroll_Up.SPR", 40, 12 },
        { "I_Scroll_Down.SPR", 40, 12 },
        { "I_Journal.SPR", 16, 16 },
        { "I_Quitter.SPR", 16, 16 },
        { "I_Base_Doc.SPR", 16, 16 },
        { "I_Loupe.spr", 16, 16 },
        { "I_Cercle.spr", 160, 120 },
        { "I_Jauge_maia_ext.spr", 16, 200 },
        { "I_Jauge_touy_ext.spr", 16, 200 },
        { "C_Loupe.spr", 16, 16 },
        { "I_Serpents_02.spr", 16, 16 },
        { "I_Jauge_maia_int.spr", 16, 240 },
        { "I_Jauge_touy_int.spr", 16, 240 },
    };
    std::vector<KitDataFile> files;
    uint32_t shade = 4;
    for (const auto& s : sprites) {
        files.push_back({ std::string("Spr/") + s.name, Plain(s.width, s.height, kit::Rgb555(shade, 20, 31 - shade)) });
        shade = (shade + 3) % 32;
    }
    for (const char* spell : { "Oeil", "Vase", "Mouchoir", "Cobra", "Oriflamme", "Abeille", "Filet", "Pluie" })
        for (const char* state : { "", "_H", "_M", "_L1", "_L2" })
            files.push_back({ std::string("Spr/J_") + spell + state + ".spr", Plain(16, 16, kit::Rgb555(31, 24, 8)) });
    return files;
}
