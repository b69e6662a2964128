#include "platform/Task.h"

#include <gtest/gtest.h>

namespace {

double g_now = 0.0;
double FakeClock()
{
    return g_now;
}

// Assigning onto a scheduled task takes it out of the list: once it is gone,
// a step must not reach it.
TEST(ReviewTaskTest, AssigningOntoAScheduledTaskLeavesNoEntryBehind)
{
    CTask::ResetScheduler();
    CTask::ClockFunction previous = CTask::SetClock(FakeClock);
    g_now = 0.0;

    CTask idle;
    auto* target = new CTask;
    target->Start();
    *target = idle;
    EXPECT_FALSE(target->IsScheduled());
    delete target;

    CTask scheduled;
    scheduled.Start();
    auto* copy = new CTask;
    copy->StartAfter(5.0);
    *copy = scheduled;
    EXPECT_TRUE(copy->IsScheduled());
    delete copy;

    g_now = 1.0;
    CTask::Step();
    EXPECT_TRUE(scheduled.IsStarted());

    CTask::ResetScheduler();
    CTask::SetClock(previous);
}

} // namespace
