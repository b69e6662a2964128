// The panorama item: a scene seen as the inside of a cube of six pictures
// around the viewer. It loads the six faces of a ZU6 file, sets up the view
// camera and draws the cube every frame, by the warp renderer or by Direct3D.
// The view state, the renderer, the two cube records and the face pictures are
// program-wide: one panorama is shown at a time.
//
// Also here: the panorama as the core's neighbour.
#pragma once

#include "core/Item.h"
#include "core/Neighbours.h"
#include "core/Scene.h"
#include "math3d/Camera.h"
#include "math3d/Frame.h"
#include "pixel/SoftBlit.h"
#include "platform/DirectDrawSurface.h"
#include "warp/DirtyBlocks.h"
#include "warp/WarpCube.h"

#include <cstdint>
#include <string>

class CQuadBatch;
class CWarpRenderer;
class CZu6Loader;

// A panorama item record of a scene file: two strings, the item's name and its ZU6 file.
struct CWarpItemDesc {
    std::string name;
    std::string file;
};

// The part of a face seen through the view camera (face pixels) and whether any is seen.
struct SWarpFaceArea {
    CScreenRect rect;
    uint8_t visible = 0;
};

// A view point of a decor: where the view turns to.
struct CWarpView {
    std::string name;
    std::string second;
    CQuaternion orientation;
    C3DVector position;
    float fieldOfView = 0.0f; // radians
    uint32_t words[3] = {};
};

constexpr int WARP_CURSOR_REGIONS = 9;
// The faces' textures in Direct3D, and the size of the faces that fill them partly.
constexpr int32_t WARP_TEXTURE_SIZE = 1024;
constexpr int32_t WARP_PADDED_FACE_SIZE = 768;
// Faces larger than this are refused.
constexpr int32_t WARP_MAX_FACE_SIZE = 4096;

class CWarpItem : public CItem, public CScenePanorama {
public:
    CWarpItem();
    ~CWarpItem() override;

    // Deletes the renderer this item made, when it is still the current one.
    void Destroy() override;
    // Draws the cube onto the back buffer (nothing while hidden or without faces).
    void Draw() override;
    bool HitTest(float, float) override { return false; }
    // After a display rebuild: the faces are made anew by the next load.
    void Refresh() override;
    // A display rebuild: the faces and the renderer this item made go, and come back
    // from its panorama file for the display made again; the view stays as it was.
    void ReleaseDisplay() override;
    void RestoreDisplay() override;
    // width and height: the screen size in pixels.
    virtual bool Create(const char* name, const char* file, float x, float y, float width, float height);

    // The scene's drawing: the sprites' marks and the dirty blocks around the cube.
    void DrawScene(std::vector<CItem*>& sprites) override;
    bool SetView(CItem* view, bool smooth) override;
    void GetCamera(CQuaternion& orientation, C3DVector& position, float& fieldOfView) override;
    void SetCamera(const CQuaternion& orientation, const C3DVector& position, float fieldOfView) override;
    void MoveCameraTo(const C3DVector& position) override;
    bool IsSmoothViewChanging() override { return m_smoothActive != 0; }

    // The cursor of each screen region.
    void SetCursors(int32_t centre, int32_t top, int32_t bottom, int32_t left, int32_t right, int32_t topLeft,
        int32_t topRight, int32_t bottomLeft, int32_t bottomRight);
    int32_t GetCursor(int region) const { return m_cursors[region]; }
    float GetFieldOfView() const { return m_fieldOfView; }
    CDirtyBlockMap* GetDirtyMaps() { return m_dirtyMaps; }
    SWarpFaceArea* GetFaceAreas() { return m_faceAreas; }
    uint32_t* GetTextureCounters() { return m_textureCounters; }

    // The class's loader four, registered under "CWarpItem".
    static bool Register();
    static bool InitLoader() { return Register(); }
    static bool Loader(int fileHandle, void** description);
    static CItem* Creater(void* description, CScriptObject* scene);
    static void Free(void* description, CScriptObject* scene);

    // A new ZU6 loader in `loader` (an old one there is closed and deleted).
    static bool AllocZU6Loader(CZu6Loader*& loader);
    // Loads the six faces of a ZU6 file into the face pictures.
    // The sounds go on between the faces of a scene's load; a display rebuild's
    // reading (soundsOn false) leaves them to the frames.
    static bool Loadpanorama(const char* file, bool soundsOn = true);
    // Before a display rebuild and at shutdown: the faces and the renderer go.
    static void ReleasePanorama();

    // ---- view settings for the scripts, the core and the game (no item needed) ----
    // The projection centre as fractions of the screen; the camera's centre follows.
    static void SetPosPlayer(float x, float y);
    static void SetSpeed(float speed);
    static void SetMouseLook(uint8_t on);
    static void LockCamera(uint8_t on);
    // LockCamera, when the core's current scene shows a panorama (script function
    // LockCamera); true when it did.
    static bool LockSceneCamera(bool on);
    // The screen area in which the mouse acts on the view {x0, x1, y0, y1}.
    static void SetCameraScreen(float x0, float x1, float y0, float y1);
    // The inner area in which the view does not turn (kept in the backup too).
    static void SetCameraDeadScreen(float x0, float x1, float y0, float y1);
    static void ClearDeadScreen();
    static void RestoreDeadScreen();
    static float* GetCameraDeadScreen();
    // A screen was over the view (a page of the menu, a module, a message box, the
    // scene held under the interface): the view keeps still at the edges until the
    // pointer leaves the place it rests on now.
    static void HoldEdgeTurning();
    // t ms for six smooth changes of view: one takes t / 6 ms; false for t <= 0.
    static bool SetSmoothViewTime(int32_t time);
    static void StartShake(float amplitude, float period);
    static void StopShake();
    static void StartRool(float angle, float period);
    static void StopRool();

