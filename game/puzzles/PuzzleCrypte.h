// The crypt: a wall of 18 carved tiles in three rows of six, with a hollow for a
// seal, two eyes and two bars. Once the seal "Sceau_Pharaon" lies in the hollow,
// the left eye shifts every column of tiles up by one row and the right eye down,
// the left bar shifts the top row one place to the right and the right bar the
// two lower rows; when every column holds its three tiles in order the wall
// opens. The module keeps the tiles and their rules and draws the background
// and the tiles; its screen (CPuzzleCrypteInterface) has the eyes, the bars, the
// hollow, the animations and the sounds, with the in-game interface alive
// underneath. The level's scripts read "bSceauSurCreux" and "bPuzzleCrypteResolu".
#pragma once

#include "core/ScriptObject.h"

#include <cstdint>

class CInterface;
class CJpegItem;
class CPuzzleCrypteInterface;
class CSprItem;

class CPuzzleCrypte : public CScriptObject {
public:
    static constexpr int32_t kRows = 3;
    static constexpr int32_t kColumns = 6;
    // The buttons, as the screen presses them.
    enum : int32_t { BUTTON_LEFT_EYE = 0, BUTTON_RIGHT_EYE = 1, BUTTON_LEFT_BAR = 2, BUTTON_RIGHT_BAR = 3 };

    // The tiles at their start position.
    CPuzzleCrypte();
    ~CPuzzleCrypte() override;

    // Runs the puzzle's script, makes its screen current over the interface that was
    // current, the background and the tile sprite; the tiles at their start. False
    // when the script or the screen cannot be made.
    bool Start() override;
    // The screen deleted (the interface current at Start current again), the
    // background and the tile sprite deleted. Safe to run twice.
    void Close() override;
    // The background, then the 18 tiles.
    void Draw() override;
    // The background's and the tile sprite's pictures around a display rebuild.
    void Release() override;
    void Refresh() override;

    // ---- the tile rules ----
    // One button's shift (any other button shifts nothing); the solution, once reached,
    // sets "bPuzzleCrypteResolu" and opens the wall. Nothing once solved.
    void PressButton(int32_t button);
    // The tiles of the columns whose bit (1 << column) is in `mask` move `direction`
    // rows (-1 up, the top one to the bottom; +1 down).
    void ShiftColumns(uint32_t mask, int32_t direction);
    // The tiles of the rows whose bit (1 << row) is in `mask` move `direction` columns
    // (+1 to the right, the right-most to the left).
    void ShiftRows(uint32_t mask, int32_t direction);
    // Every tile at row r and column c is 3 c + r + 1.
    bool IsSolved() const;
    void InitTiles();

    int32_t GetTile(int32_t row, int32_t column) const { return m_tiles[row][column]; }
    void SetTile(int32_t row, int32_t column, int32_t tile) { m_tiles[row][column] = tile; }
    // The solution was reached since Start.
    bool HasBeenSolved() const { return m_solved; }
    CPuzzleCrypteInterface* GetInterface() const { return m_interface; }
    CInterface* GetSavedInterface() const { return m_savedInterface; }
    CJpegItem* GetBackground() const { return m_background; }
    CSprItem* GetTileSprite() const { return m_tileSprite; }

    // Where tile (row, column) is drawn, in screen fractions.
    static float TileX(int32_t column);
    static float TileY(int32_t row);

private:
    int32_t m_tiles[kRows][kColumns] = {};
    CJpegItem* m_background = nullptr;
    CSprItem* m_tileSprite = nullptr;
    bool m_solved = false;
    CInterface* m_savedInterface = nullptr;
    CPuzzleCrypteInterface* m_interface = nullptr;
};

// The module factory's maker of "Crypte".
CScriptObject* MakePuzzleCrypte(const char* interfaceScript);
