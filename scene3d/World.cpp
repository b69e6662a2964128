#include "scene3d/World.h"

#include "platform/DirectX.h"

bool C3DWorld::CheckDeviceCaps()
{
    return g_D3DDevice != nullptr;
}
