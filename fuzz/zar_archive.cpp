// The movie player over arbitrary files stored as an archive entry.
#include "files/Davido.h"
#include "kit/archive_writer.h"
#include "zar_fuzz.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static kit::TempFolder temp;
    static const std::string archivePath = temp.Make("Movies.bf");
    kit::ArchiveWriter writer;
    writer.AddFile("Vid\\Movie.zar", std::vector<uint8_t>(data, data + size));
    CBigFileManager archive(4);
    archive.Init(DAVIDO_VERSION);
    if (!writer.WriteTo(archivePath) || archive.Mount(archivePath.c_str(), 0) != 1)
        return 0;
    CZarPlayer p;
    if (p.SetFileMode(CZarPlayer::FILE_ARCHIVE, &archive) && p.OpenFile("VID\\MOVIE.ZAR"))
        zar_fuzz::Play(p, zar_fuzz::Knob(data, size));
    return 0;
}
