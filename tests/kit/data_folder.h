// A core whose file manager reads a data folder in development mode (the
// "CMN/CMN/" tree under `root`), for tests that read the game's files.
#pragma once

#include "core/Core.h"
#include "files/FileManager.h"

#include <string>

inline void KitUseDataFolder(CCore& core, const std::string& root)
{
    FileManagerCoreSeam dev;
    dev.getDevelopmentMode = [](void*) { return true; };
    core.GetFileManager().SetCoreSeam(dev);
    core.GetFileManager().SetBasePath((root + "/").c_str());
    core.GetFileManager().LoadInstallList(nullptr);
}
