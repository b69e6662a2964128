// Panorama sprite item bodies over arbitrary bytes: the body is read by the
// class's loader (animations, cue lists, variant triggers), then freed.
#include "core/Core.h"
#include "core/Item.h"
#include "warp/SpwItem.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

struct Setup {
    Setup()
    {
        const char* tmp = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        root = std::string(tmp) + "/morvane-fuzz-spw-item-" + std::to_string(getpid());
        std::filesystem::create_directories(root + "/CMN/CMN");
        core = new CCore;
        CCore::SetInstance(core);
        FileManagerCoreSeam dev;
        dev.getDevelopmentMode = [](void*) { return true; };
        core->GetFileManager().SetCoreSeam(dev);
        core->GetFileManager().SetBasePath((root + "/").c_str());
        core->GetFileManager().LoadInstallList(nullptr);
    }
    ~Setup()
    {
        CCore::SetInstance(nullptr);
        std::filesystem::remove_all(root);
    }
    std::string root;
    CCore* core = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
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
