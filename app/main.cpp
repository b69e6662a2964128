// Program entry: reads the log switch from config.ini beside the program, says
// which defaults a broken configuration gives, takes the presentation settings
// of the environment, opens the sound device and loads the font list aside,
// builds the process clock, then hands the command line to
// WinMain. A start that cannot work ends here with APP_EXIT_FAILURE.
#include "app/Game.h"
#include "app/Start.h"
#include "log/Log.h"
#include "os/dsstandin.h"
#include "os/entry.h"
#include "os/gdi_text.h"
#include "os/kernel.h"
#include "os/largepages.h"
#include "os/profile.h"
#include "platform/App.h"
#include "platform/Clock.h"

#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char** argv)
{
    OsKeepFreedMemory();
    std::string config = ProgramFolder() + "config.ini";
    StartWatchConfiguration(config);
    char value[16];
    GetPrivateProfileStringA("OPTION", "LOG", "0", value, sizeof value, config.c_str());
    SetLogSwitch(strcmp(value, "1") == 0);
    StartCheckConfiguration(config);
    if (!StartInput() || !StartPresentation() || !StartFaults())
        return APP_EXIT_FAILURE;
    // The game ends the process through OsExit.
    OsSetExitHandler(StartAtExit);
    // The sound device and the font list load while the start goes on.
    dsstandin::OpenDeviceAside();
    OsLoadFontListAside();

    try {
        CWin32Clock::Global();
    } catch (const std::exception& e) {
        Log("%s", e.what());
        fprintf(stderr, "morvane: %s\n", e.what());
        return APP_EXIT_FAILURE;
    }
    return StartEnd(OsRunWinMain(argc, argv, WinMain));
}
