// Numbers as text, as Lua 4.0 writes them: 16 significant digits ("%.16g").
//
// The embedded Lua 5.1 writes numbers with 14 digits wherever it converts one to a string
// (tostring, `..`, lua_tostring, string arguments). It does so with one formatting call on
// the format "%.14g"; the program is linked with that call routed here (the linker's
// --wrap of __sprintf_chk, set with the script library), and this one format is given 16
// digits. Every other call goes through unchanged.
#include "script/lua4/Lua4Internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

extern "C" int __wrap___sprintf_chk(char* s, int flag, size_t slen, const char* format, ...)
{
    (void)flag;
    if (strcmp(format, "%.14g") == 0)
        format = "%.16g";
    va_list args;
    va_start(args, format);
    int n = vsnprintf(s, slen, format, args);
    va_end(args);
    return n;
}

namespace lua4impl {

int NumberToText40(double n, char* buffer, size_t size)
{
    return snprintf(buffer, size, "%.16g", n);
}

} // namespace lua4impl
