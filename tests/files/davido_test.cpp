/*
 * Checks the archive manager from the outside: which headers and directories mount, how names are
 * looked up, and how reads, seeks, text mode, handles and error codes behave. The archives come
 * from the kit's writer, from bytes laid out by hand, or from a good archive with some bytes
 * spoiled. The usual path is to write the archive into a temporary folder, call Init and Mount,
 * open an entry for a handle and read through that. The last test leaves the manager out and
 * drives the LZSS file stream on a plain file.
 */
#include "files/Davido.h"
#include "files/LzssFileStream.h"
#include "kit/archive_writer.h"
#include "kit/hand_lzss.h"
#include "os/bytes.h"
#include "os/msgbox.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

using kit::Bytes;

namespace {

// Collects message boxes while it lives, so a test can count them and read their texts. The
// handler is given this object's address, so the object must stay in place and outlive the calls
// that may show a box; the destructor takes the handler out again.
struct Boxes {
    struct Box {
        std::string text, caption;
    };
    std::vector<Box> shown;
    Boxes() { SetMessageBoxHandler(Record, this); }
    ~Boxes() { SetMessageBoxHandler(nullptr, nullptr); }
    static int Record(const char* text, const char* caption, UINT, void* context)
    {
        static_cast<Boxes*>(context)->shown.push_back({ text, caption });
        // Answers as if the user had pressed OK.
        return IDOK;
    }
};

// The literal is split because a hex escape takes in as many hex digits as follow: written in one
// piece, the 'a' of "after" would become part of \x1A. Text mode must stop at that byte, binary
// mode must read past it.
const std::string kNotes = "line one\r\nline two\r\n\x1A"
                           "after the end";

// Mounts one archive with stored, compressed, text and empty-folder entries for the tests below.
// The manager is the last member, so it is destroyed before the temporary folder that holds its
// archive.
class Archive : public ::testing::Test {
protected:
    kit::TempFolder temp;
    std::string path;
    Bytes big = kit::SampleData(50000, 5);
    Bytes table = kit::SampleData(3000, 6);

    void SetUp() override
    {
        kit::ArchiveWriter w;
        w.AddFile("Scp\\Global.scp", "-- global script\r\nbLoaded = 1\r\n");
        w.AddFile("Scp\\Big.bin", big, true);
        w.AddFile("Scp\\Table.bin", table);
        w.AddFile("Txt\\Notes.txt", kNotes);
        w.AddFile("Txt\\Packed.txt", kit::SampleData(500), true);
        w.AddFile("Readme.txt", "read me");
        // A file and a folder share this name at the same level: opening "Data" must give the
        // file, while "Data\\Inner.bin" must walk into the folder.
        w.AddFile("Data", "a file named like a folder");
        w.AddFile("Data\\Inner.bin", "inner");
        w.AddFolder("Empty");
        path = temp.Make("game.bf");
        ASSERT_TRUE(w.WriteTo(path));
        ASSERT_EQ(bf.Init(DAVIDO_VERSION), 1);
        ASSERT_EQ(bf.Mount(path.c_str(), 0), 1);
    }

    // Reads from the current position until a read comes back short. When the size is a multiple
    // of the piece, one more read returning 0 bytes ends the loop: 50000 bytes in pieces of 1000
    // take 51 reads. A failed read that delivers nothing ends it too. The piece must not be 0,
    // since no count is below that. EXPECT is used because ASSERT cannot return from a function
    // with a result.
    Bytes ReadEntry(int handle, size_t piece = 4096)
    {
        Bytes out;
        for (;;) {
            Bytes buf(piece);
            DWORD got = 0;
            EXPECT_EQ(bf.ReadFile(handle, buf.data(), DWORD(piece), &got), 1);
            out.insert(out.end(), buf.begin(), buf.begin() + got);
            if (got < piece)
                return out;
        }
    }

    // Folds the result and the handle into one value. 0 can stand for failure because handles
    // count from 1. The caller closes the handle, or leaves it to the manager.
    int Open(const char* name, int mode = DAVIDO_MODE_BINARY)
    {
        int h = -1;
        return bf.OpenFile(name, &h, mode) ? h : 0;
    }

    CBigFileManager bf { 256 };
};

void Put32(Bytes& b, uint32_t v)
{
    CByteWriter(b).U32(v);
}

// Leaves out the terminating zero: names in the directory carry their length in front instead.
void PutText(Bytes& b, const char* text)
{
    b.insert(b.end(), text, text + strlen(text));
}

// Fixes the layout the kit's writer produces, on which the other tests rest. The header is 16
// bytes of magic and four 32-bit fields, 32 in all; the 3 data bytes follow, so the directory
// starts at 35. File offsets count from the data base, not from the start of the archive.
TEST(HandMadeArchives, TheKitWriterLaysOutTheDocumentedFields)
{
    kit::ArchiveWriter w;
    w.AddFile("Scp\\a.txt", "xyz");
    Bytes expected;
    PutText(expected, "DaviDO - 2.02.0\x1A");
    Put32(expected, 1); // folder count
    Put32(expected, 1); // file count
    Put32(expected, 35); // directory offset: after the header and the data
    Put32(expected, 32); // data base: right after the header
    PutText(expected, "xyz"); // data, offset 0
    Put32(expected, 1); // root: one entry
    Put32(expected, 3);
    PutText(expected, "Scp");
    Put32(expected, 1); // a folder; its own list follows at once
    Put32(expected, 1);
    Put32(expected, 5);
    PutText(expected, "a.txt");
    Put32(expected, 2); // a file: size, compressed, offset
    Put32(expected, 3);
    Put32(expected, 0);
    Put32(expected, 0);
    EXPECT_EQ(w.Build(), expected);
}

// An archive laid out by hand: the directory first, after some filler, then a
// gap, then the data; entries in no particular order, one with a flag bit
// beyond the two kinds, compressed entries in both LZSS forms.
class HandMadeArchive : public ::testing::Test {
protected:
    kit::TempFolder temp;
    CBigFileManager bf { 256 };
    const std::string hello = "hello world";

