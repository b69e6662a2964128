// The names of the locals a translated chunk keeps for the layer, and the lines of its
// instructions. The translation can only write names a 4.0 script could write too; once 5.1
// has compiled the chunk, the function is dumped, its local and upvalue names are written
// again as no script can name a variable (in parentheses, as 5.1's own hidden names), its
// lines as 4.0 gives them, and the dump is loaded in its place. The debug interface then
// hides the names by their first character, whatever a script calls its own.
#include "script/lua4/Lua4Internal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lua4impl {

namespace {

// A 5.1 dump read and written again, with the names of locals and upvalues changed and the
// lines of the translated text (the lines of 5.1's instructions) changed into 4.0's.
class NameRewriter {
public:
    // Writes into `out' (what it held is dropped, its room kept).
    NameRewriter(const std::string& in, const Lua4TranslateNotes& notes, std::string& out)
        : m_in(in)
        , m_prefix(notes.prefix)
        , m_lines(notes.lines)
        , m_chunkLocals(notes.chunkLocals)
        , m_out(out)
    {
    }

    bool Run()
    {
        const size_t kHeader = 12;
        m_out.clear();
        if (m_in.size() < kHeader)
            return false;
        m_out.reserve(m_in.size() + m_in.size() / 8); // the names written again are about as long
        Copy(kHeader);
        std::pair<int, int> text;
        if (!Function(text, true))
            return false;
        if (m_pos != m_in.size())
            return false;
        return true;
    }

private:
    bool Copy(size_t n)
    {
        if (n > m_in.size() - m_pos)
            return false;
        m_out.append(m_in, m_pos, n);
        m_pos += n;
        return true;
    }

    bool Read(void* value, size_t n)
    {
        if (n > m_in.size() - m_pos)
            return false;
        memcpy(value, m_in.data() + m_pos, n);
        return Copy(n);
    }

    bool Int(int& value) { return Read(&value, sizeof value) && value >= 0; }

    // Reads without writing: what is read is written again otherwise.
    bool Take(void* value, size_t n)
    {
        if (n > m_in.size() - m_pos)
            return false;
        memcpy(value, m_in.data() + m_pos, n);
        m_pos += n;
        return true;
    }

    void Write(const void* value, size_t n) { m_out.append(static_cast<const char*>(value), n); }

    // The line of the translated text `line' (from 1) as 4.0 gives it.
    const Lua4OutputLine* Output(int line) const
    {
        return line >= 1 && size_t(line) <= m_lines.size() ? &m_lines[size_t(line) - 1] : nullptr;
    }

    // Where 4.0 makes code that 5.1 makes none for (a local read as an operand, a field's name
    // as a constant, a statement 5.1 makes nothing of), between the text read for the
    // instructions before (from the function's start, `first') and an instruction: the
    // instruction carries its line (the last such one before its own) as a distance back from
    // its own, marked kEarlierBefore when a `while' or `repeat' starts between them (the loop
    // starts at the instruction, after that code). A call or a loop's step has the line of the
    // text where it starts: it has none.
    void Earlier(const std::vector<uint32_t>& code, const std::vector<int>& raw, const std::vector<int>& lines,
        std::vector<int>& marks, const std::vector<std::pair<int, int>>& nested, int first) const
    {
        enum { kCall = 28, kTailCall = 29, kForLoop = 31, kTForLoop = 33 };
        auto ordinary = [&](size_t pc) {
            const int op = int(code[pc] & 0x3F);
            return op != kCall && op != kTailCall && op != kForLoop && op != kTForLoop;
        };
        // whether a line of the text has instructions of this function (marked when first asked)
        std::vector<uint8_t> used;
        int low = 0;
        auto isUsed = [&](int v) {
            if (used.empty()) {
                const auto [least, most] = std::minmax_element(raw.begin(), raw.end());
                low = *least;
                used.assign(size_t(*most - low) + 1, 0);
                for (int u : raw)
                    used[size_t(u - low)] = 1;
            }
            return v >= low && used[size_t(v - low)];
        };
        int before = first; // the last line of the text read for the instructions before
        for (size_t pc = 0; pc < code.size(); before = std::max(before, raw[pc]), ++pc) {
            if (!ordinary(pc) || raw[pc] - before < 2 || (marks[pc] & (kLoopStart | kLoopStep)))
                continue;
            int earlier = 0;
            bool loop = false; // a loop starts between that code and the instruction
            for (int v = raw[pc] - 1; v > before && !earlier; --v) {
                // (code on the instruction's own line tells nothing: one on an earlier line may)
                const Lua4OutputLine* out = Output(v);
                if (!out || (!out->code && !out->loop))
                    continue; // nothing there (in the function or one inside it)
                // the functions inside (in the order of their text) are passed over whole
                auto f = std::upper_bound(nested.begin(), nested.end(), v,
                    [](int line, const std::pair<int, int>& g) { return line < g.first; });
                if (f != nested.begin() && v <= (f - 1)->second) {
                    v = (f - 1)->first;
                    continue;
                }
                if (out->code && out->code < lines[pc] && !isUsed(v))
                    earlier = out->code;
                else if (out->loop)
                    loop = true;
            }
            const int back = lines[pc] - earlier;
            if (earlier > 0 && back > 0 && back <= kEarlierMax)
                marks[pc] |= back << kEarlierShift | (loop ? kEarlierBefore : 0);
        }
    }

