/*
 * Checks the file side of the Windows layer on a POSIX host, along with its critical sections and
 * message boxes. The file tests mostly build a small tree in a temporary folder, then ask for it
 * with other case and separators and compare what was found or read. Text-mode reading is held
 * against a table of edge cases and against a simple translation written in the test. The drive
 * table and the message box settings outlast a single call, so the tests that change them put them
 * back before they end.
 */
#include "kit/archive_writer.h"
#include "kit/fifo_partner.h"
#include "os/fs.h"
#include "os/hostfiles.h"
#include "os/msgbox.h"
#include "os/sync.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

TEST(SplitPath, SplitsAsTheRuntimeDoes)
{
    struct Case {
        const char* path;
        const char* drive;
        const char* dir;
        const char* fname;
        const char* ext;
    };
    // The drive keeps its colon, the folder its last separator and the extension its dot, so the
    // four parts joined give the path again. Only the last dot after the last separator starts an
    // extension: "archive.tar.gz" splits before ".gz", while the dot in "folder.d\\name" belongs
    // to the folder.
    const Case cases[] = {
        { "C:\\Games\\Datas\\Scp\\Global.scp", "C:", "\\Games\\Datas\\Scp\\", "Global", ".scp" },
        { "Spr/I_Loupe.spr", "", "Spr/", "I_Loupe", ".spr" },
        { "archive.tar.gz", "", "", "archive.tar", ".gz" },
        { "folder.d\\name", "", "folder.d\\", "name", "" },
        { "E:name.", "E:", "", "name", "." },
        { "Scp\\", "", "Scp\\", "", "" },
        { "", "", "", "", "" },
    };
    for (const Case& c : cases) {
        char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
        _splitpath(c.path, drive, dir, fname, ext);
        EXPECT_STREQ(drive, c.drive) << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(fname, c.fname) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
    }
    std::string longName(400, 'x');
    char fname[_MAX_FNAME];
    // Parts passed as null are skipped. The 400 characters are cut to fit the buffer, with one
    // place kept for the terminator.
    _splitpath(longName.c_str(), nullptr, nullptr, fname, nullptr);
    EXPECT_EQ(strlen(fname), size_t(_MAX_FNAME - 1));
}

TEST(TextMode, TranslatesLineEndsWithinItsLimit)
{
    struct Case {
        std::string raw;
        // The count bounds the characters delivered, the limit bounds the raw bytes taken from the
        // file; a CR LF pair costs one of the first and two of the second.
        size_t count, limit;
        std::string delivered;
        size_t used;
    };
    // With "\r\n\r\n" and a count of 1, one "\n" is delivered and 2 bytes are used. With "ab\r\n"
    // and a limit of 3 the LF lies outside, so the CR is delivered as it is. A Ctrl-Z ends the
    // text and is not counted as used.
    const Case cases[] = {
        { "a\r\nb", 10, 4, "a\nb", 4 },
        { "a\rb", 10, 3, "a\rb", 3 },
        { "ab\x1A"
          "cd",
            10, 5, "ab", 2 },
        { "ab\r", 10, 3, "ab\r", 3 },
        { "ab\r\n", 10, 3, "ab\r", 3 },
        { "\r\n\r\n", 1, 4, "\n", 2 },
        { "abcdef", 3, 6, "abc", 3 },
        { "", 5, 0, "", 0 },
    };
    kit::TempFolder temp;
    for (const Case& c : cases) {
        std::string p = temp.Make("t.txt");
        // The added LF lies beyond each case's limit. It catches a reader that looks past the
        // limit: for "ab\r" it would see a pair and fold it.
        kit::WriteHostFile(p, c.raw + "\n");
        FILE* f = fopen(p.c_str(), "rb");
        char buf[32] = {};
        // No case expects 99, so a count that is never written fails the comparison.
        size_t used = 99;
        size_t got = ReadTextMode(f, buf, c.count, c.limit, &used);
        EXPECT_EQ(std::string(buf, got), c.delivered) << c.raw;
        EXPECT_EQ(used, c.used) << c.raw;
        // The file position has to agree with the bytes reported as used, even if the reader took
        // in more at once, because the next read starts from there.
        EXPECT_EQ(ftell(f), long(c.used)) << c.raw;
        fclose(f);
    }
}

