// Byte-level fixtures laid out by hand, field by field, without the test kit's
// writer: the readers must take them as they stand, and the kit's writers must
// produce the same bytes where they describe the same thing.
#include "files/Davido.h"
#include "files/Lzss.h"
#include "kit/archive_writer.h"
#include "os/bytes.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

using kit::Bytes;

namespace {

// "ABC" as three literals, then one match of 17 bytes from ring position 1
// (the first byte written), then the end marker:
//   1 01000001 | 1 01000010 | 1 01000011 | 0 0000000001 1111 | 0 0000000000
// 27 bits of literals; the match runs from bit 4 of the first word into the
// second word, whose 22 free bits after the match hold the end marker.
const Bytes kAbcStream = {
    0x14, 0x00, 0x00, 0x00, // length 20
    0x60, 0xA8, 0xD0, 0xA0, // word 0xA0D0A860
    0x00, 0x00, 0xC0, 0x07, // word 0x07C00000
};
const std::string kAbcText = "ABCABCABCABCABCABCAB";

std::string Decode(const Bytes& stream, int piece)
{
    kit::LzssSource source { stream, 0, 0, {} };
    CLzss codec;
    EXPECT_EQ(codec.Init(LZSS_VERSION), 0);
    EXPECT_EQ(codec.SetCallbacks(kit::LzssSource::Next, kit::LzssSource::Restart, 64, &source), 0);
    int length = codec.Open(LZSS_READ);
    std::string out;
    while (int(out.size()) < length) {
        char buf[64];
        int got = 0;
        EXPECT_EQ(codec.Read(buf, piece, &got), 0);
        if (got <= 0)
            break;
        out.append(buf, size_t(got));
    }
    codec.Close();
    return out;
}

void Put32(Bytes& b, uint32_t v)
{
    CByteWriter(b).U32(v);
}

void PutText(Bytes& b, const char* text)
{
    b.insert(b.end(), text, text + strlen(text));
}

} // namespace

TEST(HandMadeStreams, AMatchAcrossTwoWordsRepeatsFromTheFirstByteWritten)
{
    for (int piece : { 1, 2, 5, 20, 64 })
        EXPECT_EQ(Decode(kAbcStream, piece), kAbcText) << piece;
}

TEST(HandMadeStreams, TheWriterLaysOutTheSameTokens)
{
    EXPECT_EQ(kit::LzssCompress(kit::ToBytes(kAbcText)), kAbcStream);
}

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
        Put32(b, 10); // folder count
        Put32(b, 20); // file count
        Put32(b, 48); // directory offset
        Put32(b, 212); // data base
        b.insert(b.end(), 16, 0xEE); // filler up to the directory
        ASSERT_EQ(b.size(), 48u);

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
        ASSERT_EQ(b.size(), 209u);
        b.insert(b.end(), 3, 0xDD); // gap up to the data base
        ASSERT_EQ(b.size(), 212u);

        PutText(b, "hello world"); // 0: readme.TXT
        b.insert(b.end(), kAbcStream.begin(), kAbcStream.end()); // 11: zeta.bin
        for (uint8_t x : { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xA0 }) // 23: One.bin
            b.push_back(x);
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
    EXPECT_EQ(Read("sub\\ZETA.BIN"), kAbcText);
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
    ASSERT_EQ(bf.Seek(h, 3, 2), 1);
    EXPECT_EQ(bf.Tell(h), 17);
    char buf[8];
    DWORD got = 0;
    ASSERT_EQ(bf.ReadFile(h, buf, 3, &got), 1);
    EXPECT_EQ(std::string(buf, got), "CAB");
    EXPECT_EQ(bf.Eof(h), 0);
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
        for (int ok = bf.FindFirst(&r); ok; ok = bf.FindNext(&r))
            names += r.entry->name + (r.info ? "|" : "/|");
        return names;
    };
    EXPECT_EQ(list(), "Alpha.txt|readme.TXT|Sub/|");
    ASSERT_EQ(bf.ChangeDir("sub"), 1);
    EXPECT_EQ(list(), "five.bin|One.bin|zeta.bin|");
}
