// The string table over arbitrary files.
#include "files/StringTable.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CStringManager table;
    if (table.LoadFromMemory(data, size)) {
        size_t total = 0;
        for (const auto& [id, entry] : table.Entries()) {
            total += strlen(table.GetString(id));
            total += table.HasSound(id);
        }
        (void)total;
        table.GetString(0);
        table.GetString(0xffffffffu);
    }
    return 0;
}