    // The first and last line of a function, written as 4.0's; `text' gets them as lines of
    // the text.
    bool Defined(std::pair<int, int>& text)
    {
        int lines[2];
        if (2 * sizeof(int) > m_in.size() - m_pos)
            return false;
        memcpy(lines, m_in.data() + m_pos, sizeof lines);
        m_pos += sizeof lines;
        text = { lines[0], lines[1] };
        for (int& line : lines)
            if (const Lua4OutputLine* out = Output(line))
                line = out->defined && &line == lines ? out->defined : out->line;
        m_out.append(reinterpret_cast<const char*>(lines), sizeof lines);
        return true;
    }

    // The lines of a function's instructions, as 4.0 gives them: the 4.0 line of their line of
    // the text, the end of the arguments for a call, the end of the body for the step of a for
    // loop; with the marks of the for loops (kLoopStart, kLoopStep, kLoopBody), and the line
    // of code 4.0 makes before an instruction that 5.1 makes none for (Lua4OutputLine::code)
    // as the distance back from the instruction's line (kEarlierShift). What 5.1 makes after a
    // call on the line of its `)' gets the line of that `)' (Lua4OutputLine::closed); what it
    // makes for the layer's own text, the line of the instruction after it. `text': the lines
    // of the text of the function; `nested': those of the functions inside; `jumped': JumpedTo's.
    bool Lines(const std::vector<uint32_t>& code, std::pair<int, int> text, const std::vector<std::pair<int, int>>& nested,
        bool entry, unsigned jumped, int& lastText)
    {
        int n;
        if (!Take(&n, sizeof n) || n < 0 || size_t(n) > (m_in.size() - m_pos) / sizeof(int))
            return false;
        std::vector<int> lines(static_cast<size_t>(n));
        Take(lines.data(), lines.size() * sizeof(int));
        if (lines.size() != code.size())
            return false; // never the case for a chunk 5.1 has just compiled
        enum { kLoadK = 1, kLoadNil = 3, kJmp = 22, kCall = 28, kTailCall = 29, kReturn = 30, kForLoop = 31, kForPrep = 32, kTForLoop = 33 };
        auto jumpTarget = [&](size_t pc) { return pc + 1 + (code[pc] >> 14) - 131071; };
        auto isCall = [&](size_t pc) {
            const int op = int(code[pc] & 0x3F);
            return op == kCall || op == kTailCall;
        };
        std::vector<int> marks(lines.size(), 0);
        std::vector<uint8_t> layer(lines.size(), 0); // bytes rather than bits: read at every instruction
        size_t layerEnd = 0; // after the last of them
        const std::vector<int> raw = lines;
        lastText = raw.empty() ? 0 : raw.back();
        // What 5.1 makes on the line of a `)' just before a call is the last argument of the call
        // that `)' closes (a call inside it may have ended just before), not what follows a call.
        auto beforeCall = [&](size_t pc) {
            size_t next = pc;
            while (next < code.size() && raw[next] == raw[pc])
                ++next;
            return next < code.size() && isCall(next);
        };
        bool closed = false; // after the call closed on the line of the text of this instruction
        for (size_t pc = 0; pc < code.size(); ++pc) {
            const int op = int(code[pc] & 0x3F);
            const Lua4OutputLine* out = Output(lines[pc]);
            closed = out && out->closed && pc > 0
                && ((isCall(pc - 1) && !beforeCall(pc)) || (closed && raw[pc - 1] == raw[pc]));
            if (!out)
                continue;
            int line = closed ? out->closed : out->line;
            if (isCall(pc) && out->call) {
                line = out->call;
            } else if (out->layer) {
                layer[pc] = 1;
                layerEnd = pc + 1;
            } else if (out->pushed && (op == kLoadK || op == kLoadNil) && (pc == 0 || raw[pc - 1] != raw[pc])) {
                line = out->pushed;
            }
            // 5.1 returns after a tail call of the layer's `pass', 4.0 in the call it stands for
            if (op == kReturn && pc > 0 && int(code[pc - 1] & 0x3F) == kTailCall && Output(raw[pc - 1])
                && Output(raw[pc - 1])->passes)
                line = lines[pc - 1] & kLineMask;
            if ((op == kForLoop || op == kTForLoop) && out->loopEnd) {
                line = out->loopEnd;
                marks[pc] |= kLoopStep;
            }
            // 5.1 starts a loop by a jump to its step, which jumps back to the body's start
            size_t body = code.size();
            if (op == kForPrep) {
                marks[pc] |= kLoopStart;
                body = pc + 1;
            } else if (op == kTForLoop && out->loopEnd && pc + 1 < code.size() && int(code[pc + 1] & 0x3F) == kJmp) {
                body = jumpTarget(pc + 1);
                if (body >= 1 && body <= pc && int(code[body - 1] & 0x3F) == kJmp)
                    marks[body - 1] |= kLoopStart;
            }
            if (body < code.size())
                marks[body] |= kLoopBody;
            lines[pc] = line & kLineMask;
        }
        for (size_t next = std::min(layerEnd + 1, code.size()); next-- > 1;)
            if (layer[next - 1])
                lines[next - 1] = lines[next];
        Earlier(code, raw, lines, marks, nested, text.first);
        // the line 4.0 reports before the code after the layer's own is reported before that
        const Lua4OutputLine* start = code.size() > 1 ? Output(raw[0]) : nullptr;
        const bool guardFirst = start && start->guardRead; // the guard's read (Lua4OrderGuard.cpp)
        const int earlierBits = kEarlierMax << kEarlierShift;
        for (size_t next = std::min(layerEnd + 1, code.size()); next-- > (guardFirst ? 2u : 1u);)
            if (layer[next - 1] && (marks[next] & earlierBits)) {
                marks[next - 1] = (marks[next - 1] & ~earlierBits) | (marks[next] & earlierBits);
                marks[next] &= ~earlierBits;
            }
        for (size_t pc = 0; pc < lines.size(); ++pc)
            lines[pc] |= marks[pc];
        // The guard's read stands for the start of the instruction after it, and changes no line
        // event: it takes that instruction's line and marks, the distance mark among them; or,
        // when a loop jumps back to that instruction, which then keeps them, it reports what the
        // entry below would (the line 4.0 reports first there)
        if (guardFirst) {
            lines[0] = jumped & 2 ? EarlierLine(lines[1]) : lines[1];
            if (!(jumped & 2))
                lines[1] &= ~earlierBits;
        }
        // The first instruction tells the hooks that the function starts: 5.1 reports its line
        // at every start. An entry (EntryNeeded) has the line 4.0 reports first there.
        const int size = static_cast<int>(lines.size()) + entry;
        Write(&size, sizeof size);
        if (entry) {
            const int first = EarlierLine(lines[0]) | kFuncStart;
            Write(&first, sizeof first);
        } else {
            lines[0] |= kFuncStart;
        }
        Write(lines.data(), lines.size() * sizeof(int));
        return true;
    }

