/*
 * Reads panorama sprites from the scene file, plays their animations and answers the pointer.
 * Loader fills a description with the animation records; Creater makes the item, which keeps
 * pointers into that description, so the playing position and mode live there and the description
 * must outlast the item. Update steps the current animation by the time passed, tells the scripts
 * of segment ends and then looks at the pointer. Draw and AddSpans take their frame from the same
 * position. Hiding stores the state in the decor as text, and showing takes it back.
 */
#include "warp/SpwItem.h"

#include "core/Core.h"
#include "core/Decor.h"
#include "core/Interface.h"
#include "core/LevelFile.h"
#include "core/Scene.h"
#include "gfx2d/SprLib.h"
#include "log/Log.h"
#include "math3d/AnimRecords.h"
#include "math3d/CubeView.h"
#include "os/fs.h"
#include "os/kernel.h"
#include "platform/Input.h"
#include "warp/WarpItem.h"

#include <cstring>
#include <new>

namespace {

// Whether the core's current interface has a dragged object.
bool InterfaceDrags()
{
    CCore* core = CCore::Existing();
    CInterface* screen = core ? core->GetCurInterface() : nullptr;
    return screen && screen->GetDraggedItem() != nullptr;
}

} // namespace

bool CSpwItem::s_enabled = true;
int8_t CSpwItem::s_frameRate = 15;
CSpwNotifySink* CSpwItem::s_sink = nullptr;
SpwDbLoader CSpwItem::s_dbLoader = nullptr;
bool (*CSpwItem::s_dragging)() = InterfaceDrags;

namespace {

constexpr char kClass[] = "CSpwItem";
constexpr uint32_t kNoScript = 0xFFFFFFFFu;

// Smallest bytes of an animation record: name length, 4 flags, 7 words, 3
// flags, the cue record (6 words and its count) and the variant count.
constexpr uint32_t kAnimRecordBytes = 4 + 4 + 28 + 3 + 28 + 4;
constexpr uint32_t kVariantRecordBytes = 4 + 4 + 4;

// A flag byte: true only when it is 1.
bool Flag(CLevelFile& body, bool& value)
{
    uint8_t byte = 0;
    if (!body.Byte(byte))
        return false;
    value = byte == 1;
    return true;
}

} // namespace

// Whole milliseconds, rounded down: 15 frames a second give 66. The 0 for a rate of zero or less
// means no stepping at all, as Update's loop asks for a nonzero frame time.
uint32_t CSpwItem::FrameTimeOf(int8_t fps)
{
    if (fps <= 0)
        return 0;
    return uint32_t(1.0 / double(fps) * 1000.0);
}

CSpwItem::CSpwItem()
    : CItem(ITEM_KIND_SPW)
{
}

CSpwItem::~CSpwItem()
{
    CSpwItem::Destroy();
}

void CSpwItem::ResetStatics()
{
    s_enabled = true;
    s_frameRate = 15;
    s_sink = nullptr;
    s_dbLoader = nullptr;
    s_dragging = InterfaceDrags;
    g_SpwAnimRegistry.Clear();
}

CDecor* CSpwItem::Decor() const
{
    return m_scene ? m_scene->GetDecor() : nullptr;
}

CCoreSoundManager* CSpwItem::DecorSounds() const
{
    CDecor* decor = Decor();
    return decor ? decor->GetSoundManager() : nullptr;
}

void CSpwItem::Destroy()
{
    // The sounds were made with the decor's manager, so they must go while scene and description
    // are still there. The cue lists themselves stay with the description and are deleted by Free.
    if (m_animations && m_scene) {
        for (auto& [name, anim] : *m_animations)
            if (anim.sounds)
                anim.sounds->DestroySounds(DecorSounds());
    }
    m_file.Release();
    CItem::Destroy();
}

// ---- the loader four ----

bool CSpwItem::Register()
{
    return CItem::AddLoader(kClass, Loader, Creater, Free, uint32_t(sizeof(CSpwItemDesc)));
}

