#include "warp/WarpItem.h"

#include "core/Item.h"
#include "platform/Log.h"

CWarpItem::Area CWarpItem::s_cameraScreen = { 0.0f, 1.0f, 0.0f, 1.0f };
CWarpItem::Area CWarpItem::s_cameraDeadScreen = { 0.1f, 0.9f, 0.1f, 0.9f };

namespace {

// The classes' bodies are read once the panorama's items exist.
template <const char* Name> bool Loader(int, void**)
{
    Log("Erreur( %s \\ Loader ) : classe non disponible !\n", Name);
    return false;
}

CItem* Creater(void*, CScriptObject*)
{
    return nullptr;
}

void Destroyer(void*, CScriptObject*) { }

constexpr char kWarp[] = "CWarpItem";
constexpr char kSpw[] = "CSpwItem";
constexpr char kZone[] = "CZoneItem";

} // namespace

void CWarpItem::SetCameraScreen(float left, float right, float top, float bottom)
{
    s_cameraScreen = { left, right, top, bottom };
}

void CWarpItem::SetCameraDeadScreen(float left, float right, float top, float bottom)
{
    s_cameraDeadScreen = { left, right, top, bottom };
}

void CWarpItem::ReleasePanorama() { }

bool CWarpItem::InitLoader()
{
    return CItem::AddLoader(kWarp, Loader<kWarp>, Creater, Destroyer, 32);
}

bool CSpwItem::InitLoader()
{
    return CItem::AddLoader(kSpw, Loader<kSpw>, Creater, Destroyer, 88);
}

bool CZoneItem::InitLoader()
{
    return CItem::AddLoader(kZone, Loader<kZone>, Creater, Destroyer, 148);
}
