/*
 * Checks that CStringManager turns a string-table image into texts and sounds looked up by id, and
 * how it copes with damaged images. An image holds a 12-byte magic, a header value, a record
 * count, 16-byte records, then the string bytes by ascending id, sound before text. Nothing in it
 * marks where a string starts, so a wrong length shifts every string after it; many tests
 * therefore also check a later id. A bad magic makes the load fail, while truncated or oversized
 * contents still load, as far as they can be read.
 */
#include "files/StringTable.h"
#include "kit/hand_bytes.h"
#include "kit/reader_checks.h"
#include "kit/string_table_writer.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// The ids leave gaps so that lookups can miss between two records as well as past the last. The
// 300-character text has a length that does not fit in one byte, and the last sound has length 1
// yet reads as empty.
std::vector<KitStringRecord> Sample()
{
    return {
        { 0, "", "zero", 1 },
        { 5, "wav\\Dial05.wav", "Bonjour", 2 },
        { 9, "", std::string(300, 'x'), 3 },
        { 12, "", "sans voix", 4 },
        { 40, std::string("\0", 1), "nul sound", 5 },
    };
}

// Callers often pass a temporary vector, which is gone by the next statement, so the strings they
// check afterwards must be held by the table itself.
bool Load(CStringManager& table, const std::vector<uint8_t>& file)
{
    return table.LoadFromMemory(file.data(), file.size());
}

TEST(StringTable, LooksUpTextsAndSounds)
{
    CStringManager table;
    ASSERT_TRUE(Load(table, KitWriteStringTable(Sample(), 0x1234)));
    EXPECT_EQ(table.GetHeaderValue(), 0x1234u);
    EXPECT_STREQ(table.GetString(5), "Bonjour");
    EXPECT_STREQ(table.GetString(0), ""); // even with a record of id 0
    EXPECT_STREQ(table.GetString(7), ""); // between two ids
    EXPECT_STREQ(table.GetString(41), "");
    EXPECT_TRUE(table.HasSound(5));
    EXPECT_FALSE(table.HasSound(7));
    EXPECT_FALSE(table.HasSound(12)); // sound length 0 after a long text
    EXPECT_FALSE(table.HasSound(40)); // a sound of a single NUL
    EXPECT_EQ(table.Entries().at(9).value, 3u);
    EXPECT_EQ(table.Entries().at(9).textLength, 300u);

    // A failed lookup must leave both output strings alone, hence the marker values.
    std::string text = "untouched", sound = "untouched";
    EXPECT_FALSE(table.GetStringAndSound(7, text, sound));
    EXPECT_EQ(text, "untouched");
    EXPECT_EQ(sound, "untouched");
    EXPECT_TRUE(table.GetStringAndSound(5, text, sound));
    EXPECT_EQ(text, "Bonjour");
    EXPECT_EQ(sound, "wav\\Dial05.wav");

    table.Clear();
    EXPECT_STREQ(table.GetString(5), "");
}

TEST(StringTable, RecordOrderDoesNotMatter)
{
    std::vector<KitStringRecord> records = Sample();
    CStringManager ascending;
    ASSERT_TRUE(Load(ascending, KitWriteStringTable(records)));
    std::reverse(records.begin(), records.end());
    CStringManager descending;
    ASSERT_TRUE(Load(descending, KitWriteStringTable(records)));
    ASSERT_EQ(ascending.Entries().size(), descending.Entries().size());
    // With equal sizes, walking one map is enough: at() throws if the other lacks an id.
    for (const auto& [id, e] : ascending.Entries()) {
        const CStringManager::Entry& d = descending.Entries().at(id);
        EXPECT_EQ(e.text, d.text);
        EXPECT_EQ(e.sound, d.sound);
        EXPECT_EQ(e.value, d.value);
    }
}

TEST(StringTable, LaterRecordOfAnIdCounts)
{
    CStringManager table;
    ASSERT_TRUE(Load(table,
        KitWriteStringTable({ { 3, "a.wav", "first", 1 }, { 4, "", "four", 0 }, { 3, "", "second", 2 } })));
    EXPECT_STREQ(table.GetString(3), "second");
    // The later record replaces the earlier one whole: its empty sound wins over "a.wav" instead
    // of being merged with it.
    EXPECT_FALSE(table.HasSound(3));
    EXPECT_EQ(table.Entries().at(3).value, 2u);
    EXPECT_STREQ(table.GetString(4), "four");
}

