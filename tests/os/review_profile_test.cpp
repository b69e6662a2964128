#include "os/profile.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Whole numbers are read the way the system reads them: blanks kept by quotes
// are skipped, and a "0x", "0o" or "0b" prefix changes the base.
TEST(ReviewProfileTest, NumbersInEveryBaseTheSystemReads)
{
    fs::path folder = fs::temp_directory_path() / ("morvane_review_profile_" + std::to_string(getpid()));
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
