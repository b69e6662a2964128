// The parser of the translation from Lua 4.0 to Lua 5.1 (Lua4Translate.cpp). It reads the
// tokens with Lua 4.0's grammar and records edits on them; it builds no tree. Its tools
// (tokens, errors, edits, scopes) are in Lua4Parser.cpp, the statements in
// Lua4ParseStatements.cpp, the expressions in Lua4ParseExpressions.cpp.
#pragma once

#include "script/lua4/Lua4Lexer.h"
#include "script/lua4/Lua4TranslateNotes.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lua4translate {

// What the parser keeps of an expression.
struct Expr {
    int first = 0, last = 0; // token range
    enum Shape { Atom, Call, Unary, Binary } shape = Atom;
    enum Truth { Plain, Comparison, Not, Logic, Paren } truth = Plain;
    int op = 0; // operator of Unary and Binary, and of a Call of the layer's that computes one
    int child1 = -1, child2 = -1; // Logic and the order helpers: both operands; Paren, Not: the inner expression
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
    size_t loopBase = 0; // the locals seen where the innermost loop starts (before a for loop's own)
    int hidden = 0; // the locals 4.0 gives the enclosing for loops beside their variables
    std::vector<LoopVar> loopVars; // the variables of the enclosing for loops, innermost last
    int bodyStart = -1; // a function's first token after its parameters
    int peakLocals = 0; // the most locals 4.0 counts at once
    int nativeOrders = 0; // order comparisons written as 5.1's own under the guard
};

class Parser {
public:
    // `exprs' and `edits': empty, where the parser keeps its expressions and the edits of the
    // tokens that have some (Token::edits). `deep': the text is written for 5.1's limits rather
    // than for speed (Lua4Translate).
    Parser(std::vector<Token>& tokens, std::vector<Expr>& exprs, std::vector<TokenEdits>& edits, std::string chunkId,
        std::string prefix, bool deep)
        : m_edits(edits)
        , m_helpers(deep ? 0 : kUsualHelpers)
        , m_tok(tokens)
        , m_chunkId(std::move(chunkId))
        , m_prefix(std::move(prefix))
        , m_ex(exprs)
        , m_deep(deep)
    {
    }

    bool Run();

    Failure m_failure;
    std::vector<TokenEdits>& m_edits;
    // The helpers the chunk takes (bit i: kChunkHelpers[i]): in the usual text the first 13
    // and those it names, in the text written for 5.1's limits (`deep') those it names.
    unsigned m_helpers;
    static constexpr unsigned kUsualHelpers = (1u << 13) - 1;
    int m_chunkLocals = 0; // the script's locals of the main function at its end

private:
    int Kind() const { return m_tok[m_p].kind; }
    int KindAt(size_t i) const { return i < m_tok.size() ? m_tok[i].kind : TK_EOF; }
    size_t NextIndex() const { return m_p + 1 < m_tok.size() ? m_p + 1 : m_p; }
    void Advance();
    std::string TokenText(size_t i) const;
    static std::string Spelling(int kind);
    static std::string Quoted(int kind);

    // The error names the current token, at the line the scanner reached after it.
    bool Error(const std::string& msg) { return ErrorAt(msg, m_p, m_tok[m_p].endLine); }
    bool ErrorAt(const std::string& msg, size_t tok, int line);
    bool Expect(int kind);
    bool ExpectMatch(int what, int who, int line);
    bool Enter();
    void Leave() { --m_depth; }

    // Edits.
    // `callLine': the text opens a call of the layer's, which stands for what 4.0 makes on
    // that line (Lua4OutputLine).
    // `early': what the text makes, 4.0 makes before it reads the token.
    // `layer': what the text makes before the call, 4.0 makes none for (Edit::layer).
    void Before(int tok, int span, std::string text, int callLine = 0, bool early = false, bool layer = false);
    void After(int tok, int span, std::string text)
    {
        EditsOf(tok).after.push_back({ .span = span, .text = std::move(text) });
    }
    void Replace(int tok, std::string text);
    TokenEdits& EditsOf(int tok);
    // A name as a 5.1 string ("name"), and as an index (["name"]). Built by appending, as
    // Quoted.
    std::string NameString(size_t tok) const { return std::string(1, '"').append(m_tok[tok].text).append(1, '"'); }
    std::string NameIndex(size_t tok) const { return std::string(1, '[').append(NameString(tok)).append(1, ']'); }
    // The name of one of the layer's helpers (kChunkHelpers), which the chunk then takes.
    std::string Helper(const char* name);
    int Span(int e) const { return m_ex[e].last - m_ex[e].first + 1; }
    void Parenthesize(int e);

    // A value is used (stored, passed, returned, computed with): comparisons and `not`
    // must give 1 or nil.
    void MakeValue(int e);
    void OneOrNil(int e); // the truth of the expression as 4.0's value: 1 or nil

