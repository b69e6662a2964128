/*
 * Steps through text that mixes one-byte and two-byte characters. IsDBCSLeadByteEx holds the
 * lead-byte ranges and the other routines reach it through IsDBCSLeadByte, so the result of GetACP
 * decides how the same bytes are split. The routines that walk terminated text advance with
 * _mbsinc, which keeps them agreed on where characters start.
 */
#include "os/mbcs.h"

#include "os/codepage.h"

bool IsDBCSLeadByteEx(UINT codePage, BYTE byte)
{
    switch (codePage) {
    case 932:
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950:
        return byte >= 0x81 && byte <= 0xFE;
    default:
        return false;
    }
}

bool IsDBCSLeadByte(BYTE byte) { return IsDBCSLeadByteEx(GetACP(), byte); }

// Values from 256 up are refused before the cast to BYTE, which would keep just their low eight
// bits.
int _ismbblead(unsigned int byte) { return byte < 0x100 && IsDBCSLeadByte(BYTE(byte)) ? 1 : 0; }

const unsigned char* _mbsinc(const unsigned char* current)
{
    if (IsDBCSLeadByte(current[0]) && current[1] != 0)
        return current + 2;
    return current + 1;
}

const unsigned char* _mbsdec(const unsigned char* start, const unsigned char* current)
{
    if (!start || !current || current <= start)
        return nullptr;
    // Walk from the start: trail bytes can look like lead bytes.
    const unsigned char* p = start;
    const unsigned char* previous = start;
    // `previous` stays one character behind `p`, so it ends on the character that reaches or
    // crosses `current`.
    while (p < current) {
        previous = p;
        p = _mbsinc(p);
    }
    return previous;
}

unsigned int _mbsnextc(const unsigned char* current)
{
    if (IsDBCSLeadByte(current[0]) && current[1] != 0)
        return unsigned(current[0]) << 8 | current[1];
    return current[0];
}

size_t _mbslen(const unsigned char* text)
{
    size_t count = 0;
    for (const unsigned char* p = text; *p; p = _mbsinc(p))
        ++count;
    return count;
}

size_t _mbsnbcnt(const unsigned char* text, size_t count)
{
    const unsigned char* p = text;
    for (size_t i = 0; i < count && *p; ++i)
        p = _mbsinc(p);
    return size_t(p - text);
}

size_t _mbsnccnt(const unsigned char* text, size_t count)
{
    size_t characters = 0;
    const unsigned char* p = text;
    while (size_t(p - text) < count && *p) {
        p = _mbsinc(p);
        ++characters;
    }
    return characters;
}

size_t OsMbCharSize(const unsigned char* p, const unsigned char* end)
{
    if (p >= end)
        return 0;
    // The bound is tested before the second byte is read.
    if (IsDBCSLeadByte(p[0]) && p + 1 < end && p[1] != 0)
        return 2;
    return 1;
}
