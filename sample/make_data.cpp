// Builds the sample game's data folder from its readable sources: the string
// table from strings.txt, the scripts as they are, the levels from their
// descriptions, the panoramas' labelled faces, the menu's pictures, and the
// installed game's archive with its install list, and the in-game interface's
// sprites and text index.
// make_data <sample source folder> <data folder>
#include "kit/archive_writer.h"
#include "kit/coffret_writer.h"
#include "kit/crypte_sprites.h"
#include "kit/db_writer.h"
#include "kit/interface_sprites.h"
#include "kit/jpeg_writer.h"
#include "kit/level_writer.h"
#include "kit/mpeg4_writer.h"
#include "kit/ogg_writer.h"
#include "kit/serpent_board_writer.h"
#include "kit/serpent_sprites.h"
#include "kit/sprite_writer.h"
#include "kit/string_table_writer.h"
#include "kit/text_index_writer.h"
#include "kit/wav_writer.h"
#include "kit/zar_writer.h"
#include "kit/zu6_writer.h"
#include "pictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// A way drawn on the face ahead of a panorama's first view, as its zone in the
// level stands (units of the face at 10 ahead: -10 to 10 across, y downwards): a
// door's dark frame with its handle, or a hollow in the wall (a niche), darker
// inside its frame.
struct DoorFrame {
    float left, top, right, bottom;
    bool hollow = false;
};

// The face a panorama's first view looks at.
constexpr size_t kFaceAhead = 2;

// A panorama whose six faces are each one flat colour, named in block letters
// in their lower part (the centre and the upper part keep the face's colour);
// the face ahead has the ways of `doors` drawn on it.
std::vector<uint8_t> LabelledPanorama(const char* place, uint32_t size, const std::array<Rgb, 6>& colours,
    const std::vector<DoorFrame>& doors = {})
{
    static const char* const kFaces[6] = { "FACE A", "FACE B", "FACE C", "FACE D", "FACE E", "FACE F" };
    std::array<KitZu6Face, 6> faces;
    for (size_t i = 0; i < 6; ++i) {
        Picture face(size, size, colours[i]);
        Rgb ink { uint8_t(colours[i].r / 3), uint8_t(colours[i].g / 3), uint8_t(colours[i].b / 3) };
        uint32_t cell = size / 64;
        for (const DoorFrame& door : i == kFaceAhead ? doors : std::vector<DoorFrame> {}) {
            auto px = [size](float unit) { return uint32_t((unit + 10.0f) * float(size) / 20.0f); };
            const uint32_t x0 = px(door.left), y0 = px(door.top), x1 = px(door.right), y1 = px(door.bottom);
            const uint32_t edge = size / 150;
            if (door.hollow)
                face.Fill(x0, y0, x1 - x0, y1 - y0,
                    Rgb { uint8_t(colours[i].r * 2 / 3), uint8_t(colours[i].g * 2 / 3), uint8_t(colours[i].b * 2 / 3) });
            face.Fill(x0, y0, x1 - x0, edge, ink);
            face.Fill(x0, y1 - edge, x1 - x0, edge, ink);
            face.Fill(x0, y0, edge, y1 - y0, ink);
            face.Fill(x1 - edge, y0, edge, y1 - y0, ink);
            // A door's handle, on the right.
            if (!door.hollow)
                face.Fill(x1 - 4 * edge, (y0 + y1) / 2, 2 * edge, 2 * edge, ink);
        }
        face.Text(place, size / 2, size * 5 / 8, cell, ink);
        face.Text(kFaces[i], size / 2, size * 5 / 8 + 10 * cell, cell, ink);
        faces[i].jpeg = KitEncodeJpeg(face.rgb.data(), size, size, 3, 90);
    }
    return KitWriteZu6(0x20000, uint16_t(size), uint16_t(size), faces);
}

// ---- the menu ---------------------------------------------------------------------

// A cursor: a block of one colour in a dark frame, its hot spot at the top left.
std::vector<uint8_t> Cursor(int width, int height, uint32_t colour)
{
    kit::SpriteImage image(width, height, 2, kit::Rgb555(2, 2, 4));
    for (int y = 1; y < height - 1; ++y)
        for (int x = 1; x < width - 1; ++x)
            image.At(x, y) = colour;
    return kit::SprFile(0x80, { kit::RawFrame(image, {}) });
}

// Jpg\Menu.jpg, the main page's background (800 x 600: a night-blue field, the
// game's name in block letters, a lighter band behind the buttons), and
// Spr\Button.spr, the buttons' face (two frames: at rest, under the cursor), and
// the cursors: Spr\Cursor.spr (white) and Spr\CursorDoor.spr (green, over a door).
bool MakeMenu(const fs::path& common)
{
    Picture background(800, 600, Rgb { 24, 32, 88 });
    background.Text("MORVANE", 400, 60, 10, Rgb { 230, 200, 90 });
    // The band holds the page's two columns of buttons with their captions (the
    // right column's reach x 643), from the row of "Resume" in the game (y 168)
    // to that of "Documentation" (y 536).
    background.Fill(200, 150, 470, 410, Rgb { 48, 64, 140 });
    if (!WriteFile(common / "Jpg" / "Menu.jpg", KitEncodeJpeg(background.rgb.data(), 800, 600, 3, 92)))
        return false;
    kit::SpriteImage rest(48, 32, 2, kit::Rgb555(28, 22, 6));
    kit::SpriteImage over(48, 32, 2, kit::Rgb555(31, 31, 12));
    return WriteFile(common / "Spr" / "Button.spr", kit::SprFile(0x80, { kit::RawFrame(rest, {}), kit::RawFrame(over, {}) }))
        && WriteFile(common / "Spr" / "Cursor.spr", Cursor(12, 16, kit::Rgb555(31, 31, 31)))
        && WriteFile(common / "Spr" / "CursorDoor.spr", Cursor(16, 16, kit::Rgb555(8, 31, 8)));
}

// ---- the documentation base -------------------------------------------------------

// A cartouche of the documentation screen: six frames of one band, frame 0 at rest
// and frame k (1 to 5) with its k-th fifth lit; its hot spot at its centre.
std::vector<uint8_t> Cartouche(int width, int height, uint32_t rest, uint32_t lit)
{
    return kit::TabStrip(width, height, 5, rest, lit, width / 2, height / 2);
}

// A button face of three frames: at rest, under the cursor, inactive; its hot spot
// at the centre when a widget places it.
std::vector<uint8_t> Face(int width, int height, uint32_t rest, uint32_t over, bool centred)
{
    const int hotX = centred ? width / 2 : 0, hotY = centred ? height / 2 : 0;
    return kit::SprFile(0x80, { kit::RawFrame(kit::SpriteImage(width, height, 2, rest), {}, hotX, hotY),
        kit::RawFrame(kit::SpriteImage(width, height, 2, over), {}, hotX, hotY),
        kit::RawFrame(kit::SpriteImage(width, height, 2, kit::Rgb555(10, 10, 10)), {}, hotX, hotY) });
}

