#include "platform/Trace.h"

#include "os/debugout.h"

#include <atomic>

namespace {
std::atomic<TraceOutputFunction> g_traceOutput { TraceToDebugger };
}

void TraceToDebugger(const char* line)
{
    OutputDebugStringA(line);
}

TraceOutputFunction GetTraceOutput()
{
    return g_traceOutput.load();
}

TraceOutputFunction SetTraceOutput(TraceOutputFunction output)
{
    return g_traceOutput.exchange(output);
}

CTraceStreamBuf::CTraceStreamBuf()
    : m_line(new char[1024])
    , m_cursor(m_line)
{
    m_line[0] = '\0';
}

CTraceStreamBuf::~CTraceStreamBuf()
{
    delete[] m_line;
}

void CTraceStreamBuf::PassLine()
{
    *m_cursor = '\0';
    m_cursor = m_line;
    TraceOutputFunction output = g_traceOutput.load();
    (output ? output : TraceToDebugger)(m_line);
    m_line[0] = '\0';
}

CTraceStreamBuf::int_type CTraceStreamBuf::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        PassLine();
        return 0;
    }
    if (m_cursor == m_line + m_capacity - 1)
        PassLine();
    *m_cursor++ = traits_type::to_char_type(c);
    if (traits_type::to_char_type(c) == '\n')
        PassLine();
    return 0;
}

CTraceStreamBuf::int_type CTraceStreamBuf::underflow()
{
    return 0;
}

int CTraceStreamBuf::sync()
{
    return 0;
}

namespace {
CTraceStreamBuf g_traceStreamBuf;
}

std::ostream TraceStream(&g_traceStreamBuf);
