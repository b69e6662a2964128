// The C runtime's folder search: one listing in name order, "*.*" for every
// name, and the error numbers of a search that finds nothing or cannot be one.
#include "kit/archive_writer.h"
#include "os/crtfind.h"

#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Every name a search lists, or the error number of its start.
std::vector<std::string> List(const std::string& pattern, int* error = nullptr)
{
    std::vector<std::string> names;
    _finddata_t data;
    errno = 0;
    intptr_t search = _findfirst(pattern.c_str(), &data);
    if (error)
        *error = search == -1 ? errno : 0;
    if (search == -1)
        return names;
    do
        names.push_back(data.name);
    while (_findnext(search, &data) == 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(_findclose(search), 0);
    return names;
}

TEST(CrtFind, ListsAFolderInNameOrderWithItsErrors)
{
    kit::TempFolder temp;
    const std::string folder = temp.Make("Users/Profile1/x");
    for (const char* name : { "Save.002", "save.000", "config.ini", "Save.001", "Notes" })
        std::ofstream(folder.substr(0, folder.size() - 1) + name) << name;
    const std::string windows = temp.Path() + "\\USERS\\profile1\\";
    using Names = std::vector<std::string>;
    const struct {
        std::string pattern;
        Names names;
        int error;
    } cases[] = {
        { windows + "*.*", { ".", "..", "config.ini", "Notes", "save.000", "Save.001", "Save.002" }, 0 },
        { windows + "*", { ".", "..", "config.ini", "Notes", "save.000", "Save.001", "Save.002" }, 0 },
        { windows + "SAVE.00?", { "save.000", "Save.001", "Save.002" }, 0 },
        { windows + "Save.001", { "Save.001" }, 0 },
        { windows + "*.tmp", {}, ENOENT },
        { temp.Path() + "\\Users\\Nobody\\*.*", {}, ENOENT },
        { "", {}, EINVAL },
        { windows, {}, EINVAL },
        { temp.Path() + "\\Users\\Pro*\\*.*", {}, EINVAL },
        { windows + "a|b", {}, EINVAL },
        { windows + std::string(300, 'a'), {}, EINVAL },
    };
    for (const auto& c : cases) {
        int error = -1;
        EXPECT_EQ(List(c.pattern, &error), c.names) << c.pattern;
        EXPECT_EQ(error, c.error) << c.pattern;
    }
    // The C runtime's numbers.
    EXPECT_EQ(ENOENT, 2);
    EXPECT_EQ(EINVAL, 22);
}

TEST(CrtFind, EntriesCarryTheirKindAndSizeAndBadHandlesAreRefused)
{
    kit::TempFolder temp;
    const std::string folder = temp.Make("Saves/x");
    std::ofstream(folder.substr(0, folder.size() - 1) + "Save.000") << "twelve bytes";
    temp.Make("Saves/Old/x");
    _finddata_t data;
    intptr_t search = _findfirst((temp.Path() + "\\Saves\\Save.000").c_str(), &data);
    ASSERT_NE(search, -1);
    EXPECT_STREQ(data.name, "Save.000");
    EXPECT_EQ(data.size, 12u);
    EXPECT_EQ(data.attrib & _A_SUBDIR, 0u);
    EXPECT_GT(data.time_write, 0);
    errno = 0;
    EXPECT_EQ(_findnext(search, &data), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(_findclose(search), 0);

    search = _findfirst((temp.Path() + "\\Saves\\old").c_str(), &data);
    ASSERT_NE(search, -1);
    EXPECT_EQ(data.attrib & _A_SUBDIR, _A_SUBDIR);
    EXPECT_EQ(_findclose(search), 0);

    // A closed search, or one never made, is no search.
    for (intptr_t bad : { search, intptr_t(-1), intptr_t(0) }) {
        errno = 0;
        EXPECT_EQ(_findnext(bad, &data), -1);
        EXPECT_EQ(errno, EINVAL);
        errno = 0;
        EXPECT_EQ(_findclose(bad), -1);
        EXPECT_EQ(errno, EINVAL);
    }
}

} // namespace
