// The memory of one state of the layer.
#pragma once

#include <cstddef>
#include <vector>

namespace lua4impl {

// Blocks of up to 256 bytes (tables, their nodes and arrays, strings, closures: what scripts
// make and drop by the thousand) are kept on free lists by size, sixteen bytes a step, and
// carved from slabs of their own; the collector's frees put them back on their list, from
// which the next allocation of their size takes them. Larger blocks come from the C heap.
// Memory given back stays with the state until it closes. One state is used by one thread
// at a time, and so is its pool.
class BlockPool {
public:
    BlockPool() = default;
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;
    ~BlockPool();

    // A lua_Alloc: `oldSize` is the size `block` was given (0 with no block); a size of 0
    // frees. Null when the memory cannot be had (the block is then unchanged); a block that
    // shrinks never fails (without memory for a smaller one it stays where it is).
    void* Resize(void* block, size_t oldSize, size_t newSize);

private:
    static constexpr size_t kStep = 16;
    static constexpr size_t kClasses = 16; // sizes up to kStep * kClasses
    static constexpr size_t kLargest = kStep * kClasses;
    static constexpr size_t kSlabBytes = 64 * 1024;

    struct FreeBlock {
        FreeBlock* next;
    };
    static size_t ClassOf(size_t size) { return (size - 1) / kStep; }
    void* Take(size_t size);
    void Give(void* block, size_t size);

    FreeBlock* m_free[kClasses] = {};
    char* m_carve = nullptr; // the unused rest of the newest slab
    char* m_carveEnd = nullptr;
    std::vector<void*> m_slabs;
};

} // namespace lua4impl
