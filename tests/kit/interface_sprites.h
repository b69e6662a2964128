// The in-game interface's sprite files, small and plain, for tests and the sample
// game: the tool bar (a file per display mode), its buttons, the magnifying glass
// and its cursor, the zoom zone and its frieze, the gauges and their levels, and
// the eight spells' five sprites each; the help's button, panel, turning and
// closing buttons, and the picture of its second page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct KitDataFile {
    std::string name; // under the data folder, with slashes ("Spr/I_Loupe.spr")
    std::vector<uint8_t> bytes;
};

// Every sprite one frame of 16 x 16 pixels but: the tool bar 48 x 16, one picture
// in both display modes' files, the scroll buttons 40 x 12, the zoom zone's circle
// 160 x 120, the gauges 16 x 200 and their levels 16 x 240 (one colour each);
// the information zone's background 24 x 24 of pure green, its particles a white
// ring of 16 x 16 (transparent within two pixels of the edge) in three frames, its
// transfer animations three frames; the spells' H, M, L1 and L2 sprites four
// frames (frame f of red 31 - 4 f, green 24, blue 4, 10, 16 and 22 by state, where
// the still icon is 31, 24, 8); the help's panel 480 x 360 (a tenth of a page,
// a title's box on the puzzle box's help, is then taller than a line of the
// game's text font, so a title after a paragraph's blank line shows) and its
// picture a JPEG of 32 x 24. Hot spots at (0, 0), but for the sprite files named in
// `centred` ("Spr/I_Cercle.spr", "Spr/J_Oeil_H.spr"), which have theirs at their
// centre, where a widget places a sprite or button by.
std::vector<KitDataFile> KitInterfaceSprites(const std::vector<std::string>& centred = {});
