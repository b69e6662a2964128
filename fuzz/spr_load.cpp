// SPR files from any bytes: loaded in one of the three screen modes (first byte),
// then every frame drawn, drawn translucent, scaled, hit, measured and made a texture.
#include "fuzz/sprite_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return SpriteFuzzOne(data, size, false);
}
