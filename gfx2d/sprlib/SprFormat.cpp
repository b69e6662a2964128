#include "gfx2d/sprlib/SprFormat.h"

#include "gfx2d/sprlib/SprRows.h"

const SprRunCode g_sprRunCodes[3][3] = {
    { { 0, 1 }, { 1, 1 }, { 0, 0 } },
    { { 2, 2 }, { 1, 1 }, { 0, 2 } },
    { { 1, 1 }, { 2, 2 }, { 0, 2 } },
};

const SprRunCode g_sprRunCodesLevels[5][5] = {
    { { 4, 3 }, { 0, 3 }, { 1, 1 }, { 2, 2 }, { 0, 0 } },
    { { 4, 3 }, { 6, 3 }, { 1, 1 }, { 2, 3 }, { 0, 3 } },
    { { 1, 2 }, { 3, 2 }, { 4, 3 }, { 0, 3 }, { 2, 2 } },
    { { 3, 2 }, { 0, 3 }, { 1, 2 }, { 4, 3 }, { 2, 2 } },
    { { 1, 1 }, { 4, 3 }, { 2, 3 }, { 6, 3 }, { 0, 3 } },
};

namespace {
// A run class claims every byte whose low bits are its code. The end of a row is
// the one byte with all bits above the code set, unless a run class claims it:
// after a transparent run 0xFF is also a run of 128 pixels, and the row walk
// takes it for the end only where that run would not fit in the row.
SprRunDecoder BuildDecoder(bool levels)
{
    SprRunDecoder d;
    const int classes = levels ? 5 : 3;
    const int endClass = classes - 1;
    for (int state = 0; state < 5; ++state) {
        for (int b = 0; b < 256; ++b)
            d.entry[state][b] = SPR_RUN_INVALID;
        if (state >= classes)
            continue;
        for (int cls = 0; cls < endClass; ++cls) {
            const SprRunCode& rc = SprRunCodeOf(levels, state, cls);
            int mask = (1 << rc.shift) - 1;
            for (int b = 0; b < 256; ++b)
                if ((b & mask) == rc.code)
                    d.entry[state][b] = uint16_t(cls | (((b >> rc.shift) + 1) << 3));
        }
        uint8_t endByte = SprControlByte(SprRunCodeOf(levels, state, endClass), 0);
        if (d.entry[state][endByte] == SPR_RUN_INVALID)
            d.entry[state][endByte] = SPR_RUN_END;
    }
    return d;
}

struct SNullSink {
    void Skip(int, int) { }
    void Opaque(int, int, const uint8_t*, int) { }
    void Translucent(int, int, const uint8_t*, int, const uint8_t*, int) { }
    void Shadow(int, int, int) { }
    bool Stop(int) const { return false; }
};

bool Fits(const uint8_t* p, const uint8_t* end, size_t bytes)
{
    return p <= end && size_t(end - p) >= bytes;
}
} // namespace

const SprRunDecoder g_sprDecodeNoLevels = BuildDecoder(false);
const SprRunDecoder g_sprDecodeLevels = BuildDecoder(true);

bool SprParseFrame(const uint8_t* record, uint32_t flags, SprFrame& frame)
{
    frame = SprFrame {};
    frame.flags = flags;
    frame.colorBytes = SprColorBytes(flags);
    if (frame.colorBytes == 0)
        return false;
    const uint8_t* h = record;
    if (flags & SPRF_PREFIX) {
        frame.left = int16_t(LoadLe16(record));
        frame.top = int16_t(LoadLe16(record + 2));
        h += 4;
    }
    frame.header = h;
    frame.width = LoadLe16(h);
    frame.height = LoadLe16(h + 2);
    frame.hotX = int16_t(LoadLe16(h + 4));
    frame.hotY = int16_t(LoadLe16(h + 6));
    frame.body = h + 8;
    return true;
}

int32_t SprFrameCount(const uint8_t* block)
{
    return int32_t(LoadLe32(block + SprCountOffset(LoadLe32(block))));
}

const uint8_t* SprFrameRecord(const uint8_t* block, int32_t frame)
{
    const uint8_t* table = block + SprCountOffset(LoadLe32(block));
    uint32_t count = LoadLe32(table);
    table += 4;
    if (frame < 0 || uint32_t(frame) >= count)
        return nullptr;
    return table + LoadLe32(table + size_t(frame) * 4);
}

const uint8_t* SpwFrameRecord(const uint8_t* block, int32_t step, int32_t face)
{
    const uint8_t* stepTable = SprFrameRecord(block, step);
    if (!stepTable || face < 0 || face >= SPW_FACES)
        return nullptr;
    uint32_t offset = LoadLe32(stepTable + size_t(face) * 4);
    return offset ? stepTable + offset : nullptr;
}

bool SprCheckFrame(const uint8_t* record, const uint8_t* end, uint32_t flags)
{
    size_t headerBytes = (flags & SPRF_PREFIX) ? 12 : 8;
    SprFrame f;
    if (!Fits(record, end, headerBytes) || !SprParseFrame(record, flags, f))
        return false;
    const bool levels = (flags & SPRF_LEVELS) != 0;
    if (!(flags & SPRF_RLE))
        return Fits(f.body, end, size_t(f.width) * f.height * (f.colorBytes + (levels ? 1 : 0)));
    if (!Fits(f.body, end, size_t(f.height) * 4))
        return false;
    SNullSink sink;
    for (int r = 0; r < f.height; ++r)
        if (!SprWalkRleRow<true>(f, r, end, sink))
            return false;
    return true;
}

namespace {
bool CheckCodedFrame(const uint8_t* record, const uint8_t* end, uint32_t flags)
{
    if (flags & SPRF_LZSS)
        return Fits(record, end, 12);
    if (!Fits(record, end, 12))
        return false;
    uint32_t length = LoadLe32(record + 8);
    return Fits(record + 12, end, length);
}
} // namespace

bool SprCheckBlock(const uint8_t* block, size_t size, bool spw)
{
    const uint8_t* end = block + size;
    if (size < 4)
        return false;
    uint32_t flags = LoadLe32(block);
    if (SprColorBytes(flags) == 0)
        return false;
    const bool coded = (flags & (SPRF_LZSS | SPRF_JPEG)) != 0;
    if (coded && (!spw || (flags & (SPRF_LZSS | SPRF_JPEG)) == (SPRF_LZSS | SPRF_JPEG)))
        return false;
    size_t countAt = SprCountOffset(flags);
    if (!Fits(block, end, countAt + 4))
        return false;
    const uint8_t* table = block + countAt + 4;
    uint32_t count = LoadLe32(block + countAt);
    if (!Fits(table, end, size_t(count) * 4))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = LoadLe32(table + size_t(i) * 4);
        if (offset >= size_t(end - table))
            return false;
        const uint8_t* record = table + offset;
        if (!spw) {
            if (!SprCheckFrame(record, end, flags))
                return false;
            continue;
        }
        if (!Fits(record, end, SPW_FACES * 4))
            return false;
        for (int face = 0; face < SPW_FACES; ++face) {
            uint32_t faceOffset = LoadLe32(record + face * 4);
            if (faceOffset == 0)
                continue;
            if (faceOffset >= size_t(end - record))
                return false;
            const uint8_t* frame = record + faceOffset;
            if (coded ? !CheckCodedFrame(frame, end, flags) : !SprCheckFrame(frame, end, flags))
                return false;
        }
    }
    return true;
}
