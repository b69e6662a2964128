// RIFF WAVE files for tests: PCM with a "fmt " chunk of 16 bytes or longer,
// other chunks before the data, and the broken forms readers must refuse.
#pragma once

#include <cstdint>
#include <vector>

namespace kit {

struct WavOptions {
    uint32_t fmtExtra = 0;          // bytes after the 16 of the "fmt " chunk (an extended format)
    uint32_t fmtSize = 0;           // non-zero: the size the "fmt " chunk claims (and holds)
    bool chunkBeforeData = false;   // a "LIST" chunk of odd size (padded) between "fmt " and "data"
    int64_t dataSizeDelta = 0;      // the "data" size claimed minus the size held
};

std::vector<uint8_t> WavFile(uint32_t rate, uint16_t bits, uint16_t channels, const std::vector<uint8_t>& pcm,
                             const WavOptions& options = {});

} // namespace kit
