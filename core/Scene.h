// Scenes and ambiance lists. A scene is one panoramic view of a decor with
// everything placed in it: its script, its items and, for scenes of type 0, its
// own ambient sounds. Scenes are read when their level loads; their item
// objects exist only while the scene is activated.
//
// An ambiance list holds the ambient sounds of a decor or a scene: made in the
// owner's sound manager when the list starts, each played from time to time by
// chance after its interval of silence. A sound named by several lists at once
// is driven by the list that started last.
#pragma once

#include "core/ScriptObject.h"
#include "math3d/Quaternion.h"
#include "math3d/Vector.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CDecor;
class CItem;
struct ITEM;

// What a scene asks of the sprites placed in its panorama (kind 10).
class CSceneSprite {
public:
    virtual ~CSceneSprite() = default;
    virtual void SaveAnimState(CDecor* decor) = 0;
    virtual void RestoreAnimState(CDecor* decor) = 0;
    // The sprite's two path keys joined.
    virtual std::string GetSpwPath() = 0;
    virtual bool PlayAnim(const char* animation, int start, int mode) = 0;
    virtual int32_t StopAnim() = 0;
    virtual void SetPause(bool pause) = 0;
    virtual bool HasSound(const char* sound) = 0;
    // Where the sprite stands, in world coordinates.
    virtual C3DVector GetWorldPosition() = 0;
};

// What a scene asks of its panorama item (kind 16).
class CScenePanorama {
public:
    virtual ~CScenePanorama() = default;
    // Draws the panorama with its sprites: faces against the camera, the
    // sprites nearest first into the faces (software) or over them (hardware).
    virtual void DrawScene(std::vector<CItem*>& sprites) = 0;
    // Turns to a view point's orientation, position and field of view.
    virtual bool SetView(CItem* view, bool smooth) = 0;
    virtual void GetCamera(CQuaternion& orientation, C3DVector& position, float& fieldOfView) = 0;
    virtual void SetCamera(const CQuaternion& orientation, const C3DVector& position, float fieldOfView) = 0;
    // Moves the camera's frame to a world position.
    virtual void MoveCameraTo(const C3DVector& position) = 0;
    // A smooth view change is under way.
    virtual bool IsSmoothViewChanging() { return false; }
};

struct SAmbianceEntry {
    std::string name;
    int32_t volume = 100;
    int32_t panning = 0;
    int32_t pitch = 0;
    int32_t probability = 100;
    uint32_t interval = 0;
    uint32_t waitingSince = 0xFFFFFFFFu;
    bool createdHere = false;
};

class CAmbianceList {
public:
    virtual ~CAmbianceList() = default;

    void Start(CCoreSoundManager* sounds);
    void Stop(CCoreSoundManager* sounds);
    void Update(CCoreSoundManager* sounds, uint32_t time);

    std::map<uint32_t, SAmbianceEntry>& Entries() { return m_entries; }
    const std::map<uint32_t, SAmbianceEntry>& Entries() const { return m_entries; }

    // Tests: no list owns any sound.
    static void ResetOwners();
    // The list driving a sound, or null.
    static CAmbianceList* Owner(const std::string& sound);

private:
    std::map<uint32_t, SAmbianceEntry> m_entries;
};

class CScene : public CScriptObject {
public:
    CScene() = default;
    ~CScene() override;

    void Close() override;
    void Update(uint32_t time) override;
    void Draw() override;
    void Refresh() override;
    bool PlayAnimSprite(const char* sprite, const char* animation, int start) override;
    int32_t StopAnimSprite(const char* sprite) override;
    bool PauseAnimSprite(const char* sprite, bool pause) override;
    virtual bool Create(CDecor* decor, const char* name, const char* scriptFile, float parameter);
    // Makes the items, starts the sounds and runs the script's Initialize. False,
    // with nothing made, when a panorama scene's panorama cannot be made.
    virtual bool Activate();
    virtual void UnActivate();
    // Around a display rebuild: each item lets go of what it holds in the display's
    // form, then makes it again, in place. The scene stays as it is: neither left
    // nor entered, its script not run, its items, clocks and sounds untouched.
    void ReleaseDisplay();
    void RestoreDisplay();

    bool AddItem(ITEM* record);
    CItem* FindItem(const char* name);
    bool SetView(const char* view, bool smooth);
    void GetCamera(CQuaternion& orientation, C3DVector& position, float& fieldOfView);
    CSceneSprite* FindEntity(const char* entity, const char* sound);
    void UpdateSound();

    // The names of the sounds the scene's items made during this activation.
    void AddSoundName(const char* name);
    std::map<std::string, std::string>& SoundNames() { return m_soundNames; }

    uint32_t GetType() const { return m_type; }
    void SetType(uint32_t type) { m_type = type; }
    CDecor* GetDecor() const { return m_decor; }
    CItem* GetPanorama() const { return m_panorama; }
    const std::vector<ITEM*>& GetRecords() const { return m_records; }
    const std::vector<CItem*>& GetSprites() const { return m_sprites; }
    const std::vector<CItem*>& GetOthers() const { return m_others; }
    const std::map<std::string, CItem*>& GetViews() const { return m_views; }
    bool IsActivated() const { return m_activated; }
    // The last activation refused the scene: a panorama scene without its panorama.
    bool IsRefused() const { return m_refused; }
    CAmbianceList& Ambiance() { return m_ambiance; }

private:
    using CScriptObject::Create;
    CSceneSprite* FindSprite(const char* name);
    void DeleteItems();
    // The panorama record of a panorama scene (type 0) whose item could not be made.
    const ITEM* MissingPanorama() const;

    // Which of Update and Refresh said the items that could not be made, once an activation.
    static constexpr uint32_t kMissingSaidByUpdate = 1, kMissingSaidByRefresh = 2;
    uint32_t m_missingSaid = 0;
    bool m_refused = false;

    std::map<std::string, std::string> m_soundNames;
    uint32_t m_type = 0;
    std::vector<ITEM*> m_records;
    std::vector<CItem*> m_sprites;
    std::vector<CItem*> m_others;
    std::map<std::string, CItem*> m_views;
    CDecor* m_decor = nullptr;
    CItem* m_panorama = nullptr;
    uint32_t m_lastUpdate = 0xFFFFFFFFu;
    bool m_activated = false;
    CAmbianceList m_ambiance;
};

// What a reading of a level file makes: the whole level, or its records alone
// (scenes whose scripts are not run, decors without their frames), which a check
// reads without touching anything of the running game.
enum class LevelRead { Whole, Records };

// Reads the scene records and ambiance lists of a level file.
class CSceneLoader {
public:
    static bool Create(int fileHandle, std::string& name, CScene** scene, CDecor* decor, LevelRead read = LevelRead::Whole);
    // Replaces the list's entries; false when the list is broken (short file,
    // bad length or count).
    static bool ReadAmbiance(CAmbianceList& list, int fileHandle);
};
