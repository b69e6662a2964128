/*
 * Checks the bytes of a precompiled Lua 4.0 chunk on their way from a hand-built function to a
 * loaded prototype. Tiny() describes a small program, KitLua4WriteChunk turns it into bytes, and
 * those go either straight to Lua4LoadChunk, where the decoded fields can be compared, or through
 * lua_dobuffer, lua_dofile and dostring, where status and log are compared. The refusal tests
 * start from a well-formed chunk and change one thing, by patching a byte at a fixed offset or by
 * replacing the instructions. Those offsets hold only for Tiny()'s present contents, so a change
 * to it must be carried into them.
 */
#include "Lua4Fixture.h"
#include "kit/lua4_chunk_writer.h"
#include "script/lua4/Lua4Chunk.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// `local x = "hi"` then `print(x, 1.5)`, as luac 4.0 compiles it.
KitLua4Function Tiny()
{
    KitLua4Function f;
    f.source = "@tiny.lua";
    // Four slots are the peak, reached at the CALL: x itself, print, the copy of x and 1.5. The
    // refusal tests lean on this limit too, where PUSHNIL 5 has to exceed it.
    f.maxStackSize = 4;
    // x is live from instruction 1 because PUSHSTRING 0 makes its slot: the pushed value simply
    // stays on the stack as local 0. CALL 1 0 therefore finds the called function in slot 1.
    f.locals = { { "x", 1, 6 } };
    f.lineInfo = { 0, 1, 2147483645 };
    f.strings = { "hi", "print" };
    f.numbers = { 1.5 };
    f.code = { "PUSHSTRING 0", "GETGLOBAL 1", "GETLOCAL 0", "PUSHNUM 0", "CALL 1 0", "END" };
    return f;
}

bool Load(const std::vector<uint8_t>& bytes, Lua4Proto& p, std::string& error)
{
    // The layout the loader reports is dropped; callers compare only the decoded function, which
    // must not depend on it.
    Lua4ChunkLayout layout;
    return Lua4LoadChunk(bytes.data(), bytes.size(), "@tiny.luac", p, layout, error);
}

