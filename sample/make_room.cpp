// The manor's bronze key and the study behind the gallery: the key on the
// gallery's floor (a panorama sprite), the key as an object of the inventory
// (its slot icon, its information-zone picture and its magnifying-glass
// picture), the study's locked door (a panorama sprite), its iron bar, the carved
// stone that leads to the crypt, the puzzle box on its shelf, the silver medallion
// the box holds (an object of the inventory) and the player's voice for a door
// that does not open.
#include "kit/interface_sprites.h"
#include "kit/ogg_writer.h"
#include "kit/sprite_writer.h"
#include "pictures.h"

#include <algorithm>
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

// Spw\Key.spw: the key on the gallery's floor, on the face ahead: drawn 32 x 24
// pixels at 164, 160 of a face of 256 pixels and enlarged three times onto the
// gallery's faces of 768 (96 x 72 at 492, 480), the key on a dark flagstone, two
// frames (the metal, then a glint on its ring); its click is a zone's.
kit::Bytes KeyOnTheFloor()
{
    constexpr int kLeft = 164, kTop = 160, kDrawnFace = 256;
    std::vector<std::array<kit::Bytes, 6>> steps(2);
    for (int f = 0; f < 2; ++f) {
        kit::SpriteImage image(32, 24, 2, kit::Rgb555(6, 4, 2));
        DrawKey(image, 2, 7, 2, kBronze);
        if (f == 1)
            for (int y = 7; y < 9; ++y)
                for (int x = 2; x < 4; ++x)
                    image.At(x, y) = kBronzeLit;
        steps[size_t(f)][0] = kit::FaceFrame(image, kLeft, kTop, kDrawnFace, kPanoramaFace);
    }
    return kit::SpwFile(0x80, steps);
}

// An object of the inventory, four frames drawn by `draw(image, x, y, scale)` on
// their tiles: frame 0 its icon in an inventory slot (40 x 40 on `tile`), frame 1
// the icon under the mouse (on `hovered`), frame 2 its picture in the information
// zone (on `lit`), frame 3 its picture under the magnifying glass (large on
// `field`, an oval of 144 x 104 that fills the glass's lens inside its brass ring
// and leaves the ring clear). `cells` is the drawing's size in cells at scale 1.
// Hot spots at the centres: the widgets centre them.
template <typename Draw>
kit::Bytes ObjectSprite(int cellsWide, int cellsHigh, const std::array<uint32_t, 4>& tiles, Draw draw)
{
    const struct {
        int width, height, scale;
    } frames[] = { { 40, 40, 2 }, { 40, 40, 2 }, { 40, 40, 2 }, { 144, 104, 6 } };
    std::vector<kit::Bytes> records;
    for (size_t i = 0; i < 4; ++i) {
        const auto& f = frames[i];
        kit::SpriteImage image(f.width, f.height, 2, tiles[i]);
        draw(image, (f.width - cellsWide * f.scale) / 2, (f.height - cellsHigh * f.scale) / 2, f.scale);
        // Under the glass, the corners outside the lens's oval stay clear.
        for (int y = 0; i == 3 && y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                const double dx = (x - (f.width - 1) / 2.0) / (f.width / 2.0);
                const double dy = (y - (f.height - 1) / 2.0) / (f.height / 2.0);
                if (dx * dx + dy * dy > 1.0)
                    image.At(x, y) = 0;
            }
        records.push_back(kit::RawFrame(image, {}, f.width / 2, f.height / 2));
    }
    return kit::SprFile(0x80, records);
}

// Spr\O_Cle.spr: the key as an object: on a night-blue tile, lighter under the
// mouse, a bronze-lit tile in the information zone, a violet field under the glass.
kit::Bytes KeyObject()
{
    return ObjectSprite(14, 5,
        { kit::Rgb555(4, 6, 16), kit::Rgb555(10, 12, 24), kit::Rgb555(16, 10, 2), kit::Rgb555(14, 4, 18) },
        [](kit::SpriteImage& image, int x, int y, int scale) { DrawKey(image, x, y, scale, kBronze); });
}

// A panorama sprite of one frame: `image` with its top left at (left, top) of
// the face ahead.
kit::Bytes OneFrameSprite(const kit::SpriteImage& image, int left, int top)
{
    std::vector<std::array<kit::Bytes, 6>> steps(1);
    steps[0][0] = kit::RawFrame(image, {}, -left, -top);
    return kit::SpwFile(0x80, steps);
}

// Fills the rectangle [x0, x1) x [y0, y1) of `image` (clipped to it).
void Fill(kit::SpriteImage& image, int x0, int y0, int x1, int y1, uint32_t colour)
{
    for (int y = std::max(y0, 0); y < std::min(y1, image.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, image.width); ++x)
            image.At(x, y) = colour;
}

// The study's wall colour (its face ahead), around the sprites that stand on it.
const uint32_t kStudyWall = kit::Rgb555(15, 18, 11);

// Spw\StudyDoor.spw: the study's door on the face ahead (faces of 768 pixels),
// 114 x 228 pixels at 327, 270: dark oak in a frame, its keyhole at the right.
kit::Bytes StudyDoor()
{
    constexpr int kWidth = 114, kHeight = 228;
    kit::SpriteImage image(kWidth, kHeight, 2, kit::Rgb555(10, 5, 2));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (x < 8 || y < 8 || x >= kWidth - 8)
                image.At(x, y) = kit::Rgb555(5, 3, 1);
    Fill(image, 90, 110, 98, 130, kit::Rgb555(1, 1, 1));
    return OneFrameSprite(image, 327, 270);
}

