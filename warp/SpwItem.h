// The animated sprite item (kind 10): a sprite painted onto the faces of the
// scene's panorama. It plays named animations of up to three segments (start,
// a loop played a number of times or endlessly, end) at a fixed frame time,
// tells the scene's script of segment ends, falls back to an idle animation,
// lets random variants interrupt endless loops, plays its animations' sound
// cues at its place in the world, answers the pointer pixel-exactly through
// the cube view, and keeps its animation in the decor while hidden or away.
//
// The item keeps pointers into its description (the scene's record), whose
// animation records it changes in place: the description outlives the item.
#pragma once

#include "core/Item.h"
#include "core/Scene.h"
#include "math3d/AnimTrack.h"
#include "math3d/Frame.h"
#include "warp/SpwAnim.h"
#include "warp/SpwFile.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CDecor;
class CScene;
class CWarpItem;
struct CDbAnimation;

// A sprite item record of a scene file.
struct CSpwItemDesc {
    std::string name;
    std::string file;
    std::map<std::string, CSpwAnim> animations;
    std::string initialAnimation;
    bool clickable = false;
    uint32_t cursorKind = 0; // 0, 1, 2, 4, 8 or 16
    std::vector<CSpwVariant> variants;
};

// Where the sprites' notifications go; the core's script manager unless a test sets its own.
class CSpwNotifySink {
public:
    virtual ~CSpwNotifySink() = default;
    virtual void SpriteNotify(uint32_t script, const char* sprite, bool over, bool clicked) = 0;
    virtual void SpriteAnimNotify(uint32_t script, const char* sprite, const char* animation, bool start,
        bool loop, bool end)
        = 0;
};

// The 3D world's ".db" reader, filled at start-up: the animations of a file
// under "db\" by name, in name order. Unfilled, no file has animations.
using SpwDbLoader = bool (*)(const char* name, std::map<std::string, CDbAnimation>& animations);

class CSpwItem : public CItem, public CSceneSprite {
public:
    using AnimMap = std::map<std::string, CSpwAnim>;

    CSpwItem();
    ~CSpwItem() override;

    void Destroy() override;
    void Draw() override;
    void Update(uint32_t ms) override;
    void AddSpans() override;
    void SetVisible(bool show) override;
    // A display rebuild: the pictures, converted to the display's format when they
    // were read, go and are read again for the display made again.
    void ReleaseDisplay() override;
    void RestoreDisplay() override;
    virtual bool Create(const char* name, const char* spwFile, uint32_t frameTime);
    virtual bool HitTestView(int32_t x, int32_t y);
    virtual uint32_t SetAnimMode(const char* name, uint32_t mode);
    virtual bool SetAnimPos(const char* name, int32_t frame);

    // The loader four, under "CSpwItem".
    static bool Register();
    static bool InitLoader() { return Register(); }
    static bool Loader(int fileHandle, void** description);
    static CItem* Creater(void* description, CScriptObject* scene);
    static void Free(void* description, CScriptObject* scene);

    bool PlayAnim(const char* name, int32_t frame, bool resetLoops);
    bool PlayAnimKeepTimer(const char* name, int32_t frame, bool resetLoops);
    int32_t StopAnim() override;
    int32_t StopAnimQuiet();
    uint32_t GetAnimStartFrame(const char* name, uint32_t mode);
    // The first frame of the one segment an animation is set to play; -1 for an
    // unknown animation, none set, or more than one set (with an error line).
    int GetAnimStartIndex(const char* name);
    SCoreSound3D* GetAnimSoundSource(const char* name);
    void SplitSpwPath(std::string& group, char& letter) const;
    // Group and letter: the first, second and fourth characters of the file's base name.
    std::string GetEntityKey() const;
    void SaveAnimState(CDecor* decor) override;
    void RestoreAnimState(CDecor* decor) override;
    bool LoadTrack();
    bool SetPanorama(CWarpItem* panorama);
    bool SetScene(CScene* scene);

