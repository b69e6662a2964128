// The names of the locals a translated chunk keeps for the layer. The translation can only
// write names a 4.0 script could write too; once 5.1 has compiled the chunk, the function is
// dumped, its local and upvalue names are written again as no script can name a variable (in
// parentheses, as 5.1's own hidden names), and the dump is loaded in its place. The debug
// interface then hides them by their first character, whatever a script calls its own.
#include "script/lua4/Lua4Internal.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace lua4impl {

namespace {

// A 5.1 dump read and written again, with the names of locals and upvalues changed.
class NameRewriter {
public:
    NameRewriter(const std::string& in, const std::string& prefix)
        : m_in(in)
        , m_prefix(prefix)
    {
    }

    bool Run(std::string& out)
    {
        const size_t kHeader = 12;
        if (m_in.size() < kHeader)
            return false;
        Copy(kHeader);
        if (!Function())
            return false;
        if (m_pos != m_in.size())
            return false;
        out.swap(m_out);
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
        std::string renamed = Renamed(std::string(m_in, m_pos, size - 1));
        if (comparator >= 0 && (renamed == "(lt)" || renamed == "(gt)" || renamed == "(le)" || renamed == "(ge)"))
            renamed = kComparatorNames[comparator];
        m_pos += size;
        size_t length = renamed.size() + 1;
        m_out.append(reinterpret_cast<const char*>(&length), sizeof length);
        m_out.append(renamed.c_str(), length);
        return true;
    }

    std::string Renamed(const std::string& name) const
    {
        if (name.compare(0, m_prefix.size(), m_prefix) != 0)
            return name;
        std::string rest = name.substr(m_prefix.size());
        // a name of the script that 5.1 reserves, kept under the prefix
        if (rest == "_true" || rest == "_false" || rest == "_in")
            return rest.substr(1);
        if (rest == "lim")
            return "(limit)";
        if (rest == "step")
            return "(step)";
        if (rest == "table")
            return "(table)";
        return "(" + rest + ")";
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

    bool Function()
    {
        int n;
        uint8_t head[4]; // upvalues, parameters, vararg, stack size
        if (!String() || !Copy(2 * sizeof(int)) || !Read(head, sizeof head) || !Int(n)
            || size_t(n) > (m_in.size() - m_pos) / 4)
            return false;
        std::vector<uint32_t> code(static_cast<size_t>(n));
        if (!Read(code.data(), code.size() * 4))
            return false;
        const int comparator = ComparatorCode(head, code);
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
        for (int i = 0; i < n; ++i)
            if (!Function())
                return false;
        if (!Int(n) || !Copy(size_t(n) * sizeof(int)) || !Int(n))
            return false;
        for (int i = 0; i < n; ++i)
            if (!Name() || !Copy(2 * sizeof(int)))
                return false;
        if (!Int(n))
            return false;
        for (int i = 0; i < n; ++i)
            if (!Name(comparator))
                return false;
        return true;
    }

    const std::string& m_in;
    const std::string& m_prefix;
    size_t m_pos = 0;
    std::string m_out;
};

int KeepDump(lua_State*, const void* p, size_t size, void* ud)
{
    static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
    return 0;
}

} // namespace

void RenameLayerLocals(lua_State* L, const std::string& prefix, const char* chunkName)
{
    std::string dump, renamed;
    if (lua_dump(L, KeepDump, &dump) != 0 || !NameRewriter(dump, prefix).Run(renamed))
        return; // the names stay as written (never the case for a chunk 5.1 has just compiled)
    if (luaL_loadbuffer(L, renamed.data(), renamed.size(), chunkName) != 0) {
        lua_pop(L, 1);
        return;
    }
    lua_replace(L, -2);
}

} // namespace lua4impl
