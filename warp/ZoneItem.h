// The zone item: an invisible clickable quadrilateral of a panorama, fixed in
// the world around the viewer. Every frame it tests whether the mouse points
// into it through the panorama's view camera, shows the zone cursor, tells the
// scene's script when the mouse enters or leaves it and when it is clicked,
// and on a click switches the game to its target decor, scene and view, or
// loads another place first.
//
// Body of a "CZoneItem" record (little-endian; strings as a 32-bit length and
// that many bytes): name, four corners (12 f32: x, y, z each), target 1,
// target 2 ("unknow": a zone that leads nowhere), target 3, a load-flag byte,
// and when that byte is not 0 two more strings.
#pragma once

#include "core/Item.h"
#include "math3d/Vector.h"

#include <cstdint>
#include <string>

class CCore;
class CScriptObject;
class CWarpItem;

struct CZoneItemDesc {
    std::string name;
    C3DVector corners[4];
    std::string target1; // decor
    std::string target2; // scene, or "unknow"
    std::string target3; // view
    // The load flag read as a string: "\x01"-like when not 0, empty when 0.
    char loadFlag[2] = {};
    std::string extra1;
    std::string extra2;
};

class CZoneItem : public CItem {
public:
    CZoneItem();
    ~CZoneItem() override;

    void Destroy() override;
    void Draw() override { }
    // A zone has no screen rectangle: only the view's hit test finds it.
    bool HitTest(float, float) override { return false; }
    void Update(uint32_t time) override;
    // The item has no screen rectangle: Init with no place and size.
    virtual bool Create(const char* name, const C3DVector* corners, const char* target1, const char* target2,
        const char* target3, const char* loadFlag, const char* extra1, const char* extra2);
    // Whether the ray through the screen point (pixels) meets the zone, either face.
    virtual bool HitTestView(float x, float y);

    // Refuses null.
    bool SetWarpItem(CWarpItem* warp);

    // The class's loader four, registered under "CZoneItem".
    static bool Register();
    static bool InitLoader() { return Register(); }
    static bool Loader(int fileHandle, void** description);
    static CItem* Creater(void* description, CScriptObject* scene);
    static void Free(void* description, CScriptObject* scene);

    // Zones react to the mouse (on at start); off around dialogues and commands.
    static void EnableZones(uint8_t on);
    // Isolated zones ("unknow") get a cursor of their own (off at start).
    static void SetHandleIsolatedZone(uint8_t on);
    // Tests: the statics as at start.
    static void ResetStatics();

private:
    void Notify(bool over, bool clicked);
    // The zone's own switch: to its decor, scene and view, or a load request.
    void Switch(CCore* core);

    const C3DVector* m_corners = nullptr;
    int32_t m_unread[2] = { 9, 10 };
    CWarpItem* m_warp = nullptr;
    const char* m_names[6] = {};
    uint8_t m_hover = 0;
};

extern uint8_t g_bZonesEnabled;
extern uint8_t g_bZoneHandleIsolated;
