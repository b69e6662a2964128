/*
 * Drives the CTask scheduler with a fake clock and checks which callbacks ran, and in what order.
 * Watch gives a task a name and the three recording callbacks, StepAt sets the clock and runs one
 * scheduler step, and the callbacks append to a global event list that the test then compares. The
 * scheduler, the event list and the name table are shared by the whole process, so the fixture
 * clears them before each test. The last two tests do without the fixture and reset the scheduler
 * themselves at both ends.
 */
#include "kit/fake_time.h"
#include "os/threads.h"
#include "platform/Task.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {


// Every callback appends "<task name>:<S|T|E>" to the event list.
std::vector<std::string> g_events;
std::vector<std::pair<const CTask*, std::string>> g_names;
// Lets a tick callback stop its own task while the scheduler is running it; null matches no task.
CTask* g_stopOnTick = nullptr;

// Looks the task up by address, so an object that was never watched, such as a fresh copy, is
// reported as "?".
std::string NameOf(const CTask* task)
{
    for (auto& [t, name] : g_names) {
        if (t == task)
            return name;
    }
    return "?";
}

void OnStart(CTask* t)
{
    g_events.push_back(NameOf(t) + ":S");
}
void OnEnd(CTask* t)
{
    g_events.push_back(NameOf(t) + ":E");
}
void OnTick(CTask* t)
{
    g_events.push_back(NameOf(t) + ":T");
    if (t == g_stopOnTick)
        t->Stop();
}

class TaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CTask::ResetScheduler();
        m_time.SetSeconds(0.0);
        g_events.clear();
        g_names.clear();
        g_stopOnTick = nullptr;
    }
    void TearDown() override
    {
        // The test's local tasks are already destroyed here; only the scheduler's static state is
        // left to clear.
        CTask::ResetScheduler();
    }
    static void Watch(CTask& task, const char* name)
    {
        g_names.emplace_back(&task, name);
        // These objects die when Watch returns although the scheduler calls them later, so the
        // setters must take copies and not keep the pointers.
        CFunctionCallback<CTask*> start(OnStart), tick(OnTick), end(OnEnd);
        task.SetOnStart(&start);
        task.SetOnTick(&tick);
        task.SetOnEnd(&end);
    }
    void StepAt(double t)
    {
        m_time.SetSeconds(t);
        CTask::Step();
    }
    using Events = std::vector<std::string>;

    kit::FakeTime m_time;
    // Declared after m_time because it refers to it: members are destroyed in reverse order, so
    // the clock outlives its use.
    kit::UseFakeTime m_use { m_time };
};

TEST_F(TaskTest, TaskIsDueOnlyAfterItsStartTime)
{
    CTask a;
    Watch(a, "a");
    StepAt(2.0);
    a.Start(); // at scheduler time 2
    // The task's time equals the clock here, and equal is not yet due; the reading of 2.001 is the
    // first one past it.
    StepAt(2.0);
    EXPECT_TRUE(g_events.empty());
    StepAt(2.001);
    EXPECT_EQ(g_events, (Events { "a:S", "a:T" }));
    EXPECT_DOUBLE_EQ(a.m_last, 2.001);
}

TEST_F(TaskTest, EqualTimesRunInOrderOfEntryUnlessPriorityDiffers)
{
    CTask a, b, c;
    Watch(a, "a");
    Watch(b, "b");
    Watch(c, "c");
    a.m_period = b.m_period = c.m_period = 10.0;
    // c is entered last yet runs first because of its priority. b and a tie on time and priority,
    // so they keep the order of their Start calls.
    c.m_priority = 1;
    b.Start();
    a.Start();
    c.Start();
    StepAt(1.0);
    EXPECT_EQ(g_events, (Events { "c:S", "c:T", "b:S", "b:T", "a:S", "a:T" }));
}

TEST_F(TaskTest, ZeroDurationStartsAndEndsInOneStepWithoutTick)
{
    CTask a;
    Watch(a, "a");
    // The end falls on the start time, so the step at 0.5 is already past both: the end callback
    // takes the place of the first tick.
    a.m_duration = 0.0;
    a.Start();
    StepAt(0.5);
    EXPECT_EQ(g_events, (Events { "a:S", "a:E" }));
    EXPECT_FALSE(a.IsScheduled());
}

