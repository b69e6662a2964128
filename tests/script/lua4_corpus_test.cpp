// Runs every Lua 4.0 script of tests/script/lua4 and compares what it prints with the
// expected output beside it (name.lua -> name.out).
#include "Lua4Fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

const std::string kCorpus = std::string(MORVANE_SOURCE_DIR) + "/tests/script/lua4/";

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Scripts are named as the engine names them, relative; the loader finds them in the corpus.
bool CorpusLoader(const char* name, std::string& contents)
{
    std::string path = kCorpus + name;
    if (!std::filesystem::is_regular_file(path))
        return false;
    contents = ReadText(path);
    return true;
}

std::vector<std::string> CorpusScripts()
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(kCorpus))
        if (e.path().extension() == ".lua")
            names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class Lua4Corpus : public Lua4Test, public ::testing::WithParamInterface<std::string> { };

TEST_P(Lua4Corpus, PrintsTheExpectedOutput)
{
    Lua4SetFileLoader(CorpusLoader);
    std::string script = GetParam() + ".lua";
    EXPECT_EQ(lua_dofile(L, script.c_str()), 0) << Console();
    EXPECT_EQ(Console(), ReadText(kCorpus + GetParam() + ".out"));
}

INSTANTIATE_TEST_SUITE_P(Scripts, Lua4Corpus, ::testing::ValuesIn(CorpusScripts()),
    [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
