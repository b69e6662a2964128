// Kernel stand-ins: time, sleeping, the module path, the environment, thread
// priorities and the end of the process.
#pragma once

#include "os/wintypes.h"

// --- Time -------------------------------------------------------------------

// Milliseconds since an arbitrary origin (wraps after 49.7 days).
DWORD timeGetTime();
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
void Sleep(DWORD milliseconds);

// The local date and time as GetLocalTime gives them (month 1 to 12, day of the
// week 0 for Sunday), read through the time source.
struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
void GetLocalTime(SYSTEMTIME* time);
// The C runtime's time(): seconds since 1 January 1970, 00:00:00 UTC, read through
// the time source.
int64_t OsCalendarSeconds();
// The date and time `seconds` after 1 January 1970, 00:00:00 UTC: in the host's time
// zone when `local`, else in UTC.
void OsSystemTime(int64_t seconds, WORD milliseconds, bool local, SYSTEMTIME* time);

// Where the program takes its time from: the calls above, the time-stamp counter
// (OsReadTimeStampCounter) and through them the process clock, the scheduler and
// everything that counts time. This is the one seam for time: tests install their
// own source (the test kit's kit::FakeTime) to drive time without waiting; null
// restores the system's.
class COsTimeSource {
public:
    virtual ~COsTimeSource() = default;
    virtual DWORD Milliseconds() = 0;
    // False when the source has no performance counter.
    virtual bool PerformanceFrequency(ULONGLONG* frequency) = 0;
    virtual bool PerformanceCounter(ULONGLONG* count) = 0;
    virtual void Sleep(DWORD milliseconds) = 0;
    // The time-stamp counter, when the source has one.
    virtual bool HasTimeStampCounter() = 0;
    virtual ULONGLONG TimeStampCounter() = 0;
    // The local date and time of day; the host's unless a source gives its own.
    virtual void LocalTime(SYSTEMTIME* time);
    // Seconds since 1 January 1970, 00:00:00 UTC, as the C runtime's time() gives
    // them; the host's unless a source gives its own.
    virtual int64_t CalendarSeconds();
};
// Returns the previous source (null for the system's).
COsTimeSource* OsSetTimeSource(COsTimeSource* source);
// The source installed (null: the system's), and a number that changes each time
// one is installed (for what keeps state built from the source).
COsTimeSource* OsTimeSource();
ULONGLONG OsTimeSourceChanges();

// --- Module path ------------------------------------------------------------

// The program's full path. Windows semantics: returns the length copied (without
// the terminator); a buffer too small gets the path cut and terminated, and the
// result is `size`. `module` must be null (the program itself).
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
// Replaces the program's path (tests place "the program" in a folder of their
// own); null restores the real one.
void OsSetModuleFileName(const char* path);

// --- Environment ------------------------------------------------------------

// Windows semantics: returns the value's length when it fits (the value is
// copied), else the size needed including the terminator; 0 when not set.
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
// A null value removes the variable.
BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value);

// --- Threads ----------------------------------------------------------------

constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// A pseudo handle that stands for the calling thread.
HANDLE GetCurrentThread();
// Priorities are kept per thread and reported back; the system scheduler is not
// asked (raising a priority needs privileges on Linux).
int GetThreadPriority(HANDLE thread);
BOOL SetThreadPriority(HANDLE thread, int priority);

// --- End of the process -----------------------------------------------------

// Ends the process with `code` (the C library's exit processing runs).
[[noreturn]] void OsExit(int code);
// Tests install a handler that throws an object of their own (not derived from
// std::exception) to see the exit without ending. A handler that returns lets
// the process end. Returns the previous handler (null for none).
using OsExitHandler = void (*)(int code);
OsExitHandler OsSetExitHandler(OsExitHandler handler);

// --- System version and files -----------------------------------------------

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

// The system reports itself as the NT family. Fails when the size field is not
// the record's size.
BOOL GetVersionExA(OSVERSIONINFOA* info);

// Host paths. CopyFileA fails when the target exists and failIfExists is set.
BOOL CopyFileA(LPCSTR source, LPCSTR target, BOOL failIfExists);
// A regular file named the Windows way (a host path is one too); FALSE when there is none.
BOOL DeleteFileA(LPCSTR path);
