// Lua 4.0 to Lua 5.1 source translation.
//
// The text is read with Lua 4.0's lexical rules and parsed with its grammar. The parser
// does not build a tree: it records edits on the tokens (text inserted before or after a
// token, a token replaced) and the tokens are written back out, each on its own line.
// What changes:
//  - comparisons and `not` give 1 or nil where their value is used (not where they are
//    only tested by if, while or until);
//  - `and` and `or` have the same priority in 4.0: parentheses keep the 4.0 grouping;
//  - `%name` (the value of a variable when the function is created) becomes a parameter of
//    a wrapper function called at that moment;
//  - `for k, v in t do` traverses the table with `next`; a numeric or table loop whose body
//    assigns its variable, or whose `for' shares its line with another loop's, becomes a
//    loop of its own over that variable;
//  - order comparisons and `^` call the layer's functions, which follow 4.0's tag methods;
//    `x - k` with an integer constant is `x + -k` (4.0's add method sees -k); `-0` is 0;
//  - table constructors pass their table to the layer (the metatable of plain tables);
//  - `(f())` keeps all the results of f;
//  - a call as the last item of a table constructor gives one value;
//  - the locals of a repeat body are not seen by its `until` condition;
//  - strings are written again as 5.1 quoted strings with the same bytes;
//  - `true` and `false` are plain names in 4.0 and are renamed.
#include "script/lua4/Lua4Translate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

enum TokenKind : int {
    TK_EOF = 256,
    TK_NAME,
    TK_STRING,
    TK_NUMBER,
    TK_AND,
    TK_BREAK,
    TK_DO,
    TK_ELSE,
    TK_ELSEIF,
    TK_END,
    TK_FOR,
    TK_FUNCTION,
    TK_IF,
    TK_LOCAL,
    TK_NIL,
    TK_NOT,
    TK_OR,
    TK_REPEAT,
    TK_RETURN,
    TK_THEN,
    TK_UNTIL,
    TK_WHILE,
    TK_CONCAT,
    TK_DOTS,
    TK_EQ,
    TK_GE,
    TK_LE,
    TK_NE,
};

struct Keyword {
    const char* word;
    int kind;
};

const Keyword kKeywords[] = {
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

const char* KindSpelling(int kind)
{
    for (const Keyword& k : kKeywords)
        if (k.kind == kind)
            return k.word;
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

struct Edit {
    int span; // length in tokens of the range the edit belongs to: outer ranges enclose inner ones
    std::string text;
};

struct Token {
    int kind = TK_EOF;
    int line = 1;
    std::string text; // a name, a number as written, a string already encoded for 5.1
    std::string raw; // names, numbers and strings as written, for messages
    int endLine = 1; // where the scanner stopped after the token
    std::vector<Edit> before;
    std::vector<Edit> after;
    std::string replacement;
    bool replaced = false;
    bool keepLine = false; // written on the line of the token before it
    bool afterOwnLine = false; // and then what is written after it on its own line
};

// Writes one byte of a string value into a 5.1 double-quoted literal.
void EncodeByte(std::string& out, unsigned char c)
{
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
            snprintf(buf, sizeof buf, "\\%03d", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
}

// Names of 4.0 that are keywords of 5.1.
bool Reserved51(const std::string& name)
{
    return name == "true" || name == "false" || name == "in";
}

bool IsAlpha(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}

struct Failure {
    int line;
    std::string message;
};

// A syntax error as 4.0 words it: the message, then the token the scanner read last (cut to
// 30 characters), its line and the chunk.
std::string SyntaxMessage(const std::string& msg, const std::string& token, int line, const std::string& chunk)
{
    return msg + ";\n  last token read: `" + token.substr(0, 30) + "' at line " + std::to_string(line) + " in "
        + chunk;
}

class Lexer {
public:
    Lexer(const char* src, size_t size, std::string chunkId)
        : m_src(src)
        , m_size(size)
        , m_chunkId(std::move(chunkId))
    {
    }

    // Reads every token; false with m_failure set on a lexical error.
    bool Run(bool skipHashLine, std::vector<Token>& tokens)
    {
        if (skipHashLine && m_size > 0 && m_src[0] == '#')
            while (m_pos < m_size && m_src[m_pos] != '\n')
                ++m_pos;
        for (;;) {
            Token t;
            if (!Next(t))
                return false;
            t.endLine = m_line;
            if (t.kind == TK_NAME || t.kind == TK_NUMBER || t.kind == TK_STRING)
                t.raw.assign(m_src + m_start, m_pos - m_start);
            bool end = t.kind == TK_EOF;
            tokens.push_back(std::move(t));
            if (end)
                return true;
        }
    }

    Failure m_failure;

private:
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
                    t.text.assign(m_src + start, m_pos - start);
                    t.kind = TK_NAME;
                    for (const Keyword& k : kKeywords)
                        if (t.text == k.word) {
                            t.kind = k.kind;
                            break;
                        }
                    return true;
                }
                if (c == '$')
                    return Fail("unexpected `$' (pragmas are no longer supported)", "$");
                if (c < 32 || c == 127) {
                    char hex[8];
                    snprintf(hex, sizeof hex, "0x%02x", c);
                    return Fail("invalid control char", hex);
                }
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
            if (!IsDigit(Cur()))
                return Fail("malformed number", std::string(m_src + start, m_pos - start));
            while (IsDigit(Cur()))
                ++m_pos;
        }
        t.text.assign(m_src + start, m_pos - start);
        t.kind = TK_NUMBER;
        return true;
    }

    bool ShortString(Token& t, int delimiter)
    {
        size_t start = m_pos;
        ++m_pos;
        std::string enc = "\"";
        for (;;) {
            int c = Cur();
            if (c == -1 || c == '\n')
                return Fail(
                    "unfinished string", std::string(m_src + start, m_pos - start));
            if (c == delimiter) {
                ++m_pos;
                break;
            }
            if (c != '\\') {
                EncodeByte(enc, static_cast<unsigned char>(c));
                ++m_pos;
                continue;
            }
            size_t escape = m_pos;
            ++m_pos;
            c = Cur();
            static const char kEscapes[] = "a\ab\bf\fn\nr\rt\tv\v";
            if (const char* e = c > 0 ? strchr(kEscapes, c) : nullptr; e && (e - kEscapes) % 2 == 0) {
                EncodeByte(enc, static_cast<unsigned char>(e[1]));
                ++m_pos;
                continue;
            }
            switch (c) {
            case -1:
                return Fail(
                    "unfinished string", std::string(m_src + start, m_pos - start));
            case '\n':
                ++m_line;
                EncodeByte(enc, '\n');
                break;
            default:
                if (IsDigit(c)) {
                    int value = 0;
                    for (int i = 0; i < 3 && IsDigit(Cur()); ++i) {
                        value = value * 10 + (Cur() - '0');
                        ++m_pos;
                    }
                    if (value > 255)
                        return Fail("escape sequence too large", std::string(m_src + start, escape - start));
                    EncodeByte(enc, static_cast<unsigned char>(value));
                    continue;
                }
                EncodeByte(enc, static_cast<unsigned char>(c));
                break;
            }
            ++m_pos;
        }
        enc += '"';
        t.kind = TK_STRING;
        t.text = std::move(enc);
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
            if (c == '\n')
                ++m_line;
            EncodeByte(enc, static_cast<unsigned char>(c));
            ++m_pos;
        }
        enc += '"';
        t.kind = TK_STRING;
        t.text = std::move(enc);
        return true;
    }

    const char* m_src;
    size_t m_size;
    size_t m_pos = 0;
    size_t m_start = 0; // where the token being read starts
    int m_line = 1;
    std::string m_chunkId;
};

