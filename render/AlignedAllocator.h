// The allocator of the arrays the vector kernels read: storage on a 64-byte
// boundary, the raw block's address kept right after the last element, and
// at least kAlignedSlack readable bytes from there on (that address among them),
// so that a kernel may load whole 16-byte lanes past the last element.
//
// deallocate must be given the element count allocate was given (a standard
// container always does). A request for no element allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

// The alignment of every aligned array.
constexpr size_t kAlignedBoundary = 64;
// Readable bytes after the last element of an aligned array.
constexpr size_t kAlignedSlack = 64;

// `bytes` of storage aligned to kAlignedBoundary; throws std::bad_alloc.
void* AlignedAllocateBytes(size_t bytes);
// Frees what AlignedAllocateBytes(bytes) gave.
void AlignedFreeBytes(void* storage, size_t bytes) noexcept;
// The aligned blocks alive in the process (tests count allocations with it).
long AlignedBlocksAlive();

template <class T> class CAlignedAllocator {
public:
    using value_type = T;

    CAlignedAllocator() noexcept = default;
    template <class U> CAlignedAllocator(const CAlignedAllocator<U>&) noexcept { }

    T* allocate(size_t n)
    {
        if (n == 0)
            return nullptr;
        if (n > (SIZE_MAX - 2 * kAlignedBoundary - kAlignedSlack) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(AlignedAllocateBytes(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept
    {
        if (p)
            AlignedFreeBytes(p, n * sizeof(T));
    }

    template <class U> bool operator==(const CAlignedAllocator<U>&) const noexcept { return true; }
};

// A growable array whose storage comes from CAlignedAllocator.
template <class T> using CAlignedList = std::vector<T, CAlignedAllocator<T>>;
