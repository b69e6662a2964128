#include "files/ReaderFiles.h"
#include "kit/archive_writer.h"
#include "kit/reader_checks.h"
#include "kit/reader_files.h"
#include "kit/zar_writer.h"
#include "os/bytes.h"
#include "video/Subtitles.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>

namespace {
std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Loads `text` as a loose data file through the file manager.
template <typename T> bool LoadText(T& subtitles, const std::string& text)
{
    CReaderFiles tree;
    tree.AddLoose("Vid\\Movie.srt", Bytes(text));
    return subtitles.Load(&tree.Files(), "Vid\\Movie.srt");
}
} // namespace

TEST(Subtitles, SubRipEntries)
{
    struct {
        const char* name;
        std::string file;
        float start, end;
        std::string text;
    } cases[] = {
        { "one line", "1\r\n00:01:02,500 --> 00:01:04,000\r\nHi\r\n\r\n", 62.5f, 64.0f, "Hi" },
        { "two lines", "1\r\n00:00:01,000 --> 01:00:00,000\r\nA\r\nB\r\n\r\n", 1.0f, 3600.0f, "A\r\nB" },
        { "first text line empty",
            "1\r\n00:00:01,000 --> 00:00:02,000\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nC\r\n\r\n", 1.0f,
            2.0f, "\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nC" },
    };
    for (const auto& c : cases) {
        CSrtSubtitles s;
        ASSERT_TRUE(LoadText(s, c.file)) << c.name;
        ASSERT_FALSE(s.Entries().empty()) << c.name;
        const auto& e = s.Entries()[0];
        EXPECT_FLOAT_EQ(e.start, c.start) << c.name;
        EXPECT_FLOAT_EQ(e.end, c.end) << c.name;
        EXPECT_EQ(e.text, c.text) << c.name;
    }

    // The kit's file of two rows reads back row by row.
    CSrtSubtitles s;
    ASSERT_TRUE(LoadText(s, kit::SubRipFile({ { 1, 2, "a" }, { 3, 4.25, "b\nc" } })));
    ASSERT_EQ(s.Entries().size(), 2u);
    EXPECT_FLOAT_EQ(s.Entries()[1].end, 4.25f);
    EXPECT_EQ(s.Entries()[1].text, "b\r\nc");
}

TEST(Subtitles, BraceEntries)
{
    CSubtitles s;
    ASSERT_TRUE(LoadText(s, "{1.5}{4}Hello|world\n{5}{6}Bye\r\n"));
    ASSERT_EQ(s.Entries().size(), 2u);
    EXPECT_FLOAT_EQ(s.Entries()[0].start, 1.5f);
    EXPECT_FLOAT_EQ(s.Entries()[0].end, 4.0f);
    EXPECT_EQ(s.Entries()[0].text, "Hello\nworld");
    EXPECT_EQ(s.Entries()[1].text, "Bye\r"); // a carriage return stays in the text

    CSubtitles k;
    ASSERT_TRUE(LoadText(k, kit::BraceSubtitleFile({ { 0.5, 2, "x\ny" } })));
    ASSERT_FALSE(k.Entries().empty());
    EXPECT_EQ(k.Entries()[0].text, "x\ny");
}

TEST(Subtitles, FindMovesForwardOneCallLate)
{
    CSrtSubtitles s;
    ASSERT_TRUE(LoadText(s, kit::SubRipFile({ { 1, 2, "a" }, { 3, 4, "b" } })));
    struct {
        float time;
        const char* text;
    } steps[] = {
        { 1.0f, "" }, // exactly the start
        { 1.5f, "a" },
        { 2.0f, "" }, // exactly the end
        { 3.5f, "" }, // the cursor moves to the second entry
        { 3.6f, "b" },
        { 1.5f, "" }, // never backwards
        { 9.0f, "" },
    };
    for (const auto& step : steps)
        EXPECT_STREQ(s.Find(step.time), step.text) << step.time;
    s.Rewind();
    EXPECT_STREQ(s.Find(1.5f), "a");
}

TEST(Subtitles, FailuresLeaveAnEmptyList)
{
    CSrtSubtitles missing;
    CReaderFiles tree;
    EXPECT_FALSE(missing.Load(&tree.Files(), "Vid\\None.srt"));
    EXPECT_TRUE(missing.Entries().empty());
    EXPECT_STREQ(missing.Find(1.0f), "");

    // A compressed archive entry whose directory claims 10 bytes more than its stream holds: the
    // size is the entry's, fewer bytes arrive.
    tree.Files().AddFile("Vid\\Cut.srt", 0, true);
    kit::ArchiveWriter w;
    const std::string text = kit::SubRipFile({ { 1, 2, "a" }, { 3, 4, "b" } });
    w.AddFile("Vid\\Cut.srt", text, true);
    std::vector<uint8_t> archive = w.Build();
    const std::string name = "Cut.srt";
    auto at = std::search(archive.begin(), archive.end(), name.begin(), name.end());
    ASSERT_NE(at, archive.end());
    uint8_t* size = &*at + name.size() + 4; // after the name: the kind, then the size
    ASSERT_EQ(LoadLe32(size), text.size());
    StoreLe32(size, uint32_t(text.size() + 10));
    kit::WriteHostFile(tree.Base() + "cd1/cmn_cmn.bf", archive);
    CSrtSubtitles cut;
    CLogCatcher log;
    EXPECT_FALSE(cut.Load(&tree.Files(), "Vid\\Cut.srt"));
    EXPECT_NE(log.Text().find("Error reading Subtitle file"), std::string::npos) << log.Text();
    EXPECT_TRUE(cut.Entries().empty());

    // No entries: at most the one failed entry, with an empty text.
    CSrtSubtitles none;
    EXPECT_TRUE(LoadText(none, "\r\n"));
    EXPECT_LE(none.Entries().size(), 1u);
    for (const auto& e : none.Entries())
        EXPECT_EQ(e.text, "");
    CSubtitles brace;
    EXPECT_TRUE(LoadText(brace, "garbage"));
    EXPECT_LE(brace.Entries().size(), 1u);

    // The reader for the default file manager.
    CSrtSubtitles unset;
    SetReaderFileManager(nullptr);
    EXPECT_FALSE(unset.Load("Vid\\Movie.srt"));
}
