// Panorama sprite item bodies over arbitrary bytes: the body is read by the
// class's loader (animations, cue lists, variant triggers), then freed.
#include "core/Core.h"
#include "core_fuzz.h"
#include "core/Item.h"
#include "warp/SpwItem.h"

#include <cstdint>
#include <fstream>
#include <string>


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFuzzCore setup("spw-item", "");
    std::ofstream(setup.root + "/CMN/CMN/body.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    CFileManager& files = setup.core->GetFileManager();
    int handle = 0;
    if (!files.Open(&handle, "body.bin", "rb"))
        return 0;
    void* description = nullptr;
    CSpwItem::Loader(handle, &description);
    files.Close(handle);
    CSpwItem::Free(description, nullptr);
    return 0;
}
