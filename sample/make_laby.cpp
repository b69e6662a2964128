// The labyrinth under the manor's gallery, the level "Zezida" (sample/Lvl/Zezida.txt):
// the panoramas of its start, of Maia's fourteen tiles and of its way out, the
// sixteen markers of her clone's tile, the gallery's trapdoor, the fall's movie,
// the step's sound, the book's four lines and the decor's frames.
//
// Every tile's face ahead (faces of 768 pixels, so that the markers show whole)
// holds, as the player sees it at 800 x 600: a map of Maia's grid (her tile lit)
// at 200, 180 and a map of the clone's grid at 440, 180, both of 4 x 4 cells of
// 40 pixels with the entry row at the bottom; the tile's letter and panorama
// number below them; and on its four sides (the zones N, S, E and W of the level)
// a light doorway where the tile is open, a dark red wall where it is closed, a
// gold doorway for the way out. The other faces are the tile's colour, darker,
// with its letter.
#include "kit/db_writer.h"
#include "kit/interface_sprites.h"
#include "kit/jpeg_writer.h"
#include "kit/ogg_writer.h"
#include "kit/sprite_writer.h"
#include "kit/text_index_writer.h"
#include "kit/zu6_writer.h"
#include "pictures.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFace = kPanoramaFace;

// A point of the view ahead (800 x 600) on the face ahead: the face's middle is the
// screen's, and 4 screen pixels are 3 of the face.
uint32_t FaceX(int screenX)
{
    return uint32_t(384 + (screenX - 400) * 3 / 4);
}
uint32_t FaceY(int screenY)
{
    return uint32_t(384 + (screenY - 300) * 3 / 4);
}

// Maia's tiles, x from 0 (left) to 3, y from 0 (the entry row) to 3: the sides
// north, south, east and west (0 open, 1 wall, 2 hole, 4 the way out) and the
// panorama's number (0: a tile nobody reaches).
struct Tile {
    int north, south, east, west, warp;
};
constexpr Tile kMaia[4][4] = {
    // y = 0: a b c d
    { { 0, 2, 0, 2, 12 }, { 2, 2, 0, 0, 11 }, { 0, 1, 0, 0, 10 }, { 0, 2, 1, 0, 9 } },
    // y = 1: e f g h
    { { 0, 0, 2, 2, 13 }, { 0, 0, 0, 0, 0 }, { 1, 0, 0, 2, 14 }, { 0, 0, 2, 0, 15 } },
    // y = 2: i j k l
    { { 0, 0, 0, 2, 18 }, { 0, 2, 1, 0, 17 }, { 0, 0, 0, 0, 0 }, { 0, 0, 2, 2, 16 } },
    // y = 3: m n o p
    { { 2, 0, 1, 1, 19 }, { 1, 0, 0, 1, 20 }, { 4, 2, 0, 0, 21 }, { 2, 0, 2, 0, 22 } },
};

// The clone's map and markers: cells of 40 screen pixels from (440, 180), row 3 at the top.
constexpr int kCloneMapX = 440, kMaiaMapX = 200, kMapY = 180, kCell = 40;

Rgb Scaled(Rgb colour, int percent)
{
    return Rgb { uint8_t(colour.r * percent / 100), uint8_t(colour.g * percent / 100),
        uint8_t(colour.b * percent / 100) };
}

// A tile's own colour: fourteen hues around the circle, bright enough for dark letters.
Rgb TileColour(int warp)
{
    const double hue = double(warp - 9) * 360.0 / 14.0;
    auto channel = [hue](double offset) {
        const double h = std::fmod(hue + offset, 360.0) / 60.0;
        const double level = h < 1 ? h : h < 3 ? 1.0 : h < 4 ? 4.0 - h : 0.0;
        return uint8_t(70 + 140 * level);
    };
    return Rgb { channel(120.0), channel(0.0), channel(240.0) };
}

void FillScreenBox(Picture& face, int left, int top, int width, int height, Rgb colour)
{
    face.Fill(FaceX(left), FaceY(top), uint32_t(width * 3 / 4), uint32_t(height * 3 / 4), colour);
}

// A side of the tile at its zone (screen box): a doorway, a wall or the way out.
void DrawSide(Picture& face, int side, int left, int top, int width, int height)
{
    if (side == 1) {
        FillScreenBox(face, left, top, width, height, Rgb { 120, 30, 24 });
        return;
    }
    const Rgb frame = side == 4 ? Rgb { 240, 200, 60 } : Rgb { 235, 235, 225 };
    FillScreenBox(face, left, top, width, height, frame);
    FillScreenBox(face, left + 8, top + 8, width - 16, height - 16, Rgb { 24, 24, 30 });
}

