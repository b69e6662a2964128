// Kernel objects that threads wait on: events (manual or automatic reset),
// semaphores and threads, with waits bounded by a timeout, and the periodic
// multimedia timers. Timeouts and timer periods are measured on the program's
// time source (os/kernel.h): under a test's clock a wait ends when the test
// moves time past its deadline (OsTimeChanged), never by spinning.
#pragma once

#include "os/kernel.h"
#include "os/wintypes.h"

#include <cstddef>

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// A name (not null, not empty) makes the object known to the whole process:
// creating it again by that name gives another handle to the same object,
// whose state is kept (the kind asked must match, else null). The object
// goes when its last handle is closed. Names are never seen by other
// processes.
HANDLE CreateEventA(void* attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

HANDLE CreateSemaphoreA(void* attributes, LONG initialCount, LONG maximumCount, LPCSTR name);
BOOL ReleaseSemaphore(HANDLE semaphore, LONG count, LONG* previous);

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);
// The handle is signalled when the thread ends.
HANDLE CreateThread(void* attributes, size_t stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, DWORD* threadId);
BOOL GetExitCodeThread(HANDLE thread, DWORD* code);
constexpr DWORD STILL_ACTIVE = 259;

// WAIT_OBJECT_0 when the object is signalled (an automatic event or a
// semaphore is taken), WAIT_TIMEOUT after `milliseconds`, WAIT_FAILED for a
// bad handle.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
// Waits for any of `count` objects (waitAll must be FALSE): WAIT_OBJECT_0 + i
// for the first one signalled in the list (only that one is taken),
// WAIT_TIMEOUT, or WAIT_FAILED for a bad list.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds);
// A thread handle may be closed while the thread runs; the thread goes on.
BOOL CloseHandle(HANDLE object);

// A test's time source calls this whenever its time moves, so that the waits
// and timers measured on it look again.
void OsTimeChanged();

// ---- multimedia timers ---------------------------------------------------------

using MMRESULT = UINT;
constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;
constexpr UINT TIME_ONESHOT = 0;
constexpr UINT TIME_PERIODIC = 1;
using LPTIMECALLBACK = void (*)(UINT id, UINT message, DWORD_PTR user, DWORD_PTR reserved1, DWORD_PTR reserved2);

// Starts a timer whose callback runs on a thread of its own every `delay`
// milliseconds (TIME_PERIODIC) or once; answers its id, 0 when it cannot start.
UINT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags);
// Stops a timer. From another thread it returns once a running callback has
// ended; from inside the timer's own callback it returns at once.
MMRESULT timeKillEvent(UINT id);
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);
// Makes the next timeSetEvent calls fail (tests); 0 lets them through.
void OsFailTimerStarts(unsigned count);
// Makes `count` CreateThread calls fail after letting `skip` through (tests); 0 lets them all through.
void OsFailThreadStarts(unsigned count, unsigned skip = 0);
