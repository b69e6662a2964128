// The memory of the layer's states: every resize keeps a block's bytes, live blocks never
// overlap, and a freed small block serves the next one of its size.
#include "script/lua4/Lua4Alloc.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

using lua4impl::BlockPool;

struct Block {
    unsigned char* p;
    size_t size;
    unsigned char fill;
};

bool Holds(const Block& b, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i)
        if (b.p[i] != b.fill)
            return false;
    return true;
}

TEST(Lua4BlockPool, ResizesKeepTheBytes)
{
    struct Case {
        size_t from, to;
    } cases[] = {
        { 16, 16 }, { 16, 17 }, { 17, 16 }, { 1, 256 }, { 256, 257 }, { 257, 256 }, { 40, 250 }, { 250, 40 },
        { 300, 5000 }, { 5000, 12 }, { 12, 70000 }, { 70000, 300 },
    };
    BlockPool pool;
    unsigned char fill = 1;
    for (const Case& c : cases) {
        Block b { static_cast<unsigned char*>(pool.Resize(nullptr, 0, c.from)), c.from, fill++ };
        ASSERT_NE(b.p, nullptr);
        memset(b.p, b.fill, b.size);
        b.p = static_cast<unsigned char*>(pool.Resize(b.p, c.from, c.to));
        ASSERT_NE(b.p, nullptr);
        EXPECT_TRUE(Holds(b, std::min(c.from, c.to))) << c.from << " -> " << c.to;
        memset(b.p, b.fill, c.to); // the whole new size is writable
        EXPECT_EQ(pool.Resize(b.p, c.to, 0), nullptr);
    }
}

TEST(Lua4BlockPool, LiveBlocksNeverOverlapAndFreedOnesServeAgain)
{
    const size_t sizes[] = { 1, 8, 15, 16, 17, 31, 32, 33, 100, 255, 256, 257, 1000, 70000 };
    BlockPool pool;
    std::vector<Block> live;
    unsigned char fill = 1;
    // enough small blocks to need more than one slab
    for (int round = 0; round < 300; ++round)
        for (size_t size : sizes) {
            Block b { static_cast<unsigned char*>(pool.Resize(nullptr, 0, size)), size, fill++ };
            ASSERT_NE(b.p, nullptr);
            memset(b.p, b.fill, size);
            live.push_back(b);
        }
    std::vector<Block> byAddress = live;
    std::sort(byAddress.begin(), byAddress.end(), [](const Block& a, const Block& b) { return a.p < b.p; });
    for (size_t i = 1; i < byAddress.size(); ++i)
        ASSERT_GE(byAddress[i].p, byAddress[i - 1].p + byAddress[i - 1].size);
    for (const Block& b : live)
        ASSERT_TRUE(Holds(b, b.size));

    // A freed block is the next one of its size step (16 bytes), and of no other.
    unsigned char* freed = live[3].p; // 16 bytes
    pool.Resize(freed, 16, 0);
    unsigned char* other = static_cast<unsigned char*>(pool.Resize(nullptr, 0, 17));
    EXPECT_NE(other, freed);
    unsigned char* again = static_cast<unsigned char*>(pool.Resize(nullptr, 0, 9));
    EXPECT_EQ(again, freed);
    live[3].p = again;
    live[3].size = 9;
    memset(again, live[3].fill, 9);
    for (const Block& b : live)
        ASSERT_TRUE(Holds(b, b.size));
    pool.Resize(other, 17, 0);
    for (const Block& b : live)
        pool.Resize(b.p, b.size, 0);
}

} // namespace
