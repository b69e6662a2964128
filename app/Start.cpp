#include "app/Start.h"

#include "log/Log.h"
#include "os/faults.h"
#include "os/fileops.h"
#include "os/present.h"
#include "os/profile.h"
#include "os/threads.h"
#include "os/window.h"
#include "platform/App.h"
#include "platform/InputScript.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A headless frame's least length: 25 frames a second. The sample's replayed
// sessions wait for fades and slides in frames, so a frame must carry at least
// this much game time on any machine.
constexpr long kHeadlessFrameMs = 40;
constexpr long kLongestFrameMs = 1000;

std::mutex g_lock;
CInputScript g_inputScript;
std::string g_configPath;
std::set<std::string> g_reported;

void ReportDefault(LPCSTR fileName, LPCSTR section, LPCSTR key, LPCSTR value, const char* why)
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (!fileName || g_configPath != fileName
            || !g_reported.insert(std::string(section) + '\n' + key).second)
            return;
    }
    StartReport("Erreur ( Programme \\ Configuration ) : %s illisible (%s) : [%s] %s = \"%s\" par defaut",
        fileName, why, section, key, value);
}

long EnvironmentCount(const char* name, long fallback)
{
    std::string text = AppGetEnvironment(name);
    if (text.empty())
        return fallback;
    char* end = nullptr;
    long value = strtol(text.c_str(), &end, 10);
    return end && *end == '\0' && value >= 0 ? value : fallback;
}

// A list of frame numbers from 1 up, parted by commas ("12,22,32"): false for anything else.
bool CaptureFrames(const std::string& text, std::vector<unsigned>& frames)
{
    size_t at = 0;
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string number = text.substr(at, comma - at);
        if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const unsigned long frame = std::stoul(number);
        if (frame == 0)
            return false;
        frames.push_back(unsigned(frame));
        at = comma + 1;
    }
    return true;
}

} // namespace

void StartReport(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    Log("%s", line);
    if (!LogWritesFile())
        fprintf(stderr, "morvane: %s\n", line);
}

void StartWatchConfiguration(const std::string& configPath)
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_configPath = configPath;
        g_reported.clear();
    }
    OsSetProfileDefaultHook(ReportDefault);
}