    void SetUp() override
    {
        Bytes b;
        PutText(b, "DaviDO - 2.02.0\x1A");
        // Both counts differ on purpose from the one folder and five files listed below. The
        // manager adds what it finds, so it reports 10 + 1 and 20 + 5.
        Put32(b, 10); // folder count
        Put32(b, 20); // file count
        Put32(b, 48); // directory offset
        Put32(b, 212); // data base
        // Header 32 plus filler 16 gives 48, so a reader that took the directory to follow the
        // header at once would read filler.
        b.insert(b.end(), 16, 0xEE); // filler up to the directory
        ASSERT_EQ(b.size(), 48u);

        // The root has three entries, but a folder's list stands right behind the folder's own
        // record: Sub's three files come before Alpha.txt, the root's third entry.
        Put32(b, 3); // root list
        Put32(b, 10);
        PutText(b, "readme.TXT");
        Put32(b, 2);
        Put32(b, 11); // size
        Put32(b, 0); // stored
        Put32(b, 0); // offset
        Put32(b, 3);
        PutText(b, "Sub");
        Put32(b, 1);
        Put32(b, 3); // Sub's list
        Put32(b, 8);
        PutText(b, "zeta.bin");
        Put32(b, 0x12); // a file, and a bit the reader ignores
        // The size field holds the decoded length, 20, while the packed bytes take just 12, from
        // offset 11 to 23.
        Put32(b, 20);
        Put32(b, 1);
        Put32(b, 11);
        Put32(b, 7);
        PutText(b, "One.bin");
        Put32(b, 2);
        Put32(b, 1);
        Put32(b, 5); // any value but 0 means compressed
        Put32(b, 23);
        Put32(b, 8);
        PutText(b, "five.bin");
        Put32(b, 2);
        Put32(b, 5);
        Put32(b, 1);
        Put32(b, 31);
        Put32(b, 9); // back in the root
        PutText(b, "Alpha.txt");
        Put32(b, 2);
        Put32(b, 4);
        Put32(b, 0);
        Put32(b, 40);
        // A record takes 4 bytes of name length, the name, and 4 of kind; a file adds 12 for size,
        // compression and offset. The first one, readme.TXT, is thus 4 + 10 + 4 + 12 = 30 bytes.
        ASSERT_EQ(b.size(), 209u);
        b.insert(b.end(), 3, 0xDD); // gap up to the data base
        ASSERT_EQ(b.size(), 212u);

        PutText(b, "hello world"); // 0: readme.TXT
        b.insert(b.end(), kit::kAbcStream.begin(), kit::kAbcStream.end()); // 11: zeta.bin
        for (uint8_t x : { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xA0 }) // 23: One.bin
            b.push_back(x);
        // The directory marks this entry as compressed, yet its bytes are plain: the negative
        // length says that 5 raw bytes follow. Reading it must give "abcde".
        for (uint8_t x : { 0xFB, 0xFF, 0xFF, 0xFF }) // 31: five.bin, stored: length -5
            b.push_back(x);
        PutText(b, "abcde");
        PutText(b, "x\r\ny"); // 40: Alpha.txt
        ASSERT_EQ(b.size(), 256u);

        std::string path = temp.Make("hand.bf");
        ASSERT_TRUE(kit::WriteHostFile(path, b));
        ASSERT_EQ(bf.Init(DAVIDO_VERSION), 1);
        ASSERT_EQ(bf.Mount(path.c_str(), 0), 1);
    }

