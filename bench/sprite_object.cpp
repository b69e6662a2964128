// The sprite object's software draw of a 128 x 128 frame (a disc with a
// transparent surround) into a 640 x 480 surface, opaque and translucent, on
// 16- and 32-bit screens, beside the sprite library's own draw of the same data
// into the same locked pixels. Arguments: bits per pixel, level (31 opaque).
#include "files/FileManager.h"
#include "gfx2d/SprLib.h"
#include "gfx2d/Sprite.h"
#include "kit/archive_writer.h"
#include "kit/sprite_writer.h"
#include "os/dxstandin.h"
#include "platform/DirectDrawSurface.h"
#include "platform/DirectX.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Times one sprite drawn two ways, through CSprite::Draw and through direct library calls on
// pixels locked beforehand. Each run builds an SSetup, which writes a sprite file into a temporary
// folder, loads it back and makes a surface in the screen's format. The sprite library and its
// host are shared by the whole process, so the setup must be torn down before the next one is
// built.
constexpr int N = 128;

// A global because the host's screenFormat callback captures nothing; it is set before the library
// is initialised and the surface made.
CPixelFormat g_screen;

// Members are destroyed in reverse order, so temp, declared first, outlives the file manager based
// on its folder.
struct SSetup {
    kit::TempFolder temp;
    CFileManager files;
    CDirectDrawSurface surface;
    CSprite sprite;

    explicit SSetup(int bits)
    {
        dxstandin::Reset();
        DXRegistryReset();
        g_DXVersion = 0x700;
        DXCheckHardwareDisplay("display", "Direct3D HAL");
        FileManagerCoreSeam dev;
        dev.getDevelopmentMode = [](void*) { return true; };
        files.SetCoreSeam(dev);
        files.SetBasePath((temp.Path() + "/").c_str());
        files.LoadInstallList(nullptr);
        g_screen = PixelFormatFromId(bits == 32 ? PFID_X8R8G8B8 : PFID_R5G6B5);
        SSprLibHost host;
        host.screenFormat = [] { return g_screen; };
        host.fileManager = &files;
        SetSprLibHost(host);
        InitializeSprLib();

        const int bytes = bits == 32 ? 4 : 2;
        kit::SpriteImage image(N, N, bytes);
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) {
                int dx = x - N / 2, dy = y - N / 2;
                // Radius 60 about (64, 64): the pixel (64, 4) gives 3600 and already stays
                // unwritten, as do the corners.
                if (dx * dx + dy * dy < 60 * 60)
                    image.At(x, y) = bytes == 4 ? uint32_t(0x00F00000 | x << 8 | y) : kit::Rgb555(31, x & 31, y & 31);
            }
        kit::WriteHostFile(temp.Make("CMN/CMN/Disc.spr"),
            kit::SprFile(bytes == 4 ? 0x100 : 0x80, { kit::RawFrame(image, {}, N / 2, N / 2) }));
        sprite.Load("Disc.spr");
        surface.Initialize(640, 480, g_screen, 2);
    }
    ~SSetup()
    {
        // Surface and sprite are released while the library is still initialised. The empty host
        // then drops the pointer to files before that member is destroyed.
        surface.Release();
        sprite.Release();
        UnInitializeSprLib();
        SetSprLibHost(SSprLibHost {});
        DXRegistryReset();
    }
};

void BM_CSpriteDraw(benchmark::State& state)
{
    SSetup s(int(state.range(0)));
    s.sprite.SetTransparency(int(state.range(1)));
    for (auto _ : state) {
        s.sprite.Draw(&s.surface, 320, 240, 0, false);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    // Counts the full square, transparent surround included: 128 * 128 * 2 = 32,768 bytes a draw
    // at 16 bits.
    state.SetBytesProcessed(state.iterations() * N * N * (state.range(0) / 8));
}
BENCHMARK(BM_CSpriteDraw)->Args({ 16, 31 })->Args({ 16, 16 })->Args({ 32, 31 })->Args({ 32, 16 });

// Baseline: the library called directly on the surface, locked once outside the loop.
void BM_SprLibraryDraw(benchmark::State& state)
{
    SSetup s(int(state.range(0)));
    const int level = int(state.range(1));
    // Declared after s, so the lock is let go before s releases its surface.
    CPixelBufferLock lock(&s.surface, PB_LOCK_WRITE);
    SprDest d { s.surface.m_data, s.surface.m_pitch, 0, 480, 0, 640 };
    for (auto _ : state) {
        // Level 31 takes the draw without a level argument, so the opaque baseline is the
        // library's plain draw and not a blend at full level.
        if (level == 31)
            Spr_Aff(s.sprite.GetData(), &d, 320, 240, 0);
        else
            Spr_AffTrs(s.sprite.GetData(), &d, 320, 240, 0, uint8_t(level));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * N * N * (state.range(0) / 8));
}
BENCHMARK(BM_SprLibraryDraw)->Args({ 16, 31 })->Args({ 16, 16 })->Args({ 32, 31 })->Args({ 32, 16 });

} // namespace
