#include "os/codepage.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage, BytesOfEachCodePageBecomeUtf8)
{
    struct Case {
        UINT codePage;
        const char* bytes;
        const char* utf8;
    };
    const Case cases[] = {
        { 1252, "plain ascii", "plain ascii" },
        { 1252, "fichier incoh\xe9rent", "fichier incoh\xc3\xa9rent" },
        { 1252, "\x80 \x9c \xff", "\xe2\x82\xac \xc5\x93 \xc3\xbf" }, // euro, oe, y diaeresis
        { 1252, "\x81", "\xef\xbf\xbd" }, // undefined in 1252
        { 932, "\x82\xa0", "\xe3\x81\x82" }, // hiragana a
        { 1251, "\xc4\xe0", "\xd0\x94\xd0\xb0" }, // Cyrillic De, a
        { 932, "\xb1", "\xef\xbd\xb1" }, // half-width katakana a
        { 936, "\xb0\xa1", "\xe5\x95\x8a" },
        { 949, "\xb0\xa1", "\xea\xb0\x80" },
        { 950, "\xa4\x40", "\xe4\xb8\x80" },
        { 932, "a\x82", "a\xef\xbf\xbd" }, // a lead byte cut off at the end
        { 932, "\x82\xa0z\x82", "\xe3\x81\x82z\xef\xbf\xbd" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(OsAnsiToUtf8(c.bytes, c.codePage), c.utf8) << c.codePage << " " << c.bytes;
}

TEST(CodePage, OnlyTheGamesCodePagesCanBeSet)
{
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_FALSE(OsSetCodePage(65001));
    EXPECT_EQ(GetACP(), 1252u);
    ASSERT_TRUE(OsSetCodePage(932));
    EXPECT_EQ(OsAnsiToUtf8("\x82\xa0"), "\xe3\x81\x82");
    ASSERT_TRUE(OsSetCodePage(1252));
    EXPECT_EQ(OsAnsiToUtf8("\xe9"), "\xc3\xa9");
}

} // namespace
