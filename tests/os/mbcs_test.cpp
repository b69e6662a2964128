#include "os/codepage.h"
#include "os/mbcs.h"

#include <gtest/gtest.h>

namespace {

class Mbcs : public ::testing::Test {
protected:
    void TearDown() override { OsSetCodePage(1252); }
};

TEST_F(Mbcs, LeadBytesOfEachCodePage)
{
    struct Case {
        UINT codePage;
        BYTE byte;
        bool lead;
    };
    const Case cases[] = {
        { 932, 0x80, false }, { 932, 0x81, true }, { 932, 0x9F, true }, { 932, 0xA0, false }, { 932, 0xDF, false },
        { 932, 0xE0, true }, { 932, 0xFC, true }, { 932, 0xFD, false }, { 936, 0x81, true }, { 936, 0xFE, true },
        { 936, 0xFF, false }, { 949, 0xB0, true }, { 950, 0xA4, true }, { 950, 0x80, false }, { 1252, 0x81, false },
        { 1251, 0xC0, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDBCSLeadByteEx(c.codePage, c.byte), c.lead) << c.codePage << " " << int(c.byte);
}

TEST_F(Mbcs, RoutinesFollowTheProgramsCodePage)
{
    const unsigned char* text = reinterpret_cast<const unsigned char*>("a\x82\xa0" "b\x93");
    ASSERT_TRUE(OsSetCodePage(932));
    EXPECT_TRUE(_ismbblead(0x82));
    EXPECT_EQ(_mbsinc(text), text + 1);
    EXPECT_EQ(_mbsinc(text + 1), text + 3);
    EXPECT_EQ(_mbsnextc(text + 1), 0x82A0u);
    // A lead byte last in the text is one character of one byte.
    EXPECT_EQ(_mbsinc(text + 4), text + 5);
    EXPECT_EQ(_mbsnextc(text + 4), 0x93u);
    EXPECT_EQ(_mbslen(text), 4u);
    EXPECT_EQ(_mbsnbcnt(text, 2), 3u);
    EXPECT_EQ(_mbsnbcnt(text, 10), 5u);
    EXPECT_EQ(_mbsnccnt(text, 3), 2u);
    EXPECT_EQ(_mbsnccnt(text, 2), 2u); // the lead byte inside the count makes a character
    EXPECT_EQ(_mbsdec(text, text + 3), text + 1);
    EXPECT_EQ(_mbsdec(text, text), nullptr);
    EXPECT_EQ(OsMbCharSize(text + 1, text + 2), 1u); // the trail lies past the end
    EXPECT_EQ(OsMbCharSize(text + 1, text + 5), 2u);

    ASSERT_TRUE(OsSetCodePage(1252));
    EXPECT_FALSE(_ismbblead(0x82));
    EXPECT_EQ(_mbslen(text), 5u);
}

TEST_F(Mbcs, RussianCodePageAndCharacterCodes)
{
    ASSERT_TRUE(OsSetCodePage(1251));
    EXPECT_EQ(GetACP(), 1251u);
    EXPECT_EQ(OsAnsiToUtf8("\xc6"), "\xd0\x96"); // Zhe
    struct Case {
        UINT codePage;
        uint32_t code;
        uint32_t character;
    };
    const Case cases[] = {
        { 1252, 'a', 'a' }, { 1252, 0x80, 0x20AC }, { 1251, 0xC6, 0x0416 }, { 932, 0x8142, 0x3002 },
        { 932, 0xB1, 0xFF71 }, { 932, 0x8175, 0x300C }, { 936, 0xD6D0, 0x4E2D }, { 949, 0xC7D1, 0xD55C },
        { 950, 0xA440, 0x4E00 }, { 932, 0x8100, 0xFFFD }, { 1252, 0x1234, 0xFFFD },
    };
    for (const Case& c : cases)
        EXPECT_EQ(OsCodePageCharacter(c.codePage, c.code), c.character) << c.codePage << " " << std::hex << c.code;
}

} // namespace
