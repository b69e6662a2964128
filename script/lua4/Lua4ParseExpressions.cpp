// The expressions of Lua 4.0: operators by 4.0's priorities, calls, upvalues, constructors.
#include "script/lua4/Lua4Parser.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lua4translate {

namespace {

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

// A number token's value.
double NumberValue(std::string_view text)
{
    return strtod(std::string(text).c_str(), nullptr);
}

bool IsComparison(int kind)
{
    return kind == TK_EQ || kind == TK_NE || kind == '<' || kind == '>' || kind == TK_LE || kind == TK_GE;
}

} // namespace

bool Parser::ExpressionList(int* last)
{
    for (;;) {
        int e;
        if (!Expression(e))
            return false;
        MakeValue(e);
        if (last)
            *last = e;
        if (Kind() != ',')
            return true;
        Advance();
    }
}

void Parser::TakeOnSuffixLine()
{
    // 4.0 fetches the value before a field or an index once it has read the `.' or `[', 5.1
    // before it reads them: a name or `]' that ends the line goes on the line of the suffix.
    const size_t before = m_p - 1;
    const int k = m_tok[before].kind;
    if (m_tok[m_p].line > m_tok[before].line && (k == TK_NAME || k == ']') && !m_tok[before].keepLine)
        m_tok[before].line = m_tok[m_p].line;
}

bool Parser::Tested(int e)
{
    // the test is of the last operand of the `and's and `or's, which 4.0 tests by the same jump
    int last = e;
    for (;;) {
        while (m_ex[last].truth == Expr::Paren)
            last = m_ex[last].child1;
        if (m_ex[last].truth != Expr::Logic)
            break;
        last = m_ex[last].child2;
    }
    double k;
    if (NumberLiteral(last, &k))
        m_tok[m_ex[last].first].code40 = 0;
    if (OverLines(e))
        TestedNil(e);
    return true;
}

void Parser::TestedNil(int e)
{
    while (m_ex[e].truth == Expr::Paren)
        e = m_ex[e].child1;
    const Expr& x = m_ex[e];
    if (x.truth == Expr::Logic) {
        TestedNil(x.child1);
        TestedNil(x.child2);
    } else if (x.truth == Expr::Comparison && (x.op == TK_EQ || x.op == TK_NE) && m_tok[x.last].kind == TK_NIL
        && m_tok[x.last].line > m_tok[x.last - 1].line) {
        m_tok[x.last].keepLine = true; // 4.0 tests against nil where it pushes it, before it reads it
    }
}

bool Parser::TestedInPlace(int e)
{
    // the token after `e' (a `)' or an operator) on a later line goes on the line before
    auto keep = [&](int tok) {
        if (m_tok[tok].line > WrittenLine(tok - 1))
            m_tok[tok].keepLine = true;
    };
    const Expr& x = m_ex[e];
    switch (x.truth) {
    case Expr::Paren:
        if (!TestedInPlace(x.child1))
            return false;
        keep(x.last);
        return true;
    case Expr::Not:
        TestedInPlace(x.child1); // a jump turned round, or a `not' of its own after its operand
        return true;
    case Expr::Logic:
        if (TestedInPlace(x.child1))
            keep(m_ex[x.child1].last + 1); // the operator
        return TestedInPlace(x.child2);
    case Expr::Comparison:
        return true;
    default:
        return x.shape == Expr::Call && IsComparison(x.op); // an order helper's
    }
}

void Parser::FallOntoJump(int cond)
{
    // The last test: the right operands of `and' and `or', through parentheses and `not's.
    // `top': where the parentheses and `not's around the comparison start; `notsOver': the
    // `not's over them.
    int e = cond, top = cond, nots = 0, notsOver = 0;
    for (;;) {
        const Expr& x = m_ex[e];
        if (x.truth == Expr::Paren || x.truth == Expr::Not) {
            nots += x.truth == Expr::Not;
            e = x.child1;
        } else if (x.truth == Expr::Logic) {
            e = top = x.child2;
            notsOver = nots;
        } else {
            break;
        }
    }
    if (!IsNativeOrder(e))
        return;
    // 4.0 falls onto the jump from its last test when the comparison makes the condition true.
    // `top and lt' falls from its true result; under an odd number of `not's the condition is
    // true on its false result, which `not (not top and lt)' gives by falling through, while
    // the jumps of the operands before it stay 4.0's.
    const std::string last = std::string(" and ").append(Helper(OperatorHelper(m_ex[e].op)));
    if (notsOver % 2 == 0) {
        After(m_ex[top].last, Span(top), last);
    } else {
        Before(m_ex[top].first, Span(top), "not (not (");
        After(m_ex[top].last, Span(top), std::string(")").append(last).append(")"));
    }
}