    bool String()
    {
        size_t size;
        return Read(&size, sizeof size) && Copy(size);
    }

    // A name: copied, or written again when it is one of the layer's. The upvalue of a
    // function whose code is a comparator's (`comparator' 0 or 1), when it is an order
    // helper, is named for what the function does (kComparatorNames).
    bool Name(int comparator = -1)
    {
        size_t size;
        if (m_in.size() - m_pos < sizeof size)
            return false;
        memcpy(&size, m_in.data() + m_pos, sizeof size);
        m_pos += sizeof size;
        if (size == 0 || size > m_in.size() - m_pos)
            return false;
        if (m_in.compare(m_pos, m_prefix.size(), m_prefix) != 0) {
            // most names are the script's own: copied as they are
            m_out.append(reinterpret_cast<const char*>(&size), sizeof size);
            return Copy(size);
        }
        // the layer's: written again in parentheses, as 5.1's hidden names
        const std::string_view rest(m_in.data() + m_pos + m_prefix.size(), size - 1 - m_prefix.size());
        m_pos += size;
        std::string_view head = "(", body = rest, tail = ")";
        if (rest == "_true" || rest == "_false" || rest == "_in") {
            head = tail = {}; // a name of the script that 5.1 reserves, kept under the prefix
            body = rest.substr(1);
        } else if (rest == "lim") {
            body = "limit";
        } else if (comparator >= 0 && (rest == "lt" || rest == "gt" || rest == "le" || rest == "ge")) {
            head = tail = {};
            body = kComparatorNames[comparator];
        }
        const size_t length = head.size() + body.size() + tail.size() + 1;
        m_out.append(reinterpret_cast<const char*>(&length), sizeof length);
        m_out.append(head).append(body).append(tail).push_back('\0');
        return true;
    }