// Long text (lines of every length, CR LF, lone CRs and LFs, a Ctrl-Z or not)
// read in pieces of several sizes gives what a byte-at-a-time translation gives.
TEST(TextMode, LongTextAsByteByByte)
{
    kit::TempFolder temp;
    // A fixed seed gives the same text on each run, so a failure can be repeated.
    uint32_t seed = 7;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int variant = 0; variant < 4; ++variant) {
        std::string raw;
        while (raw.size() < 20000) {
            // Variant 3 has lines of 0 to 3 letters, which crowds the line ends together; the
            // others run up to 89 letters.
            size_t length = next(variant == 3 ? 4 : 90);
            for (size_t k = 0; k < length; ++k)
                raw += char('a' + next(26));
            uint32_t end = next(8);
            // Five in eight line ends are CR LF. The "\r\r\n" form puts a lone CR right before a
            // pair, where only the second CR may be folded.
            raw += end < 5 ? "\r\n" : end == 5 ? "\r" : end == 6 ? "\n" : "\r\r\n";
        }
        // The text has at least 20000 bytes, so index 15000 exists. It lies past the limit of
        // 12345, so the Ctrl-Z matters only when the whole text is read.
        if (variant == 1)
            raw[15000] = 0x1A;
        std::string p = temp.Make("long.txt");
        kit::WriteHostFile(p, raw);
        for (size_t limit : { raw.size(), size_t(12345) }) {
            // The different sizes make the pieces end at different places, a piece of 1 after each
            // single character, so pairs also fall on the edge of a piece.
            for (size_t piece : { size_t(1), size_t(15), size_t(4096), size_t(5000), size_t(40000) }) {
                // byte at a time
                std::string expected;
                size_t used = 0;
                for (size_t at = 0; at < limit && raw[at] != 0x1A;) {
                    // A CR is folded only if its LF is also within the limit, the same rule the
                    // reader follows.
                    bool pair = raw[at] == '\r' && at + 1 < limit && raw[at + 1] == '\n';
                    expected += pair ? '\n' : raw[at];
                    at += pair ? 2 : 1;
                    used = at;
                }
                FILE* f = fopen(p.c_str(), "rb");
                std::string got;
                std::vector<char> buf(piece);
                size_t total = 0;
                for (;;) {
                    size_t rawUsed = 0;
                    // The limit counts raw bytes, so what is left of it comes from the bytes used
                    // and not from the characters delivered.
                    size_t n = ReadTextMode(f, buf.data(), piece, limit - total, &rawUsed);
                    got.append(buf.data(), n);
                    total += rawUsed;
                    // A short piece marks the end. If the text ends exactly with a full piece, one
                    // more call returns nothing and ends the loop.
                    if (n < piece)
                        break;
                }
                EXPECT_EQ(got, expected) << variant << " " << limit << " " << piece;
                EXPECT_EQ(total, used) << variant << " " << limit << " " << piece;
                fclose(f);
            }
        }
    }
}

