#include "os/locale.h"

#include <string>

namespace {
std::string g_locale = "C";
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
    g_locale = "C";
}
