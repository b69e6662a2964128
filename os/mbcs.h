// The C runtime's multibyte-character routines for the double-byte code pages
// 932, 936, 949 and 950, following the program's code page (GetACP). In the
// single-byte code pages every byte is a character.
//
// A lead byte followed by the terminating zero is a character of one byte:
// no routine reads past the terminator.
#pragma once

#include "os/wintypes.h"

#include <cstddef>

// Whether the byte starts a double-byte character in the code page.
bool IsDBCSLeadByteEx(UINT codePage, BYTE byte);
// The same in the program's code page.
bool IsDBCSLeadByte(BYTE byte);
int _ismbblead(unsigned int byte);

// The next character.
const unsigned char* _mbsinc(const unsigned char* current);
// The character before `current`, or null when `current` is at `start` or before it.
const unsigned char* _mbsdec(const unsigned char* start, const unsigned char* current);
// The code at `current`: a byte, or lead * 256 + trail.
unsigned int _mbsnextc(const unsigned char* current);
// Characters up to the terminator.
size_t _mbslen(const unsigned char* text);
// Bytes taken by the first `count` characters (fewer at the terminator).
size_t _mbsnbcnt(const unsigned char* text, size_t count);
// Characters in the first `count` bytes (fewer at the terminator); a lead byte
// whose trail lies beyond `count` bytes is a character too.
size_t _mbsnccnt(const unsigned char* text, size_t count);

// Bounded forms for text of a known length (it need not be terminated).
// The byte length of the character at `p` (0 at `end`).
size_t OsMbCharSize(const unsigned char* p, const unsigned char* end);
