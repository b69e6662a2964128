// The zoom puzzles' data, small and plain, for tests and the sample game: a
// sprite per item, a picture and a script that leaves a trace of its calls.
#pragma once

#include "kit/interface_sprites.h"

#include <cstdint>
#include <string>
#include <vector>

// Three frames of 16 x 16 pixels at hot spot (0, 0), every frame one colour of
// its own (frame f: red 2 `colour`, green 31 - 2 `colour`, blue 4 f, in 5-5-5,
// `colour` 0 to 15), with a transparent 4 x 4 hole at (6, 6) in frame 0.
std::vector<uint8_t> KitZoomSprite(uint32_t colour);
// The colour of frame 0 of KitZoomSprite(colour), in 5-5-5.
uint32_t KitZoomSpriteColour(uint32_t colour);

// The script of a module whose table is `table` (its file name in capitals): each
// of Initialize, UnInitialize, Update (the time), SpriteNotify (the name and the
// two flags) and SoundNotify (the name) appends a word to the global text
// `zoomTrace`, as "Initialize TABLE;". With `failing`, Initialize fails.
std::string KitZoomScript(const std::string& table, bool failing = false);
