// The statements of Lua 4.0: blocks, loops, functions and their comparators, assignments.
#include "script/lua4/Lua4Parser.h"

#include "script/lua4/Lua4Translate.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lua4translate {

bool Parser::Chunk(int* lastStatement)
{
    if (!Enter())
        return false;
    int start = -1;
    while (!BlockFollow()) {
        start = static_cast<int>(m_p);
        bool last = Kind() == TK_RETURN || Kind() == TK_BREAK;
        if (!Statement())
            return false;
        if (Kind() == ';')
            Advance();
        if (last)
            break;
    }
    if (lastStatement)
        *lastStatement = start;
    Leave();
    return true;
}

bool Parser::LoopBlock(size_t base, bool popped)
{
    ++m_fs->loops;
    const size_t outer = std::exchange(m_fs->loopBase, base);
    bool ok = Block(popped);
    m_fs->loopBase = outer;
    --m_fs->loops;
    return ok;
}

bool Parser::Block(bool popped)
{
    size_t mark = m_fs->actives.size();
    int last;
    bool ok = Chunk(&last);
    if (ok && popped && m_fs->actives.size() > mark)
        PopLocals(static_cast<int>(m_p), last);
    m_fs->actives.resize(mark);
    return ok;
}

void Parser::PopLocals(int follow, int last)
{
    if (!RoomForLocal())
        return;
    // What runs just before the block's end is on its last statement's lines (but for an empty
    // `do' block, which makes no code): where they are one, the end's line is theirs, and 4.0's
    // instruction there changes no line event, nor where a jump goes (to the same line). After
    // `return' or `break' it never runs.
    if (last >= 0) {
        const int kind = m_tok[last].kind;
        if (kind == TK_RETURN || kind == TK_BREAK
            || (kind != TK_DO && m_tok[follow - 1].endLine == m_tok[last].endLine))
            return;
    }
    Before(follow, 0, std::string("local ").append(m_prefix).append("pop = false"));
    if (last >= 0)
        EditsOf(follow).before.back().line = m_tok[follow - 1].endLine; // the last token's line
}

bool Parser::RoomForLocal() const
{
    // 5.1 has one more local for a numeric for loop than 4.0, two more for a table loop; the
    // guard's, and the main function's helpers
    const size_t locals51 = m_fs->actives.size() + size_t(m_fs->hidden) + 2 * m_fs->loopVars.size() + 1
        + (m_fs->isMain ? kChunkHelperCount : 0);
    return locals51 < kMaxLocals;
}

bool Parser::Condition()
{
    int cond;
    const int orders = m_fs->nativeOrders;
    if (!Expression(cond))
        return false;
    if (OverLines(cond))
        TestedInPlace(cond);
    if (m_fs->nativeOrders > orders && JumpFollows())
        FallOntoJump(cond);
    return Tested(cond);
}