    // Opens, reads and closes in one go. The buffer of 64 is larger than the longest entry, so a
    // single read runs into the end and the end flag must be set. An entry that does not open
    // gives a text no entry holds, which makes the failed comparison easy to read.
    std::string Read(const char* name, int mode = DAVIDO_MODE_BINARY)
    {
        int h = 0;
        if (!bf.OpenFile(name, &h, mode))
            return "<not opened>";
        char buf[64];
        DWORD got = 0;
        EXPECT_EQ(bf.ReadFile(h, buf, sizeof buf, &got), 1);
        EXPECT_EQ(bf.Eof(h), 1);
        bf.CloseFile(h);
        return std::string(buf, got);
    }
};

TEST_F(HandMadeArchive, EveryEntryReadsAsLaidOut)
{
    EXPECT_EQ(Read("README.txt"), hello);
    EXPECT_EQ(Read("sub\\ZETA.BIN"), kit::kAbcText);
    EXPECT_EQ(Read("Sub/one.bin"), "A");
    EXPECT_EQ(Read("C:\\Sub\\five.bin"), "abcde");
    EXPECT_EQ(Read("\\alpha.txt"), "x\r\ny");
    EXPECT_EQ(Read("alpha.txt", DAVIDO_MODE_TEXT), "x\ny");
    // the header's counts plus what the directory holds
    EXPECT_EQ(bf.GetFolderCount(), 11u);
    EXPECT_EQ(bf.GetFileCount(), 25u);
}

TEST_F(HandMadeArchive, SizesPositionsAndSeeksCountInDecodedBytes)
{
    int h = 0;
    ASSERT_EQ(bf.OpenFile("Sub\\zeta.bin", &h, DAVIDO_MODE_BINARY), 1);
    EXPECT_EQ(bf.GetFileSize(h), 20u);
    // Origin 2 counts back from the end in decoded bytes: 20 - 3 = 17. The read of 3 takes exactly
    // the rest, which does not set the end flag yet.
    ASSERT_EQ(bf.Seek(h, 3, 2), 1);
    EXPECT_EQ(bf.Tell(h), 17);
    char buf[8];
    DWORD got = 0;
    ASSERT_EQ(bf.ReadFile(h, buf, 3, &got), 1);
    EXPECT_EQ(std::string(buf, got), "CAB");
    EXPECT_EQ(bf.Eof(h), 0);
    // This goes backwards in a compressed entry, from 20 to 1, so bytes already passed have to be
    // decoded again.
    ASSERT_EQ(bf.Seek(h, 1, 0), 1);
    ASSERT_EQ(bf.ReadFile(h, buf, 4, &got), 1);
    EXPECT_EQ(std::string(buf, got), "BCAB");
    EXPECT_EQ(bf.Tell(h), 5);
}

TEST_F(HandMadeArchive, FoldersListTheirEntriesSortedWithoutCase)
{
    auto list = [&] {
        std::string names;
        BigFileFindRecord r;
        // A record without info is a folder and is shown with a slash. The order ignores case: the
        // directory stores readme.TXT, Sub, Alpha.txt, and a plain byte order would put "Sub"
        // before "readme".
        for (int ok = bf.FindFirst(&r); ok; ok = bf.FindNext(&r))
            names += r.entry->name + (r.info ? "|" : "/|");
        return names;
    };
    EXPECT_EQ(list(), "Alpha.txt|readme.TXT|Sub/|");
    ASSERT_EQ(bf.ChangeDir("sub"), 1);
    EXPECT_EQ(list(), "five.bin|One.bin|zeta.bin|");
}

} // namespace

TEST(ArchiveHeader, MagicAndVersionChecks)
{
    struct Case {
        const char* name;
        int at;
        char value;
        int mounted;
        int error;
        size_t boxes;
    };
    // Each case changes one byte of a good archive. Byte 13 is the second dot of "2.02.0", so the
    // version there reads "2.0290"; this mounts all the same, but after one message box.
    const Case cases[] = {
        { "bytes 6 to 8 are not examined", 6, '_', 1, 0, 0 },
        { "letter case of the magic does not matter", 0, 'd', 1, 0, 0 },
        { "another version mounts after a warning", 13, '9', 1, 0, 1 },
        { "a wrong name is refused", 2, 'X', 0, DAVIDO_ERR_BAD_ARCHIVE, 0 },
        { "byte 15 must be 0x1A", 15, 0x1B, 0, DAVIDO_ERR_BAD_ARCHIVE, 0 },
    };
    kit::TempFolder temp;
    kit::ArchiveWriter w;
    w.AddFile("a.txt", "abc");
    Bytes good = w.Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = good;
        bytes[size_t(c.at)] = uint8_t(c.value);
        std::string p = temp.Make(std::string("x") + std::to_string(c.at) + ".bf");
        kit::WriteHostFile(p, bytes);
        // A new collector for each case starts with no boxes, and being declared before the
        // manager it outlives it.
        Boxes boxes;
        CBigFileManager bf(256);
        ASSERT_EQ(bf.Init(DAVIDO_VERSION), 1);
        EXPECT_EQ(bf.Mount(p.c_str(), 0), c.mounted);
        EXPECT_EQ(bf.IsMounted(), c.mounted);
        EXPECT_EQ(bf.GetErrorCode(), c.error);
        ASSERT_EQ(boxes.shown.size(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(boxes.shown[0].caption, "BIGFILE FILE VERSION WARNING...");
            EXPECT_NE(boxes.shown[0].text.find("Bigfile version"), std::string::npos);
        }
        // CheckFile must judge the file as Mount did. It comes after the count of boxes, so a box
        // of its own would not disturb that check.
        EXPECT_EQ(bf.CheckFile(p.c_str()), c.mounted);
    }
}

