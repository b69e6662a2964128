// LZSS decoding beside memcpy of the same output, zlib's inflate and LZ4's
// decoder of the same data, on inputs of several kinds: the repository's own
// notes and source, this program's machine code, 16-bit pixels, zeros, English
// prose (the licence texts of the system) and a photograph in 5-6-5.
#include "files/JpegFile.h"
#include "files/Lzss.h"
#include "os/bytes.h"
#include "pixel/PixelBuffer.h"

#include "kit/archive_writer.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <lz4.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxSize = 1 << 20;

// MORVANE_BENCH_SOURCE and MORVANE_BENCH_BINARY name other inputs than this
// checkout and this program, to compare two builds on the same bytes.
const char* Setting(const char* name, const char* fallback)
{
    const char* value = getenv(name);
    return value && *value ? value : fallback;
}

// Every file of the repository whose name ends in one of `endings`, one after
// the other in a fixed order, up to kMaxSize bytes.
kit::Bytes RepositoryFiles(const std::vector<std::string>& endings)
{
    std::vector<fs::path> paths;
    fs::path root = Setting("MORVANE_BENCH_SOURCE", MORVANE_SOURCE_DIR);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string name = it->path().filename().string();
        if (it->is_directory() && (name == "build" || name[0] == '.')) {
            it.disable_recursion_pending();
            continue;
        }
        for (const std::string& e : endings)
            if (it->is_regular_file() && name.size() > e.size() && name.ends_with(e))
                paths.push_back(it->path());
    }
    std::sort(paths.begin(), paths.end());
    kit::Bytes all;
    for (const fs::path& p : paths) {
        std::ifstream in(p, std::ios::binary);
        all.insert(all.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (all.size() >= kMaxSize)
            break;
    }
    all.resize(std::min(all.size(), kMaxSize));
    return all;
}

kit::Bytes ProgramCode()
{
    std::ifstream in(Setting("MORVANE_BENCH_BINARY", "/proc/self/exe"), std::ios::binary);
    kit::Bytes all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    all.resize(std::min(all.size(), kMaxSize));
    return all;
}

// A 640 x 480 r5g6b5 picture: sky and ground gradients, walls of flat colour
// with light falling off, a little sensor noise.
kit::Bytes Pixels16()
{
    const int w = 640, h = 480;
    kit::Bytes out;
    uint32_t seed = 3;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double r, g, b;
            if (y < h / 3) {
                r = 90 + y * 0.3;
                g = 140 + y * 0.4;
                b = 230 - y * 0.2;
            } else if ((x / 80) % 3 == 1 && y < h * 3 / 4) {
                double light = 1.0 - std::abs(x % 80 - 40) / 60.0;
                r = 180 * light;
                g = 150 * light;
                b = 110 * light;
            } else {
                r = 100 + 40 * std::sin(x * 0.05) + y * 0.1;
                g = 80 + 30 * std::sin(y * 0.07);
                b = 50 + x * 0.05;
            }
            seed = seed * 1664525u + 1013904223u;
            double noise = double((seed >> 24) % 9) - 4.0;
            auto channel = [&](double v, int bits) {
                int c = int(std::clamp(v + noise, 0.0, 255.0));
                return unsigned(c) >> (8 - bits);
            };
            unsigned pixel = channel(r, 5) << 11 | channel(g, 6) << 5 | channel(b, 5);
            out.push_back(uint8_t(pixel));
            out.push_back(uint8_t(pixel >> 8));
        }
    }
    return out;
}

// Natural-language prose: every plain file of MORVANE_BENCH_PROSE (a folder or
// one file; by default the system's licence texts), in name order, links left
// out so that no text comes twice. Without any, the repository's notes.
kit::Bytes Prose()
{
    fs::path root = Setting("MORVANE_BENCH_PROSE", "/usr/share/common-licenses");
    std::vector<fs::path> paths;
    std::error_code error;
    if (fs::is_regular_file(root, error))
        paths.push_back(root);
    else
        for (const fs::directory_entry& e : fs::directory_iterator(root, error))
            if (!e.is_symlink() && e.is_regular_file())
                paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    kit::Bytes all;
    for (const fs::path& path : paths) {
        kit::Bytes text = kit::ReadHostFile(path.string());
        all.insert(all.end(), text.begin(), text.end());
    }
    all.resize(std::min(all.size(), kMaxSize));
    if (all.size() < 4096) {
        fprintf(stderr, "no prose under %s: the repository's notes instead\n", root.c_str());
        return RepositoryFiles({ ".md" });
    }
    return all;
}

