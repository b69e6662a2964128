// Debugger output. On Windows it reaches an attached debugger; here every string
// goes to a sink: by default the standard error stream when the environment
// variable MORVANE_DEBUG_OUTPUT is set to anything but "0", else nowhere.
#pragma once

#include "os/wintypes.h"

#include <string>

void OutputDebugStringA(LPCSTR text);

// Installs the sink that receives each string (null: the default). Returns the previous one.
using OsDebugSink = void (*)(const char* text);
OsDebugSink OsSetDebugSink(OsDebugSink sink);

// Collects everything written to the debugger output while it lives (tests).
// Captures do not nest.
class COsDebugCapture {
public:
    COsDebugCapture();
    ~COsDebugCapture();
    COsDebugCapture(const COsDebugCapture&) = delete;
    COsDebugCapture& operator=(const COsDebugCapture&) = delete;

    std::string Text() const;
    void Clear();

private:
    OsDebugSink m_previous;
};
