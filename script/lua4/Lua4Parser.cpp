// The parser's tools: the tokens read, errors in 4.0's words, the edits, the scopes of names.
#include "script/lua4/Lua4Parser.h"

#include "script/lua4/Lua4Translate.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace lua4translate {

// Reads the whole token list as one main function and supplies the tools that the statement and
// expression readers share. Changes to the program are kept as edits attached to tokens, so the
// token positions stay valid as edits are added. The for loops gathered on the way are written
// only after the last token has been read. A syntax error is stored once and travels back as false
// through the callers, which stop at it.
bool Parser::Run()
{
    FuncState main;
    main.isMain = true;
    m_fs = &main;
    if (!Chunk())
        return false;
    // Chunk also stops after a `return' or `break', so whatever follows one in the main block is
    // an error here.
    if (Kind() != TK_EOF)
        return Error("<eof> expected");
    // Chunk, unlike Block, leaves its locals in actives, so this counts those of the main block.
    m_chunkLocals = static_cast<int>(main.actives.size());
    WriteLoops();
    return true;
}

void Parser::Advance()
{
    // The end token is never passed, so m_p stays a valid index however often a caller advances.
    if (m_tok[m_p].kind != TK_EOF)
        ++m_p;
}

std::string Parser::TokenText(size_t i) const
{
    const Token& t = m_tok[i];
    if (t.kind == TK_NAME || t.kind == TK_NUMBER || t.kind == TK_STRING)
        return std::string(t.raw);
    if (t.kind < 256)
        return std::string(1, static_cast<char>(t.kind));
    return KindSpelling(t.kind);
}

std::string Parser::Spelling(int kind)
{
    return kind < 256 ? std::string(1, static_cast<char>(kind)) : KindSpelling(kind);
}

bool Parser::ErrorAt(const std::string& msg, size_t tok, int line)
{
    // The first error wins: a later one still returns false but leaves the message and line alone.
    if (m_failure.message.empty()) {
        m_failure.line = line;
        m_failure.message = SyntaxMessage(msg, TokenText(tok), line, m_chunkId);
    }
    return false;
}

// A token as 4.0's messages quote it. Built by appending: GCC 12 warns (-Wrestrict, a false
// positive) on a string literal added before a string in optimised builds.
std::string Parser::Quoted(int kind)
{
    std::string s(1, '`');
    s += Spelling(kind);
    s += '\'';
    return s;
}

bool Parser::Expect(int kind)
{
    if (Kind() != kind)
        return Error(Quoted(kind) + " expected");
    Advance();
    return true;
}

bool Parser::ExpectMatch(int what, int who, int line)
{
    if (Kind() == what) {
        Advance();
        return true;
    }
    if (line == m_tok[m_p].endLine)
        return Error(Quoted(what) + " expected");
    return Error(Quoted(what) + " expected (to close " + Quoted(who) + " at line " + std::to_string(line) + ")");
}

bool Parser::Enter()
{
    // 4.0's parser has no such limit; this one keeps the machine's stack safe
    if (++m_depth > kMaxDepth)
        return Error("chunk has too many syntax levels");
    return true;
}

TokenEdits& Parser::EditsOf(int tok)
{
    Token& t = m_tok[tok];
    // A negative index means no edits yet. The record is made on first use.
    if (t.edits < 0) {
        t.edits = static_cast<int>(m_edits.size());
        m_edits.emplace_back();
    }
    return m_edits[t.edits];
}

bool Parser::CheckLocals(int pending)
{
    // pending counts names read but not yet declared: with 5 active and none hidden, the third
    // name of a `local' has pending 2 and needs 8 slots. FunctionBodyIn later uses the peak to see
    // whether the guard's local fits.
    const int active = static_cast<int>(m_fs->actives.size()) + m_fs->hidden;
    if (active + pending + 1 > kMaxLocals)
        return Error("too many local variables (limit=" + std::to_string(kMaxLocals) + ")");
    m_fs->peakLocals = std::max(m_fs->peakLocals, active + pending + 1);
    return true;
}

void Parser::Before(int tok, int span, std::string text, int callLine, bool early, bool layer)
{
    EditsOf(tok).before.push_back({ .span = span,
        .line = early ? Edit::kEarly : 0,
        .text = std::move(text),
        .callLine = callLine,
        .layer = layer });
}

std::string Parser::Helper(const char* name)
{
    for (unsigned i = 0; i < std::size(kChunkHelpers); ++i)
        if (kChunkHelpers[i][0] == name[0] && strcmp(kChunkHelpers[i], name) == 0) {
            // One bit for each helper used, by its place in the table: index 3 sets 8.
            m_helpers |= 1u << i;
            break;
        }
    return m_prefix + name;
}