// Spw\DoorBar.spw: the iron bar across the study's door, 132 x 20 pixels, its
// top at row 426 of the face ahead. Frame 0 bars the door (from column 318, a
// little beyond both jambs); frames 1 to 8 slide it 18 pixels a frame to the
// right, until it rests beside the door from column 462 on.
kit::Bytes DoorBar()
{
    constexpr int kWidth = 132, kHeight = 20, kLeft = 318, kTop = 426, kStep = 18, kSteps = 9;
    kit::SpriteImage image(kWidth, kHeight, 2, kit::Rgb555(9, 9, 11));
    Fill(image, 0, 0, kWidth, 3, kit::Rgb555(16, 16, 19));
    Fill(image, 0, kHeight - 3, kWidth, kHeight, kit::Rgb555(4, 4, 5));
    for (int x = 6; x < kWidth; x += 30)
        Fill(image, x, 6, x + 4, 12, kit::Rgb555(20, 20, 22));
    std::vector<std::array<kit::Bytes, 6>> steps(kSteps);
    for (int f = 0; f < kSteps; ++f)
        steps[size_t(f)][0] = kit::RawFrame(image, {}, -(kLeft + kStep * f), -kTop);
    return kit::SpwFile(0x80, steps);
}

// Spw\Carving.spw: the carved stone left of the study's door, 82 x 150 pixels at
// 222, 288 of the face ahead: a grey slab in a darker frame, two carved eyes
// above and two bars below, as on the crypt's wall.
kit::Bytes Carving()
{
    constexpr int kWidth = 82, kHeight = 150;
    const uint32_t groove = kit::Rgb555(7, 7, 6);
    kit::SpriteImage image(kWidth, kHeight, 2, kit::Rgb555(18, 17, 15));
    Fill(image, 0, 0, kWidth, 5, kit::Rgb555(11, 10, 9));
    Fill(image, 0, kHeight - 5, kWidth, kHeight, kit::Rgb555(11, 10, 9));
    Fill(image, 0, 0, 5, kHeight, kit::Rgb555(11, 10, 9));
    Fill(image, kWidth - 5, 0, kWidth, kHeight, kit::Rgb555(11, 10, 9));
    for (int eye = 0; eye < 2; ++eye) {
        const int cx = 22 + 38 * eye, cy = 36;
        for (int y = -10; y <= 10; ++y)
            for (int x = -12; x <= 12; ++x) {
                const int r = x * x * 100 / 144 + y * y;
                if (r <= 100 && (r >= 60 || x * x + y * y <= 12))
                    image.At(cx + x, cy + y) = groove;
            }
    }
    Fill(image, 14, 84, 30, 130, groove);
    Fill(image, 52, 84, 68, 130, groove);
    return OneFrameSprite(image, 222, 288);
}

// Spw\StudyBox.spw: a puzzle box on a shelf right of the study's door, 140 x 90
// pixels at 520, 250 of the face ahead: the box (a teal lid over walnut sides, a
// gold keyhole) on an oak plank with its two brackets, on the study's wall.
kit::Bytes StudyBox()
{
    constexpr int kWidth = 140, kHeight = 90;
    kit::SpriteImage image(kWidth, kHeight, 2, kStudyWall);
    Fill(image, 0, 62, kWidth, 74, kit::Rgb555(14, 8, 3));
    Fill(image, 0, 72, kWidth, 74, kit::Rgb555(8, 4, 1));
    Fill(image, 16, 74, 26, 90, kit::Rgb555(8, 4, 1));
    Fill(image, 114, 74, 124, 90, kit::Rgb555(8, 4, 1));
    Fill(image, 30, 16, 110, 62, kit::Rgb555(12, 6, 2));
    Fill(image, 28, 10, 112, 26, kit::Rgb555(5, 19, 17));
    Fill(image, 66, 38, 74, 50, kit::Rgb555(28, 23, 8));
    return OneFrameSprite(image, 520, 250);
}

// A medallion drawn into `image` at (x, y), `scale` pixels a cell: a silver disc
// of 9 x 9 cells with an engraved cross in a ring.
void DrawMedallion(kit::SpriteImage& image, int x, int y, int scale)
{
    for (int cy = 0; cy < 9; ++cy)
        for (int cx = 0; cx < 9; ++cx) {
            const int dx = cx - 4, dy = cy - 4, r = dx * dx + dy * dy;
            if (r > 20)
                continue;
            const bool engraved = r == 9 || r == 10 || (r <= 4 && (dx == 0 || dy == 0));
            Fill(image, x + cx * scale, y + cy * scale, x + (cx + 1) * scale, y + (cy + 1) * scale,
                engraved ? kit::Rgb555(12, 12, 16) : kit::Rgb555(25, 25, 28));
        }
}

// Spr\O_Medaillon.spr: the silver medallion from the puzzle box as an object: on
// the slots' night-blue tile, lighter under the mouse, a grey-lit tile in the
// information zone, a deep green field under the glass.
kit::Bytes MedallionObject()
{
    return ObjectSprite(9, 9,
        { kit::Rgb555(4, 6, 16), kit::Rgb555(10, 12, 24), kit::Rgb555(12, 12, 18), kit::Rgb555(3, 14, 8) },
        DrawMedallion);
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
        { "Spw/StudyDoor.spw", StudyDoor() }, { "OGG/Porte.ogg", DoorVoice() }, { "Spw/DoorBar.spw", DoorBar() },
        { "Spw/Carving.spw", Carving() }, { "Spw/StudyBox.spw", StudyBox() },
        { "Spr/O_Medaillon.spr", MedallionObject() } };
}