void Parser::NoteLocalRead(int e, int tok)
{
    const Expr& x = m_ex[e];
    if (x.first == x.last && m_tok[x.first].kind == TK_NAME && Find(m_fs->actives, m_tok[x.first].text))
        m_tok[tok].code40 = m_tok[tok].line;
}

int Parser::WrittenLine(int tok) const
{
    while (tok > 0 && m_tok[tok].keepLine)
        --tok;
    return m_tok[tok].line;
}

bool Parser::SubExpression(int limit, int& e)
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
        if (m_ex[operand].truth == Expr::Paren && m_ex[m_ex[operand].child1].shape == Expr::Unary
            && m_ex[m_ex[operand].child1].op == op && !m_tok[m_ex[operand].first].replaced) {
            // `not (not x)' is `not not x', `-(-x)' `- -x' in both: 5.1 would take a level of
            // its parser for the parentheses
            Replace(m_ex[operand].first, "");
            Replace(m_ex[operand].last, "");
        }
        e = NewExpr(opTok, m_ex[operand].last, Expr::Unary);
        m_ex[e].op = op;
        if (op == TK_NOT) {
            m_ex[e].truth = Expr::Not;
            m_ex[e].child1 = operand;
        }
    } else if (!SimpleExpression(e)) {
        return false;
    }
    Priority p;
    while (BinaryPriority40(Kind(), p) && p.left > limit) {
        int op = Kind();
        int opTok = static_cast<int>(m_p);
        // 4.0 tests a comparison or a `not' before `and' and `or' by its own jump, made where
        // it ends; 5.1 tests its value once it has read the operator: an operator that starts
        // a line goes on the line before.
        // 4.0 pushes the value of a local before an operator once it has read the operator
        if (op != TK_AND && op != TK_OR)
            NoteLocalRead(e, opTok);
        if (op == TK_AND)
            Tested(e);
        const bool tested = m_ex[e].truth == Expr::Comparison || m_ex[e].truth == Expr::Not
            || (m_ex[e].shape == Expr::Call && IsComparison(m_ex[e].op)); // an order helper's
        if ((op == TK_AND || op == TK_OR) && tested && m_tok[opTok].line > m_tok[opTok - 1].line)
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
        if (const int returned = m_returnTok; NativeOrder(op, opTok, left, right)) {
            e = NewExpr(m_ex[left].first, m_ex[right].last, Expr::Binary);
            m_ex[e].op = op;
            // written as the value of its `return' (1 or nil), or a comparison
            m_ex[e].truth = returned >= 0 && m_returnTok < 0 ? Expr::Plain : Expr::Comparison;
            continue;
        }
        if (const char* helper = OperatorHelper(op)) {
            // Order and power follow 4.0's tag methods: the layer's functions compute them.
            // inside any edit of the whole expression, outside those of its operands
            int span = m_ex[right].last - m_ex[left].first;
            const Token& k = m_tok[m_ex[left].first];
            if (m_deep && m_ex[left].first == m_ex[left].last && (k.kind == TK_NUMBER || k.kind == TK_STRING)
                && m_ex[right].shape == Expr::Call) {
                // A constant on the left of a call: the helper that takes its operands the
                // other way round, so that the calls nested on the right take one register
                // each (5.1 has 250), as 4.0's code one place of its stack.
                Before(m_ex[right].first, Span(right), Helper((std::string("r") + helper).c_str()) + "(",
                    WrittenLine(m_ex[right].last), false, true);
                After(m_ex[right].last, Span(right), std::string(", ").append(k.text).append(")"));
                Replace(m_ex[left].first, "");
                Replace(opTok, "");
            } else {
                // the call stands for 4.0's comparison or power, made where the right operand ends;
                // 4.0 has no code for fetching the helper before the left operand's
                Before(m_ex[left].first, span, Helper(helper) + "(", WrittenLine(m_ex[right].last), false, true);
                Replace(opTok, ",");
                After(m_ex[right].last, span, ")");
            }
            e = NewExpr(m_ex[left].first, m_ex[right].last, Expr::Call);
            m_ex[e].op = op;
            m_ex[e].child1 = left;
            m_ex[e].child2 = right;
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
                if (Numeral(zero) && NumberValue(m_tok[m_ex[zero].last].text) == 0
                    && Numeral(other)) {
                    Replace(m_ex[zero].last, "\"0\"");
                    break;
                }
        }
        if (op == TK_CONCAT && m_ex[right].truth == Expr::Paren && m_ex[m_ex[right].child1].shape == Expr::Binary
            && m_ex[m_ex[right].child1].op == TK_CONCAT) {
            // `a .. (b .. c)' is `a .. b .. c' in both: 5.1 would take a level of its parser
            // (of which it has 200) for the parentheses
            Replace(m_ex[right].first, "");
            Replace(m_ex[right].last, "");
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

bool Parser::PlainOperand(int e, bool local) const
{
    const Expr& x = m_ex[e];
    if (x.first != x.last)
        return false;
    const Token& t = m_tok[x.first];
    if (t.replaced || t.edits >= 0 || t.keepLine)
        return false;
    if (t.kind == TK_NUMBER || t.kind == TK_STRING)
        return true;
    // a global is read by 4.0's getglobal method: read once, whatever the branch
    return t.kind == TK_NAME && !Reserved51(t.text) && (!local || Find(m_fs->actives, t.text));
}

bool Parser::NativeOrder(int op, int opTok, int left, int right)
{
    // An order comparison of two plain operands on one line is 5.1's own, for as long as no
    // "lt" tag method was ever set in the state (the `ord' helper, true until settagmethod
    // sets it false in every function that can still run); else the layer's helper. Of two
    // numbers or two strings 5.1 gives 4.0's result, of other operands 4.0's error (the same
    // words, the operands named in 4.0's order: `a > b' and `a <= b' compare a and b first,
    // which also keeps 4.0's result for a NaN). The text written for 5.1's limits, and a
    // function whose body is only `return a < b' (which sort recognises), keep the helper.
    // (The guard: Lua4OrderGuard.cpp.)
    if (m_deep || (op != '<' && op != '>' && op != TK_LE && op != TK_GE))
        return false;
    const int a = m_ex[left].first, b = m_ex[right].last;
    const bool twice = op == '>' || op == TK_LE; // an operand may be read twice
    if (!PlainOperand(left, twice) || !PlainOperand(right, twice)
        || (m_tok[a].kind != TK_NAME && m_tok[b].kind != TK_NAME) || m_tok[a].line != m_tok[b].line
        || m_tok[opTok].line != m_tok[a].line)
        return false;
    if (m_fs->bodyStart >= 0 && m_tok[m_fs->bodyStart].kind == TK_RETURN && a == m_fs->bodyStart + 1
        && KindAt(size_t(b) + 1) == TK_END)
        return false;
    const std::string_view x = m_tok[a].text, y = m_tok[b].text;
    const std::string guard = Helper("ord");
    ++m_fs->nativeOrders;
    // `return a < b', the last statement of its block, on one line: its value as a statement,
    // `if ord then if a < b then return 1 end return nil end return (lt(a, b))', which tests
    // the guard once and the comparison by its jump
    const int ret = m_returnTok;
    const bool returned = ret >= 0 && a == ret + 1 && m_tok[ret].line == m_tok[a].line
        && (KindAt(size_t(b) + 1) == ';' || BlockFollow(KindAt(size_t(b) + 1)));
    // (a condition followed by a jump adds a last test: FallOntoJump)
    std::string text;
    text.reserve(2 * guard.size() + 3 * (x.size() + y.size()) + 64);
    using namespace std::string_view_literals;
    if (returned)
        text.append("if "sv).append(guard).append(" then if "sv);
    else
        text.append(guard).append(" and "sv);
    switch (op) {
    case '<':
        text.append(x).append(" < "sv).append(y);
        break;
    case TK_GE:
        text.append("not ("sv).append(x).append(" < "sv).append(y).append(")"sv);
        break;
    case '>':
        text.append("not ("sv).append(x).append(" <= "sv).append(y).append(") and "sv).append(y).append(" < "sv).append(x);
        break;
    default:
        text.append("("sv).append(x).append(" <= "sv).append(y).append(" or not ("sv).append(y).append(" < "sv).append(x).append("))"sv);
        break;
    }
    const int span = b - a;
    if (returned) {
        text.append(" then return 1 end return nil end return ("sv).append(Helper(OperatorHelper(op))).append("("sv);
        Replace(ret, "");
        m_returnTok = -1;
    } else {
        text.append(" or not "sv).append(guard).append(" and "sv).append(Helper(OperatorHelper(op))).append("("sv);
    }
    if (!returned)
        Before(a, span, "(");
    Before(a, span, std::move(text), WrittenLine(b), false, true);
    Replace(opTok, ",");
    After(b, span, "))");
    return true;
}

bool Parser::IsNativeOrder(int e) const
{
    const Expr& x = m_ex[e];
    return x.shape == Expr::Binary && x.truth == Expr::Comparison
        && (x.op == '<' || x.op == '>' || x.op == TK_LE || x.op == TK_GE);
}

const char* Parser::OperatorHelper(int op)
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

bool Parser::NumberLiteral(int e, double* value) const
{
    if (m_ex[e].first != m_ex[e].last || m_tok[m_ex[e].first].kind != TK_NUMBER)
        return false;
    *value = NumberValue(m_tok[m_ex[e].first].text);
    return true;
}

bool Parser::Numeral(int e) const
{
    const Expr& x = m_ex[e];
    double k;
    if (x.shape == Expr::Unary && x.op == '-')
        return x.last == x.first + 1 && m_tok[x.last].kind == TK_NUMBER;
    return NumberLiteral(e, &k);
}

bool Parser::IntegerOperand(int e, double* value) const
{
    const Expr& x = m_ex[e];
    double k;
    if (x.shape == Expr::Unary && x.op == '-') {
        // -k: the operand of the unary minus is the literal right after it
        if (x.last != x.first + 1 || m_tok[x.last].kind != TK_NUMBER)
            return false;
        k = NumberValue(m_tok[x.last].text);
    } else if (!NumberLiteral(e, &k)) {
        return false;
    }
    if (!(k >= 0 && k <= 33554431) || k != floor(k)) // literals carry no sign
        return false;
    *value = k;
    return true;
}

bool Parser::SimpleExpression(int& e)
{
    int first = static_cast<int>(m_p);
    switch (Kind()) {
    case TK_NUMBER:
        m_tok[first].code40 = m_tok[first].line; // 5.1 may read it as an operand
        [[fallthrough]];
    case TK_STRING:
    case TK_NIL:
        Advance();
        e = NewExpr(first, first, Expr::Atom);
        return true;
    case '{':
        if (!Constructor(false))
            return false;
        e = NewExpr(first, static_cast<int>(m_p) - 1, Expr::Atom);
        return true;
    case TK_FUNCTION: {
        int line = m_tok[m_p].line;
        Advance();
        Body body;
        if (!FunctionBody(false, line, body))
            return false;
        if (!body.upvalues.empty()) {
            int span = body.end - first + 1;
            // In parentheses: `return function ... %x ... end' must not become a tail call of
            // the wrapper, which would take the place of the function returning.
            Before(first, span, "((function(" + WrapperParams(body.upvalues) + ") return");
            After(body.end, span, "end)(" + WrapperArgs(body.upvalues) + "))");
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
            m_ex[e].child1 = inner; // the call itself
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

bool Parser::Upvalue()
{
    // '%' name
    int percent = static_cast<int>(m_p);
    Advance();
    if (Kind() != TK_NAME)
        return Error("<name> expected");
    const std::string name(m_tok[m_p].text);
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
    m_tok[m_p].code40 = m_tok[m_p].line; // 4.0 pushes it here, 5.1 where it takes it as an operand
    Advance();
    return true;
}

bool Parser::SuffixedExpression(int& e)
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
            TakeOnSuffixLine();
            NoteLocalRead(e, static_cast<int>(m_p));
            int dot = static_cast<int>(m_p);
            Advance();
            if (Kind() != TK_NAME)
                return Error("<name> expected");
            if (IsReserved51(m_tok[m_p].text)) {
                Replace(dot, "");
                Replace(static_cast<int>(m_p), NameIndex(m_p));
            }
            m_tok[m_p].code40 = m_tok[m_p].line; // 4.0 pushes the name, 5.1 reads it as an operand
            Advance();
            e = NewExpr(first, static_cast<int>(m_p) - 1, Expr::Atom);
            m_ex[e].assignable = true;
            break;
        }
        case '[': {
            MakeValue(e);
            TakeOnSuffixLine();
            NoteLocalRead(e, static_cast<int>(m_p));
            int line = m_tok[m_p].line;
            Advance();
            int key;
            if (!Expression(key))
                return false;
            MakeValue(key);
            NoteLocalRead(key, m_ex[key].first);
            if (Kind() == ']' && m_ex[key].first == m_ex[key].last && KindAt(m_ex[key].first) == TK_STRING) {
                // 4.0 fetches by a string where it pushes it, before it reads it
                m_tok[m_ex[key].first].line = line;
                m_tok[m_p].line = line;
            }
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
            if (!CallArguments())
                return false;
            e = NewExpr(first, static_cast<int>(m_p) - 1, Expr::Call);
            break;
        }
        case '(':
        case '{':
        case TK_STRING: {
            MakeValue(e);
            if (!CallArguments())
                return false;
            e = NewExpr(first, static_cast<int>(m_p) - 1, Expr::Call);
            break;
        }
        default:
            Leave();
            return true;
        }
    }
}

bool Parser::CallArguments()
{
    switch (Kind()) {
    case TK_STRING:
        m_tok[m_p].callLine = m_tok[m_p].endLine; // 4.0 calls where the string ends
        Advance();
        return true;
    case '{': {
        // f{...} -> f(new{...}); the parenthesis stays on the line of the function
        int open = static_cast<int>(m_p);
        if (m_p > 0 && m_tok[m_p - 1].line != m_tok[m_p].line)
            m_tok[m_p].keepLine = true;
        if (!Constructor(true))
            return false;
        int span = static_cast<int>(m_p) - open + 1; // outside the constructor's own edits
        Before(open, span + 1, "(", m_tok[m_p - 1].endLine); // called after `}'
        After(static_cast<int>(m_p) - 1, span + 1, ")");
        return true;
    }
    case '(': {
        int open = static_cast<int>(m_p);
        int line = m_tok[m_p].line;
        if (m_p > 0 && m_tok[m_p - 1].line != line)
            m_tok[m_p].keepLine = true; // a call across lines: 5.1 would take it for a new statement
        Advance();
        int lastArg = -1;
        if (Kind() != ')' && !ExpressionList(&lastArg))
            return false;
        // 4.0 pushes the last argument before it reads `)', 5.1 after: a `)' on a later
        // line is written on the line of the argument's end, what follows it on its own line.
        // The call itself is made where `)' is (Lua4OutputLine).
        if (Kind() == ')' && m_tok[m_p].line > m_tok[m_p - 1].line)
            m_tok[m_p].keepLine = m_tok[m_p].afterOwnLine = true;
        if (Kind() == ')')
            m_tok[open].callLine = m_tok[m_p].endLine;
        return ExpectMatch(')', '(', line);
    }
    default:
        return Error("function arguments expected");
    }
}

bool Parser::Constructor(bool callArgument)
{
    int line = m_tok[m_p].line;
    int open = static_cast<int>(m_p);
    const bool listItem = open == m_itemStart;
    const bool outerPlainItems = m_plainItems;
    m_plainItems = false;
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
    // The maker of the table: the one that also makes the tables of its items written plain.
    const std::string maker = Helper(m_plainItems ? "tables" : "new");
    m_plainItems = outerPlainItems;
    // The layer's calls that make the table stand for 4.0's last stores, made where the
    // items end; 4.0 makes the table before it reads `{'.
    const int storeLine = m_tok[close - 1].endLine;
    // Every table gets the metatable of the table tag, which can hold an index method, and
    // the order in which 4.0 stores its keys: new({...}, "items listItems key ..."), a text
    // of its shape (the keys of its fields in their order: names, and numbers after '#').
    // Fields whose keys are computed, or may replace list items, are stored by the layer:
    // {list; fields} -> fields(new({list}, "items listItems"), key, value, ...).
    const int count = items + static_cast<int>(fields.size());
    const bool recordFirst = first == 2 && second == 1;
    if (count == 0 || recordFirst || fields.size() > kFieldsPerCall) {
        // kept in 5.1's order until the table is walked or grows
        Before(open, 0, maker, 0, true);
        m_tok[open].callLine = storeLine;
        return true;
    }
    std::string shape = std::to_string(count) + " " + std::to_string(items);
    const std::string sizes = ", \"" + shape + "\")";
    bool constantKeys = true;
    for (const FieldTokens& f : fields) {
        if (f.lbracket < 0) {
            shape += ' ';
            shape += m_tok[f.name].text;
            continue;
        }
        const Token& k = m_tok[f.lbracket + 1];
        double n = k.kind == TK_NUMBER ? NumberValue(k.text) : 0;
        if (f.rbracket != f.lbracket + 2 || k.kind != TK_NUMBER || (n >= 1 && n <= items && n == floor(n))) {
            constantKeys = false;
            break;
        }
        shape += " #";
        shape += k.text;
    }
    if (constantKeys) {
        // The shape is a field of the constructor under the layer's key: 5.1 makes the table
        // with room for it.
        int last = KindAt(close - 1);
        bool separated = last == ',' || last == ';';
        Before(close, 0, std::string(separated ? "" : ", ") + "[false] = \"" + shape + "\" ");
        if (m_deep && listItem && (Kind() == ',' || Kind() == ';' || Kind() == '}')) {
            // An item of a list, written plain: 5.1 takes a register and a level of its parser
            // less for it than for a call. The table that holds it makes it (`tables').
            m_plainItems = true;
            return true;
        }
        Before(open, 0, maker + "(", storeLine, true);
        After(close, 0, ")");
        return true;
    }
    // {list; fields} -> fields(new({list}, n, l), key, value, ...); without a list, `new' stands
    // for 4.0's making of the table, before `{'
    Before(open, close - open + 1, Helper("fields") + "(", storeLine, true);
    Before(open, 0, maker + "(", items == 0 ? 0 : storeLine, true);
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
            Replace(f.name, NameString(size_t(f.name)));
        }
        Replace(f.eq, ",");
    }
    if (KindAt(close - 1) == ',' || (KindAt(close - 1) == ';' && close - 1 != semicolon))
        Replace(close - 1, "");
    Replace(close, ")");
    return true;
}