// Six faces of one size into a panorama file.
kit::Bytes Panorama(const std::array<Picture*, 6>& pictures)
{
    std::array<KitZu6Face, 6> faces;
    for (size_t i = 0; i < 6; ++i)
        faces[i].jpeg = KitEncodeJpeg(pictures[i]->rgb.data(), kFace, kFace, 3, 90);
    return KitWriteZu6(0x20000, uint16_t(kFace), uint16_t(kFace), faces);
}

// The face ahead (the file's third) and the five others: the colour darker, the
// label in the middle.
kit::Bytes PanoramaAround(Picture& ahead, Rgb colour, const std::string& label)
{
    Picture side(kFace, kFace, Scaled(colour, 60));
    side.Text(label, kFace / 2, kFace / 2 - 28, 8, Scaled(colour, 25));
    return Panorama({ &side, &side, &ahead, &side, &side, &side });
}

// Zu6\Zezida<warp>.zu6 for Maia's tile (x, y).
kit::Bytes TilePanorama(int x, int y)
{
    const Tile& tile = kMaia[y][x];
    const Rgb colour = TileColour(tile.warp);
    Picture face(kFace, kFace, colour);
    // The two maps: Maia's tiles grey (unreachable ones black), hers white; the
    // clone's cells dark, its markers are sprites.
    for (int my = 0; my < 4; ++my)
        for (int mx = 0; mx < 4; ++mx) {
            const int top = kMapY + kCell * (3 - my) + 2;
            const Rgb cell = mx == x && my == y ? Rgb { 250, 250, 250 }
                : kMaia[my][mx].warp ? Rgb { 110, 110, 110 }
                                     : Rgb { 10, 10, 10 };
            FillScreenBox(face, kMaiaMapX + kCell * mx + 2, top, kCell - 4, kCell - 4, cell);
            FillScreenBox(face, kCloneMapX + kCell * mx + 2, top, kCell - 4, kCell - 4, Rgb { 40, 40, 48 });
        }
    const std::string label = std::string(1, char('A' + 4 * y + x)) + " " + std::to_string(tile.warp);
    face.Text(label, FaceX(400), FaceY(365), 6, Scaled(colour, 30));
    DrawSide(face, tile.north, 350, 70, 100, 80);
    DrawSide(face, tile.south, 350, 450, 100, 80);
    DrawSide(face, tile.west, 90, 250, 80, 100);
    DrawSide(face, tile.east, 630, 250, 80, 100);
    return PanoramaAround(face, colour, label);
}

// Zu6\Zezida8.zu6, the start: grey stone, the labyrinth's gate in the middle
// (screen 330, 200 to 470, 400) and the ladder back to the gallery on the left
// (120, 200 to 220, 400). Zu6\Zezida23.zu6, the way out: a green field, the way
// back to the manor in the middle.
kit::Bytes DoorPanorama(Rgb field, const std::string& name, Rgb ink, Rgb frame, Rgb door, bool ladder)
{
    Picture face(kFace, kFace, field);
    face.Text(name, FaceX(400), FaceY(110), 6, ink);
    FillScreenBox(face, 330, 200, 140, 200, frame);
    FillScreenBox(face, 340, 210, 120, 190, door);
    if (ladder) {
        FillScreenBox(face, 120, 200, 100, 200, Rgb { 100, 64, 30 });
        for (int rung = 0; rung < 6; ++rung)
            FillScreenBox(face, 130, 215 + 32 * rung, 80, 8, Rgb { 170, 120, 60 });
    }
    return PanoramaAround(face, field, name);
}

// Spw\Clone_ma<letter>.spw: the clone's marker on its map cell, a cyan square of
// 24 x 24 pixels (face pixels; 32 on the screen) on face 0.
kit::Bytes CloneMarker(int x, int y)
{
    kit::SpriteImage image(24, 24, 2, kit::Rgb555(4, 31, 31));
    for (int i = 8; i < 16; ++i)
        for (int j = 8; j < 16; ++j)
            image.At(i, j) = kit::Rgb555(2, 10, 14);
    std::vector<std::array<kit::Bytes, 6>> steps(1);
    const int left = int(FaceX(kCloneMapX + kCell * x + 4)), top = int(FaceY(kMapY + kCell * (3 - y) + 4));
    steps[0][0] = kit::RawFrame(image, {}, -left, -top);
    return kit::SpwFile(0x80, steps);
}

