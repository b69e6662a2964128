// The puzzle box's rules without its 3D model: the puzzle file's bytes as
// wheels, the engagement of the key at each depth, where it may move, and what
// a turn takes with it.
#include "game/puzzles/CoffretRules.h"
#include "kit/coffret_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes the notches as text in index order, so notch 0 is the leftmost character and a failed
// comparison shows the whole wheel at once.
std::string Notches(const SCoffretWheel& wheel)
{
    std::string open;
    for (bool notch : wheel.notches)
        open += notch ? "1" : "0";
    return open;
}

// Callers pass temporary vectors that die with the full statement, so the loaded rules must keep
// no pointer into the file's bytes.
CCoffretRules Rules(const std::vector<uint8_t>& file)
{
    CCoffretRules rules;
    rules.Load(file.data(), file.size());
    return rules;
}

} // namespace

TEST(CoffretRules, EachByteIsOneWheelsNotchesAndStartingPosition)
{
    // With v = c - 32, the low four bits of v are the notches, lowest bit first, and v / 16
    // rounded down is the position. '$' is 36, so v = 4: only notch 2 is open, at position 0.
    // Rounding down matters below zero: v = -33 gives position -3 with remainder 15, where C++
    // division would truncate to -2.
    const struct {
        int32_t c;
        const char* notches; // notch 0 first
        int32_t position;
    } cases[] = {
        { ' ', "0000", 0 },
        { '?', "1111", 1 },
        { 'O', "1111", 2 },
        { '_', "1111", 3 },
        { 'P', "0000", 3 },
        { 'p', "0000", 5 },
        { '!', "1000", 0 },
        { '$', "0010", 0 },
        { 0, "0000", -2 }, // below the printable bytes: v = -32
        { 255, "1111", 13 },
        { CCoffretRules::kMissingByte, "1111", -3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.c);
        const SCoffretWheel wheel = CCoffretRules::Decode(c.c);
        EXPECT_EQ(Notches(wheel), c.notches);
        EXPECT_EQ(wheel.position, c.position);
    }
}

TEST(CoffretRules, AShortFileReadsItsMissingBytesAsMinusOne)
{
    // Two bytes fill wheels 1 and 2 only. Wheels 3 to 6 get the same result as the kMissingByte
    // row above: position -3, all notches open.
    const CCoffretRules rules = Rules(KitWriteCoffret(std::string("P_")));
    EXPECT_EQ(rules.Wheel(1).position, 3);
    EXPECT_EQ(Notches(rules.Wheel(1)), "0000");
    EXPECT_EQ(rules.Wheel(2).position, 3);
    for (int32_t w = 3; w <= 6; ++w) {
        EXPECT_EQ(rules.Wheel(w).position, -3) << w;
        EXPECT_EQ(Notches(rules.Wheel(w)), "1111") << w;
    }
    EXPECT_EQ(rules.KeyTurn(), 3);
    EXPECT_EQ(rules.KeyDepth(), 0);
    // A length of zero must load too, and the data pointer of an empty vector may be null.
    const CCoffretRules empty = Rules({});
    EXPECT_EQ(empty.Wheel(1).position, -3);
    // Only the first six bytes count.
    const CCoffretRules longer = Rules(KitWriteCoffret(std::string("______ ")));
    // All six underscores stand at position 3. The seventh byte, a space, would decode to position
    // 0.
    EXPECT_TRUE(longer.AllHome());
}

TEST(CoffretRules, TheKeyEngagesWheelDAndFromDepthThreeWheelDMinusTwo)
{
    // Indexed by depth. The order inside each pair counts, because the vectors are compared
    // element by element: the wheel at the key's depth comes first, then the one two behind it.
    const std::vector<std::vector<int32_t>> engaged = { {}, { 1 }, { 2 }, { 3, 1 }, { 4, 2 }, { 5, 3 }, { 6, 4 } };
    for (int32_t depth = 0; depth <= 6; ++depth) {
        int32_t wheels[2] = {};
        const int32_t count = CCoffretRules::Engaged(depth, wheels);
        EXPECT_EQ(std::vector<int32_t>(wheels, wheels + count), engaged[size_t(depth)]) << depth;
    }
    int32_t wheels[2] = {};
    // Depths outside 0 to 6 engage nothing instead of failing.
    EXPECT_EQ(CCoffretRules::Engaged(-1, wheels), 0);
    EXPECT_EQ(CCoffretRules::Engaged(7, wheels), 0);
}

