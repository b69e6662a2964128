// The keyboard's input language, from the host's locale settings.
#include "os/user.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Zero means no language has been set, so GetKeyboardLayout asks the host at each call.
std::atomic<WORD> g_language { 0 };

struct LanguageRow {
    const char* locale; // language, or language_TERRITORY
    WORD id;
};

// The more precise rows first: a territory of its own, then the language alone.
constexpr LanguageRow kLanguages[] = {
    { "fr_BE", 0x080c }, { "fr_CA", 0x0c0c }, { "fr_CH", 0x100c }, { "fr_LU", 0x140c }, { "fr_MC", 0x180c },
    { "fr", 0x040c }, { "en_GB", 0x0809 }, { "en_AU", 0x0c09 }, { "en_CA", 0x1009 }, { "en", 0x0409 },
    { "de_CH", 0x0807 }, { "de_AT", 0x0c07 }, { "de", 0x0407 }, { "es_MX", 0x080a }, { "es", 0x0c0a },
    { "it_CH", 0x0810 }, { "it", 0x0410 }, { "nl_BE", 0x0813 }, { "nl", 0x0413 }, { "pt_BR", 0x0416 },
    { "pt", 0x0816 }, { "ru", 0x0419 }, { "pl", 0x0415 }, { "cs", 0x0405 }, { "hu", 0x040e }, { "sv", 0x041d },
    { "da", 0x0406 }, { "nb", 0x0414 }, { "no", 0x0414 }, { "fi", 0x040b }, { "el", 0x0408 }, { "tr", 0x041f },
    { "ja", 0x0411 }, { "ko", 0x0412 }, { "zh_TW", 0x0404 }, { "zh_HK", 0x0c04 }, { "zh", 0x0804 },
};

// The first variable that is set and not empty decides alone: if its value matches no row, the
// later ones are not tried and the result is 0x0409.
WORD HostLanguage()
{
    const char* names[] = { "LC_ALL", "LC_MESSAGES", "LANG" };
    std::string locale;
    for (const char* name : names) {
        const char* value = getenv(name);
        if (value && *value) {
            locale = value;
            break;
        }
    }
    // Cuts the encoding and modifier: "fr_CA.UTF-8" becomes "fr_CA". With neither mark the search
    // gives npos and the whole name stays.
    locale = locale.substr(0, locale.find_first_of(".@"));
    for (const LanguageRow& row : kLanguages) {
        size_t n = strlen(row.locale);
        // The name must end or go on with "_" after the row's text, so "fr_FR" takes the "fr" row
        // but "fro" does not.
        if (locale.compare(0, n, row.locale) == 0 && (locale.size() == n || locale[n] == '_'))
            return row.id;
    }
    return 0x0409;
}

} // namespace

HKL GetKeyboardLayout(DWORD)
{
    WORD id = g_language.load();
    if (!id)
        id = HostLanguage();
    // The id fills both the low and the high word: 0x040c gives 0x040c040c.
    return reinterpret_cast<HKL>(static_cast<uintptr_t>(id) | (static_cast<uintptr_t>(id) << 16));
}

void OsSetKeyboardLanguage(WORD languageId)
{
    g_language = languageId;
}