// Hands the description over before reading and returns true on each way out: a body cut short
// leaves the values read so far, and Free can still delete what was made.
bool CSpwItem::Loader(int fileHandle, void** description)
{
    auto* desc = new CSpwItemDesc;
    *description = desc;
    CCore* core = CCore::Existing();
    if (!core)
        return true;
    CLevelFile body(core->GetFileManager(), fileHandle);
    uint32_t count = 0;
    uint8_t clickable = 0;
    if (!body.String(desc->name) || !body.String(desc->file) || !body.U32(count) || !body.Byte(clickable))
        return true;
    desc->clickable = clickable == 1;
    if (!body.U32(desc->cursorKind))
        return true;
    // Multiplied in 64 bits so that a huge count cannot wrap round and pass. The smallest record
    // takes 71 bytes, so 100 animations need at least 7100 bytes left.
    if (uint64_t(count) * kAnimRecordBytes > body.Left()) {
        Log("Erreur( CSpwItem \\ Loader ) : nombre d'animations invalide (%u) !\n", count);
        return true;
    }
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        CSpwAnim anim;
        anim.sounds = new CSpwSoundList;
        bool read = body.String(name);
        bool* flags[] = { &anim.idle, &anim.hasStart, &anim.hasLoop, &anim.hasEnd };
        for (bool* f : flags)
            read = read && Flag(body, *f);
        read = read && body.U32(anim.startFirst) && body.U32(anim.startLast) && body.U32(anim.loopFirst)
            && body.U32(anim.loopLast) && body.I32(anim.loopCount) && body.U32(anim.endFirst)
            && body.U32(anim.endLast);
        bool* notes[] = { &anim.notifyStart, &anim.notifyLoop, &anim.notifyEnd };
        for (bool* f : notes)
            read = read && Flag(body, *f);
        read = read && anim.sounds->Read(body);
        uint32_t variants = 0;
        if (read && body.U32(variants) && uint64_t(variants) * kVariantRecordBytes > body.Left()) {
            Log("Erreur( CSpwItem \\ Loader ) : nombre de variantes invalide (%u) !\n", variants);
            read = false;
            variants = 0;
        }
        for (uint32_t v = 0; read && v < variants; ++v) {
            CSpwVariant variant;
            read = body.String(variant.name) && body.U32(variant.chance) && body.U32(variant.delay);
            if (read) {
                variant.animation = name;
                desc->variants.push_back(variant);
            }
        }
        // Stored even after a failed read, because the map is where Free finds the cue list to
        // delete it.
        auto [it, inserted] = desc->animations.try_emplace(name, anim);
        if (!inserted) {
            // A repeated name replaces the earlier record's values.
            delete it->second.sounds;
            it->second = anim;
        }
        if (!read)
            return true;
    }
    body.String(desc->initialAnimation);
    return true;
}

CItem* CSpwItem::Creater(void* description, CScriptObject* owner)
{
    auto* desc = static_cast<CSpwItemDesc*>(description);
    auto* scene = dynamic_cast<CScene*>(owner);
    if (!desc || !scene)
        return nullptr;
    // The sprite can only be made for a scene whose panorama is a warp item; with another owner or
    // panorama there is no item.
    auto* panorama = dynamic_cast<CWarpItem*>(scene->GetPanorama());
    if (!panorama)
        return nullptr;
    auto* item = new CSpwItem;
    item->SetPanorama(panorama);
    item->SetScene(scene);
    if (!item->Create(desc->name.c_str(), desc->file.c_str(), FrameTimeOf(s_frameRate))) {
        delete item;
        return nullptr;
    }
    item->SetScriptHandle(scene->GetScriptHandle());
    // These point into the description, not to copies: the mode, position and loop counter of an
    // animation are thus shared by all items made from it. The start frame lookup below already
    // needs them set.
    item->m_animations = &desc->animations;
    item->m_variants = &desc->variants;
    item->m_current = desc->animations.find(desc->initialAnimation);
    item->m_hasCurrent = item->m_current != desc->animations.end();
    if (item->m_hasCurrent) {
        CSpwAnim& anim = item->m_current->second;
        // The first segment present decides the mode: start 1, loop 2, end 3, or 0 for none, which
        // Update and Draw pass over.
        anim.mode = anim.hasStart ? 1 : anim.hasLoop ? 2 : anim.hasEnd ? 3 : 0;
        anim.position = item->GetAnimStartFrame(desc->initialAnimation.c_str(), anim.mode);
    }
    item->m_clickable = desc->clickable;
    item->m_cursorKind = desc->cursorKind;
    for (auto& [name, anim] : desc->animations) {
        if (anim.sounds) {
            anim.sounds->CreateSounds(item->DecorSounds());
            anim.sounds->Init3D();
        }
    }
    item->LoadTrack();
    if (item->m_cursorKind != 0)
        item->SetNotify(true, scene);
    return item;
}

