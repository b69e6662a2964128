// The 3D world the core owns: its Direct3D capability check at creation and
// the surfaces it lets go of and re-creates around display rebuilds.
#pragma once

#include "core/Neighbours.h"

class C3DWorld : public CCoreWorld {
public:
    // True when a Direct3D device is there to draw the world with.
    bool CheckDeviceCaps() override;
    void ReleaseSurfaces() override { }
    void RestoreSurfaces() override { }
};
