#include "kit/sprite_writer.h"

#include "gfx2d/SprLib.h"
#include "gfx2d/SpriteEncoder.h"
#include "gfx2d/sprlib/SprFormat.h"
#include "kit/archive_writer.h"
#include "os/bytes.h"
#include "kit/jpeg_writer.h"

#include <cstring>

namespace kit {

namespace {
void Put(Bytes& out, uint32_t v, int bytes)
{
    CByteWriter(out).UN(v, bytes);
}

Bytes Block(
    uint32_t flags, const std::vector<Bytes>& records, const SpritePalettes& palettes, const char* magic)
{
    Bytes out(magic, magic + 8);
    if (!palettes.pal16.empty())
        flags |= SPRF_PAL16;
    if (!palettes.pal32.empty())
        flags |= SPRF_PAL32;
    Put(out, flags, 4);
    out.insert(out.end(), palettes.pal16.begin(), palettes.pal16.end());
    out.insert(out.end(), palettes.pal32.begin(), palettes.pal32.end());
    Put(out, uint32_t(records.size()), 4);
    uint32_t offset = uint32_t(records.size()) * 4;
    for (const Bytes& r : records) {
        Put(out, offset, 4);
        offset += uint32_t(r.size());
    }
    for (const Bytes& r : records)
        out.insert(out.end(), r.begin(), r.end());
    return out;
}
} // namespace

Bytes SpriteImage::Raw() const
{
    Bytes out;
    for (uint32_t p : pixels)
        Put(out, p, bytes);
    return out;
}

SpriteImage Enlarged(const SpriteImage& image, int num, int den)
{
    SpriteImage out(image.width * num / den, image.height * num / den, image.bytes);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.At(x, y) = image.At(x * den / num, y * den / num);
    return out;
}

Bytes FrameHeader(int width, int height, int hotX, int hotY, const int* prefix)
{
    Bytes out;
    if (prefix) {
        Put(out, uint32_t(prefix[0]), 2);
        Put(out, uint32_t(prefix[1]), 2);
    }
    Put(out, uint32_t(width), 2);
    Put(out, uint32_t(height), 2);
    Put(out, uint32_t(hotX), 2);
    Put(out, uint32_t(hotY), 2);
    return out;
}

Bytes RawFrame(const SpriteImage& image, const std::vector<uint8_t>& levels, int hotX, int hotY)
{
    Bytes out = FrameHeader(image.width, image.height, hotX, hotY);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        if (!levels.empty())
            out.push_back(levels[i]);
        Put(out, image.pixels[i], image.bytes);
    }
    return out;
}

Bytes TabStrip(int width, int height, int tabs, uint32_t rest, uint32_t lit, int hotX, int hotY)
{
    std::vector<Bytes> frames;
    for (int k = 0; k <= tabs; ++k) {
        SpriteImage image(width, height, 2, rest);
        for (int y = 3; k > 0 && y < height - 3; ++y)
            for (int x = (k - 1) * width / tabs + 3; x < k * width / tabs - 3; ++x)
                image.At(x, y) = lit;
        frames.push_back(RawFrame(image, {}, hotX, hotY));
    }
    return SprFile(0x80, frames);
}

Bytes FaceFrame(const SpriteImage& image, int left, int top, int drawn, int face)
{
    return RawFrame(Enlarged(image, face, drawn), {}, -left * face / drawn, -top * face / drawn);
}

