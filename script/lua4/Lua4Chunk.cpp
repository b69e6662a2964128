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
    CChunkReader(const uint8_t* data, size_t size, std::string name)
        : m_data(data), m_size(size), m_name(std::move(name))
    {
    }

    const std::string& Name() const { return m_name; }
    size_t Remaining() const { return m_size - m_pos; }
    bool Failed() const { return !m_error.empty(); }
    const std::string& Error() const { return m_error; }
    void Fail(const std::string& message)
    {
        if (m_error.empty())
            m_error = message;
    }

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

    uint8_t Byte()
    {
        uint8_t b = 0;
        Bytes(&b, 1);
        return b;
    }

    // An unsigned value of `width` bytes (1 to 8) in the chunk's byte order.
    uint64_t Unsigned(size_t width)
    {
        uint8_t b[8] = {};
        if (!Bytes(b, width))
            return 0;
        uint64_t v = 0;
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
        if (n < 0 || size_t(n) > Remaining() / (minBytes ? minBytes : 1)) {
            Fail("unexpected end of file in `" + m_name + "'");
            return 0;
        }
        return size_t(n);
    }

    double Number()
    {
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
        if (n > Remaining()) {
            Fail("unexpected end of file in `" + m_name + "'");
            return false;
        }
        out.assign(reinterpret_cast<const char*>(m_data + m_pos), n == 0 ? 0 : size_t(n) - 1);
        m_pos += size_t(n);
        return true;
    }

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
    uint8_t version = r.Byte();
    if (r.Failed())
        return false;
    if (version != 0x40) {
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
    r.layout.intSize = got[0];
    r.layout.sizeTSize = got[1];
    r.layout.instructionSize = got[2];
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
    if (depth > kMaxDepth) {
        r.Fail("bad code in `" + r.Name() + "'");
        return false;
    }
    const size_t szt = r.layout.sizeTSize;
    r.String(p.source);
    p.lineDefined = r.Int();
    p.numParams = r.Int();
    p.isVararg = r.Byte() != 0;
    p.maxStackSize = r.Int();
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
    n = r.Count(szt + 4 * 5 + 1);
    for (size_t i = 0; i < n && !r.Failed(); ++i) {
        p.protos.push_back(std::make_unique<Lua4Proto>());
        ReadProto(r, *p.protos.back(), depth + 1);
    }
    n = r.Count(r.layout.instructionSize);
    p.code.resize(n);
    for (auto& c : p.code) {
        uint64_t w = r.Unsigned(r.layout.instructionSize);
        if (w > 0xFFFFFFFFu)
            r.Fail("bad code in `" + r.Name() + "'");
        c = uint32_t(w);
    }
    if (r.Failed())
        return false;
    if (p.code.empty() || p.code.back() != 0) {
        r.Fail("bad code in `" + r.Name() + "'");
        return false;
    }
    return true;
}

} // namespace

bool Lua4IsBinaryChunk(const char* data, size_t size)
{
    return size > 0 && data[0] == '\033';
}

bool Lua4LoadChunk(const uint8_t* data, size_t size, const char* chunkName, Lua4Proto& main,
    Lua4ChunkLayout& layout, std::string& error)
{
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
    main = std::move(p);
    layout = r.layout;
    return true;
}
