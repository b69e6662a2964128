#include "files/Lzss.h"
#include "files/LzssDecoder.h"
#include "kit/archive_writer.h"
#include "kit/hand_lzss.h"
#include "os/bytes.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using kit::Bytes;

namespace {

using Source = kit::LzssSource;

struct Reader {
    Source source;
    CLzss codec;
    int length = 0;

    explicit Reader(const Bytes& stream, int bufferSize = 16384)
    {
        source.data = stream;
        EXPECT_EQ(codec.Init(LZSS_VERSION), 0);
        EXPECT_EQ(codec.SetCallbacks(Source::Next, Source::Restart, bufferSize, &source), 0);
        length = codec.Open(LZSS_READ);
    }

    Bytes ReadAll(size_t piece)
    {
        Bytes out;
        for (;;) {
            Bytes chunk(piece);
            int delivered = -1;
            EXPECT_EQ(codec.Read(chunk.data(), int(piece), &delivered), 0);
            out.insert(out.end(), chunk.begin(), chunk.begin() + delivered);
            if (size_t(delivered) < piece)
                return out;
        }
    }
};

// Writes tokens the way the format lays them out, for hand-made streams.
struct BitWriter {
    Bytes words;
    uint32_t acc = 0;
    int used = 0;
    void Put(uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            acc |= ((value >> i) & 1u) << (31 - used);
            if (++used == 32)
                Flush();
        }
    }
    void Flush()
    {
        CByteWriter(words).U32(acc);
        acc = 0;
        used = 0;
    }
    Bytes Stream(int32_t length)
    {
        Put(0, 11);
        if (used)
            Flush();
        Bytes out;
        CByteWriter(out).I32(length);
        out.insert(out.end(), words.begin(), words.end());
        return out;
    }
};



std::string Decode(const Bytes& stream, int piece)
{
    kit::LzssSource source { stream, 0, 0, {} };
    CLzss codec;
    EXPECT_EQ(codec.Init(LZSS_VERSION), 0);
    EXPECT_EQ(codec.SetCallbacks(kit::LzssSource::Next, kit::LzssSource::Restart, 64, &source), 0);
    int length = codec.Open(LZSS_READ);
    std::string out;
    while (int(out.size()) < length) {
        char buf[64];
        int got = 0;
        EXPECT_EQ(codec.Read(buf, piece, &got), 0);
        if (got <= 0)
            break;
        out.append(buf, size_t(got));
    }
    codec.Close();
    return out;
}

TEST(HandMadeStreams, AMatchAcrossTwoWordsRepeatsFromTheFirstByteWritten)
{
    for (int piece : { 1, 2, 5, 20, 64 })
        EXPECT_EQ(Decode(kit::kAbcStream, piece), kit::kAbcText) << piece;
}

TEST(HandMadeStreams, TheWriterLaysOutTheSameTokens)
{
    EXPECT_EQ(kit::LzssCompress(kit::ToBytes(kit::kAbcText)), kit::kAbcStream);
}

} // namespace

TEST(Lzss, ExampleStreamDecodesToOneByte)
{
    Reader r(Bytes { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xA0 });
    EXPECT_EQ(r.length, 1);
    EXPECT_EQ(r.ReadAll(16), Bytes { 0x41 });
}