TEST(ArchiveHeader, InitWithAnotherVersionWarnsAndCarriesOn)
{
    Boxes boxes;
    CBigFileManager bf(256);
    // A mismatch of versions costs one box, not the call: Init still returns 1. A find result of 0
    // means that the text starts with the given words, whatever comes after them, and the banner
    // keeps showing 2.07.0.
    EXPECT_EQ(bf.Init(2069), 1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "WARNING...");
    EXPECT_EQ(boxes.shown[0].text.find(
                  "DAVIDO.H reports to be at version 2070\nand LIBRARY indicates version 2069."),
        0u);
    EXPECT_STREQ(bf.GetBanner(), "Tarn RerAdiv Library Version 2.07.0");
}

TEST_F(Archive, NamesAreFoundWithAnyCaseAndEitherSeparator)
{
    struct Case {
        const char* name;
        bool found;
    };
    const Case cases[] = {
        { "Scp\\Global.scp", true },
        { "SCP\\GLOBAL.SCP", true },
        { "scp/global.scp", true },
        { "C:\\Scp\\Global.scp", true },
        { "\\Scp\\Global.scp", true },
        { "Readme.txt", true },
        { "Data", true },
        { "data\\inner.bin", true },
        { "Scp", false },
        { "Empty", false },
        { "Scp\\Missing.scp", false },
        { "Scp\\\\Global.scp", false },
        { "Nope\\Global.scp", false },
        { "..\\Scp\\Global.scp", false },
    };
    // A drive and a leading separator are skipped, but an empty part between two separators or
    // ".." matches nothing. The name of a folder alone does not open either, even though the
    // folder exists.
    for (const Case& c : cases) {
        int h = Open(c.name);
        EXPECT_EQ(h != 0, c.found) << c.name;
        if (h)
            bf.CloseFile(h);
    }
    int h = Open("scp/GLOBAL.scp");
    EXPECT_EQ(ReadEntry(h), kit::ToBytes("-- global script\r\nbLoaded = 1\r\n"));
}

TEST_F(Archive, ReadsStopAtTheEndOfTheEntry)
{
    int h = Open("Scp\\Table.bin");
    ASSERT_EQ(bf.GetFileSize(h), 3000u);
    Bytes buf(100);
    DWORD got = 0;
    // Lands at 3000 - 30 = 2970. Asking for 100 there gives 30 and still counts as success; the
    // end flag, not the return value, tells that the entry ran out.
    ASSERT_EQ(bf.Seek(h, 30, 2), 1);
    EXPECT_EQ(bf.ReadFile(h, buf.data(), 100, &got), 1);
    EXPECT_EQ(got, 30u);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 30, table.end() - 30));
    EXPECT_EQ(bf.Eof(h), 1);

    ASSERT_EQ(bf.Seek(h, 30, 2), 1); // a seek clears the flag
    EXPECT_EQ(bf.Eof(h), 0);
    EXPECT_EQ(bf.ReadFile(h, buf.data(), 30, &got), 1); // exactly the rest: no end flag
    EXPECT_EQ(got, 30u);
    EXPECT_EQ(bf.Eof(h), 0);
    EXPECT_EQ(bf.ReadFile(h, buf.data(), 1, &got), 1);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(bf.Eof(h), 1);
}

// Origin 0 counts from the start, 1 from the current position, 2 backwards from the end, and 3 is
// refused. The end itself is a valid target, one byte beyond it is not. A refused seek must leave
// the position at 100.
TEST_F(Archive, SeekOrigins)
{
    struct Case {
        long offset;
        int origin;
        int ok;
        long tell;
    };
    // every case starts at position 100
    const Case cases[] = {
        { 0, 0, 1, 0 },
        { 2999, 0, 1, 2999 },
        { 3000, 0, 1, 3000 },
        { 3001, 0, 0, 100 },
        { -1, 0, 0, 100 },
        { 50, 1, 1, 150 },
        { -100, 1, 1, 0 },
        { -101, 1, 0, 100 },
        { 0, 2, 1, 3000 },
        { 10, 2, 1, 2990 },
        { 3000, 2, 1, 0 },
        { -1, 2, 0, 100 },
        { 3001, 2, 0, 100 },
        { 5, 3, 0, 100 },
    };
    for (const char* name : { "Scp\\Table.bin", "Scp\\Big.bin" }) {
        int h = Open(name);
        const Bytes& data = std::string(name) == "Scp\\Big.bin" ? big : table;
        long size = long(bf.GetFileSize(h));
        for (const Case& c : cases) {
            long offset = c.offset, tell = c.tell;
            // For Big.bin, 3000 stands for 50000, 2999 for 49999, 3001 for 50001 and 2990 for
            // 49990. Small values such as 50 or -101 do not depend on the size and stay.
            if (size != 3000) { // scale the table to the entry's size
                auto scale = [&](long v) {
                    return v == 3000 ? size
                        : v == 2999  ? size - 1
                        : v == 3001  ? size + 1
                        : v == 2990  ? size - 10
                                     : v;
                };
                offset = scale(offset);
                tell = scale(tell);
            }
            SCOPED_TRACE(std::string(name) + " offset " + std::to_string(offset) + " origin "
                + std::to_string(c.origin));
            ASSERT_EQ(bf.Seek(h, 100, 0), 1);
            EXPECT_EQ(bf.Seek(h, offset, c.origin), c.ok);
            EXPECT_EQ(bf.Tell(h), tell);
            Bytes b(1);
            DWORD got = 0;
            // Reads a byte to show that the data moved along with what Tell reports. At the end
            // there is no byte to read, so the count must be 0.
            bf.ReadFile(h, b.data(), 1, &got);
            if (tell < size) {
                ASSERT_EQ(got, 1u);
                EXPECT_EQ(b[0], data[size_t(tell)]);
            } else {
                EXPECT_EQ(got, 0u);
            }
        }
        bf.CloseFile(h);
    }
}

