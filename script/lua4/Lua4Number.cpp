// Numbers as text, as Lua 4.0 writes them: 16 significant digits ("%.16g").
//
// The embedded Lua 5.1 writes numbers with 14 digits wherever it converts one to a string
// (tostring, `..`, lua_tostring, string arguments). It does so with one formatting call on
// the format "%.14g"; the program is linked with that call routed here (the linker's
// --wrap of __sprintf_chk, set with the script library), and this one format is given 16
// digits. Every other call goes through unchanged.
#include "script/lua4/Lua4Internal.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// A whole number below 10^15 in magnitude, written as "%.16g" writes it (every digit, no
// exponent, "-0" for negative zero); -1 for any other number or a buffer too small.
int WholeNumberText(double n, char* buffer, size_t size)
{
    if (!(std::fabs(n) < 1e15) || n != std::trunc(n))
        return -1;
    char digits[20];
    char* p = digits + sizeof digits;
    auto u = static_cast<uint64_t>(std::fabs(n));
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (std::signbit(n))
        *--p = '-';
    size_t length = static_cast<size_t>(digits + sizeof digits - p);
    if (length >= size)
        return -1;
    memcpy(buffer, p, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

} // namespace

extern "C" int __wrap___sprintf_chk(char* s, int flag, size_t slen, const char* format, ...)
{
    (void)flag;
    va_list args;
    va_start(args, format);
    int n;
    if (strcmp(format, "%.14g") == 0)
        n = lua4impl::NumberToText40(va_arg(args, double), s, slen);
    else
        n = vsnprintf(s, slen, format, args);
    va_end(args);
    return n;
}

namespace lua4impl {

int NumberToText40(double n, char* buffer, size_t size)
{
    int length = WholeNumberText(n, buffer, size);
    return length >= 0 ? length : snprintf(buffer, size, "%.16g", n);
}

} // namespace lua4impl
