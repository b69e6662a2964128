// LZSS decoding beside memcpy of the same output, zlib's inflate and LZ4's
// decoder of the same data, on inputs of several kinds: the repository's own
// prose and source, this program's machine code, 16-bit pixels and zeros.
#include "files/Lzss.h"

#include "kit/archive_writer.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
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

// Reads the whole input at once (piece 0) or in pieces of the given size.
void BM_LzssDecode(benchmark::State& state, int input, int piece)
{
    const kit::Bytes& data = Data(input);
    kit::Bytes stream = kit::LzssCompress(data);
    size_t packed = stream.size();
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
