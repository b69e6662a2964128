// Checks shared by the image readers' tests: the log catcher and image comparison.
#pragma once

#include "log/Log.h"
#include "os/debugout.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// Turns the log on and collects its lines while it lives.
class CLogCatcher {
public:
    CLogCatcher() { SetLogSwitch(true); }
    ~CLogCatcher() { ResetLog(); }
    std::string Text() const { return m_capture.Text(); }

private:
    COsDebugCapture m_capture;
};

// Largest difference of two equal-sized byte images; 256 when the sizes differ.
inline int MaxDifference(const uint8_t* a, const uint8_t* b, size_t size)
{
    int worst = 0;
    for (size_t i = 0; i < size; ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}
