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
//    assigns its variable becomes a loop of its own over that variable;
//  - order comparisons and `^` call the layer's functions, which follow 4.0's tag methods (a
//    comparison of plain operands is 5.1's own while no "lt" method was set: the `ord' guard);
//    `x - k` with an integer constant is `x + -k` (4.0's add method sees -k); `-0` is 0;
//  - table constructors pass their table to the layer (the metatable of plain tables);
//  - `(f())` keeps all the results of f;
//  - a call as the last item of a table constructor gives one value;
//  - the locals of a repeat body are not seen by its `until` condition;
//  - strings are written again as 5.1 quoted strings with the same bytes;
//  - `true` and `false` are plain names in 4.0 and are renamed.
#include "script/lua4/Lua4Translate.h"

#include "script/lua4/Lua4Lexer.h"
#include "script/lua4/Lua4Parser.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lua4translate {

namespace {

// Writes the translated text, each token on a line of its own, and notes the line 4.0 gives
// each line written (Lua4OutputLine). A token's 4.0 line is its own, or the line of the token
// before it where the parser keeps that (`keepLine'); the layer's text before a token gets a
// line of its own with the token's. A parenthesis stays on the line before it: 5.1 would take
// a call's arguments on a new line for a new statement.
class Writer {
public:
    // `out': its size is the room to write into (Finish gives it the size of what was written).
    Writer(std::string& out, std::vector<Lua4OutputLine>& lines)
        : m_out(out)
        , m_lines(lines)
    {
        m_lines.assign(1, Lua4OutputLine { 1, 0, 0 });
    }

    // Ends the text (its size is that of what was written).
    void Finish() { m_out.resize(m_size); }

    // The chunk's start (the layer's helpers taken from its arguments), on a line of its own
    // that takes the line of the chunk's first code: 4.0 makes none for it.
    void Start(const std::string& text)
    {
        Put(text);
        m_lines.back().layer = true;
        m_empty = false;
    }

    // `edits': the token's, or null.
    void Token(lua4translate::Token& t, TokenEdits* edits, std::string_view text)
    {
        // most tokens are plain: no edits, no more to note than Noted's first lines
        if (!edits && !t.afterOwnLine && t.kind != TK_WHILE && t.kind != TK_REPEAT
            && !(t.keepLine && (t.kind == ')' || t.kind == '}')) && (t.callLine | t.loopEnd | t.defined | t.endLocals) == 0) {
            const int line = LineOf(t), before = m_line;
            NewLine(line, OwnLine(text));
            Put(text, ' ');
            Lua4OutputLine& out = m_lines.back();
            if (t.code40)
                out.code = t.code40;
            if (PushedBefore(t, line, before)) {
                out.pushed = before;
                out.code = before;
            } else if (t.kind == TK_CONCAT && m_pushed && line == before) {
                out.pushed = m_pushed; // 5.1 loads the string before it where it reads the `..'
            }
            m_pushed = out.pushed;
            return;
        }
        Noted(t, edits, text);
    }

private:
    // A token with edits, or something to note on its line.
    [[gnu::noinline]] void Noted(lua4translate::Token& t, TokenEdits* edits, std::string_view text)
    {
        static const std::vector<Edit> kNone;
        const int line = LineOf(t), before = m_line;
        if (edits && edits->before.size() > 1)
            std::stable_sort(edits->before.begin(), edits->before.end(), [](const Edit& a, const Edit& b) { return a.span > b.span; });
        bool first = true;
        for (const Edit& e : edits ? edits->before : kNone) {
            NewLine(e.line == 0 ? line : std::max(before, e.line), OwnLine(e.text)); // (kEarly: before)
            Put(e.text, ' ');
            if (e.callLine)
                m_lines.back().call = e.callLine;
            if (e.layer)
                m_lines.back().layer = true;
            if (e.passes)
                m_lines.back().passes = true;
            if (e.guardRead) {
                m_lines.back().guardRead = true;
                continue; // the guard's read before a loop: the loop's text follows
            }
            if (first && t.loopEnd)
                m_lines.back().loopEnd = t.loopEnd;
            first = false;
        }
        NewLine(line, OwnLine(text));
        Put(text, ' ');
        if (t.callLine)
            m_lines.back().call = t.callLine;
        if (first && t.loopEnd)
            m_lines.back().loopEnd = t.loopEnd;
        if (t.code40)
            m_lines.back().code = t.code40;
        if (t.defined)
            m_lines.back().defined = t.defined;
        if (t.endLocals)
            m_lines.back().endLocals = t.endLocals;
        if (t.kind == TK_WHILE || t.kind == TK_REPEAT)
            m_lines.back().loop = true;
        if (PushedBefore(t, line, before)) {
            m_lines.back().pushed = before;
            m_lines.back().code = before;
        } else if (t.keepLine && (t.kind == ')' || t.kind == '}') && m_pushed) {
            m_lines.back().pushed = m_pushed; // 5.1 loads the last argument or item after it
        }
        m_pushed = m_lines.back().pushed;
        const std::vector<Edit>& after = edits ? edits->after : kNone;
        if (after.size() > 1)
            std::stable_sort(edits->after.begin(), edits->after.end(), [](const Edit& a, const Edit& b) { return a.span < b.span; });
        if (t.afterOwnLine && t.line > m_line && after.empty())
            m_lines.back().closed = t.line; // what 5.1 makes after the token is 4.0's after it
        if (t.afterOwnLine && t.line > m_line && !after.empty())
            NewLine(t.line, true);
        if (t.afterOwnLine)
            m_line = std::max(m_line, t.line);
        for (const Edit& e : after)
            Put(e.text, ' ');
    }

