#include "game/GameServices.h"

#include "core/Neighbours.h"
#include "game/DataBase.h"
#include "game/PrintManager.h"
#include "scene3d/World.h"
#include "sound/CoreSound.h"
#include "ui/CoreFonts.h"
#include "ui/ViewItem.h"
#include "warp/WarpItem.h"

namespace {

CCoreFontManager g_fonts;
CCoreSoundSystem g_sound;
CCoreWarp g_panorama;
CDataBase g_dataBase;

CCoreWorld* NewWorld()
{
    return new C3DWorld;
}

CCorePrintManager* NewPrintManager()
{
    return new CPrintManager;
}

} // namespace

void GameInstallCoreNeighbours()
{
    SCoreNeighbours neighbours;
    neighbours.fonts = &g_fonts;
    neighbours.sound = &g_sound;
    neighbours.panorama = &g_panorama;
    neighbours.dataBase = &g_dataBase;
    neighbours.newWorld = NewWorld;
    neighbours.newPrintManager = NewPrintManager;
    neighbours.registerLoader[CORE_LOADER_WARP] = CWarpItem::InitLoader;
    neighbours.registerLoader[CORE_LOADER_SPW] = CSpwItem::InitLoader;
    neighbours.registerLoader[CORE_LOADER_ZONE] = CZoneItem::InitLoader;
    neighbours.registerLoader[CORE_LOADER_VIEW] = CViewItem::InitLoader;
    CoreSetNeighbours(neighbours);
}
