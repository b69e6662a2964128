// The movie player over arbitrary files on disk.
#include "kit/archive_writer.h"
#include "zar_fuzz.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static kit::TempFolder temp;
    static const std::string disk = temp.Make("Movie.zar");
    if (!kit::WriteHostFile(disk, std::vector<uint8_t>(data, data + size)))
        return 0;
    CZarPlayer p;
    if (p.OpenFile(disk.c_str()))
        zar_fuzz::Play(p, zar_fuzz::Knob(data, size));
    return 0;
}