// The documentation screen's pictures: Jpg\I_Fond_BaseDoc.jpg (800 x 600, a brown
// desk with a lighter page for the card and a frame for its picture), the cards'
// pictures Jpg\Doc_Hall.jpg (red, "HALL") and Jpg\Doc_Clock.jpg (blue, "CLOCK"),
// both 240 x 180; the cartouches of the two bars (800 x 48 and 800 x 45), the
// pop-up (165 x 333) and the exit button (40 x 24 on 800 x 600), which widgets place
// by their centre, and Back and To (64 x 24 on 640 x 480), placed by their corner.
bool MakeDocs(const fs::path& common)
{
    Picture desk(800, 600, Rgb { 70, 52, 30 });
    desk.Fill(30, 150, 340, 340, Rgb { 96, 76, 48 });
    desk.Fill(440, 150, 320, 330, Rgb { 96, 76, 48 });
    desk.Text("DOCUMENTATION", 400, 540, 4, Rgb { 120, 96, 60 });
    Picture hall(240, 180, Rgb { 200, 56, 40 });
    hall.Text("HALL", 120, 110, 6, Rgb { 240, 230, 200 });
    Picture clock(240, 180, Rgb { 40, 80, 200 });
    clock.Text("CLOCK", 120, 110, 6, Rgb { 240, 230, 200 });
    return WriteFile(common / "Jpg" / "I_Fond_BaseDoc.jpg", KitEncodeJpeg(desk.rgb.data(), 800, 600, 3, 92))
        && WriteFile(common / "Jpg" / "Doc_Hall.jpg", KitEncodeJpeg(hall.rgb.data(), 240, 180, 3, 92))
        && WriteFile(common / "Jpg" / "Doc_Clock.jpg", KitEncodeJpeg(clock.rgb.data(), 240, 180, 3, 92))
        && WriteFile(common / "Spr" / "I_BD_Cartouche_Titre.SPR",
            Cartouche(800, 48, kit::Rgb555(12, 8, 4), kit::Rgb555(20, 14, 6)))
        && WriteFile(common / "Spr" / "I_BD_Cartouche_Ss_Titre.SPR",
            Cartouche(800, 45, kit::Rgb555(9, 6, 3), kit::Rgb555(16, 11, 5)))
        && WriteFile(common / "Spr" / "I_BD_popup.spr",
            kit::SprFile(0x80, { kit::RawFrame(kit::SpriteImage(165, 333, 2, kit::Rgb555(6, 4, 2)), {}, 82, 166) }))
        && WriteFile(common / "Spr" / "I_Save_retour.SPR",
            Face(40, 24, kit::Rgb555(28, 22, 6), kit::Rgb555(31, 31, 12), true))
        && WriteFile(common / "Spr" / "I_BD_Bouton_back.SPR",
            Face(64, 24, kit::Rgb555(6, 22, 28), kit::Rgb555(12, 31, 31), false))
        && WriteFile(common / "Spr" / "I_BD_Bouton_To.SPR",
            Face(64, 24, kit::Rgb555(6, 22, 28), kit::Rgb555(12, 31, 31), false));
}

// ---- the options ----------------------------------------------------------------

// The options menu's pictures: Jpg\I_Options.jpg (320 x 200, a slate panel with
// "OPTIONS" at its top, the back button's place at the bottom) and the volume
// bar's three layers (300 x 16 on 800 x 600, placed by their centre):
// Spr\I_Volume_Rail.SPR, the groove the mouse drags in, Spr\I_Volume_Bar.SPR,
// the whole bar dimmed, and Spr\I_Volume.SPR, the bar lit as far as the volume goes.
bool MakeOptions(const fs::path& common)
{
    Picture panel(320, 200, Rgb { 52, 60, 76 });
    panel.Fill(10, 10, 300, 180, Rgb { 70, 80, 100 });
    panel.Text("OPTIONS", 160, 40, 4, Rgb { 230, 200, 90 });
    // The back button's place, lit by its sprite under the cursor.
    panel.Fill(140, 158, 40, 24, Rgb { 40, 44, 56 });
    auto bar = [](uint32_t colour) {
        return kit::SprFile(0x80, { kit::RawFrame(kit::SpriteImage(300, 16, 2, colour), {}, 150, 8) });
    };
    return WriteFile(common / "Jpg" / "I_Options.jpg", KitEncodeJpeg(panel.rgb.data(), 320, 200, 3, 92))
        && WriteFile(common / "Spr" / "I_Volume_Rail.SPR", bar(kit::Rgb555(6, 6, 8)))
        && WriteFile(common / "Spr" / "I_Volume_Bar.SPR", bar(kit::Rgb555(8, 14, 8)))
        && WriteFile(common / "Spr" / "I_Volume.SPR", bar(kit::Rgb555(10, 31, 10)));
}

// ---- the journal -------------------------------------------------------------------

// The journal's pages Jpg\I_Journal_01.jpg to _12.jpg (800 x 600, an open book: a
// page on the left for the news and the buttons, on the right "NOUVELLES" and one mark per
// page up to the page's number) and its buttons on 640 x 480: back and forward
// (22 x 17), first and last page (28 x 17), placed by their centre.
bool MakeJournal(const fs::path& common)
{
    for (int page = 1; page <= 12; ++page) {
        Picture book(800, 600, Rgb { 60, 36, 24 });
        // The left page reaches past the buttons at its foot (to x 423), the
        // spine lies beyond them.
        book.Fill(40, 10, 386, 470, Rgb { 84, 62, 40 });
        book.Fill(446, 10, 334, 470, Rgb { 96, 72, 46 });
        book.Text("NOUVELLES", 600, 100, 5, Rgb { 200, 170, 110 });
        for (int mark = 0; mark < page; ++mark)
            book.Fill(uint32_t(450 + 26 * mark), 300, 16, 40, Rgb { 200, 170, 110 });
        char name[32];
        std::snprintf(name, sizeof name, "I_Journal_%02d.jpg", page);
        if (!WriteFile(common / "Jpg" / name, KitEncodeJpeg(book.rgb.data(), 800, 600, 3, 92)))
            return false;
    }
    const uint32_t rest = kit::Rgb555(20, 12, 4), over = kit::Rgb555(31, 24, 8);
    return WriteFile(common / "Spr" / "J_J_G.SPR", Face(22, 17, rest, over, true))
        && WriteFile(common / "Spr" / "J_J_D.SPR", Face(22, 17, rest, over, true))
        && WriteFile(common / "Spr" / "J_J_G_Debut.SPR", Face(28, 17, rest, over, true))
        && WriteFile(common / "Spr" / "J_J_D_Debut.SPR", Face(28, 17, rest, over, true));
}

// A fifth of a second of a tone gliding from one pitch to another and fading out,
// 22050 Hz, 16-bit mono.
std::vector<uint8_t> ToneWav(double from, double to)
{
    const uint32_t soundRate = 22050, samples = soundRate / 5;
    std::vector<uint8_t> pcm(size_t(samples) * 2);
    double phase = 0;
    for (uint32_t i = 0; i < samples; ++i) {
        phase += 2 * M_PI * (from + (to - from) * i / samples) / soundRate;
        const int16_t v = int16_t(8000 * std::sin(phase) * (1.0 - double(i) / samples));
        pcm[size_t(i) * 2] = uint8_t(v & 0xFF);
        pcm[size_t(i) * 2 + 1] = uint8_t((v >> 8) & 0xFF);
    }
    return kit::WavFile(soundRate, 16, 1, pcm);
}

