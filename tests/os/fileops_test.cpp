// Searching, renaming over and deleting files the Windows way; the keyboard's language.
#include "kit/archive_writer.h"
#include "os/dxstandin.h"
#include "os/fileops.h"
#include "os/fs.h"
#include "os/kernel.h"
#include "os/user.h"

#include <cstdlib>
#include <fstream>
#include <vector>
#include <gtest/gtest.h>
#include <string>

namespace {

// A file that cannot be opened reads as an empty string, so a missing file shows up as a mismatch
// with the expected text and not as an error of its own.
std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FileOps, FindRenameAndDeleteTheWindowsWay)
{
    kit::TempFolder temp;
    std::string folder = temp.Make("Users/Alice/x");
    // Cuts the two characters of "/x", which leaves the path of the Alice folder itself.
    folder = folder.substr(0, folder.size() - 2);
    std::ofstream(folder + "/save.000") << "zero";
    std::ofstream(folder + "/Save.001") << "un";
    // The case of both folders differs from what is on disk and the separators are backslashes, so
    // each lookup below has to fold both before it reaches a file.
    std::string windows = temp.Path() + "\\USERS\\alice\\";

    struct Case {
        const char* pattern;
        // A "*" stands for a match of either name: "save.00?" fits both files, and the order in
        // which a search yields them is not fixed here.
        const char* first; // null: nothing found
    } cases[] = {
        { "Save.000", "save.000" },
        { "SAVE.001", "Save.001" },
        { "Save.002", nullptr },
        { "save.00?", "*" },
        { "*.001", "Save.001" },
        { "*.tmp", nullptr },
        { "..\\Alice\\Save.000", "save.000" },
    };
    for (const Case& c : cases) {
        WIN32_FIND_DATAA data;
        HANDLE search = FindFirstFileA((windows + c.pattern).c_str(), &data);
        if (!c.first) {
            EXPECT_EQ(search, INVALID_HANDLE_VALUE) << c.pattern;
            continue;
        }
        // Must stop the test on failure, since the search data and FindClose below need a real
        // handle.
        ASSERT_NE(search, INVALID_HANDLE_VALUE) << c.pattern;
        if (std::string(c.first) != "*") {
            EXPECT_STREQ(data.cFileName, c.first) << c.pattern;
        }
        EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
        EXPECT_TRUE(FindClose(search));
    }
    WIN32_FIND_DATAA data;
    EXPECT_EQ(FindFirstFileA((temp.Path() + "\\Nobody\\Save.000").c_str(), &data), INVALID_HANDLE_VALUE);

    // Renaming over an existing file only when asked to.
    EXPECT_FALSE(MoveFileExA((windows + "SAVE.001").c_str(), (windows + "SAVE.000").c_str(), 0));
    // Relies on the refused move before it having left both files in place. Afterwards the content
    // is found under the target's spelling on disk, "save.000", not under the one asked for.
    EXPECT_TRUE(MoveFileExA((windows + "SAVE.001").c_str(), (windows + "SAVE.000").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(Contents(folder + "/save.000"), "un");
    // The source was moved away just above, so the replace flag cannot help.
    EXPECT_FALSE(MoveFileExA((windows + "Save.001").c_str(), (windows + "Save.003").c_str(), MOVEFILE_REPLACE_EXISTING));

    EXPECT_TRUE(DeleteFileA((windows + "SAVE.000").c_str()));
    EXPECT_FALSE(DeleteFileA((windows + "SAVE.000").c_str()));
    // The path names a folder, which DeleteFileA refuses.
    EXPECT_FALSE(DeleteFileA(windows.c_str()));
}

// Runs the replacement against one target, whose content carries over from step to step. The
// succeeding case therefore has to come last in each loop: the failing ones before it expect the
// earlier content to be still there.
TEST(FileOps, AReplacedFileIsWholeOrUntouched)
{
    kit::TempFolder temp;
    std::string target = temp.Path() + "/Save.001";
    std::ofstream(target) << "old";
    std::string windows = temp.Path() + "\\SAVE.001";
    struct Case {
        int64_t failAfter;
        const char* failing; // a step failed by name
        bool replaced;
    } cases[] = {
        { 5, nullptr, false }, // "ne" then "new!": six bytes in all
        { -1, "fileops::Sync", false },
        { -1, "fileops::Rename", false },
        { -1, "fileops::Write", false },
        { 6, nullptr, true },
    };
    for (const Case& c : cases) {
        OsWriteFaults faults;
        faults.failAfterBytes = c.failAfter;
        OsSetWriteFaults(faults);
        // Clears the step failed by the previous case, as otherwise it would fail in this one too.
        dxstandin::Reset();
        if (c.failing)
            dxstandin::FailCall(c.failing, E_FAIL);
        OsReplaceFile file;
        ASSERT_TRUE(OsBeginReplace(windows.c_str(), file));
        EXPECT_EQ(file.temporary, target + ".part");
        fputs("ne", file.stream);
        // The seek makes the stream write out "ne" before going back, so those two bytes count
        // towards the limit although "new!" then covers them: 2 + 4 = 6, which a limit of 5 stops
        // and a limit of 6 lets through.
        fseek(file.stream, 0, SEEK_SET);
        fputs("new", file.stream);
        fputs("!", file.stream);
        // The results of the writes above are not looked at; a write that failed has to surface
        // here.
        EXPECT_EQ(OsCommitReplace(file), c.replaced) << c.failAfter;
        EXPECT_EQ(Contents(target), c.replaced ? "new!" : "old");
        EXPECT_FALSE(std::ifstream(target + ".part").good());
    }
    // Lifts the byte limit, so that the refusal below comes from the named step alone.
    OsSetWriteFaults(OsWriteFaults());
    dxstandin::FailCall("fileops::BeginReplace", E_FAIL);
    OsReplaceFile refused;
    EXPECT_FALSE(OsBeginReplace(windows.c_str(), refused));
    EXPECT_EQ(refused.stream, nullptr);
    EXPECT_EQ(Contents(target), "new!");
    dxstandin::Reset();

    // A write larger than the stream's buffer that fails is counted as failed,
    // and the stream reads nothing past what it was given.
    for (int64_t failAfter : { int64_t(0), int64_t(5000), int64_t(20000), int64_t(70000) }) {
        OsWriteFaults faults;
        faults.failAfterBytes = failAfter;
        OsSetWriteFaults(faults);
        std::vector<char> big(1 << 16, 'x');
        OsReplaceFile file;
        ASSERT_TRUE(OsBeginReplace(windows.c_str(), file));
        const bool whole = fwrite("SAV", 1, 3, file.stream) == 3 &&
            fwrite(big.data(), 1, big.size(), file.stream) == big.size() && fflush(file.stream) == 0;
        // The whole output is 65536 + 3 = 65539 bytes, so of the four limits just 70000 lets it
        // through.
        EXPECT_EQ(whole, failAfter > int64_t(big.size() + 3)) << failAfter;
        EXPECT_EQ(OsCommitReplace(file), whole) << failAfter;
        // The 4 is the length of "new!", left by the cases above and kept until a commit succeeds.
        EXPECT_EQ(Contents(target).size(), whole ? big.size() + 3 : 4) << failAfter;
    }
    OsSetWriteFaults(OsWriteFaults());

    // A writer that closed the stream itself.
    OsReplaceFile file;
    ASSERT_TRUE(OsBeginReplace(windows.c_str(), file));
    fclose(file.stream);
    // The stream is already closed here, yet the temporary file must still be removed.
    OsAbortReplace(file);
    EXPECT_FALSE(std::ifstream(target + ".part").good());
    EXPECT_FALSE(OsBeginReplace((temp.Path() + "\\Nobody\\Save.001").c_str(), file));
}

TEST(FileOps, TheKeyboardLanguageFollowsTheHost)
{
    const char* names[] = { "LC_ALL", "LC_MESSAGES", "LANG" };
    std::string saved[3];
    // Tells a variable that was unset from one that was set but empty, so that each can be put
    // back as it was.
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* value = getenv(names[i]);
        had[i] = value != nullptr;
        saved[i] = value ? value : "";
        unsetenv(names[i]);
    }
    // A language id holds the primary language in its low ten bits and the variant above them:
    // 0x0c0c is 3 << 10 plus 0x0c, French as used in Canada. LC_ALL wins over LANG, and "C" or no
    // setting at all gives US English.
    struct Case {
        const char* all;
        const char* lang;
        WORD id;
    } cases[] = {
        { nullptr, "fr_FR.UTF-8", 0x040c },
        { nullptr, "fr_CA.UTF-8", 0x0c0c },
        { nullptr, "fr_MC", 0x180c },
        { nullptr, "en_US.UTF-8", 0x0409 },
        { "de_DE.UTF-8", "fr_FR.UTF-8", 0x0407 },
        { nullptr, "C", 0x0409 },
        { nullptr, nullptr, 0x0409 },
    };
    for (const Case& c : cases) {
        c.all ? setenv("LC_ALL", c.all, 1) : unsetenv("LC_ALL");
        c.lang ? setenv("LANG", c.lang, 1) : unsetenv("LANG");
        // The handle carries the id twice, in its low and its high 16 bits, hence the two checks.
        uintptr_t layout = reinterpret_cast<uintptr_t>(GetKeyboardLayout(0));
        EXPECT_EQ(layout & 0xFFFF, c.id) << (c.lang ? c.lang : "none");
        EXPECT_EQ(layout >> 16, c.id);
    }
    // Neither variable is set after the last case, which gave 0x0409, so this answer can only come
    // from the language set here.
    OsSetKeyboardLanguage(0x0c0c);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetKeyboardLayout(0)) & 0xFFFF, 0x0c0cu);
    OsSetKeyboardLanguage(0);
    for (int i = 0; i < 3; ++i)
        had[i] ? setenv(names[i], saved[i].c_str(), 1) : unsetenv(names[i]);
}

TEST(FileOps, TheLocalTimeComesFromTheTimeSource)
{
    SYSTEMTIME now {};
    GetLocalTime(&now);
    // The clock's value cannot be known in advance, so only plausible ranges are checked.
    EXPECT_GE(now.wYear, 2024);
    EXPECT_GE(now.wMonth, 1);
    EXPECT_LE(now.wMonth, 12);
}

} // namespace
