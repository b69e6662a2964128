// The scripts' animated sprites: the named animations of the panorama sprites
// of their scene, the frames of sprite items, and the behaviours the
// interface offers on the sprites of the current scene.
#include "core/Core.h"
#include "core/Scene.h"
#include "core/ScriptObject.h"
#include "log/Log.h"
#include "script/Script.h"
#include "scriptapi/ScriptFunction.h"
#include "ui/SprItem.h"
#include "warp/SpwItem.h"

namespace {

// One bit for each behaviour, so that they combine in one number: a sprite both takable and
// actionable holds 1 | 4 = 5.
constexpr uint32_t kTakable = 1, kExaminable = 2, kActionable = 4, kTalkable = 8;

// The scripted object that owns the script (a scene, as a rule); null for a
// script without an owner or a script that is gone.
CScriptObject* OwnerOf(CScript* script)
{
    // A static_cast is not checked at run time, so a script's owner must really be a
    // CScriptObject. Whether it is also a scene is tested later, in SpriteOf.
    return script ? static_cast<CScriptObject*>(script->GetOwner()) : nullptr;
}

CSpwItem* SpriteIn(CScene* scene, const char* name)
{
    // An item of that name that is not a sprite gives null, just like a missing one.
    return scene && name ? dynamic_cast<CSpwItem*>(scene->FindItem(name)) : nullptr;
}

CSpwItem* SpriteOf(CScriptObject* owner, const char* name)
{
    // Only a scene has sprites to search: for any other kind of owner, or none, the cast gives
    // null and SpriteIn returns null in turn.
    return SpriteIn(dynamic_cast<CScene*>(owner), name);
}

CScene* CurrentScene()
{
    CCore* core = CCore::Existing();
    return core ? core->GetCurrentScene() : nullptr;
}

// A sprite item among the core's own, else among the current scene's.
CSprItem* FindSprItem(const char* name)
{
    CCore* core = CCore::Existing();
    if (!core || !name)
        return nullptr;
    // The core's items come first and hide the scene's: if the core has an item of this name that
    // is not a CSprItem, the result is null and the scene is not searched.
    CItem* item = core->FindItem(name);
    if (!item) {
        CScene* scene = core->GetCurrentScene();
        item = scene ? scene->FindItem(name) : nullptr;
    }
    return dynamic_cast<CSprItem*>(item);
}

// Starts an animation of the owner's sprite from its first frame, in a segment mode.
int PlayInMode(CScript* script, const char* sprite, const char* animation, uint32_t mode)
{
    if (!animation)
        return -1;
    CSpwItem* found = SpriteOf(OwnerOf(script), sprite);
    if (!found)
        return -1;
    // The mode is set before the animation is started, so that it is already in force when play
    // begins.
    found->SetAnimMode(animation, mode);
    found->PlayAnim(animation, -1, true);
    return 0;
}

// Changes the behaviour flags of the current scene's sprite, with the function's error lines.
template <typename Change> int ChangeBehaviour(const char* function, const char* sprite, Change change)
{
    // Shared path of the behaviour functions. The callback receives the sprite's present flags and
    // what it returns replaces them entirely, so a change that should keep the other bits has to
    // carry them over itself.
    CScene* scene = CurrentScene();
    if (!scene) {
        Log("Erreur ( CScriptFunction \\ %s ) : la scene est invalide !\n", function);
        return -1;
    }
    CSpwItem* found = SpriteIn(scene, sprite);
    if (!found) {
        Log("Erreur ( CScriptFunction \\ %s ) : le sprite est invalide !\n", function);
        return -1;
    }
    found->SetBehaviour(change(found->GetBehaviour()));
    return 0;
}

int SetBehaviourBit(const char* function, const char* sprite, uint32_t bit, int on)
{
    // Touches one bit and keeps the rest. With flags 2 and bit 4, on gives 6; from 6, off gives 6
    // & ~4 = 2. Repeating the same call changes nothing more.
    return ChangeBehaviour(function, sprite, [&](uint32_t flags) { return on != 0 ? flags | bit : flags & ~bit; });
}

int SetBehaviourOnly(const char* function, const char* sprite, uint32_t flags)
{
    // The present flags are ignored, so whatever was set before is lost.
    return ChangeBehaviour(function, sprite, [&](uint32_t) { return flags; });
}

} // namespace

// Plays an animation of the script owner's sprite, from a chosen frame or, with -1, without one.
// The frame counts from the start of the named animation and is converted to the sprite's own
// numbering before the owner is asked to play.
int CScriptFunction::PlayAnimSprite(CScript* script, const char* sprite, const char* animation, int frame)
{
    if (!script || !sprite || !animation)
        return -1;
    CScriptObject* owner = OwnerOf(script);
    // -1 is passed on unchanged and needs no sprite lookup here. Any other frame needs the
    // animation's start index, which means the owner must be a scene that holds the sprite.
    if (frame != -1) {
        if (!owner) {
            ::Log("Erreur ( CScriptFunction \\ PlayAnimSprite ) :  scene est invalide !\n");
            return -1;
        }
        CSpwItem* found = SpriteOf(owner, sprite);
        if (!found)
            return -1;
        // For an animation that starts at index 40, frame 5 becomes 45. No upper limit is applied
        // here, so the caller must keep the frame within the animation.
        frame += found->GetAnimStartIndex(animation);
    }
    return owner && owner->PlayAnimSprite(sprite, animation, frame) ? 0 : -1;
}