TEST(Lzss, StoredStreams)
{
    Reader five(Bytes { 0xFB, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c', 'd', 'e', 'x', 'y' });
    EXPECT_EQ(five.length, 5);
    EXPECT_EQ(five.ReadAll(3), kit::ToBytes("abcde"));

    Reader empty(Bytes { 0, 0, 0, 0 });
    EXPECT_EQ(empty.length, 0);
    EXPECT_TRUE(empty.ReadAll(8).empty());
}

TEST(Lzss, MatchesNameRingPositionsAndMayOverlapTheirOutput)
{
    BitWriter a; // "xy", then 17 bytes from ring position 1 (the first output byte)
    a.Put(0x100 | 'x', 9);
    a.Put(0x100 | 'y', 9);
    a.Put(1 << 4 | 15, 15);
    EXPECT_EQ(Reader(a.Stream(19)).ReadAll(64), kit::ToBytes("xyxyxyxyxyxyxyxyxyx"));

    BitWriter b; // "ab", then 5 bytes from P = 2, one behind W = 3: the last byte repeats
    b.Put(0x100 | 'a', 9);
    b.Put(0x100 | 'b', 9);
    b.Put(2 << 4 | 3, 15);
    EXPECT_EQ(Reader(b.Stream(7)).ReadAll(64), kit::ToBytes("abbbbbb"));
}

TEST(Lzss, AMatchAtTheWritePositionReachesAFullRingBack)
{
    BitWriter w; // 1030 literals, then 5 bytes from P = W = 7: the bytes written 1024 before
    Bytes expected;
    for (int i = 0; i < 1030; ++i) {
        w.Put(0x100u | uint8_t(i * 7), 9);
        expected.push_back(uint8_t(i * 7));
    }
    w.Put(7 << 4 | 3, 15);
    for (int i = 0; i < 5; ++i)
        expected.push_back(expected[size_t(1030 - 1024 + i)]);
    Bytes stream = w.Stream(1035);
    for (size_t piece : { size_t(1), size_t(7), size_t(1031), size_t(4096) })
        EXPECT_EQ(Reader(stream).ReadAll(piece), expected) << piece;
}

// A hand-made stream of random tokens, `literals` in ten of them literals,
// and the bytes it decodes to by the plain ring decoder. The matches, of 2 to
// `longest` bytes, reach short and long distances back in the ring, many
// starting near its end so that they wrap.
struct RandomTokens {
    Bytes stream;
    Bytes expected;
};

RandomTokens MakeRandomTokens(uint32_t literals, uint32_t longest, size_t size)
{
    BitWriter w;
    RandomTokens t;
    BYTE ring[1024] = {};
    unsigned write = 1;
    uint32_t seed = 5;
    auto next = [&seed](uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    auto put = [&](BYTE b) {
        t.expected.push_back(b);
        ring[write] = b;
        write = (write + 1) & 1023;
    };
    while (t.expected.size() < size) {
        if (next(10) < literals) {
            BYTE b = BYTE(next(256));
            w.Put(0x100u | b, 9);
            put(b);
            continue;
        }
        uint32_t kind = next(7);
        unsigned distance = kind < 4 ? 1 + next(20) : 1 + next(1024);
        unsigned position = (write - distance) & 1023;
        if (kind == 6)
            position = 1023 - next(16); // wraps through the ring's end
        if (position == 0)
            position = 1;
        unsigned length = 2 + next(longest - 1);
        w.Put(position << 4 | (length - 2), 15);
        for (unsigned k = 0; k < length; ++k)
            put(ring[(position + k) & 1023]);
    }
    t.stream = w.Stream(int32_t(t.expected.size()));
    return t;
}

// Streams of mostly matches and of mostly literals among short matches (more
// than 6 bits a byte: decoded by runs of literals), read in pieces that cut matches and runs at every place, through
// source buffers of several sizes; checked against the plain ring decoder.
TEST(Lzss, MatchCopiesAgreeWithTheRingDecoderForEveryDistanceAndPiece)
{
    const struct {
        uint32_t literals;
        uint32_t longest;
    } mixes[] = { { 3, 17 }, { 7, 3 } };
    for (const auto& mix : mixes) {
        SCOPED_TRACE(mix.literals);
        const RandomTokens t = MakeRandomTokens(mix.literals, mix.longest, 12000);
        for (size_t piece : { 1, 2, 3, 5, 16, 17, 39, 40, 41, 64, 255, 256, 1023, 1024, 1025, 4096, 20000 })
            EXPECT_EQ(Reader(t.stream).ReadAll(piece), t.expected) << piece;
        for (int buffer : { 20, 64, 332, 1000 }) // whole words
            for (size_t piece : { 333, 5000, 20000 })
                EXPECT_EQ(Reader(t.stream, buffer).ReadAll(piece), t.expected) << buffer << " " << piece;
    }
}

// A read chooses its fast loop by the data's mix (runs of literals where bytes
// take more than 6 bits): here each loop decodes both mixes whole in one step,
// and so does the general token loop alone, against the plain ring decoder.
TEST(LzssDecoder, EveryLoopDecodesEveryMixOfTokens)
{
    enum class Loop { Tokens, Pairs, Runs };
    for (uint32_t literals : { 3u, 7u }) {
        const RandomTokens t = MakeRandomTokens(literals, literals == 3 ? 17 : 3, 12000);
        Bytes input(t.stream.begin() + 4, t.stream.end());
        input.resize(((input.size() + 3) & ~size_t(3)) + 4); // whole words, and the end marker whole
        const BYTE ring[CLzss::RING_SIZE + CLzss::MAX_MATCH] = {};
        for (Loop loop : { Loop::Tokens, Loop::Pairs, Loop::Runs }) {
            SCOPED_TRACE(testing::Message() << literals << " literals in ten, loop " << int(loop));
            Bytes out(t.expected.size());
            CLzssDecoder d;
            d.out = out.data();
            d.count = int(out.size());
            d.ringAtOut = 1;
            d.ring = ring;
            d.in = d.block = input.data();
            d.avail = int(input.size());
            if (loop == Loop::Tokens)
                while (d.produced < d.count && d.Token()) { }
            else
                d.Run(loop == Loop::Runs);
            EXPECT_EQ(d.produced, d.count);
            EXPECT_EQ(d.copyLeft, 0);
            EXPECT_EQ(out, t.expected);
            EXPECT_FALSE(d.Token());
            EXPECT_TRUE(d.ended);
        }
    }
}

TEST(Lzss, EarlyEndMarkerReportsTheBytesReallyDecoded)
{
    BitWriter w; // claims 100 bytes, holds 2
    w.Put(0x100 | 'o', 9);
    w.Put(0x100 | 'k', 9);
    Reader r(w.Stream(100));
    Bytes buf(100);
    int delivered = -1;
    EXPECT_EQ(r.codec.Read(buf.data(), 100, &delivered), 0);
    EXPECT_EQ(delivered, 2);
    EXPECT_EQ(r.codec.Read(buf.data(), 100, &delivered), 0);
    EXPECT_EQ(delivered, 0);
}

TEST(Lzss, RoundTripsOverSizesAndWriteSplits)
{
    struct Case {
        size_t size;
        std::vector<size_t> splits;
    };
    const Case cases[] = {
        { 17, {} },
        { 18, { 17, 1 } },
        { 100, { 17, 1, 1, 1, 40 } },
        { 1023, { 500 } },
        { 1024, {} },
        { 1025, { 1, 2, 3 } }, // a first write under 17 bytes: stored
        { 5000, { 4096, 3 } },
        { 70000, { 17, 16384, 20000 } },
        { 300000, { 99999 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Bytes data = kit::SampleData(c.size, uint32_t(c.size));
        Bytes stream = kit::LzssCompress(data, c.splits);
        bool stored = !c.splits.empty() && c.splits[0] < 17;
        EXPECT_EQ(int32_t(LoadLe32(stream.data())),
            stored ? -int32_t(c.size) : int32_t(c.size));
        if (!stored && c.size > 1000) {
            EXPECT_LT(stream.size(), c.size);
        }
        for (size_t piece : { size_t(1), size_t(3), size_t(4096), c.size + 10 }) {
            Reader r(stream);
            EXPECT_EQ(r.length, int(c.size));
            EXPECT_EQ(r.ReadAll(piece), data) << "pieces of " << piece;
        }
        Bytes back(c.size);
        EXPECT_EQ(LzssDecodeMemory(stream.data(), stream.size(), back.data(), back.size()), int(c.size));
        EXPECT_EQ(back, data);
    }
}

TEST(Lzss, UniformAndRepeatingDataRoundTrip)
{
    for (Bytes data : { Bytes(5000, 0), Bytes(5000, 0xFF), kit::ToBytes(std::string(3000, 'a') + "b") }) {
        Bytes stream = kit::LzssCompress(data);
        EXPECT_LT(stream.size(), data.size() / 4);
        EXPECT_EQ(Reader(stream).ReadAll(777), data);
    }
}

TEST(Lzss, FirstWriteUnder17BytesStoresTheStream)
{
    Bytes data = kit::SampleData(200);
    Bytes stored = kit::LzssCompress(data, { 16 });
    ASSERT_EQ(stored.size(), 4 + data.size());
    EXPECT_EQ(int32_t(LoadLe32(stored.data())), -200);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), stored.begin() + 4));

    Bytes compressed = kit::LzssCompress(data, { 17 });
    EXPECT_EQ(int32_t(LoadLe16(compressed.data())), 200);
    EXPECT_EQ(Reader(compressed).ReadAll(50), data);
}

TEST(Lzss, EndMarkerAndPaddingFollowTheLastToken)
{
    // n distinct bytes in a row are all literals: 9n bits of tokens.
    for (int n = 17; n <= 60; ++n) {
        Bytes data(static_cast<size_t>(n), 0);
        for (int i = 0; i < n; ++i)
            data[size_t(i)] = uint8_t(i);
        int bits = 9 * n;
        int words = (bits + 31) / 32;
        int free = words * 32 - bits;
        size_t expected = 4 + 4 * size_t(words) + ((free == 0 || free <= 11) ? 4 : 0);
        Bytes stream = kit::LzssCompress(data);
        EXPECT_EQ(stream.size(), expected) << n;
        EXPECT_EQ(Reader(stream).ReadAll(64), data);
    }
}

TEST(Lzss, SeeksForwardBackwardAndFromTheEnd)
{
    Bytes data = kit::SampleData(20000, 7);
    Reader r(kit::LzssCompress(data));
    Bytes buf(100);
    int got = 0;
    ASSERT_EQ(r.codec.Read(buf.data(), 100, &got), 0);
    EXPECT_EQ(r.source.restarts, 0);

    EXPECT_EQ(r.codec.Seek(15000, 0), 15000); // forward: no restart
    EXPECT_EQ(r.source.restarts, 0);
    EXPECT_EQ(r.codec.Tell(), 15000);
    ASSERT_EQ(r.codec.Read(buf.data(), 100, &got), 0);
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), data.begin() + 15000));

    EXPECT_EQ(r.codec.Seek(0, 0), 0); // backward: restarts the source
    EXPECT_EQ(r.source.restarts, 1);
    ASSERT_EQ(r.codec.Read(buf.data(), 100, &got), 0);
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), data.begin()));

    EXPECT_EQ(r.codec.Seek(-50, 1), 50);
    EXPECT_EQ(r.codec.Seek(10, 2), 19990);
    ASSERT_EQ(r.codec.Read(buf.data(), 100, &got), 0);
    EXPECT_EQ(got, 10);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 10, data.end() - 10));

    EXPECT_EQ(r.codec.Seek(-5, 0), 0); // a negative target becomes 0
    EXPECT_EQ(r.codec.Seek(123, 9), 0); // an unknown origin moves nothing
}

