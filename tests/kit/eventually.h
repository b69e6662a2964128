// A safety net for a broken threaded test, not a timing: waits (yielding) until
// `ready` holds, and gives up after `milliseconds` of real time (20 seconds
// unless told). Tests that move a fake clock wait with it for what another
// thread does in answer.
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
        std::this_thread::yield();
    }
    return true;
}

} // namespace kit
