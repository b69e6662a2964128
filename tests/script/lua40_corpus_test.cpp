// Runs the Lua 4.0 reference scripts of tests/script/lua40 (each with what real Lua 4.0.1
// prints for it) the way the stand-alone interpreter runs a file: from the script's own
// folder, by its bare name, the state closed before the output is compared. Scripts 01 to
// 53 and their outputs come from real 4.0.1; 60 and above are ours, with the outputs 4.0's
// documented behaviour gives (operators, tag-method events and library details).
// The probes of tests/script/lua40probes run the same way: hooks set and removed everywhere,
// lines of spread statements, traversal order, names and compiled chunks, each with what real
// 4.0.1 prints. A change to lines, hooks, names or traversal order runs them all.
#include "Lua4Fixture.h"
#include "kit/lua4_chunk_writer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(MORVANE_SOURCE_DIR) / "tests/script/lua40";
const fs::path kProbes = fs::path(MORVANE_SOURCE_DIR) / "tests/script/lua40probes";

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ScriptsOf(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".lua")
            names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> CorpusScripts()
{
    return ScriptsOf(kCorpus);
}

// Scripts and the files they open are found in the current folder, as the stand-alone
// interpreter finds them.
bool FromCurrentFolder(const char* name, std::string& contents)
{
    if (!fs::is_regular_file(name))
        return false;
    contents = ReadText(name);
    return true;
}

void WriteChunk(const fs::path& listing, const fs::path& chunkFile, const KitLua4Layout& layout)
{
    std::vector<uint8_t> chunk = KitLua4WriteChunk(KitLua4ParseListing(ReadText(listing)), layout);
    std::ofstream(chunkFile, std::ios::binary).write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(chunk.size()));
}

