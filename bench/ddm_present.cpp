// The display manager's presentation and blits on the DirectDraw stand-in,
// beside memcpy of the same bytes.
#include "os/dxstandin.h"
#include "os/msgbox.h"
#include "os/user.h"
#include "os/window.h"
#include "video/ddm/DirectDrawManager.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Display {
    HWND window = nullptr;
    std::unique_ptr<DirectDrawManager> manager = std::make_unique<DirectDrawManager>();

    explicit Display(int mode)
    {
        OsForceHeadless();
        SetMessageBoxSink([](const char*) {});
        WNDCLASSA c {};
        c.lpfnWndProc = DefWindowProcA;
        c.lpszClassName = "ddmbench";
        RegisterClassA(&c);
        window = CreateWindowExA(0, "ddmbench", "", WS_OVERLAPPEDWINDOW, 0, 0, 700, 560, nullptr, nullptr, nullptr,
            nullptr);
        manager->Init(kDdmHeaderVersion, 0);
        manager->Open(window, manager->GetDevice(0), mode, 0);
        manager->SetVSync(0);
    }
    ~Display()
    {
        manager.reset();
        OsResetUser();
        dxstandin::Reset();
    }
};

// Windowed: the back buffer (640 x 480 at the desktop's 32 bits) copied to the window's client area.
void BM_PresentWindowed(benchmark::State& state)
{
    Display display(DDM_WINDOWED);
    for (auto _ : state)
        benchmark::DoNotOptimize(display.manager->Present());
    state.SetBytesProcessed(int64_t(state.iterations()) * 640 * 480 * 4);
}
BENCHMARK(BM_PresentWindowed);

// A 256 x 256 off-screen surface drawn at its own size onto the back buffer.
void BM_DrawSurface(benchmark::State& state)
{
    Display display(DDM_WINDOWED);
    IDirectDrawSurface4* source = display.manager->CreateOffscreenSurface(256, 256, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(display.manager->DrawSurface(source, display.manager->GetBackBuffer(), 8, 8, 0));
    state.SetBytesProcessed(int64_t(state.iterations()) * 256 * 256 * 4);
    source->Release();
}
BENCHMARK(BM_DrawSurface);

// Baseline: memcpy of the same rows.
void BM_MemcpyRows(benchmark::State& state)
{
    const size_t width = static_cast<size_t>(state.range(0)) * 4, rows = static_cast<size_t>(state.range(1));
    std::vector<char> from(width * rows, 1), to(1920 * 4 * rows, 0);
    for (auto _ : state) {
        for (size_t y = 0; y < rows; ++y)
            std::memcpy(to.data() + y * 1920 * 4, from.data() + y * width, width);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(width * rows));
}
BENCHMARK(BM_MemcpyRows)->Args({ 640, 480 })->Args({ 256, 256 });

} // namespace
