// The serpent puzzle screen's sprite files, small and plain, for tests and the
// sample game: the move cursors, the highlight, the 24 cell marks, Maia, the
// serpent's heads, tails and bodies, the buttons and the help's and tips' pages.
#pragma once

#include "kit/interface_sprites.h"

#include <string>
#include <vector>

// Every sprite 32 x 32 pixels of one colour per frame (frame f of a sprite is its
// colour with red raised by 8 f), hot spot (0, 0): the cell marks four frames
// (none, the serpent's, Maia's, cancelled), the pieces two (the second for the
// hit's blink), the cursors and the highlight one; the buttons 24 x 24 in three
// frames; the help's background 480 x 360 (the size of the interface kit's),
// the tips' 320 x 240. Names as the screen reads them, under
// "Spr/". The files named in `centred` ("Spr/P_Maia_sb.spr") have their hot spot
// at their centre instead, where a widget places a sprite or button by.
std::vector<KitDataFile> KitSerpentSprites(const std::vector<std::string>& centred = {});
