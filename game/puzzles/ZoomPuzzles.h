// The eight close-ups of the game on the zoom puzzle: each is a row of data
// (its script, its picture, its sprite items with their flags, its hot areas
// and the orders in which its sprites are drawn, updated and destroyed), and
// one class builds, drives and ends them all. Each close-up keeps a class of
// its own, by which the module factory makes it; the remedy book
// (PuzzleTouyLivreDesRemedes.h) adds its text and its papyrus order.
#pragma once

#include "game/puzzles/PuzzleZoom.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class CSprItem;

// Whom a sprite tells of the mouse: nobody; its script set but silent until the
// script switches it on; its script, at once.
enum class EZoomNotify : uint8_t { None, ScriptOnly, Notifies };
// How a sprite's animation ends: it loops; it stays on its last frame; it stays
// on its last frame and starts switched off.
enum class EZoomAnim : uint8_t { Loops, StopsAtEnd, StopsAtEndOff };

// The frame period of a sprite that shows one frame and never animates.
constexpr int32_t kZoomStill = -1;

struct SZoomSprite {
    const char* name;
    const char* file;
    int32_t period; // milliseconds, or kZoomStill
    EZoomNotify notify;
    bool pixelExact;
    bool hidden;
    EZoomAnim anim;
};

// An item-less hot area on the main widget: place and size as fractions of it.
struct SZoomWidget {
    const char* name;
    float x, y, w, h;
    uint32_t anchor;
};

struct SZoomPuzzle {
    const char* module;
    const char* className;
    const char* script;
    const char* picture;
    // Every sprite's place and the reference size it is measured against (0 x 0:
    // unbounded, the pixels alone decide the hits).
    float x, y;
    uint32_t referenceWidth, referenceHeight;
    std::span<const SZoomSprite> sprites;
    std::span<const SZoomWidget> widgets;
    // Indices into `sprites`: drawn undermost first, updated, destroyed at the end.
    std::span<const uint8_t> drawOrder;
    std::span<const uint8_t> updateOrder;
    std::span<const uint8_t> destroyOrder;
    // Whether Start runs the script's Initialize and gives its answer; without,
    // the close-up opens on its picture whatever its script holds.
    bool initializesScript = true;
};

// The eight rows, in the module factory's order.
std::span<const SZoomPuzzle> ZoomPuzzleTable();
// The row of a module name (exact), null for none.
const SZoomPuzzle* FindZoomPuzzle(const char* module);

// A close-up made from its row.
class CPuzzleZoomTable : public CPuzzleZoom {
public:
    explicit CPuzzleZoomTable(const SZoomPuzzle& puzzle);
    // Closes as Close does.
    ~CPuzzleZoomTable() override;

    // The script, the picture, the sprites and hot areas, then the script's
    // Initialize, whose answer it gives (a row that does not initialize its
    // script: true once the picture is set).
    bool Start() override;
    // The base's, each sprite's in the update order, then the script's Update.
    void Update(uint32_t time) override;
    // The base's, then the sprites in the drawing order.
    void Draw() override;
    // The base's, then the sprites go through the core.
    void Close() override;

    const SZoomPuzzle& GetPuzzle() const { return m_puzzle; }
    // The sprite of a row's index; null before Start, after Close, or when destroyed.
    CSprItem* GetSprite(size_t index) const;
    // The hot area of a name, null when absent.
    CWidget* GetZoneWidget(const char* name) const;

protected:
    // The script, the picture, then the row's items; false when the script fails.
    bool BuildItems();
    // The script's Initialize.
    bool InitializeScript();
    void DrawSprites(std::span<const uint8_t> order);

private:
    void DestroyItems();

    const SZoomPuzzle& m_puzzle;
    // In the row's order; the core's item list owns them.
    std::vector<CItemRef> m_sprites;
};

// The module factory's maker of a close-up class.
template <class Puzzle> CScriptObject* MakeZoomPuzzle(const char*)
{
    return new Puzzle;
}

// One class per close-up, each on its row.
#define MORVANE_ZOOM_PUZZLE(Class, Module)                                                                   \
    class Class : public CPuzzleZoomTable {                                                                  \
    public:                                                                                                  \
        Class()                                                                                              \
            : CPuzzleZoomTable(*FindZoomPuzzle(Module))                                                      \
        {                                                                                                    \
        }                                                                                                    \
    };

MORVANE_ZOOM_PUZZLE(CPuzzleMemphisMargelle, "MemphisMargelle")
MORVANE_ZOOM_PUZZLE(CPuzzleMemphisNiche, "MemphisNiche")
MORVANE_ZOOM_PUZZLE(CPuzzlePaserImothep, "PaserImothep")
MORVANE_ZOOM_PUZZLE(CPuzzleCarriereFoyer, "CarriereFoyer")
MORVANE_ZOOM_PUZZLE(CPuzzleTouyMastaba, "TouyMastaba")
MORVANE_ZOOM_PUZZLE(CPuzzleTouyMortier, "TouyMortier")
MORVANE_ZOOM_PUZZLE(CPuzzleTouyTorche, "TouyTorche")

#undef MORVANE_ZOOM_PUZZLE