    // Turns to a view: at once, or smoothly over the smooth-view time.
    bool SetView(const CWarpView& view, bool smooth);
    bool IsSmoothViewActive() const { return m_smoothActive != 0; }
    float GetYawSpeed() const { return m_yawSpeed; }
    float GetPitchSpeed() const { return m_pitchSpeed; }
    float GetEdgeOffsetX() const { return m_edgeOffsetX; }
    float GetEdgeOffsetY() const { return m_edgeOffsetY; }
    // The frame's view control: turning by the mouse, the smooth change of
    // view, the shake and the roll; the displayed view follows the target.
    void Update(uint32_t time) override;

    // Tests: the panorama globals as at start (faces and renderer released).
    static void ResetStatics();

private:
    // The region's cursor: told to the scene's script, or set at once without one.
    void SetRegionCursor(int region);
    void SmoothDisplayedView();
    // Makes this item's renderer the panorama's one (the last one goes); false
    // without memory for it.
    bool MakeRenderer();

    SWarpFaceArea m_faceAreas[WARP_FACE_COUNT];
    CDirtyBlockMap m_dirtyMaps[WARP_FACE_COUNT];
    uint32_t m_textureCounters[10] = {};
    CWarpView m_smoothTarget;
    float m_edgeOffsetX = 0.0f, m_edgeOffsetY = 0.0f;
    float m_yawSpeed = 0.0f, m_pitchSpeed = 0.0f;
    float m_fieldOfView = 76.0f; // degrees
    float m_smoothProgress = 0.0f;
    uint8_t m_smoothActive = 0;
    CQuaternion m_smoothStart;
    int32_t m_cursors[WARP_CURSOR_REGIONS];
    bool m_blurOption = false;
    bool m_blur = false;
    // The renderer this item made (its serial number; 0: none).
    uint64_t m_rendererSerial = 0;
    // The panorama file of the last Create, read again after a display rebuild.
    std::string m_panoramaFile;
    bool m_displayReleased = false;
};

// The panorama globals.
extern C3DCamera g_WarpCamera;
extern C3DFrame g_WarpTargetFrame;
extern C3DVector2 g_WarpPosPlayer; // projection centre, fractions of the screen
extern CSurfaceImage g_WarpFaceImages[WARP_FACE_COUNT];
extern CWarpCube g_WarpSoftCube;
extern CWarpCube g_WarpHardCube;
extern CQuadBatch g_WarpQuadBatch;
extern uint32_t g_WarpSavedZState[2]; // depth test, depth write
extern int32_t g_nWarpFaceSize; // -1: none
extern int32_t g_nWarpScreenWidth;
extern int32_t g_nWarpScreenHeight;

// The view settings, program-wide: they outlive items and scenes.
struct SWarpScreenArea {
    float x0, x1, y0, y1;
};
struct SWarpShake {
    uint8_t on;
    float amplitude;
    float period; // ms
    uint8_t falling;
};
struct SWarpRool {
    uint8_t on;
    float angle; // radians
    float period; // ms
    float current;
    uint8_t falling;
};
extern float g_fWarpSpeed;
extern uint8_t g_bWarpMouseLook;
extern uint8_t g_bWarpCameraLocked;
extern SWarpScreenArea g_WarpCameraScreen;
extern SWarpScreenArea g_WarpDeadScreen;
extern SWarpScreenArea g_WarpDeadScreenBackup;
extern int32_t g_nWarpSmoothViewTime; // ms
extern SWarpShake g_WarpShake;
extern SWarpRool g_WarpRool;
// The edge turning held after a screen over the view, until the pointer leaves (x, y).
struct SWarpEdgeHold {
    uint8_t on;
    int32_t x, y;
};
extern SWarpEdgeHold g_WarpEdgeHold;
// While a roll is on, turns the view's target back by the current roll (the roll goes on).
void WarpUndoRool();
// Tests: the view settings as at start (CWarpItem::ResetStatics calls it).
void WarpResetViewSettings();

// The panorama as the core's neighbour.
class CCoreWarp : public CCorePanorama {
public:
    void SetCameraScreen(float left, float right, float top, float bottom) override
    {
        CWarpItem::SetCameraScreen(left, right, top, bottom);
    }
    void SetCameraDeadScreen(float left, float right, float top, float bottom) override
    {
        CWarpItem::SetCameraDeadScreen(left, right, top, bottom);
    }
    void ReleasePanorama() override { CWarpItem::ReleasePanorama(); }
    void EnableSpritesAndZones(bool on) override;
    void SetMouseLook(bool on) override { CWarpItem::SetMouseLook(on ? 1 : 0); }
    void HoldEdgeTurning() override { CWarpItem::HoldEdgeTurning(); }
    SCorePanoramaCamera GetCamera() override;
    void SetCamera(const SCorePanoramaCamera& camera) override;
};
