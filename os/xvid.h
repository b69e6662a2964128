// MPEG-4 video decoding (xvidcore): the library's start-up, a decoder made,
// used and destroyed, and the picture it gives back, in the library's own
// version word and colour-space codes.
#pragma once

#include <cstdint>

// The library's version word, as its records carry it.
extern const int kOsXvidVersion;

// Output colour spaces.
constexpr int OS_XVID_CSP_PLANAR = 0x1; // 4:2:0 planes: luma, then the blue and red differences
constexpr int OS_XVID_CSP_BGRA = 0x40; // 32 bits: blue, green, red, alpha bytes
constexpr int OS_XVID_CSP_RGB555 = 0x400; // 16 bits 0rrrrrgg gggbbbbb
constexpr int OS_XVID_CSP_RGB565 = 0x800; // 16 bits rrrrrggg gggbbbbb
// Start-up: the processor's features found by the library, or forced off.
constexpr uint32_t OS_XVID_CPU_FORCE = 0x80000000u;

// Where and how a decoded picture is written (or, for the decoder's own
// planes, where it is).
struct OsXvidImage {
    int csp = 0;
    void* plane[4] = {};
    int stride[4] = {};
};

// What a decode call found: a frame (type above 0), the stream's header
// with the picture size (OS_XVID_TYPE_VOL), or nothing (0).
constexpr int OS_XVID_TYPE_VOL = -1;
struct OsXvidStats {
    int type = 0;
    int width = 0; // with OS_XVID_TYPE_VOL
    int height = 0;
};

// xvid_global's start-up with those processor flags (0: detect); the
// library's result.
int OsXvidGlobalInit(int version, uint32_t cpuFlags);
// A decoder (xvid_decore create) for that size, 0 and 0 taking it from the
// stream. The library's result; *decoder null on failure.
int OsXvidDecoderCreate(int version, int width, int height, void** decoder);
// One decode call (xvid_decore decode): the bytes used, negative on failure.
// Without `stats` the library goes on past a stream header to the frame.
int OsXvidDecode(void* decoder, int version, const void* bitstream, int length, OsXvidImage* image,
    OsXvidStats* stats);
int OsXvidDecoderDestroy(void* decoder);
