#include "platform/Task.h"

#include "os/threads.h"
#include "platform/Clock.h"

#include <algorithm>

namespace {

// Built on first use and never destroyed, so that tasks that are static objects
// can stop themselves in their destructors at any point of the exit processing.
std::list<CTask*>& TaskList()
{
    static auto* list = new std::list<CTask*>;
    return *list;
}

// The process clock (tests drive it through the time source).
double ProcessClock()
{
    return CWin32Clock::Global().Now();
}

double g_now = 0.0;
double g_startTime = 0.0;
const uint32_t g_runMask = 0xFFFFFFFFu;
bool g_running = false;

} // namespace

CTask::CTask() = default;

CTask::~CTask()
{
    Stop();
    delete m_onStart;
    delete m_onTick;
    delete m_onEnd;
}

CTask::CTask(const CTask& other)
{
    *this = other;
}

CTask& CTask::operator=(const CTask& other)
{
    if (this == &other)
        return *this;
    // A scheduled target leaves the list first, so that no entry outlives it.
    Stop();
    m_end = other.m_end;
    m_next = other.m_next;
    m_last = other.m_last;
    m_duration = other.m_duration;
    m_period = other.m_period;
    m_mask = other.m_mask;
    m_priority = other.m_priority;
    StoreCallback(m_onStart, other.m_onStart);
    StoreCallback(m_onTick, other.m_onTick);
    StoreCallback(m_onEnd, other.m_onEnd);
    m_scheduled = false;
    m_started = other.m_started;
    if (other.m_scheduled)
        Schedule();
    return *this;
}

void CTask::StartAfter(double delay)
{
    m_next = g_now + delay;
    m_started = false;
    m_end = m_duration == DBL_MAX ? DBL_MAX : m_next + m_duration;
    Schedule();
}

void CTask::Stop()
{
    if (!m_scheduled)
        return;
    TaskList().erase(m_position);
    m_scheduled = false;
    m_started = false;
}

void CTask::Delay(double dt)
{
    m_next += dt;
    if (m_duration != DBL_MAX)
        m_end += dt;
    if (!m_scheduled)
        return;
    if (dt < 0.0) {
        // The re-sort only moves towards the back: take the task out and search
        // from the front.
        TaskList().erase(m_position);
        m_scheduled = false;
    }
    Schedule();
}

void CTask::Schedule()
{
    std::list<CTask*>& list = TaskList();
    auto it = list.begin();
    if (m_scheduled) {
        auto successor = std::next(m_position);
        if (successor != list.end() && m_next < (*successor)->m_next)
            return;
        list.erase(m_position);
        it = successor;
    }
    while (it != list.end()) {
        const CTask* other = *it;
        if (other->m_next < m_next || (other->m_next == m_next && other->m_priority >= m_priority))
            ++it;
        else
            break;
    }
    m_position = list.insert(it, this);
    m_scheduled = true;
}

void CTask::Step()
{
    std::list<CTask*>& list = TaskList();
    g_now = ProcessClock() - g_startTime;
    const double now = g_now;
    bool ran = false;
    while (!list.empty()) {
        // While the program is away on the replay clock no task runs, the frame's
        // least of all: game time stands, and the wait reads the display's events
        // until the program is back, when the tasks due go on at the time they
        // stopped at.
        if (OsReplayClockHeld()) {
            Sleep(1);
            return;
        }
        CTask* task = list.front();
        if (!(now > task->m_next)) {
            // On the replay clock time moves only when the program says so: a step
            // that runs nothing waits for the first task's time (the wall clock
            // would pass it while the steps spin).
            if (!ran && OsReplayClockOn())
                Sleep(DWORD(std::min((task->m_next - now) * 1000.0, 1000.0)) + 1);
            break;
        }
        ran = true;
        if ((task->m_mask & g_runMask) == 0) {
            task->m_next = std::min(now, task->m_end);
            task->Schedule();
            continue;
        }
        if (!task->m_started) {
            task->m_started = true;
            InvokeCallback(task->m_onStart, task);
            task->m_last = now;
        }
        if (now >= task->m_end) {
            task->Stop();
            InvokeCallback(task->m_onEnd, task);
            task->m_last = now;
            continue;
        }
        if (task->m_scheduled) {
            task->m_next = now;
            InvokeCallback(task->m_onTick, task);
            if (task->m_scheduled) {
                task->m_last = task->m_next;
                task->m_next = std::min(now + task->m_period, task->m_end);
                task->Schedule();
            }
        }
    }
}

void CTask::RunAll()
{
    if (g_running)
        return;
    g_running = true;
    g_startTime = ProcessClock();
    while (!TaskList().empty())
        Step();
}

double CTask::Now()
{
    return g_now;
}

void CTask::ResetScheduler()
{
    std::list<CTask*>& list = TaskList();
    while (!list.empty())
        list.front()->Stop();
    g_running = false;
    g_now = 0.0;
    g_startTime = 0.0;
}