// Operator priorities: Lua 4.0 for parsing, Lua 5.1 to decide where parentheses are needed.
struct Priority {
    int left, right;
};

bool BinaryPriority40(int kind, Priority& p)
{
    switch (kind) {
    case '+':
    case '-':
        p = { 5, 5 };
        return true;
    case '*':
    case '/':
        p = { 6, 6 };
        return true;
    case '^':
        p = { 9, 8 };
        return true;
    case TK_CONCAT:
        p = { 4, 3 };
        return true;
    case TK_EQ:
    case TK_NE:
    case '<':
    case '>':
    case TK_LE:
    case TK_GE:
        p = { 2, 2 };
        return true;
    case TK_AND:
    case TK_OR:
        p = { 1, 1 };
        return true;
    default:
        return false;
    }
}
const int kUnaryPriority40 = 7;

Priority Priority51(int kind)
{
    switch (kind) {
    case '+':
    case '-':
        return { 6, 6 };
    case '*':
    case '/':
        return { 7, 7 };
    case '^':
        return { 10, 9 };
    case TK_CONCAT:
        return { 5, 4 };
    case TK_AND:
        return { 2, 2 };
    case TK_OR:
        return { 1, 1 };
    default:
        return { 3, 3 }; // comparisons
    }
}
const int kUnaryPriority51 = 8;

bool IsComparison(int kind)
{
    return kind == TK_EQ || kind == TK_NE || kind == '<' || kind == '>' || kind == TK_LE || kind == TK_GE;
}

// What the parser keeps of an expression.
struct Expr {
    int first = 0, last = 0; // token range
    enum Shape { Atom, Call, Unary, Binary } shape = Atom;
    enum Truth { Plain, Comparison, Not, Logic, Paren } truth = Plain;
    int op = 0; // operator of Unary and Binary, and of a Call of the layer's that computes one
    int child1 = -1, child2 = -1; // Logic and the order helpers: both operands; Paren: the inner expression
    bool assignable = false;
};

struct LoopVar {
    size_t activeIndex; // where the variable is among the function's locals
    bool assigned;
};

struct FuncState {
    FuncState* parent = nullptr;
    bool isMain = false;
    std::vector<std::string> actives; // visible locals, innermost last
    std::vector<std::string> upvalues; // distinct names used as %name, in order of first use
    int loops = 0; // loops enclosing the statement being read
    std::vector<LoopVar> loopVars; // the variables of the enclosing for loops, innermost last
    unsigned orderHelpers = 0; // the order helpers it uses, itself or by its functions (bit: op)
    int returnTok = -1, returnExpr = -1; // its last return statement of one value
};

// A function of the chunk, for the record of comparators.
struct FunctionNote {
    int lineDefined, lastLine;
    unsigned orderHelpers;
    int op; // a comparator's comparison, -1 for any other function
    bool reversed;
};

class Parser {
public:
    Parser(std::vector<Token>& tokens, std::string chunkId, std::string prefix)
        : m_tok(tokens)
        , m_chunkId(std::move(chunkId))
        , m_prefix(std::move(prefix))
    {
    }

    bool Run()
    {
        FuncState main;
        main.isMain = true;
        m_fs = &main;
        if (!Chunk())
            return false;
        if (Kind() != TK_EOF)
            return Error("<eof> expected");
        WriteLoops();
        return true;
    }

    Failure m_failure;
    std::vector<std::pair<int, int>> m_calls; // every call: the line 5.1 gives it, the line of its end
    std::vector<Lua4LoopLines> m_loops; // the loops that stay 5.1 for loops
    std::vector<FunctionNote> m_functions; // every function but the main one

    // The comparators no other function of the same lines could be taken for: one that holds
    // the same order helper as its only upvalue.
    std::vector<Lua4Comparator> Comparators() const
    {
        std::vector<Lua4Comparator> found;
        for (const FunctionNote& f : m_functions) {
            if (f.op < 0)
                continue;
            int same = 0;
            for (const FunctionNote& g : m_functions)
                if (g.lineDefined == f.lineDefined && g.lastLine == f.lastLine && (g.orderHelpers & (1u << f.op)))
                    ++same;
            if (same == 1)
                found.push_back({ f.lineDefined, f.lastLine, f.op, f.reversed });
        }
        return found;
    }

private:
    int Kind() const { return m_tok[m_p].kind; }
    int KindAt(size_t i) const { return i < m_tok.size() ? m_tok[i].kind : TK_EOF; }
    size_t NextIndex() const { return m_p + 1 < m_tok.size() ? m_p + 1 : m_p; }
    void Advance()
    {
        if (m_tok[m_p].kind != TK_EOF)
            ++m_p;
    }

    std::string TokenText(size_t i) const
    {
        const Token& t = m_tok[i];
        if (t.kind == TK_NAME || t.kind == TK_NUMBER || t.kind == TK_STRING)
            return t.raw;
        if (t.kind < 256)
            return std::string(1, static_cast<char>(t.kind));
        return KindSpelling(t.kind);
    }

    static std::string Spelling(int kind)
    {
        return kind < 256 ? std::string(1, static_cast<char>(kind)) : KindSpelling(kind);
    }

    // The error names the current token, at the line the scanner reached after it.
    bool Error(const std::string& msg) { return ErrorAt(msg, m_p, m_tok[m_p].endLine); }

    bool ErrorAt(const std::string& msg, size_t tok, int line)
    {
        if (m_failure.message.empty()) {
            m_failure.line = line;
            m_failure.message = SyntaxMessage(msg, TokenText(tok), line, m_chunkId);
        }
        return false;
    }

    bool Expect(int kind)
    {
        if (Kind() != kind)
            return Error("`" + Spelling(kind) + "' expected");
        Advance();
        return true;
    }

    bool ExpectMatch(int what, int who, int line)
    {
        if (Kind() == what) {
            Advance();
            return true;
        }
        if (line == m_tok[m_p].endLine)
            return Error("`" + Spelling(what) + "' expected");
        return Error("`" + Spelling(what) + "' expected (to close `" + Spelling(who) + "' at line "
            + std::to_string(line) + ")");
    }

    bool Enter()
    {
        if (++m_depth > 200)
            return Error("chunk has too many syntax levels");
        return true;
    }
    void Leave() { --m_depth; }

    // Edits.
    void Before(int tok, int span, std::string text)
    {
        m_tok[tok].before.push_back({ span, std::move(text) });
    }
    void After(int tok, int span, std::string text) { m_tok[tok].after.push_back({ span, std::move(text) }); }
    void Replace(int tok, std::string text)
    {
        m_tok[tok].replacement = std::move(text);
        m_tok[tok].replaced = true;
    }
    int Span(int e) const { return m_ex[e].last - m_ex[e].first + 1; }
    void Parenthesize(int e)
    {
        Before(m_ex[e].first, Span(e), "(");
        After(m_ex[e].last, Span(e), ")");
    }

    // A value is used (stored, passed, returned, computed with): comparisons and `not`
    // must give 1 or nil.
    void MakeValue(int e)
    {
        switch (m_ex[e].truth) {
        case Expr::Comparison:
        case Expr::Not:
            Before(m_ex[e].first, Span(e), "(");
            After(m_ex[e].last, Span(e), "and 1 or nil)");
            break;
        case Expr::Logic:
            MakeValue(m_ex[e].child1);
            MakeValue(m_ex[e].child2);
            break;
        case Expr::Paren:
            MakeValue(m_ex[e].child1);
            break;
        case Expr::Plain:
            break;
        }
    }

