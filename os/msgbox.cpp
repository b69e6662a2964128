#include "os/msgbox.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace {

std::mutex g_lock;
MessageBoxHandler g_handler = nullptr;
void* g_context = nullptr;
int g_answer = 0;
MessageBoxSink g_sink = nullptr;

} // namespace

void SetMessageBoxHandler(MessageBoxHandler handler, void* context)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_handler = handler;
    g_context = context;
}

void SetMessageBoxAnswer(int answer)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_answer = answer;
}

void SetMessageBoxSink(MessageBoxSink sink)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_sink = sink;
}

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type)
{
    MessageBoxHandler handler;
    void* context;
    int answer;
    MessageBoxSink sink;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        handler = g_handler;
        context = g_context;
        answer = g_answer;
        sink = g_sink;
    }
    std::string line = "MessageBox [";
    line += caption ? caption : "Error";
    line += "] ";
    line += text ? text : "";
    if (sink)
        sink(line.c_str());
    else
        std::fprintf(stderr, "%s\n", line.c_str());

    if (handler)
        return handler(text ? text : "", caption ? caption : "Error", type, context);
    if (answer)
        return answer;
    // Nobody is there to answer: a box that can be cancelled is cancelled.
    UINT kind = type & MB_TYPEMASK;
    return kind == MB_OKCANCEL || kind == MB_RETRYCANCEL ? IDCANCEL : IDOK;
}
