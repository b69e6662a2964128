// Compiled functions on the layer: errors, tracebacks, the debug interface and hooks see
// the chunk's own lines and names, and compiled and source functions call each other.
#include "Lua4Fixture.h"
#include "kit/lua4_chunk_writer.h"

#include <string>
#include <vector>

namespace {

// Line 1: function f(t) / line 2: return t.x.y / line 3: end / line 4: f(T)
// (T is a global the test sets), as luac compiles it.
const char* const kIndexing = R"(function
  source "@t.lua"
  linedefined 0
  params 0
  vararg 0
  maxstack 2
  lines -2 0 2 2147483645
  string "f"
  string "T"
  function
    source "@t.lua"
    linedefined 1
    params 1
    vararg 0
    maxstack 2
    local "t" 0 5
    lines -1 0 2147483645
    string "x"
    string "y"
    code
      GETLOCAL 0
      GETDOTTED 0
      GETDOTTED 1
      RETURN 1
      END
  end
  code
    CLOSURE 0 0
    SETGLOBAL 0
    GETGLOBAL 0
    GETGLOBAL 1
    CALL 0 0
    END
end
)";

// What luac -s leaves of a function: no source, lines or local names.
KitLua4Function Stripped(KitLua4Function f)
{
    f.source = "=(none)";
    f.lineInfo.clear();
    f.locals.clear();
    for (KitLua4Function& g : f.functions)
        g = Stripped(g);
    return f;
}

class Lua4ChunkRunTest : public Lua4Test {
protected:
    int RunChunk(const KitLua4Function& f, const char* name = "@t.luac")
    {
        std::vector<uint8_t> chunk = KitLua4WriteChunk(f, { 4, 4, false });
        Lua4Capture::Console().clear();
        return lua_dobuffer(L, reinterpret_cast<const char*>(chunk.data()), chunk.size(), name);
    }
};

TEST_F(Lua4ChunkRunTest, ErrorsNameTheValueAndTracebacksShowTheChunksLines)
{
    struct Case {
        const char* global; // source that sets T
        bool stripped;
        const char* console;
    } cases[] = {
        { "T = nil", false,
            "error: attempt to index local `t' (a nil value)\nstack traceback:\n"
            "   1:  function `f' at line 2 [file `t.lua']\n   2:  main of file `t.lua' at line 4\n" },
        { "T = {}", false,
            "error: attempt to index field `x' (a nil value)\nstack traceback:\n"
            "   1:  function `f' at line 2 [file `t.lua']\n   2:  main of file `t.lua' at line 4\n" },
        { "T = nil", true,
            "error: attempt to index local `(null)' (a nil value)\nstack traceback:\n"
            "   1:  function `f' [(none)]\n   2:  main of (none)\n" },
        { "T = 5", true,
            "error: attempt to index local `(null)' (a number value)\nstack traceback:\n"
            "   1:  function `f' [(none)]\n   2:  main of (none)\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.console);
        Run(c.global);
        KitLua4Function f = KitLua4ParseListing(kIndexing);
        EXPECT_EQ(RunChunk(c.stripped ? Stripped(f) : f), 1);
        EXPECT_EQ(Console(), c.console);
    }
}

// function twice_plus_one(n)
//   return twice(n)
//     + 1
// end
// (twice is a source function)
const char* const kCaller = R"(function
  source "@c.lua"
  maxstack 2
  string "twice_plus_one"
  string "twice"
  function
    source "@c.lua"
    linedefined 1
    params 1
    maxstack 3
    local "n" 0 6
    lines -1 0 3 2147483645
    string "twice"
    code
      GETGLOBAL 0
      GETLOCAL 0
      CALL 1 1
      ADDI 1
      RETURN 1
      END
  end
  code
    CLOSURE 0 0
    SETGLOBAL 0
    END
end
)";