    int NewExpr(int first, int last, Expr::Shape shape)
    {
        Expr e;
        e.first = first;
        e.last = last;
        e.shape = shape;
        m_ex.push_back(e);
        return static_cast<int>(m_ex.size()) - 1;
    }

    static bool IsReserved51(const std::string& name) { return Reserved51(name); }

    std::string VariableText(const std::string& name) const
    {
        return IsReserved51(name) ? m_prefix + "_" + name : name;
    }

    static bool Find(const std::vector<std::string>& v, const std::string& name)
    {
        return std::find(v.begin(), v.end(), name) != v.end();
    }

    // A name used as a variable: a local of this function or a global.
    bool ResolveName(const std::string& name)
    {
        if (Find(m_fs->actives, name))
            return true;
        for (FuncState* f = m_fs->parent; f; f = f->parent)
            if (Find(f->actives, name))
                return ErrorAt("cannot access a variable in outer scope", m_p, m_tok[NextIndex()].endLine);
        return true;
    }

    void Declare(const std::string& name) { m_fs->actives.push_back(name); }

    bool BlockFollow() const
    {
        int k = Kind();
        return k == TK_ELSE || k == TK_ELSEIF || k == TK_END || k == TK_UNTIL || k == TK_EOF;
    }

    bool Chunk()
    {
        if (!Enter())
            return false;
        while (!BlockFollow()) {
            bool last = Kind() == TK_RETURN || Kind() == TK_BREAK;
            if (!Statement())
                return false;
            if (Kind() == ';')
                Advance();
            if (last)
                break;
        }
        Leave();
        return true;
    }

    bool LoopBlock()
    {
        ++m_fs->loops;
        bool ok = Block();
        --m_fs->loops;
        return ok;
    }

    bool Block()
    {
        size_t mark = m_fs->actives.size();
        bool ok = Chunk();
        m_fs->actives.resize(mark);
        return ok;
    }

    bool Statement()
    {
        int line = m_tok[m_p].line;
        switch (Kind()) {
        case TK_IF: {
            Advance();
            int cond;
            if (!Expression(cond) || !Expect(TK_THEN) || !Block())
                return false;
            while (Kind() == TK_ELSEIF) {
                Advance();
                if (!Expression(cond) || !Expect(TK_THEN) || !Block())
                    return false;
            }
            if (Kind() == TK_ELSE) {
                Advance();
                if (!Block())
                    return false;
            }
            return ExpectMatch(TK_END, TK_IF, line);
        }
        case TK_WHILE: {
            Advance();
            int cond;
            if (!Expression(cond) || !Expect(TK_DO) || !LoopBlock())
                return false;
            return ExpectMatch(TK_END, TK_WHILE, line);
        }
        case TK_DO:
            Advance();
            if (!Block())
                return false;
            return ExpectMatch(TK_END, TK_DO, line);
        case TK_FOR:
            return ForStatement(line);
        case TK_REPEAT: {
            int repeatTok = static_cast<int>(m_p);
            Advance();
            size_t mark = m_fs->actives.size();
            ++m_fs->loops;
            if (!Chunk())
                return false;
            --m_fs->loops;
            bool hasLocals = m_fs->actives.size() > mark;
            m_fs->actives.resize(mark);
            int untilTok = static_cast<int>(m_p);
            if (!ExpectMatch(TK_UNTIL, TK_REPEAT, line))
                return false;
            int cond;
            if (!Expression(cond))
                return false;
            if (hasLocals) {
                // In 4.0 the condition does not see the locals of the body.
                After(repeatTok, 0, "do");
                Before(untilTok, 0, "end");
            }
            return true;
        }
        case TK_FUNCTION:
            return FunctionStatement();
        case TK_LOCAL: {
            Advance();
            std::vector<std::string> names;
            do {
                if (Kind() != TK_NAME)
                    return Error("<name> expected");
                names.push_back(m_tok[m_p].text);
                Advance();
                if (Kind() != ',')
                    break;
                Advance();
            } while (true);
            if (Kind() == '=') {
                Advance();
                if (!ExpressionList())
                    return false;
            }
            for (const std::string& n : names)
                Declare(n);
            return true;
        }
        case TK_RETURN: {
            int returnTok = static_cast<int>(m_p);
            Advance();
            if (BlockFollow() || Kind() == ';')
                return true;
            int e;
            if (!Expression(e))
                return false;
            MakeValue(e);
            m_fs->returnTok = returnTok;
            m_fs->returnExpr = Kind() == ',' ? -1 : e;
            if (Kind() == ',') {
                Advance();
                return ExpressionList();
            }
            // 4.0 has no tail calls: `return f()' keeps its function's frame (tracebacks, the
            // depth of calls). The results pass through a function of the layer.
            if (m_ex[e].shape == Expr::Call && m_ex[e].op == 0) { // the layer's own are C functions
                Before(m_ex[e].first, Span(e) + 1, m_prefix + "pass(");
                After(m_ex[e].last, Span(e) + 1, ")");
            }
            return true;
        }
        case TK_BREAK:
            if (m_fs->loops == 0)
                return Error("no loop to break");
            Advance();
            return true;
        case TK_NAME:
        case '%':
            return ExpressionStatement();
        default:
            return Error("<statement> expected");
        }
    }

    // The body of a for loop and its `end`, with the loop's variables (the one that drives
    // the loop last); tells whether the body assigns that variable.
    bool ForBody(int line, std::initializer_list<std::string> vars, bool& assigned, int& endTok)
    {
        size_t mark = m_fs->actives.size();
        for (const std::string& v : vars)
            Declare(v);
        m_fs->loopVars.push_back({ m_fs->actives.size() - 1, false });
        bool ok = LoopBlock();
        assigned = m_fs->loopVars.back().assigned;
        m_fs->loopVars.pop_back();
        if (!ok)
            return false;
        m_fs->actives.resize(mark);
        endTok = static_cast<int>(m_p);
        return ExpectMatch(TK_END, TK_FOR, line);
    }

    // Marks the loop variables among the targets of the assignment being read.
    void NoteAssignedLoopVariables()
    {
        for (int e : m_targets) {
            if (m_ex[e].first != m_ex[e].last || m_tok[m_ex[e].first].kind != TK_NAME)
                continue;
            const std::string& name = m_tok[m_ex[e].first].text;
            auto it = std::find(m_fs->actives.rbegin(), m_fs->actives.rend(), name);
            if (it == m_fs->actives.rend())
                continue;
            size_t index = static_cast<size_t>(m_fs->actives.rend() - it) - 1;
            for (LoopVar& v : m_fs->loopVars)
                if (v.activeIndex == index)
                    v.assigned = true;
        }
    }

    // 4.0 starts a loop on the line where its head ends and steps it on the line where its
    // body ends (then jumps back to the body's start): `do' and `end' are written there.
    void KeepLoopLines(int doTok, int endTok)
    {
        if (m_tok[doTok].line > m_tok[doTok - 1].line)
            m_tok[doTok].keepLine = true;
        if (endTok > doTok + 1 && m_tok[endTok].line > m_tok[endTok - 1].line)
            m_tok[endTok].keepLine = true;
    }

