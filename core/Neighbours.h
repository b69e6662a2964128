// What the engine core uses of the layers above it: the fonts of the interface
// items, the sound system and its managers, the panorama's mouse areas, the 3D
// world, the documentation database, the print manager, the item classes that
// register at start-up and the mask image. Each layer implements its part; the
// game layer installs them all with CoreSetNeighbours before the core's creation.
#pragma once

#include "os/wintypes.h"

#include "math3d/Quaternion.h"
#include "math3d/Vector.h"
#include "script/ScriptObjects.h"

#include <cstdint>
#include <string>
#include <vector>

class CItem;
class CQuadBatch;
class CWidget;
class ISpritePolygonRenderer;

struct SCoreFontDesc {
    const char* face;
    int32_t height;
    int32_t weight;
    bool italic;
};

class CCoreFonts {
public:
    virtual ~CCoreFonts() = default;
    virtual bool Initialize(const SCoreFontDesc* fonts, int count, uint32_t charset) = 0;
    virtual void ReleaseFonts() = 0;
};

// A sound manager as the core's registry reaches it.
// A sound's place in the world: position, the distances where it starts to
// fade and where it is no longer heard, and its cone (angles in degrees,
// orientation, the volume outside, 0 to 100).
struct SCoreSound3D {
    float position[3] = {};
    float minDistance = 1.0f;
    float maxDistance = 1000.0f;
    uint32_t coneInside = 360, coneOutside = 360;
    float coneOrientation[3] = { 0.0f, 0.0f, 1.0f };
    int32_t coneOutsideVolume = 100;
};

// A sound manager: the core's own, each decor's (alive while the decor is active),
// each interface's and each screen's. Whoever keeps one it does not own keeps a
// CSoundManagerHandle, which finds nothing once the manager is gone.
class CCoreSoundManager {
public:
    virtual ~CCoreSoundManager() { ScriptObjects::Forget(this); }
    virtual void StopAllSounds() = 0;
    // Class volumes, 0 to 100.
    virtual void SetSfxVolume(int volume) = 0;
    virtual void SetVoiceVolume(int volume) = 0;
    virtual void SetAmbientVolume(int volume) = 0;
    virtual void SetSfx3dVolume(int volume) = 0;

    // The sounds of decors, scenes and screens, by name. Sound classes: 1 voice, 2 ambient.
    // A sound made from a file under a name, and its playing; false when it cannot.
    virtual bool CreateSound(const char* /*name*/, const char* /*file*/, int /*soundClass*/, int /*autoDestroy*/,
        int /*loadNow*/)
    {
        return false;
    }
    virtual bool PlaySound(const char* /*name*/, int /*loops*/) { return false; }
    virtual bool DestroySound(const char* name) { return (void)name, false; }
    virtual bool HasSound(const char* name) { return (void)name, false; }
    virtual bool IsSndPlaying(const char* name) { return (void)name, false; }
    virtual bool SetSoundVolume(const char* name, int volume) { return (void)name, (void)volume, false; }
    virtual bool SetSoundPanning(const char* name, int panning) { return (void)name, (void)panning, false; }
    virtual bool SetSoundPitch(const char* name, int pitch) { return (void)name, (void)pitch, false; }
    // One step of the manager, game time in milliseconds.
    virtual void Update(uint32_t time) { (void)time; }
    // The script that hears the manager's sound notifications; -1: none.
    virtual void SetNotifyScript(uint32_t handle) { (void)handle; }
    virtual uint32_t GetNotifyScript() const { return 0xFFFFFFFFu; }
    // Sounds placed in the world (the panorama sprites' cues): where and how far they carry.
    virtual bool PlaySound3D(const char* name, const SCoreSound3D& where, int loops)
    {
        return (void)where, PlaySound(name, loops);
    }
    virtual bool Update3DInfo(const char* name, const SCoreSound3D& where) { return (void)name, (void)where, false; }
    // The screens' music: a stream sound made, faded in from `start` to `target`
    // over `duration` ms with its loops (-1 without end), and stopped.
    virtual bool CreateStream(const char* name, const char* file, int soundClass, int autoDestroy)
    {
        return (void)name, (void)file, (void)soundClass, (void)autoDestroy, false;
    }
    virtual bool FadeInSound(const char* name, uint32_t duration, uint32_t start, uint32_t target, int loops)
    {
        return (void)name, (void)duration, (void)start, (void)target, (void)loops, false;
    }
    virtual bool StopSound(const char* name) { return (void)name, false; }
};

using CSoundManagerHandle = CObjectHandle<CCoreSoundManager, SCRIPT_OBJECT_TAG_SOUND_MANAGER>;

class CCoreSound {
public:
    virtual ~CCoreSound() = default;
    // The sound system's start with the program's window.
    virtual bool StaticInitialize(HWND window) = 0;
    virtual CCoreSoundManager* NewSoundManager() = 0;
};

