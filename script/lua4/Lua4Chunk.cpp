/*
 * Turns a precompiled Lua 4.0 chunk into a tree of Lua4Proto objects and refuses it unless its
 * code passes a static check. Lua4LoadChunk runs the steps in order: ReadHeader settles byte order
 * and field widths, ReadProto uses them to read the main function and its nested ones, and
 * CheckCode walks the instructions of each function. The steps share one CChunkReader, whose first
 * error sticks and makes later reads yield zeros, so a caller may read several fields before
 * testing Failed(). Lua4StackEffect supplies the stack arithmetic for the check, and Lua4LocalName
 * maps a stack slot back to a variable name.
 */
#include "script/lua4/Lua4Chunk.h"


#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Nested functions deeper than this are refused rather than recursed into.
constexpr int kMaxDepth = 200;

// Reads a chunk's scalars in the widths and byte order its header gave; every read is
// checked against the bytes that remain.
class CChunkReader {
public:
    // Keeps only a pointer to the data, so the buffer must outlive the reader; the name is held as
    // its own string.
    CChunkReader(const uint8_t* data, size_t size, std::string name)
        : m_data(data), m_size(size), m_name(std::move(name))
    {
    }

    const std::string& Name() const { return m_name; }
    size_t Remaining() const { return m_size - m_pos; }
    bool Failed() const { return !m_error.empty(); }
    const std::string& Error() const { return m_error; }
    // Keeps the first message, since later failures are usually consequences of it. An empty
    // message would not register, because Failed() tests for a non-empty one.
    void Fail(const std::string& message)
    {
        if (m_error.empty())
            m_error = message;
    }

    // All or nothing: on failure neither `out` nor the position changes. m_pos never passes
    // m_size, so Remaining() cannot wrap around.
    bool Bytes(void* out, size_t n)
    {
        if (Failed() || n > Remaining()) {
            Fail("unexpected end of file in `" + m_name + "'");
            return false;
        }
        memcpy(out, m_data + m_pos, n);
        m_pos += n;
        return true;
    }

    // Gives 0 on failure, which is also a valid byte; test Failed() where the difference matters.
    uint8_t Byte()
    {
        uint8_t b = 0;
        Bytes(&b, 1);
        return b;
    }

    // An unsigned value of `width` bytes (1 to 8) in the chunk's byte order.
    uint64_t Unsigned(size_t width)
    {
        // The buffer holds 8 bytes, so a larger width would overrun it; the header check limits
        // the widths to 4 or 8.
        uint8_t b[8] = {};
        if (!Bytes(b, width))
            return 0;
        uint64_t v = 0;
        // Builds the value from its lowest byte up, whatever the host's own order. Bytes 01 02
        // with width 2 give 0x0201 in little-endian order and 0x0102 in big-endian order.
        for (size_t i = 0; i < width; ++i)
            v |= uint64_t(b[littleEndian ? i : width - 1 - i]) << (8 * i);
        return v;
    }

    int32_t Int()
    {
        uint64_t v = Unsigned(layout.intSize);
        return int32_t(uint32_t(v)); // sizeof(int) is 4 in every layout we accept
    }

    // A count that must be non-negative and fit in the remaining bytes at `minBytes` each.
    size_t Count(size_t minBytes)
    {
        int32_t n = Int();
        if (Failed())
            return 0;
        // Dividing the remaining bytes avoids an overflowing product and keeps a forged count from
        // causing a huge resize. With 79 bytes left and 8 per element, 79 / 8 = 9, so a count of
        // 10 is refused.
        if (n < 0 || size_t(n) > Remaining() / (minBytes ? minBytes : 1)) {
            Fail("unexpected end of file in `" + m_name + "'");
            return 0;
        }
        return size_t(n);
    }

    double Number()
    {
        // The bits are assembled in the chunk's order first and then copied into a double, so the
        // host's byte order plays no part.
        uint64_t bits = Unsigned(8);
        double d;
        memcpy(&d, &bits, sizeof d);
        return d;
    }

    bool String(std::string& out)
    {
        uint64_t n = Unsigned(layout.sizeTSize);
        if (Failed())
            return false;
        // Compared while still 64 bits wide; narrowing to size_t first could make a huge length
        // look small on a 32-bit build.
        if (n > Remaining()) {
            Fail("unexpected end of file in `" + m_name + "'");
            return false;
        }
        // The stored length includes a terminating zero, which is dropped: length 5 yields 4
        // characters but advances 5 bytes. Length 0 means no string and becomes an empty one.
        out.assign(reinterpret_cast<const char*>(m_data + m_pos), n == 0 ? 0 : size_t(n) - 1);
        m_pos += size_t(n);
        return true;
    }

