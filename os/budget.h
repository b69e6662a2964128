// What a reader of game data may allocate for one input: a fixed multiple of the
// input's size plus a constant, whatever the counts inside the input say. A
// reader charges every list, table and text it sizes from the input before it
// makes it (lists read and thrown away too: what it charges only adds up); a
// charge past the budget is refused and nothing is charged, so the reader
// refuses the input (with its error line) before the allocation.
//
// The budgets of the readers (bytes of memory per byte of input):
//   scene databases (".db")   kDbBytesPerByte (scene3d/DbScene.h)
//   Ogg sounds' PCM           kOggPcmBytesPerByte (sound/SoundSources.cpp)
// A reader whose every list is bounded by the bytes it still has to read, each
// element at least as large in the file as in memory, needs no budget of its own:
// its lists together never pass the input's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

class CReadBudget {
public:
    // What every input may take beyond its multiple: the small fixed records.
    static constexpr size_t kConstant = size_t(1) << 20;

    CReadBudget(size_t inputSize, size_t bytesPerByte)
        : m_limit(inputSize > (std::numeric_limits<size_t>::max() - kConstant) / (bytesPerByte ? bytesPerByte : 1)
                  ? std::numeric_limits<size_t>::max()
                  : inputSize * bytesPerByte + kConstant)
    {
    }

    // Charges `count` elements of `each` bytes; false (nothing charged) past the budget.
    bool Charge(uint64_t count, size_t each = 1)
    {
        if (each != 0 && count > (m_limit - m_used) / each)
            return false;
        m_used += size_t(count * each);
        return true;
    }
    size_t Limit() const { return m_limit; }
    size_t Used() const { return m_used; }

private:
    size_t m_limit;
    size_t m_used = 0;
};