// A photograph in r5g6b5 (each channel's high bits): the JPEG file named by
// MORVANE_BENCH_PHOTO, by default a photograph of a circuit board shipped with
// the Rust documentation. Without one, the synthetic picture.
kit::Bytes Pixels16();
kit::Bytes Photo16()
{
    std::string home = Setting("HOME", "/root");
    std::string path = Setting("MORVANE_BENCH_PHOTO",
        (home + "/.rustup/toolchains/stable-x86_64-unknown-linux-gnu/share/doc/rust/html/embedded-book/assets/f3.jpg")
            .c_str());
    kit::Bytes jpeg = kit::ReadHostFile(path);
    if (!jpeg.empty()) {
        CJpegFile file(jpeg.data(), uint32_t(jpeg.size()));
        if (file.ReadHeader() == 0 && file.GetWidth() > 0 && file.GetHeight() > 0) {
            const uint32_t w = file.GetWidth(), h = file.GetHeight();
            CMemPixelBuffer bgr(w, h, PixelFormatFromId(PFID_R8G8B8));
            if (bgr.m_data && file.Decode(bgr) == 0) {
                kit::Bytes out;
                out.reserve(size_t(w) * h * 2);
                const BYTE* row = static_cast<const BYTE*>(bgr.m_data);
                for (uint32_t i = 0; i < w * h; ++i) {
                    const BYTE* px = row + 3 * i; // blue, green, red
                    unsigned pixel = unsigned(px[2] >> 3) << 11 | unsigned(px[1] >> 2) << 5 | unsigned(px[0] >> 3);
                    out.push_back(uint8_t(pixel));
                    out.push_back(uint8_t(pixel >> 8));
                }
                return out;
            }
        }
    }
    fprintf(stderr, "no photograph at %s: the synthetic picture instead\n", path.c_str());
    return Pixels16();
}

struct Input {
    const char* name;
    std::function<kit::Bytes()> make;
};

const Input kInputs[] = {
    { "text", [] { return RepositoryFiles({ ".md", "CMakeLists.txt" }); } },
    { "source", [] { return RepositoryFiles({ ".cpp", ".h", ".sh", ".cmake" }); } },
    { "binary", ProgramCode },
    { "pixels16", Pixels16 },
    { "zeros", [] { return kit::Bytes(2 << 20, 0); } },
    { "prose", Prose },
    { "photo16", Photo16 },
};

const kit::Bytes& Data(int input)
{
    static std::vector<kit::Bytes> cache(std::size(kInputs));
    if (cache[size_t(input)].empty())
        cache[size_t(input)] = kInputs[input].make();
    return cache[size_t(input)];
}

struct Block {
    const BYTE* data;
    size_t offset;
};

BYTE* Next(LONG count, void* context)
{
    auto* b = static_cast<Block*>(context);
    const BYTE* p = b->data + b->offset;
    b->offset += size_t(count);
    return const_cast<BYTE*>(p);
}

void Finish(benchmark::State& state, size_t size, size_t packed)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    state.counters["ratio"] = double(packed) / double(size);
}

// The tokens of an LZSS stream (its end marker left out) and how many are literals.
struct TokenMix {
    size_t tokens = 0;
    size_t literals = 0;
};

TokenMix CountTokens(const kit::Bytes& stream)
{
    TokenMix mix;
    if (stream.size() < 8 || int32_t(LoadLe32(stream.data())) < 0)
        return mix;
    uint64_t bits = 0;
    int nbits = 0;
    size_t at = 4;
    for (;;) {
        if (nbits < 15) {
            if (at + 4 > stream.size())
                break;
            bits |= uint64_t(LoadLe32(stream.data() + at)) << (32 - nbits);
            at += 4;
            nbits += 32;
        }
        bool literal = bits >> 63;
        if (!literal && ((bits >> 53) & 1023) == 0)
            break;
        ++mix.tokens;
        mix.literals += literal;
        int used = literal ? 9 : 15;
        bits <<= used;
        nbits -= used;
    }
    return mix;
}