    // 4.0 negates a value that ends in no test by an instruction of its own, and exchanges
    // the exits of the `and's and `or's before it: under two `not's an `or' whose left
    // operand is true exits with that operand's value again, as without them
    // (`not not (a or b)' is `a or not not b'). The value of an expression under an even
    // number of `not's, which are dropped.
    int Negations(int e) const; // the `not's over the expression, through parentheses
    int Negated(int e) const; // what they negate
    bool ExitsWithValue(int e) const; // under its `not's, an `or' exits with a value
    void ValueUnderNots(int e);
    int NewExpr(int first, int last, Expr::Shape shape);
    static bool IsReserved51(std::string_view name) { return Reserved51(name); }
    std::string VariableText(const std::string& name) const;
    static bool Find(const std::vector<std::string>& v, std::string_view name);

    // A name used as a variable: a local of this function or a global.
    bool ResolveName(std::string_view name);
    // 4.0's limit of locals, checked for the `pending'-th of the locals a statement is
    // declaring, when the token after its name has been read.
    bool CheckLocals(int pending);
    bool CheckLoopLocals(); // the three of a for loop, at its `do'
    void Declare(std::string_view name) { m_fs->actives.emplace_back(name); }
    bool BlockFollow() const { return BlockFollow(Kind()); }
    static bool BlockFollow(int k) // the token ends a block
    {
        return k == TK_ELSE || k == TK_ELSEIF || k == TK_END || k == TK_UNTIL || k == TK_EOF;
    }
    // `last': the first token of the last statement read.
    bool Chunk(int* last = nullptr);
    // `base': the locals seen where the loop starts; `popped': as for Block.
    bool LoopBlock(size_t base, bool popped = true);
    // `popped': 4.0 drops the block's locals at its end by an instruction of its own (every
    // block but a for loop's body, whose step drops them).
    bool Block(bool popped = true);

    // 4.0 drops the locals a block declared by an instruction of its own (POP) at the block's
    // end, on the line of its last token, and the locals declared inside a loop before a
    // `break' jumps out of it; 5.1 drops none. The instruction has a line of its own where the
    // block's last statement spans lines, and it stands between the jumps to the block's end
    // (an `if' that ends it) and a jump after it (a `while' jumping back, the `else' of an
    // `if'), which 4.0 then does not send on to that jump's target: the text gets a local of
    // the layer's there (`local pop = false', one instruction that changes nothing; 5.1 may
    // merge a nil into the nils before it) before the token `follow'. `last': the block's last
    // statement's first token; -1 before a `break'.
    void PopLocals(int follow, int last);
    // 5.1 has room for one more local where the statement being read is (200 at most).
    bool RoomForLocal() const;
    bool Statement();

    // The body of a for loop and its `end`, with the loop's variables (the one that drives
    // the loop last); tells whether the body assigns that variable.
    bool ForBody(int line, std::initializer_list<std::string> vars, bool& assigned, int& endTok);

    // Marks the loop variables among the targets of the assignment being read.
    void NoteAssignedLoopVariables();

    // 4.0 starts a loop on the line where its head ends and steps it on the line where its
    // body ends (then jumps back to the body's start): `do' and `end' are written there.
    void KeepLoopLines(int doTok, int endTok);

    // In 4.0 the loop variables are the loop's own state: a body that assigns the variable
    // of a numeric loop changes the iteration, one that assigns the key of a table loop
    // changes where the traversal goes on. Such loops are written as loops over that
    // variable, tested first where the head ends and then after each step where the body
    // ends; the others stay 5.1 for loops.
    bool ForStatement(int line);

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

    // A loop whose body assigns its variable is written as a loop of its own over that
    // variable, with the lines 4.0 gives; the others stay 5.1 for loops, whose lines the hook
    // sets right (also where 5.1 enters a loop by a jump back on one line: the loop's state
    // has just become active).
    void WriteLoops();
    void WriteOwnLoop(const PendingLoop& loop);

    // A loop that stays a 5.1 for loop. 4.0 starts the loop on the line where its head ends,
    // 5.1 on the line of `do': `do' is written on the line of the head's end. 4.0 steps it on
    // the line where its body ends, 5.1 on the line of `for' (Lua4OutputLine).
    void NoteLoop(int forTok, int doTok, int endTok);

    struct Body {
        int lparen = 0, end = 0;
        bool hasParams = false;
        std::vector<std::string> upvalues;
    };

    bool FunctionBody(bool isMethod, int line, Body& body);
    bool FunctionBodyIn(bool isMethod, int line, Body& body);
    std::string WrapperParams(const std::vector<std::string>& ups) const;
    std::string WrapperArgs(const std::vector<std::string>& ups) const;
    bool FunctionStatement();
    bool ExpressionStatement();
    // The target of an assignment and its value (through parentheses) are one local's name.
    bool SameLocal(int target, int value) const;
    bool ExpressionList(int* last = nullptr);

