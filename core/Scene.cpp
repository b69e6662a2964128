/*
 * Runs one scene of a level from file to teardown. The loader fills a scene with item records,
 * which the scene owns; Activate turns each record into a live item, sorts the items by kind,
 * carries over the sounds and animation states still in use, then starts ambiance and script.
 * Update, Refresh and Draw work on those live items until UnActivate saves sprite states and
 * deletes the items, leaving the records for another activation. Ambiance lists share one table of
 * who started each sound, so that a single list at a time drives a given sound.
 */
#include "core/Scene.h"

#include "core/Core.h"
#include "core/Decor.h"
#include "core/Interface.h"
#include "core/Item.h"
#include "core/LevelFile.h"
#include "log/Log.h"
#include "os/crtrand.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Marks a time as not set, both for an ambiance wait and for a scene's last update.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kItemRecordLeast = 12; // two lengths and a body size
// Six 4-byte fields: the length of an empty name, then volume, panning, pitch, probability and
// interval.
constexpr uint32_t kAmbianceEntryLeast = 24;

// The lists that started each sound, the last on top.
std::map<std::string, std::vector<CAmbianceList*>>& Owners()
{
    static std::map<std::string, std::vector<CAmbianceList*>> owners;
    return owners;
}

// Gives null for a null item as well as for one of another class, so callers test only the result.
CSceneSprite* AsSprite(CItem* item)
{
    return dynamic_cast<CSceneSprite*>(item);
}

CScenePanorama* AsPanorama(CItem* item)
{
    return dynamic_cast<CScenePanorama*>(item);
}

void SendToInterface(const char* command, const char* argument)
{
    CCore* core = CCore::Existing();
    CInterface* screen = core ? core->GetCurInterface() : nullptr;
    if (screen)
        screen->SendCommand(command, argument);
}

// The item goes before the description it was created from. The record itself goes last, because
// className is still needed to pick how the description is released.
void DeleteRecord(ITEM* record, CScriptObject* owner)
{
    if (record->item) {
        record->item->Destroy();
        delete record->item;
        record->item = nullptr;
    }
    if (record->description)
        CItem::Destroyer(record->className.c_str(), record->description, owner);
    delete record;
}

} // namespace

// ---- ambiance lists ----

void CAmbianceList::Start(CCoreSoundManager* sounds)
{
    if (!sounds)
        return;
    // Each entry pushes this list once, even when two entries share a name, and Stop pops once per
    // entry, so the counts match. The volume, panning and pitch set here also apply to a sound
    // that already existed, so the latest list to start decides them.
    for (auto& [index, entry] : m_entries) {
        Owners()[entry.name].push_back(this);
        const char* name = entry.name.c_str();
        if (!sounds->HasSound(name)) {
            sounds->CreateSound(name, name, 2, 0, 1);
            // Remembered so that Stop destroys just the sounds this list created and leaves those
            // that were already there.
            entry.createdHere = true;
        } else {
            entry.createdHere = false;
        }
        sounds->SetSoundVolume(name, entry.volume);
        sounds->SetSoundPanning(name, entry.panning);
        sounds->SetSoundPitch(name, entry.pitch);
        entry.waitingSince = kNone;
    }
}

void CAmbianceList::Stop(CCoreSoundManager* sounds)
{
    if (!sounds)
        return;
    for (auto& [index, entry] : m_entries) {
        auto stack = Owners().find(entry.name);
        if (stack != Owners().end()) {
            // Takes the top without checking whose it is, so lists sharing a sound must stop in
            // the reverse order of their starts. If A then B started "wind", stopping B makes A
            // its owner again.
            stack->second.pop_back();
            if (stack->second.empty())
                Owners().erase(stack);
        }
        if (entry.createdHere)
            sounds->DestroySound(entry.name.c_str());
    }
}

void CAmbianceList::Update(CCoreSoundManager* sounds, uint32_t time)
{
    if (!sounds)
        return;
    for (auto& [index, entry] : m_entries) {
        // A list lower in the stack leaves the sound alone; otherwise two lists would each draw
        // and play it.
        if (Owner(entry.name) != this)
            continue;
        const char* name = entry.name.c_str();
        if (sounds->IsSndPlaying(name))
            continue;
        // The wait begins at the first update that finds the sound silent, so the interval counts
        // from the end of playing, not from its start.
        if (entry.waitingSince == kNone)
            entry.waitingSince = time;
        // The interval is in seconds and the time in milliseconds. The product is taken in 64 bits
        // because an interval of 5000000 gives 5000000000, too big for 32. The subtraction stays
        // in 32 bits, so it remains right when the clock wraps past zero.
        if (uint64_t(time - entry.waitingSince) >= uint64_t(entry.interval) * 1000u) {
            // Draws 0 to 100 inclusive: a probability of 100 passes every time and a negative one
            // never does. Whether or not the sound plays, the wait is then reset, so a failed draw
            // costs another full interval.
            int draw = os::CrtRand() % 101;
            if (draw <= entry.probability)
                sounds->PlaySound(name, 1);
            entry.waitingSince = kNone;
        }
    }
}

