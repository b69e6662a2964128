// View item bodies over arbitrary bytes: the whole input is the body, read by
// the class's loader; a body that reads is made into an item and freed.
#include "core/Core.h"
#include "core_fuzz.h"
#include "core/Item.h"
#include "files/ReaderFiles.h"
#include "ui/ViewItem.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace {

struct Setup : CFuzzCore {
    Setup() : CFuzzCore("view-item", "Lvl") { SetReaderFileManager(&core->GetFileManager()); }
    ~Setup() { SetReaderFileManager(nullptr); }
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
