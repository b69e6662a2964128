// The panorama item's whole software frame (the back buffer locked and cleared,
// each face locked, the cube turned, cut, projected and warped) at 1024 x 768 in
// 16 and 32 bits, faces of 768 pixels, beside a memcpy of the frame's bytes. The
// warp frame alone (the faces already projected) is bench_warp. Pixels per
// second in items_per_second.
#include "core/Core.h"
#include "files/ReaderFiles.h"
#include "kit/zu6_writer.h"
#include "os/dxstandin.h"
#include "platform/DirectDrawWindow.h"
#include "platform/DirectX.h"
#include "warp/WarpItem.h"
#include "warp/WarpRenderer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

// Writes the display mode straight into the inherited fields, so each benchmark case picks its own
// size and pixel format.
class BenchCore : public CCore {
public:
    void SetDisplay(uint16_t width, uint16_t height, uint32_t formatId)
    {
        m_hardware = false;
        m_displayWidth = width;
        m_displayHeight = height;
        m_screenFormat = PixelFormatFromId(formatId);
    }
};

// One formatId feeds both the core's screen format and the back buffer's surface, so the two
// agree. cls selects the warp code by replacing the low byte of the renderer's kind.
void Draw(benchmark::State& state, uint32_t formatId, uint32_t cls)
{
    constexpr uint16_t kWidth = 1024, kHeight = 768;
    // The process id keeps two runs at the same time from sharing, and at the end deleting, each
    // other's files.
    const std::string root = "/tmp/morvane-bench-warp-item-" + std::to_string(getpid());
    std::filesystem::create_directories(root + "/CMN/CMN/Pano");
    {
        // The stream is a temporary, closed at the end of its statement, so the file is complete
        // on disk before Create reads it. The block also frees the image before timing starts.
        const std::vector<uint8_t> file = KitMakeZu6(0x20000, 768, false).file;
        std::ofstream(root + "/CMN/CMN/Pano/bench.zu6", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    dxstandin::Reset();
    DXRegistryReset();
    g_DXVersion = 0x700;
    DXCheckHardwareDisplay("display", "Direct3D HAL");
    auto* core = new BenchCore;
    CCore::SetInstance(core);
    core->SetDisplay(kWidth, kHeight, formatId);
    FileManagerCoreSeam dev;
    dev.getDevelopmentMode = [](void*) { return true; };
    core->GetFileManager().SetCoreSeam(dev);
    core->GetFileManager().SetBasePath((root + "/").c_str());
    core->GetFileManager().LoadInstallList(nullptr);
    SetReaderFileManager(&core->GetFileManager());

    const CPixelFormat f = PixelFormatFromId(formatId);
    DDSURFACEDESC2 d {};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = kWidth;
    d.dwHeight = kHeight;
    d.ddpfPixelFormat = dxstandin::RgbFormat(f.bpp, f.rMask, f.gMask, f.bMask, 0);
    // A plain surface in system memory, so locking and clearing it work on ordinary memory.
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface4* back = nullptr;
    g_DirectDraw->CreateSurface(&d, &back, nullptr);
    g_BackBuffer.InitializeFromSurface(back);

    {
        // The item lives in an inner block so that its destructor runs before the statics, back
        // buffer and core are torn down below.
        CWarpItem item;
        if (!item.Create("Pano", "Pano\\bench.zu6", 0, 0, kWidth, kHeight)) {
            state.SkipWithError("the panorama does not load");
        } else {
            // Only the low byte changes: a kind of 0x0301 with class 0x10 would become 0x0310.
            g_pWarpRenderer->m_kind = (g_pWarpRenderer->m_kind & ~0xFFu) | cls;
            // The view of bench_warp's frame: half a radian of yaw, 0.3 of pitch.
            CQuaternion yaw(C3DVector(0, 1, 0), 0.5f), pitch(C3DVector(1, 0, 0), 0.3f);
            // Set once, outside the timed loop.
            g_WarpCamera.GetFrame().SetOrientation(nullptr, yaw * pitch);
            for (auto _ : state) {
                item.Draw();
                benchmark::DoNotOptimize(g_BackBuffer.m_surface);
            }
            state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
            // The 64-bit iteration count comes first, so the whole product is computed in 64 bits.
            state.SetBytesProcessed(state.iterations() * kWidth * kHeight * f.BytesPerPixel());
        }
    }
    // A failed load also gets here, since SkipWithError does not return from the function.
    CWarpItem::ResetStatics();
    g_BackBuffer.Release();
    DXRelease(back);
    SetReaderFileManager(nullptr);
    CCore::SetInstance(nullptr);
    DXRegistryReset();
    dxstandin::Reset();
    std::filesystem::remove_all(root);
}

void Memcpy(benchmark::State& state, size_t bytes)
{
    // Both vectors are written when built, so the first touch of their pages is not timed.
    std::vector<uint8_t> a(bytes, 1), b(bytes);
    for (auto _ : state) {
        memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
    // Only bytes are reported here, so compare with Draw by bytes per second.
    state.SetBytesProcessed(state.iterations() * bytes);
}

} // namespace

BENCHMARK_CAPTURE(Memcpy, frame_1024x768_16, size_t(1024) * 768 * 2);
BENCHMARK_CAPTURE(Draw, c_1024x768_16, PFID_R5G6B5, WARP_CLASS_C);
BENCHMARK_CAPTURE(Draw, pii_class128_1024x768_16, PFID_R5G6B5, WARP_CLASS_SSE2);
BENCHMARK_CAPTURE(Draw, k63d_class16_1024x768_16, PFID_R5G6B5, WARP_CLASS_K63D);
BENCHMARK_CAPTURE(Memcpy, frame_1024x768_32, size_t(1024) * 768 * 4);
BENCHMARK_CAPTURE(Draw, c_1024x768_32, PFID_A8R8G8B8, WARP_CLASS_C);
BENCHMARK_CAPTURE(Draw, pii_class128_1024x768_32, PFID_A8R8G8B8, WARP_CLASS_SSE2);