Bytes EncodedFrame(const SpriteImage& colours, const SpriteImage* coverage, uint32_t flags, int hotX,
    int hotY, const uint8_t* palette)
{
    SSprEncoder& e = SprEncoderState();
    Bytes colourBytes = colours.Raw();
    Bytes coverageBytes = coverage ? coverage->Raw() : colourBytes;
    Bytes indices;
    e = SSprEncoder {};
    e.width = colours.width;
    e.height = colours.height;
    e.pitch = colours.width;
    e.flags = flags;
    if (colours.bytes == 1) {
        // 8-bit frames: the coverage image holds the colours (32-bit), the indices come from `colours`.
        indices = colourBytes;
        e.indices = indices.data();
        e.bytesPerPixel = 4;
        e.redShift = 16;
        e.greenShift = 8;
        if (palette)
            memcpy(e.palette, palette, sizeof e.palette);
    } else {
        e.bytesPerPixel = colours.bytes;
        e.redShift = colours.bytes == 4 ? 16 : 10;
        e.greenShift = colours.bytes == 4 ? 8 : 5;
    }
    e.colours = colours.bytes == 1 ? coverageBytes.data() : colourBytes.data();
    e.coverage = coverageBytes.data();
    Bytes out(SprEncodeBound(colours.width, colours.height));
    e.out = out.data();
    uint32_t length = Spr_EncodeFrame();
    out.resize(length);
    if (length) {
        size_t at = (flags & SPRF_PREFIX) ? 8 : 4;
        StoreLe16(&out[at], uint16_t(hotX));
        StoreLe16(&out[at + 2], uint16_t(hotY));
    }
    return out;
}

Bytes LzssFrame(const Bytes& plainRecord)
{
    Bytes out(plainRecord.begin(), plainRecord.begin() + 8);
    Bytes body(plainRecord.begin() + 8, plainRecord.end());
    Bytes stream = LzssCompress(body);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

Bytes JpegFrame(int width, int height, int hotX, int hotY, const std::vector<uint32_t>& pixels)
{
    Bytes out = FrameHeader(width, height, hotX, hotY);
    Bytes bytes;
    for (uint32_t p : pixels)
        Put(bytes, p, 4);
    Bytes jpeg = KitEncodeJpegYccA(bytes.data(), uint32_t(width), uint32_t(height), 100);
    Put(out, uint32_t(jpeg.size()), 4);
    out.insert(out.end(), jpeg.begin(), jpeg.end());
    return out;
}

Bytes SprFile(
    uint32_t flags, const std::vector<Bytes>& frames, const SpritePalettes& palettes, const char* magic)
{
    return Block(flags, frames, palettes, magic);
}

Bytes SpwFile(uint32_t flags, const std::vector<std::array<Bytes, 6>>& steps, const SpritePalettes& palettes,
    const char* magic)
{
    std::vector<Bytes> records;
    for (const auto& faces : steps) {
        Bytes step(24, 0);
        uint32_t offset = 24;
        for (int f = 0; f < 6; ++f) {
            if (faces[f].empty())
                continue;
            memcpy(step.data() + f * 4, &offset, 4);
            step.insert(step.end(), faces[f].begin(), faces[f].end());
            offset += uint32_t(faces[f].size());
        }
        records.push_back(step);
    }
    return Block(flags, records, palettes, magic);
}

void MemorySpriteFiles::Add(const std::string& name, const Bytes& data)
{
    m_files.emplace_back(name, data);
}

void MemorySpriteFiles::Install()
{
    Spr_SetFileCallbacks(&Open, &Read, &Close, this);
}

uintptr_t MemorySpriteFiles::Open(const char* name, void* context)
{
    auto* self = static_cast<MemorySpriteFiles*>(context);
    for (const auto& [fileName, data] : self->m_files) {
        if (fileName == name) {
            self->m_open.push_back({ &data, 0 });
            ++self->opens;
            return self->m_open.size();
        }
    }
    return 0;
}

uint32_t MemorySpriteFiles::Read(uintptr_t handle, void* buffer, uint32_t count, void* context)
{
    auto* self = static_cast<MemorySpriteFiles*>(context);
    self->readSizes.push_back(count);
    if (handle == 0 || handle > self->m_open.size())
        return 0;
    OpenFile& f = self->m_open[handle - 1];
    size_t left = f.data->size() - f.position;
    size_t n = count == 0 ? left : std::min<size_t>(count, left);
    memcpy(buffer, f.data->data() + f.position, n);
    f.position += n;
    return uint32_t(n);
}

void MemorySpriteFiles::Close(uintptr_t, void* context)
{
    ++static_cast<MemorySpriteFiles*>(context)->closes;
}

} // namespace kit
