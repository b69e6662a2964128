/*
 * Supplies the engine core with the concrete objects, factories and loaders it reaches only
 * through the neighbour table. The long-lived services are static objects here, handed over by
 * address, while the world, print manager and video item are made on demand by small factory
 * functions. GameInstallCoreNeighbours() fills the table and has to run before the core is
 * created. GameWorld() goes the other way and recovers the concrete 3D world from the core.
 */
#include "game/GameServices.h"

#include "core/Core.h"
#include "core/Neighbours.h"
#include "game/DataBase.h"
#include "game/PrintManager.h"
#include "platform/DirectX.h"
#include "scene3d/DbFile.h"
#include "scene3d/World.h"
#include "script/LuaDebugServer.h"
#include "sound/CoreSound.h"
#include "ui/FontManager.h"
#include "ui/SprItem.h"
#include "ui/TgaItem.h"
#include "ui/ViewItem.h"
#include "ui/WidgetTrees.h"
#include "video/VideoItem.h"
#include "warp/SpwItem.h"
#include "warp/WarpItem.h"
#include "warp/ZoneItem.h"

namespace {

// These objects have static storage, so the addresses put in the neighbour table stay good until
// the program's static destruction.
CFontManager g_fonts;
CCoreSprItems g_sprites;
CWidgetTrees g_widgets;
CCoreSoundSystem g_sound;
CCoreWarp g_panorama;
CDataBase g_dataBase;

// Like the two factories below, it returns a fresh object from new and keeps no pointer to it, so
// whoever calls through the table has to release it.
CCoreWorld* NewWorld()
{
    return new C3DWorld;
}

CCorePrintManager* NewPrintManager()
{
    return new CPrintManager;
}

CCoreVideoItem* NewVideoItem()
{
    return new CFullScreenVideo;
}

// A decor's frames: the hierarchy of its ".db" file.
bool LoadDbNodes(const char* name, std::vector<SCoreDbNode>& nodes)
{
    // Nodes are appended after a successful load only: a failed one leaves the list as it was, and
    // entries already in it are kept.
    CDbScene scene;
    if (!LoadDbFile(name, scene))
        return false;
    for (const auto& [key, node] : scene.hierarchy)
        nodes.push_back({ node.name, node.position, node.orientation, node.scale });
    return true;
}

} // namespace

C3DWorld* GameWorld()
{
    CCore* core = CCore::Existing();
    // The cast gives null when the core has no world yet or holds one of another class.
    return core ? dynamic_cast<C3DWorld*>(core->GetWorld()) : nullptr;
}

void GameInstallCoreNeighbours()
{
    SCoreNeighbours neighbours;
    neighbours.fonts = &g_fonts;
    neighbours.sound = &g_sound;
    neighbours.panorama = &g_panorama;
    neighbours.sprites = &g_sprites;
    neighbours.widgets = &g_widgets;
    neighbours.dataBase = &g_dataBase;
    neighbours.newWorld = NewWorld;
    neighbours.newPrintManager = NewPrintManager;
    neighbours.newVideoItem = NewVideoItem;
    // These lines store function addresses; none of the loaders runs here.
    neighbours.registerLoader[CORE_LOADER_WARP] = CWarpItem::InitLoader;
    neighbours.registerLoader[CORE_LOADER_SPW] = CSpwItem::InitLoader;
    neighbours.registerLoader[CORE_LOADER_ZONE] = CZoneItem::InitLoader;
    neighbours.registerLoader[CORE_LOADER_VIEW] = CViewItem::RegisterLoader;
    neighbours.createTgaItem = CTgaItem::CreateForCore;
    neighbours.loadDbNodes = LoadDbNodes;
    CoreSetNeighbours(neighbours);
    // The panorama sprites' tracks come from ".db" files.
    CSpwItem::SetDbLoader(LoadDbAnimations);
    // With DEBUGGER on, the script manager makes the debugger server.
    CLuaDebugServer::Install();
}