void CSpwItem::Free(void* description, CScriptObject*)
{
    auto* desc = static_cast<CSpwItemDesc*>(description);
    if (!desc)
        return;
    for (auto& [name, anim] : desc->animations)
        delete anim.sounds;
    delete desc;
}

bool CSpwItem::Create(const char* name, const char* spwFile, uint32_t frameTime)
{
    if (!spwFile || !*spwFile || !m_file.Open(spwFile))
        return false;
    m_frameCount = m_file.GetNbFrames();
    // -1 marks a timer not yet started; Update then loads a whole frame time. A file of one frame
    // gets a frame time of 0 below and stays still.
    m_countdown = -1;
    m_frameTime = frameTime != 0 && m_frameCount >= 2 ? frameTime : 0;
    return CItem::Init(name, m_x, m_y, m_width, m_height);
}

bool CSpwItem::SetPanorama(CWarpItem* panorama)
{
    return m_file.SetOwner(panorama);
}

bool CSpwItem::SetScene(CScene* scene)
{
    m_scene = scene;
    return true;
}

// ---- names ----

void CSpwItem::SplitSpwPath(std::string& group, char& letter) const
{
    // A base name beginning xy_a gives the group xy and the letter a, from which GetEntityKey
    // makes the key xya. With three characters or fewer there is no letter. The file has to be
    // open, since Release empties its name.
    const std::string base = PathBaseName(m_file.GetName());
    group = base.substr(0, 2);
    letter = base.size() > 3 ? base[3] : '\0';
}

std::string CSpwItem::GetEntityKey() const
{
    std::string group;
    char letter = 0;
    SplitSpwPath(group, letter);
    if (letter)
        group += letter;
    return group;
}

bool CSpwItem::HasSound(const char* sound)
{
    if (!m_animations)
        return false;
    for (auto& [name, anim] : *m_animations)
        if (anim.sounds && anim.sounds->m_cues.count(sound ? sound : ""))
            return true;
    return false;
}

SCoreSound3D* CSpwItem::GetAnimSoundSource(const char* name)
{
    if (!m_animations)
        return nullptr;
    auto found = m_animations->find(name ? name : "");
    if (found == m_animations->end() || !found->second.sounds)
        return nullptr;
    return &found->second.sounds->m_params;
}

// ---- animation ----

uint32_t CSpwItem::SegmentBase(const CSpwAnim& anim, uint32_t mode)
{
    // The first frame of a segment, against which positions are turned into offsets and back: with
    // a loop from frame 20, position 27 is offset 7.
    switch (mode) {
    case 1: return anim.startFirst;
    case 2: return anim.loopFirst;
    case 3: return anim.endFirst;
    default: return 0;
    }
}

uint32_t CSpwItem::GetAnimStartFrame(const char* name, uint32_t mode)
{
    if (!m_animations)
        return 0;
    auto found = m_animations->find(name ? name : "");
    if (found == m_animations->end())
        return 0;
    const CSpwAnim& anim = found->second;
    return mode >= 1 && mode <= 3 ? SegmentBase(anim, mode) : anim.position;
}

