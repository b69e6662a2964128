// A level: the name and the decors of one level file, and which decor is
// current. The core keeps its levels by name.
//
// Level file, little-endian, read from start to end: the level name (string),
// a decor count (u32) and the decor records. A decor record: name, scene count,
// scene records, the decor's ambiance list, the frames file name. A scene
// record: type (u32), name, script file, ambient volume (f32), item count, item
// records, and for type 0 its ambiance list. An ambiance list: a count (u32)
// and entries of sound name, volume, panning, pitch, probability (i32 each) and
// interval (u32, seconds). Strings are an i32 length (0 or less: empty) and
// their bytes.
#pragma once

#include "core/Decor.h"

#include <map>
#include <string>

class CLevel {
public:
    CLevel() = default;
    virtual ~CLevel();
    CLevel(const CLevel&) = delete;
    CLevel& operator=(const CLevel&) = delete;

    // Reads a level file; the level is handed out before any reading, so the
    // caller holds it also when the reading fails. Read as records alone, the
    // level runs no script and can only be looked at (its names) and deleted.
    static bool Create(
        const char* fileName, std::string& levelName, CLevel** level, LevelRead read = LevelRead::Whole);
    void Clear();
    bool AddDecor(const char* name, CDecor* decor);
    bool SetCurDecor(const char* name);
    bool UnActivate();

    bool SetCurScene(const char* name);
    bool SetView(const char* view, bool smooth);
    void SetCurCamera(const CQuaternion& orientation, const C3DVector& position, float fieldOfView);
    bool ActiveCurScene();
    bool UnActiveCurScene();
    CScene* GetCurScenePtr();
    CDecor* GetCurDecorPtr();
    // The current decor's current scene, without a log line when there is none.
    CScene* PeekCurScene();
    // When active with a current decor, the scripts store the current position and view.
    void SaveWarpState();
    const char* GetCurDecorName();
    const char* GetCurSceneName();

    const char* GetName() const { return m_name.c_str(); }
    const char* GetFileName() const { return m_fileName.c_str(); }
    bool IsActive() const { return m_active; }
    const std::map<std::string, CDecor*>& GetDecors() const { return m_decors; }

private:
    CDecor* Current() const { return m_active && m_current != m_decors.end() ? m_current->second : nullptr; }

    std::map<std::string, CDecor*> m_decors;
    std::string m_fileName;
    std::string m_name;
    std::map<std::string, CDecor*>::iterator m_current = m_decors.end();
    bool m_active = false;
};
