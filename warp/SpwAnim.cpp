/*
 * Turns an animation state into text and back, plays random 3D sound cues, and switches sprites
 * into variant animations and back. A sound list is filled by Read before Init3D uses its
 * distances; Update, called repeatedly with the current time, then waits, rolls and starts a cue
 * when none is playing. StartVariant picks a variant for an item's current animation, starts it on
 * a sprite of the same group and stores an entry. EndVariant finds that entry, plays the animation
 * named in it and removes it.
 */
#include "warp/SpwAnim.h"

#include "core/Core.h"
#include "core/LevelFile.h"
#include "core/Scene.h"
#include "log/Log.h"
#include "os/crtrand.h"
#include "warp/SpwItem.h"

#include <cstdio>

CSpwAnimRegistry g_SpwAnimRegistry;

int SpwRand()
{
    return os::CrtRand();
}

// ---- the saved state as the decor keeps it ----

std::string CSpwAnimState::ToText() const
{
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%d %d %u %d ", int(offset), int(loopCounter), unsigned(mode),
        visible ? 1 : 0);
    // The name goes last because it may contain spaces, as in "12 3 1 1 walk".
    return numbers + animation;
}

bool CSpwAnimState::FromText(const std::string& text, CSpwAnimState& state)
{
    int offset = 0, loops = 0, visible = 0, used = 0;
    unsigned mode = 0;
    // %n stores the number of characters read but is not counted in the result, hence 4. For "12 3
    // 1 1 walk" it gives 9, where the name begins. The state is written only after this check, so
    // a failed parse leaves it untouched.
    if (std::sscanf(text.c_str(), "%d %d %u %d %n", &offset, &loops, &mode, &visible, &used) != 4 || used <= 0)
        return false;
    state.offset = offset;
    state.loopCounter = loops;
    state.mode = mode;
    state.visible = visible != 0;
    state.animation = text.substr(size_t(used));
    return true;
}

// ---- sound cues ----

bool CSpwSoundList::Read(CLevelFile& body)
{
    uint32_t count = 0;
    if (!body.U32(m_volume) || !body.I32(m_pitch) || !body.U32(m_chance) || !body.F32(m_minDistance)
        || !body.F32(m_maxDistance) || !body.U32(m_interval) || !body.U32(count))
        return false;
    // Refuses a count that the rest of the body cannot hold at 4 bytes a sound, before the loop
    // starts. The 64-bit product keeps a count of 0x40000000 from wrapping to 0.
    if (uint64_t(count) * 4 > body.Left()) {
        Log("Erreur( CSpwSoundList \\ Read ) : nombre de sons invalide (%u) !\n", count);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        if (!body.String(name))
            return false;
        m_cues.emplace(name, 0u);
    }
    return true;
}

bool CSpwSoundList::CreateSounds(CCoreSoundManager* sounds)
{
    // Without a core or a current scene the names are not registered, but the sounds are still
    // created.
    CCore* core = CCore::Existing();
    CScene* scene = core ? core->GetCurrentScene() : nullptr;
    for (auto& [name, created] : m_cues) {
        if (scene)
            scene->SoundNames()[name] = name;
        // A sound the manager already has under this name is shared, not created again.
        if (sounds && !sounds->HasSound(name.c_str()))
            sounds->CreateSound(name.c_str(), name.c_str(), 3, false, true);
        created = 0;
    }
    return true;
}

bool CSpwSoundList::Init3D()
{
    m_params = SCoreSound3D();
    m_params.coneInside = 0;
    m_params.coneOutside = 0;
    m_params.coneOrientation[0] = 0.0f;
    m_params.coneOrientation[1] = 0.0f;
    m_params.coneOrientation[2] = -m_maxDistance;
    m_params.coneOutsideVolume = 100;
    m_params.maxDistance = m_maxDistance;
    m_params.minDistance = m_minDistance;
    m_params.position[0] = m_params.position[1] = m_params.position[2] = 0.0f;
    return true;
}

void CSpwSoundList::Place(const C3DVector& position)
{
    m_params.position[0] = position.x;
    m_params.position[1] = position.y;
    m_params.position[2] = position.z;
    // The distances are written again so that they follow the fields if these changed after
    // Init3D.
    m_params.maxDistance = m_maxDistance;
    m_params.minDistance = m_minDistance;
}

bool CSpwSoundList::Update(CCoreSoundManager* sounds, const C3DVector& position, uint32_t now)
{
    const std::string* playing = nullptr;
    for (auto& [name, created] : m_cues) {
        if (sounds && sounds->IsSndPlaying(name.c_str())) {
            playing = &name;
            break;
        }
    }
    if (!playing) {
        // -2 means try at once: with now = 5000 and an interval of 2 the timer becomes 2999, so
        // 2001 have passed of the 2000 needed. -1 means that a full wait starts now.
        if (m_timer == -2)
            m_timer = int32_t(now - m_interval * 1000u - 1u);
        else if (m_timer == -1)
            m_timer = int32_t(now);
        // The unsigned difference stays right when the clock wraps round.
        if (now - uint32_t(m_timer) < m_interval * 1000u)
            return true;
        // The roll runs from 0 to 100, so a chance of 100 always passes and a chance of 0 still
        // passes on a roll of 0. The empty check protects the modulo below from a division by
        // zero.
        if (uint32_t(SpwRand() % 101) > m_chance || m_cues.empty()) {
            m_timer = -1;
            return true;
        }
        auto pick = m_cues.begin();
        std::advance(pick, SpwRand() % int(m_cues.size()));
        Place(position);
        if (sounds) {
            sounds->SetSoundVolume(pick->first.c_str(), int(m_volume));
            sounds->SetSoundPitch(pick->first.c_str(), m_pitch);
            sounds->PlaySound3D(pick->first.c_str(), m_params, 1);
        }
        // The next wait therefore begins at the first Update that finds no cue playing, not at the
        // start of this one.
        m_timer = -1;
        playing = &pick->first;
    }
    // Also reached for a cue that was already playing, so that it follows the position passed in.
    Place(position);
    if (sounds)
        sounds->Update3DInfo(playing->c_str(), m_params);
    return true;
}

