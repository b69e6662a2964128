#include "files/BigFileBuf.h"
#include "files/Davido.h"
#include "kit/archive_writer.h"

#include <gtest/gtest.h>
#include <iterator>

using kit::Bytes;

namespace {

class EntryStream : public ::testing::Test {
protected:
    kit::TempFolder temp;
    CBigFileManager bf { 256 };
    Bytes packed = kit::SampleData(20000, 21);

    void SetUp() override
    {
        kit::ArchiveWriter w;
        w.AddFile("Db\\Scene.db", "0123456789abcdefghij");
        w.AddFile("Db\\Packed.db", packed, true);
        std::string p = temp.Make("s.bf");
        ASSERT_TRUE(w.WriteTo(p));
        bf.Init(DAVIDO_VERSION);
        ASSERT_EQ(bf.Mount(p.c_str(), 0), 1);
    }
};

const auto kIn = std::ios::in | std::ios::binary;

} // namespace

TEST_F(EntryStream, ReadsToTheEndAndSetsEndOfFile)
{
    CBigFileStream s(&bf);
    ASSERT_NE(s.open("db\\scene.db", kIn), nullptr);
    std::string all((std::istreambuf_iterator<char>(s)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "0123456789abcdefghij");

    CBigFileStream r(&bf);
    r.open("Db\\Scene.db", kIn);
    char buf[32];
    r.read(buf, 20);
    EXPECT_TRUE(r.good());
    r.read(buf, 1);
    EXPECT_TRUE(r.eof());
    EXPECT_EQ(r.gcount(), 0);
}

TEST_F(EntryStream, PeekPutbackAndGet)
{
    CBigFileStream s(&bf);
    s.open("Db\\Scene.db", kIn);
    EXPECT_EQ(s.peek(), '0');
    EXPECT_EQ(s.peek(), '0');
    EXPECT_EQ(s.get(), '0');
    EXPECT_EQ(s.get(), '1');
    s.putback('z'); // steps back one byte; the entry's own byte comes next
    EXPECT_EQ(s.get(), '1');
    EXPECT_EQ(s.tellg(), 2);
}

TEST_F(EntryStream, SeeksCountFromTheEndBackwards)
{
    CBigFileStream s(&bf);
    s.open("Db\\Scene.db", kIn);
    s.seekg(0, std::ios::end);
    EXPECT_EQ(s.tellg(), 20);
    s.seekg(10, std::ios::end);
    EXPECT_EQ(s.tellg(), 10);
    EXPECT_EQ(s.get(), 'a');
    s.seekg(25, std::ios::beg);
    EXPECT_TRUE(s.fail());
}

TEST_F(EntryStream, WritingFailsAtOnce)
{
    CBigFileStream s(&bf);
    s.open("Db\\Scene.db", kIn);
    std::ostream out(s.rdbuf());
    out.put('x');
    EXPECT_TRUE(out.bad());
}

TEST_F(EntryStream, CompressedEntriesSeekBackToTheStart)
{
    CBigFileStream s(&bf);
    ASSERT_NE(s.open("Db\\Packed.db", kIn), nullptr);
    Bytes buf(5000);
    s.read(reinterpret_cast<char*>(buf.data()), 5000);
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), packed.begin()));
    s.seekg(0);
    s.read(reinterpret_cast<char*>(buf.data()), 100);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 100, packed.begin()));

    CBigFileStream text(&bf);
    EXPECT_EQ(text.open("Db\\Packed.db", std::ios::in), nullptr); // text mode
    EXPECT_TRUE(text.fail());
}

TEST_F(EntryStream, DestroyingTheStreamClosesTheEntry)
{
    int before = 0;
    ASSERT_EQ(bf.OpenFile("Db\\Scene.db", &before, DAVIDO_MODE_BINARY), 1);
    bf.CloseFile(before);
    {
        CBigFileStream s(&bf);
        s.open("Db\\Scene.db", kIn);
        EXPECT_EQ(s.GetBuf()->GetHandle(), before);
        EXPECT_EQ(s.GetBuf()->open("Db\\Scene.db", kIn), nullptr); // cannot be opened twice
    }
    int after = 0;
    ASSERT_EQ(bf.OpenFile("Db\\Scene.db", &after, DAVIDO_MODE_BINARY), 1);
    EXPECT_EQ(after, before);
}
