#include "kit/serpent_sprites.h"

#include "kit/sprite_writer.h"

#include <algorithm>
#include <string>

namespace {

std::vector<uint8_t> Frames(int width, int height, int count, uint32_t r, uint32_t g, uint32_t b, bool centred)
{
    std::vector<kit::Bytes> frames;
    for (int f = 0; f < count; ++f)
        frames.push_back(kit::RawFrame(kit::SpriteImage(width, height, 2, kit::Rgb555(r + 8 * uint32_t(f), g, b)), {},
            centred ? width / 2 : 0, centred ? height / 2 : 0));
    return kit::SprFile(0x80, frames);
}

} // namespace

std::vector<KitDataFile> KitSerpentSprites(const std::vector<std::string>& centred)
{
    std::vector<KitDataFile> files;
    auto add = [&](const std::string& name, int width, int height, int count, uint32_t r, uint32_t g, uint32_t b) {
        const bool centre = std::find(centred.begin(), centred.end(), name) != centred.end();
        files.push_back({ name, Frames(width, height, count, r, g, b, centre) });
    };
    add("Spr/C_goto.spr", 16, 16, 1, 0, 31, 0);
    add("Spr/C_sceptre.spr", 16, 16, 1, 0, 0, 31);
    add("Spr/C_gospell.spr", 16, 16, 1, 0, 31, 31);
    add("Spr/P_Case_Select.spr", 32, 32, 1, 31, 31, 0);
    for (int i = 0; i < 24; ++i)
        add("Spr/P_case" + std::to_string(i / 6 + 1) + char('A' + i % 6) + ".spr", 32, 32, 4, 0, 4 + uint32_t(i % 6),
            4 + uint32_t(i / 6));
    add("Spr/P_Maia_sb.spr", 32, 32, 2, 4, 20, 28);
    add("Spr/P_Maia_spell.spr", 32, 32, 2, 4, 28, 20);
    add("Spr/P_Maia_hit.spr", 32, 32, 2, 4, 12, 12);
    const char directions[] = "NSEO";
    for (int d = 0; d < 4; ++d) {
        for (int v = 1; v <= 3; ++v)
            add(std::string("Spr/P_Serpent_T_") + directions[d] + "_0" + std::to_string(v) + ".spr", 32, 32, 2, 2,
                10 + 4 * uint32_t(v), 2 + 4 * uint32_t(d));
        add(std::string("Spr/P_Serpent_Q_") + directions[d] + ".spr", 32, 32, 2, 2, 6, 2 + 4 * uint32_t(d));
    }
    const char* bodies[] = { "H", "V", "C_ES", "C_SO", "C_ON", "C_NE" };
    for (int s = 0; s < 6; ++s)
        add(std::string("Spr/P_Serpent_") + bodies[s] + ".spr", 32, 32, 2, 2, 8, 6 + 4 * uint32_t(s));
    for (const char* button : { "I_PS_Quitter.SPR", "I_PS_Aide.SPR", "I_PS_Restart.SPR", "P_PS_curseurD.spr",
             "P_PS_curseurG.spr", "P_PS_Quitter.SPR" })
        add(std::string("Spr/") + button, 24, 24, 3, 6, 6, 6);
    add("Spr/P_PS_fond_aide.spr", 480, 360, 1, 28, 26, 20);
    add("Spr/P_PS_fond_tips.spr", 320, 240, 1, 26, 28, 20);
    add("Spr/P_PS_image_maia_serpent.SPR", 64, 48, 1, 10, 20, 10);
    return files;
}