    // In 4.0 the loop variables are the loop's own state: a body that assigns the variable
    // of a numeric loop changes the iteration, one that assigns the key of a table loop
    // changes where the traversal goes on. Such loops are written as loops over that
    // variable, tested first where the head ends and then after each step where the body
    // ends; the others stay 5.1 for loops.
    bool ForStatement(int line)
    {
        int forTok = static_cast<int>(m_p);
        Advance();
        if (Kind() != TK_NAME)
            return Error("<name> expected");
        std::string var1 = m_tok[m_p].text;
        std::string v = VariableText(var1);
        Advance();
        if (Kind() == '=') {
            int eqTok = static_cast<int>(m_p);
            Advance();
            int e;
            if (!Expression(e))
                return false;
            MakeValue(e);
            if (!Expect(','))
                return false;
            if (!Expression(e))
                return false;
            MakeValue(e);
            int limitLast = m_ex[e].last;
            bool hasStep = false;
            if (Kind() == ',') {
                hasStep = true;
                Advance();
                if (!Expression(e))
                    return false;
                MakeValue(e);
            }
            int doTok = static_cast<int>(m_p);
            if (!Expect(TK_DO))
                return false;
            bool assigned = false;
            int endTok;
            if (!ForBody(line, { var1 }, assigned, endTok))
                return false;
            m_pendingLoops.push_back({ true, forTok, eqTok, doTok, endTok, limitLast, hasStep, assigned, v, "", -1 });
            return true;
        }
        if (Kind() != ',')
            return Error("`=' or `,' expected");
        Advance();
        if (Kind() != TK_NAME)
            return Error("<name> expected");
        std::string var2 = m_tok[m_p].text;
        Advance();
        // `in' is a keyword only here: elsewhere it is an ordinary name
        int inTok = static_cast<int>(m_p);
        if (Kind() != TK_NAME || m_tok[m_p].text != "in")
            return Error("`in' expected");
        Replace(inTok, "in");
        Advance();
        int e;
        if (!Expression(e))
            return false;
        MakeValue(e);
        int doTok = static_cast<int>(m_p);
        if (!Expect(TK_DO))
            return false;
        bool assigned = false;
        int endTok;
        if (!ForBody(line, { var2, var1 }, assigned, endTok))
            return false;
        m_pendingLoops.push_back({ false, forTok, inTok, doTok, endTok, -1, false, assigned, v, VariableText(var2), e });
        return true;
    }

    // A for loop read, written once the whole chunk is read.
    struct PendingLoop {
        bool numeric;
        int forTok, eqOrInTok, doTok, endTok;
        int limitLast; // numeric: the last token of the limit
        bool hasStep;
        bool assigned; // the body assigns the loop's variable (its key)
        std::string var, var2; // as written out
        int table; // table loop: the expression of the table
    };

    // A loop whose body assigns its variable, or whose `for' shares its line with another
    // loop's, is written as a loop of its own over that variable, with the lines 4.0 gives
    // (the line hook cannot tell apart 5.1's steps of two loops on one line); the others stay
    // 5.1 for loops, whose lines the hook sets right.
    void WriteLoops()
    {
        std::map<int, int> perLine;
        for (const PendingLoop& loop : m_pendingLoops)
            ++perLine[m_tok[loop.forTok].line];
        for (const PendingLoop& loop : m_pendingLoops) {
            if (loop.assigned || perLine[m_tok[loop.forTok].line] > 1)
                WriteOwnLoop(loop);
            else if (loop.numeric)
                NoteLoop(loop.forTok, loop.doTok, loop.endTok);
            else {
                int e = loop.table;
                Before(m_ex[e].first, Span(e) + 1, m_prefix + "walk(");
                After(m_ex[e].last, Span(e) + 1, ")");
                NoteLoop(loop.forTok, loop.doTok, loop.endTok);
            }
        }
    }

    void WriteOwnLoop(const PendingLoop& loop)
    {
        const std::string& p = m_prefix;
        const std::string& v = loop.var;
        Replace(loop.forTok, "do local");
        if (loop.numeric) {
            Replace(loop.eqOrInTok, ", " + p + "lim, " + p + "step = " + p + "forprep(");
            if (!loop.hasStep)
                After(loop.limitLast, 0, ", 1");
            const std::string more
                = "(" + p + "step > 0 and " + v + " <= " + p + "lim) or (" + p + "step <= 0 and " + v + " >= " + p + "lim)";
            Replace(loop.doTok, ") if " + more + " then repeat do");
            Replace(loop.endTok, "end " + v + " = " + p + "forstep(" + v + ", " + p + "step) until not (" + more + ") end end");
        } else {
            // the table first, as 4.0 numbers the loop's locals
            Before(loop.forTok + 1, 0, p + "table,");
            Replace(loop.eqOrInTok, "= " + p + "forin(");
            Replace(loop.doTok, ") if " + v + " ~= nil then repeat do");
            Replace(loop.endTok, "end " + v + ", " + loop.var2 + " = " + p + "next(" + p + "table, " + v + ") until " + v + " == nil end end");
        }
        KeepLoopLines(loop.doTok, loop.endTok);
    }

    // The lines of a loop that stays a 5.1 for loop, for the line hook (Lua4LoopLines). 4.0
    // starts the loop on the line where its head ends, 5.1 on the line of `do': `do' is written
    // on the line of the head's end.
    void NoteLoop(int forTok, int doTok, int endTok)
    {
        if (m_tok[doTok].line > m_tok[doTok - 1].line)
            m_tok[doTok].keepLine = true; // the start where the head ends
        Lua4LoopLines loop;
        loop.forLine = m_tok[forTok].line;
        loop.doLine = m_tok[doTok - 1].line;
        if (endTok > doTok + 1) {
            loop.bodyFirst = m_tok[doTok + 1].line;
            loop.bodyLast = m_tok[endTok - 1].endLine;
        } else {
            loop.bodyFirst = loop.bodyLast = loop.doLine;
        }
        m_loops.push_back(loop);
    }

    struct Body {
        int lparen = 0, end = 0;
        bool hasParams = false;
        std::vector<std::string> upvalues;
        int lineDefined = 0; // the line of the `function' 5.1 reads
        int comparatorOp = -1; // written `function (a, b) return a < b end' (or >, <=, >=)
        bool reversed = false; // `return b < a'
    };

    bool FunctionBody(bool isMethod, int line, Body& body)
    {
        FuncState fs;
        fs.parent = m_fs;
        m_fs = &fs;
        bool ok = FunctionBodyIn(isMethod, line, body);
        body.upvalues = fs.upvalues;
        m_fs = fs.parent;
        if (ok) {
            // the upvalues of a function are those of its own functions too
            if (!m_fs->isMain)
                m_fs->orderHelpers |= fs.orderHelpers;
            m_functions.push_back({ body.lineDefined, m_tok[body.end].line, fs.orderHelpers, body.comparatorOp, body.reversed });
        }
        return ok;
    }

    static int OrderOp(int kind)
    {
        switch (kind) {
        case '<':
            return 0;
        case '>':
            return 1;
        case TK_LE:
            return 2;
        case TK_GE:
            return 3;
        default:
            return -1;
        }
    }

    // The name an operand is, through parentheses; empty when it is no bare name.
    std::string OperandName(int e) const
    {
        while (m_ex[e].truth == Expr::Paren)
            e = m_ex[e].child1;
        return m_ex[e].first == m_ex[e].last && m_tok[m_ex[e].first].kind == TK_NAME ? m_tok[m_ex[e].first].text
                                                                                       : std::string();
    }