    // ReadHeader must set this and the widths in `layout` before Int, Count or String is used, as
    // they decode through both.
    bool littleEndian = true;
    Lua4ChunkLayout layout;

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    std::string m_name;
    std::string m_error;
};

bool ReadHeader(CChunkReader& r)
{
    uint8_t sig[4] = {};
    if (!r.Bytes(sig, 4))
        return false;
    if (sig[0] != 0x1B || memcmp(sig + 1, "Lua", 3) != 0) {
        r.Fail("bad signature in `" + r.Name() + "'");
        return false;
    }
    // High nibble is the major version, low nibble the minor: 0x51 is reported as 5.1, too new,
    // expected at most 4.0.
    uint8_t version = r.Byte();
    if (r.Failed())
        return false;
    if (version != 0x40) {
        // snprintf cuts the message to the buffer, so a long chunk name may lose the end of the
        // text.
        char line[160];
        snprintf(line, sizeof line, "`%s' too %s:\n  read version %d.%d; expected at %s 4.0", r.Name().c_str(),
            version > 0x40 ? "new" : "old", version >> 4, version & 15, version > 0x40 ? "most" : "least");
        r.Fail(line);
        return false;
    }
    uint8_t order = r.Byte();
    r.littleEndian = order != 0;
    r.layout.littleEndian = r.littleEndian;
    struct Size {
        const char* what;
        uint8_t a, b; // the accepted values
    };
    // Listed in the order the header stores them. Where two values are accepted, the mismatch
    // message names the second, so a bad size_t width reads as "is 8".
    static const Size kSizes[] = { { "sizeof(int)", 4, 4 }, { "sizeof(size_t)", 4, 8 },
        { "sizeof(Instruction)", 4, 8 }, { "SIZE_INSTRUCTION", 32, 32 }, { "SIZE_OP", 6, 6 }, { "SIZE_B", 9, 9 },
        { "sizeof(Number)", 8, 8 } };
    uint8_t got[7] = {};
    for (int i = 0; i < 7; ++i) {
        got[i] = r.Byte();
        if (r.Failed())
            return false;
        if (got[i] != kSizes[i].a && got[i] != kSizes[i].b) {
            char line[200];
            snprintf(line, sizeof line, "virtual machine mismatch in `%s':\n  %s is %d but read %d", r.Name().c_str(),
                kSizes[i].what, kSizes[i].b, got[i]);
            r.Fail(line);
            return false;
        }
    }
    // Only now are the widths known to be acceptable; the size fields above are single bytes and
    // need neither width nor byte order.
    r.layout.intSize = got[0];
    r.layout.sizeTSize = got[1];
    r.layout.instructionSize = got[2];
    // A known test number shows whether doubles decode correctly. The expected 314159265.358979...
    // loses its fraction in the cast and matches 314159265. The range test comes first because
    // converting an out-of-range double to an integer is undefined.
    double test = r.Number();
    if (r.Failed())
        return false;
    // Compared as C longs, as 4.0 does; anything out of range or not a number fails.
    if (!(std::fabs(test) < 9.2e18) || int64_t(test) != 314159265) {
        char line[200];
        snprintf(line, sizeof line, "unknown number format in `%s':\n  read %.16g; expected %.16g", r.Name().c_str(),
            test, 3.14159265358979323846e8);
        r.Fail(line);
        return false;
    }
    return true;
}

