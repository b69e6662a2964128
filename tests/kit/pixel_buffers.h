// Small pixel buffers for the imaging tests.
#pragma once

#include "pixel/PixelBuffer.h"
#include "pixel/SoftBlit.h"

#include <climits>
#include <cstring>
#include <vector>

// An owned buffer whose Lock and Unlock are counted; flags seen at Lock are kept.
class CCountingBuffer : public CMemPixelBuffer {
public:
    CCountingBuffer(uint32_t width, uint32_t height, uint32_t formatId)
        : CMemPixelBuffer(width, height, PixelFormatFromId(formatId))
    {
        if (m_data)
            memset(m_data, 0, size_t(m_pitch) * height * BytesPerPixel());
    }
    void Lock(uint32_t level) override
    {
        ++locks;
        flagsAtLock = m_flags;
    }
    void Unlock() override { ++unlocks; }
    int locks = 0;
    int unlocks = 0;
    uint32_t flagsAtLock = 0;
};

inline uint32_t GetPixel(const CPixelBuffer& b, uint32_t x, uint32_t y)
{
    uint32_t v = 0;
    memcpy(&v, b.PixelAt(x, y), b.BytesPerPixel());
    return v;
}

inline void SetPixel(CPixelBuffer& b, uint32_t x, uint32_t y, uint32_t v)
{
    memcpy(b.PixelAt(x, y), &v, b.BytesPerPixel());
}

inline void FillPixels(CPixelBuffer& b, uint32_t v)
{
    for (uint32_t y = 0; y < b.m_height; ++y)
        for (uint32_t x = 0; x < b.m_width; ++x)
            SetPixel(b, x, y, v);
}

// A buffer over a vector, with any pitch (negative: bottom-up).
struct SPitchedBuffer {
    std::vector<uint8_t> memory;
    CMemPixelBuffer buffer;
    SPitchedBuffer(uint32_t width, uint32_t height, uint32_t formatId, int32_t pitch, uint8_t pad = 0xcd)
    {
        CPixelFormat f = PixelFormatFromId(formatId);
        uint32_t ap = uint32_t(pitch < 0 ? -pitch : pitch);
        memory.assign(size_t(ap) * height * (f.bpp / 8), pad);
        buffer.Attach(width, height, f, memory.data());
        buffer.m_pitch = pitch;
        if (pitch < 0)
            buffer.m_data = memory.data() + size_t(ap) * (height - 1) * (f.bpp / 8);
    }
};

// A buffer over caller memory that starts one byte past an aligned address.
struct SOddBuffer {
    std::vector<uint8_t> memory;
    CMemPixelBuffer buffer;
    SOddBuffer(uint32_t width, uint32_t height, uint32_t formatId, uint8_t fill = 0)
    {
        CPixelFormat f = PixelFormatFromId(formatId);
        memory.assign(size_t(width) * height * (f.bpp / 8) + 1, fill);
        buffer.Attach(width, height, f, memory.data() + 1);
    }
};

// A rectangle over the whole integer range.
inline const CScreenRect kHuge(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