// Afterwards no list owns a sound, and Update plays nothing for a list until it is started again.
void CAmbianceList::ResetOwners()
{
    Owners().clear();
}

CAmbianceList* CAmbianceList::Owner(const std::string& sound)
{
    auto stack = Owners().find(sound);
    return stack == Owners().end() || stack->second.empty() ? nullptr : stack->second.back();
}

// ---- scenes ----

CScene::~CScene()
{
    CScene::Close();
}

bool CScene::Create(CDecor* decor, const char* name, const char* scriptFile, float parameter)
{
    if (!CScriptObject::Create(name, scriptFile, parameter)) {
        Log("Erreur( CScene \\ Create ):Erreur appel fonction de base !\n");
        return false;
    }
    m_lastUpdate = kNone;
    m_decor = decor;
    return true;
}

// Frees the records and their descriptions too, unlike UnActivate. Emptying the lists leaves
// nothing to delete twice when the destructor calls this after an explicit Close.
void CScene::Close()
{
    CloseScript();
    m_sprites.clear();
    m_others.clear();
    m_views.clear();
    m_panorama = nullptr;
    for (ITEM* record : m_records)
        DeleteRecord(record, this);
    m_records.clear();
}

// From here on the scene owns the record and deletes it in Close. Its item is made later, by
// Activate.
bool CScene::AddItem(ITEM* record)
{
    if (!record) {
        Log("Erreur( CScene \\ AddItem ):Pointeur d'item invalide !\n");
        return false;
    }
    m_records.push_back(record);
    return true;
}

// Returns false either without a sound manager or when the panorama is missing; m_refused is set
// only in the second case, which lets a caller tell them apart.
bool CScene::Activate()
{
    m_lastUpdate = kNone;
    m_refused = false;
    m_soundManager = m_decor ? m_decor->GetSoundManager() : nullptr;
    if (!m_soundManager) {
        Log("Erreur( CScene \\ Activate ):Erreur pointeur de sound-manager invalide !\n");
        return false;
    }
    m_soundManager->SetNotifyScript(m_scriptHandle);
    // Emptied before the items are made, so that it ends up holding the names reported through
    // AddSoundName for this activation alone.
    m_soundNames.clear();

    // Sixteen bytes hold any 32-bit int with its sign and the final zero. The bar advances one
    // step per record, made or not, so the range is the record count.
    char count[16];
    std::snprintf(count, sizeof count, "%d", int(m_records.size()));
    SendToInterface("SetProgressBarRange", count);
    for (ITEM* record : m_records) {
        if (!record->item && record->creater) {
            record->item = record->creater(record->description, this);
            if (CItem* item = record->item) {
                item->SetOwner(this);
                // These lists only borrow the items; the records keep ownership. Of two views with
                // the same name, or two panoramas, the later record wins.
                switch (item->GetKind()) {
                case ITEM_KIND_SPW: m_sprites.push_back(item); break;
                case ITEM_KIND_VIEW: m_views[item->GetName()] = item; break;
                case ITEM_KIND_WARP: m_panorama = item; break;
                default: m_others.push_back(item); break;
                }
            }
        }
        SendToInterface("UpdateProgressBar", "1");
    }
    if (const ITEM* missing = MissingPanorama()) {
        // Nothing of a panorama scene can be seen or clicked without its panorama:
        // the scene is refused, and whoever switched to it keeps the player where
        // he stood.
        Log("Erreur( CScene \\ Activate ):Erreur panorama %s introuvable, sc\xe8ne %s refus\xe9" "e !\n",
            missing->name.c_str(), GetName().c_str());
        // Returns the scene to a state without items while keeping its records, so it can be
        // activated again.
        DeleteItems();
        // The sounds its items made go with them, those the last scene keeps stay.
        for (const auto& [name, value] : m_soundNames)
            if (!m_decor->KeptSounds().count(name))
                m_soundManager->DestroySound(name.c_str());
        m_soundNames.clear();
        m_soundManager->SetNotifyScript(SCRIPT_NO_HANDLE);
        m_soundManager = nullptr;
        m_refused = true;
        return false;
    }
    m_missingSaid = 0;
    SendToInterface("CloseProgressBar", count);

    // The sounds both this scene and the last one use stay; the others go.
    auto& kept = m_decor->KeptSounds();
    // With kept sounds a and b and a scene using b and c, a is destroyed, b plays on and c is
    // added, leaving b and c for the next scene to compare.
    for (auto it = kept.begin(); it != kept.end();) {
        if (m_soundNames.count(it->first)) {
            ++it;
            continue;
        }
        m_soundManager->DestroySound(it->first.c_str());
        it = kept.erase(it);
    }
    for (const auto& [name, value] : m_soundNames)
        kept.emplace(name, value);

    // Saved states whose path no sprite of this scene uses are dropped before the rest are
    // restored, so a state outlives a change of scene only if the next scene shows the same path.
    auto& states = m_decor->SpriteStates();
    for (auto it = states.begin(); it != states.end();) {
        bool used = false;
        for (CItem* item : m_sprites)
            if (CSceneSprite* sprite = AsSprite(item); sprite && sprite->GetSpwPath() == it->first)
                used = true;
        it = used ? std::next(it) : states.erase(it);
    }
    for (CItem* item : m_sprites)
        if (CSceneSprite* sprite = AsSprite(item))
            sprite->RestoreAnimState(m_decor);

    // Must come after the kept sounds are sorted out. Started earlier, the list could find a sound
    // of the last scene, count it as not its own, and then lose it to the loop above.
    m_ambiance.Start(m_soundManager);
    m_activated = true;
    // The script is initialized last, when items, restored animations and ambiance are all in
    // place.
    if (m_scriptManager && m_scriptHandle != SCRIPT_NO_HANDLE)
        m_scriptManager->InitializeScript(m_scriptHandle);
    return true;
}