    // The scene's view of a sprite.
    std::string GetSpwPath() override { return GetEntityKey(); }
    bool PlayAnim(const char* animation, int start, int mode) override
    {
        return PlayAnim(animation, int32_t(start), mode != 0);
    }
    void SetPause(bool pause) override { m_paused = pause; }
    bool HasSound(const char* sound) override;
    C3DVector GetWorldPosition() override { return m_frame.GetPosition(nullptr); }
    // A copy of the sprite's frame (same parent and placement): where to aim the view.
    void GetFrame(C3DFrame& out) const { out = m_frame; }

    static void EnableSpws(bool on) { s_enabled = on; }
    static bool SpwsEnabled() { return s_enabled; }
    static void SetSpwFPS(int8_t fps) { s_frameRate = fps; }
    static int8_t GetSpwFPS() { return s_frameRate; }
    static void SetNotifySink(CSpwNotifySink* sink) { s_sink = sink; }
    static void SetDbLoader(SpwDbLoader loader) { s_dbLoader = loader; }
    // Whether an object is being dragged (the sprite then shows cursor 12): the
    // core's current interface has a dragged item, unless a test asks its own.
    static void SetDragQuery(bool (*dragging)()) { s_dragging = dragging; }
    // Milliseconds per frame at a rate; 0 (no animation) for rates of 0 or below.
    static uint32_t FrameTimeOf(int8_t fps);

    // The animation state, for the registry and tests.
    bool HasCurrent() const { return m_hasCurrent && m_animations && m_current != m_animations->end(); }
    const std::string* CurrentName() const { return HasCurrent() ? &m_current->first : nullptr; }
    CSpwAnim* Current() const { return HasCurrent() ? &m_current->second : nullptr; }
    AnimMap* GetAnimations() const { return m_animations; }
    std::vector<CSpwVariant>* GetVariants() const { return m_variants; }
    CSpwFile& File() { return m_file; }
    uint32_t GetFrameCount() const { return m_frameCount; }
    uint32_t GetFrameTime() const { return m_frameTime; }
    void SetFrameTime(uint32_t milliseconds) { m_frameTime = milliseconds; }
    // What the interface offers on the sprite (1 take, 2 examine, 4 act, 8 talk); set by the scripts.
    uint32_t GetBehaviour() const { return m_behaviour; }
    void SetBehaviour(uint32_t flags) { m_behaviour = flags; }
    int32_t GetCountdown() const { return m_countdown; }
    bool IsPaused() const { return m_paused; }
    C3DFrame& Frame() { return m_frame; }
    CScene* GetScene() const { return m_scene; }
    CCoreSoundManager* DecorSounds() const;
    // The frame drawn and tested: the position, held at the file's last frame.
    uint32_t DrawnFrame() const;

    static void ResetStatics();

private:
    enum class Step { Go, Stop, Return };
    Step FrameStep(uint32_t now);
    void Clear();
    void FallBackToIdle();
    void VariantEnded();
    void AnimNotify(const std::string& animation, bool start, bool loop, bool end);
    void Notify(bool over, bool clicked);
    void HandlePointer();
    int32_t Stop(bool notify);
    static uint32_t SegmentBase(const CSpwAnim& anim, uint32_t mode);
    CDecor* Decor() const;

    std::vector<CSpwVariant>* m_variants = nullptr;
    CSpwFile m_file;
    // The file read again after a display rebuild (empty: none released).
    std::string m_releasedFile;
    uint32_t m_frameCount = 0;
    uint32_t m_frameTime = 0;
    uint32_t m_behaviour = 0;
    int32_t m_countdown = -1;
    bool m_clickable = false;
    bool m_hover = false;
    bool m_paused = false;
    uint32_t m_cursorKind = 0;
    bool m_firstStep = true;
    AnimMap* m_animations = nullptr;
    AnimMap::iterator m_current;
    bool m_hasCurrent = false;
    C3DFrame m_frame;
    C3DAnimTrack m_track;
    CScene* m_scene = nullptr;

    static bool s_enabled;
    static int8_t s_frameRate;
    static CSpwNotifySink* s_sink;
    static SpwDbLoader s_dbLoader;
    static bool (*s_dragging)();
};
