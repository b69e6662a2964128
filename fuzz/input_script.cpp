// The scripted-input reader (MORVANE_INPUT) over arbitrary text; what it
// accepts is fed to a sink that checks the events it is handed.
#include "platform/InputScript.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(const OsEvent& event)
{
    if (event.type == OsEventType::MouseButton && event.code > 3)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CInputScript script;
    std::string error;
    if (!script.Parse(std::string(reinterpret_cast<const char*>(data), size), &error))
        return error.empty() ? (abort(), 0) : 0;
    script.SetSink(Check);
    script.Feed(script.LastFrame());
    if (script.Pending() != 0)
        abort();
    return 0;
}