    // 5.1 reports a function's start by the line of its first instruction, and a jump back by
    // the line it jumps to. The function gets an entry of its own before that instruction, a
    // jump to the next one, which runs only when it starts, where
    // - a `while' or `repeat' loop first in the function jumps back to the first instruction:
    //   the hooks could not tell the jump from a new call;
    // - locals that are no parameters start there, declared by code that 4.0 makes and 5.1 does
    //   not (`local a, b' first in the function): 4.0 reports the line of that code first,
    //   before they are seen. They start after the entry.
    static constexpr uint32_t kEntry = 22 | (131071u << 14); // JMP 0
    // Which of the first two instructions a jump goes back to: bit 0 the first, bit 1 the second.
    static unsigned JumpedTo(const std::vector<uint32_t>& code)
    {
        enum { kJmp = 22, kForLoop = 31 };
        unsigned targets = 0;
        for (size_t pc = 0; pc < code.size(); ++pc) {
            const int op = int(code[pc] & 0x3F);
            const int64_t to = int64_t(pc) + 1 + int64_t(code[pc] >> 14) - 131071;
            if ((op == kJmp || op == kForLoop) && to >= 0 && to <= 1)
                targets |= 1u << to;
        }
        return targets;
    }

    // `jumped': JumpedTo's.
    bool EntryNeeded(unsigned jumped, int params) const
    {
        if (jumped & 1)
            return true;
        // the locals, after the lines (read ahead, as far as they are whole)
        size_t at = m_pos;
        int n;
        if (!Peek(at, &n, sizeof n) || n < 0 || size_t(n) > (m_in.size() - at) / sizeof(int))
            return false;
        at += size_t(n) * sizeof(int);
        if (!Peek(at, &n, sizeof n))
            return false;
        for (int i = 0; i < n; ++i) {
            size_t size;
            int range[2];
            if (!Peek(at, &size, sizeof size) || size > m_in.size() - at)
                return false;
            at += size;
            if (!Peek(at, range, sizeof range))
                return false;
            if (i >= params && range[0] == 0)
                return true;
        }
        return false;
    }

    // Reads at `at' without moving on, and steps `at' past what it read.
    bool Peek(size_t& at, void* value, size_t n) const
    {
        if (n > m_in.size() - at)
            return false;
        memcpy(value, m_in.data() + at, n);
        at += n;
        return true;
    }

    // The code of `function (a, b) return a < b end' (or with another order helper, or its
    // parameters the other way round) as 5.1 compiles it: the helper, its only upvalue, called
    // in tail position with the two parameters. 0 in order, 1 reversed, -1 any other code.
    static int ComparatorCode(const uint8_t (&head)[4], const std::vector<uint32_t>& code)
    {
        enum { kMove = 0, kGetUpval = 4, kTailCall = 29, kReturn = 30 };
        auto is = [](uint32_t i, int op, int a, int b, int c) {
            return int(i & 0x3F) == op && int((i >> 6) & 0xFF) == a && int((i >> 23) & 0x1FF) == b
                && int((i >> 14) & 0x1FF) == c;
        };
        const uint8_t nups = head[0], params = head[1], vararg = head[2];
        if (nups != 1 || params != 2 || vararg != 0 || code.size() != 6 || !is(code[0], kGetUpval, 2, 0, 0)
            || !is(code[3], kTailCall, 2, 3, 0) || !is(code[4], kReturn, 2, 0, 0) || !is(code[5], kReturn, 0, 1, 0))
            return -1;
        if (is(code[1], kMove, 3, 0, 0) && is(code[2], kMove, 4, 1, 0))
            return 0;
        if (is(code[1], kMove, 3, 1, 0) && is(code[2], kMove, 4, 0, 0))
            return 1;
        return -1;
    }

