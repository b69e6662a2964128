// SPW files from any bytes: loaded in one of the three screen modes (first byte),
// then every step and face drawn, hit and made a texture, coded frames decoded.
#include "fuzz/sprite_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return SpriteFuzzOne(data, size, true);
}
