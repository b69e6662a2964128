// The shared body of the movie player's fuzz targets, one for each of its file
// modes (zar_disk, zar_archive, zar_memory): header, blocks read ahead into a
// small store (looping when the header's unread byte 7 is odd), every chunk
// walked and offered, the alpha runs of each frame laid over a bounded frame.
// The targets share their seeds (corpus/zar) and dictionary (zar.dict).
#pragma once

#include "video/ZarPlayer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zar_fuzz {
// The header's byte 7, which the player does not read: the pixel format asked for and looping.
inline uint8_t Knob(const uint8_t* data, size_t size)
{
    return size > 7 ? data[7] : 0;
}

inline void OnChunk(const uint8_t*, const uint8_t* payload, uint32_t length, void* user)
{
    // Touch the payload's ends: a walk that passed its block would be caught here.
    if (length)
        *static_cast<uint32_t*>(user) += payload[0] + payload[length - 1];
}

// `knob`: the header's byte 7 (Knob).
inline void Play(CZarPlayer& p, uint8_t knob)
{
    if (p.ReadHeader(knob % 5) != ZAR_OK && p.GetFrameCount() == 0)
        return;
    uint32_t sum = 0;
    p.SetLoop(knob & 1);
    p.SetChunkCallback(OnChunk, &sum);
    if (p.CreateBlockStore(4) != ZAR_OK)
        return;
    p.SetRunning(true);
    const int frames = p.GetFrameCount();
    // Frames no bigger than 64 x 64 for the alpha runs.
    const int width = p.GetWidth() % 65, height = p.GetHeight() % 65;
    std::vector<uint32_t> source(size_t(width) * height, 0x01020304), destination(size_t(width) * height, 7);
    for (int step = 0; step < 2 * frames + 2; ++step) {
        if (p.ReadNextBlock() != ZAR_OK)
            break;
        int current = p.GetCurrentFrame();
        ZarBlock* block = p.GetBlock(current);
        if (!block)
            continue;
        uint32_t length = 0;
        for (const char* tag : { "XV", "JP", "OG", "AA", "BB" })
            if (const uint8_t* payload = p.FindChunk(block, tag, &length, p.GetTrack()))
                sum += length ? payload[length - 1] : 0;
        if (const uint8_t* runs = p.FindChunk(block, "AL", &length, 0)) {
            ZarAlphaRuns32(source.data(), destination.data(), runs, length, width, height, width);
            ZarAlphaRuns16(source.data(), destination.data(), runs, length, width, height, width);
        }
        p.EnumChunks(block);
        p.FreeBlock(current);
        p.SetCurrentFrame(current + 1 >= frames ? 0 : current + 1);
    }
    p.SetRunning(false);
}
} // namespace zar_fuzz
