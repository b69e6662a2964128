// The puzzle box's frame at 1024 x 768: the sample's textured box (the kit's
// KitCoffretBoxScene, 19 objects of 12 faces, Gouraud-lit, five 64 x 64 textures)
// loaded by the 3D world from its ".db" and TGA files as the puzzle loads it
// (its file camera, near 100, far 5000, its lights), then drawn as the puzzle
// draws it: the world's frame begun, the scene rendered, the frame ended.
// - SoftFrame/<feature word>: software mode, the rasteriser's routines and the
//   vertex kernels of the processor class the word selects (portable 0x0, x87
//   0x1, MMX 0x800001, MMX with CMOV 0x808001, 3DNow! 0x80800001, SSE
//   0x2808001), into the 16-bit copy of a 16-bit back buffer and back;
// - HardFrame: hardware mode, through the Direct3D device's pixel back end
//   (OpenGL through EGL) into a 32-bit target, the pixels read back;
// - Memcpy/<bytes a pixel>: the baseline, a copy of the frame's bytes (2 for the
//   software frame, 4 for the hardware target).
// The screen's clear and its background picture are not part of it.
#include "core/Core.h"
#include "kit/coffret_writer.h"
#include "kit/data_folder.h"
#include "kit/db_writer.h"
#include "kit/pixel_device.h"
#include "math3d/Frame.h"
#include "os/dxstandin.h"
#include "platform/Clock.h"
#include "platform/DirectDrawSurface.h"
#include "platform/DirectX.h"
#include "pixel/PixelBuffer.h"
#include "scene3d/Scene3D.h"
#include "scene3d/World.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 1024, kHeight = 768;

class CBoxCore : public CCore {
public:
    explicit CBoxCore(bool hardware)
    {
        m_hardware = hardware;
        m_displayWidth = kWidth;
        m_displayHeight = kHeight;
    }
};

// The box's files in a data folder, a core over it, the device stand-in over a
// target of the frame's size and the world with the scene loaded.
struct CBoxFrame {
    CBoxFrame(bool hardware, uint32_t features)
        : m_savedFeatures(CPUFeatures)
        , m_device(kWidth, kHeight, hardware)
    {
        CPUFeatures = features;
        C3DFrame::ResetWorld();
        const char* tmp = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        m_root = std::string(tmp) + "/morvane-box-bench-" + std::to_string(getpid());
        std::vector<KitDataFile> files = KitCoffretBoxTextures();
        files.push_back({ "db/coffret.db", KitWriteDb(KitCoffretBoxScene()) });
        for (const KitDataFile& file : files) {
            const std::filesystem::path path = m_root + "/CMN/CMN/" + file.name;
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
        }
        m_core = new CBoxCore(hardware);
        CCore::SetInstance(m_core);
        KitUseDataFolder(*m_core, m_root);

        m_back.Initialize(kWidth, kHeight, PixelFormatFromId(hardware ? PFID_X8R8G8B8 : PFID_R5G6B5),
            DDS_SYSTEMMEMORY);
        Clear(&m_back, CColor(24, 32, 72, 0xFF));
        m_world = std::make_unique<C3DWorld>();
        m_world->m_backBuffer = &m_back;
        m_world->CheckDeviceCaps();
        m_scene = m_world->LoadScene("coffret", "db\\coffret.db");
        if (!m_scene || m_scene->m_cameras.size() < 2)
            return;
        m_scene->m_activeCamera = m_scene->m_cameras[1];
        m_scene->m_activeCamera.SetNear(100.0f);
        m_scene->m_activeCamera.SetFar(5000.0f);
        m_world->ClearLights();
        m_scene->Activate();
        m_world->SetGouraudShading(true);
    }
    ~CBoxFrame()
    {
        m_world.reset();
        m_back.Release();
        // The core goes with its instance.
        CCore::SetInstance(nullptr);
        std::filesystem::remove_all(m_root);
        CPUFeatures = m_savedFeatures;
    }

    void Draw()
    {
        m_world->BeginFrame();
        m_scene->Render(false);
        m_world->EndFrame();
    }

    uint32_t m_savedFeatures;
    std::string m_root;
    CBoxCore* m_core = nullptr;
    kit::PixelDevice m_device;
    CDirectDrawSurface m_back;
    std::unique_ptr<C3DWorld> m_world;
    C3DScene* m_scene = nullptr;
};

void SoftFrame(benchmark::State& state)
{
    CBoxFrame box(false, uint32_t(state.range(0)));
    if (!box.m_scene) {
        state.SkipWithError("the box's scene did not load");
        return;
    }
    for (auto _ : state)
        box.Draw();
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 2);
    // How much of the frame the box covers: its pixels other than the background.
    CPixelBufferLock lock(&box.m_back, PB_LOCK_READ);
    const uint16_t background = uint16_t((24 >> 3) << 11 | (32 >> 2) << 5 | 72 >> 3);
    int64_t drawn = 0;
    for (int y = 0; y < kHeight; ++y) {
        const uint16_t* row = reinterpret_cast<const uint16_t*>(box.m_back.Row(uint32_t(y)));
        for (int x = 0; x < kWidth; ++x)
            drawn += row[x] != background;
    }
    state.counters["box_pixels"] = double(drawn);
}
BENCHMARK(SoftFrame)
    ->Arg(0x0)
    ->Arg(0x1)
    ->Arg(0x800001)
    ->Arg(0x808001)
    ->Arg(0x80800001)
    ->Arg(0x2808001)
    ->Unit(benchmark::kMillisecond);

void HardFrame(benchmark::State& state)
{
    CBoxFrame box(true, CPUFeatures);
    if (!box.m_scene) {
        state.SkipWithError("the box's scene did not load");
        return;
    }
    for (auto _ : state) {
        box.Draw();
        box.m_device.ReadBack();
    }
    if (!dxstandin::PixelsDrawn())
        state.SkipWithError("no OpenGL through EGL");
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(HardFrame)->Unit(benchmark::kMillisecond);

void Memcpy(benchmark::State& state)
{
    const size_t bytes = size_t(kWidth) * kHeight * size_t(state.range(0));
    std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}
BENCHMARK(Memcpy)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace
