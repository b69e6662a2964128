// The text index reader over arbitrary files: every line it reports lies within
// 0 to N, and what it keeps never outgrows the file.
#include "game/interface/TextIndex.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CTextIndex index;
    if (!index.Load(data, size, "TXT\\miraseIII.idx"))
        return 0;
    if (index.CountLines() > size / 8 || index.GetHighest() < 0)
        abort();
    const int32_t highest = index.GetHighest();
    if (index.GetTextId(-1) != -1 || (highest < std::numeric_limits<int32_t>::max() && index.GetTextId(highest + 1) != -1))
        abort();
    for (int32_t line : { 0, 1, highest / 2, highest })
        index.GetTextId(line);
    index.Load(data, size / 2, "TXT\\miraseIII.idx");
    return 0;
}
