// The APC codec over arbitrary files: the header, then, when the file holds
// the codes its header counts, the whole decode and a decode in blocks of
// sizes taken from the input, which must give the same samples.
#include "sound/Adpcm.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool initialised = AdpcmInit(kAdpcmMagic) == 0;
    (void)initialised;
    if (size < kApcHeaderSize)
        return 0;
    uint32_t bytes = 0, rate = 0;
    int stereo = 0;
    if (AdpcmReadHeader(data, &bytes, &rate, &stereo) != 0)
        return 0;
    uint32_t frameBytes = stereo ? 4 : 2;
    uint32_t samples = bytes / frameBytes;
    if (AdpcmCodeBytes(samples, stereo) > size - kApcHeaderSize || bytes > (1u << 24))
        return 0;
    std::vector<uint8_t> whole(bytes), blocks(bytes);
    if (AdpcmDecode(data, whole.data()) != 0)
        return 0;
    AdpcmDecodeState decoder;
    if (AdpcmDecodeBegin(data, &decoder) != 0)
        abort();
    uint8_t* at = blocks.data();
    for (size_t i = 0; decoder.remaining; ++i) {
        uint32_t want = 1 + data[i % size] % 97, shortfall = 0;
        uint32_t before = decoder.remaining;
        AdpcmDecodeBlock(&at, &decoder, want, &shortfall);
        if (shortfall != (want > before ? want - before : 0))
            abort();
    }
    if (at != blocks.data() + bytes || blocks != whole)
        abort();
    return 0;
}
