/*
 * Lays out an uncompressed bitmap in memory, then optionally puts a file header before it and
 * saves it to disk. Each of the three steps calls the one before, so the pixel packing and the row
 * order are settled in the first alone.
 */
#include "kit/bmp_writer.h"

#include "os/bytes.h"

#include <cstdio>

std::vector<uint8_t> KitBmpDib(const KitBmp& bmp)
{
    std::vector<uint8_t> out;
    CByteWriter w(out);
    const bool indexed = bmp.bitCount <= 8;
    const size_t tableSize = !indexed ? 0 : bmp.fullTable ? (size_t(1) << bmp.bitCount) : bmp.colours.size();
    // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits need 9 bytes and take (72 +
    // 31) / 32 * 4 = 12.
    const size_t stride = (size_t(bmp.width) * size_t(bmp.bitCount) + 31) / 32 * 4;
    w.U32(40);
    w.I32(bmp.width);
    // A negative height is how the format marks rows stored from the top.
    w.I32(bmp.topDown ? -bmp.height : bmp.height);
    w.U16(1);
    w.U16(uint16_t(bmp.bitCount));
    w.U32(0); // uncompressed
    w.U32(uint32_t(stride * size_t(bmp.height)));
    w.I32(2835);
    w.I32(2835);
    w.U32(indexed && !bmp.fullTable ? uint32_t(bmp.colours.size()) : 0);
    w.U32(0);
    for (size_t i = 0; i < tableSize; ++i) {
        uint32_t c = i < bmp.colours.size() ? bmp.colours[i] : 0;
        w.U8(uint8_t(c));       // blue
        w.U8(uint8_t(c >> 8));  // green
        w.U8(uint8_t(c >> 16)); // red
        w.U8(0);
    }
    for (int row = 0; row < bmp.height; ++row) {
        int y = bmp.topDown ? row : bmp.height - 1 - row;
        std::vector<uint8_t> line(stride, 0);
        for (int x = 0; x < bmp.width; ++x) {
            size_t at = size_t(y) * size_t(bmp.width) + size_t(x);
            uint32_t p = at < bmp.pixels.size() ? bmp.pixels[at] : 0;
            if (bmp.bitCount == 24) {
                line[size_t(x) * 3] = uint8_t(p);
                line[size_t(x) * 3 + 1] = uint8_t(p >> 8);
                line[size_t(x) * 3 + 2] = uint8_t(p >> 16);
            } else {
                size_t bit = size_t(x) * size_t(bmp.bitCount);
                // The leftmost pixel takes the highest bits: at 4 bits, pixel 0 is shifted by 4
                // and pixel 1 by 0. The depth must divide 8 here.
                unsigned shift = 8 - unsigned(bmp.bitCount) - unsigned(bit % 8);
                line[bit / 8] = uint8_t(line[bit / 8] | ((p & ((1u << bmp.bitCount) - 1)) << shift));
            }
        }
        w.Bytes(line.data(), line.size());
    }
    return out;
}

std::vector<uint8_t> KitBmpFile(const KitBmp& bmp)
{
    std::vector<uint8_t> dib = KitBmpDib(bmp);
    // This must match the table size in KitBmpDib, or the offset below misses the first row; a
    // full 4-bit table gives 14 + 40 + 64 = 118.
    const size_t tableSize
        = bmp.bitCount > 8 ? 0 : (bmp.fullTable ? (size_t(1) << bmp.bitCount) : bmp.colours.size());
    std::vector<uint8_t> out;
    CByteWriter w(out);
    w.U8('B');
    w.U8('M');
    w.U32(uint32_t(14 + dib.size()));
    w.U16(0);
    w.U16(0);
    w.U32(uint32_t(14 + 40 + tableSize * 4));
    w.Bytes(dib.data(), dib.size());
    return out;
}

bool KitWriteBmp(const std::string& path, const KitBmp& bmp)
{
    std::vector<uint8_t> bytes = KitBmpFile(bmp);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the test so that it also runs after a short write.
    return fclose(f) == 0 && ok;
}
