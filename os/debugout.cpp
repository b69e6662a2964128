#include "os/debugout.h"

#include "os/codepage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_mutex;
OsDebugSink g_sink = nullptr;
std::string g_captured;

void DefaultSink(const char* text)
{
    static const bool enabled = [] {
        const char* value = getenv("MORVANE_DEBUG_OUTPUT");
        return value && *value && strcmp(value, "0") != 0;
    }();
    if (enabled) {
        fputs(OsAnsiToUtf8(text).c_str(), stderr);
        fflush(stderr);
    }
}

void CaptureSink(const char* text)
{
    g_captured += text;
}

} // namespace

void OutputDebugStringA(LPCSTR text)
{
    if (!text)
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    (g_sink ? g_sink : DefaultSink)(text);
}

OsDebugSink OsSetDebugSink(OsDebugSink sink)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    OsDebugSink previous = g_sink;
    g_sink = sink;
    return previous;
}

COsDebugCapture::COsDebugCapture()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_captured.clear();
    m_previous = g_sink;
    g_sink = CaptureSink;
}

COsDebugCapture::~COsDebugCapture()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_sink = m_previous;
    g_captured.clear();
}

std::string COsDebugCapture::Text() const
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_captured;
}

void COsDebugCapture::Clear()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_captured.clear();
}