TEST_F(Lua4ChunkRunTest, SourceAndCompiledFunctionsCallEachOther)
{
    Run("function twice(x) return x * 2 end");
    ASSERT_EQ(RunChunk(KitLua4ParseListing(kCaller)), 0);
    EXPECT_EQ(Run("print(twice_plus_one(4), call(twice_plus_one, {'20'}))"), "9\t41\n");
    // An error in the source function called from the compiled one: both in the traceback.
    Lua4Capture::Console().clear();
    EXPECT_EQ(lua_dostring(L, "twice_plus_one({})"), 1);
    EXPECT_EQ(Console(),
        "error: attempt to perform arithmetic on local `x' (a table value)\nstack traceback:\n"
        "   1:  function `twice' at line 1 [string \"function twice(x) return x * 2 end\"]\n"
        "   2:  function `twice_plus_one' at line 2 [file `c.lua']\n"
        "   3:  main of string \"twice_plus_one({})\" at line 1\n");
    // getinfo and the hooks see the compiled function as a Lua function of its chunk.
    EXPECT_EQ(Run("local i = getinfo(twice_plus_one) print(i.what, i.source, i.linedefined, i.nups)"),
        "Lua\t@c.lua\t1\t0\n");
    EXPECT_EQ(Run("twice = function(x) local i = getinfo(2, 'nSl') print(i.name, i.currentline, i.short_src) return x end "
                  "print(twice_plus_one(1))"),
        "twice_plus_one\t2\tfile `c.lua'\n2\n");
    EXPECT_EQ(Run("twice = function(x) setlocal(2, 1, 10) print(getlocal(2, 1)) print(getlocal(2, 2)) return x end "
                  "print(twice_plus_one(1))"),
        "n\t10\nnil\n2\n");
    EXPECT_EQ(Run("twice = function(x) return x end\n"
                  "local lines = {} setlinehook(function(l) tinsert(%lines, l) end)\n"
                  "twice_plus_one(1) setlinehook()\n"
                  "local s = '' for i = 1, getn(lines) do s = s .. lines[i] .. ' ' end print(s)"),
        "2 1 3 \n"); // the chunk that sets the hook sees none of its own lines
}

// Tag methods reached from compiled code: index, lt, concat, function and getglobal, each
// set by a compiled function and met by the instruction that raises its event.
const char* const kTagMethodsSource = "local T = newtag()\n"
                                      "settagmethod(T, \"index\", function(t, k) return k .. \"?\" end)\n"
                                      "settagmethod(T, \"lt\", function(a, b) return a.n < b.n end)\n"
                                      "settagmethod(T, \"concat\", function(a, b) return \"<cat>\" end)\n"
                                      "settagmethod(T, \"function\", function(self, x) return x * 2 end)\n"
                                      "settagmethod(tag(nil), \"getglobal\", function(name, v) return \"no \" .. name end)\n"
                                      "local a, b = settag({n = 1}, T), settag({n = 2}, T)\n"
                                      "print(a.missing, a < b, b < a, a .. \"x\", a(21), undefined_global)\n";
