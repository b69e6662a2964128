#include "kit/serpent_board_writer.h"

std::vector<uint8_t> KitSerpentBoardBytes(const std::vector<int32_t>& values)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(values.size());
    for (int32_t value : values)
        bytes.push_back(uint8_t(value + 32));
    return bytes;
}

std::vector<uint8_t> KitWriteSerpentBoard(const KitSerpentBoard& board)
{
    std::vector<int32_t> values { board.depth, board.width, board.height,
        board.length < 0 ? int32_t(board.serpent.size()) : board.length };
    for (const auto& [x, y] : board.serpent) {
        values.push_back(x);
        values.push_back(y);
    }
    if (board.maia) {
        values.push_back(board.maiaX);
        values.push_back(board.maiaY);
    }
    return KitSerpentBoardBytes(values);
}

KitSerpentBoard KitSampleSerpentBoard()
{
    KitSerpentBoard board;
    board.depth = 3;
    board.serpent = { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 } };
    board.maiaX = 5;
    board.maiaY = 3;
    return board;
}
