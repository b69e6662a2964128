// The manor's bronze key and the study behind the gallery: the key on the
// gallery's floor (a panorama sprite), the key as an object of the inventory
// (its slot icon, its information-zone picture and its magnifying-glass
// picture), the study's locked door (a panorama sprite) and the player's voice
// for a door that does not open.
#include "kit/interface_sprites.h"
#include "kit/ogg_writer.h"
#include "kit/sprite_writer.h"

#include <array>
#include <cmath>
#include <vector>

namespace {

// A key drawn into `image` at (x, y), `scale` pixels a cell: a ring of 5 x 5
// cells with its hole, a shaft of 9 cells and two teeth under its end.
void DrawKey(kit::SpriteImage& image, int x, int y, int scale, uint32_t metal)
{
    auto cell = [&](int cx, int cy) {
        for (int py = 0; py < scale; ++py)
            for (int px = 0; px < scale; ++px) {
                const int ix = x + cx * scale + px, iy = y + cy * scale + py;
                if (ix >= 0 && iy >= 0 && ix < image.width && iy < image.height)
                    image.At(ix, iy) = metal;
            }
    };
    for (int cy = 0; cy < 5; ++cy)
        for (int cx = 0; cx < 5; ++cx)
            if (!(cx >= 1 && cx <= 3 && cy >= 1 && cy <= 3))
                cell(cx, cy);
    for (int cx = 5; cx < 14; ++cx)
        cell(cx, 2);
    for (int cy = 3; cy < 5; ++cy) {
        cell(10, cy);
        cell(13, cy);
    }
}

const uint32_t kBronze = kit::Rgb555(31, 22, 4);
const uint32_t kBronzeLit = kit::Rgb555(31, 31, 16);

// Spw\Key.spw: the key on the gallery's floor, on the face ahead (faces of 256
// pixels) at 164, 160: 32 x 24 pixels, the key on a dark flagstone, two frames
// (the metal, then a glint on its ring). The panorama's sprites are drawn where
// the cube's face camera (sized for faces of 768 pixels) sees the view: on this
// smaller face from row 158 and column 84 on, which the key keeps to; its click
// is a zone's.
kit::Bytes KeyOnTheFloor()
{
    constexpr int kLeft = 164, kTop = 160;
    std::vector<std::array<kit::Bytes, 6>> steps(2);
    for (int f = 0; f < 2; ++f) {
        kit::SpriteImage image(32, 24, 2, kit::Rgb555(6, 4, 2));
        DrawKey(image, 2, 7, 2, kBronze);
        if (f == 1)
            for (int y = 7; y < 9; ++y)
                for (int x = 2; x < 4; ++x)
                    image.At(x, y) = kBronzeLit;
        steps[size_t(f)][0] = kit::RawFrame(image, {}, -kLeft, -kTop);
    }
    return kit::SpwFile(0x80, steps);
}

// Spr\O_Cle.spr: the key as an object. Frame 0 is its icon in an inventory slot
// (40 x 40: the key on a night-blue tile), frame 1 the icon under the mouse (the
// tile lighter), frame 2 its picture in the information zone (the same key on a
// bronze-lit tile), frame 3 its picture under the magnifying glass (120 x 90: the
// key large on a violet field). Hot spots at the centres: the widgets centre them.
kit::Bytes KeyObject()
{
    const struct {
        int width, height, scale;
        uint32_t tile;
    } frames[] = {
        { 40, 40, 2, kit::Rgb555(4, 6, 16) },
        { 40, 40, 2, kit::Rgb555(10, 12, 24) },
        { 40, 40, 2, kit::Rgb555(16, 10, 2) },
        { 120, 90, 6, kit::Rgb555(14, 4, 18) },
    };
    std::vector<kit::Bytes> records;
    for (const auto& f : frames) {
        kit::SpriteImage image(f.width, f.height, 2, f.tile);
        DrawKey(image, (f.width - 14 * f.scale) / 2, (f.height - 5 * f.scale) / 2, f.scale, kBronze);
        records.push_back(kit::RawFrame(image, {}, f.width / 2, f.height / 2));
    }
    return kit::SprFile(0x80, records);
}

// Spw\StudyDoor.spw: the study's door on the face ahead (faces of 768 pixels),
// 114 x 228 pixels at 327, 270: dark oak in a frame, its keyhole at the right.
kit::Bytes StudyDoor()
{
    constexpr int kLeft = 327, kTop = 270, kWidth = 114, kHeight = 228;
    kit::SpriteImage image(kWidth, kHeight, 2, kit::Rgb555(10, 5, 2));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (x < 8 || y < 8 || x >= kWidth - 8)
                image.At(x, y) = kit::Rgb555(5, 3, 1);
    for (int y = 110; y < 130; ++y)
        for (int x = 90; x < 98; ++x)
            image.At(x, y) = kit::Rgb555(1, 1, 1);
    std::vector<std::array<kit::Bytes, 6>> steps(1);
    steps[0][0] = kit::RawFrame(image, {}, -kLeft, -kTop);
    return kit::SpwFile(0x80, steps);
}

// OGG\Porte.ogg: the player's voice over a door that stays shut, a second and a
// half of a 660 Hz tone (22050 Hz mono) that fades out.
kit::Bytes DoorVoice()
{
    const uint32_t rate = 22050;
    std::vector<int16_t> tone(size_t(rate) * 3 / 2);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(
            8000 * (1.0 - double(i) / double(tone.size())) * std::sin(2 * M_PI * 660 * double(i) / rate));
    return kit::OggFile(rate, 1, tone);
}

} // namespace

std::vector<KitDataFile> RoomFiles()
{
    return { { "Spw/Key.spw", KeyOnTheFloor() }, { "Spr/O_Cle.spr", KeyObject() },
        { "Spw/StudyDoor.spw", StudyDoor() }, { "OGG/Porte.ogg", DoorVoice() } };
}