int CSpwItem::GetAnimStartIndex(const char* name)
{
    if (!m_animations)
        return -1;
    auto found = m_animations->find(name ? name : "");
    if (found == m_animations->end())
        return -1;
    const CSpwAnim& anim = found->second;
    if (int(anim.hasStart) + int(anim.hasLoop) + int(anim.hasEnd) > 1) {
        Log("Probl\xe8me dans GetAnimStartIndex() anim : plusieurs sequence actives sur %s", found->first.c_str());
        return -1;
    }
    if (anim.hasStart)
        return int(anim.startFirst);
    if (anim.hasLoop)
        return int(anim.loopFirst);
    if (anim.hasEnd)
        return int(anim.endFirst);
    return -1;
}

uint32_t CSpwItem::DrawnFrame() const
{
    const CSpwAnim* anim = Current();
    const uint32_t position = anim ? anim->position : 0;
    // Segment bounds from the scene file may lie beyond the picture file, so the last frame is
    // shown instead: with 12 frames, position 12 or 40 shows 11.
    return m_frameCount && position >= m_frameCount ? m_frameCount - 1 : position;
}

void CSpwItem::Clear()
{
    if (m_animations)
        m_current = m_animations->end();
    m_hasCurrent = false;
}

bool CSpwItem::PlayAnim(const char* name, int32_t frame, bool resetLoops)
{
    if (!m_animations)
        return false;
    m_current = m_animations->find(name ? name : "");
    m_hasCurrent = m_current != m_animations->end();
    if (!m_hasCurrent)
        return false;
    CSpwAnim& anim = m_current->second;
    bool placed = false;
    // A wanted frame is accepted only inside the first segment. With a start of 0 to 9 and a loop
    // of 10 to 19, frame 12 is refused and play begins at 0; a negative frame goes to the
    // beginning directly.
    if (frame >= 0) {
        const uint32_t f = uint32_t(frame);
        // Only the first segment the animation has is tried.
        if (anim.hasStart) {
            if (anim.startFirst <= f && f <= anim.startLast)
                anim.position = f, anim.mode = 1, placed = true;
        } else if (anim.hasLoop) {
            if (anim.loopFirst <= f && f <= anim.loopLast)
                anim.position = f, anim.mode = 2, placed = true;
        } else if (anim.hasEnd) {
            if (anim.endFirst <= f && f <= anim.endLast)
                anim.position = f, anim.mode = 3, placed = true;
        }
    }
    bool result = true;
    if (!placed) {
        if (anim.hasStart)
            anim.position = anim.startFirst, anim.mode = 1;
        else if (anim.hasLoop)
            anim.position = anim.loopFirst, anim.mode = 2;
        else if (anim.hasEnd)
            anim.position = anim.endFirst, anim.mode = 3;
        else
            anim.mode = 0, result = false;
    }
    // An animation without segments stays current with mode 0, so it is neither stepped nor drawn,
    // and the timer is left as it was.
    if (!result)
        return false;
    if (resetLoops)
        anim.loopCounter = 0;
    // Update loads the timer anew, and the first step then shows the starting frame instead of
    // moving past it.
    m_countdown = -1;
    m_firstStep = true;
    return true;
}

bool CSpwItem::PlayAnimKeepTimer(const char* name, int32_t frame, bool resetLoops)
{
    // PlayAnim resets the countdown, so it is put back afterwards and the new animation comes in
    // on the running beat. This holds for an unknown name, too.
    const int32_t countdown = m_countdown;
    const bool played = PlayAnim(name, frame, resetLoops);
    m_countdown = countdown;
    m_firstStep = true;
    return played;
}

