// The panorama's items as the core reaches them at start-up: the mouse areas
// of the panorama camera, the panorama's release, and the registration of the
// panorama, panorama-sprite and zone item classes.
#pragma once

#include "core/Neighbours.h"

class CWarpItem {
public:
    // Fractions of the screen: left, right, top, bottom.
    static void SetCameraScreen(float left, float right, float top, float bottom);
    static void SetCameraDeadScreen(float left, float right, float top, float bottom);
    static void ReleasePanorama();
    static bool InitLoader(); // "CWarpItem", 32 bytes

    struct Area {
        float left, right, top, bottom;
    };
    static Area s_cameraScreen;
    static Area s_cameraDeadScreen;
};

class CSpwItem {
public:
    static bool InitLoader(); // "CSpwItem", 88 bytes
};

class CZoneItem {
public:
    static bool InitLoader(); // "CZoneItem", 148 bytes
};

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
};