TEST(CoffretRules, WhereTheKeyMayGoAtEveryDepth)
{
    // Each wheel closed but for one notch; the key, at turn 3, passes wheel w when
    // its open notch is (3 - position) modulo 4.
    struct Case {
        const char* name;
        std::vector<KitCoffretWheel> wheels;
        // A move depends on the wheels engaged at the depth it leads to, not at the present one.
        // With wheel 1 shut, going in fails at depth 0 (towards 1) and at depth 2 (towards 3,
        // which engages 3 and 1), but works at depth 1.
        const char* in; // can go in at depths 0 to 6
        // Going out follows the same rule with depth - 1. From depth 1 it leads to depth 0, where
        // no wheel is engaged, so it is possible whatever the notches.
        const char* out; // can go out at depths 0 to 6
    };
    // Each pair is a notch mask, bit 0 for notch 0, and a position. For pass, (3 - 2) modulo 4
    // asks for notch 1, which is closed; for wrapped, (3 - 4) modulo 4 asks for notch 3, its open
    // one.
    const KitCoffretWheel open { 0xF, 3 }, shut { 0x0, 3 }, pass { 0x1, 2 }, wrapped { 0x8, 4 };
    const Case cases[] = {
        { "all open", { open, open, open, open, open, open }, "1111110", "0111111" },
        { "wheel 1 shut: never in, out from 1 always", { shut, open, open, open, open, open }, "0101110",
            "0101011" },
        { "wheel 4 shut", { open, open, open, shut, open, open }, "1110100", "0111101" },
        { "wheel 6 shut", { open, open, open, open, open, shut }, "1111100", "0111111" },
        { "notch 0 at position 2 never meets turn 3", { pass, pass, pass, pass, pass, pass }, "0000000",
            "0100000" },
        { "position 4 wraps: its notch 3 passes turn 3", { wrapped, open, open, open, open, open }, "1111110",
            "0111111" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string in, out;
        for (int32_t depth = 0; depth <= 6; ++depth) {
            CCoffretRules rules = Rules(KitWriteCoffret(c.wheels));
            // Pushed in whatever the wheels (the rules check nothing on a move).
            for (int32_t d = 0; d < depth; ++d)
                EXPECT_EQ(rules.MoveKey(1), 1);
            in += rules.CanGoIn() ? "1" : "0";
            out += rules.CanGoOut() ? "1" : "0";
        }
        EXPECT_EQ(in, c.in);
        EXPECT_EQ(out, c.out);
    }
}

TEST(CoffretRules, TheKeyStopsAtEitherEnd)
{
    CCoffretRules rules = Rules(KitWriteCoffret(std::string("______")));
    // MoveKey returns the step really made, so 0 means the key was already at the end and its
    // depth is unchanged.
    EXPECT_EQ(rules.MoveKey(-1), 0);
    EXPECT_EQ(rules.KeyDepth(), 0);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(rules.MoveKey(1), 1);
    EXPECT_EQ(rules.MoveKey(1), 0);
    EXPECT_EQ(rules.KeyDepth(), 6);
    EXPECT_EQ(rules.MoveKey(-1), -1);
    EXPECT_EQ(rules.KeyDepth(), 5);
}

TEST(CoffretRules, ATurnTakesTheEngagedWheelsWithTheKey)
{
    struct Case {
        int32_t depth;
        int32_t direction;
        std::vector<int32_t> turned;
        // Only turned wheels are reduced to 0 to 3; the others keep their loaded value, even 4 or
        // 5. At depth 4 a turn by -1 takes wheel 4 from 0 round to 3 and wheel 2 from 5 to 0.
        std::vector<int32_t> positions; // wheels 1 to 6 after the turn
        // The key starts at turn 3 and wraps as well: +1 gives 0 and -1 gives 2, even at depth 0
        // where no wheel follows.
        int32_t keyTurn;
    };
    // Starting positions 4, 5, 4, 0, 1, 2 ('`' is 4, 'p' 5, ' ' 0, '0' 1, '@' 2: all notches shut).
    const Case cases[] = {
        { 0, 1, {}, { 4, 5, 4, 0, 1, 2 }, 0 },
        { 0, -1, {}, { 4, 5, 4, 0, 1, 2 }, 2 },
        { 1, 1, { 1 }, { 1, 5, 4, 0, 1, 2 }, 0 }, // 4 by +1 gives 1
        { 1, -1, { 1 }, { 3, 5, 4, 0, 1, 2 }, 2 }, // 4 by -1 gives 3: home
        { 2, 1, { 2 }, { 4, 2, 4, 0, 1, 2 }, 0 }, // 5 by +1 gives 2
        { 2, -1, { 2 }, { 4, 0, 4, 0, 1, 2 }, 2 },
        { 3, 1, { 3, 1 }, { 1, 5, 1, 0, 1, 2 }, 0 },
        { 4, -1, { 4, 2 }, { 4, 0, 4, 3, 1, 2 }, 2 },
        { 6, 1, { 6, 4 }, { 4, 5, 4, 1, 1, 3 }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + " by " + std::to_string(c.direction));
        CCoffretRules rules = Rules(KitWriteCoffret(std::string("`p` 0@")));
        for (int32_t d = 0; d < c.depth; ++d)
            rules.MoveKey(1);
        int32_t turned[2] = {};
        const int32_t count = rules.TurnKey(c.direction, turned);
        // Only the first count entries are compared, as a turn may take no wheel, one or two.
        EXPECT_EQ(std::vector<int32_t>(turned, turned + count), c.turned);
        std::vector<int32_t> positions;
        for (int32_t w = 1; w <= 6; ++w)
            positions.push_back(rules.Wheel(w).position);
        EXPECT_EQ(positions, c.positions);
        EXPECT_EQ(rules.KeyTurn(), c.keyTurn);
    }
}

TEST(CoffretRules, HomeIsPositionThreeForEveryWheel)
{
    CCoffretRules rules = Rules(KitWriteCoffret(std::string("_____O")));
    EXPECT_FALSE(rules.AllHome());
    EXPECT_TRUE(rules.IsHome(5));
    EXPECT_FALSE(rules.IsHome(6));
    // Wheels are numbered from 1 to 6, and a number outside that range is answered with false.
    EXPECT_FALSE(rules.IsHome(0));
    EXPECT_FALSE(rules.IsHome(7));
    for (int32_t d = 0; d < 6; ++d)
        rules.MoveKey(1);
    // Needs no initial values here, since nothing reads it; it must still have room for the two
    // wheels engaged at depth 6.
    int32_t turned[2];
    rules.TurnKey(1, turned); // wheels 6 and 4: 2 -> 3 and 3 -> 0
    EXPECT_TRUE(rules.IsHome(6));
    EXPECT_FALSE(rules.IsHome(4));
    EXPECT_FALSE(rules.AllHome());
    EXPECT_TRUE(Rules(KitWriteCoffret(std::string("PPPPPP"))).AllHome()) << "home even with no notch open";
}
