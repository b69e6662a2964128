// The game core's screen effects: its one colour filter (made red at start,
// drawn at the end of each completed frame while enabled, driven by four game
// commands, and after a display rebuild as it was before) and its transition factory (700 ms
// cross-fades for the codes 1 and 25 unless the transition lock is set, a
// 2000 ms one for code 10, which clears the lock and which a code 1 or 25 asked
// before its first frame does not replace). The engine core calls these
// from its hooks once it exists.
#pragma once

#include "gfx2d/ColorFilter.h"
#include "gfx2d/Transition.h"

#include <cstdint>
#include <memory>
#include <string>

constexpr uint32_t COLOR_FILTER_START = 0xFFFF0000;

// Reads "R=%d G=%d B=%d A=%d" as a formatted scan would: the values up to the
// first that does not match; a missing one is 0, one below 0 or above 255 (also
// beyond the integer range) is 255. The colour is A << 24 | R << 16 | G << 8 | B.
uint32_t ParseColorFilterArgument(const char* text);

class CGameScreenEffects {
public:
    // The core's creation: the filter with the start colour.
    void Init();
    // Before the display is released: the filter's and the transition's surfaces;
    // the transition's pictures are kept for the rebuild's end only when it is the
    // one the core runs (`running`), for no other is shown again. The filter's
    // colour and switch are kept as they stand.
    void ReleaseDisplay(const CTransitionBase* running);
    // After the display is back, at the rebuild's very end: the filter made again with
    // the colour and switch that ReleaseDisplay kept, whatever the scripts of the scene
    // shown again set meanwhile (a rebuild gives back the picture it took away); the
    // transition's pictures.
    void RefreshDisplay();
    // The frame-end hook: the filter while it is enabled.
    void EndFrame();
    // Game commands "SetColorFilter", "EnableColorFilter", "DisableColorFilter" and
    // "IsColorFilterEnabled", in any letter case; false for any other name. result receives the answer
    // ("1" or "0") or is emptied.
    bool Command(const char* name, const char* argument, std::string* result);

    // The transition factory; the previous transition is deleted first. Null: no transition.
    CTransitionBase* CreateTransition(int32_t code);
    void DestroyTransition(CTransitionBase*) { }
    // The game command "LoadAndSet" sets it.
    void SetTransitionLock(bool on) { m_transitionLock = on; }

    CColorFilter m_filter;
    bool m_filterEnabled = false;
    // The filter as ReleaseDisplay found it, put back by RefreshDisplay.
    uint32_t m_keptColour = COLOR_FILTER_START;
    bool m_keptEnabled = false;
    bool m_filterKept = false;
    bool m_transitionLock = false;
    // The transition kept is the long cross-fade of code 10.
    bool m_longFade = false;
    std::unique_ptr<CTransitionBase> m_transition;
};
