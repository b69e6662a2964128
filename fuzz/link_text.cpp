// The link format of the link text item: arbitrary bytes parsed in each code
// page (the first byte chooses it); every link must lie inside the display text.
#include "os/codepage.h"
#include "ui/LinkTextItem.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const unsigned kCodePages[] = { 1252, 932, 936, 949, 950, 1251 };
    OsSetCodePage(kCodePages[data[0] % 6]);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string display;
    std::vector<SLinkSpan> links;
    if (ParseLinkText(text.c_str(), display, links)) {
        if (display.size() > text.size())
            std::abort();
        for (const SLinkSpan& link : links)
            if (link.start > display.size() || link.length > 255 || link.card < 0)
                std::abort();
    }
    OsSetCodePage(1252);
    return 0;
}
