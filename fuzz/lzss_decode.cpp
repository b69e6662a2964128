// The LZSS decoder over arbitrary bytes: whole reads, reads in pieces, seeks.
#include "files/Lzss.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Source {
    const uint8_t* data;
    size_t size;
    size_t offset;
    std::vector<uint8_t> piece;
};

BYTE* Next(LONG count, void* context)
{
    auto* s = static_cast<Source*>(context);
    s->piece.assign(size_t(count), 0);
    if (s->offset < s->size)
        memcpy(s->piece.data(), s->data + s->offset, std::min(size_t(count), s->size - s->offset));
    s->offset += size_t(count);
    return s->piece.data();
}

BYTE* Restart(LONG position, void* context)
{
    static_cast<Source*>(context)->offset = size_t(position);
    return static_cast<Source*>(context)->piece.data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // first byte: the read piece size; the rest: the stream
    size_t piece = 1 + data[0] % 64 * 37;
    Source source { data + 1, size - 1, 0, {} };
    CLzss codec;
    if (codec.Init(LZSS_VERSION) != 0
        || codec.SetCallbacks(Next, Restart, 17 + data[0] % 4 * 4096, &source) != 0)
        return 0;
    int length = codec.Open(LZSS_READ);
    if (length < 0)
        return 0;
    // never ask for more than 64 KiB, whatever the length word says
    size_t limit = std::min<size_t>(size_t(length), 1 << 16);
    std::vector<uint8_t> out(piece);
    size_t total = 0;
    while (total < limit) {
        int got = 0;
        if (codec.Read(out.data(), int(piece), &got) != 0 || got <= 0)
            break;
        total += size_t(got);
    }
    codec.Seek(int(total / 2), 0);
    codec.Seek(3, 1);
    int got = 0;
    codec.Read(out.data(), int(piece), &got);
    codec.Close();

    std::vector<uint8_t> whole(std::min<size_t>(limit, 1 << 16));
    LzssDecodeMemory(data + 1, size - 1, whole.data(), whole.size());
    return 0;
}
