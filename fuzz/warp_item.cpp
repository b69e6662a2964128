// Panorama and zone item bodies over arbitrary bytes: the first byte gives the
// length of the body, the rest is the panorama file "Pano\fuzz.zu6". The body
// is read by the panorama's loader; a body that reads is made into an item
// (which loads the file it names) and drawn in software. The same body is read
// by the zone's loader; a zone that reads is made in the panorama, hit-tested
// across the screen and updated.
#include "core/Core.h"
#include "core_fuzz.h"
#include "core/Item.h"
#include "files/ReaderFiles.h"
#include "os/window.h"
#include "warp/WarpItem.h"
#include "warp/ZoneItem.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace {

struct Setup : CFuzzCore {
    Setup() : CFuzzCore("warp-item", "Pano") { SetReaderFileManager(&core->GetFileManager()); }
    ~Setup()
    {
        CWarpItem::ResetStatics();
        SetReaderFileManager(nullptr);
    }
    void Write(const std::string& name, const uint8_t* data, size_t size)
    {
        std::ofstream(root + "/CMN/CMN/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    if (size == 0)
        return 0;
    const size_t bodySize = std::min<size_t>(data[0], size - 1);
    setup.Write("Pano/body.bin", data + 1, bodySize);
    setup.Write("Pano/fuzz.zu6", data + 1 + bodySize, size - 1 - bodySize);

    CFileManager& files = setup.core->GetFileManager();
    int handle = 0;
    if (!files.Open(&handle, "Pano\\body.bin", "rb"))
        return 0;
    void* description = nullptr;
    const bool read = CWarpItem::Loader(handle, &description);
    CItem* warp = read ? CWarpItem::Creater(description, nullptr) : nullptr;
    if (warp)
        warp->Draw();

    void* zoneDescription = nullptr;
    files.Seek(handle, 0, SEEK_SET);
    if (CZoneItem::Loader(handle, &zoneDescription)) {
        auto* desc = static_cast<CZoneItemDesc*>(zoneDescription);
        // Without a panorama made from this body, a bare one: the view camera is the same.
        CWarpItem bare;
        CZoneItem zone;
        zone.SetWarpItem(warp ? static_cast<CWarpItem*>(warp) : &bare);
        if (!warp) {
            g_WarpCamera.SetCenter(320.0f, 240.0f);
            g_WarpCamera.SetFieldOfView(1.3f, 640, 480, 640, 480);
        }
        if (zone.Create(desc->name.c_str(), desc->corners, desc->target1.c_str(), desc->target2.c_str(),
                desc->target3.c_str(), desc->loadFlag, desc->extra1.c_str(), desc->extra2.c_str())) {
            for (float y = 0.0f; y < 480.0f; y += 97.0f)
                for (float x = 0.0f; x < 640.0f; x += 131.0f)
                    zone.HitTestView(x, y);
            zone.Update(0);
        }
        zone.Destroy();
        CZoneItem::Free(zoneDescription, nullptr);
    }
    files.Close(handle);
    if (warp) {
        warp->Destroy();
        delete warp;
    }
    if (read)
        CWarpItem::Free(description, nullptr);
    return 0;
}