// Where the panorama's camera looks and stands: the frame the view goes to (its
// target), the frame it shows, and its field of view in radians.
struct SCorePanoramaCamera {
    CQuaternion targetOrientation { 0.0f, 0.0f, 0.0f, 1.0f };
    C3DVector targetPosition { 0.0f, 0.0f, 0.0f };
    CQuaternion orientation { 0.0f, 0.0f, 0.0f, 1.0f };
    C3DVector position { 0.0f, 0.0f, 0.0f };
    float fieldOfView = 0.0f;
};

class CCorePanorama {
public:
    virtual ~CCorePanorama() = default;
    // The camera as it stands, and put back so (no turn follows).
    virtual SCorePanoramaCamera GetCamera() { return {}; }
    virtual void SetCamera(const SCorePanoramaCamera& camera) { (void)camera; }
    // Fractions of the screen: left, right, top, bottom.
    virtual void SetCameraScreen(float left, float right, float top, float bottom) = 0;
    virtual void SetCameraDeadScreen(float left, float right, float top, float bottom) = 0;
    virtual void ReleasePanorama() = 0;
    // Lets the panorama sprites and the zones react to the mouse again.
    virtual void EnableSpritesAndZones(bool on) { (void)on; }
    // The panorama's mouse-look mode: the view turns with the mouse, the cursor held at the centre.
    virtual void SetMouseLook(bool on) { (void)on; }
    // A screen was over the scene: the view keeps still at the screen's edges
    // until the pointer moves.
    virtual void HoldEdgeTurning() {}
};

// The full-screen video the core plays (the movie player's video item).
class CCoreVideoItem {
public:
    virtual ~CCoreVideoItem() = default;
    // Opens the movie `file` under the item name `name` for the window, at x, y
    // with width and height in pixels; false when the movie cannot be opened.
    virtual bool Create(const char* name, HWND window, const char* file, float x, float y, float width,
        float height, bool first, bool second)
        = 0;
    // 3 new, 1 playing, 0 stopped, 2 ended or no movie.
    virtual int8_t GetState() = 0;
    virtual bool Play() = 0;
    virtual void Stop() = 0;
    virtual void Update(int32_t time) = 0;
    virtual void Draw() = 0;
    virtual bool LoadSubtitles(const char* file, int flag) = 0;
    // The script that hears the video's notifications; -1: none.
    virtual void SetScriptHandle(uint32_t handle) = 0;
    virtual uint32_t GetScriptHandle() const = 0;
};

// The 3D world the core owns.
class CCoreWorld {
public:
    virtual ~CCoreWorld() = default;
    virtual bool CheckDeviceCaps() = 0;
    virtual void ReleaseSurfaces() = 0;
    virtual void RestoreSurfaces() = 0;
    // The world's quad batch and Direct3D renderer, through which sprites are drawn in hardware.
    virtual CQuadBatch* GetQuadBatch() = 0;
    virtual ISpritePolygonRenderer* GetSpriteRenderer() = 0;
};

class CCoreDataBase {
public:
    virtual ~CCoreDataBase() = default;
    virtual void Destroy() = 0;
};

class CCorePrintManager {
public:
    virtual ~CCorePrintManager() = default;
    virtual bool Create() = 0;
};

// The sprite items the core makes for itself (the cursors) and what it does with them.
struct SCoreSpriteRect {
    float left, top, width, height; // pixels, hot spot applied
};

class CCoreSprites {
public:
    virtual ~CCoreSprites() = default;
    // A sprite item named `name` made from `file` with its creation values
    // (flags, x, y, width, height, visible); null when the file cannot be loaded.
    virtual CItem* CreateSprite(const char* name, const char* file, const int32_t values[6]) = 0;
    virtual void SetLooping(CItem* sprite, bool loop) = 0;
    virtual uint32_t GetFrameCount(CItem* sprite) = 0;
    virtual uint32_t GetFrame(CItem* sprite) = 0;
    virtual void SetFrame(CItem* sprite, uint32_t frame) = 0;
    virtual void SetAnimated(CItem* sprite, bool on) = 0;
    // Position as fractions of the screen.
    virtual void MoveTo(CItem* sprite, float fx, float fy) = 0;
    virtual SCoreSpriteRect GetDrawnRect(CItem* sprite) = 0;
    virtual void Update(CItem* sprite, int32_t milliseconds) = 0;
    virtual void Draw(CItem* sprite) = 0;
};