int32_t CSpwItem::Stop(bool notify)
{
    if (!m_animations || !HasCurrent())
        return 0;
    // Name, record and position are taken before the notices, since a script handler may play or
    // stop something meanwhile. The record stays valid, as Clear only moves the iterator.
    const std::string name = m_current->first;
    CSpwAnim& anim = m_current->second;
    const uint32_t p = anim.position;
    if (anim.sounds)
        anim.sounds->StopSounds(DecorSounds());
    if (notify) {
        if (anim.notifyStart)
            AnimNotify(name, true, false, false);
        if (anim.notifyLoop)
            AnimNotify(name, false, true, false);
        if (anim.notifyEnd)
            AnimNotify(name, false, false, true);
    }
    const uint32_t mode = anim.mode;
    Clear();
    m_firstStep = true;
    // The result is the offset in the segment: position 27 in a loop from 20 gives 7. A mode
    // outside 1 to 3 gives -1; the 0 returned further up, with no animation playing, looks the
    // same as a segment's first frame.
    if (mode < 1 || mode > 3)
        return -1;
    return int32_t(p - SegmentBase(anim, mode));
}

int32_t CSpwItem::StopAnim()
{
    return Stop(true);
}

int32_t CSpwItem::StopAnimQuiet()
{
    return Stop(false);
}

uint32_t CSpwItem::SetAnimMode(const char* name, uint32_t mode)
{
    if (!m_animations)
        return 0;
    auto found = m_animations->find(name ? name : "");
    if (found == m_animations->end())
        return 0;
    // The record itself is changed and keeps only the segment chosen: after mode 2 just the loop
    // is left, and a later PlayAnim starts there. Position and frame ranges are not touched.
    CSpwAnim& anim = found->second;
    const uint32_t previous = anim.mode;
    anim.mode = mode;
    anim.hasStart = anim.hasLoop = anim.hasEnd = false;
    switch (mode) {
    case 0: anim.idle = true; break;
    case 1: anim.hasStart = true; break;
    case 2: anim.hasLoop = true; break;
    case 3: anim.hasEnd = true; break;
    default: break;
    }
    return previous;
}

bool CSpwItem::SetAnimPos(const char* name, int32_t frame)
{
    if (!m_animations)
        return false;
    auto found = m_animations->find(name ? name : "");
    if (found == m_animations->end() || frame < 0 || uint32_t(frame) >= m_frameCount)
        return false;
    found->second.position = uint32_t(frame);
    return true;
}

void CSpwItem::AnimNotify(const std::string& animation, bool start, bool loop, bool end)
{
    if (s_sink) {
        s_sink->SpriteAnimNotify(m_scriptHandle, m_name.c_str(), animation.c_str(), start, loop, end);
        return;
    }
    if (CCore* core = CCore::Existing())
        core->GetScriptManager()->SpriteAnimNotifyScript(
            m_scriptHandle, m_name.c_str(), animation.c_str(), start, loop, end);
}

void CSpwItem::Notify(bool over, bool clicked)
{
    if (m_scriptHandle == kNoScript)
        return;
    if (s_sink) {
        s_sink->SpriteNotify(m_scriptHandle, m_name.c_str(), over, clicked);
        return;
    }
    if (CCore* core = CCore::Existing())
        core->GetScriptManager()->SpriteNotifyScript(m_scriptHandle, m_name.c_str(), over, clicked);
}

void CSpwItem::FallBackToIdle()
{
    // The map is sorted by name, so of several idle animations the first by name is taken.
    for (auto& [name, anim] : *m_animations) {
        if (anim.idle) {
            const std::string idle = name;
            // This sets the countdown to -1, so Update's loop steps once more and spends the first
            // step on the idle animation's opening frame.
            PlayAnim(idle.c_str(), -1, true);
            return;
        }
    }
    Clear();
}

void CSpwItem::VariantEnded()
{
    if (CSpwAnim* anim = Current()) {
        if (anim->notifyLoop)
            AnimNotify(m_current->first, false, true, false);
    }
    if (!HasCurrent())
        Clear();
}