// Saving states and closing the script come before DeleteItems because the sprites must still
// exist, and the ambiance is stopped while the sound manager pointer is still set. Sounds kept by
// the decor are left for the next Activate to sort.
void CScene::UnActivate()
{
    for (CItem* item : m_sprites)
        if (CSceneSprite* sprite = AsSprite(item))
            sprite->SaveAnimState(m_decor);
    m_ambiance.Stop(m_soundManager);
    if (m_scriptManager && m_scriptHandle != SCRIPT_NO_HANDLE)
        m_scriptManager->UnInitializeScript(m_scriptHandle);
    if (m_soundManager)
        m_soundManager->SetNotifyScript(SCRIPT_NO_HANDLE);
    DeleteItems();
    m_soundManager = nullptr;
    m_activated = false;
}

void CScene::ReleaseDisplay()
{
    for (ITEM* record : m_records)
        if (record->item)
            record->item->ReleaseDisplay();
}

void CScene::RestoreDisplay()
{
    // The panorama first: its sprites draw into its faces.
    if (m_panorama)
        m_panorama->RestoreDisplay();
    // The panorama has its own record too, so it is skipped here to avoid restoring it twice.
    for (ITEM* record : m_records)
        if (record->item && record->item != m_panorama)
            record->item->RestoreDisplay();
}

// Keeps the records and their descriptions, from which the next Activate makes new items. The
// lists are cleared as well, since they point at the deleted items.
void CScene::DeleteItems()
{
    for (ITEM* record : m_records) {
        delete record->item;
        record->item = nullptr;
    }
    m_sprites.clear();
    m_others.clear();
    m_views.clear();
    m_panorama = nullptr;
}

// Meaningful only after Activate has tried to make the items. A scene of type 0 that has no
// CWarpItem record at all is not reported as missing one.
const ITEM* CScene::MissingPanorama() const
{
    if (m_type != 0)
        return nullptr;
    for (const ITEM* record : m_records)
        if (!record->item && record->className == "CWarpItem")
            return record;
    return nullptr;
}

void CScene::Update(uint32_t time)
{
    // An item that could not be made is said at the first update of the
    // activation, not at every frame.
    for (ITEM* record : m_records) {
        if (record->item)
            record->item->Update(time);
        else if (!(m_missingSaid & kMissingSaidByUpdate))
            Log("Erreur( CScene \\ Update ):Erreur pointeur d'item %s invalide !", record->name.c_str());
    }
    // Set after the loop, so the first pass names every missing item and later passes stay silent.
    // Refresh has its own bit, and Activate clears both.
    m_missingSaid |= kMissingSaidByUpdate;
    // The script receives elapsed time, not the clock: 0 at the first update, then 40 if the
    // updates come at 1000 and 1040.
    if (m_scriptManager && m_scriptHandle != SCRIPT_NO_HANDLE)
        m_scriptManager->ScriptUpdate(m_scriptHandle, m_lastUpdate == kNone ? 0 : time - m_lastUpdate);
    m_ambiance.Update(m_soundManager, time);
    m_lastUpdate = time;
}