TEST(WindowsNames, ContainedNames)
{
    struct Case {
        const char* name;
        bool contained;
    };
    // A ".." part is refused wherever it stands, even in "Scp/../x", which would stay inside the
    // folder. "..b" is an ordinary name and "." is harmless. A leading separator or a colon is
    // refused as well, which covers "C:x", a path relative to a drive's current folder.
    const Case cases[] = {
        { "Scp\\Global.scp", true },
        { "Spr/I_Loupe.spr", true },
        { "a\\..b\\c", true },
        { ".\\Scp\\x", true },
        { "..\\x", false },
        { "Scp\\..\\..\\x", false },
        { "Scp/../x", false },
        { "\\Windows\\x", false },
        { "/etc/passwd", false },
        { "C:\\x", false },
        { "C:x", false },
        { "a:b", false },
        { "x\\..", false },
        { nullptr, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsContainedName(c.name), c.contained) << (c.name ? c.name : "null");
}

TEST(WindowsNames, ResolveWithoutRegardToCase)
{
    kit::TempFolder temp;
    kit::WriteHostFile(temp.Make("Datas/LOC/FR/Scp/Global.scp"), "g");
    // Two names that differ only in case need a host file system that tells them apart.
    kit::WriteHostFile(temp.Make("Datas/CMN/a.txt"), "lower");
    kit::WriteHostFile(temp.Make("Datas/CMN/A.txt"), "upper");
    std::string root = temp.Path() + "/";
    std::string host;
    ASSERT_TRUE(ResolveWindowsPath((root + "datas\\loc\\fr\\SCP\\global.SCP").c_str(), host));
    EXPECT_EQ(host, temp.Path() + "/Datas/LOC/FR/Scp/Global.scp");
    ASSERT_TRUE(ResolveWindowsPath((root + "Datas/CMN/A.txt").c_str(), host)); // the exact spelling wins
    EXPECT_EQ(kit::ReadHostFile(host), kit::ToBytes("upper"));
    EXPECT_FALSE(ResolveWindowsPath((root + "Datas\\Nope\\x").c_str(), host));
    // With the last argument true the final name may be missing: the folders are still matched on
    // disk and the new name is kept as asked.
    ASSERT_TRUE(ResolveWindowsPath((root + "Datas\\CMN\\New.txt").c_str(), host, true));
    EXPECT_EQ(host, temp.Path() + "/Datas/CMN/New.txt");
    EXPECT_EQ(_access((root + "DATAS\\cmn\\a.TXT").c_str(), 0), 0);

    // a file made after the folder was listed is found too
    FILE* f = OpenWindowsFile((root + "datas\\cmn\\Later.TXT").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // Written straight to the host, after lookups in this folder have taken place, so an answer
    // based on an earlier listing would miss it.
    kit::WriteHostFile(temp.Path() + "/Datas/CMN/Fresh.bin", "fresh");
    FILE* g = OpenWindowsFile((root + "DATAS\\CMN\\FRESH.BIN").c_str(), "rb");
    ASSERT_NE(g, nullptr);
    fclose(g);
}

namespace {
// What a test opened, closed however the test ends (a failed assertion returns
// early): an end of a pipe left open would keep its partner waiting for good.
struct SFileCloser {
    // unique_ptr does not call its deleter for a null pointer, so fclose gets only files that
    // opened.
    void operator()(FILE* file) const { fclose(file); }
};
using SOpenedFile = std::unique_ptr<FILE, SFileCloser>;
// Owns a descriptor for one scope; a negative value means that nothing was opened and nothing is
// closed.
struct SOpenedFd {
    explicit SOpenedFd(int opened)
        : fd(opened)
    {
    }
    ~SOpenedFd()
    {
        if (fd >= 0)
            close(fd);
    }
    // A copy would close the same number twice, the second time perhaps after it had been given to
    // another file.
    SOpenedFd(const SOpenedFd&) = delete;
    SOpenedFd& operator=(const SOpenedFd&) = delete;
    const int fd;
};
} // namespace

// Only a regular file opens, and nothing is waited for: a pipe's other end is held
// by a partner that would answer a plain open (handing "pipe" over), and a writer
// partner of the pipe "In" sees nothing written. What opened by mistake is closed
// before the partners stop, so that a fault fails the test and no more.
TEST(WindowsNames, OnlyARegularFileOpensAndNoPartnerThreadIsWaitedFor)
{
    kit::TempFolder temp;
    kit::WriteHostFile(temp.Make("Saves/File"), "file");
    temp.Make("Saves/Folder/x");
    ASSERT_EQ(mkfifo((temp.Path() + "/Saves/Pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((temp.Path() + "/Saves/In").c_str(), 0600), 0);
    kit::FifoPartner writer(temp.Path() + "/Saves/Pipe", kit::ToBytes("pipe"));
    kit::FifoPartner reader(temp.Path() + "/Saves/In", {});
    const std::string root = temp.Path() + "/saves\\";
    const struct {
        const char* name;
        bool opens;
        bool notRegular;
    } cases[] = { { "FILE", true, false }, { "folder", false, true }, { "pipe", false, true }, { "none", false, false },
        { "/dev/zero", false, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.name[0] == '/' ? c.name : root + c.name;
        // Starts as the opposite of the expected answer, so the call has to write it in each case,
        // including "none", where a missing file must not be reported as one of the wrong kind.
        bool notRegular = !c.notRegular;
        const SOpenedFile file(OpenWindowsRegularFile(path.c_str(), &notRegular));
        EXPECT_EQ(file != nullptr, c.opens);
        EXPECT_EQ(notRegular, c.notRegular);
        if (file) {
            // What opened is read as bytes: a pipe opened by mistake may fill the buffer.
            char text[8];
            const size_t got = fread(text, 1, sizeof text, file.get());
            EXPECT_EQ(std::string(text, got), "file");
        }
    }
    std::string host;
    ASSERT_TRUE(ResolveWindowsPath((root + "In").c_str(), host));
    {
        // Opening a pipe for writing and closing it again could wake the partner at the other end,
        // so the refusal is checked together with the partner's count below.
        const SOpenedFd in { OsOpenRegularFile(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC) };
        EXPECT_EQ(in.fd, -1);
    }
    reader.Stop();
    EXPECT_EQ(reader.Read(), 0u);
}

TEST(Drives, TableAnswersTypeLabelAndPaths)
{
    kit::TempFolder temp;
    kit::WriteHostFile(temp.Make("disc1/DATAS/cmn_cmn.bf"), "x");
    // The table is shared by the process, so drives left by other code would spoil the mask
    // checked below.
    ClearDrives();
    SetDrive('e', (temp.Path() + "/disc1").c_str(), "MIRASE3_CD1", DRIVE_CDROM);
    // This folder is never made, so F: is a drive without a disc: it counts among the drives but
    // has no volume to describe.
    SetDrive('F', (temp.Path() + "/empty-tray").c_str(), "MIRASE3_CD2", DRIVE_CDROM);
    // Bit 0 is A:, so E: is bit 4 and F: bit 5, 16 + 32 = 48.
    EXPECT_EQ(GetLogicalDrives(), (1u << 4) | (1u << 5));
    EXPECT_EQ(GetDriveTypeA("E:\\"), UINT(DRIVE_CDROM));
    EXPECT_EQ(GetDriveTypeA("G:\\"), UINT(DRIVE_NO_ROOT_DIR));
    char label[260];
    ASSERT_TRUE(GetVolumeInformationA("e:\\", label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_STREQ(label, "MIRASE3_CD1");
    EXPECT_FALSE(GetVolumeInformationA("F:\\", label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0));
    // The label has 11 characters and needs 12 bytes with its terminator, so 5 are refused.
    EXPECT_FALSE(GetVolumeInformationA("E:\\", label, 5, nullptr, nullptr, nullptr, nullptr, 0));
    std::string host;
    EXPECT_TRUE(ResolveWindowsPath("E:\\datas\\CMN_CMN.BF", host));
    EXPECT_FALSE(ResolveWindowsPath("G:\\datas\\cmn_cmn.bf", host)); // no such drive
    ClearDrives();
}

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads)
{
    CRITICAL_SECTION cs;
    ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 0));
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    // Starts true, so the false expected below has to come from the other thread.
    bool other = true;
    // The attempt needs a second thread because the owner may always enter again. Joining at once
    // makes the result readable here without further locking.
    std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
    EXPECT_FALSE(other);
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    // The section was entered twice and has now been left twice; after one leave it would still be
    // held. The thread leaves it again itself, since a section belongs to the thread that entered
    // it.
    std::thread([&] {
        other = TryEnterCriticalSection(&cs);
        if (other)
            LeaveCriticalSection(&cs);
    }).join();
    EXPECT_TRUE(other);
    DeleteCriticalSection(&cs);
}

TEST(MessageBox, AnsweredWithoutWaiting)
{
    // Static, because the sink is a plain function pointer and its lambda can capture nothing.
    static std::string line;
    SetMessageBoxSink([](const char* l) { line = l; });
    // Unattended, a box that can be cancelled is cancelled; the others get OK.
    EXPECT_EQ(MessageBoxA(nullptr, "Insert disc 2", "Game", MB_OKCANCEL | MB_ICONEXCLAMATION), IDCANCEL);
    EXPECT_EQ(line, "MessageBox [Game] Insert disc 2");
    EXPECT_EQ(MessageBoxA(nullptr, "Note", "Game", MB_OK | MB_ICONEXCLAMATION), IDOK);
    // A fixed answer takes the place of the unattended one: the same kind of box that was
    // cancelled above now gets OK.
    SetMessageBoxAnswer(IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "again", "Game", MB_OKCANCEL), IDOK);
    SetMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(MessageBoxA(nullptr, "again", "Game", MB_OKCANCEL), IDCANCEL);
    SetMessageBoxAnswer(0);
    SetMessageBoxHandler(
        [](const char*, const char* caption, UINT, void*) { return caption[0] == 'Q' ? IDCANCEL : IDOK; },
        nullptr);
    EXPECT_EQ(MessageBoxA(nullptr, "t", "Quit?", MB_OKCANCEL), IDCANCEL);
    // Taken off again, as they would otherwise serve the boxes of later tests in this process.
    SetMessageBoxHandler(nullptr, nullptr);
    SetMessageBoxSink(nullptr);
}
