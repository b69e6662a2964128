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
//  - order comparisons and `^` call the layer's functions, which follow 4.0's tag methods;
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
#include <string>
#include <utility>
#include <vector>

namespace lua4translate {

namespace {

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

const char* const kChunkHelpers[] = { "next", "forprep", "forstep", "forin", "new", "lt", "gt", "le", "ge",
    "pow", "fields", "pass", "walk" };

bool Lua4Translate(const char* source, size_t size, const char* chunkName, bool skipHashLine,
    std::string& out, Lua4TranslateError& error, Lua4TranslateNotes* notes)
{
    std::string chunkId = Lua4ChunkText(chunkName, 67, 79, 63);
    std::vector<Token> tokens;
    Failure failure;
    if (!Lex(source, size, chunkId, skipHashLine, tokens, failure)) {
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

    Parser parser(tokens, chunkId, prefix);
    if (!parser.Run()) {
        error.line = parser.m_failure.line;
        error.message = parser.m_failure.message;
        return false;
    }
    if (notes) {
        notes->loops = parser.m_loops;
        notes->prefix = prefix;
        // 5.1 gives a call the line where its function ends (where the parenthesis opens), 4.0
        // the line where its arguments end: each pair once, for the calls over several lines.
        std::vector<std::pair<int, int>>& callLines = notes->callLines;
        callLines.clear();
        for (const std::pair<int, int>& call : parser.m_calls)
            if (call.second > call.first)
                callLines.push_back(call);
        std::sort(callLines.begin(), callLines.end());
        callLines.erase(std::unique(callLines.begin(), callLines.end()), callLines.end());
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
