// WAV files over arbitrary inputs, through multimedia file I/O: the sound
// library's reader (an I/O procedure over the input in memory) and the game's
// WAV source (the "FAST" procedure over the file manager). Each: open (RIFF
// form, "fmt " and "data" chunks), then the whole data read, a seek back to
// the data start and a short read, as streams do.
#include "os/mmio.h"
#include "sound/WaveFile.h"
#include "sound_fuzz.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const uint8_t* g_data = nullptr;
size_t g_size = 0;

LRESULT InputProc(LPSTR text, UINT message, LPARAM p1, LPARAM p2)
{
    auto* info = reinterpret_cast<MMIOINFO*>(text);
    switch (message) {
    case MMIOM_OPEN:
        info->lDiskOffset = 0;
        return 0;
    case MMIOM_READ: {
        size_t at = size_t(info->lDiskOffset);
        size_t n = std::min<size_t>(size_t(p2), g_size - at);
        if (n)
            std::memcpy(reinterpret_cast<void*>(p1), g_data + at, n);
        info->lDiskOffset += LONG(n);
        return LRESULT(n);
    }
    case MMIOM_SEEK: {
        int64_t base = p2 == 0 ? 0 : p2 == 1 ? info->lDiskOffset : int64_t(g_size);
        int64_t at = base + int64_t(p1);
        if (at < 0 || at > int64_t(g_size))
            return -1;
        info->lDiskOffset = LONG(at);
        return info->lDiskOffset;
    }
    case MMIOM_CLOSE:
        return 0;
    }
    return -1;
}

// Open, whole read, seek back to the data start, short read, close.
void ReadAsStreamsDo(TSMOpenProc open, TSMReadProc read, TSMSeekProc seek, TSMCloseProc close, const char* name,
                     void* state, size_t size)
{
    DWORD bytes = 0, rate = 0, bits = 0, channels = 0;
    if (!open(name, &bytes, &rate, &bits, &channels, state))
        return;
    LONG start = seek(0, 2, state);
    if (bytes <= size) {
        std::vector<uint8_t> pcm(bytes);
        read(pcm.data(), bytes, state);
    }
    seek(start, 1, state);
    uint8_t part[64];
    read(part, std::min<DWORD>(bytes, sizeof part), state);
    close(state);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool installed = mmioInstallIOProcA(mmioFOURCC('F', 'U', 'Z', 'Z'), InputProc, MMIO_INSTALLPROC) != nullptr;
    (void)installed;
    g_data = data;
    g_size = size;
    TsmWaveState state {};
    state.firstOpen = true;
    ReadAsStreamsDo(TsmWaveOpen, TsmWaveRead, TsmWaveSeek, TsmWaveClose, "input.FUZZ+wav", &state, size);

    static sound_fuzz::CDataFolder folder("wav");
    folder.Write("input.wav", data, size);
    WaveSourceState wave;
    ReadAsStreamsDo(SoundWaveOpen, SoundWaveRead, SoundWaveSeek, SoundWaveClose, "input.wav", &wave, size);
    return 0;
}