CSpwItem::Step CSpwItem::FrameStep(uint32_t now)
{
    // Each step pays for one frame: at 66 ms a frame, a countdown of -100 goes to -34 and then to
    // 32, so two frames pass in that Update.
    m_countdown += int32_t(m_frameTime);
    const auto previous = m_current;
    const bool hadCurrent = HasCurrent();
    CSpwAnim* previousAnim = hadCurrent ? &previous->second : nullptr;
    const std::string name = hadCurrent ? previous->first : std::string();
    if (!previousAnim)
        return Step::Stop;
    CSpwAnim& anim = *previousAnim;
    if (m_firstStep)
        m_firstStep = false;
    else
        anim.position += 1;

    // After notifications: a script handler that stopped the sprite or played
    // another animation keeps the state it made.
    auto gone = [&] { return !HasCurrent(); };
    auto handled = [&] {
        if (gone())
            Clear();
        return gone() || m_current != previous;
    };
    // The last segment has ended: the variant's way back, a stop after a notice, or idle.
    auto finish = [&](bool notified) {
        // The registry is asked first, so that a running variant gives way to what it interrupted.
        // Otherwise an animation that sent a notice leaves the sprite without an animation, and
        // one that sent none falls back to idle.
        if (g_SpwAnimRegistry.EndVariant(this, now))
            VariantEnded();
        else if (notified)
            Clear();
        else
            FallBackToIdle();
    };

    const bool inside = anim.position < m_frameCount;
    switch (anim.mode) {
    case 1:
        if (anim.position <= anim.startLast && inside)
            break;
        if (anim.notifyStart)
            AnimNotify(name, true, false, false);
        if (anim.notifyEnd)
            AnimNotify(name, false, false, true);
        // Only an animation the handlers left alone goes on to its next segment; otherwise the
        // lines below would overwrite the state they made.
        if (handled())
            break;
        if (anim.hasLoop) {
            anim.loopCounter = 0;
            anim.position = anim.loopFirst;
            anim.mode = 2;
        } else if (anim.hasEnd) {
            anim.position = anim.endFirst;
            anim.mode = 3;
        } else {
            finish(anim.notifyStart || anim.notifyEnd);
        }
        break;
    case 2:
        if (anim.position <= anim.loopLast && inside)
            break;
        if (anim.loopCount == -1) {
            // A variant started here has taken over, so neither the notice nor the jump to the
            // loop's first frame follows.
            if (g_SpwAnimRegistry.StartVariant(this, now))
                break;
            if (anim.notifyLoop)
                AnimNotify(name, false, true, false);
            if (handled())
                break;
            anim.position = anim.loopFirst;
        } else {
            // loopCount counts whole passes: with 3, the loop starts over when the counter reaches
            // 1 and 2, and ends at 3. A count of 0 or 1 plays one pass.
            anim.loopCounter += 1;
            if (anim.loopCounter < anim.loopCount) {
                anim.position = anim.loopFirst;
                if (anim.notifyLoop)
                    AnimNotify(name, false, true, false);
                if (gone())
                    Clear();
            } else if (anim.hasEnd) {
                anim.position = anim.endFirst;
                anim.mode = 3;
            } else if (anim.notifyLoop) {
                Clear();
            } else {
                FallBackToIdle();
            }
        }
        break;
    case 3:
        if (anim.position <= anim.endLast && inside)
            break;
        if (anim.notifyEnd)
            AnimNotify(name, false, false, true);
        if (handled())
            break;
        finish(anim.notifyEnd);
        break;
    default:
        return Step::Return;
    }

    // The step's tail: the track and the cues, skipped when the next step follows at once.
    if (m_countdown != 0) {
        if (CSpwAnim* current = Current()) {
            // The track has to be applied first: it gives the sprite's place for this frame, from
            // which the cues are then heard.
            m_track.Apply(float(current->position), m_frame, 31);
            if (current->sounds)
                current->sounds->Update(DecorSounds(), m_frame.GetPosition(nullptr), now);
        } else if (previousAnim->sounds) {
            // The sprite came out of this step with no animation, so the cues of the one it had
            // are silenced.
            previousAnim->sounds->StopSounds(DecorSounds());
        }
    }
    return HasCurrent() ? Step::Go : Step::Stop;
}

