// The SSE control word (MXCSR) for a scope: the given word loaded on construction,
// the caller's put back on destruction.
#pragma once

#include <xmmintrin.h>

class COsSseMode {
public:
    explicit COsSseMode(unsigned word)
        : m_saved(_mm_getcsr())
    {
        _mm_setcsr(word);
    }
    ~COsSseMode() { _mm_setcsr(m_saved); }
    COsSseMode(const COsSseMode&) = delete;
    COsSseMode& operator=(const COsSseMode&) = delete;

private:
    unsigned m_saved;
};