// Reads the whole input at once (piece 0) or in pieces of the given size.
void BM_LzssDecode(benchmark::State& state, int input, int piece)
{
    const kit::Bytes& data = Data(input);
    kit::Bytes stream = kit::LzssCompress(data);
    size_t packed = stream.size();
    const TokenMix mix = CountTokens(stream);
    stream.resize(stream.size() + (1 << 16), 0); // the reader may look one buffer ahead
    kit::Bytes out(data.size());
    CLzss codec;
    codec.Init(LZSS_VERSION);
    Block block { stream.data(), 0 };
    codec.SetCallbacks(Next, nullptr, 16384, &block);
    const size_t step = piece ? size_t(piece) : data.size();
    for (auto _ : state) {
        block.offset = 0;
        codec.Open(LZSS_READ);
        for (size_t at = 0; at < data.size(); at += step) {
            int got = 0;
            codec.Read(out.data() + at, int(std::min(step, data.size() - at)), &got);
        }
        codec.Close();
        benchmark::DoNotOptimize(out.data());
    }
    if (out != data)
        state.SkipWithError("decoded bytes differ");
    Finish(state, data.size(), packed);
    // the time of one token, and the share of literals among them
    state.counters["token"] = benchmark::Counter(double(mix.tokens),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["literals"] = mix.tokens ? double(mix.literals) / double(mix.tokens) : 0.0;
}

void BM_ZlibInflate(benchmark::State& state, int input)
{
    const kit::Bytes& data = Data(input);
    uLongf packedSize = compressBound(uLong(data.size()));
    kit::Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, data.data(), uLong(data.size()), Z_DEFAULT_COMPRESSION);
    kit::Bytes out(data.size());
    for (auto _ : state) {
        uLongf outSize = uLongf(out.size());
        uncompress(out.data(), &outSize, packed.data(), packedSize);
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state, data.size(), packedSize);
}

void BM_Lz4Decode(benchmark::State& state, int input)
{
    const kit::Bytes& data = Data(input);
    std::vector<char> packed(size_t(LZ4_compressBound(int(data.size()))));
    int packedSize = LZ4_compress_default(reinterpret_cast<const char*>(data.data()), packed.data(),
                                          int(data.size()), int(packed.size()));
    kit::Bytes out(data.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(LZ4_decompress_safe(packed.data(), reinterpret_cast<char*>(out.data()),
                                                     packedSize, int(out.size())));
    }
    Finish(state, data.size(), size_t(packedSize));
}

void BM_Memcpy(benchmark::State& state, int input)
{
    const kit::Bytes& data = Data(input);
    kit::Bytes out(data.size());
    for (auto _ : state) {
        memcpy(out.data(), data.data(), data.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Finish(state, data.size(), data.size());
}

void BM_LzssEncode(benchmark::State& state)
{
    const kit::Bytes data = kit::SampleData(kMaxSize, 42);
    for (auto _ : state)
        benchmark::DoNotOptimize(kit::LzssCompress(data).size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMaxSize));
}
BENCHMARK(BM_LzssEncode);

const int kRegistered = [] {
    for (int i = 0; i < int(std::size(kInputs)); ++i) {
        std::string name = kInputs[i].name;
        benchmark::RegisterBenchmark(("BM_LzssDecode/" + name).c_str(), BM_LzssDecode, i, 0);
        benchmark::RegisterBenchmark(("BM_LzssDecode256/" + name).c_str(), BM_LzssDecode, i, 256);
        benchmark::RegisterBenchmark(("BM_ZlibInflate/" + name).c_str(), BM_ZlibInflate, i);
        benchmark::RegisterBenchmark(("BM_Lz4Decode/" + name).c_str(), BM_Lz4Decode, i);
        benchmark::RegisterBenchmark(("BM_Memcpy/" + name).c_str(), BM_Memcpy, i);
    }
    return 0;
}();

} // namespace