// ---- the serpent puzzle -----------------------------------------------------------

// Scp\serpent.ini, the board (a four-cell serpent along the top row, Maia in the
// far corner, a search of three plies), and OGG\M_Serpent1.ogg, the puzzle's
// music: two seconds of a 330 Hz tone (22050 Hz mono), which the puzzle repeats.
// Its screen: Jpg\P_Fond_Serpent.jpg (800 x 600, a moss field, the board's place a
// darker green with "SERPENT" above it), the sprites of the board, its pieces and
// pages (plain squares, kit/serpent_sprites.h), and the help's pictures
// (64 x 48, one shade each), nine of them; the moves' sounds under Wav\.
bool MakeSerpent(const fs::path& common)
{
    Picture field(800, 600, Rgb { 60, 80, 40 });
    field.Fill(133, 114, 552, 368, Rgb { 30, 50, 24 });
    field.Text("SERPENT", 400, 50, 6, Rgb { 230, 200, 90 });
    if (!WriteFile(common / "Jpg" / "P_Fond_Serpent.jpg", KitEncodeJpeg(field.rgb.data(), 800, 600, 3, 92)))
        return false;
    // Maia's piece, the board's squares, the help's and tips' pages, the help's
    // picture of Maia and the serpent and every button of the screen and its pages
    // stand in widgets, which place a sprite by its hot spot at their centre (a page
    // set at its bottom stands it there only so: a corner hot spot would draw it half
    // below the page, over the close button). The serpent's own pieces are placed by
    // their corner.
    std::vector<std::string> centred = { "Spr/P_Maia_sb.spr", "Spr/P_Maia_spell.spr", "Spr/P_Maia_hit.spr",
        "Spr/P_PS_fond_aide.spr", "Spr/P_PS_fond_tips.spr", "Spr/I_PS_Aide.SPR", "Spr/I_PS_Restart.SPR",
        "Spr/P_PS_curseurD.spr", "Spr/P_PS_curseurG.spr", "Spr/P_PS_Quitter.SPR", "Spr/P_PS_image_maia_serpent.SPR" };
    for (int i = 0; i < 24; ++i)
        centred.push_back("Spr/P_case" + std::to_string(i / 6 + 1) + char('A' + i % 6) + ".spr");
    for (const KitDataFile& file : KitSerpentSprites(centred))
        // The exit button's face is the gallery's (MakeBonus writes it).
        if (file.name != "Spr/I_PS_Quitter.SPR" && !WriteFile(common / file.name, file.bytes))
            return false;
    // The moves' sounds (22050 Hz, 16-bit mono, a fifth of a second each): a low
    // step for the serpent, a higher one for Maia, a rising tone for a spell and a
    // falling one for a cancelled mark.
    const struct {
        const char* name;
        double from, to;
    } moves[] = { { "N_DepSerp", 180, 180 }, { "N_DepMaia", 360, 360 }, { "N_Sort", 500, 900 },
        { "N_SortCont", 900, 400 } };
    for (const auto& move : moves)
        if (!WriteFile(common / "Wav" / (std::string(move.name) + ".wav"), ToneWav(move.from, move.to)))
            return false;
    uint8_t shade = 60;
    for (const char* help : { "curseur_deplacement", "maia_deplacement", "serpent_deplacement", "curseur_sort",
             "maia_sort", "serpent_sort", "case_bleu", "case_rouge", "case_orange" }) {
        Picture picture(64, 48, Rgb { shade, 90, 60 });
        shade = uint8_t(shade + 20);
        if (!WriteFile(common / "Jpg" / (std::string("I_ps_aide_") + help + ".jpg"),
                KitEncodeJpeg(picture.rgb.data(), 64, 48, 3, 92)))
            return false;
    }
    const KitSerpentBoard board = KitSampleSerpentBoard();
    const uint32_t rate = 22050;
    std::vector<int16_t> tone(size_t(rate) * 2);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(9000 * std::sin(2 * M_PI * 330 * double(i) / rate));
    return WriteFile(common / "Scp" / "serpent.ini", KitWriteSerpentBoard(board))
        && WriteFile(common / "OGG" / "M_Serpent1.ogg", kit::OggFile(rate, 1, tone));
}

// ---- the crypt ----------------------------------------------------------------------

// A sprite frame of `picture`, its pixels of colour `clear` left transparent, its
// hot spot at (hotX, hotY).
kit::Bytes PictureFrame(const Picture& picture, Rgb clear, int hotX = 0, int hotY = 0)
{
    kit::SpriteImage image(int(picture.width), int(picture.height), 2, 0);
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x) {
            const uint8_t* p = &picture.rgb[(size_t(y) * picture.width + x) * 3];
            if (p[0] != clear.r || p[1] != clear.g || p[2] != clear.b)
                image.At(int(x), int(y)) = kit::Rgb555(p[0] >> 3, p[1] >> 3, p[2] >> 3);
        }
    return kit::RawFrame(image, {}, hotX, hotY);
}

