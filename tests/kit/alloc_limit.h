// A limit on what one thread may take from the heap while it runs a piece of
// code: the tests of readers set one around a read, and the fuzz targets' input
// runner around each input. The heap is watched through the sanitizers' heap
// hooks (the test and fuzz builds have them); without them Watched() is false and
// nothing is counted.
#pragma once

#include <cstddef>

namespace kit {

class AllocationLimit {
public:
    // While it lives, the allocations of this thread beyond what it held at the
    // start are counted; when they pass `bytes` the process says so on stderr
    // (with `what`) and aborts, as a fuzzer's memory limit does, rather than let a
    // broken input take the machine's memory.
    explicit AllocationLimit(size_t bytes, const char* what = "allocation limit");
    ~AllocationLimit();
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

    // The most this thread held beyond its start, so far.
    size_t Peak() const { return m_peak; }
    // True when the heap can be watched in this build.
    static bool Watched();

private:
    friend struct AllocationHooks;
    size_t m_limit;
    const char* m_what;
    long long m_current = 0;
    size_t m_peak = 0;
    AllocationLimit* m_outer;
};

} // namespace kit
