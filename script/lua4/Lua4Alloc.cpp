// The memory of one state of the layer: small blocks on free lists by size.
#include "script/lua4/Lua4Alloc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace lua4impl {

BlockPool::~BlockPool()
{
    for (void* slab : m_slabs) {
        ASAN_UNPOISON_MEMORY_REGION(slab, kSlabBytes);
        free(slab);
    }
}

void* BlockPool::Take(size_t size)
{
    if (size > kLargest)
        return malloc(size);
    size_t cls = ClassOf(size);
    size_t bytes = (cls + 1) * kStep;
    if (FreeBlock* b = m_free[cls]) {
        ASAN_UNPOISON_MEMORY_REGION(b, bytes);
        m_free[cls] = b->next;
        return b;
    }
    if (static_cast<size_t>(m_carveEnd - m_carve) < bytes) {
        // A new slab; what is left of the old one (less than a block of this size) stays unused.
        m_slabs.reserve(m_slabs.size() + 1);
        auto* slab = static_cast<char*>(malloc(kSlabBytes));
        if (!slab)
            return nullptr;
        m_slabs.push_back(slab);
        ASAN_POISON_MEMORY_REGION(slab, kSlabBytes);
        m_carve = slab;
        m_carveEnd = slab + kSlabBytes;
    }
    void* b = m_carve;
    m_carve += bytes;
    ASAN_UNPOISON_MEMORY_REGION(b, bytes);
    return b;
}

void BlockPool::Give(void* block, size_t size)
{
    if (size == 0)
        return; // not a block of the pool's (Lua always gives the size a block was made with)
    if (size > kLargest) {
        free(block);
        return;
    }
    size_t cls = ClassOf(size);
    auto* b = static_cast<FreeBlock*>(block);
    b->next = m_free[cls];
    m_free[cls] = b;
    ASAN_POISON_MEMORY_REGION(b, (cls + 1) * kStep);
}

void* BlockPool::Resize(void* block, size_t oldSize, size_t newSize)
{
    if (newSize == 0) {
        if (block)
            Give(block, oldSize);
        return nullptr;
    }
    if (!block)
        return Take(newSize);
    if (oldSize > kLargest && newSize > kLargest)
        return realloc(block, newSize);
    if (oldSize <= kLargest && newSize <= kLargest && ClassOf(oldSize) == ClassOf(newSize))
        return block;
    void* moved = Take(newSize);
    if (!moved) // Lua counts on a block that shrinks: it keeps the block it has, larger than asked
        return newSize < oldSize ? block : nullptr;
    memcpy(moved, block, std::min(oldSize, newSize));
    Give(block, oldSize);
    return moved;
}

} // namespace lua4impl