// The crypt's wall. Jpg\P_CrypteFond.jpg is the stone alone (800 x 600, grey
// courses): the load-game screen shows it too. What is the crypt's own stands in
// Spr\P_anim_Start.spr, which the crypt draws over its wall, tiles and tool bar
// from the moment the seal lies in its hollow (in the sample, from its start):
// one frame of the whole screen, clear but for "CRYPTE" above the tiles, the frame
// of their panel, the two carved eyes at the top and the two iron bars at the
// bottom where their widgets take presses (32 x 24 each; the sprites of those
// widgets show only once pressed), and the way out: the wall's edges outside its
// centred area of 0.9 x 0.9 (left of x 40, right of x 760, above y 30, below y 570)
// leave the crypt. The picture shows that way out wherever it acts: a dark band
// down each side edge, the screen's whole height, with its arrow and "SORTIE", and
// one along the top and one along the bottom between them. Its other
// sprites are plain squares (kit/crypte_sprites.h); its sounds under Wav\: a
// rising step for each eye and bar, a low tone for the seal.
bool MakeCrypte(const fs::path& common)
{
    const Rgb stone { 70, 64, 56 };
    Picture wall(800, 600, stone);
    // Courses of stone, every 64 rows, their joints staggered.
    for (uint32_t course = 0; course < 10; ++course) {
        const uint32_t top = 20 + 64 * course;
        wall.Fill(0, top, 800, 2, Rgb { 60, 55, 48 });
        for (uint32_t x = (course % 2) * 80 + 40; x < 800; x += 160)
            wall.Fill(x, top, 2, 64, Rgb { 60, 55, 48 });
    }
    if (!WriteFile(common / "Jpg" / "P_CrypteFond.jpg", KitEncodeJpeg(wall.rgb.data(), 800, 600, 3, 92)))
        return false;

    const Rgb clear { 0, 0, 0 };
    Picture carvings(800, 600, clear);
    carvings.Text("CRYPTE", 400, 120, 6, Rgb { 220, 200, 150 });
    // The tiles' panel: its frame, around the places the tiles are drawn in.
    const Rgb rim { 100, 92, 80 };
    carvings.Fill(96, 236, 388, 4, rim);
    carvings.Fill(96, 370, 388, 4, rim);
    carvings.Fill(96, 236, 4, 138, rim);
    carvings.Fill(480, 236, 4, 138, rim);
    // The places of the widgets OEILGAUCHE, OEILDROIT, BARREGAUCHE and BARREDROITE.
    const struct {
        uint32_t x, y;
        bool eye;
    } presses[] = { { 179, 58, true }, { 566, 54, true }, { 165, 437, false }, { 498, 439, false } };
    for (const auto& p : presses) {
        if (p.eye) {
            // A pale almond of stone with a dark pupil.
            carvings.Fill(p.x + 2, p.y + 6, 28, 12, Rgb { 40, 36, 30 });
            carvings.Fill(p.x + 4, p.y + 8, 24, 8, Rgb { 200, 190, 160 });
            carvings.Fill(p.x + 13, p.y + 8, 6, 8, Rgb { 20, 20, 24 });
        } else {
            // A rusty iron bar held by two studs.
            carvings.Fill(p.x + 1, p.y + 8, 30, 8, Rgb { 150, 80, 40 });
            carvings.Fill(p.x + 2, p.y + 5, 4, 14, Rgb { 40, 36, 30 });
            carvings.Fill(p.x + 26, p.y + 5, 4, 14, Rgb { 40, 36, 30 });
        }
    }
    // The way out, drawn wherever it acts: a dark band down each side edge (left of
    // x 40, right of x 760), its arrow pointing out and "SORTIE", and a narrow one
    // along the top (above y 30) and the bottom (below y 570) between them.
    const Rgb band { 24, 20, 16 }, sign { 240, 210, 40 };
    carvings.Fill(40, 0, 720, 30, band);
    carvings.Fill(40, 570, 720, 30, band);
    for (const bool left : { true, false }) {
        const uint32_t x0 = left ? 0 : 760, centre = x0 + 20;
        carvings.Fill(x0, 0, 40, 600, band);
        for (uint32_t row = 0; row < 12; ++row) {
            const uint32_t reach = row < 6 ? row : 11 - row;
            carvings.Fill(left ? centre - 1 - reach : centre - 2 + reach, 134 + 2 * row, 3, 2, sign);
        }
        uint32_t y = 176;
        for (const char letter : std::string("SORTIE")) {
            carvings.Text(std::string(1, letter), centre + 1, y, 3, sign);
            y += 36;
        }
    }
    if (!WriteFile(common / "Spr" / "P_anim_Start.spr", kit::SprFile(0x80, { PictureFrame(carvings, clear) })))
        return false;
    // The eyes and bars show in the widgets that take their presses, by their centre.
    for (const KitDataFile& file : KitCrypteFiles(true))
        if (file.name != "Jpg/P_CrypteFond.jpg" && file.name != "Spr/P_anim_Start.spr"
            && !WriteFile(common / file.name, file.bytes))
            return false;
    const struct {
        const char* name;
        double from, to;
    } sounds[] = { { "N_Bouton1", 300, 340 }, { "N_Bouton2", 340, 380 }, { "N_Bouton3", 380, 420 },
        { "N_Bouton4", 420, 460 }, { "N_Sceau", 150, 120 } };
    for (const auto& sound : sounds)
        if (!WriteFile(common / "Wav" / (std::string(sound.name) + ".wav"), ToneWav(sound.from, sound.to)))
            return false;
    return true;
}

// ---- the puzzle box ---------------------------------------------------------------

// Scp\coffret.ini, wheels 1 and 2 a quarter from home with every notch open (in,
// in, turn, out, turn opens the box); the box's scene and screen are MakeBox's.
bool MakeCoffret(const fs::path& common)
{
    return WriteFile(common / "Scp" / "coffret.ini", KitWriteCoffret(std::string("OO____")));
}

// ---- the opening movie ------------------------------------------------------------

// Vid\\Intro.zar, played when the game starts: 2 s at 10 frames a second, 320 x 240
// MPEG-4 frames of a dusk-green field with the game's name whose band of light
// sweeps down, and an Ogg Vorbis soundtrack, a 440 Hz tone (22050 Hz mono) that
// swells in and fades out; its subtitles, Vid\\Intro.srt, say one line from
// 0.2 s to 1.8 s.
std::vector<uint8_t> OpeningMovie()
{
    const uint32_t width = 320, height = 240, frames = 20, rate = 22050;
    kit::ZarMovie movie;
    movie.width = uint16_t(width);
    movie.height = uint16_t(height);
    movie.period = 20; // 1/10 s
    movie.audio = 1;
    std::vector<std::vector<uint8_t>> pictures;
    for (uint32_t f = 0; f < frames; ++f) {
        Picture picture(width, height, Rgb { 20, 110, 96 });
        picture.Fill(0, f * height / frames, width, height / frames, Rgb { 60, 170, 150 });
        picture.Text("MORVANE", width / 2, 60, 5, Rgb { 236, 220, 150 });
        pictures.push_back(picture.rgb);
    }
    AddMpeg4Frames(movie, pictures);
    std::vector<int16_t> tone(size_t(rate) * frames / 10);
    for (size_t i = 0; i < tone.size(); ++i) {
        double t = double(i) / rate;
        double envelope = std::min({ 1.0, t / 0.1, (double(tone.size()) / rate - t) / 0.2 });
        tone[i] = int16_t(12000 * envelope * std::sin(2 * M_PI * 440 * t));
    }
    kit::ZarLayOgg(movie, kit::OggFile(rate, 1, tone), rate / 10);
    return movie.Build();
}

// The opening movie and its subtitles; the galleries find the subtitles of a
// movie in Txt, by the movie's name.
bool MakeMovie(const fs::path& common)
{
    std::string subtitles = kit::SubRipFile({ { 0.2, 1.8, "Long ago, the manor..." } });
    const std::vector<uint8_t> srt(subtitles.begin(), subtitles.end());
    return WriteFile(common / "Vid" / "Intro.zar", OpeningMovie()) && WriteFile(common / "Vid" / "Intro.srt", srt)
        && WriteFile(common / "Txt" / "Intro.srt", srt);
}

// ---- the profile screen ---------------------------------------------------------

// A logo of the profile screen: a second at 10 frames a second, 320 x 240 MPEG-4
// frames of a plain field with a name at the top that brightens, without sound.
std::vector<uint8_t> LogoMovie(const char* name, Rgb field)
{
    const uint32_t width = 320, height = 240, frames = 10;
    kit::ZarMovie movie;
    movie.width = uint16_t(width);
    movie.height = uint16_t(height);
    movie.period = 20; // 1/10 s
    std::vector<std::vector<uint8_t>> pictures;
    for (uint32_t f = 0; f < frames; ++f) {
        Picture picture(width, height, field);
        const uint8_t light = uint8_t(120 + 12 * f);
        picture.Text(name, width / 2, 30, 5, Rgb { light, light, light });
        pictures.push_back(picture.rgb);
    }
    AddMpeg4Frames(movie, pictures);
    return movie.Build();
}