namespace {

// How the program reads a key of the configuration, and what a value outside
// that form gives.
enum class EKeyForm {
    Exact, // on when the value is "1" exactly, off otherwise
    Whole, // on when its whole number (atoi) is not 0
    Range, // a whole number from `low` to `high`
};

struct SCheckedKey {
    const char* section;
    const char* key;
    EKeyForm form;
    int low, high;
    // What the program does with a value it cannot take: for the two switches
    // what off and on mean, for a range what any value outside it gives.
    const char* off;
    const char* on;
};

const SCheckedKey kCheckedKeys[] = {
    { "OPTION", "DVDMODE", EKeyForm::Exact, 0, 1, "pas de DVD", "DVD" },
    { "OPTION", "DEVMODE", EKeyForm::Exact, 0, 1, "donnees installees", "donnees de developpement" },
    { "OPTION", "DEBUGGER", EKeyForm::Whole, 0, 1, "sans debogueur", "debogueur" },
    { "OPTION", "bFullScreen", EKeyForm::Whole, 0, 1, "fenetre", "plein ecran" },
    { "OPTION", "LOG", EKeyForm::Exact, 0, 1, "pas de log", "log" },
    { "OPTION", "bCenterMouse", EKeyForm::Exact, 0, 1, "souris libre", "souris centree" },
    { "OPTION", "bScreenResolution", EKeyForm::Range, 0, 3, "640 x 480", nullptr },
    { "OPTION", "bUseHardware", EKeyForm::Exact, 0, 1, "rendu logiciel", "rendu Direct3D" },
    { "OPTION", "bSoftBilinear", EKeyForm::Exact, 0, 1, "sans filtrage", "filtrage bilineaire" },
    { "OPTION", "bUse32BitsSprites", EKeyForm::Exact, 0, 1, "sprites 16 bits", "sprites 32 bits" },
    { "OPTION", "bUse32BitsScreen", EKeyForm::Exact, 0, 1, "ecran 16 bits", "ecran 32 bits" },
    { "OPTION", "nProfiles", EKeyForm::Range, 0, 5, "profils comptes de 0", nullptr },
    // The installed language: one of the eight of the language table (LOC).
    { "INSTALL", "LANGUAGE", EKeyForm::Range, 0, 7, "valeur sans effet", nullptr },
};

// The value as a whole number when it is one (an optional sign, decimal digits
// and nothing else, within 32 bits).
bool WholeValue(const char* text, long* value)
{
    const char* digits = text + (*text == '-' || *text == '+');
    if (!*digits || strspn(digits, "0123456789") != strlen(digits))
        return false;
    errno = 0;
    long v = strtol(text, nullptr, 10);
    if (errno != 0 || v < INT32_MIN || v > INT32_MAX)
        return false;
    *value = v;
    return true;
}

// Whether one of the file's sections is named `name` (in any letter case).
bool HasSection(const std::string& configPath, const char* name)
{
    std::vector<char> names(65536);
    DWORD length = GetPrivateProfileStringA(nullptr, nullptr, "", names.data(), DWORD(names.size()), configPath.c_str());
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    const auto same = [&](char a, char b) { return lower(a) == lower(b); };
    for (size_t at = 0; at < length && names[at]; at += strlen(&names[at]) + 1)
        if (std::ranges::equal(std::string_view(&names[at]), std::string_view(name), same))
            return true;
    return false;
}

} // namespace

void StartCheckConfiguration(const std::string& configPath)
{
    // A file that cannot be read says its defaults through the profile hook.
    if (!OsIsReadableFile(configPath.c_str()))
        return;
    if (!HasSection(configPath, "OPTION") && !HasSection(configPath, "INSTALL")) {
        StartReport("Erreur ( Programme \\ Configuration ) : %s n'a ni section [OPTION] ni section [INSTALL] "
                    "(ce n'est pas une configuration) : chaque cle prend sa valeur par defaut",
            configPath.c_str());
        return;
    }
    for (const SCheckedKey& checked : kCheckedKeys) {
        char text[64];
        GetPrivateProfileStringA(checked.section, checked.key, "", text, sizeof text, configPath.c_str());
        if (!text[0])
            continue;
        long value = 0;
        const bool whole = WholeValue(text, &value);
        if (whole && value >= checked.low && value <= checked.high)
            continue;
        if (checked.form == EKeyForm::Range) {
            if (whole)
                StartReport("Erreur ( Programme \\ Configuration ) : %s = %s hors de %d a %d : %s", checked.key, text,
                    checked.low, checked.high, checked.off);
            else
                StartReport("Erreur ( Programme \\ Configuration ) : %s = %s n'est pas un nombre de %d a %d : %s",
                    checked.key, text, checked.low, checked.high, checked.off);
            continue;
        }
        const bool on = checked.form == EKeyForm::Whole ? atoi(text) != 0 : strcmp(text, "1") == 0;
        StartReport("Erreur ( Programme \\ Configuration ) : %s = %s n'est ni 0 ni 1 : pris pour %d (%s)", checked.key,
            text, on ? 1 : 0, on ? checked.on : checked.off);
    }
}

