#include "kit/interface_sprites.h"

#include "kit/jpeg_writer.h"
#include "kit/sprite_writer.h"

#include <algorithm>

namespace {

std::vector<uint8_t> Plain(int width, int height, uint32_t colour, bool centred = false)
{
    return kit::SprFile(0x80,
        { kit::RawFrame(kit::SpriteImage(width, height, 2, colour), {}, centred ? width / 2 : 0, centred ? height / 2 : 0) });
}

// `count` frames of 16 x 16 pixels, frame f of red 31 - 4 f (so each frame tells itself by its colour).
std::vector<uint8_t> Animated(int count, uint32_t green, uint32_t blue, bool centred)
{
    const int hot = centred ? 8 : 0;
    std::vector<kit::Bytes> frames;
    for (int f = 0; f < count; ++f)
        frames.push_back(
            kit::RawFrame(kit::SpriteImage(16, 16, 2, kit::Rgb555(31 - 4 * uint32_t(f), green, blue)), {}, hot, hot));
    return kit::SprFile(0x80, frames);
}

} // namespace

std::vector<KitDataFile> KitInterfaceSprites(const std::vector<std::string>& centred)
{
    const struct {
        const char* name;
        int width, height;
    } sprites[] = {
        { "I_Ailes.spr", 48, 16 },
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
        { "I_PS_Aide.SPR", 16, 16 },
        { "P_PS_fond_aide.spr", 480, 360 },
        { "P_PS_curseurD.spr", 16, 16 },
        { "P_PS_curseurG.spr", 16, 16 },
        { "P_PS_Quitter.SPR", 16, 16 },
    };
    auto centre = [&centred](const std::string& name) {
        return std::find(centred.begin(), centred.end(), name) != centred.end();
    };
    std::vector<KitDataFile> files;
    uint32_t shade = 4;
    for (const auto& s : sprites) {
        const std::string name = std::string("Spr/") + s.name;
        files.push_back({ name, Plain(s.width, s.height, kit::Rgb555(shade, 20, 31 - shade), centre(name)) });
        shade = (shade + 3) % 32;
    }
    // The tool bar's strip is one picture in both display modes: the hardware
    // mode's file holds the software mode's.
    files[0].bytes = files[1].bytes;
    // The information zone's background, plain green, and its particles, a white
    // ring (transparent inside), then its transfer animations.
    files.push_back({ "Spr/I_fond_objet.SPR", Plain(24, 24, kit::Rgb555(0, 31, 0)) });
    std::vector<kit::Bytes> ring;
    for (int f = 0; f < 3; ++f) {
        kit::SpriteImage frame(16, 16, 2, kit::Rgb555(31, 31, 31));
        for (int y = 2; y < 14; ++y)
            for (int x = 2; x < 14; ++x)
                frame.At(x, y) = 0;
        ring.push_back(kit::RawFrame(frame, {}));
    }
    files.push_back({ "Spr/I_Part.spr", kit::SprFile(0x80, ring) });
    files.push_back({ "Spr/I_mouchoir02_M.SPR", Animated(3, 8, 24, centre("Spr/I_mouchoir02_M.SPR")) });
    files.push_back({ "Spr/I_mouchoir03_M.SPR", Animated(3, 24, 8, centre("Spr/I_mouchoir03_M.SPR")) });
    // A spell's still icon is one frame, its four states four frames each.
    for (const char* spell : { "Oeil", "Vase", "Mouchoir", "Cobra", "Oriflamme", "Abeille", "Filet", "Pluie" }) {
        const std::string icon = std::string("Spr/J_") + spell + ".spr";
        files.push_back({ icon, Plain(16, 16, kit::Rgb555(31, 24, 8), centre(icon)) });
        uint32_t blue = 4;
        for (const char* state : { "_H", "_M", "_L1", "_L2" }) {
            const std::string name = std::string("Spr/J_") + spell + state + ".spr";
            files.push_back({ name, Animated(4, 24, blue, centre(name)) });
            blue += 6;
        }
    }
    // The help's picture beside its second page's text.
    const std::vector<uint8_t> wall = KitPicture(32, 24, 7);
    files.push_back({ "Jpg/I_pd_aide_curseur_mur.jpg", KitEncodeJpeg(wall.data(), 32, 24, 3) });
    return files;
}
