// The install-list reader over arbitrary text.
#include "files/FileManager.h"

#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    text.push_back(0);
    FILE* list = fmemopen(text.data(), size, "r");
    if (!list)
        return 0;
    CFileManager fm;
    fm.ReadInstallList(list);
    fclose(list);
    fm.FindRegistration("SCP\\GLOBAL.SCP");
    fm.FindArchive(0, "cmn_cmn.bf");
    return 0;
}
