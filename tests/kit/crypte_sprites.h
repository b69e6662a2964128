// The crypt puzzle's picture and sprite files, small and plain, for tests and the
// sample game: the background, the 18 tiles, the eyes and bars, the wall's
// animations and the exit cursor.
#pragma once

#include "kit/interface_sprites.h"

#include <vector>

// The tile sprite's frame n - 1 is tile n: 24 x 24 pixels of one colour, red 8 + n
// and blue 31 - n (5-5-5), a different colour for every tile. The eyes and bars two
// frames of 32 x 24 (the second lighter), the five animations 28 frames and the
// start animation 2 frames of 16 x 16, the exit cursor one of 16 x 16; the
// background a 64 x 48 JPEG picture. Hot spots at (0, 0); with `centredPresses`
// the eyes' and bars' at their centre, where the widgets that take their presses
// place them by, and the animations' where they show on the screen of 800 x 600
// (their items stand at its top left): the four corners' at the corners of the
// tile panel, the bottom one under it, the start animation on the seal.
std::vector<KitDataFile> KitCrypteFiles(bool centredPresses = false);
