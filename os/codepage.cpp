#include "os/codepage.h"

#include <atomic>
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
std::string From1252(std::string_view text)
{
    static const uint16_t high[32] = { 0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6,
        0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D,
        0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178 };
    std::string out;
    out.reserve(text.size());
    for (unsigned char b : text) {
        uint32_t c = b;
        if (c >= 0x80 && c < 0xA0)
            c = high[c - 0x80];
        AppendUtf8(out, c);
    }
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
