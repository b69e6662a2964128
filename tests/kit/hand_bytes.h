// A file image laid out by hand, field by field, in the order a format's layout
// gives them (little-endian numbers), for tests that check a reader against the
// layout rather than against the kit's writers.
#pragma once

#include "os/bytes.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace kit {

struct HandBytes {
    std::vector<uint8_t> b;
    HandBytes& Text(const char* t, size_t n)
    {
        b.insert(b.end(), t, t + n);
        return *this;
    }
    HandBytes& U8(std::initializer_list<uint8_t> v)
    {
        b.insert(b.end(), v);
        return *this;
    }
    HandBytes& U16(uint16_t v)
    {
        CByteWriter(b).U16(v);
        return *this;
    }
    HandBytes& U32(uint32_t v)
    {
        CByteWriter(b).U32(v);
        return *this;
    }
    HandBytes& Append(const std::vector<uint8_t>& v)
    {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    void Set32(size_t at, uint32_t v) { StoreLe32(&b[at], v); }
};

} // namespace kit