    // A function, whose first and last line of the text go to `text'; `main': the chunk's.
    bool Function(std::pair<int, int>& text, bool main)
    {
        int n;
        uint8_t head[4]; // upvalues, parameters, vararg, stack size
        if (!String() || !Defined(text) || !Read(head, sizeof head) || !Take(&n, sizeof n) || n <= 0
            || size_t(n) > (m_in.size() - m_pos) / 4)
            return false;
        std::vector<uint32_t> code(static_cast<size_t>(n));
        Take(code.data(), code.size() * 4);
        const size_t codeAt = m_out.size(); // the entry, when there is one, is put in before the code
        Write(&n, sizeof n);
        Write(code.data(), code.size() * 4);
        const int comparator = ComparatorCode(head, code);
        // the parameters, `self' among them, and 5.1's `arg' after them
        const int params = head[1] + (head[2] & 1);
        if (!Int(n))
            return false;
        for (int i = 0; i < n; ++i) {
            char type;
            if (!Read(&type, 1))
                return false;
            bool ok = type == LUA_TNIL || (type == LUA_TBOOLEAN && Copy(1))
                || (type == LUA_TNUMBER && Copy(sizeof(lua_Number))) || (type == LUA_TSTRING && String());
            if (!ok)
                return false;
        }
        if (!Int(n))
            return false;
        std::vector<std::pair<int, int>> nested(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            if (!Function(nested[size_t(i)], false))
                return false;
        const unsigned jumped = JumpedTo(code);
        const bool entry = EntryNeeded(jumped, params);
        if (entry) {
            const int size = static_cast<int>(code.size()) + 1;
            memcpy(&m_out[codeAt], &size, sizeof size);
            m_out.insert(codeAt + sizeof size, reinterpret_cast<const char*>(&kEntry), sizeof kEntry);
        }
        int lastText;
        if (!Lines(code, text, nested, entry, jumped, lastText) || !Int(n))
            return false;
        // 5.1 ends every local before its last return, 4.0 keeps those of the function's own
        // block to its END: the first ones of those that end there
        const Lua4OutputLine* last = Output(lastText);
        int kept = main ? m_chunkLocals : last && last->endLocals ? last->endLocals - 1 : 0;
        const int end = static_cast<int>(code.size()) - 1;
        for (int i = 0; i < n; ++i) {
            int range[2]; // where the local is active: the parameters from the start, others after the entry
            if (!Name() || !Take(range, sizeof range))
                return false;
            if (range[1] == end && kept > 0) {
                range[1] = end + 1;
                --kept;
            }
            range[0] += i < params ? 0 : entry;
            range[1] += entry;
            Write(range, sizeof range);
        }
        if (!Int(n))
            return false;
        for (int i = 0; i < n; ++i)
            if (!Name(comparator))
                return false;
        return true;
    }

    const std::string& m_in;
    const std::string& m_prefix;
    const std::vector<Lua4OutputLine>& m_lines;
    const int m_chunkLocals;
    size_t m_pos = 0;
    std::string& m_out;
};

// Where 5.1's dump writes: its bytes from the start of `bytes', which grows by doubling.
struct DumpSink {
    std::string& bytes;
    size_t size = 0;
};

// 5.1 writes a dump in many small pieces (a byte, an int, a size): each is copied in place,
// without the string's own append.
int KeepDump(lua_State*, const void* p, size_t size, void* ud)
{
    auto* sink = static_cast<DumpSink*>(ud);
    if (size > sink->bytes.size() - sink->size)
        sink->bytes.resize(std::max(2 * sink->bytes.size(), sink->size + size));
    char* at = sink->bytes.data() + sink->size;
    switch (size) {
    case 1:
        *at = *static_cast<const char*>(p);
        break;
    case 4:
        memcpy(at, p, 4);
        break;
    case 8:
        memcpy(at, p, 8);
        break;
    default:
        memcpy(at, p, size);
        break;
    }
    sink->size += size;
    return 0;
}

} // namespace

void RenameLayerLocals(lua_State* L, const Lua4TranslateNotes& notes, const char* chunkName, std::string& dump,
    std::string& renamed)
{
    // a chunk's dump takes about 10 bytes a line of its text
    dump.resize(std::max(dump.size(), notes.lines.size() * 12 + 256));
    DumpSink sink { dump };
    const int failed = lua_dump(L, KeepDump, &sink);
    dump.resize(sink.size);
    if (failed != 0 || !NameRewriter(dump, notes, renamed).Run())
        return; // the names stay as written (never the case for a chunk 5.1 has just compiled)
    if (luaL_loadbuffer(L, renamed.data(), renamed.size(), chunkName) != 0) {
        lua_pop(L, 1);
        return;
    }
    lua_replace(L, -2);
}

} // namespace lua4impl
