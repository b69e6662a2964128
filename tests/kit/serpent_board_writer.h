// Board files of the serpent puzzle ("scp\serpent.ini"): one value per byte,
// written as the value + 32, without separators: search depth, width, height,
// the serpent's length, its cells from the tail to the head, Maia's cell.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

struct KitSerpentBoard {
    int32_t depth = 3;
    int32_t width = 6;
    int32_t height = 4;
    // The length written; -1: the number of cells given.
    int32_t length = -1;
    std::vector<std::pair<int32_t, int32_t>> serpent; // tail first
    // Maia's cell; `maia` false leaves it out (the file ends after the serpent).
    bool maia = true;
    int32_t maiaX = 0, maiaY = 0;
};

std::vector<uint8_t> KitWriteSerpentBoard(const KitSerpentBoard& board);
// The sample's board: a four-cell serpent along the top row, its head in the
// fourth column, Maia in the far corner (bottom right), searched three plies deep.
KitSerpentBoard KitSampleSerpentBoard();
// Values as they stand, each written as its value + 32 (cut to a byte).
std::vector<uint8_t> KitSerpentBoardBytes(const std::vector<int32_t>& values);
