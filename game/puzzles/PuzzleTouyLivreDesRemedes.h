// The remedy book: a close-up of three papyri and a text area under them. Which
// papyrus lies on top is the papyrus order, kept for the whole run whether a
// book is open or not, with the flag that tells the next book drawn to take it
// up (the in-game interface's command "SetPapyrusOrder" sets it). The text
// tells of the papyrus on top; it is not shown while the tool bar is out.
#pragma once

#include "game/puzzles/ZoomPuzzles.h"

#include <cstdint>

class CTxtItem;

class CPuzzleTouyLivreDesRemedes : public CPuzzleZoomTable {
public:
    // The text of each order: 1330, 1329, 1328.
    static constexpr uint32_t kOrderText = 1330;

    CPuzzleTouyLivreDesRemedes();

    // The papyri, then the text area "Texte" (hit-tested by nobody) with its text
    // "TextArea" on the order's text, then the script's Initialize.
    bool Start() override;
    // A changed order brings its text; the text is drawn while the tool bar is in;
    // the papyri stacked by the order.
    void Draw() override;

    // The text area and its text; null before Start and after the end.
    CWidget* GetTextWidget() const { return GetZoneWidget("Texte"); }
    CTxtItem* GetText() const;

    // 0, 1 or 2 is kept and flagged as changed; any other value changes nothing.
    static void SetPapyrusOrder(int32_t order);
    static int32_t GetPapyrusOrder();
    static bool IsPapyrusOrderChanged();
    // The flag read and cleared: the first book drawn after a change takes it.
    static bool TakePapyrusOrderChange();
    // Order 0, no change (the program's start, and tests).
    static void ResetPapyrusOrder();
    // The papyri of an order, undermost first (indices R11 0, R21 1, R31 2): the
    // order's papyrus on top, the next one of the cycle R11, R21, R31 below it.
    static std::span<const uint8_t> DrawOrder(int32_t order);
};