void Parser::Replace(int tok, std::string text)
{
    EditsOf(tok).replacement = std::move(text);
    m_tok[tok].replaced = true;
}

void Parser::Parenthesize(int e)
{
    Before(m_ex[e].first, Span(e), "(");
    After(m_ex[e].last, Span(e), ")");
}

// Gives comparisons and `not' 4.0's results, 1 or nil, where 5.1 has booleans. Both sides of an
// `and' or `or' are visited, since either may be the result.
void Parser::MakeValue(int e)
{
    switch (m_ex[e].truth) {
    case Expr::Not:
        if (Negations(e) % 2 == 0 && ExitsWithValue(e)) {
            ValueUnderNots(e);
            break;
        }
        [[fallthrough]];
    case Expr::Comparison:
        OneOrNil(e);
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

void Parser::OneOrNil(int e)
{
    const int first = m_ex[e].first, last = m_ex[e].last;
    // `f(a < b)' becomes `f(a < b and 1 or nil)', while `x = a < b' needs parentheses of its own.
    // A replaced parenthesis no longer counts as one.
    if (first > 0 && KindAt(size_t(first) - 1) == '(' && KindAt(size_t(last) + 1) == ')' && !m_tok[size_t(first) - 1].replaced
        && !m_tok[size_t(last) + 1].replaced) {
        // alone in parentheses (its own or a call's): inside them, where 5.1 takes no level
        // of its parser more for it
        After(last, Span(e), "and 1 or nil");
        return;
    }
    Before(first, Span(e), "(");
    After(last, Span(e), "and 1 or nil)");
}

// Looks through parentheses: `not (not a)' gives 2.
int Parser::Negations(int e) const
{
    int n = 0;
    for (;; e = m_ex[e].child1) {
        if (m_ex[e].truth == Expr::Not)
            ++n;
        else if (m_ex[e].truth != Expr::Paren)
            return n;
    }
}

int Parser::Negated(int e) const
{
    while (m_ex[e].truth == Expr::Not || m_ex[e].truth == Expr::Paren)
        e = m_ex[e].child1;
    return e;
}

bool Parser::ExitsWithValue(int e) const
{
    if (m_ex[e].truth == Expr::Not || m_ex[e].truth == Expr::Paren)
        return Negations(e) % 2 == 0 && ExitsWithValue(Negated(e));
    if (m_ex[e].truth != Expr::Logic)
        return false;
    // An `or' can end with its left value; an `and' does so only through its right side: `a and (b
    // or c)' yes, `a and b' no.
    return m_ex[e].op == TK_OR || ExitsWithValue(m_ex[e].child2);
}

// For `not not (a or b)' the nots go and only b is reduced to 1 or nil: a = 5 gives 5, while a =
// nil and b = 7 give 1.
void Parser::ValueUnderNots(int e)
{
    switch (m_ex[e].truth) {
    case Expr::Paren:
        ValueUnderNots(m_ex[e].child1);
        return;
    case Expr::Logic:
        MakeValue(m_ex[e].child1);
        ValueUnderNots(m_ex[e].child2);
        return;
    case Expr::Not:
        if (Negations(e) % 2 == 0 && ExitsWithValue(e)) {
            for (int x = e; x != Negated(e); x = m_ex[x].child1)
                if (m_ex[x].truth == Expr::Not)
                    Replace(m_ex[x].first, "");
            ValueUnderNots(Negated(e));
            return;
        }
        // The test that failed here fails in MakeValue too, so it goes to OneOrNil and not back
        // here.
        MakeValue(e);
        return;
    case Expr::Comparison:
        MakeValue(e);
        return;
    case Expr::Plain:
        OneOrNil(e);
        return;
    }
}

int Parser::NewExpr(int first, int last, Expr::Shape shape)
{
    Expr e;
    e.first = first;
    e.last = last;
    e.shape = shape;
    m_ex.push_back(e);
    return static_cast<int>(m_ex.size()) - 1;
}

std::string Parser::VariableText(const std::string& name) const
{
    return IsReserved51(name) ? m_prefix + "_" + name : name;
}

bool Parser::Find(const std::vector<std::string>& v, std::string_view name)
{
    return std::find(v.begin(), v.end(), name) != v.end();
}

bool Parser::ResolveName(std::string_view name)
{
    if (Find(m_fs->actives, name))
        return true;
    // A local of an enclosing function is an error when named plainly; a name found in no scope
    // passes.
    for (FuncState* f = m_fs->parent; f; f = f->parent)
        if (Find(f->actives, name))
            return ErrorAt("cannot access a variable in outer scope", m_p, m_tok[NextIndex()].endLine);
    return true;
}

} // namespace lua4translate
