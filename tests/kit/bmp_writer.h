// BMP pictures for tests: 1, 4, 8 and 24 bits per pixel, bottom-up or top-down
// rows, the colour table full (colours-used 0) or cut to the colours given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct KitBmp {
    int width = 0;
    int height = 0;
    int bitCount = 24;
    // Up to 8 bits: the colour table as 0xRRGGBB, and each pixel its index.
    // 24 bits: each pixel 0xRRGGBB. Pixels row by row from the top.
    std::vector<uint32_t> colours;
    std::vector<uint32_t> pixels;
    bool topDown = false;
    // true: colours-used 0 and a table of 2^bitCount entries (the rest black);
    // false: colours-used is the size of `colours`.
    bool fullTable = true;
};

// A device-independent bitmap as a bitmap resource holds it: information
// header, colour table, rows.
std::vector<uint8_t> KitBmpDib(const KitBmp& bmp);
// The same with the 14-byte file header before it: a .bmp file.
std::vector<uint8_t> KitBmpFile(const KitBmp& bmp);
bool KitWriteBmp(const std::string& path, const KitBmp& bmp);