TEST_F(TaskTest, PeriodicTaskTicksOncePerPeriodAndEndsAtItsEnd)
{
    CTask a;
    Watch(a, "a");
    a.m_period = 0.5;
    a.m_duration = 1.2;
    a.Start(); // end = 1.2
    StepAt(0.1); // start and tick; next 0.6
    StepAt(0.4); // not due
    // The next time counts from the step that ran, not from the time that was due: 0.1 + 0.5 gave
    // 0.6, and 0.7 + 0.5 gives 1.2.
    StepAt(0.7); // tick; next 1.2 (the end, not 1.2 + period)
    EXPECT_DOUBLE_EQ(a.m_next, 1.2);
    EXPECT_DOUBLE_EQ(a.m_last, 0.7);
    StepAt(1.1);
    StepAt(1.3); // past the end: end callback instead of a tick
    EXPECT_EQ(g_events, (Events { "a:S", "a:T", "a:T", "a:E" }));
    EXPECT_FALSE(a.IsScheduled());
}

TEST_F(TaskTest, TickSeesNextAsNowAndLastAsPreviousRun)
{
    // Static because a member function of a local struct cannot use the automatic variables of the
    // enclosing function.
    static double seenNext, seenLast;
    struct Probe {
        static void Tick(CTask* t)
        {
            seenNext = t->m_next;
            seenLast = t->m_last;
        }
    };
    CTask a;
    CFunctionCallback<CTask*> tick(Probe::Tick);
    a.SetOnTick(&tick);
    a.Start();
    StepAt(1.0);
    StepAt(3.0);
    // During the tick m_last still holds the run before, 1.0; it moves to the current time only
    // afterwards.
    EXPECT_DOUBLE_EQ(seenNext, 3.0);
    EXPECT_DOUBLE_EQ(seenLast, 1.0);
}

TEST_F(TaskTest, TickThatStopsItsTaskLeavesTheListAndRunAllReturns)
{
    CTask a, b;
    Watch(a, "a");
    Watch(b, "b");
    // RunAll goes on until the list is empty, so each task needs a way out: a stops itself in its
    // tick and b has no duration.
    g_stopOnTick = &a;
    b.m_duration = 0.0;
    a.Start();
    b.Start();
    // The test cannot set the clock between the steps of RunAll, so the readings themselves have
    // to move it past the start times.
    m_time.m_msPerRead = 1000; // a second at each reading
    CTask::RunAll();
    EXPECT_EQ(g_events, (Events { "a:S", "a:T", "b:S", "b:E" }));
    EXPECT_FALSE(a.IsScheduled());
}

TEST_F(TaskTest, RunAllRunsOnce)
{
    // This run does nothing but still counts as the one allowed, which is why the call below
    // leaves a alone although it is due at 5.0.
    CTask::RunAll(); // empty list: returns at once
    CTask a;
    Watch(a, "a");
    a.Start();
    m_time.SetSeconds(5.0);
    CTask::RunAll(); // the scheduler is not run twice
    EXPECT_TRUE(g_events.empty());
    EXPECT_TRUE(a.IsScheduled());
}

TEST_F(TaskTest, MaskedTaskRunsNoCallbackAndKeepsItsPlace)
{
    CTask a;
    Watch(a, "a");
    // The step passes over the callbacks but still moves the task's time on to 4.0 and leaves it
    // in the list.
    a.m_mask = 0;
    a.Start();
    StepAt(4.0);
    EXPECT_TRUE(g_events.empty());
    EXPECT_DOUBLE_EQ(a.m_next, 4.0);
    EXPECT_TRUE(a.IsScheduled());
}

TEST_F(TaskTest, DelayMovesTheTaskInBothDirections)
{
    CTask a, b;
    Watch(a, "a");
    Watch(b, "b");
    a.m_period = b.m_period = 10.0;
    a.Start();
    b.Start();
    a.Delay(1.0); // a behind b
    StepAt(0.5);
    EXPECT_EQ(g_events, (Events { "b:S", "b:T" }));
    g_events.clear();
    // b ran at 0.5, so its next time is 10.5; less 20 that is -9.5, ahead of a at 1.0. It was
    // started before and only ticks.
    b.Delay(-20.0); // b due again, ahead of a
    StepAt(1.5);
    EXPECT_EQ(g_events, (Events { "b:T", "a:S", "a:T" }));
}

