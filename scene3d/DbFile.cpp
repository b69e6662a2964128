#include "scene3d/DbFile.h"

#include "core/Core.h"
#include "files/FileManager.h"
#include "log/Log.h"

#include <string>
#include <utility>
#include <vector>

bool LoadDbFile(const char* name, CDbScene& scene)
{
    scene.Clear();
    CCore* core = CCore::Existing();
    if (!name || !*name || !core)
        return false;
    const std::string path = std::string("db\\") + name + ".db";
    CFileManager& files = core->GetFileManager();
    int handle = 0;
    if (!files.Open(&handle, path.c_str(), "rb"))
        return false;
    std::vector<uint8_t> bytes(files.GetFileSize(handle));
    const bool read = files.Read(handle, bytes.data(), DWORD(bytes.size())) == bytes.size();
    files.Close(handle);
    if (!read)
        return false;
    if (!scene.Load(bytes.data(), bytes.size())) {
        Log("Erreur( LoadDbFile ) : %s : Load, invalid .db file !\n", path.c_str());
        return false;
    }
    return true;
}

bool LoadDbAnimations(const char* name, std::map<std::string, CDbAnimation>& animations)
{
    CDbScene scene;
    if (!LoadDbFile(name, scene))
        return false;
    animations = std::move(scene.animations);
    return true;
}