const char* const kTagMethods = R"(function
  source "@tm.lua"
  maxstack 10
  local "T" 2 65
  local "a" 43 65
  local "b" 43 65
  lines 0 2 7 12 17 22 29 43 2147483645
  string "newtag"
  string "settagmethod"
  string "index"
  string "lt"
  string "concat"
  string "function"
  string "tag"
  string "getglobal"
  string "settag"
  string "n"
  string "print"
  string "missing"
  string "x"
  string "undefined_global"
  function
    source "@tm.lua"
    linedefined 2
    params 2
    maxstack 4
    local "t" 0 5
    local "k" 0 5
    lines -1 0 2147483645
    string "?"
    code
      GETLOCAL 1
      PUSHSTRING 0
      CONCAT 2
      RETURN 2
      END
  end
  function
    source "@tm.lua"
    linedefined 3
    params 2
    maxstack 4
    local "a" 0 9
    local "b" 0 9
    lines -2 0 2147483645
    string "n"
    code
      GETLOCAL 0
      GETDOTTED 0
      GETLOCAL 1
      GETDOTTED 0
      JMPLT 1
      PUSHNILJMP
      PUSHINT 1
      RETURN 2
      END
  end
  function
    source "@tm.lua"
    linedefined 4
    params 2
    maxstack 3
    local "a" 0 3
    local "b" 0 3
    lines -3 0 2147483645
    string "<cat>"
    code
      PUSHSTRING 0
      RETURN 2
      END
  end
  function
    source "@tm.lua"
    linedefined 5
    params 2
    maxstack 4
    local "self" 0 5
    local "x" 0 5
    lines -4 0 2147483645
    code
      GETLOCAL 1
      PUSHINT 2
      MULT
      RETURN 2
      END
  end
  function
    source "@tm.lua"
    linedefined 6
    params 2
    maxstack 4
    local "name" 0 5
    local "v" 0 5
    lines -5 0 2147483645
    string "no "
    code
      PUSHSTRING 0
      GETLOCAL 0
      CONCAT 2
      RETURN 2
      END
  end
  code
    GETGLOBAL 0
    CALL 0 1
    GETGLOBAL 1
    GETLOCAL 0
    PUSHSTRING 2
    CLOSURE 0 0
    CALL 1 0
    GETGLOBAL 1
    GETLOCAL 0
    PUSHSTRING 3
    CLOSURE 1 0
    CALL 1 0
    GETGLOBAL 1
    GETLOCAL 0
    PUSHSTRING 4
    CLOSURE 2 0
    CALL 1 0
    GETGLOBAL 1
    GETLOCAL 0
    PUSHSTRING 5
    CLOSURE 3 0
    CALL 1 0
    GETGLOBAL 1
    GETGLOBAL 6
    PUSHNIL 1
    CALL 2 1
    PUSHSTRING 7
    CLOSURE 4 0
    CALL 1 0
    GETGLOBAL 8
    CREATETABLE 1
    PUSHSTRING 9
    PUSHINT 1
    SETMAP 1
    GETLOCAL 0
    CALL 1 1
    GETGLOBAL 8
    CREATETABLE 1
    PUSHSTRING 9
    PUSHINT 2
    SETMAP 1
    GETLOCAL 0
    CALL 2 1
    GETGLOBAL 10
    GETLOCAL 1
    GETDOTTED 11
    GETLOCAL 1
    GETLOCAL 2
    JMPLT 1
    PUSHNILJMP
    PUSHINT 1
    GETLOCAL 2
    GETLOCAL 1
    JMPLT 1
    PUSHNILJMP
    PUSHINT 1
    GETLOCAL 1
    PUSHSTRING 12
    CONCAT 2
    GETLOCAL 1
    PUSHINT 21
    CALL 8 1
    GETGLOBAL 13
    CALL 3 0
    END
end
)";

TEST_F(Lua4ChunkRunTest, TagMethodsMeetCompiledCodeAsTheyMeetSource)
{
    const char* printed = "missing?\t1\tnil\t<cat>\t42\tno undefined_global\n";
    ASSERT_EQ(RunChunk(KitLua4ParseListing(kTagMethods)), 0) << Console();
    EXPECT_EQ(Console(), printed);
    Run("settagmethod(tag(nil), 'getglobal', nil)");
    EXPECT_EQ(Run(kTagMethodsSource), printed);
}

// function join(a, b) return a .. b end, as luac compiles it.
const char* const kJoin = R"(function
  source "@j.lua"
  maxstack 1
  string "join"
  function
    source "@j.lua"
    linedefined 1
    params 2
    maxstack 4
    local "a" 0 5
    local "b" 0 5
    lines -1 0 2147483645
    code
      GETLOCAL 0
      GETLOCAL 1
      CONCAT 2
      RETURN 2
      END
  end
  code
    CLOSURE 0 0
    SETGLOBAL 0
    END
end
)";

// A concat method meets a number on the left as text and one on the right as it is, from
// compiled code as from source.
TEST_F(Lua4ChunkRunTest, AConcatMethodMeetsANumberOnTheLeftAsText)
{
    ASSERT_EQ(RunChunk(KitLua4ParseListing(kJoin)), 0) << Console();
    Run("local T = newtag()\n"
        "settagmethod(T, 'concat', function(a, b) return type(a) .. ' ' .. type(b) end)\n"
        "t = settag({}, T)");
    EXPECT_EQ(Run("print(join(1, t), join(t, 2.5), join('s', t))"), "string table\ttable number\tstring table\n");
    EXPECT_EQ(Run("print(1 .. t, t .. 2.5, 's' .. t)"), "string table\ttable number\tstring table\n");
}