bool Parser::Statement()
{
    int line = m_tok[m_p].line;
    switch (Kind()) {
    case TK_IF: {
        Advance();
        if (!Condition() || !Expect(TK_THEN) || !Block())
            return false;
        while (Kind() == TK_ELSEIF) {
            Advance();
            if (!Condition() || !Expect(TK_THEN) || !Block())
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
        if (!Condition() || !Expect(TK_DO) || !LoopBlock(m_fs->actives.size()))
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
        const size_t outer = std::exchange(m_fs->loopBase, mark);
        int last;
        if (!Chunk(&last))
            return false;
        m_fs->loopBase = outer;
        --m_fs->loops;
        bool hasLocals = m_fs->actives.size() > mark;
        if (hasLocals)
            PopLocals(static_cast<int>(m_p), last);
        m_fs->actives.resize(mark);
        int untilTok = static_cast<int>(m_p);
        if (!ExpectMatch(TK_UNTIL, TK_REPEAT, line))
            return false;
        if (!Condition())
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
        const bool first = static_cast<int>(m_p) == m_fs->bodyStart;
        Advance();
        std::vector<std::string> names;
        do {
            if (Kind() != TK_NAME)
                return Error("<name> expected");
            names.emplace_back(m_tok[m_p].text);
            Advance();
            if (!CheckLocals(static_cast<int>(names.size()) - 1))
                return false;
            if (Kind() != ',')
                break;
            Advance();
        } while (true);
        if (Kind() == '=') {
            const size_t values = NextIndex();
            Advance();
            if (!ExpressionList())
                return false;
            // 4.0 pushes each `nil' before it reads it; 5.1 makes no code for nils where a
            // function starts
            bool nils = first;
            for (size_t i = values; i < m_p && nils; ++i)
                nils = m_tok[i].kind == TK_NIL || m_tok[i].kind == ',';
            if (nils)
                m_tok[values].code40 = m_tok[values - 1].line;
        } else if (first) {
            // 4.0 pushes the nils after the last name; 5.1 makes no code for them where a
            // function starts
            m_tok[m_p - 1].code40 = m_tok[m_p - 1].line;
        }
        for (const std::string& n : names)
            Declare(n);
        return true;
    }
    case TK_RETURN: {
        Advance();
        if (BlockFollow() || Kind() == ';')
            return true;
        int e;
        m_returnTok = static_cast<int>(m_p) - 1;
        const bool read = Expression(e);
        m_returnTok = -1;
        if (!read)
            return false;
        MakeValue(e);
        if (Kind() == ',') {
            Advance();
            return ExpressionList();
        }
        // 4.0 has no tail calls: `return f()' keeps its function's frame (tracebacks, the
        // depth of calls). The results pass through a function of the layer.
        if (m_ex[e].shape == Expr::Call && m_ex[e].op == 0) { // the layer's own are C functions
            int call = e; // within parentheses (4.0 keeps all the results)
            while (m_ex[call].child1 >= 0)
                call = m_ex[call].child1;
            Before(m_ex[e].first, Span(e) + 1, Helper("pass") + "(", m_tok[m_ex[call].last].endLine); // as the call
            EditsOf(m_ex[e].first).before.back().passes = true;
            After(m_ex[e].last, Span(e) + 1, ")");
        }
        return true;
    }
    case TK_BREAK:
        if (m_fs->loops == 0)
            return Error("no loop to break");
        if (m_fs->actives.size() > m_fs->loopBase) // a for loop's variables among them
            PopLocals(static_cast<int>(m_p), -1);
        Advance();
        return true;
    case TK_NAME:
    case '%':
        return ExpressionStatement();
    default:
        return Error("<statement> expected");
    }
}

bool Parser::CheckLoopLocals()
{
    for (int pending = 0; pending < 3; ++pending) // the variables and the loop's state
        if (!CheckLocals(pending))
            return false;
    return true;
}

bool Parser::ForBody(int line, std::initializer_list<std::string> vars, bool& assigned, int& endTok)
{
    size_t mark = m_fs->actives.size();
    for (const std::string& v : vars)
        Declare(v);
    m_fs->loopVars.push_back({ m_fs->actives.size() - 1, false });
    // the step drops the body's locals, on the line where the body ends, as 5.1's step is
    bool ok = LoopBlock(mark, false);
    assigned = m_fs->loopVars.back().assigned;
    m_fs->loopVars.pop_back();
    if (!ok)
        return false;
    m_fs->actives.resize(mark);
    endTok = static_cast<int>(m_p);
    return ExpectMatch(TK_END, TK_FOR, line);
}

void Parser::NoteAssignedLoopVariables()
{
    for (int e : m_targets) {
        if (m_ex[e].first != m_ex[e].last || m_tok[m_ex[e].first].kind != TK_NAME)
            continue;
        const std::string_view name = m_tok[m_ex[e].first].text;
        auto it = std::find(m_fs->actives.rbegin(), m_fs->actives.rend(), name);
        if (it == m_fs->actives.rend())
            continue;
        size_t index = static_cast<size_t>(m_fs->actives.rend() - it) - 1;
        for (LoopVar& v : m_fs->loopVars)
            if (v.activeIndex == index)
                v.assigned = true;
    }
}

void Parser::KeepLoopLines(int doTok, int endTok)
{
    if (m_tok[doTok].line > m_tok[doTok - 1].line)
        m_tok[doTok].keepLine = true;
    if (endTok > doTok + 1 && m_tok[endTok].line > m_tok[endTok - 1].line)
        m_tok[endTok].keepLine = true;
}

bool Parser::ForStatement(int line)
{
    int forTok = static_cast<int>(m_p);
    Advance();
    if (Kind() != TK_NAME)
        return Error("<name> expected");
    std::string var1(m_tok[m_p].text);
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
        if (!CheckLoopLocals() || !Expect(TK_DO))
            return false;
        bool assigned = false;
        int endTok;
        m_fs->hidden += 2; // (limit) and (step)
        const bool read = ForBody(line, { var1 }, assigned, endTok);
        m_fs->hidden -= 2;
        if (!read)
            return false;
        m_pendingLoops.push_back(
            { true, forTok, eqTok, doTok, endTok, limitLast, hasStep, assigned, v, "", -1 });
        return true;
    }
    if (Kind() != ',')
        return Error("`=' or `,' expected");
    Advance();
    if (Kind() != TK_NAME)
        return Error("<name> expected");
    std::string var2(m_tok[m_p].text);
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
    if (!CheckLoopLocals() || !Expect(TK_DO))
        return false;
    bool assigned = false;
    int endTok;
    m_fs->hidden += 1; // (table)
    const bool read = ForBody(line, { var2, var1 }, assigned, endTok);
    m_fs->hidden -= 1;
    if (!read)
        return false;
    m_pendingLoops.push_back(
        { false, forTok, inTok, doTok, endTok, -1, false, assigned, v, VariableText(var2), e });
    return true;
}

