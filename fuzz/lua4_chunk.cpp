// Feeds arbitrary bytes to the Lua 4.0 precompiled chunk loader. Nothing may crash, read
// out of bounds or allocate without bound.
#include "script/lua4/Lua4Chunk.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Lua4Proto main;
    Lua4ChunkLayout layout;
    std::string error;
    Lua4LoadChunk(data, size, "@fuzz.luac", main, layout, error);
    return 0;
}
