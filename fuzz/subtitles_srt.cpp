// The SubRip subtitle reader over arbitrary files.
#include "subtitles_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CSrtSubtitles subtitles;
    subtitles_fuzz::Run(subtitles, data, size);
    return 0;
}