// Some scripts write and remove files beside themselves: they run in a copy of their folder.
// The chunks luac 4.0 wrote for them are kept as listings (NAME.luac.txt): the copy has each
// chunk (NAME.luac), in the 64-bit layout luac writes here.
class Lua40Scripts : public Lua4Test, public ::testing::WithParamInterface<std::string> {
protected:
    explicit Lua40Scripts(const fs::path& folder)
        : m_folder(folder)
    {
    }
    void SetUp() override
    {
        Lua4Test::SetUp();
        m_dir = fs::temp_directory_path() / ("morvane_lua40_" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        for (const auto& e : fs::directory_iterator(m_folder)) {
            fs::copy_file(e.path(), m_dir / e.path().filename());
            const std::string name = e.path().filename().string();
            if (name.size() > 9 && name.compare(name.size() - 9, 9, ".luac.txt") == 0)
                WriteChunk(e.path(), m_dir / name.substr(0, name.size() - 4), {});
        }
        m_previous = fs::current_path();
        fs::current_path(m_dir);
        Lua4SetFileLoader(FromCurrentFolder);
    }
    void TearDown() override
    {
        Lua4Test::TearDown();
        fs::current_path(m_previous);
        fs::remove_all(m_dir);
    }

    // Runs the script as `lua -c' does and compares what it printed with its NAME.out.
    void PrintsWhatLua40Prints();

    fs::path m_folder, m_dir, m_previous;
};

class Lua40Corpus : public Lua40Scripts {
protected:
    Lua40Corpus()
        : Lua40Scripts(kCorpus)
    {
    }
};

class Lua40Probes : public Lua40Scripts {
protected:
    Lua40Probes()
        : Lua40Scripts(kProbes)
    {
    }
};

// What the layer still prints differently, each with its reason: the expected text is taken
// as 4.0 prints it, with these passages replaced.
struct KnownDifference {
    const char* script;
    const char* lua40; // a passage of the expected output
    const char* layer; // what the layer prints there
};
const KnownDifference kKnownDifferences[] = {
    // Reading a table with a nil key is an error in 4.0; 5.1 reads nil, and a check on
    // every read of a missing field would slow every script down.
    { "22_errors", "table index is nil\ntable index is nil\n", "table index is nil\n(no error)\n" },
    { "v12_n02_base_nils", "rawget\tE:table index is nil\t", "rawget\t=nil,nil,nil\t" },
    // A table filled 1, 2, 3, ... from empty that loses a value before its fill reaches the
    // next power of two is walked as if it had lost it after.
    { "v12_w03_nil_grow", "3\t9\t8=8 1=1 9=9 4=4 5=5 6=6 7=7 \t", "3\t9\t1=1 4=4 5=5 6=6 7=7 8=8 9=9 \t" },
    { "v12_w03_nil_grow", "7\t17\t16=16 1=1 3=3 4=4 5=5 6=6 17=17 8=8 9=9 10=10 11=11 12=12 13=13 14=14 15=15 \t",
        "7\t17\t1=1 3=3 4=4 5=5 6=6 8=8 9=9 10=10 11=11 12=12 13=13 14=14 15=15 16=16 17=17 \t" },
    { "v12_w03_nil_grow", "15\t33\t32=32 1=1 3=3 4=4 5=5 6=6 7=7 8=8 9=9 10=10 11=11 12=12 13=13 14=14 33=33 16=16 ",
        "15\t33\t1=1 3=3 4=4 5=5 6=6 7=7 8=8 9=9 10=10 11=11 12=12 13=13 14=14 16=16 " },
    { "v12_w03_nil_grow", "28=28 29=29 30=30 31=31 \tok\n15\tb", "28=28 29=29 30=30 31=31 32=32 33=33 \tok\n15\tb" },
    { "v12_w08_rehash_nils", "64=64 1=1 66=66 67=67 68=68 69=69 70=70 8=8 15=15 22=22 29=29 36=36 43=43 65=65 50=50 ",
        "1=1 8=8 15=15 22=22 29=29 36=36 43=43 50=50 " },
    { "v12_w08_rehash_nils", "62=62 63=63 \tok", "62=62 63=63 64=64 65=65 66=66 67=67 68=68 69=69 70=70 \tok" },
    // Two reads that 5.1 folds into one later instruction, on two earlier lines (a local table
    // read after `[', then its key): only the later one is reported.
    { "v10_27_closed_later", "c6: 40 41 42 43 44 6 45 \n", "c6: 40 42 43 44 6 45 \n" },
    { "v10_34_index_shapes", "x1 numeric index over lines: 8 9 10 11 12 \n", "x1 numeric index over lines: 8 10 11 12 \n" },
    // A chunk with code past line 4,194,303 is refused at its load.
    { "v10_30_line_limit", "m2 line 4194304: ok 4194304\n",
        "message: too many lines in a chunk (limit=4194303);\n  last token read: `R' at line 4194304 in string \"...\" at "
        "10\nm2 line 4194304: nil nil\n" },
    { "v10_30_line_limit",
        "m5 string across it: ok 7\nmessage: late at 4194307\nm6 error past it: nil 1\nm7 hook past it: ok 5\nm7 events: "
        "4194302 4194303 4194304 4194305 \nm8 function defined before, run after: ok 4194312\n",
        "message: too many lines in a chunk (limit=4194303);\n  last token read: `[[a\n\n\n\n\n\n]]' at line 4194307 in "
        "string \"...\" at 10\nm5 string across it: nil nil\nmessage: too many lines in a chunk (limit=4194303);\n  last "
        "token read: `R' at line 4194307 in string \"...\" at 10\nm6 error past it: nil nil\nmessage: too many lines in a "
        "chunk (limit=4194303);\n  last token read: `R' at line 4194304 in string \"function g()...\" at 10\nm7 hook "
        "past it: nil nil\nm7 events: \nmessage: too many lines in a chunk (limit=4194303);\n  last token read: `return' "
        "at line 4194312 in string \"function far()...\" at 10\nm8 function defined before, run after: nil nil\n" },
    // A match nested deeper than 4,000 is refused by the matcher's own limit, where 4.0
    // recurses on the C stack.
    { "v11_b05_deep_patterns",
        "4001:1,4001|0,2\t4001:1,2000|0,2\t4001:1,0|3,4\n4002:1,4002|0,2\t4002:1,2001|0,2\t4002:1,0|3,4\n"
        "4010:1,4010|0,2\t4010:1,2005|0,2\t4010:1,0|3,4\n5000:1,5000|0,2\t5000:1,2500|0,2\t5000:1,0|3,4\n"
        "20000:1,20000|0,2\t20000:1,10000|0,2\t20000:1,0|3,4\n",
        "4001:ERR: pattern too complex,nil|24,nil\t4001:1,2000|0,2\t4001:ERR: pattern too complex,nil|24,nil\n"
        "4002:ERR: pattern too complex,nil|24,nil\t4002:1,2001|0,2\t4002:ERR: pattern too complex,nil|24,nil\n"
        "4010:ERR: pattern too complex,nil|24,nil\t4010:1,2005|0,2\t4010:ERR: pattern too complex,nil|24,nil\n"
        "5000:ERR: pattern too complex,nil|24,nil\t5000:1,2500|0,2\t5000:ERR: pattern too complex,nil|24,nil\n"
        "20000:ERR: pattern too complex,nil|24,nil\t20000:ERR: pattern too complex,nil|24,nil\t"
        "20000:ERR: pattern too complex,nil|24,nil\n" },
    { "v11_b05_deep_patterns", "4001\t4001:1,10|0,2\t4001:1,0|3,4\t4001:1,4001|0,2\n",
        "4001\t4001:ERR: pattern too complex,nil|24,nil\t4001:1,0|3,4\t4001:ERR: pattern too complex,nil|24,nil\n" },
    // getn of a table with a number key past 2^31: 4.0 overflows the C int it converts the
    // key to, the layer takes the greatest int.
    { "v11_c02_getn_n", "1000000000\n-2147483648\n", "1000000000\n2147483647\n" },
    // 120 levels of a comparison whose left operand is a comparison in parentheses: 5.1's
    // parser takes 98.
    { "v8_36_limits", "error: attempt to compare nil with number\n",
        "error: [string \"compare\"]:1: chunk has too many syntax levels\n" },
    { "v8_36_limits",
        "   1:  main of string \"compare\" at line 1\n   2:  function `dostring' [C]\n   3:  main of file "
        "`v8_36_limits.lua' at line 6\t1\nnil\trun-time error\n",
        "   1:  function `dostring' [C]\n   2:  main of file `v8_36_limits.lua' at line 6\t1\nnil\tsyntax error\n" },
};

void Lua40Scripts::PrintsWhatLua40Prints()
{
    std::string script = GetParam() + ".lua";
    lua_dofile(L, script.c_str());
    lua_close(L);
    L = nullptr;
    std::string expected = ReadText(m_folder / (GetParam() + ".out"));
    for (const KnownDifference& d : kKnownDifferences) {
        if (GetParam() != d.script)
            continue;
        size_t at = expected.find(d.lua40);
        ASSERT_NE(at, std::string::npos) << d.lua40;
        expected.replace(at, strlen(d.lua40), d.layer);
    }
    EXPECT_EQ(Lua4Capture::Stdout(), expected) << "with the standard error:\n" << Console();
}

TEST_P(Lua40Corpus, PrintsWhatLua40Prints)
{
    Lua40Scripts::PrintsWhatLua40Prints();
}

TEST_P(Lua40Probes, PrintsWhatLua40Prints)
{
    Lua40Scripts::PrintsWhatLua40Prints();
}

// The scripts luac 4.0 compiled, kept as listings of their chunks (NN_name.luac.txt): each
// chunk, written in the 64-bit layout luac writes here, the 32-bit layout of a game of that
// era, and big-endian, and run like its script, prints what its script prints under 4.0.
std::vector<std::string> ChunkCases()
{
    std::vector<std::string> cases;
    for (const std::string& name : CorpusScripts())
        if (fs::exists(kCorpus / (name + ".luac.txt")))
            for (const char* layout : { "_64", "_x86", "_be" })
                cases.push_back(name + layout);
    return cases;
}

class Lua40ChunkCorpus : public Lua40Corpus {};

TEST_P(Lua40ChunkCorpus, PrintsWhatLua40Prints)
{
    const std::string& param = GetParam();
    size_t cut = param.rfind('_');
    std::string script = param.substr(0, cut), layoutName = param.substr(cut + 1);
    KitLua4Layout layout;
    if (layoutName == "x86")
        layout = { 4, 4, false };
    else if (layoutName == "be")
        layout = { 4, 4, true };
    std::string file = script + ".luac";
    WriteChunk(kCorpus / (script + ".luac.txt"), file, layout);
    EXPECT_EQ(lua_dofile(L, file.c_str()), 0);
    lua_close(L);
    L = nullptr;
    EXPECT_EQ(Lua4Capture::Stdout(), ReadText(kCorpus / (script + ".out"))) << "with the standard error:\n" << Console();
}

INSTANTIATE_TEST_SUITE_P(Chunks, Lua40ChunkCorpus, ::testing::ValuesIn(ChunkCases()),
    [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

INSTANTIATE_TEST_SUITE_P(Scripts, Lua40Corpus, ::testing::ValuesIn(CorpusScripts()),
    [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

INSTANTIATE_TEST_SUITE_P(Probes, Lua40Probes, ::testing::ValuesIn(ScriptsOf(kProbes)),
    [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