// function m(t, a) t:f(a) end, as luac compiles it.
const char* const kMethodCall = R"(function
  source "@m.lua"
  maxstack 1
  string "m"
  function
    source "@m.lua"
    linedefined 1
    params 2
    maxstack 5
    local "t" 0 5
    local "a" 0 5
    lines -1 0 2147483645
    string "f"
    code
      GETLOCAL 0
      PUSHSELF 0
      GETLOCAL 1
      CALL 2 0
      END
  end
  code
    CLOSURE 0 0
    SETGLOBAL 0
    END
end
)";

// A C function that a compiled function calls as a method is named by the call, and counts
// its self among its arguments, as from source.
TEST_F(Lua4ChunkRunTest, ACFunctionCalledAsAMethodIsNamedByTheCall)
{
    ASSERT_EQ(RunChunk(KitLua4ParseListing(kMethodCall)), 0);
    Run("_ERRORMESSAGE = function(m) print(m) end");
    struct Case {
        const char* call;
        const char* printed;
    } cases[] = {
        { "m({f = strsub})", "bad argument #1 to `f' (string expected, got table)\n" },
        { "m({f = settag}, 'x')", "bad argument #2 to `f' (number expected, got string)\n" },
    };
    for (const Case& c : cases) {
        Lua4Capture::Console().clear();
        EXPECT_EQ(lua_dostring(L, c.call), 1) << c.call;
        EXPECT_EQ(Console(), c.printed) << c.call;
    }
}

// function steer()
//   local s = ""
//   for k, v in {4, 5, 6} do if k == 1 then setlocal(1, 3, 2) end s = s .. v end
//   return s
// end
const char* const kSteer = R"L(function
  source "@s.lua"
  maxstack 1
  string "steer"
  function
    source "@s.lua"
    linedefined 1
    maxstack 9
    local "s" 1 23
    local "(table)" 7 20
    local "k" 7 20
    local "v" 7 20
    string ""
    string "setlocal"
    code
      PUSHSTRING 0
      CREATETABLE 3
      PUSHINT 4
      PUSHINT 5
      PUSHINT 6
      SETLIST 0 3
      LFORPREP 13
      GETLOCAL 2
      PUSHINT 1
      JMPNE 5
      GETGLOBAL 1
      PUSHINT 1
      PUSHINT 3
      PUSHINT 2
      CALL 4 0
      GETLOCAL 0
      GETLOCAL 3
      CONCAT 2
      SETLOCAL 0
      LFORLOOP -13
      GETLOCAL 0
      RETURN 1
      END
  end
  code
    CLOSURE 0 0
    SETGLOBAL 0
    END
end
)L";

// setlocal of a table loop's key steers the traversal of a compiled loop as of a source one.
TEST_F(Lua4ChunkRunTest, SetlocalOfATableLoopsKeySteersTheTraversal)
{
    ASSERT_EQ(RunChunk(KitLua4ParseListing(kSteer)), 0) << Console();
    EXPECT_EQ(Run("print(steer())"), "46\n");
}

// The call hook sees a compiled function's calls and returns as a source function's, and
// getinfo inside the hook shows it with its chunk's source.
TEST_F(Lua4ChunkRunTest, TheCallHookSeesCompiledFunctionsAsSourceOnes)
{
    Run("function twice(x) return x * 2 end");
    ASSERT_EQ(RunChunk(KitLua4ParseListing(kCaller)), 0);
    const std::string twice = "function twice(x) return x * 2 end";
    struct Case {
        const char* define; // F, compiled or from source
        std::string source; // what getinfo says of F
    } cases[] = {
        { "F = twice_plus_one", "@c.lua" },
        { "function F(n) return twice(n) + 1 end", "function F(n) return twice(n) + 1 end" },
    };
    for (const Case& c : cases) {
        Run(c.define);
        EXPECT_EQ(Run("seen = '' "
                      "setcallhook(function(e) local i = getinfo(2, 'S') seen = seen .. e .. ' ' .. i.source .. ';' end) "
                      "F(1) setcallhook() print(seen)"),
            // Neither the return of the call that sets the hook nor that of the one that removes it.
            "call " + c.source + ";call " + twice + ";return " + twice + ";return " + c.source + ";call =C;\n");
    }
}

// A compiled chunk that sets the line hook and then calls `after' (lines 1 to 3).
const char* const kSetsLineHook = R"(function
  source "@h.lua"
  maxstack 2
  lines 0 3 5 2147483645
  string "setlinehook"
  string "record"
  string "after"
  code
    GETGLOBAL 0
    GETGLOBAL 1
    CALL 0 0
    GETGLOBAL 2
    CALL 0 0
    END
