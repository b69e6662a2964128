#include "os/bytes.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(ByteReader, ReadsLittleEndianValuesInOrder)
{
    const uint8_t data[] = { 0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xfe, 0xff, 0xff, 0xff,
        0x00, 0x00, 0x80, 0x3f, 0xaa, 0xbb, 0xcc };
    CByteReader in(data, sizeof data);
    EXPECT_EQ(in.U8(), 0x01);
    EXPECT_EQ(in.U16(), 0x1234);
    EXPECT_EQ(in.U32(), 0x12345678u);
    EXPECT_EQ(in.I32(), -2);
    EXPECT_EQ(in.F32(), 1.0f);
    EXPECT_EQ(in.U24(), 0xccbbaau);
    EXPECT_EQ(in.Left(), 0u);
    EXPECT_FALSE(in.Failed());
}

// A read that would pass the end reads nothing and the failure stays: every
// later read fails too, even one that would fit.
TEST(ByteReader, AReadPastTheEndFailsForGood)
{
    const uint8_t data[] = { 1, 2, 3, 4, 5, 6 };
    struct Case {
        const char* name;
        size_t at; // where the read starts
        std::function<bool(CByteReader&)> read;
    } cases[] = {
        { "U32", 3, [](CByteReader& r) { return r.U32() == 0; } },
        { "U16", 5, [](CByteReader& r) { return r.U16() == 0; } },
        { "U8", 6, [](CByteReader& r) { return r.U8() == 0; } },
        { "Bytes", 4, [](CByteReader& r) {
             uint8_t out[3] = { 9, 9, 9 };
             return !r.Bytes(out, 3) && out[0] == 0 && out[2] == 0;
         } },
        { "Take", 5, [](CByteReader& r) { return r.Take(2) == nullptr; } },
        { "Skip", 5, [](CByteReader& r) { return !r.Skip(2); } },
        { "Seek", 0, [](CByteReader& r) { return !r.Seek(7); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CByteReader in(data, sizeof data);
        ASSERT_TRUE(in.Seek(c.at));
        EXPECT_TRUE(c.read(in));
        EXPECT_TRUE(in.Failed());
        EXPECT_EQ(in.Position(), c.at); // nothing was read
        ASSERT_TRUE(in.Seek(0) == false);
        EXPECT_EQ(in.U8(), 0); // would fit, but the reader has failed
    }
}

TEST(ByteReader, EmptyAndNullSourcesReadNothing)
{
    CByteReader none(nullptr, 100);
    EXPECT_EQ(none.Size(), 0u);
    EXPECT_EQ(none.Take(0), nullptr); // no bytes to point into
    CByteReader empty("", 0);
    EXPECT_TRUE(empty.Skip(0));
    EXPECT_EQ(empty.U8(), 0);
    EXPECT_TRUE(empty.Failed());
}

TEST(ByteReader, TakeAndSeekMoveThroughTheBytes)
{
    const uint8_t data[] = { 'a', 'b', 'c', 'd', 0x10, 0x20 };
    CByteReader in(data, sizeof data);
    const uint8_t* tag = in.Take(4);
    ASSERT_EQ(tag, data);
    EXPECT_EQ(in.Position(), 4u);
    EXPECT_EQ(in.U16(), 0x2010);
    EXPECT_TRUE(in.Seek(1));
    EXPECT_EQ(in.U8(), 'b');
    EXPECT_TRUE(in.Seek(in.Size()));
    EXPECT_EQ(in.Left(), 0u);
    EXPECT_FALSE(in.Failed());
}

TEST(ByteWriter, WritesIntoAFixedBlockAndStopsAtItsEnd)
{
    uint8_t block[7] = {};
    CByteWriter out(block, sizeof block);
    EXPECT_TRUE(out.U16(0x1234));
    EXPECT_TRUE(out.U32(0xdeadbeef));
    EXPECT_FALSE(out.U16(0xffff)); // one byte left: nothing written
    EXPECT_TRUE(out.Failed());
    EXPECT_FALSE(out.U8(1));
    const uint8_t expected[7] = { 0x34, 0x12, 0xef, 0xbe, 0xad, 0xde, 0x00 };
    EXPECT_EQ(memcmp(block, expected, sizeof block), 0);
}

TEST(ByteWriter, AppendsToAVectorAndPatchesWhatItWrote)
{
    std::vector<uint8_t> bytes = { 'Z' };
    CByteWriter out(bytes);
    out.U32(0); // a length word patched below
    out.I16(-1);
    out.F32(1.0f);
    out.Fill(7, 2);
    out.UN(0x030201, 3);
    EXPECT_FALSE(CByteWriter(bytes).UN(1, 5) || CByteWriter(bytes).UN(1, 0));
    EXPECT_TRUE(out.Seek(1));
    out.U32(uint32_t(bytes.size()));
    EXPECT_FALSE(out.Seek(bytes.size() + 1));
    EXPECT_EQ(bytes, (std::vector<uint8_t> { 'Z', 16, 0, 0, 0, 0xff, 0xff, 0, 0, 0x80, 0x3f, 7, 7, 1, 2, 3 }));

    CByteReader back(bytes.data(), bytes.size());
    back.Skip(1);
    EXPECT_EQ(back.U32(), 16u);
    EXPECT_EQ(back.I16(), -1);
    EXPECT_EQ(back.F32(), 1.0f);
}

TEST(ByteHelpers, LoadAndStoreLittleEndian)
{
    uint8_t b[4];
    StoreLe32(b, 0x0a0b0c0d);
    EXPECT_EQ(b[0], 0x0d);
    EXPECT_EQ(b[3], 0x0a);
    EXPECT_EQ(LoadLe32(b), 0x0a0b0c0du);
    EXPECT_EQ(LoadLe24(b), 0x0b0c0du);
    StoreLe16(b, 0xbeef);
    EXPECT_EQ(LoadLe16(b), 0xbeef);
    StoreLe24(b, 0x123456);
    EXPECT_EQ(LoadLe24(b), 0x123456u);
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(LoadLeN(b, n), LoadLe32(b) & (n == 4 ? 0xffffffffu : (1u << (8 * n)) - 1)) << n;
}

} // namespace
