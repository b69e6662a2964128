// The in-game interface: the screen that stays over the panorama for the whole
// run (the engine core keeps it as its main interface), laid out for 800 x 600.
// It holds the subtitle switch of the player's profile, the scrolling and
// centre-view options the game commands set, and the eight spells, whose objects
// a change of view puts back. Its tool bar, inventory, spell bar, dialogue areas
// and help pages grow on this.
#pragma once

#include "core/Interface.h"

#include <cstdint>

class CItem;

class CMainInterface : public CInterface {
public:
    static constexpr int32_t kSpells = 8;

    CMainInterface();

    // Subtitles with the dialogue lines and the videos (game command "ShowSubtitles", profile key bSubtitle).
    bool GetSubtitleSwitch() const override { return m_subtitles; }
    void SetSubtitleSwitch(bool on) { m_subtitles = on; }
    // The inventory scrolls with an animation while set ("EnableInterfaceScrolling").
    void SetAnimatedScrolling(bool on) { m_animatedScrolling = on; }
    bool IsAnimatedScrolling() const { return m_animatedScrolling; }
    // The centre-view option ("SetCenterView"): the tool bar's show and hide switch the core's centre view.
    void SetCenterViewOption(bool on) { m_centerView = on; }
    bool GetCenterViewOption() const { return m_centerView; }

    // The spell table: entry 0 to 7 (null outside), the index of a name (any
    // letter case; -1 when none), and whether an item is a spell's object.
    static const char* GetSpellName(int32_t index);
    static int32_t FindSpell(const char* name);
    static bool IsSpellObject(const CItem* item);

private:
    bool m_subtitles = true;
    bool m_animatedScrolling = true;
    bool m_centerView = false;
};
