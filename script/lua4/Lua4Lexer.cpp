// Lua 4.0's lexical rules: names, numbers, strings (written again as 5.1 quoted strings with the
// same bytes), operators and comments.
#include "script/lua4/Lua4Lexer.h"
#include "script/lua4/Lua4TranslateNotes.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lua4translate {

namespace {

struct Keyword {
    const char* word;
    int kind;
};

// In alphabetical order, which is the order of their kinds.
constexpr Keyword kKeywords[] = {
    { "and", TK_AND },
    { "break", TK_BREAK },
    { "do", TK_DO },
    { "else", TK_ELSE },
    { "elseif", TK_ELSEIF },
    { "end", TK_END },
    { "for", TK_FOR },
    { "function", TK_FUNCTION },
    { "if", TK_IF },
    { "local", TK_LOCAL },
    { "nil", TK_NIL },
    { "not", TK_NOT },
    { "or", TK_OR },
    { "repeat", TK_REPEAT },
    { "return", TK_RETURN },
    { "then", TK_THEN },
    { "until", TK_UNTIL },
    { "while", TK_WHILE },
};
// KindSpelling indexes the table with kind - TK_AND, so a keyword added to only one of the table
// and the enum, or in a different place, must stop the build.
static_assert([] {
    for (size_t k = 0; k < std::size(kKeywords); ++k)
        if (kKeywords[k].kind != TK_AND + int(k))
            return false;
    return std::size(kKeywords) == TK_WHILE - TK_AND + 1;
}());

// The kind of a name: a keyword's, or TK_NAME.
int KeywordKind(std::string_view name)
{
    // where the keywords of each first letter start in kKeywords, and where they end
    static const auto kFirst = [] {
        // The 27th entry is the end for 'z', so first[c + 1] can be read for every letter. For
        // "end", c is 4, first[4] is 3 and first[5] is 6, so only "else", "elseif" and "end" are
        // compared.
        std::array<uint8_t, 27> first {};
        for (int c = 0, k = 0; c <= 26; ++c) {
            while (k < int(std::size(kKeywords)) && kKeywords[k].word[0] < 'a' + c)
                ++k;
            first[size_t(c)] = uint8_t(k);
        }
        return first;
    }();
    const int c = name.empty() ? -1 : name[0] - 'a';
    // The shortest keywords have 2 letters and the longest, "function", has 8. An empty name or
    // one starting with an upper-case letter or '_' falls outside the index and is a plain name.
    if (name.size() < 2 || name.size() > 8 || c < 0 || c >= 26)
        return TK_NAME;
    for (int k = kFirst[size_t(c)]; k < kFirst[size_t(c) + 1]; ++k)
        if (name == kKeywords[k].word)
            return kKeywords[k].kind;
    return TK_NAME;
}

// Writes one byte of a string value into a 5.1 double-quoted literal.
void EncodeByte(std::string& out, unsigned char c)
{
    // The quote and the backslash would end the literal or start an escape, and 5.1 rejects a raw
    // line break inside quotes, so these bytes can't be written as they are.
    switch (c) {
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    default:
        if (c < 32 || c == 127) {
            char buf[8];
            // Three digits are needed because 5.1 reads up to three after a backslash: byte 1
            // followed by the character '2' gives \0012, which reads back as those two bytes,
            // while \12 would be a newline. Bytes from 128 up are copied raw.
            snprintf(buf, sizeof buf, "\\%03d", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
}

// ASCII only, whatever the C locale. The -1 that Cur and Peek give at the end of the source is
// neither letter nor digit here, so scanning loops stop there without a bounds check of their own.
bool IsAlpha(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}

class Lexer {
public:
    Lexer(const char* src, size_t size, std::string chunkId, std::deque<std::string>& strings)
        : m_src(src)
        , m_size(size)
        , m_chunkId(std::move(chunkId))
        , m_strings(strings)
    {
    }

    // Reads every token; false with m_failure set on a lexical error.
    bool Run(bool skipHashLine, std::vector<Token>& tokens)
    {
        if (skipHashLine && m_size > 0 && m_src[0] == '#')
            while (m_pos < m_size && m_src[m_pos] != '\n')
                ++m_pos;
        tokens.reserve(m_size / 3 + 1); // scripts have a token in about every 3 or 4 bytes
        for (;;) {
            // The token is filled in place; the reference holds until the next emplace_back. When
            // Next fails, the unfinished token stays last in the vector.
            Token& t = tokens.emplace_back();
            if (!Next(t))
                return false;
            t.endLine = m_line;
            // The end token is exempt, so blank lines after the last token can't trip the limit.
            if (t.kind != TK_EOF && m_line > kMaxLine40)
                return Fail("too many lines in a chunk (limit=" + std::to_string(kMaxLine40) + ")",
                    std::string(m_src + m_start, m_pos - m_start));
            if (t.kind == TK_STRING)
                t.line = m_line; // 4.0's line of a token is where it ends (a string over lines)
            // For a string this is the source spelling with its own delimiters, while text holds
            // the 5.1 encoding.
            if (t.kind == TK_NAME || t.kind == TK_NUMBER || t.kind == TK_STRING)
                t.raw = std::string_view(m_src + m_start, m_pos - m_start);
            if (t.kind == TK_EOF)
                return true;
        }
    }

    Failure m_failure;

private:
    // The unsigned cast keeps bytes from 128 up positive, so that byte 255 is not taken for the -1
    // of the end. A zero byte is no end either: Next rejects it as a control character.
    int Cur() const { return m_pos < m_size ? static_cast<unsigned char>(m_src[m_pos]) : -1; }
    int Peek(size_t n = 1) const
    {
        return m_pos + n < m_size ? static_cast<unsigned char>(m_src[m_pos + n]) : -1;
    }

    bool Fail(const std::string& msg, const std::string& near)
    {
        m_failure.line = m_line;
        m_failure.message = SyntaxMessage(msg, near, m_line, m_chunkId);
        return false;
    }

    bool Next(Token& t)
    {
        // Each pass sets the line and m_start again, so after blanks and comments they belong to
        // the token and not to what was skipped.
        for (;;) {
            int c = Cur();
            t.line = m_line;
            m_start = m_pos;
            switch (c) {
            case -1:
                t.kind = TK_EOF;
                return true;
            case '\n':
                ++m_line;
                ++m_pos;
                continue;
            case ' ':
            case '\t':
            case '\r':
            case '\f':
            case '\v':
                ++m_pos;
                continue;
            case '-':
                if (Peek() != '-') {
                    t.kind = '-';
                    ++m_pos;
                    return true;
                }
                // A comment runs to the end of its line even when it opens with --[[, and the
                // newline is left for the next pass to count.
                while (m_pos < m_size && m_src[m_pos] != '\n')
                    ++m_pos;
                continue;
            case '[':
                if (Peek() != '[') {
                    t.kind = '[';
                    ++m_pos;
                    return true;
                }
                return LongString(t);
            case '=':
                return Operator(t, '=', TK_EQ);
            case '<':
                return Operator(t, '<', TK_LE);
            case '>':
                return Operator(t, '>', TK_GE);
            case '~':
                if (Peek() != '=') {
                    ++m_pos;
                    t.kind = '~';
                    return true;
                }
                m_pos += 2;
                t.kind = TK_NE;
                return true;
            case '"':
            case '\'':
                return ShortString(t, c);
            case '.':
                // The longest spelling is tried first: three dots, then two, then a dot before a
                // digit, as in .5, which starts a number.
                if (Peek() == '.') {
                    if (Peek(2) == '.') {
                        m_pos += 3;
                        t.kind = TK_DOTS;
                    } else {
                        m_pos += 2;
                        t.kind = TK_CONCAT;
                    }
                    return true;
                }
                if (!IsDigit(Peek())) {
                    ++m_pos;
                    t.kind = '.';
                    return true;
                }
                return Number(t);
            default:
                if (IsDigit(c))
                    return Number(t);
                if (IsAlpha(c)) {
                    size_t start = m_pos;
                    while (IsAlpha(Cur()) || IsDigit(Cur()))
                        ++m_pos;
                    t.text = std::string_view(m_src + start, m_pos - start);
                    t.kind = KeywordKind(t.text);
                    return true;
                }
                if (c == '$')
                    return Fail("unexpected `$' (pragmas are no longer supported)", "$");
                if (c < 32 || c == 127) {
                    char hex[8];
                    snprintf(hex, sizeof hex, "0x%02x", c);
                    return Fail("invalid control char", hex);
                }
                // Any other byte is a token whose kind is its own value. This can't clash with the
                // named kinds, which start at 256; the parser has to judge whether the character
                // makes sense.
                ++m_pos;
                t.kind = c;
                return true;
            }
        }
    }

    bool Operator(Token& t, int single, int withEqual)
    {
        if (Peek() == '=') {
            m_pos += 2;
            t.kind = withEqual;
        } else {
            ++m_pos;
            t.kind = single;
        }
        return true;
    }

    bool Number(Token& t)
    {
        size_t start = m_pos;
        while (IsDigit(Cur()))
            ++m_pos;
        if (Cur() == '.') {
            ++m_pos;
            // In 3..2 the second dot could belong to a number or to a concatenation, so it is an
            // error, quoted as "3..". A script has to write 3 ..2 with a space. Forms such as 5.
            // and .5 pass.
            if (Cur() == '.') {
                ++m_pos;
                return Fail("ambiguous syntax (decimal point x string concatenation)",
                    std::string(m_src + start, m_pos - start));
            }
            while (IsDigit(Cur()))
                ++m_pos;
        }
        if (Cur() == 'e' || Cur() == 'E') {
            ++m_pos;
            if (Cur() == '+' || Cur() == '-')
                ++m_pos;
            // An exponent needs a digit after its optional sign: 1e+5 is read whole, 1e+ fails.
            if (!IsDigit(Cur()))
                return Fail("malformed number", std::string(m_src + start, m_pos - start));
            while (IsDigit(Cur()))
                ++m_pos;
        }
        t.text = std::string_view(m_src + start, m_pos - start);
        t.kind = TK_NUMBER;
        return true;
    }

    bool ShortString(Token& t, int delimiter)
    {
        size_t start = m_pos;
        ++m_pos;
        // The literal opens with a double quote whatever the script used, which is why EncodeByte
        // escapes that byte: 'a"b' becomes "a\"b".
        std::string enc = "\"";
        for (;;) {
            int c = Cur();
            if (c == -1 || c == '\n')
                return Fail("unfinished string", std::string(m_src + start, m_pos - start));
            if (c == delimiter) {
                ++m_pos;
                break;
            }
            if (c != '\\') {
                EncodeByte(enc, static_cast<unsigned char>(c));
                ++m_pos;
                continue;
            }
            // Where the backslash stands: a numeric escape that is too large is reported with the
            // string's text up to here.
            size_t escape = m_pos;
            ++m_pos;
            c = Cur();
            // Pairs of an escape's letter and the byte it stands for: the letters are at even
            // positions, the bytes at odd ones. For \n, 'n' is found at 6 and e[1] is the newline.
            static const char kEscapes[] = "a\ab\bf\fn\nr\rt\tv\v";
            // strchr would find the terminator for a zero byte, hence c > 0. The parity test turns
            // away a raw control byte after the backslash, so that a real newline gets to the case
            // below, which counts the line.
            if (const char* e = c > 0 ? strchr(kEscapes, c) : nullptr; e && (e - kEscapes) % 2 == 0) {
                EncodeByte(enc, static_cast<unsigned char>(e[1]));
                ++m_pos;
                continue;
            }
            switch (c) {
            case -1:
                return Fail("unfinished string", std::string(m_src + start, m_pos - start));
            case '\n':
                // A backslash before a line break keeps the newline in the value. It is counted
                // here because Next never sees it.
                ++m_line;
                EncodeByte(enc, '\n');
                break;
            default:
                if (IsDigit(c)) {
                    int value = 0;
                    // At most three digits belong to the escape: \0651 gives 65, the letter A, and
                    // then an ordinary 1. The digits are already consumed, so this path continues
                    // past the ++m_pos at the loop's end.
                    for (int i = 0; i < 3 && IsDigit(Cur()); ++i) {
                        value = value * 10 + (Cur() - '0');
                        ++m_pos;
                    }
                    if (value > 255)
                        return Fail("escape sequence too large", std::string(m_src + start, escape - start));
                    EncodeByte(enc, static_cast<unsigned char>(value));
                    continue;
                }
                // A backslash before any other byte just yields that byte, so \q is q and an
                // escaped delimiter doesn't end the string.
                EncodeByte(enc, static_cast<unsigned char>(c));
                break;
            }
            ++m_pos;
        }
        return String(t, std::move(enc));
    }

    // A string token, with its text encoded for 5.1 (but the closing quote).
    bool String(Token& t, std::string&& encoded)
    {
        encoded += '"';
        t.kind = TK_STRING;
        // A deque doesn't move its elements when it grows at the end, so views of earlier strings
        // stay valid. In a vector, growth would leave them dangling.
        t.text = m_strings.emplace_back(std::move(encoded));
        return true;
    }

    // [[ ... ]] with nesting; every byte is kept, a newline right after the opening brackets too.
    bool LongString(Token& t)
    {
        size_t start = m_pos;
        m_pos += 2;
        std::string enc = "\"";
        int depth = 0;
        for (;;) {
            int c = Cur();
            if (c == -1)
                return Fail("unfinished long string", std::string(m_src + start, m_pos - start));
            // Inner pairs stay in the value and must balance: [[a[[b]]c]] gives a[[b]]c, as the
            // first ]] only takes depth from 1 back to 0. Single brackets are ordinary bytes.
            if (c == '[' && Peek() == '[') {
                ++depth;
                enc += "[[";
                m_pos += 2;
                continue;
            }
            if (c == ']' && Peek() == ']') {
                if (depth == 0) {
                    m_pos += 2;
                    break;
                }
                --depth;
                enc += "]]";
                m_pos += 2;
                continue;
            }
            // The line is counted, but EncodeByte writes the newline as an escape, so the 5.1
            // literal stays on one line however many the original spans.
            if (c == '\n')
                ++m_line;
            EncodeByte(enc, static_cast<unsigned char>(c));
            ++m_pos;
        }
        return String(t, std::move(enc));
    }

    // Not owned, and not necessarily zero-terminated: reads are bounded by m_size.
    const char* m_src;
    size_t m_size;
    size_t m_pos = 0;
    size_t m_start = 0; // where the token being read starts
    int m_line = 1;
    std::string m_chunkId;
    std::deque<std::string>& m_strings;
};

} // namespace

const char* KindSpelling(int kind)
{
    // Relies on the keyword table following the enum's order. Names, strings, numbers and
    // single-character kinds end up as "?", so a caller has to spell those itself.
    if (kind >= TK_AND && kind <= TK_WHILE)
        return kKeywords[kind - TK_AND].word;
    switch (kind) {
    case TK_EOF:
        return "<eof>";
    case TK_CONCAT:
        return "..";
    case TK_DOTS:
        return "...";
    case TK_EQ:
        return "==";
    case TK_GE:
        return ">=";
    case TK_LE:
        return "<=";
    case TK_NE:
        return "~=";
    default:
        return "?";
    }
}

// Names of 4.0 that are keywords of 5.1.
bool Reserved51(std::string_view name)
{
    // These are missing from kKeywords, so the scanner hands them over as TK_NAME.
    return name == "true" || name == "false" || name == "in";
}

// A syntax error as 4.0 words it: the message, then the token the scanner read last (cut to
// 30 characters), its line and the chunk.
std::string SyntaxMessage(
    const std::string& msg, const std::string& token, int line, const std::string& chunk)
{
    return msg + ";\n  last token read: `" + token.substr(0, 30) + "' at line " + std::to_string(line)
        + " in " + chunk;
}

bool Lex(const char* src, size_t size, const std::string& chunkId, bool skipHashLine,
    std::vector<Token>& tokens, std::deque<std::string>& strings, Failure& failure)
{
    // Neither container is cleared first: tokens and strings are appended to what the caller
    // passes. The failure is written only when Run returns false.
    Lexer lexer(src, size, chunkId, strings);
    if (lexer.Run(skipHashLine, tokens))
        return true;
    failure = lexer.m_failure;
    return false;
}

} // namespace lua4translate
