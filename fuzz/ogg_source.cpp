// The Ogg Vorbis source of the game's sounds over arbitrary files, read
// through the file manager: open (vorbisfile's callbacks over a handle), the
// whole PCM read in parts as a stream reads it, a raw seek, close.
#include "files/FileManager.h"
#include "sound/SoundSources.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Setup {
    Setup()
    {
        const char* tmp = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        root = std::string(tmp) + "/morvane-fuzz-ogg-" + std::to_string(getpid());
        std::filesystem::create_directories(root + "/CMN/CMN");
        FileManagerCoreSeam dev;
        dev.getDevelopmentMode = [](void*) { return true; };
        files.SetCoreSeam(dev);
        files.SetBasePath((root + "/").c_str());
        files.LoadInstallList(nullptr);
        SoundSetFileManager(&files);
    }
    ~Setup() { std::filesystem::remove_all(root); }
    std::string root;
    CFileManager files;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    if (FILE* f = std::fopen((setup.root + "/CMN/CMN/input.ogg").c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    OggSourceState state;
    DWORD bytes = 0, rate = 0, bits = 0, channels = 0;
    if (SoundOggOpen("input.ogg", &bytes, &rate, &bits, &channels, &state)) {
        std::vector<uint8_t> part(4096);
        // A bounded amount: a header may claim far more samples than the input holds.
        for (DWORD done = 0; done < bytes && done < (1u << 22); done += DWORD(part.size()))
            if (!SoundOggRead(part.data(), std::min<DWORD>(DWORD(part.size()), bytes - done), &state))
                break;
        SoundOggSeek(0, 1, &state);
        SoundOggRead(part.data(), 64, &state);
        SoundOggClose(&state);
    }
    return 0;
}