bool ReadProto(CChunkReader& r, Lua4Proto& p, int depth)
{
    // The main function has depth 0, so 200 levels of nesting below it are accepted and the next
    // is refused.
    if (depth > kMaxDepth) {
        r.Fail("bad code in `" + r.Name() + "'");
        return false;
    }
    // The reads below follow the chunk's field order and cannot be rearranged. Their results go
    // unchecked until the end, because after a failure each further count is 0 and each scalar is
    // 0.
    const size_t szt = r.layout.sizeTSize;
    r.String(p.source);
    p.lineDefined = r.Int();
    p.numParams = r.Int();
    p.isVararg = r.Byte() != 0;
    p.maxStackSize = r.Int();
    // The smallest local variable entry is an empty string's length field plus two 4-byte ints.
    size_t n = r.Count(szt + 8);
    p.locVars.resize(n);
    for (auto& v : p.locVars) {
        r.String(v.name);
        v.startpc = r.Int();
        v.endpc = r.Int();
    }
    n = r.Count(4);
    p.lineInfo.resize(n);
    for (auto& l : p.lineInfo)
        l = r.Int();
    n = r.Count(szt);
    p.strings.resize(n);
    for (auto& s : p.strings)
        r.String(s);
    n = r.Count(8);
    p.numbers.resize(n);
    for (auto& d : p.numbers)
        d = r.Number();
    // A lower bound for the size of a nested function, enough to tie the count to the bytes that
    // remain.
    n = r.Count(szt + 4 * 5 + 1);
    // Stops at the first failure, so no further empty prototypes are allocated.
    for (size_t i = 0; i < n && !r.Failed(); ++i) {
        p.protos.push_back(std::make_unique<Lua4Proto>());
        ReadProto(r, *p.protos.back(), depth + 1);
    }
    n = r.Count(r.layout.instructionSize);
    p.code.resize(n);
    for (auto& c : p.code) {
        // Instructions may be stored in 8 bytes but carry only 32 bits; anything in the upper half
        // is refused.
        uint64_t w = r.Unsigned(r.layout.instructionSize);
        if (w > 0xFFFFFFFFu)
            r.Fail("bad code in `" + r.Name() + "'");
        c = uint32_t(w);
    }
    if (r.Failed())
        return false;
    // The last word must be 0, the END instruction with no operands. Refusing empty code also lets
    // CheckCode start at instruction 0.
    if (p.code.empty() || p.code.back() != 0) {
        r.Fail("bad code in `" + r.Name() + "'");
        return false;
    }
    return true;
}

