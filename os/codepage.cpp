#include "os/codepage.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>
#include <cerrno>
#include <iconv.h>

namespace {

std::atomic<UINT> g_codePage { 1252 };

const char g_replacement[] = "\xEF\xBF\xBD"; // U+FFFD

void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Windows-1252 differs from Latin-1 only in 0x80-0x9F; five of those are undefined.
uint32_t Cp1252Character(unsigned char b)
{
    static const uint16_t high[32] = { 0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6,
        0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D,
        0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178 };
    return b >= 0x80 && b < 0xA0 ? high[b - 0x80] : b;
}

std::string From1252(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (unsigned char b : text)
        AppendUtf8(out, Cp1252Character(b));
    return out;
}

// The double-byte code pages through the C library's converters.
std::string FromMultiByte(std::string_view text, const char* charset)
{
    iconv_t cd = iconv_open("UTF-8", charset);
    if (cd == iconv_t(-1))
        return From1252(text);
    std::string out;
    out.reserve(text.size() * 2);
    char buffer[256];
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    while (inLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
        out.append(buffer, size_t(dst - buffer));
        if (r != size_t(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // An invalid or cut-off sequence: one byte becomes U+FFFD and the rest goes on.
        out += g_replacement;
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

bool HasHighBytes(std::string_view text)
{
    for (unsigned char b : text)
        if (b >= 0x80)
            return true;
    return false;
}

} // namespace

UINT GetACP()
{
    return g_codePage;
}

bool OsSetCodePage(UINT codePage)
{
    switch (codePage) {
    case 1252:
    case 1251:
    case 932:
    case 936:
    case 949:
    case 950:
        g_codePage = codePage;
        return true;
    default:
        return false;
    }
}

std::string OsAnsiToUtf8(std::string_view text, UINT codePage)
{
    if (!HasHighBytes(text))
        return std::string(text);
    switch (codePage) {
    case 932:
        return FromMultiByte(text, "CP932");
    case 936:
        return FromMultiByte(text, "CP936");
    case 949:
        return FromMultiByte(text, "CP949");
    case 950:
        return FromMultiByte(text, "CP950");
    case 1251:
        return FromMultiByte(text, "CP1251");
    default:
        return From1252(text);
    }
}

std::string OsAnsiToUtf8(std::string_view text)
{
    return OsAnsiToUtf8(text, GetACP());
}

namespace {

const char* IconvName(UINT codePage)
{
    switch (codePage) {
    case 932:
        return "CP932";
    case 936:
        return "CP936";
    case 949:
        return "CP949";
    case 950:
        return "CP950";
    case 1251:
        return "CP1251";
    default:
        return nullptr;
    }
}

// One character's bytes through iconv; 0xFFFD when they are not exactly one character.
uint32_t DecodeOne(iconv_t cd, const char* bytes, size_t size)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char out[8];
    char* in = const_cast<char*>(bytes);
    size_t inLeft = size;
    char* dst = out;
    size_t dstLeft = sizeof out;
    if (iconv(cd, &in, &inLeft, &dst, &dstLeft) == size_t(-1) || inLeft != 0 || dstLeft != 4)
        return 0xFFFD;
    const unsigned char* u = reinterpret_cast<const unsigned char*>(out);
    return uint32_t(u[0]) << 24 | uint32_t(u[1]) << 16 | uint32_t(u[2]) << 8 | u[3];
}

// Every code of a code page, decoded once: 256 single bytes, then (double-byte
// code pages) lead * 256 + trail.
struct CharacterTable {
    std::vector<uint32_t> characters;
};

std::unique_ptr<CharacterTable> BuildTable(UINT codePage)
{
    auto table = std::make_unique<CharacterTable>();
    const char* name = IconvName(codePage);
    bool doubleByte = codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
    table->characters.assign(doubleByte ? 65536 : 256, 0xFFFD);
    if (!name) {
        for (uint32_t c = 0; c < 256; ++c)
            table->characters[c] = Cp1252Character(static_cast<unsigned char>(c));
        return table;
    }
    iconv_t cd = iconv_open("UCS-4BE", name);
    if (cd == iconv_t(-1))
        return table;
    for (uint32_t c = 0; c < 256; ++c) {
        char b = char(c);
        table->characters[c] = DecodeOne(cd, &b, 1);
    }
    if (doubleByte) {
        for (uint32_t lead = 0x81; lead < 0x100; ++lead) {
            for (uint32_t trail = 0x40; trail < 0x100; ++trail) {
                char b[2] = { char(lead), char(trail) };
                table->characters[lead << 8 | trail] = DecodeOne(cd, b, 2);
            }
        }
    }
    iconv_close(cd);
    return table;
}

} // namespace

uint32_t OsCodePageCharacter(UINT codePage, uint32_t code)
{
    static std::mutex lock;
    static std::unique_ptr<CharacterTable> tables[6];
    static const UINT pages[6] = { 1252, 1251, 932, 936, 949, 950 };
    int slot = 0;
    for (int i = 0; i < 6; ++i)
        if (pages[i] == codePage)
            slot = i;
    const CharacterTable* table;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!tables[slot])
            tables[slot] = BuildTable(pages[slot]);
        table = tables[slot].get();
    }
    return code < table->characters.size() ? table->characters[code] : 0xFFFD;
}