void Parser::WriteLoops()
{
    for (const PendingLoop& loop : m_pendingLoops) {
        if (loop.assigned || m_deep) // 4.0's three locals, where 5.1 has four or five
            WriteOwnLoop(loop);
        else if (loop.numeric)
            NoteLoop(loop.forTok, loop.doTok, loop.endTok);
        else {
            int e = loop.table;
            // the traversal starts where the head ends; 4.0 makes a table, a string or nil
            // before it reads them
            const int k = m_tok[m_ex[e].first].kind;
            Before(m_ex[e].first, Span(e) + 1, Helper("walk") + "(", m_tok[loop.doTok - 1].endLine,
                k == '{' || k == TK_STRING || k == TK_NIL);
            After(m_ex[e].last, Span(e) + 1, ")");
            NoteLoop(loop.forTok, loop.doTok, loop.endTok);
        }
    }
}

void Parser::WriteOwnLoop(const PendingLoop& loop)
{
    const std::string& p = m_prefix;
    const std::string& v = loop.var;
    Replace(loop.forTok, "do local");
    if (loop.numeric) {
        Replace(loop.eqOrInTok, ", " + p + "lim, " + p + "step = " + Helper("forprep") + "(");
        if (!loop.hasStep)
            After(loop.limitLast, 0, ", 1");
        const std::string more = "(" + p + "step > 0 and " + v + " <= " + p + "lim) or (" + p
            + "step <= 0 and " + v + " >= " + p + "lim)";
        Replace(loop.doTok, ") if " + more + " then repeat do");
        Replace(loop.endTok,
            "end " + v + " = " + Helper("forstep") + "(" + v + ", " + p + "step) until not (" + more + ") end end");
    } else {
        // the table first, as 4.0 numbers the loop's locals
        Before(loop.forTok + 1, 0, p + "table,");
        Replace(loop.eqOrInTok, "= " + Helper("forin") + "(");
        Replace(loop.doTok, ") if " + v + " ~= nil then repeat do");
        Replace(loop.endTok,
            "end " + v + ", " + loop.var2 + " = " + Helper("next") + "(" + p + "table, " + v + ") until " + v
                + " == nil end end");
    }
    KeepLoopLines(loop.doTok, loop.endTok);
}

void Parser::NoteLoop(int forTok, int doTok, int endTok)
{
    if (m_tok[doTok].line > m_tok[doTok - 1].line)
        m_tok[doTok].keepLine = true; // the start where the head ends
    // 5.1 gives the step the line of `for' (numeric) or of the token after `in'
    const int stepTok = m_tok[forTok + 2].kind == '=' ? forTok : forTok + 5;
    m_tok[stepTok].loopEnd = m_tok[endTok - 1].endLine; // the body's last token, or `do'
}

