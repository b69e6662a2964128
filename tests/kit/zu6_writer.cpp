#include "kit/zu6_writer.h"

#include "kit/jpeg_writer.h"
#include "os/bytes.h"

#include <cstring>

namespace {

void Chunk(std::vector<uint8_t>& out, const char* tag, const std::vector<uint8_t>& payload)
{
    char t[4] = {};
    memcpy(t, tag, strlen(tag));
    out.insert(out.end(), t, t + 4);
    CByteWriter(out).U32(uint32_t(payload.size() + 4));
    out.insert(out.end(), payload.begin(), payload.end());
}

} // namespace

std::vector<uint8_t> KitWriteZu6(
    uint32_t version, uint16_t width, uint16_t height, const std::array<KitZu6Face, 6>& faces)
{
    std::vector<uint8_t> out = { 'Z', 'U', '6', 0 };
    out.reserve(128); // the headers of either layout
    CByteWriter(out).U32(version);
    if (version == 0x10000) {
        out.resize(40, 0);
        for (int i = 0; i < 6; ++i) {
            StoreLe32(&out[16 + 4 * i], uint32_t(out.size()));
            out.insert(out.end(), faces[i].jpeg.begin(), faces[i].jpeg.end());
        }
        return out;
    }
    CByteWriter head(out);
    head.U16(width);
    head.U16(height);
    head.U8(24);
    head.U8(6);
    out.resize(110, 0);
    for (int i = 0; i < 6; ++i) {
        size_t start = out.size();
        uint32_t flags = 0x40 | (1u << i);
        if (version & 1) {
            Chunk(out, "JPG", faces[i].jpeg);
            if (!faces[i].depth.empty()) {
                Chunk(out, "ZBF", faces[i].depth);
                flags |= 0x80;
            }
            if (!faces[i].alphaRuns.empty()) {
                Chunk(out, "AL", faces[i].alphaRuns);
                flags |= 0x100;
            }
        } else {
            out.insert(out.end(), faces[i].jpeg.begin(), faces[i].jpeg.end());
        }
        size_t e = 14 + 16 * i;
        CByteWriter entry(out.data() + e, 16);
        entry.U32(16);
        entry.U32(uint32_t(start));
        entry.U32(uint32_t(out.size() - start));
        entry.U32(flags);
    }
    return out;
}

std::vector<uint8_t> KitAlphaRuns(const uint8_t* alpha, size_t count)
{
    std::vector<uint8_t> runs;
    size_t i = 0;
    while (i < count) {
        size_t n = 1;
        while (i + n < count && n < 256 && alpha[i + n] == alpha[i])
            ++n;
        runs.push_back(uint8_t(n - 1));
        runs.push_back(alpha[i]);
        i += n;
    }
    return runs;
}

KitZu6Set KitMakeZu6(uint32_t version, uint32_t size, bool withAlpha, int quality)
{
    KitZu6Set set;
    std::array<KitZu6Face, 6> faces;
    for (uint32_t i = 0; i < 6; ++i) {
        set.rgb[i] = KitPicture(size, size, i);
        faces[i].jpeg = KitEncodeJpeg(set.rgb[i].data(), size, size, 3, quality);
        if (withAlpha) {
            set.alpha[i].resize(size_t(size) * size);
            for (uint32_t y = 0; y < size; ++y)
                for (uint32_t x = 0; x < size; ++x)
                    set.alpha[i][size_t(y) * size + x] = uint8_t(((x / 4) * 28 + y * 3 + i * 40) & 0xff);
            faces[i].alphaRuns = KitAlphaRuns(set.alpha[i].data(), set.alpha[i].size());
        }
    }
    set.file = KitWriteZu6(version, uint16_t(size), uint16_t(size), faces);
    return set;
}
