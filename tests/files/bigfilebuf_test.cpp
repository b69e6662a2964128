/*
 * Checks the input stream over archive entries against fixed texts and against the library's own
 * file stream. The EntryStream fixture writes an archive with one stored and one compressed entry
 * and mounts it in a manager, through which the streams read. Two longer tests build another
 * archive from MixedText: one replays the same scripted operations on an entry and on a plain file
 * with the same bytes, the other compares text mode with lines split by hand. The mount has to
 * come before the first open.
 */
#include "files/BigFileBuf.h"
#include "files/Davido.h"
#include "kit/archive_writer.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <fstream>
#include <iterator>

using kit::Bytes;

namespace {

// A fatal assertion in SetUp makes gtest skip the test body, so a test that runs has its archive
// mounted. The manager is declared after the temporary folder and is therefore destroyed before
// it.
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

// Without the binary flag the stream opens in text mode, which turns CR LF into LF and refuses
// compressed entries.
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
    // The entry holds 20 bytes: a read of exactly 20 leaves the stream good, and the end shows
    // when a 21st byte is asked for, with a count of 0.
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
    // An offset from the end is subtracted, not added as in a standard stream: 20 - 10 = 10, just
    // past the ten digits, where 'a' stands.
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
    // An ostream on the same buffer turns the buffer's refusal of a character into badbit.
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
    // The number given here is noted and freed at once. The stream is expected to get the same
    // one, and so is the open after its destruction; a handle the stream left open would push that
    // last open to another number.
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

namespace {

// Lines of varied lengths, some longer than the stream's get area, with CR LF,
// lone LF and lone CR line ends.
std::string MixedText()
{
    std::string text;
    uint32_t seed = 7;
    for (int line = 0; line < 400; ++line) {
        seed = seed * 1103515245u + 12345u;
        size_t length = line % 97 == 3 ? 5000 + seed % 300 : (seed >> 16) % 90;
        for (size_t i = 0; i < length; ++i)
            text += char('a' + (i + size_t(line)) % 26);
        text += line % 5 == 0 ? "\n" : line % 7 == 0 ? "\r" : "\r\n";
    }
    return text + "end\r\n";
}

// Runs one scripted mix of reads, lines, seeks and position queries on two
// streams over the same bytes and expects the same results from both.
void CompareScripted(std::istream& a, std::istream& b, std::streamoff size)
{
    uint32_t seed = 99;
    auto next = [&seed](uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after few steps, so the lowest 8 are dropped
        // before the remainder is taken.
        return (seed >> 8) % bound;
    };
    static const int kReads[] = { 1, 3, 17, 255, 4095, 4096, 4097, 9000 };
    int op = 0;
    for (int step = 0; step < 600; ++step) {
        SCOPED_TRACE(step);
        // (the library's file stream steps back to a wrong character right
        // after a read that went past its buffer: no unget there)
        int previous = op;
        op = int(next(7));
        if (op == 6 && previous == 0)
            op = 3;
        SCOPED_TRACE(op);
        switch (op) {
        case 0: {
            int n = kReads[next(8)];
            // Both strings start as zeros, so that after a read cut short by the end the untouched
            // tails compare equal.
            std::string x(size_t(n), '\0'), y(size_t(n), '\0');
            a.read(x.data(), n);
            b.read(y.data(), n);
            ASSERT_EQ(a.gcount(), b.gcount());
            ASSERT_EQ(x, y);
            break;
        }
        case 1:
        case 2: {
            std::string x, y;
            std::getline(a, x);
            std::getline(b, y);
            ASSERT_EQ(x, y);
            break;
        }
        case 3:
            ASSERT_EQ(a.get(), b.get());
            ASSERT_EQ(a.peek(), b.peek());
            break;
        case 4: {
            std::streamoff to = std::streamoff(next(uint32_t(size) + 1));
            a.seekg(to);
            b.seekg(to);
            break;
        }
        case 5: {
            // The flags were cleared after the step before, so tellg gives a real position here.
            // The clamp below keeps the target within 0 and size: at position 100, an offset of
            // -10000 becomes -100.
            std::streamoff at = b.tellg();
            std::streamoff by = std::streamoff(next(20000)) - 10000;
            by = std::clamp<std::streamoff>(by, -at, size - at);
            a.seekg(by, std::ios::cur);
            b.seekg(by, std::ios::cur);
            break;
        }
        default:
            a.unget();
            b.unget();
            break;
        }
        ASSERT_EQ(a.eof(), b.eof());
        ASSERT_EQ(a.fail(), b.fail());
        if (!a.fail()) {
            ASSERT_EQ(a.tellg(), b.tellg());
        }
        // Both streams must enter the next step without flags; otherwise later operations would
        // fail on both sides and the comparison would prove nothing.
        a.clear();
        b.clear();
    }
}

} // namespace

TEST_F(EntryStream, StoredAndCompressedEntriesReadLikeAPlainFile)
{
    std::string text = MixedText();
    kit::Bytes bytes = kit::ToBytes(text);
    kit::ArchiveWriter w;
    w.AddFile("Txt\\Stored.txt", bytes);
    w.AddFile("Txt\\Packed.txt", bytes, true);
    std::string archive = temp.Make("t.bf");
    std::string plain = temp.Make("plain.txt");
    ASSERT_TRUE(w.WriteTo(archive));
    ASSERT_TRUE(kit::WriteHostFile(plain, bytes));
    CBigFileManager texts(16);
    texts.Init(DAVIDO_VERSION);
    ASSERT_EQ(texts.Mount(archive.c_str(), 0), 1);

    for (const char* name : { "Txt\\Stored.txt", "Txt\\Packed.txt" }) {
        SCOPED_TRACE(name);
        CBigFileStream entry(&texts);
        ASSERT_NE(entry.open(name, kIn), nullptr);
        std::ifstream file(plain, kIn);
        CompareScripted(entry, file, std::streamoff(bytes.size()));
    }
}

TEST_F(EntryStream, TextModeTranslatesLineEndsAndKeepsTheEntrysPositions)
{
    std::string text = MixedText();
    kit::ArchiveWriter w;
    w.AddFile("Txt\\Stored.txt", text);
    std::string archive = temp.Make("t.bf");
    ASSERT_TRUE(w.WriteTo(archive));
    CBigFileManager texts(16);
    texts.Init(DAVIDO_VERSION);
    ASSERT_EQ(texts.Mount(archive.c_str(), 0), 1);

    // the lines a C runtime in text mode gives, with where each starts in the entry
    std::vector<std::pair<std::string, std::streamoff>> lines;
    // The text ends in LF, so find succeeds on each pass and the last one leaves the index at the
    // size. One CR right before the LF is dropped, a lone CR stays in its line. Positions count
    // the dropped CR: after "ab\r\n" the next line starts at 4, not 3.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.emplace_back(line, std::streamoff(at));
        at = end + 1;
    }

    CBigFileStream s(&texts);
    ASSERT_NE(s.open("Txt\\Stored.txt", std::ios::in), nullptr);
    std::string line;
    for (size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(s.tellg(), lines[i].second) << i;
        ASSERT_TRUE(std::getline(s, line)) << i;
        ASSERT_EQ(line, lines[i].first) << i;
    }
    EXPECT_FALSE(std::getline(s, line));
    // The failed getline left failbit set, and seekg does not move a stream in that state.
    s.clear();
    for (size_t i = lines.size(); i-- > 0;) {
        if (i % 3)
            continue;
        s.seekg(lines[i].second);
        ASSERT_TRUE(std::getline(s, line)) << i;
        ASSERT_EQ(line, lines[i].first) << i;
        // The step counts in the entry's bytes, so from the start of the next line it lands on the
        // LF, also where a CR stands before it.
        s.seekg(-1, std::ios::cur);
        ASSERT_EQ(s.get(), '\n') << i;
    }
}