    // The body just read is `return p1 OP p2' (or p2 OP p1) for the two parameters.
    void NoteComparator(const std::vector<std::string>& params, bool vararg, int bodyStart, Body& body) const
    {
        const FuncState& fs = *m_fs;
        if (vararg || params.size() != 2 || params[0] == params[1] || !fs.upvalues.empty()
            || fs.returnTok != bodyStart || fs.returnExpr < 0)
            return;
        const Expr& x = m_ex[fs.returnExpr];
        int last = body.end - (KindAt(body.end - 1) == ';' ? 2 : 1);
        int op = OrderOp(x.op);
        if (x.shape != Expr::Call || op < 0 || x.last != last || x.child1 < 0 || x.child2 < 0)
            return;
        std::string a = OperandName(x.child1), b = OperandName(x.child2);
        if (a == params[0] && b == params[1]) {
            body.comparatorOp = op;
        } else if (a == params[1] && b == params[0]) {
            body.comparatorOp = op;
            body.reversed = true;
        }
    }

    bool FunctionBodyIn(bool isMethod, int line, Body& body)
    {
        body.lparen = static_cast<int>(m_p);
        if (!Expect('('))
            return false;
        std::vector<std::string> params;
        if (isMethod) {
            Declare("self");
            params.push_back("self");
        }
        bool vararg = false;
        if (Kind() != ')') {
            for (;;) {
                if (Kind() == TK_NAME) {
                    Declare(m_tok[m_p].text);
                    params.push_back(m_tok[m_p].text);
                    Advance();
                } else if (Kind() == TK_DOTS) {
                    vararg = true;
                    Advance();
                    break;
                } else {
                    return Error("<name> or `...' expected");
                }
                if (Kind() != ',')
                    break;
                Advance();
            }
            body.hasParams = true;
        }
        if (!Expect(')'))
            return false;
        if (vararg)
            Declare("arg"); // Lua 5.1 builds it: the body never uses `...` itself
        int bodyStart = static_cast<int>(m_p);
        if (!Chunk())
            return false;
        body.end = static_cast<int>(m_p);
        if (!ExpectMatch(TK_END, TK_FUNCTION, line))
            return false;
        NoteComparator(params, vararg, bodyStart, body);
        return true;
    }

    std::string WrapperParams(const std::vector<std::string>& ups) const
    {
        std::string s;
        for (size_t i = 0; i < ups.size(); ++i)
            s += (i ? ", " : "") + m_prefix + "u_" + ups[i];
        return s;
    }

    std::string WrapperArgs(const std::vector<std::string>& ups) const
    {
        std::string s;
        for (size_t i = 0; i < ups.size(); ++i)
            s += (i ? ", " : "") + VariableText(ups[i]);
        return s;
    }

    bool FunctionStatement()
    {
        int fnTok = static_cast<int>(m_p);
        int line = m_tok[m_p].line;
        Advance();
        if (Kind() != TK_NAME)
            return Error("<name> expected");
        if (!ResolveName(m_tok[m_p].text))
            return false;
        int lastName = static_cast<int>(m_p);
        Advance();
        if (Kind() == '.') { // 4.0 allows one field or one method name
            int dot = static_cast<int>(m_p);
            Advance();
            if (Kind() != TK_NAME)
                return Error("<name> expected");
            if (IsReserved51(m_tok[m_p].text)) {
                Replace(dot, "");
                Replace(static_cast<int>(m_p), "[\"" + m_tok[m_p].text + "\"]");
            }
            lastName = static_cast<int>(m_p);
            Advance();
        }
        bool isMethod = false;
        int colon = -1;
        if (Kind() == ':' && lastName == fnTok + 1) {
            colon = static_cast<int>(m_p);
            isMethod = true;
            Advance();
            if (Kind() != TK_NAME)
                return Error("<name> expected");
            if (IsReserved51(m_tok[m_p].text)) {
                Replace(colon, "");
                Replace(static_cast<int>(m_p), "[\"" + m_tok[m_p].text + "\"]");
            }
            lastName = static_cast<int>(m_p);
            Advance();
        }
        Body body;
        body.lineDefined = m_tok[lastName].line;
        if (!FunctionBody(isMethod, line, body))
            return false;
        // name = function (...) ... end, with the wrapper when there are upvalues. 5.1 gives
        // the store of a function statement the line of `function', 4.0 (as 5.1 for an
        // assignment) the line of its `end'.
        Replace(fnTok, "");
        if (isMethod && !m_tok[colon].replaced)
            Replace(colon, ".");
        if (body.upvalues.empty()) {
            After(lastName, 0, "= function");
        } else {
            After(lastName, 0, "= (function(" + WrapperParams(body.upvalues) + ") return function");
            After(body.end, 0, "end)(" + WrapperArgs(body.upvalues) + ")");
        }
        if (isMethod)
            After(body.lparen, 0, body.hasParams ? "self," : "self");
        return true;
    }

    bool ExpressionStatement()
    {
        int e;
        if (!SuffixedExpression(e))
            return false;
        if (m_ex[e].shape == Expr::Call)
            return true; // a call statement; what follows is the next statement
        if (!m_ex[e].assignable)
            return Error("syntax error");
        m_targets.clear();
        m_targets.push_back(e);
        while (Kind() == ',') {
            Advance();
            if (Kind() != TK_NAME && Kind() != '%')
                return Error("<name> expected");
            if (!SuffixedExpression(e))
                return false;
            if (!m_ex[e].assignable)
                return Error("syntax error");
            m_targets.push_back(e);
        }
        if (!Expect('='))
            return false;
        NoteAssignedLoopVariables();
        return ExpressionList();
    }

    bool ExpressionList()
    {
        for (;;) {
            int e;
            if (!Expression(e))
                return false;
            MakeValue(e);
            if (Kind() != ',')
                return true;
            Advance();
        }
    }

    bool Expression(int& e) { return SubExpression(0, e); }

