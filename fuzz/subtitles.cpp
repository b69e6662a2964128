// Both subtitle readers over arbitrary files, loaded through a file manager in
// development mode, then asked for the texts of a run through the movie.
#include "video/Subtitles.h"

#include "files/FileManager.h"
#include "kit/archive_writer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static kit::TempFolder temp;
    static const std::string file = temp.Make("CMN/CMN/Movie.srt");
    static CFileManager* files = [] {
        auto* fm = new CFileManager;
        FileManagerCoreSeam seam;
        seam.getDevelopmentMode = [](void*) { return true; };
        fm->SetCoreSeam(seam);
        fm->SetBasePath((temp.Path() + "/").c_str());
        fm->LoadInstallList(nullptr);
        return fm;
    }();
    if (!kit::WriteHostFile(file, std::vector<uint8_t>(data, data + size)))
        return 0;
    CSubtitles brace;
    CSrtSubtitles subRip;
    for (CSubtitles* s : { static_cast<CSubtitles*>(&brace), static_cast<CSubtitles*>(&subRip) }) {
        if (!s->Load(files, "Movie.srt"))
            continue;
        size_t total = 0;
        for (float t = 0; t < 120; t += 0.5f)
            total += strlen(s->Find(t));
        (void)total;
    }
    return 0;
}
