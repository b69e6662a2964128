// TGA files for tests, byte by byte: header, image id, colour map and body.
#pragma once

#include "files/Tga.h"

#include <cstdint>
#include <string>
#include <vector>

std::string KitTga(const TgaHeader& header, const std::vector<uint8_t>& id,
    const std::vector<uint8_t>& colourMap, const std::vector<uint8_t>& body);

// Run-length packets for `count` pixels of `bytes` bytes each: runs of two or
// more equal pixels become repeat packets, the rest raw packets.
std::vector<uint8_t> KitTgaRle(const uint8_t* pixels, size_t count, uint32_t bytes);
