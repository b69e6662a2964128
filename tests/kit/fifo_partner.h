// The other end of a pipe (a FIFO on the disc), held by a thread, for tests of code
// that must never wait on a pipe. Each open of the pipe by the code under test lets
// the partner's own open (which waits for it) return: a writer partner then hands
// over its bytes, a reader partner reads whatever comes, and the partner closes and
// waits for the next open. A plain open of the code under test, which would wait
// for good with nothing at the other end, is so answered: it shows in what the code
// read (the bytes handed over) or wrote (Read()) instead of hanging the test.
#pragma once

#include <atomic>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kit {

class FifoPartner {
public:
    // A reader partner when `bytes` is empty, else a writer partner that hands them.
    FifoPartner(std::string path, std::vector<uint8_t> bytes)
        : m_path(std::move(path))
        , m_bytes(std::move(bytes))
        , m_thread([this] { Run(); })
    {
    }
    ~FifoPartner() { Stop(); }
    FifoPartner(const FifoPartner&) = delete;
    FifoPartner& operator=(const FifoPartner&) = delete;

    // The bytes a reader partner has read.
    size_t Read() const { return m_read; }

    // Ends the partner: its waiting open is answered by one of ours until it has seen
    // the stop (no bound of time: each answer lets it go on to the stop).
    void Stop()
    {
        if (!m_thread.joinable())
            return;
        m_stop = true;
        const int other = m_bytes.empty() ? O_WRONLY : O_RDONLY;
        while (!m_done) {
            const int fd = open(m_path.c_str(), other | O_NONBLOCK);
            if (fd >= 0)
                close(fd);
            std::this_thread::yield();
        }
        m_thread.join();
    }

private:
    void Run()
    {
        // A write to a pipe whose reader went fails (EPIPE) instead of ending the process.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        for (;;) {
            const int fd = open(m_path.c_str(), m_bytes.empty() ? O_RDONLY : O_WRONLY);
            if (fd < 0 || m_stop) {
                if (fd >= 0)
                    close(fd);
                break;
            }
            if (m_bytes.empty()) {
                uint8_t block[4096];
                for (ssize_t got; (got = read(fd, block, sizeof block)) > 0;)
                    m_read += size_t(got);
            } else {
                for (size_t at = 0; at < m_bytes.size();) {
                    const ssize_t put = write(fd, m_bytes.data() + at, m_bytes.size() - at);
                    if (put <= 0)
                        break;
                    at += size_t(put);
                }
            }
            close(fd);
        }
        m_done = true;
    }

    std::string m_path;
    std::vector<uint8_t> m_bytes;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_done { false };
    std::atomic<size_t> m_read { 0 };
    std::thread m_thread;
};

} // namespace kit