    // A suffix `.' or `[' starting a line: the token before it is written on its line.
    void TakeOnSuffixLine();

    bool Condition(); // of `if', `elseif', `while' or `until': an expression whose truth counts
    // 4.0 tests a comparison by its own jump, made before it reads what follows it (a `)'), and
    // turned round in place by `not', `and', `or' and the condition; 5.1 tests its value (an
    // order helper's, the guard's comparison's) once it has read the token after it. In the
    // expression `e', tested (by a condition, or as the left operand of `and' or `or'): a `)'
    // or an `and' or `or' on a later line after such a test is written on the line before.
    // Whether e's test is made before the `)' that may close it.
    bool TestedInPlace(int e);
    // A condition `cond' followed by a jump (`break', or a block that starts with one): 5.1
    // sends the jumps of a true result to that jump straight on to its target. 4.0 falls onto
    // the jump from its last test, a native comparison's: its true result passes a last test
    // of a value that is always true, the comparison's helper, and falls from it onto the jump
    // (`... and lt'), as in 4.0, so that the jump runs and reports its line.
    void FallOntoJump(int cond);
    // A jump follows the condition just read.
    bool JumpFollows() const
    {
        const int next = Kind();
        if (next == TK_BREAK)
            return true;
        if (next != TK_THEN && next != TK_DO)
            return false;
        const int follow = m_tok[m_p + 1].kind; // (`then' and `do' are never last)
        return follow == TK_BREAK || follow == TK_ELSE || follow == TK_ELSEIF || follow == TK_END;
    }
    // A number tested by a condition or `and' (the last operand of the `and's and `or's there)
    // is no code in 4.0 (nor in 5.1). Returns true.
    bool Tested(int e);
    void TestedNil(int e);
    // The expression spans lines (most are on one line, where no token takes the line of another).
    bool OverLines(int e) const { return m_tok[m_ex[e].last].endLine > m_tok[m_ex[e].first].endLine; }

    // 4.0 pushes a local read (`e' a local's name) once it has read the token `tok' (an operator,
    // `.' or `['; the key itself before `]'), where 5.1 reads it as an operand: a line of 4.0's
    // code (Token::code40).
    void NoteLocalRead(int e, int tok);

    // The line a token is written on (the line of the token before it when it keeps that).
    int WrittenLine(int tok) const;
    bool Expression(int& e) { return SubExpression(0, e); }
    bool SubExpression(int limit, int& e);
    static const char* OperatorHelper(int op);
    // An operand that the native form of an order comparison may write again: a number, a
    // string or a name (`local': a local, which reading twice changes nothing).
    bool PlainOperand(int e, bool local) const;
    // Writes an order comparison as 5.1's own under a guard (true if it does).
    bool NativeOrder(int op, int opTok, int left, int right);
    // The expression is an order comparison written as 5.1's own (NativeOrder).
    bool IsNativeOrder(int e) const;
    bool NumberLiteral(int e, double* value) const;

    // A literal, or a literal with a minus sign.
    bool Numeral(int e) const;

    // An integer literal that 4.0 adds as an immediate (with its sign folded in).
    bool IntegerOperand(int e, double* value) const;
    bool SimpleExpression(int& e);
    bool Upvalue();
    bool SuffixedExpression(int& e);
    bool CallArguments();

    // '{' part [';' part] '}', where a part is empty, a list of values or a list of fields,
    // and two parts are of different kinds. `callArgument': the argument of `f{...}'.
    bool Constructor(bool callArgument);

    // The fields one call of the layer's setter takes: two of 4.0's groups of stores.
    static constexpr size_t kFieldsPerCall = 62;

    static constexpr int kMaxLocals = 200; // 4.0's, in a function
    static constexpr int kMaxDepth = 1000; // nested statements and expressions

    struct FieldTokens {
        int name = -1, lbracket = -1, rbracket = -1, eq = -1;
    };

    // Returns the kind of the part (0 empty, 1 list, 2 fields), -1 on an error.
    int ConstructorPart(std::vector<FieldTokens>& fieldTokens, int& items);
    bool Field(FieldTokens& f, bool first); // `first' of its part

    std::vector<Token>& m_tok;
    std::string m_chunkId;
    std::string m_prefix;
    size_t m_p = 0;
    int m_depth = 0;
    FuncState* m_fs = nullptr;
    std::vector<Expr>& m_ex;
    std::vector<int> m_targets; // the variables of the assignment being read
    std::vector<PendingLoop> m_pendingLoops;
    bool m_deep;
    int m_itemStart = -1; // the first token of the list item being read
    bool m_plainItems = false; // the constructor being read has items written plain
    std::string m_guardRead; // the text that reads the guard of native comparisons into a function's local
    int m_returnTok = -1; // the `return' whose values are being read (NativeOrder)
};

} // namespace lua4translate