TEST(Lua4Chunk, TheWriterLaysOutTheThirtyTwoBitChunkByteForByte)
{
    std::vector<uint8_t> bytes = KitLua4WriteChunk(Tiny(), { 4, 4, false });
    // A string is stored as its length, counting a closing zero, and then its bytes, so
    // "@tiny.lua" has length 10, the 0x0A that begins the last four bytes of the head below.
    ASSERT_EQ(bytes.size(), 147u);
    const std::vector<uint8_t> head = { 0x1B, 0x4C, 0x75, 0x61, 0x40, 0x01, 0x04, 0x04, 0x04, 0x20, 0x06, 0x09,
        0x08, 0x12, 0xE6, 0x5B, 0xA1, 0xB0, 0xB9, 0xB2, 0x41, 0x0A, 0, 0, 0 };
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 25), head);
    // An instruction keeps its opcode in the low 6 bits and its argument above them: GETGLOBAL 1
    // is 12 + (1 << 6) = 0x4C. With two arguments the second takes the next 9 bits and the first
    // starts at bit 15, so CALL 1 0 is 2 + (1 << 15) = 0x8002, stored low byte first.
    const std::vector<uint8_t> code = { 0x07, 0, 0, 0, 0x4C, 0, 0, 0, 0x0B, 0, 0, 0, 0x08, 0, 0, 0, 0x02, 0x80,
        0, 0, 0, 0, 0, 0 };
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 24, bytes.end()), code);
    // The default layout has 8-byte string lengths and instructions: four strings (source, x, hi,
    // print) and six instructions grow by 4 bytes apiece, and 147 + 40 = 187.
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
    // The explicit length keeps the zero in the middle; built from the bare literal the string
    // would end after "a", and the test could not tell a length-driven read from one that stops at
    // a zero.
    inner.strings = { std::string("a\0b", 3) };
    inner.code = { "GETLOCAL 0", "RETURN 1", "END" };
    tiny.functions.push_back(inner);
    for (KitLua4Layout layout : { KitLua4Layout { 4, 4, false }, KitLua4Layout { 8, 8, false },
             KitLua4Layout { 4, 4, true }, KitLua4Layout { 8, 8, true } }) {
        // Gives each layout its own number in a failure: 40, 80, 41 and 81.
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
        // The same 32-bit values are expected from 4-byte and 8-byte instructions in either byte
        // order.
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

// A damaged chunk, from whichever place it comes, is a load error (the syntax error status)
// with one line in the log after the error's header: 4.0's loader message, naming the chunk.
class Lua4BadChunkTest : public Lua4Test {
protected:
    std::string Refusal(const std::vector<uint8_t>& bytes, const char* name = "@tiny.luac")
    {
        // The log may already hold lines from earlier refusals in the same test, so only the
        // growth counts: one header and one message.
        const size_t before = LogLines().size();
        EXPECT_EQ(lua_dobuffer(L, reinterpret_cast<const char*>(bytes.data()), bytes.size(), name), LUA_ERRSYNTAX);
        if (LogLines().size() != before + 2) {
            // ADD_FAILURE rather than an ASSERT, which cannot be used in a function that returns a
            // value. Leaving here also keeps the index below inside the log.
            ADD_FAILURE() << "log lines written: " << LogLines().size() - before;
            return {};
        }
        EXPECT_EQ(LogLines()[before], "\n/** LUA ERROR\n");
        return LogLines()[before + 1];
    }
};

TEST_F(Lua4BadChunkTest, DamagedChunksGiveTheLoadErrorAndOneLineNamingTheChunk)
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
    // Offset 0x52 is the low byte of the string count: 21 header bytes, 14 of source, 13 of
    // function fields, 18 of locals and 16 of line information come before it.
    hugeCount[0x52] = 0xFF; // string constants: 0x7FFFFFFF of them
    hugeCount[0x53] = 0xFF;
    hugeCount[0x54] = 0xFF;
    hugeCount[0x55] = 0x7F;
    // Only the top byte changes, so the count 2 becomes 0x80000002, negative as a 32-bit int. It
    // has to end in the same message as the huge count.
    std::vector<uint8_t> negCount = with(0x55, 0x80);
    // 0x18 is the top byte of the source length, which turns 10 into 0x4000000A.
    std::vector<uint8_t> longString = with(0x18, 0x40); // source length past the end
    std::vector<uint8_t> highBits = KitLua4WriteChunk(Tiny());
    // CALL and END are the last two instructions, so CALL starts 16 bytes from the end.
    highBits[highBits.size() - 8 * 2 + 4] = 1; // the high half of CALL's 8 bytes
    const std::vector<uint8_t> lua51 = { 0x1B, 'L', 'u', 'a', 0x51, 0, 1, 4, 8, 4, 8, 0 };
    struct Case {
        std::vector<uint8_t> bytes;
        const char* message; // the line starts with it
    } cases[] = {
        { with(1, 'l'), "bad signature in `tiny.luac'" },
        { with(4, 0x41), "`tiny.luac' too new:\n  read version 4.1; expected at most 4.0" },
        { with(4, 0x31), "`tiny.luac' too old:\n  read version 3.1; expected at least 4.0" },
        { lua51, "`tiny.luac' too new:\n  read version 5.1; expected at most 4.0" },
        { with(6, 8), "virtual machine mismatch in `tiny.luac':\n  sizeof(int) is 4 but read 8" },
        { with(7, 2), "virtual machine mismatch in `tiny.luac':\n  sizeof(size_t) is 8 but read 2" },
        { with(8, 16), "virtual machine mismatch in `tiny.luac':\n  sizeof(Instruction) is 8 but read 16" },
        { with(9, 16), "virtual machine mismatch in `tiny.luac':\n  SIZE_INSTRUCTION is 32 but read 16" },
        { with(10, 7), "virtual machine mismatch in `tiny.luac':\n  SIZE_OP is 6 but read 7" },
        { with(11, 8), "virtual machine mismatch in `tiny.luac':\n  SIZE_B is 9 but read 8" },
        { with(12, 4), "virtual machine mismatch in `tiny.luac':\n  sizeof(Number) is 8 but read 4" },
        { with(5, 0), "unknown number format in `tiny.luac':\n  read " },
        { with(20, 0x42), "unknown number format in `tiny.luac':\n  read " },
        { KitLua4WriteChunk(noEnd, { 4, 4, false }), "bad code in `tiny.luac'" },
        { trailing, "`tiny.luac' apparently contains more than one chunk" },
        { hugeCount, "unexpected end of file in `tiny.luac'" },
        { negCount, "unexpected end of file in `tiny.luac'" },
        { longString, "unexpected end of file in `tiny.luac'" },
        { highBits, "bad code in `tiny.luac'" },
    };
    for (const Case& c : cases) {
        std::string line = Refusal(c.bytes);
        // Only the beginning is compared, since the number format messages go on with values that
        // the table leaves open.
        EXPECT_EQ(line.compare(0, strlen(c.message), c.message), 0) << line;
    }
    // A chunk cut anywhere, in the header or in any section after it, is cut short.
    for (size_t n = 1; n < good.size(); ++n)
        EXPECT_EQ(Refusal(std::vector<uint8_t>(good.begin(), good.begin() + n)), "unexpected end of file in `tiny.luac'")
            << n;
    // Without a name the chunk is `?', as 4.0 names it; a file is named after itself; dostring
    // names it after the text unless told.
    EXPECT_EQ(Refusal(with(1, 'l'), nullptr), "bad signature in `?'");
    // Static because the loader below captures nothing and so cannot reach an ordinary local.
    static std::vector<uint8_t> file;
    file = with(1, 'l');
    Lua4SetFileLoader([](const char*, std::string& contents) {
        contents.assign(file.begin(), file.end());
        return true;
    });
    EXPECT_EQ(lua_dofile(L, "scp\\Tiny.luac"), LUA_ERRSYNTAX);
    EXPECT_EQ(LogLines().back(), "bad signature in `scp\\Tiny.luac'");
    // Pushed with its length, as the chunk contains zero bytes that would cut a C string short.
    lua_pushlstring(L, reinterpret_cast<const char*>(file.data()), file.size());
    lua_setglobal(L, "damaged");
    // dostring does not raise the error: it is reported first, with a traceback, and then print
    // shows the nil and "syntax error" that dostring returned.
    EXPECT_EQ(Run("print(dostring(damaged, 'compiled'))"), std::string("error: bad signature in `compiled'\n")
        + "stack traceback:\n   1:  function `dostring' [C]\n"
          "   2:  main of string \"print(dostring(damaged, 'compiled'))\" at line 1\nnil\tsyntax error\n");
    EXPECT_EQ(LogLines().back(), "bad signature in `compiled'");
}

