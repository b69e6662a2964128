// The trace stream: a global output stream whose finished lines go to a
// replaceable output function (by default the debugger output). It does not
// depend on the log switch and never writes to a file.
#pragma once

#include <ostream>
#include <streambuf>

using TraceOutputFunction = void (*)(const char* line);

// The default output: the debugger output.
void TraceToDebugger(const char* line);
TraceOutputFunction GetTraceOutput();
// Installs `output` (null means TraceToDebugger); returns the previous one.
TraceOutputFunction SetTraceOutput(TraceOutputFunction output);

// Collects characters into lines of at most 1,023 characters; each newline (kept
// in the line) passes the line on, and a full buffer passes its 1,023 characters
// on as a piece of their own. A flush passes nothing on.
class CTraceStreamBuf : public virtual std::streambuf {
public:
    CTraceStreamBuf();
    ~CTraceStreamBuf() override;
    CTraceStreamBuf(const CTraceStreamBuf&) = delete;
    CTraceStreamBuf& operator=(const CTraceStreamBuf&) = delete;

protected:
    int_type overflow(int_type c) override;
    int_type underflow() override;
    int sync() override;

private:
    void PassLine();

    char* m_line;
    char* m_cursor;
    int m_capacity = 1024;
};

extern std::ostream TraceStream;
