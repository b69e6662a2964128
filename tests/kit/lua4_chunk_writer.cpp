/*
 * Turns a text listing into a KitLua4Function tree, and such a tree into the bytes of a
 * precompiled chunk. ParseFunction reads the listing line by line and calls itself for nested
 * functions on the same stream. Instructions stay text until CWriter::Function passes each to
 * KitLua4Encode, so a bad instruction name throws while the chunk is written, not while the
 * listing is parsed. CWriter holds the layout and the growing byte vector that every write appends
 * to.
 */
#include "kit/lua4_chunk_writer.h"

#include <cstdlib>
#include <cstring>
#include <istream>
#include <sstream>
#include <stdexcept>

namespace {

// How an instruction's operands are packed above the 6 opcode bits: none, one unsigned, one signed
// with a bias, or a pair A and B.
enum Operands { kNone, kU, kS, kAB };

struct Op {
    const char* name;
    Operands operands;
};

// An entry's index is its opcode number (END is 0, GETGLOBAL 12, JMP 42), so reordering or
// inserting entries changes every chunk written.
const Op kOps[] = { { "END", kNone }, { "RETURN", kU }, { "CALL", kAB }, { "TAILCALL", kAB }, { "PUSHNIL", kU },
    { "POP", kU }, { "PUSHINT", kS }, { "PUSHSTRING", kU }, { "PUSHNUM", kU }, { "PUSHNEGNUM", kU },
    { "PUSHUPVALUE", kU }, { "GETLOCAL", kU }, { "GETGLOBAL", kU }, { "GETTABLE", kNone }, { "GETDOTTED", kU },
    { "GETINDEXED", kU }, { "PUSHSELF", kU }, { "CREATETABLE", kU }, { "SETLOCAL", kU }, { "SETGLOBAL", kU },
    { "SETTABLE", kAB }, { "SETLIST", kAB }, { "SETMAP", kU }, { "ADD", kNone }, { "ADDI", kS }, { "SUB", kNone },
    { "MULT", kNone }, { "DIV", kNone }, { "POW", kNone }, { "CONCAT", kU }, { "MINUS", kNone }, { "NOT", kNone },
    { "JMPNE", kS }, { "JMPEQ", kS }, { "JMPLT", kS }, { "JMPLE", kS }, { "JMPGT", kS }, { "JMPGE", kS },
    { "JMPT", kS }, { "JMPF", kS }, { "JMPONT", kS }, { "JMPONF", kS }, { "JMP", kS }, { "PUSHNILJMP", kNone },
    { "FORPREP", kS }, { "FORLOOP", kS }, { "LFORPREP", kS }, { "LFORLOOP", kS }, { "CLOSURE", kAB } };

class CWriter {
public:
    explicit CWriter(const KitLua4Layout& layout) : m_layout(layout) {}

    // Appends the low `width` bytes of v in the layout's byte order: 0x0102 at width 4 gives 02 01
    // 00 00, or 00 00 01 02 when big-endian.
    void Unsigned(uint64_t v, int width)
    {
        for (int i = 0; i < width; ++i) {
            int shift = m_layout.bigEndian ? 8 * (width - 1 - i) : 8 * i;
            bytes.push_back(uint8_t(v >> shift));
        }
    }
    void Int(int32_t v) { Unsigned(uint32_t(v), 4); }
    void Number(double d)
    {
        // The double's bits are copied into an integer so that numbers get the same byte ordering
        // as the other fields.
        uint64_t bits;
        memcpy(&bits, &d, 8);
        Unsigned(bits, 8);
    }
    void String(const std::string& s)
    {
        // The stored size counts the closing zero: "hi" is written as 3, 'h', 'i', 0, and an empty
        // string as 1 and a zero.
        Unsigned(s.size() + 1, m_layout.sizeTSize);
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
    }
    // A loader reads these fields by position, so their order is part of the format. Each list is
    // preceded by its count, and nested functions are written whole, by recursion, before this
    // function's own code.
    void Function(const KitLua4Function& f)
    {
        String(f.source);
        Int(f.lineDefined);
        Int(f.numParams);
        bytes.push_back(f.isVararg ? 1 : 0);
        Int(f.maxStackSize);
        Int(int32_t(f.locals.size()));
        for (const auto& l : f.locals) {
            String(l.name);
            Int(l.startpc);
            Int(l.endpc);
        }
        Int(int32_t(f.lineInfo.size()));
        for (int32_t l : f.lineInfo)
            Int(l);
        Int(int32_t(f.strings.size()));
        for (const auto& s : f.strings)
            String(s);
        Int(int32_t(f.numbers.size()));
        for (double d : f.numbers)
            Number(d);
        Int(int32_t(f.functions.size()));
        for (const auto& g : f.functions)
            Function(g);
        Int(int32_t(f.code.size()));
        for (const auto& line : f.code)
            Unsigned(KitLua4Encode(line), m_layout.instructionSize);
    }