void CScene::Draw()
{
    if (m_type != 0)
        return;
    // The sprites are handed to the panorama to draw; without one they are not drawn, while the
    // other items still are.
    if (CScenePanorama* panorama = AsPanorama(m_panorama))
        panorama->DrawScene(m_sprites);
    for (CItem* item : m_others)
        item->Draw();
}

void CScene::Refresh()
{
    for (ITEM* record : m_records) {
        if (record->item)
            record->item->Refresh();
        else if (!(m_missingSaid & kMissingSaidByRefresh))
            Log("Erreur( CScene \\ Refresh ):Erreur pointeur de warp invalide !\n");
    }
    m_missingSaid |= kMissingSaidByRefresh;
}

// A null name is looked up as the empty one. When names repeat, the first sprite in record order
// answers.
CSceneSprite* CScene::FindSprite(const char* name)
{
    for (CItem* item : m_sprites)
        if (item->GetName() == (name ? name : ""))
            if (CSceneSprite* sprite = AsSprite(item))
                return sprite;
    return nullptr;
}

bool CScene::PlayAnimSprite(const char* sprite, const char* animation, int start)
{
    if (CSceneSprite* found = FindSprite(sprite))
        return found->PlayAnim(animation, start, 1), true;
    Log("Erreur( CScene \\ PlayAnimSprite ):Erreur Animation introuvable (%s %s) !\n", sprite ? sprite : "",
        animation ? animation : "");
    return false;
}

// Passes on what the sprite's StopAnim returns, or -1 when there is no such sprite.
int32_t CScene::StopAnimSprite(const char* sprite)
{
    if (CSceneSprite* found = FindSprite(sprite))
        return found->StopAnim();
    Log("Erreur( CScene \\ StopAnimSprite ):Erreur Animation introuvable !\n");
    return -1;
}

bool CScene::PauseAnimSprite(const char* sprite, bool pause)
{
    if (CSceneSprite* found = FindSprite(sprite)) {
        found->SetPause(pause);
        return true;
    }
    Log("Erreur( CScene \\ PauseAnimSprite ):Erreur Animation introuvable !\n");
    return false;
}

// On a shared name a sprite wins over the panorama, and the panorama over the other items. Views
// are not searched; SetView finds those.
CItem* CScene::FindItem(const char* name)
{
    std::string wanted = name ? name : "";
    for (CItem* item : m_sprites)
        if (item->GetName() == wanted)
            return item;
    if (m_panorama && m_panorama->GetName() == wanted)
        return m_panorama;
    for (CItem* item : m_others)
        if (item->GetName() == wanted)
            return item;
    return nullptr;
}

bool CScene::SetView(const char* view, bool smooth)
{
    auto found = m_views.find(view ? view : "");
    if (found == m_views.end()) {
        Log("Erreur( CScene \\ View ):Erreur view introuvable !\n");
        return false;
    }
    CScenePanorama* panorama = AsPanorama(m_panorama);
    // The result reports only this turn. Moving the camera to the frame stored under the scene's
    // name is a separate step, and a missing frame is logged without changing the result.
    bool turned = panorama && panorama->SetView(found->second, smooth);
    CDecor::FrameResult frame = m_decor ? m_decor->FindWarpFrame(m_name.c_str()) : CDecor::FrameResult {};
    if (frame.found) {
        if (panorama)
            panorama->MoveCameraTo(frame.position);
    } else {
        Log("Erreur( CScene \\ SetView ):frame du warp introuvable !\n");
    }
    return turned;
}

// Without a panorama only the field of view is written, as 0; orientation and position keep
// whatever the caller put there.
void CScene::GetCamera(CQuaternion& orientation, C3DVector& position, float& fieldOfView)
{
    if (CScenePanorama* panorama = AsPanorama(m_panorama))
        panorama->GetCamera(orientation, position, fieldOfView);
    else
        fieldOfView = 0.0f;
}

// Searches by the sprite's path, where FindSprite goes by item name.
CSceneSprite* CScene::FindEntity(const char* entity, const char* sound)
{
    // The first sprite at that path answers; another sprite of the same path
    // is not asked.
    for (CItem* item : m_sprites)
        if (CSceneSprite* sprite = AsSprite(item); sprite && sprite->GetSpwPath() == (entity ? entity : ""))
            return sprite->HasSound(sound) ? sprite : nullptr;
    return nullptr;
}

