#include "os/profile.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("morvane_profile_" + std::to_string(getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_path = (m_folder / "config.ini").string();
    }
    void TearDown() override { fs::remove_all(m_folder); }

    void WriteFile(const std::string& text) { std::ofstream(m_path, std::ios::binary) << text; }
    std::string ReadFile()
    {
        std::ifstream in(m_path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string Get(const char* section, const char* key, const char* fallback = "(none)", DWORD size = 256)
    {
        std::string buffer(size ? size : 1, '#');
        DWORD n = GetPrivateProfileStringA(section, key, fallback, buffer.data(), size, m_path.c_str());
        m_lastResult = n;
        return std::string(buffer.data(), n);
    }
    // A list result: names separated by '|'.
    std::string List(const char* section, DWORD size = 256)
    {
        std::string buffer(size, '#');
        DWORD n = GetPrivateProfileStringA(section, nullptr, "", buffer.data(), size, m_path.c_str());
        m_lastResult = n;
        EXPECT_EQ(buffer[n], '\0');
        std::string list(buffer.data(), n);
        for (char& c : list) {
            if (c == '\0')
                c = '|';
        }
        return list;
    }

    fs::path m_folder;
    std::string m_path;
    DWORD m_lastResult = 0;
};

const char* const kSample = "; the program's settings\r\n"
                            "[OPTION]\r\n"
                            "DVDMODE=0\r\n"
                            "  Log = 1  \r\n"
                            ";LOC=3\r\n"
                            "Title=\"  quoted  \"\r\n"
                            "Path='C:\\Games'\r\n"
                            "Half=\"open\r\n"
                            "Empty=\r\n"
                            "NoValue\r\n"
                            "Inline=a ; not a comment\r\n"
                            "\r\n"
                            "[ install ]\r\n"
                            "PATH=..\\Datas\r\n"
                            "[Option]\r\n"
                            "DVDMODE=9\r\n"
                            "Extra=1";

TEST_F(ProfileTest, ReadsValues)
{
    WriteFile(kSample);
    struct Case {
        const char *section, *key, *value;
    };
    const Case cases[] = {
        { "OPTION", "DVDMODE", "0" }, // the first section of that name wins
        { "option", "log", "1" },
        { "OPTION", "LOC", "(none)" },
        { "OPTION", "Title", "  quoted  " },
        { "OPTION", "Path", "C:\\Games" },
        { "OPTION", "Half", "\"open" },
        { "OPTION", "Empty", "" },
        { "OPTION", "NoValue", "(none)" },
        { "OPTION", "Inline", "a ; not a comment" },
        { "INSTALL", "path", "..\\Datas" },
        { "OPTION", "Extra", "(none)" },
        { "OPTION", "Missing", "(none)" },
        { "Nowhere", "DVDMODE", "(none)" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Get(c.section, c.key), c.value) << c.section << "/" << c.key;
}

TEST_F(ProfileTest, DefaultLosesTrailingBlanksAndMissingFileReadsEmpty)
{
    EXPECT_EQ(Get("OPTION", "LOG", "0  "), "0");
    EXPECT_EQ(Get("OPTION", "LOG", nullptr), "");
    EXPECT_EQ(List(nullptr), "");
    EXPECT_FALSE(fs::exists(m_path));
}

TEST_F(ProfileTest, ValueIsCutToTheBuffer)
{
    WriteFile("[A]\nk=abcdef\n");
    EXPECT_EQ(Get("A", "k", "", 4), "abc");
    EXPECT_EQ(m_lastResult, 3u);
    EXPECT_EQ(Get("A", "k", "", 7), "abcdef");
    EXPECT_EQ(Get("A", "k", "", 0), "");
}

TEST_F(ProfileTest, ListsSectionsAndKeys)
{
    WriteFile(kSample);
    EXPECT_EQ(List(nullptr), "OPTION|install|Option|");
    EXPECT_EQ(List("Install"), "PATH|");
    EXPECT_EQ(List("Nowhere"), "");
    // Cut: the last name is cut and the list ends with two terminators.
    EXPECT_EQ(List(nullptr, 10), "OPTION|i");
    EXPECT_EQ(m_lastResult, 8u);
}

TEST_F(ProfileTest, ReadsNumbers)
{
    WriteFile("[N]\na=42\nb=-7\nc=12abc\nd=abc\ne=\nf= +5 \n");
    const char* path = m_path.c_str();
    EXPECT_EQ(GetPrivateProfileIntA("N", "a", 9, path), 42u);
    EXPECT_EQ(int(GetPrivateProfileIntA("N", "b", 9, path)), -7);
    EXPECT_EQ(GetPrivateProfileIntA("N", "c", 9, path), 12u);
    EXPECT_EQ(GetPrivateProfileIntA("N", "d", 9, path), 0u);
    EXPECT_EQ(GetPrivateProfileIntA("N", "e", 9, path), 9u);
    EXPECT_EQ(GetPrivateProfileIntA("N", "f", 9, path), 5u);
    EXPECT_EQ(GetPrivateProfileIntA("N", "missing", 9, path), 9u);
    EXPECT_EQ(GetPrivateProfileIntA("N", "a", 9, (m_folder / "none.ini").c_str()), 9u);
}

TEST_F(ProfileTest, WritesKeepTheRestOfTheFile)
{
    WriteFile(kSample);
    ASSERT_TRUE(WritePrivateProfileStringA("option", "LOG", "0", m_path.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("OPTION", "nChapitre", "3", m_path.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("INSTALL", "LANGUAGE", "2", m_path.c_str()));
    std::string expected = kSample;
    expected.replace(expected.find("  Log = 1  "), 11, "Log=0");
    expected.replace(expected.find("Inline=a ; not a comment\r\n") + 26, 0, "nChapitre=3\r\n");
    expected.replace(expected.find("PATH=..\\Datas\r\n") + 15, 0, "LANGUAGE=2\r\n");
    EXPECT_EQ(ReadFile(), expected);
    EXPECT_EQ(Get("OPTION", "nchapitre"), "3");
}

TEST_F(ProfileTest, NewSectionGoesAtTheEndInTheFileStyle)
{
    WriteFile("[A]\nk=1");
    ASSERT_TRUE(WritePrivateProfileStringA("B", "x", "y z", m_path.c_str()));
    EXPECT_EQ(ReadFile(), "[A]\nk=1\n\n[B]\nx=y z\n");
    ASSERT_TRUE(WritePrivateProfileStringA("A", "k2", "2", m_path.c_str()));
    EXPECT_EQ(ReadFile(), "[A]\nk=1\nk2=2\n\n[B]\nx=y z\n");
}

TEST_F(ProfileTest, NewFileIsCreated)
{
    ASSERT_TRUE(WritePrivateProfileStringA("OPTIONS", "sName", "Joueur", m_path.c_str()));
    EXPECT_EQ(ReadFile(), "[OPTIONS]\r\nsName=Joueur\r\n");
}

TEST_F(ProfileTest, RemovesKeysAndSections)
{
    WriteFile("[A]\na=1\nb=2\n[B]\nc=3\n[C]\nd=4\n");
    ASSERT_TRUE(WritePrivateProfileStringA("a", "A", nullptr, m_path.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("b", nullptr, nullptr, m_path.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("none", nullptr, nullptr, m_path.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("A", "none", nullptr, m_path.c_str()));
    EXPECT_EQ(ReadFile(), "[A]\nb=2\n[C]\nd=4\n");
}

TEST_F(ProfileTest, BackslashesInThePathAndUnwritableFiles)
{
    std::string windowsPath = m_folder.string() + "\\config.ini";
    ASSERT_TRUE(WritePrivateProfileStringA("A", "k", "v", windowsPath.c_str()));
    EXPECT_EQ(Get("A", "k"), "v");
    std::string bad = (m_folder / "missing" / "x.ini").string();
    EXPECT_FALSE(WritePrivateProfileStringA("A", "k", "v", bad.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "k", "v", m_path.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("A", "k", "v", nullptr));
}



// Whole numbers are read the way the system reads them: blanks kept by quotes
// are skipped, and a "0x", "0o" or "0b" prefix changes the base.
TEST(Profile, NumbersInEveryBaseTheSystemReads)
{
    fs::path folder = fs::temp_directory_path() / ("morvane_profile_numbers_" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::string path = (folder / "numbers.ini").string();
    std::ofstream(path, std::ios::binary) << "[N]\r\n"
                                             "quoted=\"  17\"\r\n"
                                             "hex=0x1F\r\n"
                                             "upperhex=0x1f2G\r\n"
                                             "neghex=-0x10\r\n"
                                             "octal=0o17\r\n"
                                             "binary=0b101\r\n"
                                             "bigx=0X10\r\n"
                                             "prefixonly=0x\r\n"
                                             "decimal=019\r\n"
                                             "tab=\"\t-3\"\r\n";
    struct Case {
        const char* key;
        int value;
    };
    const Case cases[] = {
        { "quoted", 17 },
        { "hex", 31 },
        { "upperhex", 0x1F2 },
        { "neghex", -16 },
        { "octal", 15 },
        { "binary", 5 },
        { "bigx", 0 }, // the prefix is lower case only
        { "prefixonly", 0 },
        { "decimal", 19 },
        { "tab", -3 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(GetPrivateProfileIntA("N", c.key, 99, path.c_str())), c.value) << c.key;
    fs::remove_all(folder);
}

} // namespace

namespace {

std::vector<std::string> g_defaults;

void RecordDefault(LPCSTR, LPCSTR section, LPCSTR key, LPCSTR value, const char* why)
{
    g_defaults.push_back(std::string(section) + "/" + key + "=" + value + " (" + why + ")");
}

} // namespace

// A file that cannot be read gives the defaults, and the hook hears of each;
// a write does not replace a file that is there but cannot be read.
TEST_F(ProfileTest, DefaultsOfAFileThatCannotBeReadAreReported)
{
    struct Case {
        const char* what;
        void (*make)(const std::string& path);
        const char* why; // "" when the file reads
        bool writable;
    } cases[] = {
        { "readable, key missing", [](const std::string& p) { std::ofstream(p) << "[OPTION]\nX=1\n"; }, "", true },
        { "missing", [](const std::string&) {}, "missing", true },
        { "a folder", [](const std::string& p) { fs::create_directory(p); }, "a folder", false },
        { "a link to itself", [](const std::string& p) { fs::create_symlink("config.ini", p); },
            "Too many levels of symbolic links", false },
    };
    OsSetProfileDefaultHook(RecordDefault);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_path);
        c.make(m_path);
        g_defaults.clear();
        EXPECT_EQ(Get("OPTION", "LOG", "0"), "0");
        EXPECT_EQ(GetPrivateProfileIntA("OPTION", "bScreenResolution", 2, m_path.c_str()), 2u);
        Get("OPTION", nullptr); // a list is not a value
        if (!*c.why) {
            EXPECT_TRUE(g_defaults.empty());
        } else {
            EXPECT_EQ(g_defaults, (std::vector<std::string> { std::string("OPTION/LOG=0 (") + c.why + ")",
                                      std::string("OPTION/bScreenResolution=2 (") + c.why + ")" }));
        }
        EXPECT_EQ(WritePrivateProfileStringA("OPTION", "LOG", "1", m_path.c_str()), c.writable ? TRUE : FALSE);
        if (std::string(c.what) == "a folder") {
            EXPECT_TRUE(fs::is_directory(m_path));
        }
        if (std::string(c.what) == "a link to itself") {
            EXPECT_TRUE(fs::is_symlink(m_path));
        }
    }
    OsSetProfileDefaultHook(nullptr);
    fs::remove_all(m_path);
}
