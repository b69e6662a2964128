#include "kit/tga_writer.h"

#include <cstring>

std::string KitTga(const TgaHeader& header, const std::vector<uint8_t>& id,
    const std::vector<uint8_t>& colourMap, const std::vector<uint8_t>& body)
{
    uint8_t head[TgaHeader::kSize];
    TgaHeader h = header;
    h.idLength = uint8_t(id.size());
    h.Store(head);
    std::string out(reinterpret_cast<const char*>(head), sizeof head);
    out.append(id.begin(), id.end());
    out.append(colourMap.begin(), colourMap.end());
    out.append(body.begin(), body.end());
    return out;
}

std::vector<uint8_t> KitTgaRle(const uint8_t* pixels, size_t count, uint32_t bytes)
{
    std::vector<uint8_t> out;
    auto same
        = [&](size_t a, size_t b) { return memcmp(pixels + a * bytes, pixels + b * bytes, bytes) == 0; };
    size_t i = 0;
    while (i < count) {
        size_t n = 1;
        while (i + n < count && n < 128 && same(i, i + n))
            ++n;
        if (n >= 2) {
            out.push_back(uint8_t(0x80 | (n - 1)));
            out.insert(out.end(), pixels + i * bytes, pixels + (i + 1) * bytes);
            i += n;
            continue;
        }
        n = 1;
        while (i + n < count && n < 128 && !(i + n + 1 < count && same(i + n, i + n + 1)))
            ++n;
        out.push_back(uint8_t(n - 1));
        out.insert(out.end(), pixels + i * bytes, pixels + (i + n) * bytes);
        i += n;
    }
    return out;
}
