// The crypt's tile rules on a module without an engine core: the start and the
// solution, each button's shift, the solution test and the presses once solved.
#include "game/puzzles/PuzzleCrypte.h"

#include <array>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Rows = std::array<std::array<int32_t, 6>, 3>;

Rows Tiles(const CPuzzleCrypte& module)
{
    Rows rows {};
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 6; ++c)
            rows[size_t(r)][size_t(c)] = module.GetTile(r, c);
    return rows;
}

void SetTiles(CPuzzleCrypte& module, const Rows& rows)
{
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 6; ++c)
            module.SetTile(r, c, rows[size_t(r)][size_t(c)]);
}

const Rows kStart = { { { 6, 9, 12, 15, 18, 3 }, { 10, 13, 16, 1, 4, 7 }, { 2, 5, 8, 11, 14, 17 } } };
const Rows kSolved = { { { 1, 4, 7, 10, 13, 16 }, { 2, 5, 8, 11, 14, 17 }, { 3, 6, 9, 12, 15, 18 } } };

TEST(CrypteTiles, EachButtonFromTheStart)
{
    const struct {
        int32_t button;
        Rows after;
    } cases[] = {
        // The left eye: every column up, the top row to the bottom.
        { CPuzzleCrypte::BUTTON_LEFT_EYE,
            { { { 10, 13, 16, 1, 4, 7 }, { 2, 5, 8, 11, 14, 17 }, { 6, 9, 12, 15, 18, 3 } } } },
        // The right eye: every column down, the bottom row to the top.
        { CPuzzleCrypte::BUTTON_RIGHT_EYE,
            { { { 2, 5, 8, 11, 14, 17 }, { 6, 9, 12, 15, 18, 3 }, { 10, 13, 16, 1, 4, 7 } } } },
        // The left bar: the top row one place right, the right-most to the left.
        { CPuzzleCrypte::BUTTON_LEFT_BAR,
            { { { 3, 6, 9, 12, 15, 18 }, { 10, 13, 16, 1, 4, 7 }, { 2, 5, 8, 11, 14, 17 } } } },
        // The right bar: the two lower rows, the top row left alone.
        { CPuzzleCrypte::BUTTON_RIGHT_BAR,
            { { { 6, 9, 12, 15, 18, 3 }, { 7, 10, 13, 16, 1, 4 }, { 17, 2, 5, 8, 11, 14 } } } },
        { 4, kStart },
        { -1, kStart },
    };
    for (const auto& c : cases) {
        CPuzzleCrypte module;
        EXPECT_EQ(Tiles(module), kStart);
        module.PressButton(c.button);
        EXPECT_EQ(Tiles(module), c.after) << c.button;
        EXPECT_FALSE(module.HasBeenSolved());
    }
}

TEST(CrypteTiles, ShiftsByMaskAndDirection)
{
    CPuzzleCrypte module;
    // Only the columns and rows of the mask move; a shift and its opposite cancel.
    module.ShiftColumns(0b100001, 1);
    EXPECT_EQ(Tiles(module),
        (Rows { { { 2, 9, 12, 15, 18, 17 }, { 6, 13, 16, 1, 4, 3 }, { 10, 5, 8, 11, 14, 7 } } }));
    module.ShiftColumns(0b100001, -1);
    EXPECT_EQ(Tiles(module), kStart);
    module.ShiftRows(0b100, -1);
    EXPECT_EQ(Tiles(module), (Rows { { kStart[0], kStart[1], { 5, 8, 11, 14, 17, 2 } } }));
    module.ShiftRows(0b100, 7);
    EXPECT_EQ(Tiles(module), kStart) << "seven places are one";
    module.InitTiles();
    module.ShiftColumns(0, 1);
    module.ShiftRows(0, 1);
    EXPECT_EQ(Tiles(module), kStart);
}

TEST(CrypteTiles, SolvedOnlyAtTheSolution)
{
    CPuzzleCrypte module;
    EXPECT_FALSE(module.IsSolved());
    SetTiles(module, kSolved);
    EXPECT_TRUE(module.IsSolved());
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 6; ++c) {
            Rows almost = kSolved;
            std::swap(almost[size_t(r)][size_t(c)], almost[size_t((r + 1) % 3)][size_t(c)]);
            SetTiles(module, almost);
            EXPECT_FALSE(module.IsSolved()) << r << " " << c;
        }
}

TEST(CrypteTiles, ThePressThatSolvesEndsThePresses)
{
    // One left bar short of the solution: the press solves, and the next ones change nothing.
    CPuzzleCrypte module;
    Rows before = kSolved;
    before[0] = { 4, 7, 10, 13, 16, 1 };
    SetTiles(module, before);
    module.PressButton(CPuzzleCrypte::BUTTON_LEFT_BAR);
    EXPECT_TRUE(module.IsSolved());
    EXPECT_TRUE(module.HasBeenSolved());
    for (int32_t button = 0; button < 4; ++button) {
        module.PressButton(button);
        EXPECT_EQ(Tiles(module), kSolved) << button;
    }
}

} // namespace
