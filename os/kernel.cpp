#include "os/kernel.h"

#include "os/fs.h"
#include "os/threads.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

std::atomic<COsTimeSource*> g_timeSource { nullptr };
std::atomic<ULONGLONG> g_timeSourceChanges { 0 };

ULONGLONG MonotonicNanoseconds()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ULONGLONG(ts.tv_sec) * 1000000000ull + ULONGLONG(ts.tv_nsec);
}

std::mutex g_moduleMutex;
std::string g_modulePath; // empty: the real path

std::string RealModulePath()
{
    char buffer[PATH_MAX + 1];
    ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0)
        return std::string();
    return std::string(buffer, size_t(n));
}

thread_local int t_threadPriority = THREAD_PRIORITY_NORMAL;

std::atomic<OsExitHandler> g_exitHandler { nullptr };

} // namespace

DWORD timeGetTime()
{
    if (COsTimeSource* source = g_timeSource.load())
        return source->Milliseconds();
    return DWORD(MonotonicNanoseconds() / 1000000ull);
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency)
        return FALSE;
    ULONGLONG value = 1000000000ull;
    if (COsTimeSource* source = g_timeSource.load()) {
        if (!source->PerformanceFrequency(&value))
            return FALSE;
    }
    frequency->QuadPart = LONGLONG(value);
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (!count)
        return FALSE;
    ULONGLONG value;
    if (COsTimeSource* source = g_timeSource.load()) {
        if (!source->PerformanceCounter(&value))
            return FALSE;
    } else {
        value = MonotonicNanoseconds();
    }
    count->QuadPart = LONGLONG(value);
    return TRUE;
}

void Sleep(DWORD milliseconds)
{
    if (COsTimeSource* source = g_timeSource.load()) {
        source->Sleep(milliseconds);
        return;
    }
    timespec ts { time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L };
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) { }
}

namespace {

void HostLocalTime(SYSTEMTIME* time)
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    OsSystemTime(int64_t(now.tv_sec), WORD(now.tv_nsec / 1000000), true, time);
}

} // namespace

void OsSystemTime(int64_t seconds, WORD milliseconds, bool local, SYSTEMTIME* time)
{
    const time_t at = time_t(seconds);
    tm date {};
    if (local)
        localtime_r(&at, &date);
    else
        gmtime_r(&at, &date);
    time->wYear = WORD(date.tm_year + 1900);
    time->wMonth = WORD(date.tm_mon + 1);
    time->wDayOfWeek = WORD(date.tm_wday);
    time->wDay = WORD(date.tm_mday);
    time->wHour = WORD(date.tm_hour);
    time->wMinute = WORD(date.tm_min);
    time->wSecond = WORD(date.tm_sec);
    time->wMilliseconds = milliseconds;
}

void COsTimeSource::LocalTime(SYSTEMTIME* time)
{
    HostLocalTime(time);
}

int64_t COsTimeSource::CalendarSeconds()
{
    return int64_t(::time(nullptr));
}

int64_t OsCalendarSeconds()
{
    if (COsTimeSource* source = g_timeSource.load())
        return source->CalendarSeconds();
    return int64_t(::time(nullptr));
}

void GetLocalTime(SYSTEMTIME* time)
{
    if (!time)
        return;
    if (COsTimeSource* source = g_timeSource.load())
        source->LocalTime(time);
    else
        HostLocalTime(time);
}

COsTimeSource* OsSetTimeSource(COsTimeSource* source)
{
    COsTimeSource* previous = g_timeSource.exchange(source);
    ++g_timeSourceChanges;
    OsTimeChanged(); // waits measured on the old source look again
    return previous;
}

COsTimeSource* OsTimeSource()
{
    return g_timeSource.load();
}

ULONGLONG OsTimeSourceChanges()
{
    return g_timeSourceChanges.load();
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size)
{
    if (module != nullptr || !buffer || size == 0)
        return 0;
    std::string path;
    {
        std::lock_guard<std::mutex> lock(g_moduleMutex);
        path = g_modulePath;
    }
    if (path.empty())
        path = RealModulePath();
    if (path.empty())
        return 0;
    if (path.size() >= size) {
        memcpy(buffer, path.data(), size - 1);
        buffer[size - 1] = '\0';
        return size;
    }
    memcpy(buffer, path.c_str(), path.size() + 1);
    return DWORD(path.size());
}

void OsSetModuleFileName(const char* path)
{
    std::lock_guard<std::mutex> lock(g_moduleMutex);
    g_modulePath = path ? path : "";
}

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size)
{
    if (!name || !*name)
        return 0;
    const char* value = getenv(name);
    if (!value)
        return 0;
    size_t length = strlen(value);
    if (!buffer || length >= size)
        return DWORD(length + 1);
    memcpy(buffer, value, length + 1);
    return DWORD(length);
}

BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value)
{
    if (!name || !*name || strchr(name, '='))
        return FALSE;
    int rc = value ? setenv(name, value, 1) : unsetenv(name);
    return rc == 0 ? TRUE : FALSE;
}

HANDLE GetCurrentThread()
{
    return reinterpret_cast<HANDLE>(intptr_t(-2));
}

int GetThreadPriority(HANDLE thread)
{
    if (thread != GetCurrentThread())
        return THREAD_PRIORITY_ERROR_RETURN;
    return t_threadPriority;
}

BOOL SetThreadPriority(HANDLE thread, int priority)
{
    if (thread != GetCurrentThread())
        return FALSE;
    t_threadPriority = priority;
    return TRUE;
}

void OsExit(int code)
{
    if (OsExitHandler handler = g_exitHandler.load())
        handler(code);
    std::exit(code);
}

OsExitHandler OsSetExitHandler(OsExitHandler handler)
{
    return g_exitHandler.exchange(handler);
}

BOOL GetVersionExA(OSVERSIONINFOA* info)
{
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA))
        return FALSE;
    info->dwMajorVersion = 5;
    info->dwMinorVersion = 1;
    info->dwBuildNumber = 2600;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    info->szCSDVersion[0] = 0;
    return TRUE;
}

BOOL CopyFileA(LPCSTR source, LPCSTR target, BOOL failIfExists)
{
    if (!source || !target)
        return FALSE;
    std::error_code error;
    auto options = failIfExists ? std::filesystem::copy_options::none : std::filesystem::copy_options::overwrite_existing;
    return std::filesystem::copy_file(source, target, options, error) && !error ? TRUE : FALSE;
}

BOOL DeleteFileA(LPCSTR path)
{
    std::string host;
    if (!ResolveWindowsPath(path, host))
        return FALSE;
    std::error_code error;
    return std::filesystem::is_regular_file(host, error) && std::filesystem::remove(host, error) ? TRUE : FALSE;
}