    static bool OwnLine(std::string_view text) { return !text.empty() && text[0] != '('; }

    // The line a token is written at: 4.0 makes what a `,' ends before it reads the `,'.
    int LineOf(const lua4translate::Token& t) const
    {
        return t.keepLine || t.kind == ',' ? m_line : std::max(m_line, t.line);
    }

    // A string or nil written on a later line than the one `before' it: 4.0 pushes it before
    // it reads it; 5.1 may load it later, or use it as an operand.
    static bool PushedBefore(const lua4translate::Token& t, int line, int before)
    {
        return (t.kind == TK_STRING || t.kind == TK_NIL) && line > before;
    }

    // Goes on to a new line of the text for what is written at `line', unless it must stay on
    // the one before (`own' false) and has the same line. The layer's own lines hold nothing else.
    [[gnu::always_inline]] void NewLine(int line, bool own)
    {
        if (line == m_line && (!own || m_empty) && !m_lines.back().layer) {
            m_empty = false;
            return;
        }
        Put({}, '\n');
        m_lines.push_back(Lua4OutputLine { line, 0, 0 });
        m_line = line;
        m_empty = false;
    }

    // Writes `text', then `end' unless 0, into the room of m_out: its size from the start
    // (growing by doubling), the end of what was written kept apart (a token's few bytes are
    // written in place rather than appended).
    void Put(std::string_view text, char end = 0)
    {
        const size_t n = text.size() + (end != 0);
        if (n > m_out.size() - m_size)
            m_out.resize(std::max(2 * m_out.size(), m_size + n + 4096));
        char* p = m_out.data() + m_size;
        if (!text.empty())
            memcpy(p, text.data(), text.size());
        if (end)
            p[text.size()] = end;
        m_size += n;
    }

    std::string& m_out;
    size_t m_size = 0; // the size of what was written
    std::vector<Lua4OutputLine>& m_lines;
    int m_line = 1; // the 4.0 line of the line being written
    bool m_empty = true; // nothing written yet
    int m_pushed = 0; // the line 4.0 pushed the token written last at, before it read it
};

} // namespace

} // namespace lua4translate

using namespace lua4translate;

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

const char* const kChunkHelpers[kChunkHelperCount] = { "next", "forprep", "forstep", "forin", "new", "lt", "gt",
    "le", "ge", "pow", "fields", "pass", "walk", "tables", "rlt", "rgt", "rle", "rge", "rpow", "ord" };

bool Lua4Translate(const char* source, size_t size, const char* chunkName, bool skipHashLine,
    std::string& out, Lua4TranslateError& error, Lua4TranslateNotes* notes, bool deep)
{
    std::string chunkId = Lua4ChunkText(chunkName, 67, 79, 63);
    // The tokens, expressions and edits of the thread's last translation, kept for its next: a
    // large script's take megabytes, which the C heap would give back to the system and take
    // again (a fault on every page) at each load.
    struct Lists {
        std::vector<Token> tokens;
        std::vector<Expr> exprs;
        std::vector<TokenEdits> edits;
    };
    thread_local Lists lists;
    std::vector<Token>& tokens = lists.tokens;
    tokens.clear();
    lists.exprs.clear();
    lists.edits.clear();
    std::deque<std::string> strings; // the tokens' text of the strings
    Failure failure;
    if (!Lex(source, size, chunkId, skipHashLine, tokens, strings, failure)) {
        error.line = failure.line;
        error.message = failure.message;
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

    Parser parser(tokens, lists.exprs, lists.edits, chunkId, prefix, deep);
    if (!parser.Run()) {
        error.line = parser.m_failure.line;
        error.message = parser.m_failure.message;
        return false;
    }
    out.clear();
    out.resize(size * 2 + 64); // the room the writer writes into
    // The helpers are locals of the main function; written for 5.1's limits, the chunk has only
    // those it names, which leaves their room among its locals and registers to the script.
    std::string start;
    int helpers = 0;
    for (unsigned i = 0; i < kChunkHelperCount; ++i)
        if (parser.m_helpers & (1u << i)) {
            start += (start.empty() ? "local " : ", ") + prefix + kChunkHelpers[i];
            ++helpers;
        }
    if (!start.empty())
        start += " = ...; ";
    std::vector<Lua4OutputLine> ownLines;
    std::vector<Lua4OutputLine>& lines = notes ? notes->lines : ownLines;
    lines.clear();
    Writer writer(out, lines);
    writer.Start(start);
    std::string renamed;
    for (Token& t : tokens) {
        if (t.kind == TK_EOF)
            break;
        TokenEdits* edits = t.edits >= 0 ? &parser.m_edits[static_cast<size_t>(t.edits)] : nullptr;
        std::string_view text;
        char single = static_cast<char>(t.kind);
        if (t.replaced) {
            text = edits->replacement;
        } else if (t.kind == TK_NAME && Reserved51(t.text)) {
            renamed = prefix + "_";
            text = renamed.append(t.text);
        } else if (t.kind == TK_NAME || t.kind == TK_NUMBER || t.kind == TK_STRING) {
            text = t.text;
        } else if (t.kind < 256) {
            text = std::string_view(&single, 1);
        } else {
            text = KindSpelling(t.kind);
        }
        writer.Token(t, edits, text);
    }
    writer.Finish();
    out += '\n';
    if (notes) {
        notes->prefix = prefix;
        notes->helpers = parser.m_helpers;
        notes->chunkLocals = helpers + parser.m_chunkLocals;
    }
    return true;
}