void CSpwItem::Update(uint32_t ms)
{
    if (!g_SpwAnimRegistry.MayUpdate(this))
        return;
    const DWORD t0 = timeGetTime();
    CItem::Update(ms);
    if (!m_animations)
        return;
    if (!s_enabled) {
        // With sprites switched off the leaving notice is sent once, and the animation still goes
        // on; only the pointer is ignored.
        if (m_hover)
            Notify(false, false);
        m_hover = false;
    }
    CSpwAnim* anim = Current();
    // A paused sprite, or one with nothing to play, gets no pointer test either.
    if (!anim || anim->mode == 0 || m_paused)
        return;
    // A fresh timer waits a whole frame first; otherwise the passed time is taken off, and the
    // loop catches up with as many frames as are due.
    m_countdown = m_countdown == -1 ? int32_t(m_frameTime) : m_countdown - m_elapsed;
    while (m_countdown <= 0 && m_frameTime != 0) {
        const uint32_t now = ms + uint32_t(timeGetTime() - t0);
        const Step step = FrameStep(now);
        if (step == Step::Return)
            return;
        if (step == Step::Stop)
            break;
    }
    HandlePointer();
}

void CSpwItem::HandlePointer()
{
    CCore* core = CCore::Existing();
    if (!core || !core->IsCursorVisible() || !s_enabled || !m_clickable)
        return;
    if (!HitTestView(g_CursorX, g_CursorY)) {
        if (m_hover) {
            m_hover = false;
            Notify(false, false);
        }
        return;
    }
    const bool click = core->IsFreshLeftPress();
    // The first sprite hit settles the cursor: even a kind without a cursor marks it chosen, so
    // sprites tested later leave it alone.
    if (!core->IsCursorChosen()) {
        int32_t cursor = -1;
        // While something is dragged, each kind but 0 shows cursor 12. Otherwise kinds are
        // compared as single values, so a sum such as 3 chooses none.
        if (m_cursorKind != 0 && s_dragging && s_dragging())
            cursor = 12;
        else {
            switch (m_cursorKind) {
            case 1: cursor = 10; break;
            case 2: cursor = 11; break;
            case 4: cursor = 12; break;
            case 8: cursor = 13; break;
            case 16: cursor = 9; break;
            default: break;
            }
        }
        if (cursor >= 0) {
            if (m_scriptHandle == kNoScript)
                core->SetCursor(cursor);
            else
                NotifyScript("SetCursor", 0, uint32_t(cursor));
        }
        core->SetCursorChosen();
    }
    // Kind 0 reports hovering but no clicks. The button is cleared after the report, and a click
    // in the same pass that first enters the sprite is told before the entering.
    if (click && m_cursorKind != 0) {
        Notify(true, true);
        core->ClearLeftButton();
    }
    if (!m_hover) {
        m_hover = true;
        Notify(true, false);
    }
}

bool CSpwItem::HitTestView(int32_t x, int32_t y)
{
    if (!m_visible || !m_active || !HasCurrent() || !m_file.GetData() || !m_file.GetOwner())
        return false;
    // The screen point is turned into a point on a cube face, and the library then tests it
    // against the very frame Draw shows; a negative face means no hit.
    const CCubeFacePoint point = g_CubeView.ScreenToFace(g_WarpCamera, POINT { x, y });
    if (point.face < 0)
        return false;
    const SprPoint at { point.x, point.y };
    return Spw_Collision(m_file.GetData(), &at, int32_t(DrawnFrame()), point.face) != 0;
}

void CSpwItem::Draw()
{
    const CSpwAnim* anim = Current();
    if (m_visible && anim && anim->mode != 0)
        m_file.Draw(m_target, DrawnFrame(), 0);
}

void CSpwItem::AddSpans()
{
    const CSpwAnim* anim = Current();
    if (anim && anim->mode != 0)
        m_file.MarkDirty(DrawnFrame());
}

// ---- hidden and shown ----

