// LZSS decoding beside memcpy of the same output and zlib's inflate of the same data.
#include "files/Lzss.h"

#include "kit/archive_writer.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <zlib.h>

namespace {

constexpr size_t kSize = 1 << 20;

const kit::Bytes& Data()
{
    static const kit::Bytes data = kit::SampleData(kSize, 42);
    return data;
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

void BM_LzssDecode(benchmark::State& state)
{
    kit::Bytes stream = kit::LzssCompress(Data());
    stream.resize(stream.size() + (1 << 16), 0); // the reader may look one buffer ahead
    kit::Bytes out(kSize);
    CLzss codec;
    codec.Init(LZSS_VERSION);
    Block block { stream.data(), 0 };
    codec.SetCallbacks(Next, nullptr, 1 << 16, &block);
    for (auto _ : state) {
        block.offset = 0;
        codec.Open(LZSS_READ);
        int got = 0;
        codec.Read(out.data(), int(kSize), &got);
        codec.Close();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
    state.counters["ratio"] = double(stream.size() - (1 << 16)) / double(kSize);
}
BENCHMARK(BM_LzssDecode);

void BM_LzssDecodeInPieces(benchmark::State& state)
{
    kit::Bytes stream = kit::LzssCompress(Data());
    stream.resize(stream.size() + (1 << 16), 0);
    kit::Bytes out(kSize);
    CLzss codec;
    codec.Init(LZSS_VERSION);
    Block block { stream.data(), 0 };
    codec.SetCallbacks(Next, nullptr, 16384, &block);
    const int piece = int(state.range(0));
    for (auto _ : state) {
        block.offset = 0;
        codec.Open(LZSS_READ);
        for (size_t at = 0; at < kSize; at += size_t(piece)) {
            int got = 0;
            codec.Read(out.data() + at, piece, &got);
        }
        codec.Close();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_LzssDecodeInPieces)->Arg(256)->Arg(4096);

void BM_Memcpy(benchmark::State& state)
{
    const kit::Bytes& data = Data();
    kit::Bytes out(kSize);
    for (auto _ : state) {
        memcpy(out.data(), data.data(), kSize);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_Memcpy);

void BM_ZlibInflate(benchmark::State& state)
{
    const kit::Bytes& data = Data();
    uLongf packedSize = compressBound(uLong(kSize));
    kit::Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, data.data(), uLong(kSize), Z_DEFAULT_COMPRESSION);
    kit::Bytes out(kSize);
    for (auto _ : state) {
        uLongf outSize = uLongf(kSize);
        uncompress(out.data(), &outSize, packed.data(), packedSize);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
    state.counters["ratio"] = double(packedSize) / double(kSize);
}
BENCHMARK(BM_ZlibInflate);

void BM_LzssEncode(benchmark::State& state)
{
    const kit::Bytes& data = Data();
    for (auto _ : state)
        benchmark::DoNotOptimize(kit::LzssCompress(data).size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_LzssEncode);

} // namespace