bool CSpwSoundList::StopSounds(CCoreSoundManager* sounds)
{
    for (auto& [name, created] : m_cues)
        if (sounds && sounds->IsSndPlaying(name.c_str()))
            sounds->StopSound(name.c_str());
    // Lets the next Update skip the wait; the chance is still rolled.
    m_timer = -2;
    return true;
}

bool CSpwSoundList::DestroySounds(CCoreSoundManager* sounds)
{
    for (auto& [name, created] : m_cues)
        if (created && sounds)
            sounds->DestroySound(name.c_str());
    return true;
}

// A cue still playing is not stopped, only moved; the skipped wait then takes effect once it has
// ended.
bool CSpwSoundList::Restart(CCoreSoundManager* sounds, const C3DVector& position, uint32_t now)
{
    m_timer = -2;
    return Update(sounds, position, now);
}

// ---- variants ----

namespace {

// StartVariant builds its keys from group, letter and animation, so GetEntityKey must give the
// group followed by the letter for those entries to be found.
std::string KeyOf(CSpwItem* item, const std::string& animation)
{
    return item->GetEntityKey() + animation;
}

} // namespace

// Refuses only a sprite whose running variant has the same name as the animation it will return
// to. No item, no current animation or no entry gives true.
bool CSpwAnimRegistry::MayUpdate(CSpwItem* item)
{
    const std::string* current = item ? item->CurrentName() : nullptr;
    if (!current)
        return true;
    auto found = m_entries.find(KeyOf(item, *current));
    return found == m_entries.end() || found->second.returnAnimation != *current;
}

bool CSpwAnimRegistry::StartVariant(CSpwItem* item, uint32_t now)
{
    std::vector<CSpwVariant>* variants = item ? item->GetVariants() : nullptr;
    const std::string* current = item ? item->CurrentName() : nullptr;
    if (!variants || variants->empty() || !current)
        return false;
    const std::string currentName = *current;
    std::vector<CSpwVariant*> candidates;
    for (CSpwVariant& variant : *variants) {
        if (variant.animation != currentName)
            continue;
        // The delay starts when the variant is first considered here, while its animation is
        // current.
        if (variant.startTime == -1)
            variant.startTime = int32_t(now);
        if (now - uint32_t(variant.startTime) < variant.delay)
            continue;
        // A failed roll leaves startTime alone, so the variant is rolled again at the next call
        // without a new delay.
        if (uint32_t(SpwRand() % 101) > variant.chance)
            continue;
        candidates.push_back(&variant);
    }
    if (candidates.empty())
        return false;
    CSpwVariant* chosen = candidates[size_t(SpwRand()) % candidates.size()];
    if (chosen->name.empty())
        return false;
    const char letter = chosen->name[0];
    // The second character is skipped: B_turn gives the letter B and the animation turn.
    const std::string animation = chosen->name.size() > 2 ? chosen->name.substr(2) : std::string();

    std::string group;
    char ownLetter = 0;
    item->SplitSpwPath(group, ownLetter);
    CCore* core = CCore::Existing();
    CScene* scene = core ? core->GetCurrentScene() : nullptr;
    if (!scene)
        return false;
    CSpwItem* target = nullptr;
    for (CItem* other : scene->GetSprites()) {
        auto* sprite = dynamic_cast<CSpwItem*>(other);
        if (!sprite)
            continue;
        std::string otherGroup;
        char otherLetter = 0;
        sprite->SplitSpwPath(otherGroup, otherLetter);
        // The first match in scene order wins, and the item itself is not excluded.
        if (otherGroup == group && otherLetter == letter && sprite->GetAnimations()
            && sprite->GetAnimations()->count(animation)) {
            target = sprite;
            break;
        }
    }
    if (!target)
        return false;
    // The entry points into the item's variant vector, which must not be resized or destroyed
    // while the entry exists. An older entry under the same key is replaced.
    m_entries[group + letter + animation] = CSpwVariantEntry { chosen, currentName };
    target->StopAnimQuiet();
    target->PlayAnimKeepTimer(animation.c_str(), -1, true);
    return true;
}

// False means that the current animation has no variant entry; having no current animation counts
// as ended.
bool CSpwAnimRegistry::EndVariant(CSpwItem* item, uint32_t now)
{
    const std::string* current = item ? item->CurrentName() : nullptr;
    if (!current)
        return true;
    auto found = m_entries.find(KeyOf(item, *current));
    if (found == m_entries.end())
        return false;
    // The variant's delay is counted afresh from its end.
    if (found->second.variant)
        found->second.variant->startTime = int32_t(now);
    // Copied first, because the erase destroys the entry's own string.
    const std::string back = found->second.returnAnimation;
    m_entries.erase(found);
    item->StopAnimQuiet();
    item->PlayAnimKeepTimer(back.c_str(), -1, false);
    return true;
}
