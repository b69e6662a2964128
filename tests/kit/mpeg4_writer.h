// MPEG-4 movie frames made at test time with xvidcore's encoder, from 32-bit
// pictures (blue, green, red, unused bytes): the first frame carries the
// stream's header and is a key frame, the others follow as the encoder codes
// them (no bidirectional frames, so one frame in, one frame out).
#pragma once

#include <cstdint>
#include <vector>

namespace kit {

// One picture per frame, each width x height x 4 bytes. Quantiser 2 (close to the pictures).
std::vector<std::vector<uint8_t>> EncodeMpeg4(
    const std::vector<std::vector<uint8_t>>& pictures, int width, int height, int quantiser = 2);

// Vertical colour bars over the width, in this order: white, yellow, cyan,
// green, magenta, red, blue, black; `shift` moves them right by that many
// pixels (so that frames differ).
std::vector<uint8_t> ColourBars(int width, int height, int shift = 0);
// The bar's colour (0x00rrggbb) at column x.
uint32_t ColourBarAt(int width, int x, int shift = 0);

// A picture with the make-up of a photograph, in the same layout: broad soft
// shapes of colour with detail at every scale down to single pixels (value
// noise over six octaves, a light falling across it, grain), so that a frame
// codes to about what a photograph does, many times a picture of flat bars.
// `pan` moves the scene left by that many pixels (a few: frames of a slow pan;
// the width: another picture); the same arguments give the same picture.
std::vector<uint8_t> PhotoLike(int width, int height, int pan = 0);

} // namespace kit
