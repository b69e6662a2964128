// The shared set-up of the fuzz targets that read through the engine core's
// file manager: a data folder of their own (in /dev/shm when it is writable),
// a core made the process's instance, its file manager in development mode over
// that folder with no install list.
#pragma once

#include "core/Core.h"

#include <filesystem>
#include <string>
#include <unistd.h>

class CFuzzCore {
public:
    // `what` names the folder; `folder` is made under the data folder ("" for none).
    CFuzzCore(const char* what, const char* folder)
    {
        const char* tmp = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        root = std::string(tmp) + "/morvane-fuzz-" + what + "-" + std::to_string(getpid());
        std::filesystem::create_directories(root + "/CMN/CMN/" + folder);
        core = new CCore;
        CCore::SetInstance(core);
        FileManagerCoreSeam dev;
        dev.getDevelopmentMode = [](void*) { return true; };
        core->GetFileManager().SetCoreSeam(dev);
        core->GetFileManager().SetBasePath((root + "/").c_str());
        core->GetFileManager().LoadInstallList(nullptr);
    }
    ~CFuzzCore()
    {
        CCore::SetInstance(nullptr);
        std::filesystem::remove_all(root);
    }
    CFuzzCore(const CFuzzCore&) = delete;
    CFuzzCore& operator=(const CFuzzCore&) = delete;

    std::string root;
    CCore* core = nullptr;
};