TEST_F(TaskTest, RestartRunsTheStartCallbackAgain)
{
    CTask a;
    Watch(a, "a");
    a.Start();
    StepAt(1.0);
    // Starting again clears the started state: the step at 1.2 is too early, and the one at 1.6
    // calls the start callback a second time.
    a.StartAfter(0.5); // next 1.5
    StepAt(1.2);
    StepAt(1.6);
    EXPECT_EQ(g_events, (Events { "a:S", "a:T", "a:S", "a:T" }));
}

TEST_F(TaskTest, CopyOfScheduledTaskIsScheduledWithItsOwnCallbacks)
{
    // On the heap so that the original can be destroyed while its copy stays in the list.
    auto* a = new CTask;
    Watch(*a, "a");
    a->m_priority = 3;
    a->Start();
    CTask copy(*a);
    g_names.emplace_back(&copy, "copy");
    EXPECT_TRUE(copy.IsScheduled());
    EXPECT_EQ(copy.m_priority, 3);
    delete a; // the copy's callbacks are its own
    StepAt(1.0);
    EXPECT_EQ(g_events, (Events { "copy:S", "copy:T" }));
}

TEST_F(TaskTest, StopIsHarmlessOnAnIdleTask)
{
    CTask a;
    a.Stop();
    EXPECT_FALSE(a.IsScheduled());
    a.Start();
    a.Stop();
    a.Stop();
    EXPECT_FALSE(a.IsScheduled());
    EXPECT_FALSE(a.IsStarted());
}

// Assigning onto a scheduled task takes it out of the list: once it is gone,
// a step must not reach it.
// While the program is away on the replay clock no task runs (the frame's least
// of all) and a step's wait reads the display's events; once the program is
// back, the task due runs at the time it stopped at.
TEST(Task, NoTaskRunsWhileTheReplayClockIsHeld)
{
    CTask::ResetScheduler();
    OsStartReplayClock(40);
    static int ticks = 0, pumped = 0;
    // The initialisers of statics run once per process, so the counts are set again here in case
    // the test is repeated.
    ticks = pumped = 0;
    CTask frame;
    CFunctionCallback<CTask*> tick([](CTask*) { ++ticks; });
    frame.SetOnTick(&tick);
    frame.Start();
    // Brings the clock to 40 ms before the hold, so the frame task is due all the while and only
    // the hold keeps it from running.
    OsStepReplayClock();
    OsHoldReplayClock([] { ++pumped; });
    CTask::Step();
    CTask::Step();
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(pumped, 2);
    EXPECT_EQ(OsReplayMilliseconds(), 40u);
    OsHoldReplayClock(nullptr);
    CTask::Step();
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(OsReplayMilliseconds(), 40u);
    frame.Stop();
    OsResetReplayClock();
    CTask::ResetScheduler();
}

TEST(Task, AssigningOntoAScheduledTaskLeavesNoEntryBehind)
{
    CTask::ResetScheduler();
    kit::FakeTime time(0);
    kit::UseFakeTime use(time);

    CTask idle;
    auto* target = new CTask;
    target->Start();
    *target = idle;
    EXPECT_FALSE(target->IsScheduled());
    delete target;

    CTask scheduled;
    scheduled.Start();
    auto* copy = new CTask;
    // This entry must be taken out when the assignment gives the object the other task's schedule,
    // or a stale one would outlive the delete.
    copy->StartAfter(5.0);
    *copy = scheduled;
    EXPECT_TRUE(copy->IsScheduled());
    delete copy;

    time.SetSeconds(1.0);
    // Walks the list after both heap tasks are gone; reaching the remaining task shows that its
    // links are whole.
    CTask::Step();
    EXPECT_TRUE(scheduled.IsStarted());

    CTask::ResetScheduler();
}

} // namespace