// The code is checked before anything runs: what could read or write outside the
// function's constants, stack or code is refused as bad code.
TEST_F(Lua4BadChunkTest, CodeThatCouldNotRunSafelyIsRefused)
{
    KitLua4Function withInner = Tiny();
    withInner.functions.push_back(Tiny());
    // Reading upvalue 1 means the closure needs two of them, so CLOSURE 0 1 falls one short.
    withInner.functions.back().code = { "PUSHUPVALUE 1", "RETURN 0", "END" };
    // Each sequence ends in END, so a missing END cannot be the reason for the refusal. Jumps
    // count from the following instruction: JMP -2 at index 0 leads to -1. In the case of two
    // heights, JMPT pops its value and reaches END with an empty stack when it jumps, but with one
    // value when it falls through to PUSHNIL.
    struct Case {
        const char* what;
        std::vector<std::string> code;
        const KitLua4Function* base;
    } cases[] = {
        { "a jump out of the code", { "JMP 5", "END" }, nullptr },
        { "a jump before the code", { "JMP -2", "END" }, nullptr },
        { "a string constant past the table", { "PUSHSTRING 2", "POP 1", "END" }, nullptr },
        { "a global name past the table", { "GETGLOBAL 7", "POP 1", "END" }, nullptr },
        { "a number constant past the table", { "PUSHNUM 1", "POP 1", "END" }, nullptr },
        { "a local not on the stack", { "GETLOCAL 0", "POP 1", "END" }, nullptr },
        { "a store into a slot not on the stack", { "PUSHINT 1", "SETLOCAL 3", "END" }, nullptr },
        { "more values than the stated maximum", { "PUSHNIL 5", "POP 5", "END" }, nullptr },
        { "a pop of values not there", { "POP 1", "END" }, nullptr },
        { "an upvalue in the main function", { "PUSHUPVALUE 0", "POP 1", "END" }, nullptr },
        { "a function not in the table", { "CLOSURE 1 0", "POP 1", "END" }, &withInner },
        { "fewer upvalues than the function reads", { "CLOSURE 0 1", "POP 1", "END" }, &withInner },
        { "two heights where paths join", { "PUSHINT 1", "JMPT 1", "PUSHNIL 1", "END" }, nullptr },
        { "all results of a call left to a store", { "GETGLOBAL 1", "CALL 0 255", "SETGLOBAL 0", "END" }, nullptr },
        { "a for loop without its three values", { "PUSHINT 1", "FORPREP 0", "END" }, nullptr },
        { "a table store below the stack", { "PUSHINT 1", "PUSHINT 1", "SETTABLE 3 3", "END" }, nullptr },
        { "a skip past the end", { "PUSHNILJMP", "END" }, nullptr },
    };
    for (const Case& c : cases) {
        KitLua4Function f = c.base ? *c.base : Tiny();
        f.code = c.code;
        // Puts a value on the stack for CLOSURE 0 1 to take as its upvalue; without it the stack
        // would be too low and the case would be refused for that instead.
        if (c.base)
            f.code.insert(f.code.begin(), "PUSHINT 1");
        EXPECT_EQ(Refusal(KitLua4WriteChunk(f, { 4, 4, false })), "bad code in `tiny.luac'") << c.what;
    }
    // An opcode past the last one.
    std::vector<uint8_t> bytes = KitLua4WriteChunk(Tiny(), { 4, 4, false });
    // The code is the last 24 bytes, so this is the low byte of the first instruction; 49 still
    // fits in the 6 opcode bits.
    bytes[bytes.size() - 24] = 49;
    EXPECT_EQ(Refusal(bytes), "bad code in `tiny.luac'");
    // The same shapes, well formed, are accepted.
    Lua4Proto p;
    std::string error;
    KitLua4Function good = withInner;
    // CLOSURE takes both integers and leaves one value. JMPT then either jumps to PUSHINT 2 or
    // falls into PUSHNILJMP, which pushes nil and skips that PUSHINT; both ways reach POP 2 with
    // two values.
    good.code = { "PUSHINT 1", "PUSHINT 2", "CLOSURE 0 2", "PUSHINT 1", "JMPT 1", "PUSHNILJMP", "PUSHINT 2", "POP 2", "END" };
    EXPECT_TRUE(Load(KitLua4WriteChunk(good), p, error)) << error;
}

TEST_F(Lua4BadChunkTest, DeeplyNestedFunctionsAreRefusedNotRecursedInto)
{
    KitLua4Function f;
    f.code = { "END" };
    // Builds from the inside out, each turn wrapping the function so far in a new one, 300 levels
    // below the outermost in the end. Moving f avoids copying the whole nest on each turn.
    for (int i = 0; i < 300; ++i) {
        KitLua4Function outer;
        outer.code = { "END" };
        outer.functions.push_back(std::move(f));
        f = std::move(outer);
    }
    EXPECT_EQ(Refusal(KitLua4WriteChunk(f)), "bad code in `tiny.luac'");
}

} // namespace