TEST_F(Archive, EntriesOpenAtOnceReadAlternately)
{
    int a = Open("Scp\\Big.bin");
    int b = Open("Scp\\Table.bin");
    int c = Open("Txt\\Packed.txt");
    ASSERT_TRUE(a && b && c);
    Bytes ra, rb;
    // 40 reads of 77 ask for 3080 bytes, more than Table.bin holds: its 39th read gives the last
    // 74 and its 40th none. Big.bin is still far from its end, and its decoder must keep its place
    // between the other handle's reads.
    for (int i = 0; i < 40; ++i) {
        Bytes buf(77);
        DWORD got;
        bf.ReadFile(a, buf.data(), 77, &got);
        ra.insert(ra.end(), buf.begin(), buf.begin() + got);
        bf.ReadFile(b, buf.data(), 77, &got);
        rb.insert(rb.end(), buf.begin(), buf.begin() + got);
        if (i == 20)
            bf.CloseFile(c); // closing another compressed entry leaves these intact
    }
    EXPECT_TRUE(std::equal(ra.begin(), ra.end(), big.begin()));
    EXPECT_TRUE(std::equal(rb.begin(), rb.end(), table.begin()));
}

TEST_F(Archive, CompressedEntriesReadInBinaryModeOnly)
{
    int h = -1;
    EXPECT_EQ(bf.OpenFile("Scp\\Big.bin", &h, DAVIDO_MODE_TEXT), 0);
    EXPECT_EQ(bf.GetErrorCode(), DAVIDO_ERR_COMPRESSED_TEXT);
    EXPECT_EQ(Open("Readme.txt"), 1); // no handle was taken
    int c = Open("Scp\\Big.bin");
    EXPECT_EQ(bf.GetFileSize(c), 50000u);
    EXPECT_EQ(ReadEntry(c, 1000), big);
    EXPECT_EQ(bf.Tell(c), 50000);
    ASSERT_EQ(bf.Seek(c, 0, 0), 1);
    // Reads the entry again after the seek to 0, in pieces that do not divide 50000: 150 full ones
    // and a last one of 50.
    EXPECT_EQ(ReadEntry(c, 333), big);
}

TEST_F(Archive, TextModeTranslatesLineEndsAndStopsAtCtrlZ)
{
    int h = Open("Txt\\Notes.txt", DAVIDO_MODE_TEXT);
    // The pieces count translated bytes. The two lines come to 18 of them, read as 5, 5, 5 and 3,
    // and the short one ends the loop just before the 0x1A.
    EXPECT_EQ(ReadEntry(h, 5), kit::ToBytes("line one\nline two\n"));
    int b = Open("Txt\\Notes.txt");
    EXPECT_EQ(ReadEntry(b), kit::ToBytes(kNotes));
}

TEST(ArchiveText, ATextReadNeverRunsIntoTheNextEntry)
{
    kit::TempFolder temp;
    kit::ArchiveWriter w;
    w.AddFile("a.txt", "ab\r\ncd\r"); // its last CR is followed by the next entry's LF
    w.AddFile("b.txt", "\nxyz");
    std::string p = temp.Make("t.bf");
    w.WriteTo(p);
    CBigFileManager bf(256);
    bf.Init(DAVIDO_VERSION);
    ASSERT_EQ(bf.Mount(p.c_str(), 0), 1);
    int h = 0;
    ASSERT_EQ(bf.OpenFile("a.txt", &h, DAVIDO_MODE_TEXT), 1);
    char buf[16] = {};
    DWORD got = 0;
    EXPECT_EQ(bf.ReadFile(h, buf, 16, &got), 1);
    // The final CR must stay as it is: looking one byte further would find the next entry's LF and
    // join the two into one line end. The text has 6 bytes, yet Tell gives 7, since it counts the
    // entry's own bytes.
    EXPECT_EQ(std::string(buf, got), "ab\ncd\r");
    EXPECT_EQ(bf.Tell(h), 7);
    EXPECT_EQ(bf.ReadFile(h, buf, 16, &got), 1);
    EXPECT_EQ(got, 0u);
}

TEST_F(Archive, The256thHandleFails)
{
    std::vector<int> handles;
    // A manager made for 256 gives out the numbers 1 to 255, as 0 means no handle. Every second
    // open takes the compressed entry, so 127 of those are open side by side.
    for (int i = 0; i < 255; ++i) {
        int h = Open(i % 2 ? "Scp\\Big.bin" : "Readme.txt");
        ASSERT_EQ(h, i + 1);
        handles.push_back(h);
    }
    EXPECT_EQ(Open("Readme.txt"), 0);
    bf.CloseFile(77);
    EXPECT_EQ(Open("Readme.txt"), 77); // the lowest free handle
}

