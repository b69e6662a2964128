// The serpent puzzle: Maia against a serpent that the computer plays, on a
// board of 6 x 4 cells read from "scp\serpent.ini". The module plays the
// puzzle's music, runs its script, builds the board, makes its screen current,
// lets the computer move whenever the serpent is to move (a search spread over
// frames by a budget of nodes), announces the end of the game and tells the
// level's scene that Maia has won when the puzzle was solved. The rules of the
// game are CSerpentRules, made from the board file.
#pragma once

#include "core/ScriptObject.h"
#include "game/puzzles/SerpentBoard.h"
#include "game/puzzles/SerpentRules.h"
#include "game/puzzles/SerpentSearch.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

class CInterface;
class CSerpentInterfaceBase;

class CPuzzleSerpent : public CScriptObject {
public:
    // Makes the module's screen (tests give a stand-in).
    using InterfaceMaker = CSerpentInterfaceBase* (*)();

    // The deepest search a board file may ask for; deeper is lowered to it.
    static constexpr int32_t kMaxDepth = 10;
    // Nodes the search visits in one frame (see bench/serpent_search.cpp).
    static constexpr uint64_t kSearchBudget = 20000;

    // Starts the music. A null maker makes the puzzle's own screen.
    explicit CPuzzleSerpent(InterfaceMaker maker = nullptr);
    // Closes; tells the current scene "MaiaWon" when the puzzle was solved; ends the music.
    ~CPuzzleSerpent() override;

    // Runs the puzzle's script, reads the board, makes the screen current; false when
    // the board cannot be read or the screen cannot be made (a line).
    bool Start() override;
    // Deletes the board and the screen; the screen current at Start is current again.
    void Close() override;
    // The turn flow (the time is not used).
    void Update(uint32_t time) override;
    // Black behind the screen.
    void Draw() override;

    // The board from "scp\serpent.ini"; false when the file cannot be opened or is
    // refused (an error line), and then nothing changes.
    bool LoadBoard();
    // The board from the file's bytes (one value per byte: its code - 32).
    bool LoadBoard(const uint8_t* data, size_t size);
    // A fresh game from the file; a file that fails keeps the game as it is.
    bool Restart();

    // ---- the computer opponent ----
    // Searches and plays the serpent's move on the module's board at once; false
    // when the serpent has no legal move.
    bool PlaySerpentMove();
    // The best move of the serpent on the module's board (kind untouched when none is legal).
    void ListMoves(int32_t& kind, int32_t& x, int32_t& y) const;
    int32_t SearchMove(
        int32_t kind, const CSerpentBoard& board, int32_t alpha, int32_t beta, int32_t depth) const;

    // ---- what the screen and the tests read ----
    CSerpentBoard* GetBoard() const { return m_board.get(); }
    // The rules of the board loaded last (no board before the first).
    const CSerpentRules& Rules() const { return m_rules; }
    bool IsGameOver() const { return m_gameOver; }
    CSerpentInterfaceBase* GetInterface() const { return m_interface; }
    // The computer is searching its move: the cells take no presses.
    bool IsSearching() const { return m_search.IsRunning(); }
    const CSerpentSearch& GetSearch() const { return m_search; }
    void SetSearchBudget(uint64_t nodes) { m_searchBudget = nodes ? nodes : 1; }

private:
    // Plays the move found on the module's board, logs it and asks for its animation.
    void PlayFound(int32_t kind, int32_t x, int32_t y);
    void DeleteInterface();

    std::unique_ptr<CSerpentBoard> m_board;
    CSerpentRules m_rules;
    CInterface* m_savedInterface = nullptr;
    CSerpentInterfaceBase* m_interface = nullptr;
    bool m_gameOver = false;
    InterfaceMaker m_maker;
    CSerpentSearch m_search;
    uint64_t m_searchBudget = kSearchBudget;
    // The last position whose search found the serpent no legal move: it is not
    // searched (nor logged) again while the board stays so.
    std::optional<CSerpentBoard> m_noMove;
};

// The module factory's maker of "Serpent".
CScriptObject* MakePuzzleSerpent(const char* interfaceScript);
