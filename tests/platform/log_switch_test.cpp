#include "platform/Log.h"

#include <gtest/gtest.h>

TEST(LogSwitch, StartsOff)
{
    EXPECT_FALSE(GetLogSwitch());
}