TEST(StringTable, StringsEndAtTheirFirstNul)
{
    CStringManager table;
    // The explicit lengths 10 and 5 keep the bytes after the NUL in the std::string. Id 2 still
    // reads "next", so the reader advances by the recorded length, not to the NUL.
    ASSERT_TRUE(Load(table,
        KitWriteStringTable(
            { { 1, std::string("v.wav\0junk", 10), std::string("ab\0cd", 5), 0 }, { 2, "", "next", 0 } })));
    EXPECT_STREQ(table.GetString(1), "ab");
    EXPECT_EQ(table.Entries().at(1).sound, "v.wav");
    EXPECT_STREQ(table.GetString(2), "next");
}

TEST(StringTable, AnyDifferenceInTheMagicIsRejected)
{
    std::vector<uint8_t> good = KitWriteStringTable({ { 1, "", "new", 0 } });
    for (size_t i = 0; i < 12; ++i) {
        std::vector<uint8_t> file = good;
        // Flipping this bit turns 'S' into 's', so a mere change of case is refused too.
        file[i] ^= 0x20;
        CStringManager table;
        ASSERT_TRUE(Load(table, KitWriteStringTable({ { 1, "", "old", 0 } })));
        EXPECT_FALSE(Load(table, file)) << i;
        // A refused file leaves the entries of the earlier load in place.
        EXPECT_STREQ(table.GetString(1), "old") << i;
    }
    CStringManager table;
    // One byte short of the magic.
    EXPECT_FALSE(table.LoadFromMemory(good.data(), 11));
    EXPECT_FALSE(table.LoadFromMemory(nullptr, 0));
}

TEST(StringTable, ShortFileGivesEmptyStrings)
{
    std::vector<uint8_t> file
        = KitWriteStringTable({ { 1, "", "complete", 0 }, { 2, "s.wav", "cut here", 0 } });
    // The strings take 8 + 5 + 8 = 21 bytes; the 15 left cover "complete", "s.wav" and "cu".
    file.resize(file.size() - 6); // "cut here" loses its end
    CStringManager table;
    ASSERT_TRUE(Load(table, file));
    EXPECT_STREQ(table.GetString(1), "complete");
    EXPECT_EQ(table.Entries().at(2).sound, "s.wav");
    EXPECT_STREQ(table.GetString(2), "cu");
    // 40 bytes: the magic, the header value and count, one whole record and a quarter of the next.
    // Id 1 keeps its entry, but no string bytes remain, so its text is empty.
    file.resize(12 + 8 + 16 + 4); // the records end inside the second one
    CStringManager records;
    CLogCatcher log;
    ASSERT_TRUE(Load(records, file));
    EXPECT_EQ(records.Entries().size(), 1u);
    EXPECT_STREQ(records.GetString(1), "");
    EXPECT_NE(log.Text().find("CStringManager \\ Load"), std::string::npos);
}

TEST(StringTable, CountBeyondTheFileIsCut)
{
    std::vector<uint8_t> file = KitWriteStringTable({ { 1, "", "one", 0 } });
    // The count sits at offset 16, after the magic and the header value. Past the single record
    // only the 3 bytes of "one" remain, too few for another 16-byte record, so one entry results.
    file[16] = file[17] = file[18] = file[19] = 0xff; // 4 billion records announced
    CStringManager table;
    CLogCatcher log;
    ASSERT_TRUE(Load(table, file));
    EXPECT_EQ(table.Entries().size(), 1u);
    EXPECT_NE(log.Text().find("CStringManager \\ Load"), std::string::npos);
}

TEST(StringTable, StringLongerThanItsBufferIsCut)
{
    std::string big(70000, 'y');
    big[69999] = 'z';
    CStringManager table;
    CLogCatcher log;
    ASSERT_TRUE(Load(table, KitWriteStringTable({ { 1, "", big, 0 }, { 2, "after.wav", "after", 0 } })));
    EXPECT_EQ(strlen(table.GetString(1)), CStringManager::kMaxString);
    // The reader must skip the part of the long text it does not keep, or id 2 would start among
    // the leftover 'y' bytes.
    EXPECT_STREQ(table.GetString(2), "after");
    EXPECT_TRUE(table.HasSound(2));
    EXPECT_NE(log.Text().find("CStringManager \\ Load"), std::string::npos);
}