// The widget trees of the screens (the interfaces and the message box) and the
// items the message box makes. Widgets stay opaque to the core: it holds them
// and asks this seam. Places and sizes are fractions of the parent.
class CCoreWidgets {
public:
    virtual ~CCoreWidgets() = default;
    // A container, or a plain widget, with its anchor (the placement code in its
    // parent); visible and active. A negative size is taken from the item when
    // the widget is added to a container.
    virtual CWidget* NewContainer(const char* name, float x, float y, float w, float h) = 0;
    virtual CWidget* NewWidget(const char* name, float x, float y, float w, float h, uint32_t anchor) = 0;
    // Deletes the widget, its children and its items.
    virtual void Delete(CWidget* widget) = 0;
    virtual void AddChild(CWidget* container, CWidget* child) = 0;
    // Takes the child out of the container without deleting it.
    virtual void RemoveChild(CWidget* container, CWidget* child) = 0;
    virtual CWidget* HitTest(CWidget* widget, float x, float y) = 0;
    virtual void Update(CWidget* widget, uint32_t time) = 0;
    virtual void Draw(CWidget* widget) = 0;
    virtual void ReleaseItems(CWidget* widget) = 0;
    virtual void RefreshItems(CWidget* widget) = 0;
    // The widget's own event operation (0 dropped, 1 entered, 2 left, 3 pressed, 4 released).
    virtual void OnItemEvent(CWidget* widget, uint32_t event, uintptr_t parameter) = 0;
    virtual const char* GetName(CWidget* widget) = 0;
    virtual CItem* GetItem(CWidget* widget) = 0;
    // Attaches the item (owned by the widget from then on); TakeItem gives it back unowned.
    virtual void SetItem(CWidget* widget, CItem* item) = 0;
    virtual CItem* TakeItem(CWidget* widget) = 0;
    // Takes the item out for a drag: the widget is found where it was drawn until an
    // item comes back to it.
    virtual CItem* LendItem(CWidget* widget) { return TakeItem(widget); }
    // The widget owns its item: it deletes it with itself.
    virtual bool OwnsItem(CWidget* widget) = 0;
    // Places the widget's item inside it again (an item given back to it).
    virtual void LayoutItem(CWidget* widget) = 0;
    // Tells the widget that the drag that started on it was undone.
    virtual void OnUndoDrag(CWidget* widget) { (void)widget; }
    virtual bool IsDraggable(CWidget* widget) = 0;
    virtual bool GivesItemAway(CWidget* widget) = 0;
    // The caption text; null when the widget has none.
    virtual const char* GetCaption(CWidget* widget) = 0;
    virtual bool IsActive(CWidget* widget) = 0;
    virtual void SetActive(CWidget* widget, bool active) = 0;
    // The hit-test flag: a hidden widget is not found under the mouse.
    virtual void SetVisible(CWidget* widget, bool visible) = 0;
    virtual void SetFrame(CWidget* widget, bool frame) = 0;
    virtual void SetPosition(CWidget* widget, float x, float y) = 0;
    virtual void GetSize(CWidget* widget, float& w, float& h) = 0;

    // The message box's items. A text item of the given size (-1: fitted to the
    // text) with its alignments, a shadow colour (0: none) and a background
    // colour (0: none); a button item from a sprite file with its three text
    // colours. Null when the item cannot be made.
    virtual CItem* NewText(const char* name, const char* text, uint8_t font, uint32_t colour, int32_t hAlign,
        int32_t vAlign, float w, float h, uint32_t shadow, uint32_t background)
        = 0;
    virtual CItem* NewButton(const char* name, const char* spriteFile, const uint32_t colours[3]) = 0;
    // A menu page's background: a JPEG item at the image's own size on the core's display.
    virtual CItem* NewJpeg(const char* name, const char* file) = 0;
};

// The item classes the core registers at its creation, in this order.
enum { CORE_LOADER_WARP, CORE_LOADER_SPW, CORE_LOADER_ZONE, CORE_LOADER_VIEW, CORE_LOADERS };

// One node of a scene database: where a named frame of a decor stands.
struct SCoreDbNode {
    std::string name;
    C3DVector position;
    CQuaternion orientation;
    float scale = 1.0f;
};

struct SCoreNeighbours {
    CCoreFonts* fonts = nullptr;
    CCoreSound* sound = nullptr;
    CCorePanorama* panorama = nullptr;
    CCoreSprites* sprites = nullptr;
    CCoreWidgets* widgets = nullptr;
    CCoreDataBase* dataBase = nullptr;
    CCoreWorld* (*newWorld)() = nullptr;
    CCorePrintManager* (*newPrintManager)() = nullptr;
    // A new video item, or null when none can be made.
    CCoreVideoItem* (*newVideoItem)() = nullptr;
    // Each registers its item class (CItem::AddLoader); false when it cannot.
    bool (*registerLoader[CORE_LOADERS])() = {};
    // Makes a TGA item named `name` from `file` with the colour key and hands it
    // back in `item` (also when the load fails); true when it loaded.
    bool (*createTgaItem)(const char* name, const char* file, uint32_t colourKey, CItem** item) = nullptr;
    // Loads "db\<name>.db" and hands back its hierarchy nodes in name order;
    // false when the file cannot be loaded.
    bool (*loadDbNodes)(const char* name, std::vector<SCoreDbNode>& nodes) = nullptr;
};

// Installs the neighbours (copied); a missing one makes its step fail.
void CoreSetNeighbours(const SCoreNeighbours& neighbours);
const SCoreNeighbours& CoreGetNeighbours();