int Parser::ConstructorPart(std::vector<FieldTokens>& fieldTokens, int& items)
{
    if (Kind() == ';' || Kind() == '}')
        return Kind() == ';' ? 3 : 4; // empty parts differ by the token that ends them
    bool fields = Kind() == '[' || (Kind() == TK_NAME && KindAt(m_p + 1) == '=');
    // 4.0 reads the token after a name that begins a part, to see whether `=' follows: what it
    // makes once it has taken the name has the line of that token.
    if (!fields && Kind() == TK_NAME) {
        m_tok[m_p].line = std::max(m_tok[m_p].line, m_tok[m_p + 1].line);
        m_tok[m_p].endLine = std::max(m_tok[m_p].endLine, m_tok[m_p + 1].line);
    }
    int lastValue = -1;
    for (bool first = true;; first = false) {
        if (fields) {
            fieldTokens.emplace_back();
            if (!Field(fieldTokens.back(), first))
                return -1;
        } else {
            m_itemStart = static_cast<int>(m_p);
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

bool Parser::Field(FieldTokens& f, bool first)
{
    if (Kind() == TK_NAME) {
        f.name = static_cast<int>(m_p);
        if (IsReserved51(m_tok[m_p].text))
            Replace(static_cast<int>(m_p), NameIndex(m_p));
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
    // 4.0 pushes the name once it has taken it: the first of a part, looking at `=' after it
    if (f.name >= 0 && first)
        m_tok[m_p].code40 = m_tok[m_p].line;
    else if (f.name >= 0)
        m_tok[f.name].code40 = m_tok[f.name].line;
    if (!Expect('='))
        return false;
    int v;
    if (!Expression(v))
        return false;
    MakeValue(v);
    return true;
}

} // namespace lua4translate