TEST(Lzss, ErrorCodes)
{
    CLzss c;
    EXPECT_EQ(c.Init(9999), LZSS_ERR_MAGIC);
    EXPECT_EQ(c.Init(LZSS_VERSION), 0);
    EXPECT_EQ(c.SetCallbacks(Source::Next, Source::Restart, 16, nullptr), LZSS_ERR_BUFFER_SIZE);
    EXPECT_EQ(c.Open(LZSS_READ), LZSS_ERR_CALLBACK);
    BYTE b[4];
    EXPECT_EQ(c.Read(b, 4), LZSS_ERR_OPEN);
    EXPECT_EQ(c.Tell(), LZSS_ERR_OPEN);
    EXPECT_EQ(c.Close(), LZSS_ERR_OPEN);

    Source s;
    s.data = kit::LzssCompress(kit::SampleData(100));
    ASSERT_EQ(c.SetCallbacks(Source::Next, Source::Restart, 17, &s), 0);
    EXPECT_EQ(c.Open(LZSS_READ), 100);
    EXPECT_EQ(c.Open(LZSS_READ), LZSS_ERR_OPEN);
    EXPECT_EQ(c.Write(b, 4), LZSS_ERR_READING);
    EXPECT_EQ(c.Close(), 0);

    EXPECT_EQ(c.Open(LZSS_WRITE), 0);
    EXPECT_EQ(c.Read(b, 4), LZSS_ERR_WRITING);
    EXPECT_EQ(c.Seek(0, 0), LZSS_ERR_WRITING);

    CLzss failing;
    failing.Init(LZSS_VERSION);
    failing.SetCallbacks([](LONG, void*) -> BYTE* { return nullptr; }, nullptr, 64, nullptr);
    EXPECT_EQ(failing.Open(LZSS_READ), LZSS_ERR_NO_BUFFER);
    EXPECT_TRUE(failing.IsOpen()); // stays open until closed
    EXPECT_EQ(failing.Close(), 0);
}

