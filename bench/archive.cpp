// Reading every entry of an archive beside reading the same bytes from plain
// files; std::getline over one text entry beside std::ifstream over the same bytes
// (and, for a compressed entry, one decode of it from memory).
#include "files/BigFileBuf.h"
#include "files/Davido.h"
#include "files/Lzss.h"
#include "kit/archive_writer.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kEntries = 200;
constexpr size_t kEntrySize = 32 * 1024;

// The files shared by the benchmarks, written once in the constructor: the same entries go into a
// stored archive, a compressed archive and a plain folder, so that the readers differ only in how
// they reach the bytes.
struct Fixture {
    kit::TempFolder temp;
    std::string stored, compressed;
    std::vector<std::string> names, plainPaths;

    Fixture()
    {
        kit::ArchiveWriter a, b;
        for (int i = 0; i < kEntries; ++i) {
            std::string name = "Spr\\Sprite" + std::to_string(i) + ".spr";
            // The seed changes with the entry, and one buffer feeds both archives and the plain
            // file.
            kit::Bytes data = kit::SampleData(kEntrySize, uint32_t(i + 1));
            a.AddFile(name, data);
            b.AddFile(name, data, true);
            names.push_back(name);
            plainPaths.push_back(temp.Make("plain/Sprite" + std::to_string(i) + ".spr"));
            kit::WriteHostFile(plainPaths.back(), data);
        }
        stored = temp.Make("stored.bf");
        compressed = temp.Make("compressed.bf");
        // a 32 KB script-like text, in each archive and as a plain file
        std::string text;
        for (int line = 0; text.size() < kEntrySize; ++line)
            text += "  SetVariable(\"scene" + std::to_string(line % 37) + "\", " + std::to_string(line * 7) + ")\r\n";
        text.resize(kEntrySize);
        // The text stays out of names, so the whole-archive benchmarks do not read it and their
        // byte count of kEntries entries holds.
        a.AddFile("Scp\\Text.lua", text);
        b.AddFile("Scp\\Text.lua", text, true);
        textBytes = kit::ToBytes(text);
        plainText = temp.Make("plain/Text.lua");
        kit::WriteHostFile(plainText, text);
        a.WriteTo(stored);
        b.WriteTo(compressed);
    }
    std::string plainText;
    kit::Bytes textBytes;
};

// Built on the first call and kept until the program ends. The benchmarks make that call before
// their timed loop, so writing the files is not measured.
Fixture& Files()
{
    static Fixture f;
    return f;
}

// Mounts the archive once, outside the timing, then opens, reads and closes every sprite entry in
// each iteration. The benchmark's argument is the size of one read.
void ReadArchive(benchmark::State& state, const std::string& path)
{
    CBigFileManager bf(256);
    bf.Init(DAVIDO_VERSION);
    bf.Mount(path.c_str(), 0);
    std::vector<BYTE> buf(size_t(state.range(0)));
    for (auto _ : state) {
        for (const std::string& name : Files().names) {
            int h = 0;
            bf.OpenFile(name.c_str(), &h, DAVIDO_MODE_BINARY);
            // A read that fills the buffer may have more behind it, so only a short one ends the
            // loop. With 4096 bytes, an entry of 32768 takes eight full reads and a ninth that
            // comes back short.
            DWORD got;
            do
                bf.ReadFile(h, buf.data(), DWORD(buf.size()), &got);
            while (got == buf.size());
            bf.CloseFile(h);
        }
    }
    // One iteration counts 200 x 32768 = 6,553,600 bytes, whatever the size of a read.
    state.SetBytesProcessed(int64_t(state.iterations()) * kEntries * int64_t(kEntrySize));
}

void BM_ArchiveStored(benchmark::State& state)
{
    ReadArchive(state, Files().stored);
}
BENCHMARK(BM_ArchiveStored)->Arg(256)->Arg(4096)->Arg(kEntrySize);

void BM_ArchiveCompressed(benchmark::State& state)
{
    ReadArchive(state, Files().compressed);
}
BENCHMARK(BM_ArchiveCompressed)->Arg(4096)->Arg(kEntrySize);

// The same loop as ReadArchive over the C library's files, with the same short-read ending, so an
// entry whose size is a multiple of the buffer costs one extra empty read here too.
void BM_PlainFiles(benchmark::State& state)
{
    std::vector<BYTE> buf(size_t(state.range(0)));
    for (auto _ : state) {
        for (const std::string& path : Files().plainPaths) {
            FILE* f = fopen(path.c_str(), "rb");
            size_t got;
            do
                got = fread(buf.data(), 1, buf.size(), f);
            while (got == buf.size());
            fclose(f);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kEntries * int64_t(kEntrySize));
}
BENCHMARK(BM_PlainFiles)->Arg(256)->Arg(4096)->Arg(kEntrySize);

// Counts a last line without a line end as well, since getline fails only when it extracts
// nothing.
size_t CountLines(std::istream& in)
{
    std::string line;
    size_t lines = 0;
    while (std::getline(in, line))
        ++lines;
    return lines;
}

// Arg 0: stored entry, 1: compressed entry, 2: stored entry in text mode.
void BM_EntryGetline(benchmark::State& state)
{
    CBigFileManager bf(16);
    bf.Init(DAVIDO_VERSION);
    bf.Mount((state.range(0) == 1 ? Files().compressed : Files().stored).c_str(), 0);
    auto mode = state.range(0) == 2 ? std::ios::in : std::ios::in | std::ios::binary;
    for (auto _ : state) {
        // The stream is made and opened in each iteration, so the time includes finding and
        // opening the entry, as the ifstream benchmark includes its open.
        CBigFileStream s(&bf);
        s.open("Scp\\Text.lua", mode);
        benchmark::DoNotOptimize(CountLines(s));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kEntrySize));
}
BENCHMARK(BM_EntryGetline)->Arg(0)->Arg(1)->Arg(2);

void BM_IfstreamGetline(benchmark::State& state)
{
    // Builds the fixture now, since its first use would otherwise fall inside the timed loop.
    Files();
    for (auto _ : state) {
        std::ifstream s(Files().plainText, std::ios::in | std::ios::binary);
        benchmark::DoNotOptimize(CountLines(s));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kEntrySize));
}
BENCHMARK(BM_IfstreamGetline);

// With BM_IfstreamGetline, the baseline of the compressed entry's getline: one
// decode of the same entry from memory.
void BM_DecodeText(benchmark::State& state)
{
    kit::Bytes stream = kit::LzssCompress(Files().textBytes);
    // The decoder is given 64 zero bytes after the compressed data, and the size passed to it
    // includes them.
    stream.resize(stream.size() + 64, 0);
    kit::Bytes out(Files().textBytes.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(LzssDecodeMemory(stream.data(), stream.size(), out.data(), out.size()));
    // Checked after the loop so that the comparison is not timed. It sees the result of the last
    // decode.
    if (out != Files().textBytes)
        state.SkipWithError("decoded bytes differ");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kEntrySize));
}
BENCHMARK(BM_DecodeText);

} // namespace
