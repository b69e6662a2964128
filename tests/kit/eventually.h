// A safety net for a broken threaded test, not a timing: waits until `ready`
// holds, and gives up after `milliseconds` of real time (20 seconds unless
// told). Tests that move a fake clock wait with it for what another thread does
// in answer. Between two looks the waiter sleeps a little: one that only
// yielded would keep the processor from the threads it waits for, which on a
// busy machine then take longer than any bound.
#pragma once

#include <chrono>
#include <thread>

namespace kit {

template <typename Ready> bool Eventually(Ready ready, int milliseconds = 20000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

} // namespace kit