// The profile screen: its two logos, Vid\vmo.zar (a wine field) and Vid\lumvex.zar
// (a teal one); its picture, Jpg\I_mj_fond_01.jpg (800 x 600, a slate field with
// five parchment bars where the player slots stand, 266 x 50 from 267, 126 and
// every 60 rows); the focus sprite that stands on a slot under the mouse,
// spr\I_focus_on_demarrage.SPR (266 x 50 by its centre: a gold frame, lit when
// pressed); and the interface music, OGG\M_interface.ogg, four seconds of a soft
// 550 Hz tone (22050 Hz mono, below a twentieth of full scale) that loops.
bool MakeProfiles(const fs::path& common)
{
    Picture field(800, 600, Rgb { 44, 52, 64 });
    field.Text("PROFILS", 400, 50, 6, Rgb { 200, 190, 150 });
    for (uint32_t i = 0; i < 5; ++i)
        field.Fill(267, 126 + 60 * i, 266, 50, Rgb { 220, 200, 150 });
    auto frame = [](uint32_t gold) {
        kit::SpriteImage image(266, 50, 2, 0);
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 266; ++x)
                if (x < 3 || y < 3 || x >= 263 || y >= 47)
                    image.At(x, y) = gold;
        return kit::RawFrame(image, {}, 133, 25);
    };
    const uint32_t rate = 22050;
    std::vector<int16_t> tone(size_t(rate) * 4);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(1200 * std::sin(2 * M_PI * 550 * double(i) / rate));
    return WriteFile(common / "Vid" / "vmo.zar", LogoMovie("VMO", Rgb { 90, 30, 50 }))
        && WriteFile(common / "Vid" / "lumvex.zar", LogoMovie("LUMVEX", Rgb { 20, 90, 100 }))
        && WriteFile(common / "Jpg" / "I_mj_fond_01.jpg", KitEncodeJpeg(field.rgb.data(), 800, 600, 3, 92))
        && WriteFile(common / "Spr" / "I_focus_on_demarrage.SPR",
            kit::SprFile(0x80, { frame(kit::Rgb555(28, 22, 6)), frame(kit::Rgb555(31, 31, 16)) }))
        && WriteFile(common / "OGG" / "M_interface.ogg", kit::OggFile(rate, 1, tone));
}

// ---- the credits and the gallery ----------------------------------------------------

// The credits: Jpg\I_Fond_Credits.jpg (800 x 600, a plum field with a lighter
// stage where the text rises), the fades above and below it (Spr\I_Credits_Up.SPR
// 400 x 40 and Spr\I_Credits_Down.SPR 410 x 40, near black), and the movie in
// its window, Vid\Hall of fame.zar (the opening movie again).
// The gallery: its backdrop, Jpg\I_Fond_Galerie.jpg (800 x 600, a dark green
// wall with a lighter mat in each of the nine places of its grid of thumbnails,
// 199 x 150 from 77, 20 and every 224 across and 169 down, "GALERIE" below them
// and a dark recess around the exit's place, 380 to 420 and 555 to 595); its
// thumbnails, Jpg\T_Hall.jpg (red), Jpg\T_Movie.jpg (green) and Jpg\T_Music.jpg
// (blue), 192 x 144, drawn on their mats, and its exit (40 x 40); its page
// buttons are the journal's.
bool MakeBonus(const fs::path& common)
{
    Picture gallery(800, 600, Rgb { 28, 44, 36 });
    for (uint32_t i = 0; i < 9; ++i)
        gallery.Fill(77 + 224 * (i % 3), 20 + 169 * (i / 3), 199, 150, Rgb { 52, 74, 62 });
    gallery.Text("GALERIE", 400, 516, 4, Rgb { 200, 190, 140 });
    gallery.Fill(376, 551, 48, 48, Rgb { 14, 22, 18 });
    if (!WriteFile(common / "Jpg" / "I_Fond_Galerie.jpg", KitEncodeJpeg(gallery.rgb.data(), 800, 600, 3, 92)))
        return false;
    Picture stage(800, 600, Rgb { 60, 24, 56 });
    stage.Fill(100, 40, 600, 310, Rgb { 84, 40, 80 });
    auto band = [](int width, uint32_t colour) {
        return kit::SprFile(0x80, { kit::RawFrame(kit::SpriteImage(width, 40, 2, colour), {}) });
    };
    auto thumbnail = [](Rgb colour, const char* word) {
        Picture picture(192, 144, colour);
        picture.Text(word, 96, 80, 4, Rgb { 240, 230, 200 });
        return KitEncodeJpeg(picture.rgb.data(), 192, 144, 3, 92);
    };
    if (!WriteFile(common / "Jpg" / "I_Fond_Credits.jpg", KitEncodeJpeg(stage.rgb.data(), 800, 600, 3, 92))
        || !WriteFile(common / "Spr" / "I_Credits_Up.SPR", band(400, kit::Rgb555(3, 1, 3)))
        || !WriteFile(common / "Spr" / "I_Credits_Down.SPR", band(410, kit::Rgb555(3, 1, 3)))
        || !WriteFile(common / "Vid" / "Hall of fame.zar", OpeningMovie())
        || !WriteFile(common / "Jpg" / "T_Hall.jpg", thumbnail(Rgb { 200, 56, 40 }, "HALL"))
        || !WriteFile(common / "Jpg" / "T_Movie.jpg", thumbnail(Rgb { 20, 110, 96 }, "FILM"))
        || !WriteFile(common / "Jpg" / "T_Music.jpg", thumbnail(Rgb { 40, 80, 200 }, "MUSIC")))
        return false;
    // The exits' face, placed by its centre: as large as the gallery's exit widget
    // (0.05 x 0.0667 of the screen), so that a press on it is one on the widget.
    return WriteFile(common / "Spr" / "I_ps_quitter.SPR", Face(40, 40, kit::Rgb555(28, 6, 6), kit::Rgb555(31, 12, 12), true));
}

