/*
 * Reads a whole database file into memory and has CDbScene::Load parse the bytes. The by-name
 * loaders all end in LoadDbPath, which opens, reads and closes the file before parsing.
 */
#include "scene3d/DbFile.h"

#include "core/Core.h"
#include "files/FileManager.h"
#include "log/Log.h"

#include <new>
#include <string>
#include <utility>
#include <vector>

bool LoadDbFile(const char* name, CDbScene& scene)
{
    scene.Clear();
    if (!name || !*name)
        return false;
    return LoadDbPath(std::string("db\\") + name + ".db", scene);
}

bool LoadDbPath(const std::string& path, CDbScene& scene)
{
    scene.Clear();
    CCore* core = CCore::Existing();
    if (path.empty() || !core)
        return false;
    CFileManager& files = core->GetFileManager();
    int handle = 0;
    if (!files.Open(&handle, path.c_str(), "rb"))
        return false;
    std::vector<uint8_t> bytes;
    bool read = false;
    // A failed allocation is caught here so that the handle still reaches Close; `read` then stays
    // false.
    try {
        bytes.resize(files.GetFileSize(handle));
        read = files.Read(handle, bytes.data(), DWORD(bytes.size())) == bytes.size();
    } catch (const std::bad_alloc&) {
        Log("Erreur( LoadDbFile ) : %s : memoire insuffisante pour %u octets !\n", path.c_str(),
            unsigned(files.GetFileSize(handle)));
    }
    files.Close(handle);
    if (!read)
        return false;
    // A refused Load can leave the records read before the error in the scene, so its contents
    // count only on true.
    if (!scene.Load(bytes.data(), bytes.size())) {
        Log("Erreur( LoadDbFile ) : %s : Load, invalid .db file ! (%s)\n", path.c_str(), scene.error.c_str());
        return false;
    }
    return true;
}

bool LoadDbAnimations(const char* name, std::map<std::string, CDbAnimation>& animations)
{
    CDbScene scene;
    if (!LoadDbFile(name, scene))
        return false;
    // Reached only on success: after a failure the caller's map keeps its old contents.
    animations = std::move(scene.animations);
    return true;
}
