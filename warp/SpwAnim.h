// The animations of a panorama sprite: their records as the scene file gives
// them, the sound cues each animation plays at the sprite's place, the random
// variants that interrupt an endless loop, and the program-wide registry that
// remembers which variant is running so that its end finds the way back.
#pragma once

#include "core/Neighbours.h"
#include "math3d/Vector.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CLevelFile;
class CSpwItem;

// A variant trigger: while the animation `animation` loops endlessly, each
// pass may, after `delay` ms and with `chance` percent, make the sprite of the
// same group whose letter is name[0] play the animation name.substr(2).
struct CSpwVariant {
    std::string name;
    std::string animation;
    uint32_t chance = 0;
    uint32_t delay = 0;
    int32_t startTime = -1; // -1 until first considered
};

// The sound cues of one animation: one of them now and then, as a 3D sound.
class CSpwSoundList {
public:
    virtual ~CSpwSoundList() = default;

    // Reads the cue record of an item body. A cue count the body cannot hold
    // stops the reading with an error line; false then (the caller stops too).
    bool Read(CLevelFile& body);
    // Makes the sounds the manager lacks (3D effects, kept, loaded at once);
    // their names enter the current scene's sound names.
    bool CreateSounds(CCoreSoundManager* sounds);
    // The 3D record: cone closed, facing away by the maximum distance, at the origin.
    bool Init3D();
    // One step of the owning animation: starts a cue when the interval has
    // passed and the chance allows, and keeps the playing one at `position`.
    bool Update(CCoreSoundManager* sounds, const C3DVector& position, uint32_t now);
    bool StopSounds(CCoreSoundManager* sounds);
    bool DestroySounds(CCoreSoundManager* sounds);
    bool Restart(CCoreSoundManager* sounds, const C3DVector& position, uint32_t now);

    std::map<std::string, uint32_t> m_cues; // name (also its file) -> created here
    SCoreSound3D m_params;
    uint32_t m_volume = 100;
    int32_t m_pitch = 0;
    uint32_t m_chance = 100;
    float m_minDistance = 100.0f;
    float m_maxDistance = 1000.0f;
    uint32_t m_interval = 0; // seconds
    int32_t m_timer = -2;    // -2: try now; -1: the interval starts now; else its start (ms)

private:
    void Place(const C3DVector& position);
};

// An animation: up to three frame ranges (start, loop, end) played in order.
struct CSpwAnim {
    bool idle = false;
    bool hasStart = false, hasLoop = false, hasEnd = false;
    uint32_t startFirst = 0, startLast = 0;
    uint32_t loopFirst = 0, loopLast = 0;
    int32_t loopCount = 0; // -1: endless
    uint32_t endFirst = 0, endLast = 0;
    bool notifyStart = false, notifyLoop = false, notifyEnd = false;
    uint32_t mode = 0; // 0 none, 1 start, 2 loop, 3 end
    uint32_t position = 0;
    int32_t loopCounter = 0;
    CSpwSoundList* sounds = nullptr; // owned by the item's description
};

// A sprite's animation as its decor keeps it while the sprite is hidden or away.
struct CSpwAnimState {
    std::string animation;
    int32_t offset = 0;
    int32_t loopCounter = 0;
    uint32_t mode = 0;
    bool visible = false;

    // The decor keeps the states as texts.
    std::string ToText() const;
    static bool FromText(const std::string& text, CSpwAnimState& state);
};

struct CSpwVariantEntry {
    CSpwVariant* variant = nullptr;
    std::string returnAnimation;
};

class CSpwAnimRegistry {
public:
    // False while the item's current animation is the one a running variant returns to.
    bool MayUpdate(CSpwItem* item);
    // At the end of a pass of an endless loop: may start a variant.
    bool StartVariant(CSpwItem* item, uint32_t now);
    // At the end of an animation: back to the animation the variant interrupted.
    bool EndVariant(CSpwItem* item, uint32_t now);
    void Clear() { m_entries.clear(); }

    std::map<std::string, CSpwVariantEntry> m_entries;
};

extern CSpwAnimRegistry g_SpwAnimRegistry;

// The runtime's random numbers (0..32767) the variants and cues draw from.
int SpwRand();