TEST_F(Archive, MountingTwice)
{
    int h = Open("Readme.txt");
    EXPECT_EQ(bf.Mount(path.c_str(), 0), 1); // same path: nothing happens
    EXPECT_EQ(ReadEntry(h), kit::ToBytes("read me"));

    kit::ArchiveWriter w;
    w.AddFile("Other.txt", "other");
    std::string other = temp.Make("other.bf");
    w.WriteTo(other);
    // Another path replaces the mounted archive. The old handle then reports size 0, and names are
    // looked up in the new archive alone.
    EXPECT_EQ(bf.Mount(other.c_str(), 0), 1);
    EXPECT_EQ(bf.GetFileSize(h), 0u); // the first archive's handles were closed
    EXPECT_EQ(Open("Readme.txt"), 0);
    EXPECT_NE(Open("other.txt"), 0);
}

TEST_F(Archive, FolderWalkAndListing)
{
    BigFileFindRecord r;
    std::vector<std::string> names;
    // The file "Data" is listed before the folder of the same name. The walk ends with a 0 and an
    // error code of its own, which tells the end of the list from other failures.
    for (int ok = bf.FindFirst(&r); ok; ok = bf.FindNext(&r))
        names.push_back(r.entry->name + (r.info ? "" : "\\"));
    EXPECT_EQ(
        names, (std::vector<std::string> { "Data", "Data\\", "Empty\\", "Readme.txt", "Scp\\", "Txt\\" }));
    EXPECT_EQ(bf.GetErrorCode(), DAVIDO_ERR_NO_MORE_ENTRIES);

    EXPECT_EQ(bf.ChangeDir("scp"), 1);
    ASSERT_EQ(bf.FindFirst(&r), 1);
    EXPECT_EQ(r.entry->name, "Big.bin");
    EXPECT_EQ(r.info->size, 50000u);
    EXPECT_EQ(bf.ChangeDir("Nope"), 0); // a failed walk stays where it was
    EXPECT_EQ(bf.ChangeDir("\\Txt\\"), 1);
    ASSERT_EQ(bf.FindFirst(&r), 1);
    EXPECT_EQ(r.entry->name, "Notes.txt");
    EXPECT_EQ(bf.ChangeDir("\\Empty"), 1);
    EXPECT_EQ(bf.FindFirst(&r), 0);
    EXPECT_EQ(bf.PopDir(), 0);
    EXPECT_EQ(bf.GetErrorCode(), DAVIDO_ERR_STACK_EMPTY);
    for (int i = 0; i < CBigFile::FOLDER_STACK; ++i)
        ASSERT_EQ(bf.PushDir(), 1);
    EXPECT_EQ(bf.PushDir(), 0);
    EXPECT_EQ(bf.GetErrorCode(), DAVIDO_ERR_STACK_FULL);
}

TEST_F(Archive, PlainFilesThroughTheSameHandles)
{
    std::string loose = temp.Make("loose.txt");
    kit::WriteHostFile(loose, "loose bytes");
    // With archive mode off, names go to the disk, so an entry of the mounted archive is not
    // found. With it on and disk first set, the disk is tried before the archive.
    bf.SetArchiveMode(0);
    int h = Open(loose.c_str());
    ASSERT_NE(h, 0);
    EXPECT_EQ(bf.GetFileSize(h), 11u);
    EXPECT_EQ(ReadEntry(h), kit::ToBytes("loose bytes"));
    EXPECT_EQ(bf.Eof(h), 1);
    EXPECT_EQ(bf.Seek(h, 6, 0), 1);
    EXPECT_EQ(bf.Tell(h), 6);
    EXPECT_EQ(Open("Readme.txt"), 0);
    EXPECT_EQ(bf.GetErrorCode(), DAVIDO_ERR_OPEN);

    bf.SetArchiveMode(1);
    bf.SetDiskFirst(1);
    int d = Open(loose.c_str());
    EXPECT_EQ(ReadEntry(d), kit::ToBytes("loose bytes"));
    int a = Open("Readme.txt"); // not on disk: from the archive
    EXPECT_EQ(ReadEntry(a), kit::ToBytes("read me"));
    // Starts at 5 so that the check below shows a refused write setting the count to 0.
    DWORD written = 5;
    EXPECT_EQ(bf.WriteFile(a, "x", 1, &written), 0);
    EXPECT_EQ(written, 0u);
}

TEST_F(Archive, ErrorTexts)
{
    int h = -1;
    EXPECT_EQ(bf.OpenFile("x", nullptr, DAVIDO_MODE_BINARY), 0);
    EXPECT_EQ(bf.GetErrorCode(), DAVIDO_ERR_PARAMETER);
    EXPECT_STREQ(bf.GetLastErrorText(), "RerAdiv Error -5360\tBad parameter (2).");
    EXPECT_STREQ(bf.GetErrorText(DAVIDO_ERR_COMPRESSED), "RerAdiv Error -5570\tUndefined error.");
    // A name that is not found returns 0 but leaves the error code alone, so the code of the
    // earlier bad call is still there. The return value has to be checked first.
    EXPECT_EQ(bf.OpenFile("Nope", &h, DAVIDO_MODE_BINARY), 0); // no new code
    EXPECT_EQ(bf.GetErrorCode(), DAVIDO_ERR_PARAMETER);
}

