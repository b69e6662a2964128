#include "kit/lua4_chunk_writer.h"
#include "script/lua4/Lua4Chunk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// `local x = "hi"` then `print(x, 1.5)`, as luac 4.0 compiles it.
KitLua4Function Tiny()
{
    KitLua4Function f;
    f.source = "@tiny.lua";
    f.maxStackSize = 4;
    f.locals = { { "x", 1, 6 } };
    f.lineInfo = { 0, 1, 2147483645 };
    f.strings = { "hi", "print" };
    f.numbers = { 1.5 };
    f.code = { "PUSHSTRING 0", "GETGLOBAL 1", "GETLOCAL 0", "PUSHNUM 0", "CALL 1 0", "END" };
    return f;
}

bool Load(const std::vector<uint8_t>& bytes, Lua4Proto& p, std::string& error)
{
    Lua4ChunkLayout layout;
    return Lua4LoadChunk(bytes.data(), bytes.size(), "@tiny.luac", p, layout, error);
}

TEST(Lua4Chunk, TheWriterLaysOutTheThirtyTwoBitChunkByteForByte)
{
    std::vector<uint8_t> bytes = KitLua4WriteChunk(Tiny(), { 4, 4, false });
    ASSERT_EQ(bytes.size(), 147u);
    const std::vector<uint8_t> head = { 0x1B, 0x4C, 0x75, 0x61, 0x40, 0x01, 0x04, 0x04, 0x04, 0x20, 0x06, 0x09,
        0x08, 0x12, 0xE6, 0x5B, 0xA1, 0xB0, 0xB9, 0xB2, 0x41, 0x0A, 0, 0, 0 };
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 25), head);
    const std::vector<uint8_t> code = { 0x07, 0, 0, 0, 0x4C, 0, 0, 0, 0x0B, 0, 0, 0, 0x08, 0, 0, 0, 0x02, 0x80,
        0, 0, 0, 0, 0, 0 };
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 24, bytes.end()), code);
    EXPECT_EQ(KitLua4WriteChunk(Tiny()).size(), 187u);
}

TEST(Lua4Chunk, EveryLayoutReadsToTheSameFunction)
{
    KitLua4Function tiny = Tiny();
    KitLua4Function inner;
    inner.source = "@tiny.lua";
    inner.lineDefined = 3;
    inner.numParams = 1;
    inner.isVararg = true;
    inner.maxStackSize = 3;
    inner.strings = { std::string("a\0b", 3) };
    inner.code = { "GETLOCAL 0", "RETURN 1", "END" };
    tiny.functions.push_back(inner);
    for (KitLua4Layout layout : { KitLua4Layout { 4, 4, false }, KitLua4Layout { 8, 8, false },
             KitLua4Layout { 4, 4, true }, KitLua4Layout { 8, 8, true } }) {
        SCOPED_TRACE(layout.sizeTSize * 10 + layout.bigEndian);
        Lua4Proto p;
        std::string error;
        ASSERT_TRUE(Load(KitLua4WriteChunk(tiny, layout), p, error)) << error;
        EXPECT_EQ(p.source, "@tiny.lua");
        EXPECT_EQ(p.maxStackSize, 4);
        ASSERT_EQ(p.locVars.size(), 1u);
        EXPECT_EQ(p.locVars[0].name, "x");
        EXPECT_EQ(p.locVars[0].endpc, 6);
        EXPECT_EQ(p.lineInfo, (std::vector<int32_t> { 0, 1, 2147483645 }));
        EXPECT_EQ(p.strings, (std::vector<std::string> { "hi", "print" }));
        EXPECT_EQ(p.numbers, std::vector<double> { 1.5 });
        EXPECT_EQ(p.code, (std::vector<uint32_t> { 7, 0x4C, 0x0B, 8, 0x8002, 0 }));
        ASSERT_EQ(p.protos.size(), 1u);
        const Lua4Proto& q = *p.protos[0];
        EXPECT_EQ(q.lineDefined, 3);
        EXPECT_EQ(q.numParams, 1);
        EXPECT_TRUE(q.isVararg);
        EXPECT_EQ(q.strings[0], std::string("a\0b", 3));
        EXPECT_EQ(q.code.size(), 3u);
    }
}

TEST(Lua4Chunk, BadChunksAreRefusedWithTheLoadersMessage)
{
    const std::vector<uint8_t> good = KitLua4WriteChunk(Tiny(), { 4, 4, false });
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> b = good;
        b[at] = value;
        return b;
    };
    KitLua4Function noEnd = Tiny();
    noEnd.code.pop_back();
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    std::vector<uint8_t> hugeCount = good;
    hugeCount[0x52] = 0xFF; // string constants: 0x7FFFFFFF... of them
    hugeCount[0x53] = 0xFF;
    hugeCount[0x54] = 0xFF;
    hugeCount[0x55] = 0x7F;
    std::vector<uint8_t> negCount = with(0x55, 0x80);
    std::vector<uint8_t> longString = with(0x18, 0x40); // source length past the end
    std::vector<uint8_t> highBits = KitLua4WriteChunk(Tiny());
    highBits[highBits.size() - 8 * 2 + 4] = 1; // the high half of CALL's 8 bytes
    struct Case {
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        { with(1, 'l'), "bad signature in `tiny.luac'" },
        { with(4, 0x41), "`tiny.luac' too new:\n  read version 4.1; expected at most 4.0" },
        { with(4, 0x31), "`tiny.luac' too old:\n  read version 3.1; expected at least 4.0" },
        { with(7, 2), "virtual machine mismatch in `tiny.luac':\n  sizeof(size_t) is 8 but read 2" },
        { with(10, 7), "virtual machine mismatch in `tiny.luac':\n  SIZE_OP is 6 but read 7" },
        { with(5, 0), "unknown number format in `tiny.luac':\n  read " },
        { KitLua4WriteChunk(noEnd, { 4, 4, false }), "bad code in `tiny.luac'" },
        { trailing, "`tiny.luac' apparently contains more than one chunk" },
        { hugeCount, "unexpected end of file in `tiny.luac'" },
        { negCount, "unexpected end of file in `tiny.luac'" },
        { longString, "unexpected end of file in `tiny.luac'" },
        { highBits, "bad code in `tiny.luac'" },
    };
    for (const Case& c : cases) {
        Lua4Proto p;
        std::string error;
        EXPECT_FALSE(Load(c.bytes, p, error)) << c.message;
        EXPECT_EQ(error.compare(0, strlen(c.message), c.message), 0) << error;
    }
    // Every cut of a good chunk ends in a clean refusal.
    for (size_t n = 0; n < good.size(); ++n) {
        Lua4Proto p;
        std::string error;
        EXPECT_FALSE(Load(std::vector<uint8_t>(good.begin(), good.begin() + n), p, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(Lua4Chunk, DeeplyNestedFunctionsAreRefusedNotRecursedInto)
{
    KitLua4Function f;
    f.code = { "END" };
    for (int i = 0; i < 300; ++i) {
        KitLua4Function outer;
        outer.code = { "END" };
        outer.functions.push_back(std::move(f));
        f = std::move(outer);
    }
    Lua4Proto p;
    std::string error;
    EXPECT_FALSE(Load(KitLua4WriteChunk(f), p, error));
    EXPECT_EQ(error, "bad code in `tiny.luac'");
}

} // namespace
