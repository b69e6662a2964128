// Lua 4.0's string and mathematical libraries on Lua 5.1.
//
// Patterns are Lua 5.1's (the patterns of 4.0 are a subset), matched by the layer's own
// matcher, so that gsub calls its function itself. The functions keep 4.0's arguments and
// results: strfind's plain search whenever a fourth argument is given, gsub's function results
// that are not strings give the empty string, trigonometry in degrees.
#include "script/lua4/Lua4Internal.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <algorithm>

namespace lua4impl {

namespace {

const double kPi = 3.14159265358979323846;

long PosRelative(long pos, size_t len)
{
    return pos >= 0 ? pos : static_cast<long>(len) + pos + 1;
}

long CheckLong(lua_State* L, int n)
{
    return Lua4LongOf(luaL_checknumber(L, n));
}
long OptLong(lua_State* L, int n, long def)
{
    return OptNumber40<long>(L, n, def, Lua4LongOf);
}

// The conversions of the C runtime of the time for values out of range.
int ToInt(double d)
{
    if (!(d >= static_cast<double>(INT_MIN) && d <= static_cast<double>(INT_MAX)))
        return INT_MIN;
    return static_cast<int>(d);
}

unsigned int ToUInt(double d)
{
    if (!(d > -9.2e18 && d < 9.2e18))
        return 0;
    return static_cast<unsigned int>(static_cast<long long>(d));
}

int StrLen(lua_State* L)
{
    size_t len;
    luaL_checklstring(L, 1, &len);
    lua_pushinteger(L, static_cast<lua_Integer>(len));
    return 1;
}

int StrSub(lua_State* L)
{
    size_t len;
    const char* s = luaL_checklstring(L, 1, &len);
    long start = PosRelative(CheckLong(L, 2), len);
    long end = PosRelative(OptLong(L, 3, -1), len);
    if (start < 1)
        start = 1;
    if (end > static_cast<long>(len))
        end = static_cast<long>(len);
    if (start <= end)
        lua_pushlstring(L, s + start - 1, end - start + 1);
    else
        lua_pushliteral(L, "");
    return 1;
}

int StrCase(lua_State* L, int (*convert)(int))
{
    size_t len;
    const char* s = luaL_checklstring(L, 1, &len);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (size_t i = 0; i < len; ++i)
        luaL_addchar(&b, static_cast<char>(convert(static_cast<unsigned char>(s[i]))));
    luaL_pushresult(&b);
    return 1;
}

int StrLower(lua_State* L)
{
    return StrCase(L, tolower);
}
int StrUpper(lua_State* L)
{
    return StrCase(L, toupper);
}

int StrRep(lua_State* L)
{
    size_t len;
    const char* s = luaL_checklstring(L, 1, &len);
    long n = CheckLong(L, 2);
    if (len == 0 || n <= 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    if (static_cast<double>(len) * static_cast<double>(n) > 256.0 * 1024 * 1024)
        Raise(L, "resulting string too large");
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    while (n-- > 0)
        luaL_addlstring(&b, s, len);
    luaL_pushresult(&b);
    return 1;
}

int StrByte(lua_State* L)
{
    size_t len;
    const char* s = luaL_checklstring(L, 1, &len);
    long pos = PosRelative(OptLong(L, 2, 1), len);
    luaL_argcheck(L, 0 < pos && static_cast<size_t>(pos) <= len, 2, "out of range");
    lua_pushinteger(L, static_cast<unsigned char>(s[pos - 1]));
    return 1;
}

int StrChar(lua_State* L)
{
    int n = lua_gettop(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 1; i <= n; ++i) {
        int c = ToInt(luaL_checknumber(L, i));
        luaL_argcheck(L, static_cast<unsigned char>(c) == c, i, "invalid value");
        luaL_addchar(&b, static_cast<char>(c));
    }
    luaL_pushresult(&b);
    return 1;
}

} // namespace

std::string Pattern51(const char* p, size_t len, int* captures, int* open)
{
    std::string out;
    out.reserve(len);
    *captures = 0;
    int unclosed = 0;
    size_t i = 0;
    while (i < len) {
        char c = p[i];
        if (c == '%' && i + 1 < len) {
            if (p[i + 1] == 'f') {
                out += 'f';
            } else if (p[i + 1] == 'b') {
                out.append(p + i, std::min<size_t>(4, len - i));
                i += 4;
                continue;
            } else {
                out.append(p + i, 2);
            }
            i += 2;
            continue;
        }
        if (c == '[') { // a set, copied as it is
            size_t j = i + 1;
            if (j < len && p[j] == '^')
                ++j;
            do {
                if (j < len && p[j] == '%')
                    ++j;
                ++j;
            } while (j < len && p[j] != ']');
            j = std::min(j + 1, len);
            out.append(p + i, j - i);
            i = j;
            continue;
        }
        if (c == '(') {
            ++*captures;
            ++unclosed;
        } else if (c == ')' && unclosed > 0) {
            --unclosed;
        }
        out += c;
        ++i;
    }
    if (open)
        *open = unclosed;
    return out;
}

namespace {

// Pushes the pattern in 5.1's form (the C++ text is gone before Lua runs: its errors jump).
void PushPattern51(lua_State* L, const char* p, size_t len, int* captures)
{
    std::string p51 = Pattern51(p, len, captures);
    lua_pushlstring(L, p51.data(), p51.size());
}

// Lua 5.1's patterns (on the text Pattern51 gives), matched by the layer's own code so that
// gsub calls its function for each match itself. The pattern ends at its first zero, as in 5.1.
// `()' is 4.0's: a capture of the empty string, which a back-reference matches.
constexpr int kMaxCaptures = 32;
// Nested matches of one match (each capture and each quantified item is one): deeper patterns
// are refused rather than running out of the thread's stack.
constexpr int kMaxMatchDepth = 4000;

struct Matcher {
    lua_State* L;
    const char* begin; // the subject
    const char* end;
    int level; // captures opened
    int depth;
    struct {
        const char* start;
        ptrdiff_t len; // 0 while open, so that no read of an open capture leaves the subject
        bool open;
    } capture[kMaxCaptures];
};

Matcher StartMatcher(lua_State* L, const char* s, size_t len)
{
    Matcher m;
    m.L = L;
    m.begin = s;
    m.end = s + len;
    m.level = 0;
    m.depth = 0;
    return m;
}

// Whether `c' is in the class `%cl'; a letter that names no class stands for itself.
bool InClass(int c, int cl)
{
    static const char kNames[] = "acdlpsuwx";
    static int (*const kTests[])(int) = { isalpha, iscntrl, isdigit, islower, ispunct, isspace, isupper, isalnum,
        isxdigit };
    const int name = tolower(cl);
    bool in;
    if (name == 'z') {
        in = c == 0;
    } else if (const char* at = name ? strchr(kNames, name) : nullptr) {
        in = kTests[at - kNames](c) != 0;
    } else {
        return cl == c;
    }
    return isupper(cl) ? !in : in;
}

// The end of the single-character item at `p' (a character, `.', `%x' or a set).
const char* ItemEnd(Matcher& m, const char* p)
{
    switch (*p++) {
    case '%':
        if (*p == '\0')
            Raise(m.L, "malformed pattern (ends with '%')");
        return p + 1;
    case '[':
        if (*p == '^')
            ++p;
        do { // the first character may be a `]'
            if (*p == '\0')
                Raise(m.L, "malformed pattern (missing ']')");
            if (*p++ == '%' && *p != '\0')
                ++p;
        } while (*p != ']');
        return p + 1;
    default:
        return p;
    }
}

// Whether `c' is in the set from `p' (its `[') to `close' (its `]').
bool InSet(int c, const char* p, const char* close)
{
    bool in = true;
    if (p[1] == '^') {
        in = false;
        ++p;
    }
    while (++p < close) {
        if (*p == '%') {
            ++p;
            if (InClass(c, static_cast<unsigned char>(*p)))
                return in;
        } else if (p[1] == '-' && p + 2 < close) {
            if (static_cast<unsigned char>(p[0]) <= c && c <= static_cast<unsigned char>(p[2]))
                return in;
            p += 2;
        } else if (static_cast<unsigned char>(*p) == c) {
            return in;
        }
    }
    return !in;
}

// Whether the subject's character at `s' matches the item from `p' to `ep'.
bool ItemMatches(const Matcher& m, const char* s, const char* p, const char* ep)
{
    if (s >= m.end)
        return false;
    int c = static_cast<unsigned char>(*s);
    switch (*p) {
    case '.':
        return true;
    case '%':
        return InClass(c, static_cast<unsigned char>(p[1]));
    case '[':
        return InSet(c, p, ep - 1);
    default:
        return static_cast<unsigned char>(*p) == c;
    }
}

const char* Match(Matcher& m, const char* s, const char* p);

// Match, one level deeper.
const char* MatchNested(Matcher& m, const char* s, const char* p)
{
    if (++m.depth > kMaxMatchDepth)
        Raise(m.L, "pattern too complex");
    const char* e = Match(m, s, p);
    --m.depth;
    return e;
}

const char* MatchCaptureStart(Matcher& m, const char* s, const char* p)
{
    if (m.level >= kMaxCaptures)
        Raise(m.L, "too many captures");
    m.capture[m.level] = { s, 0, true };
    ++m.level;
    const char* e = MatchNested(m, s, p);
    if (!e)
        --m.level;
    return e;
}

const char* MatchCaptureEnd(Matcher& m, const char* s, const char* p)
{
    int n = m.level - 1;
    while (n >= 0 && !m.capture[n].open)
        --n;
    if (n < 0)
        Raise(m.L, "invalid pattern capture");
    m.capture[n].len = s - m.capture[n].start;
    m.capture[n].open = false;
    const char* e = MatchNested(m, s, p);
    if (!e)
        m.capture[n] = { m.capture[n].start, 0, true };
    return e;
}

// `%b xy' at `s': the end of a balanced run from x to its y, or null.
const char* MatchBalance(Matcher& m, const char* s, const char* p)
{
    if (p[0] == '\0' || p[1] == '\0')
        Raise(m.L, "unbalanced pattern");
    if (s >= m.end || *s != p[0])
        return nullptr;
    int nesting = 1;
    while (++s < m.end) {
        if (*s == p[1]) {
            if (--nesting == 0)
                return s + 1;
        } else if (*s == p[0]) {
            ++nesting;
        }
    }
    return nullptr;
}

// `%n' at `s': the end of a repetition of capture n, or null.
const char* MatchBackReference(Matcher& m, const char* s, int digit)
{
    int n = digit - '1';
    if (n < 0 || n >= m.level || m.capture[n].open)
        Raise(m.L, "invalid capture index");
    ptrdiff_t len = m.capture[n].len;
    if (m.end - s < len || memcmp(m.capture[n].start, s, static_cast<size_t>(len)) != 0)
        return nullptr;
    return s + len;
}

// The end of the match of the pattern `p' at `s', or null.
const char* Match(Matcher& m, const char* s, const char* p)
{
    for (;;) {
        switch (*p) {
        case '\0':
            return s;
        case '(':
            return MatchCaptureStart(m, s, p + 1);
        case ')':
            return MatchCaptureEnd(m, s, p + 1);
        case '$':
            if (p[1] == '\0')
                return s == m.end ? s : nullptr;
            break;
        case '%':
            if (p[1] == 'b') {
                s = MatchBalance(m, s, p + 2);
                if (!s)
                    return nullptr;
                p += 4;
                continue;
            }
            if (isdigit(static_cast<unsigned char>(p[1]))) {
                s = MatchBackReference(m, s, p[1]);
                if (!s)
                    return nullptr;
                p += 2;
                continue;
            }
            break;
        default:
            break;
        }
        const char* ep = ItemEnd(m, p);
        bool here = ItemMatches(m, s, p, ep);
        switch (*ep) {
        case '?':
            if (here) {
                const char* e = MatchNested(m, s + 1, ep + 1);
                if (e)
                    return e;
            }
            p = ep + 1;
            continue;
        case '*':
        case '+': {
            if (*ep == '+' && !here)
                return nullptr;
            // the longest run first, then shorter ones
            ptrdiff_t n = here ? 1 : 0;
            if (here)
                while (ItemMatches(m, s + n, p, ep))
                    ++n;
            for (ptrdiff_t k = n; k >= (*ep == '+' ? 1 : 0); --k)
                if (const char* e = MatchNested(m, s + k, ep + 1))
                    return e;
            return nullptr;
        }
        case '-':
            // the shortest run first
            for (;;) {
                if (const char* e = MatchNested(m, s, ep + 1))
                    return e;
                if (!ItemMatches(m, s, p, ep))
                    return nullptr;
                ++s;
            }
        default:
            if (!here)
                return nullptr;
            ++s;
            p = ep;
            continue;
        }
    }
}

// Pushes the first `count' captures as 4.0 gives them: one the pattern did not reach as nil.
void PushCaptures(Matcher& m, int count)
{
    if (count > 0)
        luaL_checkstack(m.L, count + 1, "too many captures");
    for (int i = 0; i < count; ++i) {
        if (i >= m.level)
            lua_pushnil(m.L);
        else if (m.capture[i].open)
            Raise(m.L, "unfinished capture");
        else
            lua_pushlstring(m.L, m.capture[i].start, static_cast<size_t>(m.capture[i].len));
    }
}

// Adds 4.0's replacement `r' of the match from `s' to `e': `%n' is capture n, a `%' before any
// other character gives that character (a `%' that ends the replacement escapes the string's
// terminating zero). A `%n' that names no capture of the match, or one still open (a pattern
// left open), is refused; `%0' names none.
void AddReplacement(Matcher& m, luaL_Buffer* b, const char* r, size_t len)
{
    for (size_t i = 0; i < len; ++i) {
        if (r[i] != '%') {
            luaL_addchar(b, r[i]);
            continue;
        }
        char c = ++i < len ? r[i] : '\0';
        if (c < '0' || c > '9') {
            luaL_addchar(b, c);
            continue;
        }
        int n = c - '1';
        if (n < 0 || n >= m.level || m.capture[n].open)
            Raise(m.L, "invalid capture index");
        luaL_addlstring(b, m.capture[n].start, static_cast<size_t>(m.capture[n].len));
    }
}

// gsub: each match (at most `max', the first alone when anchored by `^') replaced by the
// string, with its captures, or by the function's result for its captures (with no captures,
// no arguments), a result that is neither string nor number giving the empty string. After an
// empty match the next character is kept and the search goes on after it.
int Gsub(lua_State* L)
{
    size_t slen, plen;
    const char* s = luaL_checklstring(L, 1, &slen);
    const char* p = luaL_checklstring(L, 2, &plen);
    int max = ToInt(OptNumber40(L, 4, static_cast<double>(slen) + 1)); // (before the replacement, as in 4.0)
    int t = lua_type(L, 3);
    luaL_argcheck(
        L, t == LUA_TSTRING || t == LUA_TNUMBER || t == LUA_TFUNCTION, 3, "string or function expected");
    lua_settop(L, 3);
    int captures;
    PushPattern51(L, p, plen, &captures);
    const char* pattern = lua_tostring(L, 4);
    size_t rlen = 0;
    const char* r = t == LUA_TFUNCTION ? nullptr : lua_tolstring(L, 3, &rlen);
    const bool anchored = *pattern == '^';
    if (anchored)
        ++pattern;
    Matcher m = StartMatcher(L, s, slen);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    int n = 0;
    while (n < max) {
        m.level = 0;
        m.depth = 0;
        const char* e = Match(m, s, pattern);
        if (e) {
            ++n;
            if (r) {
                AddReplacement(m, &b, r, rlen);
            } else {
                // (a capture left open is refused before the function runs)
                for (int i = 0; i < m.level; ++i)
                    if (m.capture[i].open)
                        Raise(L, "unfinished capture");
                lua_pushvalue(L, 3);
                PushCaptures(m, captures);
                lua_call(L, captures, 1);
                int rt = lua_type(L, -1);
                if (rt == LUA_TSTRING || rt == LUA_TNUMBER)
                    luaL_addvalue(&b);
                else
                    lua_pop(L, 1);
            }
        }
        if (e && e > s)
            s = e;
        else if (s < m.end)
            luaL_addchar(&b, *s++);
        else
            break;
        if (anchored)
            break;
    }
    luaL_addlstring(&b, s, static_cast<size_t>(m.end - s));
    luaL_pushresult(&b);
    lua_pushinteger(L, n);
    return 2;
}

// The first occurrence of `p' (`plen' bytes) from `from' to `end', or null.
const char* FindPlain(const char* from, const char* end, const char* p, size_t plen)
{
    if (plen == 0)
        return from;
    if (plen > static_cast<size_t>(end - from))
        return nullptr;
    const char* last = end - plen;
    for (const char* q = from; q <= last; ++q) {
        q = static_cast<const char*>(memchr(q, *p, static_cast<size_t>(last - q) + 1));
        if (!q)
            return nullptr;
        if (memcmp(q + 1, p + 1, plen - 1) == 0)
            return q;
    }
    return nullptr;
}

// strfind: the start and end of the first match from `init' on, then its captures, or nil.
// A fourth argument, nil included, or a pattern without any special character before a zero
// asks for the text itself.
int StrFind(lua_State* L)
{
    size_t len, plen;
    const char* s = luaL_checklstring(L, 1, &len);
    const char* p = luaL_checklstring(L, 2, &plen);
    long init = PosRelative(OptLong(L, 3, 1), len) - 1;
    luaL_argcheck(L, 0 <= init && static_cast<size_t>(init) <= len, 3, "out of range");
    const bool plain = lua_gettop(L) > 3;
    const char* pattern = p;
    size_t patternLen = plen;
    if (!plain) {
        lua_settop(L, 2);
        int captures;
        PushPattern51(L, p, plen, &captures);
        pattern = lua_tolstring(L, 3, &patternLen);
    }
    if (plain || !strpbrk(pattern, "^$*+?.([%-")) {
        const char* at = FindPlain(s + init, s + len, pattern, patternLen);
        if (!at) {
            lua_pushnil(L);
            return 1;
        }
        lua_pushinteger(L, at - s + 1);
        lua_pushinteger(L, static_cast<lua_Integer>(at - s + patternLen));
        return 2;
    }
    const bool anchored = *pattern == '^';
    if (anchored)
        ++pattern;
    Matcher m = StartMatcher(L, s, len);
    const char* from = s + init;
    do {
        m.level = 0;
        m.depth = 0;
        if (const char* e = Match(m, from, pattern)) {
            lua_pushinteger(L, from - s + 1);
            lua_pushinteger(L, e - s);
            PushCaptures(m, m.level);
            return m.level + 2;
        }
    } while (from++ < m.end && !anchored);
    lua_pushnil(L);
    return 1;
}

void AddQuoted(lua_State* L, luaL_Buffer* b, int arg)
{
    size_t len;
    const char* s = luaL_checklstring(L, arg, &len);
    luaL_addchar(b, '"');
    for (size_t i = 0; i < len; ++i) {
        switch (s[i]) {
        case '"':
        case '\\':
        case '\n':
            luaL_addchar(b, '\\');
            luaL_addchar(b, s[i]);
            break;
        case '\0':
            luaL_addstring(b, "\\000");
            break;
        default:
            luaL_addchar(b, s[i]);
        }
    }
    luaL_addchar(b, '"');
}

int Format(lua_State* L)
{
    int arg = 1;
    size_t flen;
    const char* fmt = luaL_checklstring(L, arg, &flen);
    const char* end = fmt + flen;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    while (fmt < end) {
        if (*fmt != '%') {
            luaL_addchar(&b, *fmt++);
            continue;
        }
        if (++fmt < end && *fmt == '%') {
            luaL_addchar(&b, *fmt++);
            continue;
        }
        // %[n$][flags][width][.precision]conversion, as much as the C runtime is given safely;
        // `n$' takes the n-th argument, and the next conversions go on from there
        if (fmt + 1 < end && isdigit(static_cast<unsigned char>(*fmt)) && fmt[1] == '$') {
            arg = *fmt - '0' + 1;
            fmt += 2;
        } else {
            ++arg;
        }
        char spec[32] = "%";
        size_t n = 1;
        int flags = 0;
        while (fmt < end && strchr("-+ #0", *fmt)) {
            if (++flags > 5)
                Raise(L, "invalid format (repeated flags)");
            spec[n++] = *fmt++;
        }
        int digits = 0;
        while (fmt < end && isdigit(static_cast<unsigned char>(*fmt))) {
            if (++digits > 2)
                Raise(L, "invalid format (width or precision too long)");
            spec[n++] = *fmt++;
        }
        bool precision = false;
        if (fmt < end && *fmt == '.') {
            precision = true;
            spec[n++] = *fmt++;
            digits = 0;
            while (fmt < end && isdigit(static_cast<unsigned char>(*fmt))) {
                if (++digits > 2)
                    Raise(L, "invalid format (width or precision too long)");
                spec[n++] = *fmt++;
            }
        }
        if (fmt >= end)
            Raise(L, "invalid option in `format'");
        char conv = *fmt++;
        spec[n++] = conv;
        spec[n] = '\0';
        char buf[512];
        switch (conv) {
        case 'c':
        case 'd':
        case 'i':
            snprintf(buf, sizeof buf, spec, ToInt(luaL_checknumber(L, arg)));
            break;
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            snprintf(buf, sizeof buf, spec, ToUInt(luaL_checknumber(L, arg)));
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G':
            snprintf(buf, sizeof buf, spec, luaL_checknumber(L, arg));
            break;
        case 'q':
            AddQuoted(L, &b, arg);
            continue;
        case 's': {
            size_t len;
            const char* s = luaL_checklstring(L, arg, &len);
            if (!precision && len >= 100) {
                lua_pushvalue(L, arg);
                luaL_addvalue(&b);
                continue;
            }
            snprintf(buf, sizeof buf, spec, s);
            break;
        }
        default:
            Raise(L, "invalid option in `format'");
        }
        luaL_addstring(&b, buf);
    }
    luaL_pushresult(&b);
    return 1;
}

// --- Mathematics ---

// 4.0 divides by the radians of one degree (the last digit differs from x * (180 / PI)).
double Deg(double rad)
{
    return rad / (kPi / 180.0);
}
double Rad(double deg)
{
    return deg * (kPi / 180.0);
}

int MathAbs(lua_State* L)
{
    return lua_pushnumber(L, fabs(luaL_checknumber(L, 1))), 1;
}
int MathSin(lua_State* L)
{
    return lua_pushnumber(L, sin(Rad(luaL_checknumber(L, 1)))), 1;
}
int MathCos(lua_State* L)
{
    return lua_pushnumber(L, cos(Rad(luaL_checknumber(L, 1)))), 1;
}
int MathTan(lua_State* L)
{
    return lua_pushnumber(L, tan(Rad(luaL_checknumber(L, 1)))), 1;
}
int MathAsin(lua_State* L)
{
    return lua_pushnumber(L, Deg(asin(luaL_checknumber(L, 1)))), 1;
}
int MathAcos(lua_State* L)
{
    return lua_pushnumber(L, Deg(acos(luaL_checknumber(L, 1)))), 1;
}
int MathAtan(lua_State* L)
{
    return lua_pushnumber(L, Deg(atan(luaL_checknumber(L, 1)))), 1;
}
int MathAtan2(lua_State* L)
{
    return lua_pushnumber(L, Deg(atan2(luaL_checknumber(L, 1), luaL_checknumber(L, 2)))), 1;
}
int MathCeil(lua_State* L)
{
    return lua_pushnumber(L, ceil(luaL_checknumber(L, 1))), 1;
}
int MathFloor(lua_State* L)
{
    return lua_pushnumber(L, floor(luaL_checknumber(L, 1))), 1;
}
int MathMod(lua_State* L)
{
    return lua_pushnumber(L, fmod(luaL_checknumber(L, 1), luaL_checknumber(L, 2))), 1;
}
int MathSqrt(lua_State* L)
{
    return lua_pushnumber(L, sqrt(luaL_checknumber(L, 1))), 1;
}
int MathLog(lua_State* L)
{
    return lua_pushnumber(L, log(luaL_checknumber(L, 1))), 1;
}
int MathLog10(lua_State* L)
{
    return lua_pushnumber(L, log10(luaL_checknumber(L, 1))), 1;
}
int MathExp(lua_State* L)
{
    return lua_pushnumber(L, exp(luaL_checknumber(L, 1))), 1;
}
int MathDeg(lua_State* L)
{
    return lua_pushnumber(L, Deg(luaL_checknumber(L, 1))), 1;
}
int MathRad(lua_State* L)
{
    return lua_pushnumber(L, Rad(luaL_checknumber(L, 1))), 1;
}

int MathFrexp(lua_State* L)
{
    int e;
    lua_pushnumber(L, frexp(luaL_checknumber(L, 1), &e));
    lua_pushinteger(L, e);
    return 2;
}

int MathLdexp(lua_State* L)
{
    lua_pushnumber(L, ldexp(luaL_checknumber(L, 1), ToInt(luaL_checknumber(L, 2))));
    return 1;
}

int MathMin(lua_State* L)
{
    int n = lua_gettop(L);
    double m = luaL_checknumber(L, 1);
    for (int i = 2; i <= n; ++i) {
        double d = luaL_checknumber(L, i);
        if (d < m)
            m = d;
    }
    lua_pushnumber(L, m);
    return 1;
}

int MathMax(lua_State* L)
{
    int n = lua_gettop(L);
    double m = luaL_checknumber(L, 1);
    for (int i = 2; i <= n; ++i) {
        double d = luaL_checknumber(L, i);
        if (d > m)
            m = d;
    }
    lua_pushnumber(L, m);
    return 1;
}

int MathRandom(lua_State* L)
{
    double r = static_cast<double>(rand() % RAND_MAX) / static_cast<double>(RAND_MAX);
    switch (lua_gettop(L)) {
    case 0:
        lua_pushnumber(L, r);
        return 1;
    case 1: {
        int m = ToInt(luaL_checknumber(L, 1));
        luaL_argcheck(L, m >= 1, 1, "interval is empty");
        lua_pushnumber(L, static_cast<int>(r * m) + 1);
        return 1;
    }
    case 2: {
        int l = ToInt(luaL_checknumber(L, 1));
        int u = ToInt(luaL_checknumber(L, 2));
        luaL_argcheck(L, l <= u, 2, "interval is empty");
        lua_pushnumber(L, floor(r * (static_cast<double>(u) - l + 1)) + l);
        return 1;
    }
    default:
        Raise(L, "wrong number of arguments");
    }
}

int MathRandomSeed(lua_State* L)
{
    srand(static_cast<unsigned>(ToInt(luaL_checknumber(L, 1))));
    return 0;
}

} // namespace

void OpenString(lua_State* L)
{
    // Strings get the metatable of their tag, empty until a tag method is set.
    lua_pushliteral(L, "");
    PushTagMeta(L, T40_STRING);
    lua_setmetatable(L, -2);
    lua_pop(L, 1);

    static const luaL_Reg kFunctions[] = {
        { "strlen", StrLen },
        { "strsub", StrSub },
        { "strlower", StrLower },
        { "strupper", StrUpper },
        { "strchar", StrChar },
        { "strrep", StrRep },
        { "strbyte", StrByte },
        { "ascii", StrByte },
        { "format", Format },
        { "strfind", StrFind },
        { "gsub", Gsub },
    };
    for (const luaL_Reg& r : kFunctions)
        Register(L, r.name, r.func);
}

// `^' of numbers, as the library's pow tag method of the number tag.
int MathPowMethod(lua_State* L)
{
    lua_pushnumber(L, pow(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
    return 1;
}

void OpenMath(lua_State* L)
{
    static const luaL_Reg kFunctions[] = {
        { "abs", MathAbs },
        { "sin", MathSin },
        { "cos", MathCos },
        { "tan", MathTan },
        { "asin", MathAsin },
        { "acos", MathAcos },
        { "atan", MathAtan },
        { "atan2", MathAtan2 },
        { "ceil", MathCeil },
        { "floor", MathFloor },
        { "mod", MathMod },
        { "frexp", MathFrexp },
        { "ldexp", MathLdexp },
        { "sqrt", MathSqrt },
        { "min", MathMin },
        { "max", MathMax },
        { "log", MathLog },
        { "log10", MathLog10 },
        { "exp", MathExp },
        { "deg", MathDeg },
        { "rad", MathRad },
        { "random", MathRandom },
        { "randomseed", MathRandomSeed },
    };
    for (const luaL_Reg& r : kFunctions)
        Register(L, r.name, r.func);
    lua_pushcfunction(L, MathPowMethod);
    SetTagMethod(L, T40_NUMBER, "pow", -1);
    lua_pop(L, 1);
    lua_pushnumber(L, kPi);
    SetGlobalRaw(L, "PI");
}

} // namespace lua4impl
