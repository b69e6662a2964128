// The movie player over arbitrary files held in memory with their length.
#include "zar_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size); // exactly the input: reads past it are caught
    CZarPlayer p;
    if (p.SetMemoryFile(bytes.data(), bytes.size()) && p.OpenFile(nullptr))
        zar_fuzz::Play(p, zar_fuzz::Knob(data, size));
    return 0;
}
