// The Ogg Vorbis source of the game's sounds over arbitrary files, read
// through the file manager: open (vorbisfile's callbacks over a handle), the
// whole PCM read in parts as a stream reads it, a raw seek, close.
#include "sound_fuzz.h"

#include <algorithm>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sound_fuzz::CDataFolder folder("ogg");
    folder.Write("input.ogg", data, size);
    OggSourceState state;
    DWORD bytes = 0, rate = 0, bits = 0, channels = 0;
    if (SoundOggOpen("input.ogg", &bytes, &rate, &bits, &channels, &state)) {
        std::vector<uint8_t> part(4096);
        // A bounded amount: a header may claim far more samples than the input holds.
        for (DWORD done = 0; done < bytes && done < (1u << 22); done += DWORD(part.size()))
            if (!SoundOggRead(part.data(), std::min<DWORD>(DWORD(part.size()), bytes - done), &state))
                break;
        SoundOggSeek(0, 1, &state);
        SoundOggRead(part.data(), 64, &state);
        SoundOggClose(&state);
    }
    return 0;
}
