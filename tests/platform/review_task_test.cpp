#include "kit/fake_time.h"
#include "platform/Task.h"

#include <gtest/gtest.h>

namespace {

// Assigning onto a scheduled task takes it out of the list: once it is gone,
// a step must not reach it.
TEST(ReviewTaskTest, AssigningOntoAScheduledTaskLeavesNoEntryBehind)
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
    copy->StartAfter(5.0);
    *copy = scheduled;
    EXPECT_TRUE(copy->IsScheduled());
    delete copy;

    time.SetSeconds(1.0);
    CTask::Step();
    EXPECT_TRUE(scheduled.IsStarted());

    CTask::ResetScheduler();
}

} // namespace