// The code of a function is checked before anything runs: every opcode known, every
// constant, local, function and upvalue index inside its table, every jump inside the code,
// and the stack height at every instruction the same along every path and within the
// function's stated maximum. A call that keeps all its results leaves the height open; only
// an instruction that takes them all (a call, a return) may follow.
bool CheckCode(const Lua4Proto& p, int nups)
{
    const int n = int(p.code.size());
    const int maxStack = p.maxStackSize;
    if (maxStack < 0 || maxStack > 250 || p.numParams < 0 || p.numParams > maxStack)
        return false;
    // A vararg function starts with one more slot, for its `arg` table: 2 parameters plus varargs
    // give an entry height of 3.
    const int entry = p.numParams + (p.isVararg ? 1 : 0);
    if (entry > maxStack)
        return false;
    constexpr int kUnseen = -1;
    // Height on arrival at each instruction, with kUnseen doubling as the not-yet-visited mark. An
    // instruction enters the worklist only on its first visit, so the walk ends even when the code
    // loops.
    std::vector<int> depthAt(size_t(n), kUnseen);
    std::vector<uint8_t> openAt(size_t(n), 0);
    std::vector<int> work;
    // Records a path arriving at `pc`. The first arrival fixes the height and open flag; a later
    // one must agree with both or the code is refused. A target outside the code fails too, which
    // stops execution from running off the end.
    auto reach = [&](int pc, int depth, bool open) {
        if (pc < 0 || pc >= n)
            return false;
        if (depthAt[size_t(pc)] == kUnseen) {
            depthAt[size_t(pc)] = depth;
            openAt[size_t(pc)] = open;
            work.push_back(pc);
            return true;
        }
        return depthAt[size_t(pc)] == depth && openAt[size_t(pc)] == uint8_t(open);
    };
    reach(0, entry, false);
    // The smallest upvalue count any reached CLOSURE gives each nested function. If one site
    // passes 3 and another 1, the body is checked against 1, so it holds for both.
    std::vector<int> closureUps(p.protos.size(), -1);
    while (!work.empty()) {
        const int pc = work.back();
        work.pop_back();
        const uint32_t i = p.code[size_t(pc)];
        const int op = Lua4Op(i), u = Lua4U(i), a = Lua4A(i), b = Lua4B(i);
        const int d = depthAt[size_t(pc)];
        if (op >= OP40_COUNT)
            return false;
        if (openAt[size_t(pc)]) {
            // d is the slot of the first result; the values from it up are not counted.
            bool takesAll = (op == OP40_CALL && a < d) || (op == OP40_TAILCALL && a < d && b <= a) ||
                (op == OP40_RETURN && u <= d);
            if (!takesAll)
                return false;
        }
        switch (op) {
        case OP40_PUSHSTRING: case OP40_GETGLOBAL: case OP40_SETGLOBAL: case OP40_GETDOTTED: case OP40_PUSHSELF:
            if (size_t(u) >= p.strings.size())
                return false;
            break;
        case OP40_PUSHNUM: case OP40_PUSHNEGNUM:
            if (size_t(u) >= p.numbers.size())
                return false;
            break;
        case OP40_PUSHUPVALUE:
            if (u >= nups)
                return false;
            break;
        case OP40_GETLOCAL:
            if (u >= d)
                return false;
            break;
        case OP40_SETLOCAL: case OP40_GETINDEXED:
            // The top value is consumed, so the local must lie below it: with height 3, only slots
            // 0 and 1 qualify.
            if (u >= d - 1)
                return false;
            break;
        case OP40_RETURN:
            if (u > d)
                return false;
            // Returns, tail calls and END have no successor, so nothing is queued after them.
            continue;
        case OP40_END:
            continue;
        case OP40_TAILCALL:
            if (a >= d || b > a)
                return false;
            continue;
        case OP40_CALL:
            // The function sits at slot `a`, with its arguments above it up to the top. With a =
            // 2, height 5 and one result, the call removes 3 values and leaves a height of 3.
            if (a >= d || (b != kLua4MultRet && a + b > maxStack))
                return false;
            break;
        case OP40_SETTABLE:
            if (a < 3 || a > d)
                return false;
            break;
        case OP40_SETLIST: case OP40_SETMAP: case OP40_CONCAT:
            if (u == 0 && op == OP40_CONCAT)
                return false;
            break;
        case OP40_CLOSURE:
            if (size_t(a) >= p.protos.size() || b > 32)
                return false;
            if (closureUps[size_t(a)] < 0 || b < closureUps[size_t(a)])
                closureUps[size_t(a)] = b;
            break;
        default:
            break;
        }
        // For an open call the true height is unknown, so a + 1 stands in for it. The call then
        // pops 1 and ends at `a` plus its results, the same as with any real number of arguments.
        int pops = 0, pushes = 0;
        Lua4StackEffect(i, openAt[size_t(pc)] ? a + 1 : d, pops, pushes);
        const int before = openAt[size_t(pc)] ? a + 1 : d;
        if (pops < 0 || pops > before)
            return false;
        // SETLIST and SETMAP keep their table below what they store.
        if ((op == OP40_SETLIST || op == OP40_SETMAP) && pops >= before)
            return false;
        const int after = before - pops + (pushes < 0 ? 0 : pushes);
        if (after > maxStack)
            return false;
        // Jump offsets count from the following instruction: offset -3 at pc 10 leads to 8.
        const int next = pc + 1;
        switch (op) {
        case OP40_JMP:
            if (!reach(next + Lua4S(i), d, false))
                return false;
            continue;
        // Pushes nil and skips exactly one instruction, so the skipped one is not reached from
        // here.
        case OP40_PUSHNILJMP:
            if (!reach(next + 1, after, false))
                return false;
            continue;
        // The tested value stays on the stack when the jump is taken and is popped when it is not,
        // so the two paths differ in height by one.
        case OP40_JMPONT: case OP40_JMPONF:
            if (!reach(next + Lua4S(i), d, false))
                return false;
            break;
        case OP40_JMPNE: case OP40_JMPEQ: case OP40_JMPLT: case OP40_JMPLE: case OP40_JMPGT: case OP40_JMPGE:
        case OP40_JMPT: case OP40_JMPF:
            if (!reach(next + Lua4S(i), after, false))
                return false;
            break;
        // Entering the loop keeps its three control values; jumping past it drops them, hence d -
        // 3.
        case OP40_FORPREP:
            if (d < 3 || !reach(next + Lua4S(i), d - 3, false))
                return false;
            break;
        // Jumping back keeps the control values, and falling through removes three, which `after`
        // already reflects.
        case OP40_FORLOOP: case OP40_LFORLOOP:
            if (!reach(next + Lua4S(i), d, false))
                return false;
            break;
        // Entering pushes two values above the table, while skipping the loop drops the table
        // itself.
        case OP40_LFORPREP:
            if (d < 1 || !reach(next + Lua4S(i), d - 1, false))
                return false;
            break;
        default:
            break;
        }
        // A call keeping all its results leaves them from slot `a` up, so `a` is recorded with the
        // open flag set.
        if (pushes < 0) {
            if (!reach(next, a, true))
                return false;
        } else if (!reach(next, after, false)) {
            return false;
        }
    }
    // Nested functions come last, once the walk has seen the closures that build them. One that no
    // reached CLOSURE builds is checked with no upvalues. ReadProto's depth limit bounds this
    // recursion too.
    for (size_t k = 0; k < p.protos.size(); ++k)
        if (!CheckCode(*p.protos[k], closureUps[k] < 0 ? 0 : closureUps[k]))
            return false;
    return true;
}

} // namespace