// The in-game interface: its sprites (its furniture starts hidden) and the text
// index of the dialogue lines, Txt\miraseIII.idx: line 1 says the welcome, line 2
// the game's name, line 3 is the hall clock's (text 3001) whose voice,
// OGG\Horloge.ogg, is a 6 s hum of 220 Hz (22050 Hz mono); lines 50 and 51 are the
// player's comments at the study's locked door (texts 5002 and 5003, voice
// OGG\Porte.ogg), line 52 at its barred door (text 5600, the same voice); then
// the lines given.
bool MakeInterface(const fs::path& common, const std::vector<KitTextIndexRecord>& more)
{
    // The tool bar, its frieze, its buttons and spells (each state's sprite), the
    // magnifying glass, the zoom zone's frame and the help's page and buttons stand
    // in widgets: hot spots at their centres.
    std::vector<std::string> centred = { "Spr/I_Ailes.spr", "Spr/I_Ailes_soft.spr", "Spr/I_Serpents_01.spr",
        "Spr/I_Serpents_02.spr", "Spr/I_Scroll_Up.SPR", "Spr/I_Scroll_Down.SPR", "Spr/I_Journal.SPR",
        "Spr/I_Quitter.SPR", "Spr/I_Base_Doc.SPR", "Spr/I_Loupe.spr", "Spr/I_Cercle.spr", "Spr/I_PS_Aide.SPR",
        "Spr/P_PS_fond_aide.spr", "Spr/P_PS_curseurD.spr", "Spr/P_PS_curseurG.spr", "Spr/P_PS_Quitter.SPR" };
    for (const char* spell : { "Oeil", "Vase", "Mouchoir", "Cobra", "Oriflamme", "Abeille", "Filet", "Pluie" })
        for (const char* state : { "", "_H", "_M", "_L1", "_L2" })
            centred.push_back(std::string("Spr/J_") + spell + state + ".spr");
    for (const KitDataFile& file : KitInterfaceSprites(centred))
        if (!WriteFile(common / file.name, file.bytes))
            return false;
    // The zoom zone, shown at the top of the screen while the magnifying glass is in
    // use: the glass's lens, a brass ring of 160 x 120 clear inside, where the object
    // the glass is dropped on shows enlarged.
    kit::SpriteImage lens(160, 120, 2, 0);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const double dx = (x - 79.5) / 80.0, dy = (y - 59.5) / 60.0;
            const double inner = (x - 79.5) / 72.0 * ((x - 79.5) / 72.0) + (y - 59.5) / 52.0 * ((y - 59.5) / 52.0);
            if (dx * dx + dy * dy <= 1.0 && inner > 1.0)
                lens.At(x, y) = kit::Rgb555(28, 22, 6);
        }
    if (!WriteFile(common / "Spr" / "I_Cercle.spr", kit::SprFile(0x80, { kit::RawFrame(lens, {}, 80, 60) })))
        return false;
    const uint32_t rate = 22050;
    std::vector<int16_t> hum(size_t(rate) * 6);
    for (size_t i = 0; i < hum.size(); ++i)
        hum[i] = int16_t(7000 * std::sin(2 * M_PI * 220 * double(i) / rate));
    std::vector<KitTextIndexRecord> lines
        = { { 3, 1 }, { 1, 2 }, { 3001, 3 }, { 5002, 50 }, { 5003, 51 }, { 5600, 52 } };
    lines.insert(lines.end(), more.begin(), more.end());
    int32_t highest = 9;
    for (const KitTextIndexRecord& record : lines)
        highest = std::max(highest, record.line);
    return WriteFile(common / "Txt" / "miraseIII.idx", KitWriteTextIndex(highest, lines))
        && WriteFile(common / "OGG" / "Horloge.ogg", kit::OggFile(rate, 1, hum));
}

// ---- the chapter loading screen ---------------------------------------------------

// The first chapter's loading screen: Jpg\I_Fond_Chapitre1.jpg (800 x 600, a sand
// field with "CHAPITRE I" and a dark groove from x 86 to 728 at the bottom, rows
// 551 to 566) and its bar, Spr\I_Fond_Chapitre1_barre.spr (642 x 16, gold, its hot
// spot at its centre, where its widget places it), which fills the groove as the level loads.
bool MakeLoader(const fs::path& common)
{
    Picture picture(800, 600, Rgb { 150, 120, 70 });
    picture.Text("CHAPITRE I", 400, 220, 8, Rgb { 70, 40, 20 });
    picture.Fill(86, 551, 642, 16, Rgb { 40, 24, 12 });
    return WriteFile(common / "Jpg" / "I_Fond_Chapitre1.jpg", KitEncodeJpeg(picture.rgb.data(), 800, 600, 3, 92))
        && WriteFile(common / "Spr" / "I_Fond_Chapitre1_barre.spr",
            kit::SprFile(0x80, { kit::RawFrame(kit::SpriteImage(642, 16, 2, kit::Rgb555(31, 26, 4)), {}, 321, 8) }));
}

// ---- the installed game -----------------------------------------------------------

// The installed game reads its scripts, levels, texts and sprites from the
// archive cd1\cmn_cmn.bf (disc 1's common archive, copied to the hard disk),
// the scripts and levels LZSS-compressed, and everything else loose from the
// data folders; INS\Install.ins lists it all. The development tree under
// CMN\CMN keeps every file loose, for DEVMODE=1.
bool MakeInstall(const fs::path& data, const fs::path& common)
{
    const struct {
        const char* folder;
        bool compressed;
    } archived[] = { { "Scp", true }, { "Lvl", true }, { "Txt", false }, { "Spr", false } };
    kit::ArchiveWriter archive;
    std::string list = "SetGameVersion(1.0.0)\n"
                       "AddBigFile(\"cmn_cmn.bf\",0,1)\n";
    std::map<std::string, fs::path> files; // by data name, in order
    for (const auto& entry : fs::recursive_directory_iterator(common)) {
        if (!entry.is_regular_file())
            continue;
        std::string name = fs::relative(entry.path(), common).generic_string();
        std::replace(name.begin(), name.end(), '/', '\\');
        files[name] = entry.path();
    }
    for (const auto& [name, host] : files) {
        std::string folder = name.substr(0, name.find('\\'));
        bool inArchive = false;
        for (const auto& a : archived)
            if (folder == a.folder) {
                archive.AddFile(name, kit::ReadHostFile(host.string()), a.compressed);
                inArchive = true;
            }
        if (inArchive)
            list += "AddFile(\"" + name + "\",0,1)\n";
        else
            list += "AddFile(\"" + name + "\",255,0)\n";
    }
    return archive.WriteTo((data / "cd1" / "cmn_cmn.bf").string())
        && WriteFile(common / "INS" / "Install.ins", std::vector<uint8_t>(list.begin(), list.end()));
}