    bool SubExpression(int limit, int& e)
    {
        if (!Enter())
            return false;
        if (Kind() == TK_NOT || Kind() == '-') {
            int opTok = static_cast<int>(m_p);
            int op = Kind();
            Advance();
            int operand;
            if (!SubExpression(kUnaryPriority40, operand))
                return false;
            if (op == '-')
                MakeValue(operand);
            double k;
            if (op == '-' && NumberLiteral(operand, &k) && k == 0)
                Replace(opTok, ""); // 4.0 folds the sign into the constant: -0 is 0
            if (m_ex[operand].shape == Expr::Binary && Priority51(m_ex[operand].op).left <= kUnaryPriority51)
                Parenthesize(operand);
            e = NewExpr(opTok, m_ex[operand].last, Expr::Unary);
            m_ex[e].op = op;
            if (op == TK_NOT)
                m_ex[e].truth = Expr::Not;
        } else if (!SimpleExpression(e)) {
            return false;
        }
        Priority p;
        while (BinaryPriority40(Kind(), p) && p.left > limit) {
            int op = Kind();
            int opTok = static_cast<int>(m_p);
            // 4.0 tests the left operand of `and' and `or' on the line where it ends, 5.1 on
            // the line of the operator: an operator that starts a line goes on the line before.
            if ((op == TK_AND || op == TK_OR) && m_tok[opTok].line > m_tok[opTok - 1].line)
                m_tok[opTok].keepLine = true;
            Advance();
            int right;
            if (!SubExpression(p.right, right))
                return false;
            int left = e;
            bool logic = op == TK_AND || op == TK_OR;
            if (!logic) {
                MakeValue(left);
                MakeValue(right);
            }
            if (const char* helper = OperatorHelper(op)) {
                // Order and power follow 4.0's tag methods: the layer's functions compute them.
                // inside any edit of the whole expression, outside those of its operands
                int span = m_ex[right].last - m_ex[left].first;
                Before(m_ex[left].first, span, m_prefix + helper + "(");
                Replace(opTok, ",");
                After(m_ex[right].last, span, ")");
                e = NewExpr(m_ex[left].first, m_ex[right].last, Expr::Call);
                m_ex[e].op = op;
                m_ex[e].child1 = left;
                m_ex[e].child2 = right;
                if (OrderOp(op) >= 0)
                    m_fs->orderHelpers |= 1u << OrderOp(op);
                continue;
            }
            double k;
            if (op == '-' && IntegerOperand(right, &k))
                Replace(opTok, k == 0 ? "+" : "+ -"); // 4.0 adds the opposite: the add method sees -k
            if (op == '*' || op == '/') {
                // 4.0 computes a product or quotient of constants when it runs; 5.1 would fold
                // 0 * -1 into a constant -0, which shares its slot with the function's 0. A zero
                // written as text is no constant to fold, and still the number 0 when computed.
                for (auto [zero, other] : { std::pair { left, right }, std::pair { right, left } })
                    if (Numeral(zero) && strtod(m_tok[m_ex[zero].last].text.c_str(), nullptr) == 0 && Numeral(other)) {
                        Replace(m_ex[zero].last, "\"0\"");
                        break;
                    }
            }
            Priority p51 = Priority51(op);
            if (m_ex[left].shape == Expr::Binary && p51.left > Priority51(m_ex[left].op).right)
                Parenthesize(left);
            if (m_ex[right].shape == Expr::Binary && Priority51(m_ex[right].op).left <= p51.right)
                Parenthesize(right);
            e = NewExpr(m_ex[left].first, m_ex[right].last, Expr::Binary);
            m_ex[e].op = op;
            if (logic) {
                m_ex[e].truth = Expr::Logic;
                m_ex[e].child1 = left;
                m_ex[e].child2 = right;
            } else if (IsComparison(op)) {
                m_ex[e].truth = Expr::Comparison;
            }
        }
        Leave();
        return true;
    }

    static const char* OperatorHelper(int op)
    {
        switch (op) {
        case '<':
            return "lt";
        case '>':
            return "gt";
        case TK_LE:
            return "le";
        case TK_GE:
            return "ge";
        case '^':
            return "pow";
        default:
            return nullptr;
        }
    }

    bool NumberLiteral(int e, double* value) const
    {
        if (m_ex[e].first != m_ex[e].last || m_tok[m_ex[e].first].kind != TK_NUMBER)
            return false;
        *value = strtod(m_tok[m_ex[e].first].text.c_str(), nullptr);
        return true;
    }

    // A literal, or a literal with a minus sign.
    bool Numeral(int e) const
    {
        const Expr& x = m_ex[e];
        double k;
        if (x.shape == Expr::Unary && x.op == '-')
            return x.last == x.first + 1 && m_tok[x.last].kind == TK_NUMBER;
        return NumberLiteral(e, &k);
    }

    // An integer literal that 4.0 adds as an immediate (with its sign folded in).
    bool IntegerOperand(int e, double* value) const
    {
        const Expr& x = m_ex[e];
        double k;
        if (x.shape == Expr::Unary && x.op == '-') {
            // -k: the operand of the unary minus is the literal right after it
            if (x.last != x.first + 1 || m_tok[x.last].kind != TK_NUMBER)
                return false;
            k = strtod(m_tok[x.last].text.c_str(), nullptr);
        } else if (!NumberLiteral(e, &k)) {
            return false;
        }
        if (!(k >= 0 && k <= 33554431) || k != floor(k)) // literals carry no sign
            return false;
        *value = k;
        return true;
    }

    bool SimpleExpression(int& e)
    {
        int first = static_cast<int>(m_p);
        switch (Kind()) {
        case TK_NUMBER:
        case TK_STRING:
        case TK_NIL:
            Advance();
            e = NewExpr(first, first, Expr::Atom);
            return true;
        case '{':
            if (!Constructor())
                return false;
            e = NewExpr(first, static_cast<int>(m_p) - 1, Expr::Atom);
            return true;
        case TK_FUNCTION: {
            int line = m_tok[m_p].line;
            Advance();
            Body body;
            body.lineDefined = line;
            if (!FunctionBody(false, line, body))
                return false;
            if (!body.upvalues.empty()) {
                int span = body.end - first + 1;
                Before(first, span, "(function(" + WrapperParams(body.upvalues) + ") return");
                After(body.end, span, "end)(" + WrapperArgs(body.upvalues) + ")");
            }
            e = NewExpr(first, body.end, Expr::Atom);
            return true;
        }
        case '(': {
            // No suffix follows a parenthesised expression in 4.0, and a call keeps all its
            // results there: the parentheses of `(f())` are dropped.
            int line = m_tok[m_p].line;
            Advance();
            int inner;
            if (!Expression(inner))
                return false;
            if (!ExpectMatch(')', '(', line))
                return false;
            e = NewExpr(first, static_cast<int>(m_p) - 1, Expr::Atom);
            if (m_ex[inner].shape == Expr::Call && m_ex[inner].first == first + 1
                && m_ex[inner].last == static_cast<int>(m_p) - 2) {
                Replace(first, "");
                Replace(static_cast<int>(m_p) - 1, "");
                m_ex[e].shape = Expr::Call;
            } else {
                m_ex[e].truth = Expr::Paren;
                m_ex[e].child1 = inner;
            }
            return true;
        }
        case TK_NAME:
        case '%':
            return SuffixedExpression(e);
        default:
            return Error("<expression> expected");
        }
    }

    bool Upvalue()
    {
        // '%' name
        int percent = static_cast<int>(m_p);
        Advance();
        if (Kind() != TK_NAME)
            return Error("<name> expected");
        const std::string& name = m_tok[m_p].text;
        const int after = m_tok[NextIndex()].endLine;
        if (m_fs->isMain)
            return ErrorAt("cannot access upvalue in main", m_p, after);
        if (Find(m_fs->actives, name))
            return ErrorAt("upvalue must be global or local to immediately outer scope", m_p, after);
        if (!Find(m_fs->parent->actives, name))
            for (FuncState* f = m_fs->parent->parent; f; f = f->parent)
                if (Find(f->actives, name))
                    return ErrorAt("upvalue must be global or local to immediately outer scope", m_p, after);
        if (!Find(m_fs->upvalues, name))
            m_fs->upvalues.push_back(name);
        Replace(percent, "");
        Replace(static_cast<int>(m_p), m_prefix + "u_" + name);
        Advance();
        return true;
    }