// Looks at the first byte only, the escape that opens the signature; Lua4LoadChunk does the full
// validation.
bool Lua4IsBinaryChunk(const char* data, size_t size)
{
    return size > 0 && data[0] == '\033';
}

// `main` and `layout` are written only on success and `error` only on failure, so a refused chunk
// leaves the caller's function as it was.
bool Lua4LoadChunk(const uint8_t* data, size_t size, const char* chunkName, Lua4Proto& main,
    Lua4ChunkLayout& layout, std::string& error)
{
    // A leading '@' marks a file name and is dropped for messages: "@a.lua" becomes "a.lua". A
    // null name becomes "?".
    std::string name = chunkName && chunkName[0] == '@' ? std::string(chunkName + 1) : std::string(chunkName ? chunkName : "?");
    CChunkReader r(data, size, name);
    Lua4Proto p;
    if (!ReadHeader(r) || !ReadProto(r, p, 0)) {
        error = r.Error();
        return false;
    }
    if (r.Remaining() != 0) {
        error = "`" + name + "' apparently contains more than one chunk";
        return false;
    }
    if (!CheckCode(p, 0)) {
        error = "bad code in `" + name + "'";
        return false;
    }
    main = std::move(p);
    layout = r.layout;
    return true;
}

// Gives the effect of falling through to the next instruction; CheckCode works out the height at a
// jump's target itself. `depth` matters only for CALL, and pushes = -1 means an open number of
// results. Opcodes not listed report 0 for both.
void Lua4StackEffect(uint32_t i, int depth, int& pops, int& pushes)
{
    const int u = Lua4U(i);
    pops = 0;
    pushes = 0;
    switch (Lua4Op(i)) {
    case OP40_CALL:
        pops = depth - Lua4A(i);
        pushes = Lua4B(i) == kLua4MultRet ? -1 : Lua4B(i);
        break;
    case OP40_PUSHNIL: pushes = u; break;
    case OP40_POP: pops = u; break;
    case OP40_PUSHINT: case OP40_PUSHSTRING: case OP40_PUSHNUM: case OP40_PUSHNEGNUM: case OP40_PUSHUPVALUE:
    case OP40_GETLOCAL: case OP40_GETGLOBAL: case OP40_CREATETABLE: case OP40_PUSHNILJMP:
        pushes = 1;
        break;
    case OP40_GETTABLE: case OP40_ADD: case OP40_SUB: case OP40_MULT: case OP40_DIV: case OP40_POW:
        pops = 2;
        pushes = 1;
        break;
    case OP40_GETDOTTED: case OP40_GETINDEXED: case OP40_ADDI: case OP40_MINUS: case OP40_NOT:
        pops = 1;
        pushes = 1;
        break;
    case OP40_PUSHSELF: pops = 1; pushes = 2; break;
    case OP40_SETLOCAL: case OP40_SETGLOBAL: case OP40_JMPT: case OP40_JMPF: case OP40_JMPONT: case OP40_JMPONF:
        pops = 1;
        break;
    case OP40_SETTABLE: case OP40_SETLIST: pops = Lua4B(i); break;
    // Each pair is a key and a value, so 3 pairs pop 6; the table beneath them stays.
    case OP40_SETMAP: pops = 2 * u; break;
    case OP40_CONCAT: pops = u; pushes = 1; break;
    case OP40_JMPNE: case OP40_JMPEQ: case OP40_JMPLT: case OP40_JMPLE: case OP40_JMPGT: case OP40_JMPGE:
        pops = 2;
        break;
    case OP40_FORLOOP: case OP40_LFORLOOP: pops = 3; break;
    case OP40_LFORPREP: pushes = 2; break;
    case OP40_CLOSURE: pops = Lua4B(i); pushes = 1; break;
    default: break;
    }
}

// Returns null when no named variable occupies the slot at `pc`. The pointer belongs to `p` and is
// valid only while that prototype's names are unchanged.
const char* Lua4LocalName(const Lua4Proto& p, int slot, int pc)
{
    for (const Lua4Proto::LocVar& v : p.locVars) {
        // Relies on the variables being ordered by startpc: once one starts later than `pc`, so do
        // the rest.
        if (v.startpc > pc)
            break;
        // Only variables live at `pc` use up a slot, as the decrement is skipped for others. For
        // slot 1 at pc 10 with ranges 0-20, 2-8 and 5-15, the first lowers slot to 0, the second
        // is over, and the third is the answer.
        if (pc < v.endpc && slot-- == 0)
            return v.name.c_str();
    }
    return nullptr;
}
