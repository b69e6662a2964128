/*
 * Keeps one process-wide locale name; the pointers handed out are into that string, which setting
 * or resetting changes.
 */
#include "os/locale.h"

#include <string>

namespace {
const std::string kDefaultLocale = "C";
std::string g_locale = kDefaultLocale;
}

const char* OsSetLocale(const char* name)
{
    if (name)
        g_locale = name;
    return g_locale.c_str();
}

const char* OsGetLocale()
{
    return g_locale.c_str();
}

void OsResetLocale()
{
    g_locale = kDefaultLocale;
}
