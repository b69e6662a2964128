// A safety net for a broken threaded test, not a timing: waits (yielding) until
// `ready` holds, and gives up after 20 seconds of real time. Tests that move a
// fake clock wait with it for what another thread does in answer.
#pragma once

#include <chrono>
#include <thread>

namespace kit {

template <typename Ready> bool Eventually(Ready ready)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace kit