// Advances sound without touching items or script. m_lastUpdate stays as it was, so the script's
// next elapsed time still covers this stretch. Ambiance waits run across this and Update, so both
// need the same millisecond clock.
void CScene::UpdateSound()
{
    CCore* core = CCore::Existing();
    if (!m_soundManager || !core)
        return;
    uint32_t time = core->ClockMilliseconds();
    m_soundManager->Update(time);
    m_ambiance.Update(m_soundManager, time);
}

void CScene::AddSoundName(const char* name)
{
    if (name)
        m_soundNames[name] = name;
}

// ---- reading ----

bool CSceneLoader::Create(int fileHandle, std::string& name, CScene** out, CDecor* decor, LevelRead reading)
{
    // Handed out before anything can fail, so after a false return the caller still holds a partly
    // read scene, with the records added so far.
    CScene* scene = new CScene;
    *out = scene;
    CLevelFile file(GetCore()->GetFileManager(), fileHandle);
    uint32_t type = 0;
    if (!file.U32(type)) {
        Log("Erreur( CScene \\ Create ):Erreur type de scene !\n");
        return false;
    }
    scene->SetType(type);
    std::string scriptFile;
    if (!file.String(name) || !file.String(scriptFile)) {
        Log("Erreur( CScene \\ Create ):Erreur lecture nom de scene !\n");
        return false;
    }
    float volume = 0.0f;
    if (!file.F32(volume)) {
        Log("Erreur( CScene \\ Create ):Erreur lecture volume d'ambiance !\n");
        return false;
    }
    if (volume < 0.0f)
        volume = 0.0f;
    // A reading that is not whole gives the scene an empty script name and skips the sound
    // updates, but still reads every item, since the ambiance lies behind them in the file.
    const bool whole = reading == LevelRead::Whole;
    if (!scene->Create(decor, name.c_str(), whole ? scriptFile.c_str() : "", volume)) {
        // The literal is split because a hex escape swallows every hex digit after it: the "a"
        // that follows would otherwise become part of the character code.
        Log("Erreur( CScene \\ Create ):Erreur cr\xE9" "ation sc\xE9" "ne !\n");
        return false;
    }
    uint32_t count = 0;
    if (!file.Count(count, kItemRecordLeast)) {
        Log("Erreur( CScene \\ Create ):Erreur nombre d'items !\n");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (decor && whole)
            decor->UpdateSound();
        auto record = std::make_unique<ITEM>();
        CItem::ReadResult read = CItem::ReadRecord(fileHandle, record.get());
        // Broken ends the whole read, while Dropped loses just this item and goes on with the next
        // record.
        if (read == CItem::ReadResult::Broken) {
            Log("Erreur( CSceneLoader \\ Create ):Erreur lecture item !\n");
            return false;
        }
        if (read == CItem::ReadResult::Dropped) {
            Log("Erreur( CSceneLoader \\ Create ):Erreur lecture item !\n");
            continue;
        }
        // Ownership passes from the unique_ptr to the scene; on the exits above, the pointer frees
        // the record itself.
        scene->AddItem(record.release());
    }
    if (type == 0 && !ReadAmbiance(scene->Ambiance(), fileHandle))
        return false;
    return true;
}

// Leaves the list empty on failure, never half filled.
bool CSceneLoader::ReadAmbiance(CAmbianceList& list, int fileHandle)
{
    list.Entries().clear();
    CLevelFile file(GetCore()->GetFileManager(), fileHandle);
    uint32_t count = 0;
    if (!file.Count(count, kAmbianceEntryLeast)) {
        Log("Erreur( CSceneLoader \\ ReadAmbiance ):Erreur nombre de sons d'ambiance !\n");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        SAmbianceEntry entry;
        if (!file.String(entry.name) || !file.I32(entry.volume) || !file.I32(entry.panning)
            || !file.I32(entry.pitch) || !file.I32(entry.probability) || !file.U32(entry.interval)) {
            Log("Erreur( CSceneLoader \\ ReadAmbiance ):Erreur lecture son d'ambiance !\n");
            list.Entries().clear();
            return false;
        }
        // Owners are looked up by exact spelling, so lower case makes "Wind" and "wind" share one
        // stack. Only A to Z change; accented bytes stay as read.
        for (char& c : entry.name)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        // Keyed by position in the file, so a name listed twice remains two entries with their own
        // waits.
        list.Entries()[i] = entry;
    }
    return true;
}
