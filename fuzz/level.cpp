// Level files over arbitrary bytes: the level, its decors, scenes, item records
// (a class that reads its body through the file manager) and ambiance lists,
// read through the core's file manager; the decors are then activated and
// their scenes entered.
#include "core/Core.h"
#include "core/Item.h"
#include "core/Level.h"
#include "core/Neighbours.h"
#include "kit/quiet_sounds.h"
#include "os/window.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

class Sound : public CCoreSound {
public:
    bool StaticInitialize(HWND) override { return true; }
    CCoreSoundManager* NewSoundManager() override { return new kit::QuietSoundManager; }
};

class Item : public CItem {
public:
    explicit Item(uint32_t kind)
        : CItem(kind)
    {
    }
};

bool Loader(int handle, void** description)
{
    uint32_t kind = 0;
    if (GetCore()->GetFileManager().Read(handle, &kind, 4) != 4)
        return false;
    *description = new uint32_t(kind % ITEM_KIND_ANY);
    return true;
}

CItem* Creater(void* description, CScriptObject*)
{
    return new Item(*static_cast<uint32_t*>(description));
}

void Destroyer(void* description, CScriptObject*)
{
    delete static_cast<uint32_t*>(description);
}

struct Setup {
    Setup()
    {
        const char* tmp = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        root = std::string(tmp) + "/morvane-fuzz-level-" + std::to_string(getpid());
        std::filesystem::create_directories(root + "/CMN/CMN/Lvl");
        static Sound sound;
        SCoreNeighbours n;
        n.sound = &sound;
        CoreSetNeighbours(n);
        core = new CCore;
        CCore::SetInstance(core);
        FileManagerCoreSeam dev;
        dev.getDevelopmentMode = [](void*) { return true; };
        core->GetFileManager().SetCoreSeam(dev);
        core->GetFileManager().SetBasePath((root + "/").c_str());
        core->GetFileManager().LoadInstallList(nullptr);
        CItem::AddLoader("CItem", Loader, Creater, Destroyer, 4);
    }
    ~Setup()
    {
        CCore::SetInstance(nullptr);
        std::filesystem::remove_all(root);
    }
    std::string root;
    CCore* core = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    std::ofstream(setup.root + "/CMN/CMN/Lvl/fuzz.lvl", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    std::string name;
    CLevel* level = nullptr;
    if (CLevel::Create("Lvl\\fuzz.lvl", name, &level)) {
        for (const auto& [decorName, decor] : level->GetDecors()) {
            level->SetCurDecor(decorName.c_str());
            for (const auto& [sceneName, scene] : decor->GetScenes()) {
                level->SetCurScene(sceneName.c_str());
                if (CScene* current = level->GetCurScenePtr()) {
                    current->Update(1000);
                    current->Update(70000);
                    current->Draw();
                }
            }
        }
        level->UnActivate();
    }
    delete level;
    return 0;
}
