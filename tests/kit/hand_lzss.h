// A hand-made LZSS stream whose tokens are worked out bit by bit.
#pragma once

#include "kit/archive_writer.h"

#include <string>

namespace kit {

// "ABC" as three literals, then one match of 17 bytes from ring position 1
// (the first byte written), then the end marker:
//   1 01000001 | 1 01000010 | 1 01000011 | 0 0000000001 1111 | 0 0000000000
// 27 bits of literals; the match runs from bit 4 of the first word into the
// second word, whose 22 free bits after the match hold the end marker.
inline const Bytes kAbcStream = {
    0x14, 0x00, 0x00, 0x00, // length 20
    0x60, 0xA8, 0xD0, 0xA0, // word 0xA0D0A860
    0x00, 0x00, 0xC0, 0x07, // word 0x07C00000
};
inline const std::string kAbcText = "ABCABCABCABCABCABCAB";

} // namespace kit
