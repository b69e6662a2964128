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

// ---- the replay clock ------------------------------------------------------------

// A clock that moves only when the program says so, so that a scripted run does
// the same on any machine at any load. Started, it is the program's time source:
// timeGetTime, the performance counter (microseconds) and every time-out and
// timer read it; it has no time-stamp counter. The thread that starts it drives
// it: each OsStepReplayClock moves it one step on, stopping on the way at each
// time-out of another thread (so a timer ticks at each of its periods, as on a
// real clock). After each move the driver
// waits until every thread started by CreateThread and every timer thread is
// blocked in a wait of this file or has ended (at most 30 s of real time, said
// once on the standard error stream), so that what was due by then has been
// done before the driver goes on. A wait of the driver that the other threads
// do not end moves the clock on (a step at most at a time, and no further than
// the next time-out of another thread) until it ends or times out; a Sleep of
// the driver moves it by its length. Its date (GetLocalTime) is 1 January 2000,
// 00:00:00 at the start and moves with it, whatever the wall clock says, so that
// a date shown or kept (a save's) is the same in every run. Once stopped, time
// stands and every time-out and Sleep is measured on the wall clock again, so
// that no thread waits on a clock that no longer moves.
void OsStartReplayClock(DWORD stepMilliseconds);
bool OsReplayClockOn();
// Milliseconds since the replay clock started.
ULONGLONG OsReplayMilliseconds();
// One step on (a presented frame); nothing when the clock is off or stopped.
void OsStepReplayClock();
// The driver waits for the other threads as after a move (nothing on other threads).
void OsSettleReplayClock();
void OsStopReplayClock();
// While the program is away (another application has the foreground: no frame
// runs), the clock is held: game time stands, so nothing is mixed and no timer
// ticks. A Sleep of the driver then moves it not: it calls `pump` (which reads
// the display's events, so that the program's return is seen) and waits at most
// a few milliseconds of wall time. A present still steps it, and a wait of the
// driver for another thread still moves it, so that no wait lasts for ever.
// Null ends the hold; nothing while the clock is off or stopped.
void OsHoldReplayClock(void (*pump)());
bool OsReplayClockHeld();
// Heard on the driver at every move of the clock, after the time has moved and
// before the other threads look at it, outside every lock of this file: the
// sound stand-ins mix the time gone by.
void OsAddReplayListener(void (*listener)());
// Tests: the clock off, its listeners gone, the system's time source back.
void OsResetReplayClock();

// Whether the program is away, on any clock (the user stand-in's
// ActivateApplication). On the wall clock the sound stand-ins stand their
// devices while it is: no frame runs, so no sound plays on. Each listener
// hears every change, on the thread that makes it, outside every lock of this
// file; it is registered once and stays.
void OsSetProgramAway(bool away);
bool OsProgramAway();
void OsAddAwayListener(void (*listener)(bool away));