void CSpwItem::SetVisible(bool show)
{
    if (show) {
        m_visible = true;
        // RestoreAnimState sets the iterator but not this flag, and it may bring back a stored
        // m_visible of false, hence the second assignment after it.
        m_hasCurrent = true;
        RestoreAnimState(Decor());
        m_visible = true;
    } else {
        // False before saving, since SaveAnimState writes m_visible into the stored states; and
        // the saving comes before the stop, which drops the current animation.
        m_visible = false;
        SaveAnimState(Decor());
        StopAnimQuiet();
        m_visible = false;
    }
}

void CSpwItem::SaveAnimState(CDecor* decor)
{
    if (!decor || !m_animations)
        return;
    const std::string key = GetEntityKey();
    auto& states = decor->SpriteStates();
    if (m_current != m_animations->end()) {
        const CSpwAnim& anim = m_current->second;
        CSpwAnimState state;
        CSpwAnimState::FromText(states[key], state);
        state.animation = m_current->first;
        state.offset = int32_t(anim.position - SegmentBase(anim, anim.mode));
        state.loopCounter = anim.loopCounter;
        state.mode = anim.mode;
        states[key] = state.ToText();
    }
    // Visibility belongs to the group: hiding the sprite xya also marks the stored states of xyb
    // and any other key beginning with xy.
    const std::string group = key.substr(0, 2);
    for (auto& [k, text] : states) {
        if (k.compare(0, group.size(), group) != 0)
            continue;
        CSpwAnimState state;
        CSpwAnimState::FromText(text, state);
        state.visible = m_visible;
        text = state.ToText();
    }
}

void CSpwItem::RestoreAnimState(CDecor* decor)
{
    if (!decor || !m_animations)
        return;
    const std::string key = GetEntityKey();
    auto found = decor->SpriteStates().find(key);
    if (found == decor->SpriteStates().end())
        return;
    CSpwAnimState state;
    if (!CSpwAnimState::FromText(found->second, state))
        return;
    auto anim = m_animations->find(state.animation);
    if (anim == m_animations->end())
        return;
    m_current = anim;
    anim->second.loopCounter = state.loopCounter;
    anim->second.mode = state.mode;
    m_visible = state.visible;
    // The offset is added to the first frame of the stored mode's segment: 7 in a loop from frame
    // 20 gives 27 again.
    anim->second.position = uint32_t(state.offset) + SegmentBase(anim->second, state.mode);
}

void CSpwItem::ReleaseDisplay()
{
    // A second call finds no data and leaves, so the remembered name is not overwritten by an
    // empty one.
    if (!m_file.GetData())
        return;
    // The file lets its pictures go, not the panorama it draws into.
    m_releasedFile = m_file.GetName();
    // The name had to be copied first, because Release empties it.
    m_file.Release();
}

void CSpwItem::RestoreDisplay()
{
    if (m_releasedFile.empty())
        return;
    if (!m_file.Open(m_releasedFile.c_str()))
        Log("Erreur( CSpwItem \\ RestoreDisplay ) : Lecture sprite %s impossible !\n", m_releasedFile.c_str());
    m_releasedFile.clear();
}

// ---- the place in the world ----

bool CSpwItem::LoadTrack()
{
    m_frame = C3DFrame();
    m_track = C3DAnimTrack();
    CDecor* decor = Decor();
    const std::string key = GetEntityKey();
    if (decor) {
        // A fixed frame in the decor wins over the loader, and the track then stays as reset
        // above.
        const CDecor::FrameResult found = decor->FindFrame(key.c_str());
        if (found.found) {
            m_frame.SetPosition(nullptr, found.position);
            m_frame.SetOrientation(nullptr, found.orientation);
            return true;
        }
    }
    if (!s_dbLoader)
        return false;
    const std::string name = key + (decor ? decor->GetFramesFile() : std::string());
    std::map<std::string, CDbAnimation> animations;
    if (!s_dbLoader(name.c_str(), animations) || animations.empty())
        return false;
    // Of several animations only the first in the map's order makes the track.
    C3DAnimTrack::Build(animations.begin()->second, m_track);
    return true;
}