TEST(Lzss, SmallBufferSizesReadTheSameBytes)
{
    Bytes data = kit::SampleData(3000, 3);
    Bytes stream = kit::LzssCompress(data);
    for (int size : { 20, 64, 1000 })
        EXPECT_EQ(Reader(stream, size).ReadAll(333), data) << size;
}

TEST(Lzss, MemoryFunctions)
{
    Bytes data = kit::SampleData(10000, 11);
    Bytes stream(LzssEncodeBound(data.size()));
    int size = LzssEncodeMemory(data.data(), int(data.size()), stream.data(), stream.size());
    ASSERT_GT(size, 0);
    stream.resize(size_t(size));
    EXPECT_EQ(stream, kit::LzssCompress(data));
    EXPECT_EQ(LzssGetLength(stream.data(), stream.size()), 10000);
    Bytes back(10000);
    EXPECT_EQ(LzssDecodeMemory(stream.data(), stream.size(), back.data(), back.size()), 10000);
    EXPECT_EQ(back, data);
    // a stream cut short decodes what it holds and no more
    Bytes half(stream.begin(), stream.begin() + stream.size() / 2);
    int got = LzssDecodeMemory(half.data(), half.size(), back.data(), back.size());
    EXPECT_GT(got, 0);
    EXPECT_LT(got, 10000);
    EXPECT_LT(LzssEncodeMemory(data.data(), int(data.size()), stream.data(), 100), 0);
}