bool Parser::FunctionBody(bool isMethod, int line, Body& body)
{
    FuncState fs;
    fs.parent = m_fs;
    m_fs = &fs;
    bool ok = FunctionBodyIn(isMethod, line, body);
    body.upvalues = fs.upvalues;
    m_fs = fs.parent;
    return ok;
}

bool Parser::FunctionBodyIn(bool isMethod, int line, Body& body)
{
    body.lparen = static_cast<int>(m_p);
    if (!Expect('('))
        return false;
    if (isMethod)
        Declare("self");
    bool vararg = false;
    if (Kind() != ')') {
        for (;;) {
            if (Kind() == TK_NAME) {
                Advance();
                if (!CheckLocals(0))
                    return false;
                Declare(m_tok[m_p - 1].text);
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
    m_fs->bodyStart = static_cast<int>(m_p);
    if (!Chunk())
        return false;
    body.end = static_cast<int>(m_p);
    const bool guarded = m_fs->nativeOrders > 0 && m_fs->peakLocals < kMaxLocals;
    if (guarded) {
        // The guard of its native comparisons read once, into a local of the function (of the
        // same name, which the functions inside it then share): each comparison tests a
        // register rather than fetching an upvalue, once or twice. The layer's text, before
        // all else the first statement has; 4.0 makes no code for it. A function with as many
        // locals as 5.1 allows goes without. (The guard: Lua4OrderGuard.cpp.)
        if (m_guardRead.empty()) {
            const std::string guard = Helper("ord");
            m_guardRead.append("local ").append(guard).append(" = ").append(guard).append(";");
        }
        Edit read { .span = body.end - m_fs->bodyStart + 1, .text = m_guardRead };
        read.layer = read.guardRead = true;
        EditsOf(m_fs->bodyStart).before.push_back(std::move(read));
    }
    // the parameters and the locals of the function's own block: 4.0 keeps them to its END,
    // where 5.1 has ended them before its last return
    m_tok[m_p].endLocals = static_cast<int>(m_fs->actives.size()) + guarded + 1;
    return ExpectMatch(TK_END, TK_FUNCTION, line);
}

std::string Parser::WrapperParams(const std::vector<std::string>& ups) const
{
    std::string s;
    for (size_t i = 0; i < ups.size(); ++i)
        s += (i ? ", " : "") + m_prefix + "u_" + ups[i];
    return s;
}

std::string Parser::WrapperArgs(const std::vector<std::string>& ups) const
{
    std::string s;
    for (size_t i = 0; i < ups.size(); ++i)
        s += (i ? ", " : "") + VariableText(ups[i]);
    return s;
}

bool Parser::FunctionStatement()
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
            Replace(static_cast<int>(m_p), NameIndex(m_p));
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
            Replace(static_cast<int>(m_p), NameIndex(m_p));
        }
        lastName = static_cast<int>(m_p);
        Advance();
    }
    Body body;
    if (!FunctionBody(isMethod, line, body))
        return false;
    // 5.1 defines the function where its parameters open
    m_tok[body.lparen].defined = line;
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

bool Parser::ExpressionStatement()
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
    int value = -1;
    if (!ExpressionList(&value))
        return false;
    // A local given its own value (`c = c'): 4.0 pushes it and stores it where the value ends,
    // 5.1 makes no code for it.
    if (m_targets.size() == 1 && m_tok[m_ex[value].first - 1].kind == '=' && SameLocal(m_targets[0], value))
        m_tok[m_ex[value].last].code40 = m_tok[m_ex[value].last].line;
    return true;
}

bool Parser::SameLocal(int target, int value) const
{
    while (m_ex[value].truth == Expr::Paren)
        value = m_ex[value].child1;
    const Token& t = m_tok[m_ex[target].first];
    const Token& v = m_tok[m_ex[value].first];
    return m_ex[target].first == m_ex[target].last && m_ex[value].first == m_ex[value].last && t.kind == TK_NAME
        && v.kind == TK_NAME && t.text == v.text && Find(m_fs->actives, t.text);
}

} // namespace lua4translate
