// The APC codec over arbitrary files: the header, then, when the file holds
// the codes its header counts, the whole decode and a decode in blocks of
// sizes taken from the input, which must give the same samples. Then the
// game's APC sources over the same bytes as a data file: the whole-file source
// and the streamed source in parts of whole frames, which must agree.
#include "sound/Adpcm.h"
#include "sound_fuzz.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Bounded: a header may count far more samples than a fuzz input should make.
constexpr uint32_t kMaxPcmBytes = 1u << 24;

void Codec(const uint8_t* data, size_t size)
{
    if (size < kApcHeaderSize)
        return;
    uint32_t bytes = 0, rate = 0;
    int stereo = 0;
    if (AdpcmReadHeader(data, &bytes, &rate, &stereo) != 0)
        return;
    uint32_t frameBytes = stereo ? 4 : 2;
    uint32_t samples = bytes / frameBytes;
    if (AdpcmCodeBytes(samples, stereo) > size - kApcHeaderSize || bytes > kMaxPcmBytes)
        return;
    std::vector<uint8_t> whole(bytes), blocks(bytes);
    if (AdpcmDecode(data, whole.data()) != 0)
        return;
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
}

void Sources(const uint8_t* data, size_t size)
{
    static sound_fuzz::CDataFolder folder("apc");
    folder.Write("input.apc", data, size);
    DWORD bytes = 0, rate = 0, bits = 0, channels = 0;
    ApcFileState file;
    std::vector<uint8_t> whole;
    if (SoundApcFileOpen("input.apc", &bytes, &rate, &bits, &channels, &file) && bytes <= kMaxPcmBytes) {
        whole.resize(bytes);
        if (bytes > 0 && !SoundApcFileRead(whole.data(), bytes, &file))
            abort(); // the open checked the header against the codes held
    }
    SoundApcFileClose(&file);
    if (whole.empty())
        return;
    ApcStreamState stream;
    if (!SoundApcStreamOpen("input.apc", &bytes, &rate, &bits, &channels, &stream) || bytes != whole.size())
        abort();
    const DWORD frameBytes = 2 * channels;
    std::vector<uint8_t> parts;
    for (size_t i = 0; parts.size() < whole.size(); ++i) {
        DWORD n = frameBytes * (1 + data[i % size] % 97);
        n = n < whole.size() - parts.size() ? n : DWORD(whole.size() - parts.size());
        size_t at = parts.size();
        parts.resize(at + n);
        if (!SoundApcStreamRead(parts.data() + at, n, &stream))
            abort();
    }
    SoundApcStreamClose(&stream);
    if (parts != whole)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool initialised = AdpcmInit(kAdpcmMagic) == 0;
    (void)initialised;
    Codec(data, size);
    Sources(data, size);
    return 0;
}
