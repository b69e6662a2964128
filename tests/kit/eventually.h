// A safety net for a broken threaded test, not a timing: waits until `ready`
// holds, and gives up after `patience` of real time. Tests that move a fake
// clock wait with it for what another thread does in answer. Between two looks
// the waiter sleeps a little: one that only yielded would keep the processor
// from the threads it waits for, which on a busy machine then take longer than
// any bound.
#pragma once

#include <chrono>
#include <thread>

namespace kit {

// How long a test waits for what its threads are expected to do: far above
// what a machine loaded several times over (or a run under ThreadSanitizer at
// the lowest priority) takes, below ctest's bound for a test. A wait that is
// expected to run out (a time-out under test) stays short instead.
constexpr std::chrono::milliseconds kPatience { 100000 };

template <typename Ready> bool Eventually(Ready ready, std::chrono::milliseconds patience = kPatience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

} // namespace kit