TEST(ArchiveMount, ProgressIsReported)
{
    kit::TempFolder temp;
    kit::ArchiveWriter w;
    for (int i = 0; i < 10; ++i)
        w.AddFile("f" + std::to_string(i), "x");
    std::string p = temp.Make("p.bf");
    w.WriteTo(p);
    // Static because the callback is a lambda without captures and can reach no local variable. It
    // is cleared so that a repeated run in the same process starts empty.
    static std::vector<int> seen;
    seen.clear();
    CBigFileManager bf(256);
    bf.Init(DAVIDO_VERSION);
    // Reports come every 5 files, between a -1 at the start and a -2 at the end. The count starts
    // at the header's 10: after 5 files it stands at 15, giving 500 / 15 = 33, and after 10 at 20,
    // giving 50.
    bf.SetProgressCallback([](int percent) { seen.push_back(percent); }, 5);
    ASSERT_EQ(bf.Mount(p.c_str(), 0), 1);
    // the counter runs from the header's count, so the percentages stay below 100
    EXPECT_EQ(seen, (std::vector<int> { -1, 5 * 100 / 15, 10 * 100 / 20, -2 }));
    EXPECT_EQ(bf.GetFileCount(), 20u);
}

TEST(ArchiveMount, BadDirectoriesFailTheMount)
{
    kit::ArchiveWriter w;
    w.AddFile("B.bin", kit::SampleData(100), true);
    w.AddFile("Scp\\A.txt", "aaaa");
    Bytes good = w.Build();
    // Byte 24 of the header, behind the magic and the two counts, holds the directory's offset.
    uint32_t dir = LoadLe32(&good[24]);
    // directory: root count | "B.bin" entry | "Scp" folder ...
    auto set32 = [](Bytes& b, size_t at, uint32_t v) { StoreLe32(&b[at], v); };
    struct Case {
        const char* name;
        std::function<void(Bytes&)> spoil;
        int error;
    };
    // Positions of the fields to spoil. The size of B.bin lies behind the root count (4), the name
    // length (4), the name (5) and the kind (4); its compression field is 4 bytes further on and
    // its data offset 8.
    const size_t rootCount = dir, firstName = dir + 4, bInfo = dir + 4 + 4 + 5 + 4;
    // The large values also catch sums that wrap: in 32 bits, a position of 0x20 plus the name
    // length 0xFFFFFFF0 gives 0x10, which would look like a place inside the file.
    const Case cases[] = {
        { "truncated header", [](Bytes& b) { b.resize(20); }, DAVIDO_ERR_IO },
        { "directory past the end", [&](Bytes& b) { set32(b, 24, uint32_t(b.size() + 10)); }, DAVIDO_ERR_IO },
        { "entry count beyond the file", [&](Bytes& b) { set32(b, rootCount, 0x10000000); }, DAVIDO_ERR_IO },
        { "name length beyond the file", [&](Bytes& b) { set32(b, firstName, 0xFFFFFFF0); }, DAVIDO_ERR_IO },
        { "stored data outside the file",
            [&](Bytes& b) {
                // Marks the entry as stored first, so that its size is the number of bytes it
                // takes in the file; 100000 then reaches beyond the end.
                set32(b, bInfo + 4, 0);
                set32(b, bInfo, 100000);
            },
            DAVIDO_ERR_IO },
        { "compressed data outside the file", [&](Bytes& b) { set32(b, bInfo + 8, uint32_t(b.size())); },
            DAVIDO_ERR_IO },
        { "data base past the end", [&](Bytes& b) { set32(b, 28, 0x7FFFFFFF); }, DAVIDO_ERR_IO },
        { "directory cut short", [&](Bytes& b) { b.erase(b.end() - 3, b.end()); }, DAVIDO_ERR_IO },
    };
    kit::TempFolder temp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = good;
        c.spoil(bytes);
        std::string p = temp.Make("bad.bf");
        kit::WriteHostFile(p, bytes);
        CBigFileManager bf(256);
        bf.Init(DAVIDO_VERSION);
        EXPECT_EQ(bf.Mount(p.c_str(), 0), 0);
        EXPECT_EQ(bf.GetErrorCode(), c.error);
        EXPECT_EQ(bf.IsMounted(), 0);
        // Mounting the path already mounted returns 1 without doing anything, so a path whose
        // mount failed must not be remembered as mounted.
        EXPECT_EQ(bf.Mount(p.c_str(), 0), 0); // a second mount does not report success
        int h = 0;
        EXPECT_EQ(bf.OpenFile("B.bin", &h, DAVIDO_MODE_BINARY), 0);
    }
}