// The hall's pendulum clock, a sprite on the face ahead of the first view:
// Spw/Clock.spw, eight frames of its pendulum swinging from left to right and
// back (16-bit 5-5-5, drawn 56 x 120 at 150, 150 of a face of 512 pixels and
// laid out on the hall's faces of 768: 84 x 180 at 225, 225), and its chime,
// Snd/Chime.wav (22050 Hz, 16-bit mono), a bell of 880 Hz with its overtone
// fading over 0.6 s. The level's sprite line names both.
bool MakeHallClock(const fs::path& common)
{
    constexpr int kWidth = 56, kHeight = 120, kLeft = 150, kTop = 150, kFrames = 8;
    const uint32_t wood = kit::Rgb555(14, 7, 2), dark = kit::Rgb555(4, 2, 1), dial = kit::Rgb555(29, 28, 24),
                   hand = kit::Rgb555(2, 2, 2), brass = kit::Rgb555(31, 25, 6);
    std::vector<std::array<kit::Bytes, 6>> steps(kFrames);
    for (int f = 0; f < kFrames; ++f) {
        kit::SpriteImage image(kWidth, kHeight, 2, wood);
        // The dial at the top, with its two hands.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int dx = x - kWidth / 2, dy = y - 26;
                if (dx * dx + dy * dy <= 20 * 20)
                    image.At(x, y) = dial;
                if ((dx == 0 && dy <= 0 && dy > -16) || (dy == 0 && dx >= 0 && dx < 11))
                    image.At(x, y) = hand;
            }
        // The pendulum's window, its rod and its bob at this frame's angle.
        const double angle = 0.35 * std::sin(2.0 * M_PI * f / kFrames);
        for (int y = 52; y < kHeight - 6; ++y)
            for (int x = 8; x < kWidth - 8; ++x)
                image.At(x, y) = dark;
        const double pivotX = kWidth / 2.0, pivotY = 52.0, length = 48.0;
        for (double r = 0; r <= length; r += 0.5) {
            const int x = int(pivotX + r * std::sin(angle)), y = int(pivotY + r * std::cos(angle));
            image.At(x, y) = brass;
        }
        const double bobX = pivotX + length * std::sin(angle), bobY = pivotY + length * std::cos(angle);
        for (int y = 52; y < kHeight - 6; ++y)
            for (int x = 8; x < kWidth - 8; ++x)
                if ((x - bobX) * (x - bobX) + (y - bobY) * (y - bobY) <= 8 * 8)
                    image.At(x, y) = brass;
        steps[size_t(f)][0] = kit::FaceFrame(image, kLeft, kTop, 512, kPanoramaFace);
    }
    fs::create_directories(common / "Spw");
    if (!WriteFile(common / "Spw" / "Clock.spw", kit::SpwFile(0x80, steps)))
        return false;

    const uint32_t rate = 22050;
    const uint32_t samples = rate * 6 / 10;
    std::vector<uint8_t> pcm(samples * 2, 0);
    for (uint32_t i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        const double bell = std::sin(2.0 * M_PI * 880.0 * t) + 0.4 * std::sin(2.0 * M_PI * 2200.0 * t);
        const int16_t v = int16_t(9000.0 * std::exp(-5.0 * t) * bell);
        pcm[i * 2] = uint8_t(v & 0xFF);
        pcm[i * 2 + 1] = uint8_t((v >> 8) & 0xFF);
    }
    fs::create_directories(common / "Snd");
    return WriteFile(common / "Snd" / "Chime.wav", kit::WavFile(rate, 16, 1, pcm));
}

// The hall's scene databases: db/Hall.db, the decor's frames (the panorama's
// place, "warp001", at the origin), and db/ClcHall.db, the clock's track (its
// entity key "Clc" and the decor's frames name): one animation that holds the
// clock ahead and to the left of the first view, moving a little with its bob
// frame by frame, so that its chime sounds from where it stands.
bool MakeHallDatabases(const fs::path& common)
{
    fs::create_directories(common / "db");
    CDbScene frames;
    CDbNode warp;
    warp.name = "warp001";
    frames.hierarchy[warp.name] = warp;
    if (!WriteFile(common / "db" / "Hall.db", KitWriteDb(frames)))
        return false;
    CDbScene track;
    CDbAnimation swing;
    swing.name = "Swing";
    swing.frameCount = 8;
    for (int32_t f = 0; f <= 8; ++f) {
        const float x = -4.0f + 0.3f * float(std::sin(2.0 * M_PI * f / 8));
        swing.positionKeys.push_back(CDbVectorKey { f, C3DVector(x, 1.5f, 10.0f) });
    }
    track.animations[swing.name] = swing;
    return WriteFile(common / "db" / "ClcHall.db", KitWriteDb(track));
}

// ---- the gallery's niche, seen close -----------------------------------------------

// The zoom puzzle "MemphisNiche": Jpg\P_NicheFond.jpg (800 x 600, grey stone with
// the niche's darker hollow and "NICHE" above it), Spr\P_NicheScorpion.SPR (a
// brown scorpion of 96 x 48 in three frames, its legs stepping, drawn from the
// screen's centre) and Spr\P_NicheInterstice.SPR (a crack of 40 x 160 left of the
// centre, opening over two frames and staying open).
bool MakeNiche(const fs::path& common)
{
    Picture stone(800, 600, Rgb { 120, 116, 104 });
    stone.Fill(200, 120, 400, 360, Rgb { 70, 66, 58 });
    stone.Text("NICHE", 400, 40, 6, Rgb { 230, 220, 190 });
    if (!WriteFile(common / "Jpg" / "P_NicheFond.jpg", KitEncodeJpeg(stone.rgb.data(), 800, 600, 3, 92)))
        return false;
    const uint32_t brown = kit::Rgb555(16, 8, 2);
    std::vector<kit::Bytes> scorpion;
    for (int step = 0; step < 3; ++step) {
        kit::SpriteImage image(96, 48, 2, 0);
        for (int y = 16; y < 32; ++y)
            for (int x = 16; x < 80; ++x)
                image.At(x, y) = brown;
        for (int leg = 0; leg < 4; ++leg)
            for (int y = 4; y < 44; ++y)
                image.At(24 + 14 * leg + 3 * step, y) = brown;
        scorpion.push_back(kit::RawFrame(image, {}));
    }
    std::vector<kit::Bytes> crack;
    for (int open = 1; open <= 2; ++open) {
        kit::SpriteImage image(40, 160, 2, 0);
        for (int y = 0; y < 160; ++y)
            for (int x = 20 - 8 * open; x < 20 + 8 * open; ++x)
                image.At(x, y) = kit::Rgb555(2, 2, 3);
        crack.push_back(kit::RawFrame(image, {}, 160, 120));
    }
    return WriteFile(common / "Spr" / "P_NicheScorpion.SPR", kit::SprFile(0x80, scorpion))
        && WriteFile(common / "Spr" / "P_NicheInterstice.SPR", kit::SprFile(0x80, crack));
}

} // namespace

// The puzzle box's scene, textures and screen (make_box.cpp), each file through `write`.
bool MakeBox(const fs::path& common, bool (*write)(const fs::path&, const std::vector<uint8_t>&));
// The pictures of the save list and of the load-game screen (make_save.cpp).
bool MakeSave(const fs::path& common);
// The documentation base's button of the tool bar (make_profdocs.cpp).
std::vector<KitDataFile> MakeProfDocsFiles();
// The hall's butler (make_talk.cpp): his sprite and voices, and his dialogue lines.
std::vector<KitDataFile> MakeButler();
std::vector<KitTextIndexRecord> ButlerTextIndex();
// The manor's bronze key and the study's door (make_room.cpp).
std::vector<KitDataFile> RoomFiles();
// The hall's table with the serpent's board, and the serpent's lines (make_serpent.cpp).
std::vector<KitDataFile> SerpentFiles();
std::vector<KitTextIndexRecord> SerpentTextIndex();
// The labyrinth under the gallery (make_laby.cpp): its files, and the book's lines for the text index.
std::vector<KitDataFile> LabyFiles();
std::vector<KitTextIndexRecord> LabyTextIndex();

