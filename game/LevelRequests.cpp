/*
 * Passes level changes on to the core, and puts a dragged spell object back once a level load has
 * been accepted.
 */
#include "game/LevelRequests.h"

#include "core/Core.h"
#include "core/Interface.h"
#include "game/interface/MainInterface.h"

int RequestLevelLoad(const char* file)
{
    CCore* core = CCore::Existing();
    // The drag is undone only after the core takes the request, so a refused load leaves the
    // object in the player's hand.
    if (!core || !core->PostLoadLevel(file))
        return -1;
    if (CInterface* screen = core->GetCurInterface()) {
        CItem* dragged = screen->GetDraggedItem();
        // A spell's object cannot travel to another level.
        if (dragged && CMainInterface::IsSpellObject(dragged))
            screen->UndoDrag();
    }
    return 0;
}

int RequestLevelState(const char* level, const char* decor, const char* scene, const char* view)
{
    CCore* core = CCore::Existing();
    if (!core)
        return 0;
    core->SetStateLevel(level, decor, scene, view);
    return 0;
}
