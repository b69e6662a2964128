// The lines written on the trace stream while an object of this kind lives.
#pragma once

#include "platform/Trace.h"

#include <string>
#include <vector>

class CTraceLines {
public:
    CTraceLines()
    {
        m_previous = SetTraceOutput([](const char* line) { Lines().push_back(line); });
    }
    ~CTraceLines()
    {
        SetTraceOutput(m_previous);
        Lines().clear();
    }
    CTraceLines(const CTraceLines&) = delete;
    CTraceLines& operator=(const CTraceLines&) = delete;
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }

private:
    TraceOutputFunction m_previous;
};
