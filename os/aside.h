// Work of the start (opening a device, loading a list) done on a thread of its
// own while the program goes on; its first user waits for it. The waiting is as
// long as the work takes: the work itself must end.
#pragma once

#include <mutex>
#include <thread>
#include <utility>

class COsAside {
public:
    COsAside() = default;
    COsAside(const COsAside&) = delete;
    COsAside& operator=(const COsAside&) = delete;
    ~COsAside() { Await(); }

    // Starts `work` unless a work started before is still to be waited for;
    // false then.
    template <class Work> bool Start(Work&& work)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_thread.joinable())
            return false;
        m_thread = std::thread(std::forward<Work>(work));
        return true;
    }
    // Returns once the work is over (at once when none was started).
    void Await()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::mutex m_lock;
    std::thread m_thread;
};