    std::vector<uint8_t> bytes;

private:
    KitLua4Layout m_layout;
};

// A quoted string with its escapes, from `at` in `line`.
std::string Quoted(const std::string& line, size_t& at)
{
    while (at < line.size() && line[at] == ' ')
        ++at;
    if (at >= line.size() || line[at] != '"')
        throw std::runtime_error("Lua 4.0 listing: string expected: " + line);
    std::string out;
    for (++at; at < line.size() && line[at] != '"'; ++at) {
        char c = line[at];
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash that ends the line leaves the loop with `at` at the end, which the check
        // below reports as unterminated.
        if (++at >= line.size())
            break;
        c = line[at];
        if (c == 'n')
            out += '\n';
        else if (c == 't')
            out += '\t';
        else if (c >= '0' && c <= '9' && at + 2 < line.size()) {
            // The numeric escape takes three characters: \065 gives 65, 'A'. Adding 2 leaves the
            // last digit for the loop's own step.
            out += char(std::stoi(line.substr(at, 3)));
            at += 2;
        } else
            out += c;
    }
    if (at >= line.size())
        throw std::runtime_error("Lua 4.0 listing: unterminated string: " + line);
    // Leaves `at` just past the closing quote, where a local's startpc and endpc are read from.
    ++at;
    return out;
}

// Expects the "function" line to be consumed already and reads up to the matching "end". A nested
// call takes its own "end" from the shared stream, so the outer function resumes right after it.
KitLua4Function ParseFunction(std::istream& in)
{
    KitLua4Function f;
    // Replaces the struct's default of 2, so a listing without "maxstack" gives 0.
    f.maxStackSize = 0;
    std::string line;
    bool code = false;
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos)
            continue;
        line = line.substr(start);
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        // Tested before the code branch, since "end" also closes the instruction list. The END
        // instruction is upper case and does not match.
        if (key == "end")
            return f;
        if (code) {
            f.code.push_back(line);
            continue;
        }
        size_t at = key.size();
        if (key == "code")
            code = true;
        else if (key == "function")
            f.functions.push_back(ParseFunction(in));
        else if (key == "source")
            f.source = Quoted(line, at);
        else if (key == "string")
            f.strings.push_back(Quoted(line, at));
        else if (key == "local") {
            KitLua4Function::Local l;
            l.name = Quoted(line, at);
            std::istringstream(line.substr(at)) >> l.startpc >> l.endpc;
            f.locals.push_back(l);
        } else if (key == "number")
            f.numbers.push_back(std::strtod(line.c_str() + at, nullptr));
        else if (key == "lines") {
            for (int32_t v; fields >> v;)
                f.lineInfo.push_back(v);
        } else if (key == "linedefined")
            fields >> f.lineDefined;
        else if (key == "params")
            fields >> f.numParams;
        else if (key == "vararg") {
            int v = 0;
            fields >> v;
            f.isVararg = v != 0;
        } else if (key == "maxstack")
            fields >> f.maxStackSize;
        else
            throw std::runtime_error("Lua 4.0 listing: unknown field: " + line);
    }
    throw std::runtime_error("Lua 4.0 listing: missing end");
}

} // namespace

KitLua4Function KitLua4ParseListing(const std::string& text)
{
    std::istringstream in(text);
    std::string first;
    in >> first;
    if (first != "function")
        throw std::runtime_error("Lua 4.0 listing: must start with function");
    // Drops the rest of the "function" line, so ParseFunction starts on the first field.
    std::getline(in, first);
    return ParseFunction(in);
}

uint32_t KitLua4Encode(const std::string& line)
{
    std::istringstream in(line);
    std::string name;
    in >> name;
    for (uint32_t op = 0; op < sizeof kOps / sizeof kOps[0]; ++op) {
        if (name != kOps[op].name)
            continue;
        // An operand missing from the line counts as 0.
        int64_t a = 0, b = 0;
        switch (kOps[op].operands) {
        case kNone:
            return op;
        case kU:
            in >> a;
            // The operand starts at bit 6: "GETGLOBAL 1" gives 12 | 1 << 6 = 76.
            return op | uint32_t(a) << 6;
        case kS:
            in >> a;
            // The bias of 2^25 - 1 makes signed operands non-negative in the 26 bits left: "JMP
            // -3" stores 33554428.
            return op | uint32_t(a + 33554431) << 6;
        case kAB:
            in >> a >> b;
            // B takes 9 bits from bit 6 and A the bits from 15 up: "CALL 1 0" gives 2 | 1 << 15 =
            // 32770.
            return op | uint32_t(b & 0x1FF) << 6 | uint32_t(a) << 15;
        }
    }
    throw std::runtime_error("unknown Lua 4.0 instruction: " + line);
}

std::vector<uint8_t> KitLua4WriteChunk(const KitLua4Function& main, const KitLua4Layout& layout)
{
    CWriter w(layout);
    // The header tells the loader the byte order and field widths that follow. Its 32, 6 and 9
    // must agree with the packing in KitLua4Encode, and the last 8 with the width CWriter::Number
    // writes.
    w.bytes = { 0x1B, 'L', 'u', 'a', 0x40, uint8_t(layout.bigEndian ? 0 : 1), 4, uint8_t(layout.sizeTSize),
        uint8_t(layout.instructionSize), 32, 6, 9, 8 };
    // Lua's test number: a loader compares it with its own value to detect a different number
    // format.
    w.Number(3.14159265358979323846e8);
    w.Function(main);
    return w.bytes;
}
