// A decor: one place of a level. Its scenes share a sound manager (alive while
// the decor is active), a list of ambient sounds, the 3D frames of its ".db"
// file, the saved animation states of the sprites in its panoramas and the
// sounds its scenes keep alive from one scene to the next.
#pragma once

#include "core/Scene.h"
#include "math3d/Frame.h"

#include <map>
#include <string>

class CLevel;

class CDecor {
public:
    struct FrameResult {
        bool found = false;
        C3DVector position;
        CQuaternion orientation;
        float scale = 1.0f;
    };

    CDecor() = default;
    virtual ~CDecor();
    CDecor(const CDecor&) = delete;
    CDecor& operator=(const CDecor&) = delete;

    // Reads one decor record; the decor is handed out also when the reading fails.
    static bool Create(
        int fileHandle, std::string& name, CDecor** decor, CLevel* level, LevelRead read = LevelRead::Whole);
    bool AddScene(const char* name, CScene* scene);
    bool SetCurScene(const char* name);
    void Activate();
    void UnActivate();
    void Clear();
    void LoadFrames();
    // The named frame (exact case) in world coordinates, or not found.
    FrameResult FindFrame(const char* name) const;
    // The frame "warp%03d" of the number in a scene name "Warp_%d".
    FrameResult FindWarpFrame(const char* sceneName) const;
    // The same for the core's current scene.
    FrameResult GetCurWarpFrame() const;
    void UpdateSound();
    void Update(uint32_t time);
    bool SetView(const char* view, bool smooth);
    bool ActiveCurScene();
    bool UnActiveCurScene();
    CScene* GetCurScenePtr();
    // The current scene, without a log line when there is none.
    CScene* PeekCurScene() const { return m_active && m_current != m_scenes.end() ? m_current->second : nullptr; }
    void GetCurCamera(CQuaternion& orientation, C3DVector& position, float& fieldOfView);
    void SetCurCamera(const CQuaternion& orientation, const C3DVector& position, float fieldOfView);

    const std::string& GetName() const { return m_name; }
    CLevel* GetLevel() const { return m_level; }
    bool IsActive() const { return m_active; }
    CCoreSoundManager* GetSoundManager() const { return m_soundManager; }
    std::map<std::string, std::string>& KeptSounds() { return m_keptSounds; }
    // Saved sprite animation states, by the sprite's path; their form is the sprite's.
    std::map<std::string, std::string>& SpriteStates() { return m_spriteStates; }
    const std::map<std::string, CScene*>& GetScenes() const { return m_scenes; }
    CAmbianceList& Ambiance() { return m_ambiance; }
    const std::string& GetFramesFile() const { return m_framesFile; }
    size_t FrameCount() const { return m_frames.size(); }

private:
    CScene* Current(const char* method) const;
    void DestroySoundManager();

    std::map<std::string, std::string> m_keptSounds;
    std::map<std::string, std::string> m_spriteStates;
    CLevel* m_level = nullptr;
    std::map<std::string, CScene*> m_scenes;
    std::map<std::string, CScene*>::iterator m_current = m_scenes.end();
    bool m_active = false;
    CCoreSoundManager* m_soundManager = nullptr;
    std::string m_name;
    CAmbianceList m_ambiance;
    std::string m_framesFile;
    std::map<std::string, C3DFrame> m_frames;
};
