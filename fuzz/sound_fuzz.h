// The shared set-up of the sound source fuzz targets: a data folder of one
// file manager (development mode, no install list) that the sources read
// through, and the input written there as a loose file.
#pragma once

#include "files/FileManager.h"
#include "sound/SoundSources.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace sound_fuzz {

class CDataFolder {
public:
    explicit CDataFolder(const char* what)
    {
        const char* tmp = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        m_root = std::string(tmp) + "/morvane-fuzz-" + what + "-" + std::to_string(getpid());
        std::filesystem::create_directories(m_root + "/CMN/CMN");
        FileManagerCoreSeam dev;
        dev.getDevelopmentMode = [](void*) { return true; };
        m_files.SetCoreSeam(dev);
        m_files.SetBasePath((m_root + "/").c_str());
        m_files.LoadInstallList(nullptr);
        SoundSetFileManager(&m_files);
    }
    ~CDataFolder() { std::filesystem::remove_all(m_root); }
    CDataFolder(const CDataFolder&) = delete;
    CDataFolder& operator=(const CDataFolder&) = delete;

    // Writes the input as the data file `name` (a plain name, no folder).
    void Write(const char* name, const uint8_t* data, size_t size)
    {
        if (FILE* f = std::fopen((m_root + "/CMN/CMN/" + name).c_str(), "wb")) {
            if (size)
                std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
    }

private:
    std::string m_root;
    CFileManager m_files;
};

} // namespace sound_fuzz
