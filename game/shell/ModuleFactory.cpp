/*
 * Turns a script's module name into a running module: the name is looked up in a fixed-order
 * table, the row's maker builds the object, the object is given the row's name, and the core
 * receives it. The table is the state these functions share. It can change while the program runs,
 * because installing a maker writes into the row itself, and the next start of that name uses the
 * new maker.
 */
#include "game/shell/ModuleFactory.h"

#include "core/Core.h"
#include "core/ScriptObject.h"
#include "game/puzzles/PuzzleCoffret.h"
#include "game/puzzles/PuzzleCrypte.h"
#include "game/puzzles/PuzzleSerpent.h"
#include "game/puzzles/PuzzleTouyLivreDesRemedes.h"
#include "game/screens/BaseDoc.h"
#include "game/screens/Credits.h"
#include "game/screens/Journal.h"
#include "game/screens/LoadScreen.h"
#include "game/screens/MediaViewer.h"
#include "game/screens/Menus.h"
#include "game/screens/Profiles.h"
#include "log/Log.h"

#include <cstring>
#include <strings.h>

namespace {

// Not const, because GameSetModuleMaker replaces makers in place. The five Bonus rows share one
// maker and differ only in the interface script passed to it.
SModuleRow g_rows[] = {
    { "Coffret", "CPuzzleCoffret", nullptr, MakePuzzleCoffret },
    { "Serpent", "CPuzzleSerpent", nullptr, MakePuzzleSerpent },
    { "Crypte", "CPuzzleCrypte", nullptr, MakePuzzleCrypte },
    { "BaseDoc", "CBaseDoc", nullptr, CBaseDoc::Make },
    { "Charger", "CLoadScreen", nullptr, CLoadScreen::Make },
    { "TouyTorche", "CPuzzleTouyTorche", nullptr, MakeZoomPuzzle<CPuzzleTouyTorche> },
    { "PaserImothep", "CPuzzlePaserImothep", nullptr, MakeZoomPuzzle<CPuzzlePaserImothep> },
    { "TouyMastaba", "CPuzzleTouyMastaba", nullptr, MakeZoomPuzzle<CPuzzleTouyMastaba> },
    { "TouyMortier", "CPuzzleTouyMortier", nullptr, MakeZoomPuzzle<CPuzzleTouyMortier> },
    { "TouyLivreDesRemedes", "CPuzzleTouyLivreDesRemedes", nullptr, MakeZoomPuzzle<CPuzzleTouyLivreDesRemedes> },
    { "CarriereFoyer", "CPuzzleCarriereFoyer", nullptr, MakeZoomPuzzle<CPuzzleCarriereFoyer> },
    { "MemphisNiche", "CPuzzleMemphisNiche", nullptr, MakeZoomPuzzle<CPuzzleMemphisNiche> },
    { "MemphisMargelle", "CPuzzleMemphisMargelle", nullptr, MakeZoomPuzzle<CPuzzleMemphisMargelle> },
    { "Profiles", "CProfiles", nullptr, CProfiles::Make },
    { "Menus", "CMenus", nullptr, CMenus::Make },
    { "Journal", "CJournal", nullptr, CJournal::Make },
    { "Credits", "CPuzzleCredits", nullptr, CPuzzleCredits::Make },
    { "BonusDesigns", "CMediaViewer", "scp\\BonusDesignsInterface.scp", CMediaViewer::Make },
    { "BonusCharacters", "CMediaViewer", "scp\\BonusCharactersInterface.scp", CMediaViewer::Make },
    { "BonusLocations", "CMediaViewer", "scp\\BonusLocationsInterface.scp", CMediaViewer::Make },
    { "BonusCinematics", "CMediaViewer", "scp\\BonusCinematicsInterface.scp", CMediaViewer::Make },
    { "BonusMusics", "CMediaViewer", "scp\\BonusMusicsInterface.scp", CMediaViewer::Make },
};

} // namespace

const SModuleRow* GameModuleRows(size_t* count)
{
    // The count is optional. The returned pointer is the live table, so a caller sees makers
    // installed later.
    if (count)
        *count = sizeof g_rows / sizeof g_rows[0];
    return g_rows;
}

const SModuleRow* GameFindModule(const char* name)
{
    if (!name)
        return nullptr;
    for (const SModuleRow& row : g_rows)
        if (strcasecmp(row.name, name) == 0)
            return &row;
    return nullptr;
}

bool GameStartModule(CCore* core, const char* name)
{
    const SModuleRow* row = GameFindModule(name);
    // A null core is refused before the maker runs, so no module is built that could not be
    // posted. A null name ends here too, since the lookup finds no row for it.
    if (!row || !core)
        return false;
    if (!row->maker) {
        Log("Erreur( CGameCore \\ StartPuzzle ) : le module %s (%s) n'existe pas encore !\n", row->name,
            row->className);
        return false;
    }
    CScriptObject* module = row->maker(row->interfaceScript);
    if (!module)
        return false;
    // The name comes from the row, not the caller: a script asking for "journal" gets a module
    // named "Journal".
    module->SetModuleName(row->name);
    return core->PostStartPuzzle(module);
}

ModuleMaker GameSetModuleMaker(const char* name, ModuleMaker maker)
{
    // Unlike GameFindModule, this comparison respects case, so "journal" leaves the Journal row as
    // it was.
    for (SModuleRow& row : g_rows)
        if (name && strcmp(row.name, name) == 0) {
            ModuleMaker previous = row.maker;
            row.maker = maker;
            return previous;
        }
    return nullptr;
}