    bool SuffixedExpression(int& e)
    {
        if (!Enter())
            return false;
        int first = static_cast<int>(m_p);
        switch (Kind()) {
        case TK_NAME:
            if (!ResolveName(m_tok[m_p].text))
                return false;
            Advance();
            e = NewExpr(first, first, Expr::Atom);
            m_ex[e].assignable = true;
            break;
        case '%':
            if (!Upvalue())
                return false;
            e = NewExpr(first, first + 1, Expr::Atom);
            break;
        default:
            return Error("<name> expected");
        }
        for (;;) {
            switch (Kind()) {
            case '.': {
                MakeValue(e);
                int dot = static_cast<int>(m_p);
                Advance();
                if (Kind() != TK_NAME)
                    return Error("<name> expected");
                if (IsReserved51(m_tok[m_p].text)) {
                    Replace(dot, "");
                    Replace(static_cast<int>(m_p), "[\"" + m_tok[m_p].text + "\"]");
                }
                Advance();
                e = NewExpr(first, static_cast<int>(m_p) - 1, Expr::Atom);
                m_ex[e].assignable = true;
                break;
            }
            case '[': {
                MakeValue(e);
                int line = m_tok[m_p].line;
                Advance();
                int key;
                if (!Expression(key))
                    return false;
                MakeValue(key);
                if (!ExpectMatch(']', '[', line))
                    return false;
                e = NewExpr(first, static_cast<int>(m_p) - 1, Expr::Atom);
                m_ex[e].assignable = true;
                break;
            }
            case ':': {
                MakeValue(e);
                Advance();
                if (Kind() != TK_NAME)
                    return Error("<name> expected");
                if (IsReserved51(m_tok[m_p].text))
                    return Error("method name is a reserved word of the embedded Lua");
                Advance();
                int opening = m_tok[m_p - 1].line; // the arguments start on the method's line
                if (!CallArguments())
                    return false;
                e = NewExpr(first, static_cast<int>(m_p) - 1, Expr::Call);
                m_calls.emplace_back(opening, m_tok[m_p - 1].line);
                break;
            }
            case '(':
            case '{':
            case TK_STRING: {
                MakeValue(e);
                int opening = m_tok[m_p - 1].line; // the arguments start on the function's line
                if (!CallArguments())
                    return false;
                e = NewExpr(first, static_cast<int>(m_p) - 1, Expr::Call);
                m_calls.emplace_back(opening, m_tok[m_p - 1].line);
                break;
            }
            default:
                Leave();
                return true;
            }
        }
    }

    bool CallArguments()
    {
        switch (Kind()) {
        case TK_STRING:
            Advance();
            return true;
        case '{': {
            // f{...} -> f(new{...}); the parenthesis stays on the line of the function
            int open = static_cast<int>(m_p);
            if (m_p > 0 && m_tok[m_p - 1].line != m_tok[m_p].line)
                m_tok[m_p].keepLine = true;
            if (!Constructor())
                return false;
            int span = static_cast<int>(m_p) - open + 1; // outside the constructor's own edits
            Before(open, span + 1, "(");
            After(static_cast<int>(m_p) - 1, span + 1, ")");
            return true;
        }
        case '(': {
            int line = m_tok[m_p].line;
            if (m_p > 0 && m_tok[m_p - 1].line != line)
                m_tok[m_p].keepLine = true; // a call across lines: 5.1 would take it for a new statement
            Advance();
            if (Kind() != ')' && !ExpressionList())
                return false;
            // 4.0 pushes the last argument on its own line, 5.1 when it reads the parenthesis:
            // the parenthesis goes on the line of the argument's end.
            // What follows the call (the operations it is part of) stays on the line of the
            // parenthesis.
            if (Kind() == ')' && m_tok[m_p].line > m_tok[m_p - 1].line)
                m_tok[m_p].keepLine = m_tok[m_p].afterOwnLine = true;
            return ExpectMatch(')', '(', line);
        }
        default:
            return Error("function arguments expected");
        }
    }

    // '{' part [';' part] '}', where a part is empty, a list of values or a list of fields,
    // and two parts are of different kinds.
    bool Constructor()
    {
        int line = m_tok[m_p].line;
        int open = static_cast<int>(m_p);
        Advance(); // '{'
        std::vector<FieldTokens> fields;
        int items = 0;
        int first = ConstructorPart(fields, items);
        if (first < 0)
            return false;
        int semicolon = -1, second = -1;
        if (Kind() == ';') {
            semicolon = static_cast<int>(m_p);
            if (KindAt(m_p - 1) == '{' || KindAt(m_p - 1) == ',')
                Replace(static_cast<int>(m_p), ""); // 5.1 wants an item before a separator
            Advance();
            second = ConstructorPart(fields, items);
            if (second < 0)
                return false;
            if (first == second)
                return Error("invalid constructor syntax");
        }
        int close = static_cast<int>(m_p);
        // 4.0 stores the last items where they end, 5.1 when it reads the brace: the brace
        // goes on the line of their end.
        if (Kind() == '}' && m_tok[m_p].line > m_tok[m_p - 1].line)
            m_tok[m_p].keepLine = m_tok[m_p].afterOwnLine = true;
        if (!ExpectMatch('}', '{', line))
            return false;
        // Every table gets the metatable of the table tag, which can hold an index method, and
        // the order in which 4.0 stores its keys: new({...}, "items listItems key ..."), a text
        // of its shape (the keys of its fields in their order: names, and numbers after '#').
        // Fields whose keys are computed, or may replace list items, are stored by the layer:
        // {list; fields} -> fields(new({list}, "items listItems"), key, value, ...).
        const int count = items + static_cast<int>(fields.size());
        const bool recordFirst = first == 2 && second == 1;
        if (count == 0 || recordFirst || fields.size() > kFieldsPerCall) {
            // kept in 5.1's order until the table is walked or grows
            Before(open, 0, m_prefix + "new");
            return true;
        }
        std::string shape = std::to_string(count) + " " + std::to_string(items);
        const std::string sizes = ", \"" + shape + "\")";
        bool constantKeys = true;
        for (const FieldTokens& f : fields) {
            if (f.lbracket < 0) {
                shape += " " + m_tok[f.name].text;
                continue;
            }
            const Token& k = m_tok[f.lbracket + 1];
            double n = k.kind == TK_NUMBER ? strtod(k.text.c_str(), nullptr) : 0;
            if (f.rbracket != f.lbracket + 2 || k.kind != TK_NUMBER || (n >= 1 && n <= items && n == floor(n))) {
                constantKeys = false;
                break;
            }
            shape += " #" + k.text;
        }
        if (constantKeys) {
            // The shape is a field of the constructor under the layer's key: 5.1 makes the table
            // with room for it.
            int last = KindAt(close - 1);
            bool separated = last == ',' || last == ';';
            Before(close, 0, std::string(separated ? "" : ", ") + "[false] = \"" + shape + "\" ");
            Before(open, 0, m_prefix + "new(");
            After(close, 0, ")");
            return true;
        }
        // {list; fields} -> fields(new({list}, n, l), key, value, ...)
        Before(open, close - open + 1, m_prefix + "fields(");
        Before(open, 0, m_prefix + "new(");
        if (items == 0) {
            Replace(open, "{}" + sizes + ",");
            if (semicolon >= 0) {
                Replace(semicolon, "");
                if (KindAt(semicolon - 1) == ',')
                    Replace(semicolon - 1, "");
            }
        } else {
            Replace(semicolon, "}" + sizes + ",");
        }
        for (const FieldTokens& f : fields) {
            if (f.lbracket >= 0) {
                Replace(f.lbracket, "");
                Replace(f.rbracket, "");
            } else {
                Replace(f.name, "\"" + m_tok[f.name].text + "\"");
            }
            Replace(f.eq, ",");
        }
        if (KindAt(close - 1) == ',' || (KindAt(close - 1) == ';' && close - 1 != semicolon))
            Replace(close - 1, "");
        Replace(close, ")");
        return true;
    }

    // The fields one call of the layer's setter takes: two of 4.0's groups of stores.
    static constexpr size_t kFieldsPerCall = 62;

    struct FieldTokens {
        int name = -1, lbracket = -1, rbracket = -1, eq = -1;
    };

