// APC sound files for tests, written from their header fields and a list of
// 4-bit codes, apart from the codec: two codes a byte, the high nibble first,
// an odd count ending with a low nibble of 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

struct ApcFields {
    std::string magic = "TARN_APC"; // 8 bytes written (cut or padded with '_')
    std::string version = "1.20";   // 4 bytes written
    uint32_t samples = 0;           // per channel
    uint32_t rate = 22050;
    int32_t left = 0;  // first left sample
    int32_t right = 0; // first right sample
    uint32_t stereo = 0;
};

std::vector<uint8_t> ApcFile(const ApcFields& fields, const std::vector<uint8_t>& codes);

} // namespace kit