// The dialogue lines of the text index besides the interface's own.
std::vector<KitTextIndexRecord> SampleTextIndex()
{
    std::vector<KitTextIndexRecord> lines = ButlerTextIndex();
    for (const std::vector<KitTextIndexRecord>& more : { SerpentTextIndex(), LabyTextIndex() })
        for (const KitTextIndexRecord& record : more)
            lines.push_back(record);
    return lines;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: make_data <sample folder> <data folder>\n";
        return 2;
    }
    fs::path source = argv[1];
    fs::path common = fs::path(argv[2]) / "CMN" / "CMN";
    fs::create_directories(common / "Txt");
    fs::create_directories(common / "Scp");

    std::ifstream texts(source / "strings.txt", std::ios::binary);
    if (!texts) {
        std::cerr << "make_data: no strings.txt\n";
        return 1;
    }
    std::vector<KitStringRecord> records;
    std::string line;
    while (std::getline(texts, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        size_t bar = line.find('|');
        if (bar == std::string::npos) {
            std::cerr << "make_data: bad line: " << line << "\n";
            return 1;
        }
        KitStringRecord record;
        record.id = uint32_t(std::stoul(line.substr(0, bar)));
        record.text = line.substr(bar + 1);
        // "\\n" in a text is a line break (CR LF).
        for (size_t at = record.text.find("\\n"); at != std::string::npos; at = record.text.find("\\n", at + 2))
            record.text.replace(at, 2, "\r\n");
        // A dialogue line's voice follows a second bar.
        if (size_t voice = record.text.find('|'); voice != std::string::npos) {
            record.sound = record.text.substr(voice + 1);
            record.text.resize(voice);
        }
        records.push_back(record);
    }
    std::vector<uint8_t> table = KitWriteStringTable(records);
    if (!WriteFile(common / "Txt" / "MiraseIII.bin", table))
        return 1;
    // The scripts with their folders (the zoom puzzles' live in folders of their own).
    fs::copy(source / "Scp", common / "Scp", fs::copy_options::recursive | fs::copy_options::overwrite_existing);

    // Levels: each Lvl/<name>.txt becomes Lvl/<name>.lvl.
    fs::create_directories(common / "Lvl");
    for (const auto& entry : fs::directory_iterator(source / "Lvl")) {
        if (entry.path().extension() != ".txt")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<uint8_t> level;
        try {
            level = KitWriteLevel(KitParseLevel(text));
        } catch (const std::exception& e) {
            std::cerr << "make_data: " << entry.path().filename().string() << ": " << e.what() << "\n";
            return 1;
        }
        fs::path file = common / "Lvl" / entry.path().filename().replace_extension(".lvl");
        std::ofstream lvl(file, std::ios::binary);
        lvl.write(reinterpret_cast<const char*>(level.data()), std::streamsize(level.size()));
        if (!lvl)
            return 1;
    }

    // Panoramas: Zu6/Hall.zu6 (warm colours), Zu6/Gallery.zu6 (cold colours) and
    // Zu6/Study.zu6 (olive and oak), each face named, all of 768 pixels a face:
    // the size the cube's face camera is built for, where the sprites fall on
    // the same face pixels in both renderers.
    // The ways on each face ahead, as their zones in Lvl\Manor.txt stand: the hall's
    // door to the gallery, right of the clock (ToGallery); the gallery's niche
    // (Niche) and its door to the study (ToStudy); the study's door back to the
    // gallery (BackToGallery).
    const std::vector<DoorFrame> hallDoors { { -1.7f, -3.3f, 1.7f, 2.2f } };
    const std::vector<DoorFrame> galleryWays { { -6.0f, -1.0f, -4.5f, 1.0f, true }, { 4.0f, -1.0f, 6.0f, 1.0f } };
    const std::vector<DoorFrame> studyDoors { { -6.0f, -1.0f, -4.5f, 1.0f } };
    if (!WriteFile(common / "Zu6" / "Hall.zu6",
            LabelledPanorama("HALL", kPanoramaFace,
                { Rgb { 200, 56, 40 }, Rgb { 224, 160, 32 }, Rgb { 150, 90, 40 }, Rgb { 230, 120, 150 },
                    Rgb { 240, 230, 200 }, Rgb { 90, 50, 30 } },
                hallDoors))
        || !WriteFile(common / "Zu6" / "Gallery.zu6",
            LabelledPanorama("GALLERY", kPanoramaFace,
                { Rgb { 40, 80, 200 }, Rgb { 40, 170, 90 }, Rgb { 110, 60, 170 }, Rgb { 40, 170, 190 },
                    Rgb { 200, 220, 240 }, Rgb { 30, 40, 70 } },
                galleryWays))
        || !WriteFile(common / "Zu6" / "Study.zu6",
            LabelledPanorama("STUDY", kPanoramaFace,
                { Rgb { 70, 110, 60 }, Rgb { 160, 130, 70 }, Rgb { 120, 150, 90 }, Rgb { 90, 70, 50 },
                    Rgb { 220, 210, 170 }, Rgb { 50, 40, 30 } },
                studyDoors)))
        return 1;
    if (!MakeMenu(common) || !MakeDocs(common) || !MakeOptions(common) || !MakeJournal(common))
        return 1;

    // Sounds: Snd/Clock.wav, the hall's ticking clock (22050 Hz, 16-bit mono): a short
    // decaying click every quarter second for one second.
    fs::create_directories(common / "Snd");
    {
        const uint32_t rate = 22050;
        std::vector<uint8_t> pcm(rate * 2, 0);
        for (uint32_t tick = 0; tick < 4; ++tick)
            for (uint32_t i = 0; i < 400; ++i) {
                double level = 12000.0 * (1.0 - i / 400.0) * ((i / 20) % 2 ? 1.0 : -1.0);
                int16_t v = int16_t(level);
                uint32_t at = (tick * rate / 4 + i) * 2;
                pcm[at] = uint8_t(v & 0xFF);
                pcm[at + 1] = uint8_t((v >> 8) & 0xFF);
            }
        std::vector<uint8_t> wav = kit::WavFile(rate, 16, 1, pcm);
        std::ofstream out(common / "Snd" / "Clock.wav", std::ios::binary);
        out.write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
        if (!out)
            return 1;
    }
    if (!MakeHallClock(common) || !MakeHallDatabases(common) || !MakeMovie(common) || !MakeBonus(common) || !MakeInterface(common, SampleTextIndex())
        || !MakeProfiles(common) || !MakeSerpent(common) || !MakeCoffret(common) || !MakeLoader(common)
        || !MakeCrypte(common) || !MakeNiche(common) || !MakeBox(common, WriteFile))
        return 1;
    if (!MakeSave(common))
        return 1;
    for (const std::vector<KitDataFile>& files : { MakeProfDocsFiles(), MakeButler(), RoomFiles(), SerpentFiles(), LabyFiles() })
        for (const KitDataFile& file : files)
            if (!WriteFile(common / file.name, file.bytes))
                return 1;
    return MakeInstall(argv[2], common) ? 0 : 1;
}
