// Program entry: reads the log switch from config.ini beside the program, builds
// the process clock, then hands the command line to WinMain.
#include "app/Game.h"
#include "os/entry.h"
#include "os/profile.h"
#include "platform/App.h"
#include "platform/Clock.h"
#include "platform/Log.h"

#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char** argv)
{
    std::string config = ProgramFolder() + "config.ini";
    char value[16];
    GetPrivateProfileStringA("OPTION", "LOG", "0", value, sizeof value, config.c_str());
    SetLogSwitch(strcmp(value, "1") == 0);

    try {
        CWin32Clock::Global();
    } catch (const std::exception& e) {
        Log("%s", e.what());
        fprintf(stderr, "morvane: %s\n", e.what());
        return APP_EXIT_FAILURE;
    }
    return OsRunWinMain(argc, argv, WinMain);
}
