// The puzzle box's rules over arbitrary bytes: the first byte says how many of
// the next bytes are the puzzle file (0 to 7), the rest are arrows (each byte
// modulo 5: 1 in, 2 out, 3 turn +1, 4 turn -1, 0 none), played as the module
// plays them, with what must always hold checked after each.
#include "game/puzzles/CoffretRules.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool holds)
{
    if (!holds)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t fileSize = data[0] % 8 < size - 1 ? data[0] % 8 : size - 1;
    CCoffretRules rules;
    rules.Load(data + 1, fileSize);
    for (size_t i = 1 + fileSize; i < size; ++i) {
        const int32_t depth = rules.KeyDepth();
        const bool in = rules.CanGoIn(), out = rules.CanGoOut();
        Check(in == (depth < 6 && rules.Fits(depth + 1)));
        Check(out == (depth > 0 && rules.Fits(depth - 1)));
        int32_t turned[2] = {};
        switch (data[i] % 5) {
        case 1:
            Check(rules.MoveKey(1) == (depth < 6 ? 1 : 0));
            break;
        case 2:
            Check(rules.MoveKey(-1) == (depth > 0 ? -1 : 0));
            break;
        case 3:
        case 4: {
            const int32_t count = rules.TurnKey(data[i] % 5 == 3 ? 1 : -1, turned);
            Check(count == (depth == 0 ? 0 : depth < 3 ? 1 : 2));
            for (int32_t k = 0; k < count; ++k) {
                const int32_t position = rules.Wheel(turned[k]).position;
                Check(position >= 0 && position <= 3);
            }
            break;
        }
        default:
            break;
        }
        Check(rules.KeyDepth() >= 0 && rules.KeyDepth() <= 6);
        Check(rules.KeyTurn() >= 0 && rules.KeyTurn() <= 3);
        bool all = true;
        for (int32_t w = 1; w <= 6; ++w)
            all = all && rules.IsHome(w);
        Check(all == rules.AllHome());
    }
    return 0;
}