// Spw\Trappe.spw and Spw\TrappeOuverte.spw: the gallery's trapdoor on the floor
// ahead, left of the view's centre: drawn 30 x 18 pixels at 90, 166 of a face of
// 256 pixels and enlarged three times onto the gallery's faces of 768 (90 x 54
// at 270, 498): shut, oak planks in an iron frame; open, a black hole in the
// frame.
kit::Bytes Trapdoor(bool open)
{
    constexpr int kLeft = 90, kTop = 166, kWidth = 30, kHeight = 18, kDrawnFace = 256;
    kit::SpriteImage image(kWidth, kHeight, 2, kit::Rgb555(6, 6, 7));
    for (int y = 2; y < kHeight - 2; ++y)
        for (int x = 2; x < kWidth - 2; ++x)
            image.At(x, y) = open ? kit::Rgb555(1, 1, 1) : (x / 6) % 2 ? kit::Rgb555(20, 12, 5) : kit::Rgb555(16, 9, 3);
    std::vector<std::array<kit::Bytes, 6>> steps(1);
    steps[0][0] = kit::FaceFrame(image, kLeft, kTop, kDrawnFace, kPanoramaFace);
    return kit::SpwFile(0x80, steps);
}

// Vid\Cine_33.zar, the fall: a second at 10 frames a second, 320 x 240, the
// tile's floor rising away into black.
kit::Bytes FallMovie()
{
    kit::ZarMovie movie;
    movie.width = 320;
    movie.height = 240;
    movie.period = 20; // 1/10 s
    std::vector<std::vector<uint8_t>> pictures;
    for (uint32_t f = 0; f < 10; ++f) {
        Picture picture(320, 240, Rgb { 8, 6, 10 });
        const uint32_t edge = 120 - 12 * f;
        picture.Fill(0, 0, 320, edge, Rgb { 150, 120, 90 });
        pictures.push_back(picture.rgb);
    }
    AddMpeg4Frames(movie, pictures);
    return movie.Build();
}

// A short sound (22050 Hz mono): `seconds` of a tone at `hertz` fading out.
kit::Bytes Tone(double hertz, double seconds)
{
    const uint32_t rate = 22050;
    std::vector<int16_t> pcm(size_t(rate * seconds));
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(7000.0 * (1.0 - double(i) / double(pcm.size())) * std::sin(2.0 * M_PI * hertz * double(i) / rate));
    return kit::OggFile(rate, 1, pcm);
}

// db\Zezida.db, the decor's frames: the places of the panoramas 8 to 23, all at the origin.
kit::Bytes DecorFrames()
{
    CDbScene frames;
    for (int warp = 8; warp <= 23; ++warp) {
        char name[16];
        std::snprintf(name, sizeof name, "warp%03d", warp);
        CDbNode node;
        node.name = name;
        frames.hierarchy[node.name] = node;
    }
    return KitWriteDb(frames);
}

// The book's lines 1167 to 1170 and their text ids in strings.txt (5410 to 5413);
// their voices are OGG\Livre<line>.ogg.
constexpr int32_t kFirstBookLine = 1167, kFirstBookText = 5410, kBookLines = 4;

} // namespace

std::vector<KitDataFile> LabyFiles()
{
    std::vector<KitDataFile> files = {
        { "Zu6/Zezida8.zu6",
            DoorPanorama(Rgb { 128, 124, 116 }, "ZEZIDA", Rgb { 40, 36, 30 }, Rgb { 240, 200, 60 }, Rgb { 16, 14, 12 }, true) },
        { "Zu6/Zezida23.zu6",
            DoorPanorama(Rgb { 90, 170, 80 }, "SORTIE", Rgb { 20, 60, 20 }, Rgb { 235, 235, 225 }, Rgb { 60, 36, 24 }, false) },
        { "Spw/Trappe.spw", Trapdoor(false) }, { "Spw/TrappeOuverte.spw", Trapdoor(true) },
        { "Vid/Cine_33.zar", FallMovie() }, { "OGG/N_DMaia.ogg", Tone(180.0, 0.3) },
        { "db/Zezida.db", DecorFrames() } };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::string letter(1, char('a' + 4 * y + x));
            files.push_back({ "Spw/Clone_ma" + letter + ".spw", CloneMarker(x, y) });
            if (kMaia[y][x].warp)
                files.push_back({ "Zu6/Zezida" + std::to_string(kMaia[y][x].warp) + ".zu6", TilePanorama(x, y) });
        }
    for (int i = 0; i < kBookLines; ++i)
        files.push_back({ "OGG/Livre" + std::to_string(kFirstBookLine + i) + ".ogg", Tone(300.0 + 40.0 * i, 1.5) });
    return files;
}

std::vector<KitTextIndexRecord> LabyTextIndex()
{
    std::vector<KitTextIndexRecord> records;
    for (int32_t i = 0; i < kBookLines; ++i)
        records.push_back({ kFirstBookText + i, kFirstBookLine + i });
    return records;
}