bool StartInput()
{
    std::string path = AppGetEnvironment("MORVANE_INPUT");
    if (path.empty())
        return true;
    std::string error;
    if (!g_inputScript.Load(path, &error)) {
        Log("Erreur ( Programme \\ Entrees ) : MORVANE_INPUT %s : %s", path.c_str(), error.c_str());
        fprintf(stderr, "morvane: cannot replay MORVANE_INPUT=%s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

CInputScript& StartInputScript()
{
    return g_inputScript;
}

bool StartPresentation()
{
    // Headless, a replayed session ends some frames after its last event.
    long headless = g_inputScript.Events().empty() ? 3 : long(g_inputScript.LastFrame()) + 30;
    OsSetPresentLimit(unsigned(EnvironmentCount("MORVANE_FRAMES", OsIsHeadless() ? headless : 0)));
    // Headless, frames come at a display's pace: a replayed session sees as much game time
    // pass between two of its events on any machine at least as fast as that.
    OsSetPresentPace(unsigned(
        std::min(EnvironmentCount("MORVANE_FRAME_MS", OsIsHeadless() ? kHeadlessFrameMs : 0), kLongestFrameMs)));
    std::string folder = AppGetEnvironment("MORVANE_CAPTURE");
    // A replayed or captured session runs on the replay clock: each presented frame
    // is one step of game time, whatever the machine's speed or load, and no frame
    // waits for the wall clock.
    if (!AppGetEnvironment("MORVANE_INPUT").empty() || !folder.empty())
        OsStartReplayClock(DWORD(std::min(EnvironmentCount("MORVANE_FRAME_MS", kHeadlessFrameMs), kLongestFrameMs)));
    if (!folder.empty()) {
        const std::string problem = OsUnwritableFolder(folder.c_str());
        if (!problem.empty()) {
            Log("Erreur ( Programme \\ Capture ) : MORVANE_CAPTURE %s : %s", folder.c_str(), problem.c_str());
            fprintf(stderr, "morvane: cannot capture frames into MORVANE_CAPTURE=%s: %s\n", folder.c_str(),
                problem.c_str());
            return false;
        }
    }
    OsSetCaptureFolder(folder);
    // MORVANE_CAPTURE_FRAMES: the numbers of the frames captured, parted by commas.
    const std::string only = AppGetEnvironment("MORVANE_CAPTURE_FRAMES");
    std::vector<unsigned> frames;
    if (!only.empty() && !CaptureFrames(only, frames)) {
        Log("Erreur ( Programme \\ Capture ) : MORVANE_CAPTURE_FRAMES %s : pas une liste de numeros d'images",
            only.c_str());
        fprintf(stderr, "morvane: MORVANE_CAPTURE_FRAMES=%s is not a list of frame numbers parted by commas\n",
            only.c_str());
        return false;
    }
    OsSetCaptureFrames(std::move(frames));
    OsSetMemoryLog(AppGetEnvironment("MORVANE_MEMORY"));
    OsSetCaptureFailureHook([](const char* file, const char* why) {
        Log("Erreur ( Programme \\ Capture ) : %s : %s", file, why);
    });
    return true;
}

bool StartFaults()
{
    std::string error;
    if (!osfaults::InjectFromEnvironment(error)) {
        Log("Erreur ( Programme \\ Pannes ) : %s", error.c_str());
        fprintf(stderr, "morvane: %s\n", error.c_str());
        return false;
    }
    if (!osfaults::InjectedCall().empty())
        fprintf(stderr, "morvane: MORVANE_FAULT: %s fails\n", osfaults::InjectedCall().c_str());
    if (!AppGetEnvironment("MORVANE_CALLS").empty())
        osfaults::SetFrameStamp(OsPresentedFrames);
    return true;
}

int StartEnd(int exitCode)
{
    // Threads still waiting on the replay clock measure their time-outs on the wall clock from now.
    OsStopReplayClock();
    osfaults::WriteCallList();
    if (OsCaptureFailed() && exitCode == 0) {
        fprintf(stderr, "morvane: some frames could not be captured: exit code %d\n", APP_EXIT_FAILURE);
        return APP_EXIT_FAILURE;
    }
    return exitCode;
}

void StartAtExit(int exitCode)
{
    const int code = StartEnd(exitCode);
    if (code != exitCode)
        std::exit(code);
}