TEST(ArchiveMount, DuplicatesAndDeepNesting)
{
    kit::TempFolder temp;
    // Returns the manager whether or not the mount worked, so the caller can ask for its state and
    // error code. It lives on the heap to outlast this call.
    auto mount = [&](const Bytes& bytes) {
        std::string p = temp.Make("d.bf");
        kit::WriteHostFile(p, bytes);
        auto bf = std::make_unique<CBigFileManager>(256);
        bf->Init(DAVIDO_VERSION);
        bf->Mount(p.c_str(), 0);
        return bf;
    };
    // Hand-made directories: header, then the root list right after it.
    auto archive = [](const std::vector<uint32_t>& words, const std::vector<std::string>& names) {
        // The counts and the data base stay 0, and the directory offset is 32. The copy of 16
        // bytes takes the magic without the literal's terminating zero.
        Bytes b(32, 0);
        memcpy(b.data(), "DaviDO - 2.02.0\x1A", 16);
        b[24] = 32;
        size_t name = 0;
        // Writes the words one after another, but puts the next name where the marker 0xFFFFFFFF
        // stands. The word before a marker is that name's length. So 1, N, 1, 0 is a folder with a
        // one-letter name and an empty list.
        for (uint32_t w : words) {
            if (w == 0xFFFFFFFF) {
                const std::string& n = names[name++];
                b.insert(b.end(), n.begin(), n.end());
                continue;
            }
            CByteWriter(b).U32(w);
        }
        return b;
    };
    const uint32_t N = 0xFFFFFFFF; // a name goes here
    // two folders "A" and "a"
    auto twoFolders = mount(archive({ 2, 1, N, 1, 0, 1, N, 1, 0 }, { "A", "a" }));
    EXPECT_EQ(twoFolders->IsMounted(), 0);
    EXPECT_EQ(twoFolders->GetErrorCode(), DAVIDO_ERR_PARAMETER);
    // two files "x": the mount fails
    auto twoFiles = mount(archive({ 2, 1, N, 2, 0, 0, 0, 1, N, 2, 0, 0, 0 }, { "x", "X" }));
    EXPECT_EQ(twoFiles->IsMounted(), 0);
    // a folder and a file of one name are fine
    auto both = mount(archive({ 2, 1, N, 1, 0, 1, N, 2, 0, 0, 0 }, { "x", "x" }));
    EXPECT_EQ(both->IsMounted(), 1);
    // folders nested 300 deep
    std::vector<uint32_t> deep;
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        // Each round writes a list with one entry, a folder named "d". That folder's list begins
        // with the count the next round writes, and the 0 after the loop closes the innermost one.
        // The directory is complete and well formed, so depth alone makes the mount fail.
        deep.insert(deep.end(), { 1, 1, N, 1 });
        names.push_back("d");
    }
    deep.push_back(0);
    auto nested = mount(archive(deep, names));
    EXPECT_EQ(nested->IsMounted(), 0);
    EXPECT_EQ(nested->GetErrorCode(), DAVIDO_ERR_IO);
}

TEST_F(Archive, TwoThreadsReadTwoEntries)
{
    int a = Open("Scp\\Big.bin");
    int b = Open("Scp\\Table.bin");
    Bytes ra, rb;
    // Reads one entry from start to end 20 times. Each thread has a handle and an output of its
    // own, so the manager is what they share. Clearing the output leaves the last round for the
    // comparison.
    auto reader = [this](int handle, Bytes& out, size_t piece) {
        for (int round = 0; round < 20; ++round) {
            out.clear();
            bf.Seek(handle, 0, 0);
            for (;;) {
                Bytes buf(piece);
                DWORD got = 0;
                bf.ReadFile(handle, buf.data(), DWORD(piece), &got);
                out.insert(out.end(), buf.begin(), buf.begin() + got);
                if (got < piece)
                    break;
            }
        }
    };
    // std::thread copies its arguments, so std::ref is needed to fill the vectors declared above.
    // They may be read only after both joins.
    std::thread t1(reader, a, std::ref(ra), 97);
    std::thread t2(reader, b, std::ref(rb), 13);
    t1.join();
    t2.join();
    EXPECT_EQ(ra, big);
    EXPECT_EQ(rb, table);
}

TEST(CompressedStream, WritesAndReadsBackThroughAFile)
{
    kit::TempFolder temp;
    std::string p = temp.Make("w.bin");
    kit::WriteHostFile(p, "HEAD");
    Bytes data = kit::SampleData(40000, 9);
    {
        // "r+b" keeps the four bytes already there, where "wb" would empty the file. The
        // compressed stream starts at the file's current position, here 4.
        FILE* f = fopen(p.c_str(), "r+b");
        fseek(f, 4, SEEK_SET);
        CLzssFileStream s;
        ASSERT_EQ(s.OpenWrite(f), 1);
        EXPECT_EQ(s.Write(data.data(), 1000), 1);
        EXPECT_EQ(s.Write(data.data() + 1000, int(data.size()) - 1000), 1);
        // The stream must be closed while the file is still open. The file stays the caller's, so
        // it is closed separately.
        EXPECT_GT(s.Close(), 4);
        fclose(f);
    }
    FILE* f = fopen(p.c_str(), "rb");
    fseek(f, 4, SEEK_SET);
    CLzssFileStream s;
    ASSERT_EQ(s.OpenRead(f), 1);
    // The decoded length, 40000, is known as soon as the stream is open, before the first read, so
    // the buffer can be sized for it.
    EXPECT_EQ(s.GetLength(), data.size());
    Bytes back(data.size());
    int got = 0;
    EXPECT_EQ(s.Read(back.data(), int(back.size()), &got), 1);
    EXPECT_EQ(got, int(data.size()));
    EXPECT_EQ(back, data);
    s.Close();
    fclose(f);
}
