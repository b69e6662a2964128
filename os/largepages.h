// Memory blocks on the processor's 2 MB pages, where the system grants them
// (transparent huge pages). An image read at scattered places, as a panorama's
// faces are, then takes one address translation per 2 MB instead of one per 4 KB.
//
// A block starts on a 2 MB boundary and is offered whole to the system for large
// pages: the whole large pages inside it get them, its tail past the last one stays
// on ordinary pages (no memory is added to round it up). Where the system gives no
// large pages the block is on ordinary pages, at the same addresses with the same
// contents.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kOsLargePageBytes = size_t(2) << 20;

// A freed block of up to 8 MB is kept (32 MB of them at most, the oldest given back
// first) for the next block of the same length, and zeroed again when it is taken:
// memory this process has touched costs no page faults.
//
// A zeroed block of at least `size` bytes starting on a large-page boundary; null
// when `size` is under one large page, when large pages are switched off or when
// the system cannot map the block (the caller then takes the heap).
uint8_t* OsAllocLargePages(size_t size);
// Frees a block of OsAllocLargePages, `size` being the size asked for.
void OsFreeLargePages(uint8_t* block, size_t size);
// Large pages are on from the start; tests and benchmarks switch them off to take the heap.
void OsSetLargePages(bool on);
bool OsLargePagesOn();

// Has the C heap keep what is freed for the next allocations: blocks up to a few
// megabytes (a depth buffer, a decoded picture) come from the heap instead of a
// mapping of their own, and the heap's top is not given back to the system at once.
// Memory this process has touched costs no page faults when it is used again.
// Called by the program once, at its start.
void OsKeepFreedMemory();
