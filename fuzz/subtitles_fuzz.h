// The shared body of the subtitle readers' fuzz targets (subtitles_brace,
// subtitles_srt): an arbitrary file loaded through a file manager in
// development mode, then asked for the texts of a run through the movie. The
// targets share their seeds (corpus/subtitles).
#pragma once

#include "files/FileManager.h"
#include "kit/archive_writer.h"
#include "video/Subtitles.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace subtitles_fuzz {
inline void Run(CSubtitles& subtitles, const uint8_t* data, size_t size)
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
    if (!kit::WriteHostFile(file, std::vector<uint8_t>(data, data + size))
        || !subtitles.Load(files, "Movie.srt"))
        return;
    size_t total = 0;
    for (float t = 0; t < 120; t += 0.5f)
        total += strlen(subtitles.Find(t));
    (void)total;
}
} // namespace subtitles_fuzz
