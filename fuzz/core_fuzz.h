// The shared set-up of the fuzz targets that read through the engine core's
// file manager: a data folder of their own (in /dev/shm when it is writable),
// a core made the process's instance, its file manager in development mode over
// that folder with no install list.
#pragma once

#include "core/Core.h"
#include "core/Neighbours.h"
#include "ui/WidgetTrees.h"

#include <filesystem>
#include <string>
#include <string_view>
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

// A fuzz core whose screens build their widget trees (the core's widgets neighbour).
class CFuzzScreenCore : public CFuzzCore {
public:
    CFuzzScreenCore(const char* what, const char* folder)
        : CFuzzCore(what, folder)
    {
        SCoreNeighbours n;
        n.widgets = &widgets;
        CoreSetNeighbours(n);
    }
    ~CFuzzScreenCore() { CoreSetNeighbours(SCoreNeighbours()); }

    CWidgetTrees widgets;
};

// A screen's commands in an input: each line is a command name, a blank and its
// argument; `send(name, argument)` gets a null argument for a line without a blank.
template <typename Send> void SendCommandLines(std::string_view text, Send send)
{
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string line(text.substr(start, end - start));
        const size_t blank = line.find(' ');
        const std::string name = line.substr(0, blank);
        if (blank == std::string::npos)
            send(name.c_str(), nullptr);
        else
            send(name.c_str(), line.substr(blank + 1).c_str());
        start = end + 1;
    }
}
