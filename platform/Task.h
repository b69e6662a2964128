// The task scheduler, the program's main loop. A task is a timed callback with an
// optional start and end; the scheduled tasks sit in one list ordered by next run
// time, and RunAll runs steps back to back until the list is empty.
// Times are in seconds on the scheduler's time line: the clock minus its value
// when RunAll began.
#pragma once

#include "platform/Callback.h"

#include <cfloat>
#include <cstdint>
#include <list>

class CTask;
using CTaskCallback = CCallback<CTask*>;

class CTask {
public:
    CTask();
    ~CTask();
    CTask(const CTask& other);
    // A scheduled target is stopped first; the copy is scheduled when the source is.
    CTask& operator=(const CTask& other);

    void Start() { StartAfter(0.0); }
    // Schedules the first run `delay` seconds from now; restarts a scheduled task.
    void StartAfter(double delay);
    void Stop();
    // Moves the next run (and the end) by `dt` seconds. A negative delay moves the
    // task forward in the list as well.
    void Delay(double dt);

    // The owning callback slots: each stores a clone.
    void SetOnStart(const CTaskCallback* callback) { StoreCallback(m_onStart, callback); }
    void SetOnTick(const CTaskCallback* callback) { StoreCallback(m_onTick, callback); }
    void SetOnEnd(const CTaskCallback* callback) { StoreCallback(m_onEnd, callback); }

    bool IsScheduled() const { return m_scheduled; }
    bool IsStarted() const { return m_started; }

    // One scheduler step: runs every task that is due.
    static void Step();
    // The main loop: steps until no task is left. Runs once per process.
    static void RunAll();
    // The scheduler's current time (as computed by the latest step).
    static double Now();

    // Tests: unschedules every task and clears the scheduler's state (running flag,
    // now, start time).
    static void ResetScheduler();

    // Public as the owners set them directly.
    double m_end = DBL_MAX;
    double m_next = 0.0;
    double m_last = 0.0;
    double m_duration = DBL_MAX;
    double m_period = 0.0;

private:
    void Schedule();

    std::list<CTask*>::iterator m_position;
    CTaskCallback* m_onStart = nullptr;
    CTaskCallback* m_onTick = nullptr;
    CTaskCallback* m_onEnd = nullptr;
    bool m_scheduled = false;
    bool m_started = false;

public:
    uint32_t m_mask = 0xFFFFFFFFu;
    int32_t m_priority = 0;
};