    // Returns the kind of the part (0 empty, 1 list, 2 fields), -1 on an error.
    int ConstructorPart(std::vector<FieldTokens>& fieldTokens, int& items)
    {
        if (Kind() == ';' || Kind() == '}')
            return Kind() == ';' ? 3 : 4; // empty parts differ by the token that ends them
        bool fields = Kind() == '[' || (Kind() == TK_NAME && KindAt(m_p + 1) == '=');
        int lastValue = -1;
        for (;;) {
            if (fields) {
                fieldTokens.emplace_back();
                if (!Field(fieldTokens.back()))
                    return -1;
            } else {
                if (!Expression(lastValue))
                    return -1;
                MakeValue(lastValue);
                ++items;
            }
            if (Kind() != ',')
                break;
            Advance();
            if (Kind() == ';' || Kind() == '}')
                break;
        }
        if (!fields && m_ex[lastValue].shape == Expr::Call)
            Parenthesize(lastValue); // one value, as every item of a 4.0 list
        return fields ? 2 : 1;
    }

    bool Field(FieldTokens& f)
    {
        if (Kind() == TK_NAME) {
            f.name = static_cast<int>(m_p);
            if (IsReserved51(m_tok[m_p].text))
                Replace(static_cast<int>(m_p), "[\"" + m_tok[m_p].text + "\"]");
            Advance();
        } else if (Kind() == '[') {
            f.lbracket = static_cast<int>(m_p);
            Advance();
            int k;
            if (!Expression(k))
                return false;
            MakeValue(k);
            f.rbracket = static_cast<int>(m_p);
            if (!Expect(']'))
                return false;
        } else {
            return Error("<name> or `[' expected");
        }
        f.eq = static_cast<int>(m_p);
        if (!Expect('='))
            return false;
        int v;
        if (!Expression(v))
            return false;
        MakeValue(v);
        return true;
    }

    std::vector<Token>& m_tok;
    std::string m_chunkId;
    std::string m_prefix;
    size_t m_p = 0;
    int m_depth = 0;
    FuncState* m_fs = nullptr;
    std::vector<Expr> m_ex;
    std::vector<int> m_targets; // the variables of the assignment being read
    std::vector<PendingLoop> m_pendingLoops;
};

void WriteEdits(std::string& out, std::vector<Edit>& edits, bool outerFirst)
{
    std::stable_sort(edits.begin(), edits.end(), [outerFirst](const Edit& a, const Edit& b) {
        return outerFirst ? a.span > b.span : a.span < b.span;
    });
    for (const Edit& e : edits) {
        out += e.text;
        out += ' ';
    }
}

} // namespace

std::string Lua4ChunkId(const char* chunkName)
{
    const size_t kMax = 60 - 1;
    std::string name = chunkName ? chunkName : "?";
    if (!name.empty() && name[0] == '=')
        return name.substr(1, kMax);
    if (!name.empty() && name[0] == '@') {
        std::string file = name.substr(1);
        if (file.size() > kMax)
            file = "..." + file.substr(file.size() - (kMax - 3));
        return file;
    }
    size_t len = name.find_first_of("\r\n");
    bool cut = len != std::string::npos;
    if (!cut)
        len = name.size();
    const size_t room = kMax - 15;
    if (len > room) {
        len = room;
        cut = true;
    }
    return "[string \"" + name.substr(0, len) + (cut ? "..." : "") + "\"]";
}

std::string Lua4ChunkText(const char* chunkName, size_t fileRoom, size_t nameRoom, size_t textRoom)
{
    std::string s = chunkName ? chunkName : "?";
    if (!s.empty() && s[0] == '=')
        return s.substr(1, nameRoom);
    if (!s.empty() && s[0] == '@') {
        std::string file = s.substr(1);
        if (file.size() > fileRoom)
            return "file `..." + file.substr(file.size() - fileRoom) + "'";
        return "file `" + file + "'";
    }
    size_t len = s.find('\n');
    bool cut = len != std::string::npos;
    if (!cut)
        len = s.size();
    if (len > textRoom) {
        len = textRoom;
        cut = true;
    }
    return "string \"" + s.substr(0, len) + (cut ? "..." : "") + "\"";
}

const char* const kChunkHelpers[] = { "next", "forprep", "forstep", "forin", "new", "lt", "gt", "le", "ge", "pow",
    "fields", "pass", "walk" };

bool Lua4Translate(const char* source, size_t size, const char* chunkName, bool skipHashLine,
    std::string& out, Lua4TranslateError& error, Lua4TranslateNotes* notes)
{
    std::string chunkId = Lua4ChunkText(chunkName, 67, 79, 63);
    std::vector<Token> tokens;
    Lexer lexer(source, size, chunkId);
    if (!lexer.Run(skipHashLine, tokens)) {
        error.line = lexer.m_failure.line;
        error.message = lexer.m_failure.message;
        return false;
    }

    // A prefix for the names the translation adds, used by no name of the chunk.
    std::string prefix = "__L4";
    for (bool clash = true; clash;) {
        clash = false;
        for (const Token& t : tokens)
            if (t.kind == TK_NAME && t.text.compare(0, prefix.size(), prefix) == 0) {
                prefix += "_";
                clash = true;
                break;
            }
    }

    Parser parser(tokens, chunkId, prefix);
    if (!parser.Run()) {
        error.line = parser.m_failure.line;
        error.message = parser.m_failure.message;
        return false;
    }
    if (notes) {
        notes->loops = parser.m_loops;
        notes->prefix = prefix;
        notes->comparators = parser.Comparators();
        // 5.1 gives a call the line where its function ends (where the parenthesis opens), 4.0
        // the line where its arguments end. Kept for the lines where that is the only difference.
        std::vector<std::pair<int, int>>* callLines = &notes->callLines;
        callLines->clear();
        std::sort(parser.m_calls.begin(), parser.m_calls.end());
        for (size_t i = 0; i < parser.m_calls.size();) {
            size_t j = i;
            bool same = true;
            for (; j < parser.m_calls.size() && parser.m_calls[j].first == parser.m_calls[i].first; ++j)
                same = same && parser.m_calls[j].second == parser.m_calls[i].second;
            if (same && parser.m_calls[i].second != parser.m_calls[i].first)
                callLines->push_back(parser.m_calls[i]);
            i = j;
        }
    }

    out.clear();
    out.reserve(size + size / 4 + 64);
    // The traversal function is taken on the line of the first statement: a line of its own
    // would be one more line for the hooks, where the script may have a comment.
    std::string start = "local ";
    for (const char* helper : kChunkHelpers)
        start += (helper == kChunkHelpers[0] ? "" : ", ") + prefix + helper;
    start += " = ...; ";
    if (tokens.front().kind == TK_EOF)
        out += start;
    int line = 1;
    for (Token& t : tokens) {
        if (t.kind == TK_EOF)
            break;
        if (!t.keepLine)
            for (; line < t.line; ++line)
                out += '\n';
        if (&t == &tokens.front())
            out += start;
        WriteEdits(out, t.before, true);
        if (t.replaced)
            out += t.replacement;
        else if (t.kind == TK_NAME)
            out += Reserved51(t.text) ? prefix + "_" + t.text : t.text;
        else if (t.kind == TK_NUMBER || t.kind == TK_STRING)
            out += t.text;
        else if (t.kind < 256)
            out += static_cast<char>(t.kind);
        else
            out += KindSpelling(t.kind);
        out += ' ';
        if (t.afterOwnLine)
            for (; line < t.line; ++line)
                out += '\n';
        WriteEdits(out, t.after, false);
    }
    out += '\n';
    return true;
}
