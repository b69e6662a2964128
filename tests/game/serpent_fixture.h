// A serpent module without an engine core: its board read from a board file
// the kit writes, the log captured.
#pragma once

#include "game/puzzles/PuzzleSerpent.h"
#include "kit/serpent_board_writer.h"
#include "log/Log.h"
#include "os/debugout.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace serpenttest {

// A serpent from its cells, tail first, Maia at (mx, my), searched to `depth`.
inline KitSerpentBoard Board(std::vector<std::pair<int32_t, int32_t>> serpent, int32_t mx, int32_t my,
    int32_t depth = 3)
{
    KitSerpentBoard board;
    board.depth = depth;
    board.serpent = std::move(serpent);
    board.maiaX = mx;
    board.maiaY = my;
    return board;
}

class SerpentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLog();
        SetLogSwitch(true);
        m_log = std::make_unique<COsDebugCapture>();
    }
    void TearDown() override
    {
        m_log.reset();
        ResetLog();
    }
    // A module with the board read from the file; the side to move given.
    std::unique_ptr<CPuzzleSerpent> Module(const KitSerpentBoard& file, int32_t side = MAIA_SIDE)
    {
        auto module = std::make_unique<CPuzzleSerpent>();
        std::vector<uint8_t> bytes = KitWriteSerpentBoard(file);
        EXPECT_TRUE(module->LoadBoard(bytes.data(), bytes.size()));
        if (module->GetBoard())
            module->GetBoard()->m_side = side;
        return module;
    }
    // The log's lines since the last call.
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        std::istringstream text(m_log->Text());
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        m_log->Clear();
        return lines;
    }
    std::unique_ptr<COsDebugCapture> m_log;
};

} // namespace serpenttest