TEST(StringTable, SecondLoadKeepsEarlierIds)
{
    CStringManager table;
    ASSERT_TRUE(Load(table, KitWriteStringTable({ { 1, "", "one", 0 }, { 2, "", "two", 0 } })));
    // Loading adds to the table: id 2 is overwritten, id 3 is added and id 1 stays. A caller that
    // wants only the new file's ids calls Clear first.
    ASSERT_TRUE(Load(table, KitWriteStringTable({ { 2, "", "deux", 0 }, { 3, "", "trois", 0 } })));
    EXPECT_STREQ(table.GetString(1), "one");
    EXPECT_STREQ(table.GetString(2), "deux");
    EXPECT_STREQ(table.GetString(3), "trois");
}

} // namespace

#include "files/ReaderFiles.h"
#include "kit/reader_files.h"

namespace {

TEST(StringTableFiles, LoadsThroughTheFileManager)
{
    std::vector<uint8_t> file = KitWriteStringTable(Sample(), 3);
    CReaderFiles tree;
    tree.AddLoose("Txt\\MiraseIII.bin", file);
    tree.AddEntry("Txt\\Packed.bin", file, true);
    tree.Mount();
    // The second name differs in case from the one added, so the lookup must ignore case.
    for (const char* name : { "Txt\\MiraseIII.bin", "TXT\\packed.bin" }) {
        CStringManager table;
        ASSERT_TRUE(table.Load(&tree.Files(), name)) << name;
        EXPECT_STREQ(table.GetString(5), "Bonjour");
        EXPECT_EQ(table.GetHeaderValue(), 3u);
    }
    CStringManager table;
    EXPECT_FALSE(table.Load(&tree.Files(), "Txt\\Missing.bin"));
    EXPECT_FALSE(table.Load(&tree.Files(), ""));
    EXPECT_FALSE(table.Load(&tree.Files(), nullptr));
    EXPECT_FALSE(table.Load("Txt\\MiraseIII.bin")); // no engine file manager yet
    SetReaderFileManager(&tree.Files());
    EXPECT_TRUE(table.Load("Txt\\MiraseIII.bin"));
    // The manager set here outlives the test while the tree does not, so it is reset before the
    // tree is destroyed.
    SetReaderFileManager(nullptr);
}

// The reader against a file written byte by byte from the format's layout
// (not by the test kit's writers).
TEST(StringTable, ReadsAHandMadeFile)
{
    kit::HandBytes f;
    f.Text("STRv02.00.00", 12).U32(0x0a0b0c0d).U32(3);
    // id, sound-name length, text length, fourth value
    f.U32(7).U32(0).U32(3).U32(0x11);
    f.U32(2).U32(5).U32(4).U32(0x22);
    f.U32(7).U32(2).U32(2).U32(0x33); // id 7 again: these lengths count
    // Strings by ascending id: id 2, then id 7 once.
    f.Text("a.wav", 5).Text("Oui\0", 4);
    // Id 7 takes 2 + 2 bytes here. With the first record's lengths, 0 and 3, its sound would be
    // empty and its text would read "s".
    f.Text("s\0", 2).Text("ok", 2);
    CStringManager table;
    ASSERT_TRUE(table.LoadFromMemory(f.b.data(), f.b.size()));
    EXPECT_EQ(table.GetHeaderValue(), 0x0a0b0c0du);
    ASSERT_EQ(table.Entries().size(), 2u);
    EXPECT_STREQ(table.GetString(2), "Oui");
    EXPECT_STREQ(table.GetString(7), "ok");
    std::string text, sound;
    ASSERT_TRUE(table.GetStringAndSound(2, text, sound));
    EXPECT_EQ(sound, "a.wav");
    ASSERT_TRUE(table.GetStringAndSound(7, text, sound));
    EXPECT_EQ(sound, "s");
    EXPECT_EQ(table.Entries().at(7).value, 0x33u);
    // The recorded length counts the NUL, so it is 2 although the sound reads as "s".
    EXPECT_EQ(table.Entries().at(7).soundLength, 2u);
    EXPECT_EQ(table.Entries().at(2).value, 0x22u);
    EXPECT_TRUE(table.HasSound(2));
}

} // namespace