end
)";

// A compiled function takes the line hook when it starts, as a source one: the chunk that
// sets it sees none of its own lines, the function it calls afterwards sees its lines.
TEST_F(Lua4ChunkRunTest, ACompiledFunctionTakesTheLineHookWhenItStarts)
{
    Run("lines = '' function record(l) lines = lines .. l .. ' ' end\n"
        "function after()\n"
        "  local x = 1\n"
        "end");
    ASSERT_EQ(RunChunk(KitLua4ParseListing(kSetsLineHook)), 0) << Console();
    // The next chunk starts while the hook is still set: it sees its line before removing it.
    EXPECT_EQ(Run("setlinehook() print(lines)"), "3 4 1 \n");
}

// An empty numeric loop of three turns, which jumps back to itself twice.
const char* const kEmptyLoop = R"(function
  source "@s.lua"
  maxstack 3
  code
    PUSHINT 1
    PUSHINT 3
    PUSHINT 1
    FORPREP 1
    FORLOOP -1
    END
end
)";

// Without line information (luac -s) every line is -1: a function under a line hook reports
// it when it starts and at each jump back, as 4.0 does.
TEST_F(Lua4ChunkRunTest, AStrippedFunctionReportsNoLineWhenItStartsAndAtEachJumpBack)
{
    Run("lines = '' function record(l) lines = lines .. l .. ' ' end setlinehook(record)");
    ASSERT_EQ(RunChunk(Stripped(KitLua4ParseListing(kEmptyLoop))), 0) << Console();
    EXPECT_EQ(Run("setlinehook() print(lines)"), "-1 -1 -1 1 \n");
}

// What the load does not check is still read safely: a name from code that never runs, whose
// constant index is outside its table, is not given, and lines stop at the largest int.
TEST_F(Lua4ChunkRunTest, UncheckedPartsOfAChunkAreReadSafely)
{
    KitLua4Function f;
    f.source = "=d";
    f.maxStackSize = 3;
    f.strings = { "g" };
    // Naming the called slot walks the code from the start, through the skipped GETGLOBAL.
    f.code = { "PUSHNIL 1", "PUSHNIL 1", "POP 1", "JMP 1", "GETGLOBAL 99", "PUSHNIL 1", "CALL 1 0", "END" };
    EXPECT_EQ(RunChunk(f), 1);
    EXPECT_EQ(Console().substr(0, 41), "error: attempt to call a nil value\nstack ") << Console();
    Run("function g() where = getinfo(2, 'l').currentline end");
    f.lineInfo = { -2147483647, -2147483647, 0, 2147483645 };
    f.code = { "GETGLOBAL 0", "CALL 0 0", "END" };
    EXPECT_EQ(RunChunk(f), 0) << Console();
    EXPECT_EQ(Run("print(where)"), "2147483647\n");
}

// function depth(n) if n == 0 then return 0 end return depth(n - 1) + 1 end
const char* const kRecursive = R"(function
  source "=r"
  maxstack 1
  string "depth"
  function
    source "=r"
    linedefined 1
    params 1
    maxstack 4
    string "depth"
    code
      GETLOCAL 0
      PUSHINT 0
      JMPNE 2
      PUSHINT 0
      RETURN 1
      GETGLOBAL 0
      GETLOCAL 0
      ADDI -1
      CALL 1 1
      ADDI 1
      RETURN 1
      END
  end
  code
    CLOSURE 0 0
    SETGLOBAL 0
    END
end
)";

// Compiled calls nest on the C stack: deep recursion ends in an error, not a crash.
TEST_F(Lua4ChunkRunTest, DeepRecursionEndsInAnError)
{
    ASSERT_EQ(RunChunk(KitLua4ParseListing(kRecursive)), 0);
    EXPECT_EQ(Run("print(depth(150))"), "150\n");
    Lua4Capture::Console().clear();
    EXPECT_EQ(lua_dostring(L, "print(depth(100000))"), 1);
    EXPECT_EQ(Console().substr(0, 27), "error: stack overflow\nstack") << Console();
}

} // namespace
