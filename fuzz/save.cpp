// The game's save manager over arbitrary files: listed, selected, tested and loaded
// as a numbered save and as a numbered temporary save of a profile, the game's
// records (spells, puzzle text, journal) read after the engine's.
#include "game/shell/GameSave.h"
#include "game/shell/JournalState.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder of its own with the layout the manager expects: the working folder stands
// for the base folder, the profile "F" lies in "../Users/F".
struct Root {
    std::string path;
    ~Root()
    {
        std::error_code error;
        if (!path.empty())
            std::filesystem::remove_all(path, error);
    }
};

std::string Profile()
{
    static Root root;
    static std::string folder = [] {
        char name[] = "/tmp/morvane-fuzz-save-XXXXXX";
        if (!mkdtemp(name))
            abort();
        root.path = name;
        mkdir((root.path + "/Bin").c_str(), 0700);
        mkdir((root.path + "/Users").c_str(), 0700);
        mkdir((root.path + "/Users/F").c_str(), 0700);
        if (chdir((root.path + "/Bin").c_str()) != 0)
            abort();
        return root.path + "/Users/F";
    }();
    return folder;
}

void Write(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        abort();
    if (size)
        fwrite(data, 1, size, file);
    fclose(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string folder = Profile();
    Write(folder + "/Save.001", data, size);
    Write(folder + "/Save002.tmp", data, size);
    CJournalState::Get().ResetAll();
    CGameSave saves;
    saves.Init(20, 0.25f);
    saves.ListSlots("F");
    saves.GetSlotText(1);
    saves.IsEmptySlot(1);
    saves.SelectSlot(1);
    saves.Load(1);
    saves.Load(-2);
    return 0;
}
