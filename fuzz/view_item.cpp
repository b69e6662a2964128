// View item bodies over arbitrary bytes: the whole input is the body, read by
// the class's loader; a body that reads is made into an item and freed.
#include "core/Core.h"
#include "core/Item.h"
#include "files/ReaderFiles.h"
#include "ui/ViewItem.h"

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
        root = std::string(tmp) + "/morvane-fuzz-view-item-" + std::to_string(getpid());
        std::filesystem::create_directories(root + "/CMN/CMN/Lvl");
        core = new CCore;
        CCore::SetInstance(core);
        FileManagerCoreSeam dev;
        dev.getDevelopmentMode = [](void*) { return true; };
        core->GetFileManager().SetCoreSeam(dev);
        core->GetFileManager().SetBasePath((root + "/").c_str());
        core->GetFileManager().LoadInstallList(nullptr);
        SetReaderFileManager(&core->GetFileManager());
    }
    ~Setup()
    {
        SetReaderFileManager(nullptr);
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
    std::ofstream(setup.root + "/CMN/CMN/Lvl/view.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    CFileManager& files = setup.core->GetFileManager();
    int handle = 0;
    if (!files.Open(&handle, "Lvl\\view.bin", "rb"))
        return 0;
    void* description = nullptr;
    const bool read = CViewItem::Loader(handle, &description);
    files.Close(handle);
    if (!read)
        return 0;
    if (CItem* item = CViewItem::Creater(description, nullptr)) {
        item->Draw();
        delete item;
    }
    CViewItem::Free(description, nullptr);
    return 0;
}