int CScriptFunction::PlayAnimStart(CScript* script, const char* sprite, const char* animation)
{
    // PlayAnimStart, PlayAnimLoop and PlayAnimEnd differ only in the mode number they pass: 1, 2
    // and 3.
    return PlayInMode(script, sprite, animation, 1);
}

int CScriptFunction::PlayAnimLoop(CScript* script, const char* sprite, const char* animation)
{
    return PlayInMode(script, sprite, animation, 2);
}

int CScriptFunction::PlayAnimEnd(CScript* script, const char* sprite, const char* animation)
{
    return PlayInMode(script, sprite, animation, 3);
}

int CScriptFunction::StopAnimSprite(CScript* script, const char* sprite)
{
    CScriptObject* owner = OwnerOf(script);
    // The owner's own result is returned as it is, not turned into 0 or -1 as in PauseAnimSprite.
    return owner && sprite ? owner->StopAnimSprite(sprite) : -1;
}

int CScriptFunction::PauseAnimSprite(CScript* script, const char* sprite, int pause)
{
    CScriptObject* owner = OwnerOf(script);
    return owner && sprite && owner->PauseAnimSprite(sprite, pause != 0) ? 0 : -1;
}

int CScriptFunction::SetFPS(CScript* script, const char* sprite, uint8_t rate)
{
    CScriptObject* owner = OwnerOf(script);
    if (!owner)
        return -1;
    // Must stay ahead of the division below, which a rate of 0 would break.
    if (rate == 0) {
        ::Log("Erreur ( CScriptFunction \\ SetFPS ) : cadence invalide (0) !\n");
        return -1;
    }
    CSpwItem* found = SpriteOf(owner, sprite);
    if (!found)
        return -1;
    // Frames per second become the time of one frame in milliseconds, rounded down: 25 gives 40
    // and 30 gives 33. The largest rate, 255, still gives 3, so the time is never 0.
    found->SetFrameTime(1000u / rate);
    return 0;
}

void CScriptFunction::SetSpwFPS(uint8_t rate)
{
    // Unlike SetFPS, this names no script or sprite: the rate goes to the sprite class itself.
    CSpwItem::SetSpwFPS(int8_t(rate));
}

int CScriptFunction::AnimSprite(const char* item, int on)
{
    CSprItem* sprite = FindSprItem(item);
    if (!sprite)
        return -1;
    sprite->EnableAnim(on != 0);
    return 0;
}

int CScriptFunction::AnimPos(const char* item, int frame)
{
    CSprItem* sprite = FindSprItem(item);
    if (!sprite)
        return -1;
    // Frames run from 0 to the count less one. One outside that range leaves the sprite as it was
    // and still returns 0, so -1 means only that the item was not found.
    if (frame >= 0 && frame < sprite->GetFrameCount())
        sprite->SetFrame(frame);
    return 0;
}

int CScriptFunction::GetAnimPos(const char* item)
{
    CSprItem* sprite = FindSprItem(item);
    return sprite ? sprite->GetFrame() : -1;
}

int CScriptFunction::GetAnimNbFrames(const char* item)
{
    CSprItem* sprite = FindSprItem(item);
    return sprite ? sprite->GetFrameCount() : -1;
}

// Gives the name of the sprite's current animation as a copy, which stays valid when the sprite
// moves on to another. No scene, no such sprite and no current animation all give the text
// "failed", but only the missing scene is logged.
std::string CScriptFunction::GetEntityCurrentAnim(const char* sprite)
{
    CScene* scene = CurrentScene();
    if (!scene) {
        ::Log("Erreur ( CScriptFunction \\ GetEntityCurrentAnim ) : la scene est invalide !\n");
        return "failed";
    }
    CSpwItem* found = SpriteIn(scene, sprite);
    const std::string* current = found ? found->CurrentName() : nullptr;
    return current ? *current : "failed";
}

int CScriptFunction::SetNoBehaviour(const char* sprite)
{
    // Writing 0 clears all the flags, not just the four named above.
    return SetBehaviourOnly("SetNoBehaviour", sprite, 0);
}

int CScriptFunction::SetExaminable(const char* sprite)
{
    // Replaces the flags rather than adding to them: a takable sprite with flags 1 ends with 2 and
    // can no longer be taken. ExaminableBehaviour would give 3.
    return SetBehaviourOnly("SetExaminable", sprite, kExaminable);
}

int CScriptFunction::SetActionable(const char* sprite)
{
    return SetBehaviourOnly("SetActionable", sprite, kActionable);
}

int CScriptFunction::TakableBehaviour(const char* sprite, int on)
{
    // Changes only its own bit, as do the three functions below, so they can be called in any
    // order to build up a set of behaviours.
    return SetBehaviourBit("TakableBehaviour", sprite, kTakable, on);
}

int CScriptFunction::ExaminableBehaviour(const char* sprite, int on)
{
    return SetBehaviourBit("ExaminableBehaviour", sprite, kExaminable, on);
}

int CScriptFunction::ActionableBehaviour(const char* sprite, int on)
{
    return SetBehaviourBit("ActionableBehaviour", sprite, kActionable, on);
}

int CScriptFunction::TalkableBehaviour(const char* sprite, int on)
{
    // Turning this on for a sprite with flags 2 gives 2 | 8 = 10, and turning it off again gives
    // back 2.
    return SetBehaviourBit("TalkableBehaviour", sprite, kTalkable, on);
}
