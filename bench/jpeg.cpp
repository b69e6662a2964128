// JPEG decoding: one 768 x 768 panorama face through the reader beside
// libjpeg-turbo decoding the same file directly, and a whole panorama (open
// and decode its six faces).
#include "files/JpegFile.h"
#include "files/Zu6.h"
#include "kit/jpeg_writer.h"
#include "kit/reader_files.h"
#include "kit/zu6_writer.h"

#include <benchmark/benchmark.h>

namespace {

constexpr uint32_t kFace = 768;

const std::vector<uint8_t>& FaceJpeg()
{
    static const std::vector<uint8_t> jpeg = [] {
        std::vector<uint8_t> rgb = KitPicture(kFace, kFace, 3);
        return KitEncodeJpeg(rgb.data(), kFace, kFace, 3, 85);
    }();
    return jpeg;
}

void BM_ReaderFace(benchmark::State& state)
{
    const std::vector<uint8_t>& jpeg = FaceJpeg();
    CMemPixelBuffer face(kFace, kFace, PixelFormatFromId(PFID_R8G8B8));
    for (auto _ : state) {
        CJpegFile file(jpeg.data(), uint32_t(jpeg.size()));
        file.ReadHeader();
        if (file.Decode(face) != 0)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(face.m_data);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFace * kFace * 3);
}
BENCHMARK(BM_ReaderFace)->Unit(benchmark::kMillisecond);

void BM_LibjpegTurboDirect(benchmark::State& state)
{
    const std::vector<uint8_t>& jpeg = FaceJpeg();
    std::vector<uint8_t> bgr(size_t(kFace) * kFace * 3);
    uint32_t w, h;
    for (auto _ : state) {
        if (!KitDecodeJpegBgr(jpeg, &bgr, &w, &h))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(bgr.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFace * kFace * 3);
}
BENCHMARK(BM_LibjpegTurboDirect)->Unit(benchmark::kMillisecond);

void BM_Zu6OpenAndSixFaces(benchmark::State& state)
{
    static const KitZu6Set set = KitMakeZu6(0x20001, kFace, true, 85);
    CMemPixelBuffer face(kFace, kFace, PixelFormatFromId(PFID_R8G8B8));
    CMemPixelBuffer alpha(kFace, kFace, PixelFormatFromId(PFID_A8R8G8B8));
    const bool withAlpha = state.range(0) != 0;
    for (auto _ : state) {
        CZu6Loader loader;
        loader.CheckVersion("v2.00.00");
        if (!loader.OpenMemory(set.file.data(), uint32_t(set.file.size())))
            state.SkipWithError("open failed");
        for (int i = 0; i < 6; ++i) {
            if (!loader.ReadFace(face))
                state.SkipWithError("face failed");
            if (withAlpha)
                loader.ReadBlock(alpha, 0x100);
        }
        loader.Close();
        benchmark::DoNotOptimize(face.m_data);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 6 * kFace * kFace * 3);
}
BENCHMARK(BM_Zu6OpenAndSixFaces)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same panorama by name through the file manager: a loose file, a stored
// archive entry, a compressed archive entry.
void BM_Zu6ByName(benchmark::State& state)
{
    static const KitZu6Set set = KitMakeZu6(0x20001, kFace, false, 85);
    CReaderFiles tree;
    tree.AddLoose("Warp\\Loose.zu6", set.file);
    tree.AddEntry("Warp\\Stored.zu6", set.file);
    tree.AddEntry("Warp\\Packed.zu6", set.file, true);
    tree.Mount();
    const char* names[] = { "Warp\\Loose.zu6", "Warp\\Stored.zu6", "Warp\\Packed.zu6" };
    const char* name = names[state.range(0)];
    CMemPixelBuffer face(kFace, kFace, PixelFormatFromId(PFID_R8G8B8));
    for (auto _ : state) {
        CZu6Loader loader(&tree.Files());
        loader.CheckVersion("v2.00.00");
        if (!loader.Open(name))
            state.SkipWithError("open failed");
        for (int i = 0; i < 6; ++i)
            if (!loader.ReadFace(face))
                state.SkipWithError("face failed");
        loader.Close();
        benchmark::DoNotOptimize(face.m_data);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 6 * kFace * kFace * 3);
}
BENCHMARK(BM_Zu6ByName)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace
