// The engine's texts are bytes of the program's code page (the log turns them
// into UTF-8): a letter beyond ASCII in a string or character literal of engine
// code is written as an escape ("cr\xE9" "ation"), never as the source file's own
// UTF-8 bytes, which would reach the log encoded twice. Every folder of the layer
// table (cmake/layers.txt) is read; comments may hold any text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// "file:line" of every literal byte at or above 0x80.
std::vector<std::string> LiteralBytesBeyondAscii(const std::string& text, const std::string& name)
{
    std::vector<std::string> found;
    enum class State { Code, LineComment, BlockComment, String, Character } state = State::Code;
    int line = 1;
    auto report = [&](int at) { found.push_back(name + ":" + std::to_string(at)); };
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '\n')
            ++line;
        switch (state) {
        case State::Code:
            if (c == '/' && next == '/') {
                state = State::LineComment;
                ++i;
            } else if (c == '/' && next == '*') {
                state = State::BlockComment;
                ++i;
            } else if (c == 'R' && next == '"' && (i == 0 || !(isalnum(text[i - 1]) || text[i - 1] == '_')
                                                      || text[i - 1] == '8' || text[i - 1] == 'u'
                                                      || text[i - 1] == 'U' || text[i - 1] == 'L')) {
                // A raw string: R"delimiter( ... )delimiter".
                size_t open = text.find('(', i + 2);
                if (open == std::string::npos)
                    return found;
                const std::string end = ")" + text.substr(i + 2, open - i - 2) + "\"";
                size_t close = text.find(end, open + 1);
                if (close == std::string::npos)
                    close = text.size();
                for (size_t k = open + 1; k < close; ++k) {
                    if (text[k] == '\n')
                        ++line;
                    else if (static_cast<unsigned char>(text[k]) >= 0x80)
                        report(line);
                }
                i = close + end.size() - 1;
            } else if (c == '"') {
                state = State::String;
            } else if (c == '\'') {
                // A digit separator (1'000) is no character literal.
                const bool separator = i > 0 && isxdigit(static_cast<unsigned char>(text[i - 1]))
                    && isxdigit(static_cast<unsigned char>(next));
                if (!separator)
                    state = State::Character;
            }
            break;
        case State::LineComment:
            if (c == '\n')
                state = State::Code;
            break;
        case State::BlockComment:
            if (c == '*' && next == '/') {
                state = State::Code;
                ++i;
            }
            break;
        case State::String:
        case State::Character:
            if (c == '\\') {
                if (next == '\n')
                    ++line;
                ++i;
            } else if ((state == State::String && c == '"') || (state == State::Character && c == '\'')
                || c == '\n') {
                state = State::Code;
            } else if (c >= 0x80) {
                report(line);
            }
            break;
        }
    }
    return found;
}

// The folders of the layer table's rows.
std::set<std::string> EngineFolders(const fs::path& root)
{
    std::set<std::string> folders;
    std::ifstream table(root / "cmake" / "layers.txt");
    std::string row;
    while (std::getline(table, row)) {
        if (row.empty() || row[0] == '#' || isspace(static_cast<unsigned char>(row[0])))
            continue;
        std::string first = row.substr(0, row.find_first_of(" \t"));
        folders.insert(first.substr(0, first.find('/')));
    }
    return folders;
}

TEST(EngineTexts, TheLexerFindsLiteralBytesOnly)
{
    const std::string source = "// caf\xC3\xA9\n"
                               "/* na\xC3\xAFve */ int n = 1'000;\n"
                               "const char* a = \"cr\\xE9\" \"ation\";\n"
                               "const char* b = \"cr\xC3\xA9" "ation\";\n"
                               "char c = '\xC3';\n"
                               "const char* d = R\"x(\n\xC3\xA9)x\";\n";
    EXPECT_EQ(LiteralBytesBeyondAscii(source, "f"),
        (std::vector<std::string> { "f:4", "f:4", "f:5", "f:7", "f:7" }));
}

TEST(EngineTexts, EngineStringLiteralsAreCodePageEscapes)
{
    const fs::path root = MORVANE_SOURCE_DIR;
    const std::set<std::string> folders = EngineFolders(root);
    ASSERT_GT(folders.size(), 5u);
    std::vector<std::string> found;
    size_t files = 0;
    for (const std::string& folder : folders) {
        if (!fs::is_directory(root / folder))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file()
                || (extension != ".cpp" && extension != ".h" && extension != ".c" && extension != ".inl"))
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const auto bytes = LiteralBytesBeyondAscii(text, fs::relative(entry.path(), root).string());
            found.insert(found.end(), bytes.begin(), bytes.end());
            ++files;
        }
    }
    EXPECT_GT(files, 100u);
    std::ostringstream list;
    for (const std::string& place : found)
        list << place << "\n";
    EXPECT_TRUE(found.empty()) << "non-ASCII bytes in string literals (write them as \\x escapes):\n"
                               << list.str();
}

} // namespace
