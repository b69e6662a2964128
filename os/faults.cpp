#include "os/faults.h"

#include "os/dxstandin.h"
#include "os/waveout.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace osfaults {
namespace {

std::string& Injected()
{
    // Allocated once and never deleted, so the reference from InjectedCall stays valid while other
    // statics are destroyed at exit.
    static auto* call = new std::string;
    return *call;
}

} // namespace

bool InjectFromEnvironment(std::string& error)
{
    const char* value = std::getenv("MORVANE_FAULT");
    if (!value || !*value)
        return true;
    std::string text = value;
    unsigned times = 1;
    // Matches at position 0 only: "once:waveOutOpen" leaves "waveOutOpen" with times 1, and a bare
    // name keeps 1 too.
    if (text.rfind("once:", 0) == 0) {
        text.erase(0, 5);
    } else if (text.rfind("always:", 0) == 0) {
        text.erase(0, 7);
        times = dxstandin::kAlways;
    }
    // "once:" alone ends up here as an empty name.
    if (text.empty() || text.find_first_of(" \t\r\n") != std::string::npos) {
        error = std::string("MORVANE_FAULT=") + value + ": not \"once:<call>\" or \"always:<call>\"";
        return false;
    }
    // The wave output answers in MMRESULT codes.
    const HRESULT result = text.rfind("waveOut", 0) == 0 ? HRESULT(MMSYSERR_ERROR) : E_FAIL;
    dxstandin::FailCall(text, result, times);
    Injected() = text;
    return true;
}

const std::string& InjectedCall()
{
    return Injected();
}

void WriteCallList()
{
    const char* path = std::getenv("MORVANE_CALLS");
    if (!path || !*path)
        return;
    FILE* file = std::fopen(path, "w");
    if (!file) {
        std::fprintf(stderr, "morvane: cannot write the call list MORVANE_CALLS=%s: %s\n", path, std::strerror(errno));
        return;
    }
    for (const auto& [name, record] : CallRecords())
        std::fprintf(file, "%s %u %u\n", name.c_str(), record.count, record.firstFrame);
    if (std::fclose(file) != 0)
        std::fprintf(stderr, "morvane: cannot write the call list MORVANE_CALLS=%s: %s\n", path, std::strerror(errno));
}

} // namespace osfaults
