/*
 * Describes each close-up as constant data and runs them all through one class. A row of kPuzzles
 * ties a module name to its script, picture, sprites, hot areas and three lists of sprite indices.
 * Start builds the items from the row and then, if the row asks for it, runs the script's
 * Initialize; Update and Draw afterwards walk the index lists. All of this relies on m_sprites
 * having the same order as the row's sprites, so a sprite that could not be added still takes up a
 * place. Close and the destructor both end in DestroyItems, which empties that list.
 */
#include "game/puzzles/ZoomPuzzles.h"

#include "core/Core.h"
#include "script/ScriptManager.h"
#include "ui/SprItem.h"
#include "ui/Widget.h"

#include <cstring>

namespace {

using N = EZoomNotify;
using A = EZoomAnim;
// These two only make the rows readable: a plain false in the same column means not pixel-exact,
// or visible from the start.
constexpr bool kExact = true;
constexpr bool kHidden = true;

// ---- MemphisMargelle ----
constexpr SZoomSprite kMargelleSprites[] = {
    { "MargelleCup", "spr\\P_MargelleCup.SPR", 66, N::Notifies, kExact, false, A::StopsAtEndOff },
    { "Water", "spr\\P_MargelleWater.SPR", 66, N::ScriptOnly, false, false, A::Loops },
    { "Papyrus1", "spr\\P_MargellePap1.SPR", 66, N::Notifies, kExact, kHidden, A::StopsAtEnd },
    { "Papyrus2", "spr\\P_MargellePap2.SPR", 66, N::Notifies, kExact, kHidden, A::StopsAtEnd },
    { "Papyrus3", "spr\\P_MargellePap3.SPR", 66, N::Notifies, kExact, kHidden, A::StopsAtEnd },
    { "MargelleHalo", "spr\\P_MargelleHalo.SPR", 66, N::ScriptOnly, false, kHidden, A::Loops },
    { "MargelleMa", "spr\\P_MargelleMa.SPR", 66, N::Notifies, false, false, A::StopsAtEnd },
};
// Sizes scale with the main widget: at 800 by 600, OffrandeZone measures 0.0825 * 800 by 0.11 *
// 600, which is 66 by 66 pixels.
constexpr SZoomWidget kMargelleWidgets[] = {
    { "OffrandeZone", 0.445f, 0.2433f, 0.0825f, 0.11f, 0 },
    { "PapyrusZone", 0.2025f, 0.07f, 0.57f, 0.5066f, 0 },
};
// Cup, Water, Ma, the three papyri, the halo.
constexpr uint8_t kMargelleDraw[] = { 0, 1, 6, 2, 3, 4, 5 };
// Unlike the drawing order, this one updates MargelleMa (6) after the three papyri; the halo (5)
// comes last in both.
constexpr uint8_t kMargelleUpdate[] = { 0, 1, 2, 3, 4, 6, 5 };

// ---- MemphisNiche ----
constexpr SZoomSprite kNicheSprites[] = {
    { "NicheScorpion", "spr\\P_NicheScorpion.SPR", 66, N::Notifies, kExact, false, A::Loops },
    { "NicheInterstice", "spr\\P_NicheInterstice.SPR", 66, N::Notifies, kExact, false, A::StopsAtEnd },
};
// Index lists must match the length of the sprite table they serve. A sprite missing from one is
// not drawn, not updated or not handed to the core for destruction, depending on the list.
constexpr uint8_t kInOrder2[] = { 0, 1 };
// Drawn in this order, the first sprite of the table ends on top: in PaserImothep, SPR_Figurine
// covers SPR_Papier.
constexpr uint8_t kReversed2[] = { 1, 0 };

// ---- PaserImothep ----
constexpr SZoomSprite kImothepSprites[] = {
    { "SPR_Figurine", "spr\\SIP1010010.SPR", 66, N::Notifies, kExact, false, A::StopsAtEnd },
    { "SPR_Papier", "spr\\EXP1010010.SPR", 66, N::Notifies, kExact, kHidden, A::Loops },
};

// ---- CarriereFoyer ----
constexpr SZoomSprite kFoyerSprites[] = {
    { "P_fumee", "spr\\P_fumee.spr", 66, N::Notifies, kExact, false, A::Loops },
    { "P_natte", "spr\\P_natte.spr", 66, N::Notifies, kExact, kHidden, A::StopsAtEnd },
    { "P_couteau_etrange", "spr\\P_couteau_etrange.spr", kZoomStill, N::Notifies, kExact, kHidden, A::Loops },
};
constexpr SZoomWidget kFoyerWidgets[] = {
    { "P_foyer", 0.0f, 0.4f, 0.35f, 0.3f, 2 },
};
constexpr uint8_t kInOrder3[] = { 0, 1, 2 };
// CarriereFoyer draws and updates in this order, so P_fumee comes last and lies over the mat and
// the knife, but it destroys in table order. TouyLivreDesRemedes uses it for drawing only.
constexpr uint8_t kReversed3[] = { 2, 1, 0 };

// ---- TouyLivreDesRemedes: drawn as its papyrus order says (order 0 in the row) ----
constexpr SZoomSprite kRemedesSprites[] = {
    { "P_LivreDesRemedesR11", "spr\\P_LivreDesRemedesR11.spr", kZoomStill, N::Notifies, kExact, false,
        A::Loops },
    { "P_LivreDesRemedesR21", "spr\\P_LivreDesRemedesR21.spr", kZoomStill, N::Notifies, kExact, false,
        A::Loops },
    { "P_LivreDesRemedesR31", "spr\\P_LivreDesRemedesR31.spr", kZoomStill, N::Notifies, kExact, false,
        A::Loops },
};

// ---- TouyMastaba ----
constexpr SZoomSprite kMastabaSprites[] = {
    { "SPR_Calame", "spr\\P_Calame.spr", kZoomStill, N::None, kExact, kHidden, A::Loops },
    { "SPR_FormuleModele", "spr\\P_FormuleModele.spr", kZoomStill, N::Notifies, kExact, kHidden, A::Loops },
    { "SPR_PapyrusVierge", "spr\\P_PapyrusVierge.spr", kZoomStill, N::Notifies, kExact, kHidden, A::Loops },
};
// The Calame area is separate from the sprite SPR_Calame, which is hidden at first and, being
// N::None, is never given the script's handle by BuildItems.
constexpr SZoomWidget kMastabaWidgets[] = {
    { "EncreRouge", 0.0f, 0.15f, 0.2f, 0.35f, 8 },
    { "Calame", 0.29f, 0.53f, 0.09f, 0.24f, 0 },
};

// ---- TouyMortier: every ingredient hidden until the script shows it ----
constexpr SZoomSprite kMortierSprites[] = {
    { "P_Mortier", "spr\\P_Mortier.spr", kZoomStill, N::Notifies, kExact, kHidden, A::Loops },
    { "P_Pilon", "spr\\P_Pilon.spr", kZoomStill, N::Notifies, kExact, kHidden, A::Loops },
    { "P_Crottes_ane_sechees", "spr\\P_Crottes_ane_sechees.spr", kZoomStill, N::None, false, kHidden,
        A::Loops },
    { "P_Feuilles_terebinthe", "spr\\P_Feuilles_terebinthe.spr", kZoomStill, N::None, false, kHidden,
        A::Loops },
    { "P_Gomme", "spr\\P_Gomme.spr", kZoomStill, N::None, false, kHidden, A::Loops },
    { "P_Graine_coloquinte", "spr\\P_Graine_coloquinte.spr", kZoomStill, N::None, false, kHidden, A::Loops },
    { "P_Morceau_ceramique", "spr\\P_Morceau_ceramique.spr", kZoomStill, N::None, false, kHidden, A::Loops },
    { "P_Ocre", "spr\\P_Ocre.spr", kZoomStill, N::None, false, kHidden, A::Loops },
    { "P_Potion", "spr\\P_Potion.spr", 66, N::None, false, kHidden, A::Loops },
};
// P_Mortier is drawn first, beneath everything else, and P_Potion last.
constexpr uint8_t kInOrder9[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8 };

// The module names must match those given to the close-up classes exactly: their constructors
// dereference the result of FindZoomPuzzle, which is null for an unknown name. The three index
// lists of a row stand in the order draw, update, destroy.
constexpr SZoomPuzzle kPuzzles[] = {
    // The torch's close-up shows its picture until the module is stopped: its
    // Start does not run the script's Initialize.
    { "TouyTorche", "CPuzzleTouyTorche", "scp\\Maison de Touy\\TouyTorche.scp", "jpg\\TouyTorche.jpg", 0.0f,
        0.0f, 0, 0, {}, {}, {}, {}, {}, false },
    { "PaserImothep", "CPuzzlePaserImothep", "scp\\Maison de Paser\\PaserImothep.scp",
        "jpg\\Zoom Imothep.jpg", 0.0f, 0.0f, 800, 600, kImothepSprites, {}, kReversed2, kReversed2,
        kReversed2, true },
    { "TouyMastaba", "CPuzzleTouyMastaba", "scp\\Assouan-MaisonTouy\\TouyMastaba.scp", "jpg\\ZoomCalame.jpg",
        0.0f, 0.0f, 0, 0, kMastabaSprites, kMastabaWidgets, kInOrder3, kInOrder3, kInOrder3, true },
    { "TouyMortier", "CPuzzleTouyMortier", "scp\\Assouan-MaisonTouy\\TouyMortier.scp", "jpg\\ZoomMortier.jpg",
        0.0f, 0.0f, 0, 0, kMortierSprites, {}, kInOrder9, kInOrder9, kInOrder9, true },
    { "TouyLivreDesRemedes", "CPuzzleTouyLivreDesRemedes", "scp\\Assouan-MaisonTouy\\TouyLivreDesRemedes.scp",
        "jpg\\ZoomLivreDesRemedes.jpg", 0.0f, 0.0f, 0, 0, kRemedesSprites, {}, kReversed3, kInOrder3,
        kInOrder3, true },
    { "CarriereFoyer", "CPuzzleCarriereFoyer", "scp\\Assouan-Carriere\\CarriereFoyer.scp", "jpg\\ZoomFeu.jpg",
        0.0f, 0.0f, 0, 0, kFoyerSprites, kFoyerWidgets, kReversed3, kReversed3, kInOrder3, true },
    { "MemphisNiche", "CPuzzleMemphisNiche", "scp\\Memphis\\Niche.scp", "jpg\\P_NicheFond.jpg", 0.5f, 0.5f,
        800, 600, kNicheSprites, {}, kInOrder2, kInOrder2, kInOrder2, true },
    { "MemphisMargelle", "CPuzzleMemphisMargelle", "scp\\Memphis\\Margelle.scp", "jpg\\P_Margelle_Fond.jpg",
        0.0f, 0.0f, 800, 600, kMargelleSprites, kMargelleWidgets, kMargelleDraw, kMargelleUpdate,
        kMargelleDraw, true },
};

} // namespace

// The table is static, so the rows keep their addresses for the whole run; each close-up holds a
// reference to its own.
std::span<const SZoomPuzzle> ZoomPuzzleTable()
{
    return kPuzzles;
}

// The comparison is case-sensitive, and a null name matches no row because it is tested before
// strcmp.
const SZoomPuzzle* FindZoomPuzzle(const char* module)
{
    for (const SZoomPuzzle& puzzle : kPuzzles)
        if (module && strcmp(puzzle.module, module) == 0)
            return &puzzle;
    return nullptr;
}

// Only remembers the row; no sprite or hot area exists until Start.
CPuzzleZoomTable::CPuzzleZoomTable(const SZoomPuzzle& puzzle)
    : m_puzzle(puzzle)
{
}

// After an earlier Close, DestroyItems finds an empty list and has nothing left to destroy.
CPuzzleZoomTable::~CPuzzleZoomTable()
{
    CPuzzleZoom::Close();
    DestroyItems();
}

bool CPuzzleZoomTable::BuildItems()
{
    // Must come first: the sprites below are given m_scriptHandle. A failure here returns before
    // any item is touched.
    if (!Create(m_puzzle.module, m_puzzle.script, 100.0f))
        return false;
    SetBackground(m_puzzle.picture);
    CCore* core = CCore::Existing();
    // Clears the sprites of a previous Start; otherwise the new ones would be appended after them
    // and the row's indices would point at the old ones.
    DestroyItems();
    for (const SZoomSprite& row : m_puzzle.sprites) {
        // A sprite that cannot be read is kept all the same: it draws nothing and is never hit.
        auto* sprite = new CSprItem;
        sprite->Create(row.name, row.file, row.period, m_puzzle.x, m_puzzle.y, m_puzzle.referenceWidth,
            m_puzzle.referenceHeight);
        // The two tests build up the three cases: None gets neither call, ScriptOnly (Water, for
        // one) gets the handle alone, and Notifies gets both.
        if (row.notify != EZoomNotify::None)
            sprite->SetScriptHandle(m_scriptHandle);
        if (row.notify == EZoomNotify::Notifies)
            sprite->SetNotify(true, nullptr);
        sprite->SetPixelExact(row.pixelExact);
        sprite->SetVisible(!row.hidden);
        // Loops leaves the item's settings alone, and both other kinds turn looping off. Only
        // MargelleCup also starts with its animation disabled.
        if (row.anim != EZoomAnim::Loops)
            sprite->SetLoop(false);
        if (row.anim == EZoomAnim::StopsAtEndOff)
            sprite->EnableAnim(false);
        // Without a core there is no list to own it: Create answered false already.
        if (!core || !core->AddItem(sprite)) {
            // The core's list owns an item once it is added, so a refused one is deleted here. Its
            // null reference is still stored: were it skipped, every later sprite would slide down
            // one index.
            delete sprite;
            sprite = nullptr;
        }
        m_sprites.emplace_back(sprite);
        Watch(sprite);
    }
    // Hot areas need the main widget; without it they are left out and the build still succeeds.
    // DestroyItems does not deal with them.
    if (CContainerWidget* main = GetMainWidget())
        for (const SZoomWidget& row : m_puzzle.widgets)
            main->AddChild(new CWidget(row.name, row.x, row.y, row.w, row.h, row.anchor, -1, true, false));
    return true;
}

bool CPuzzleZoomTable::InitializeScript()
{
    return m_scriptManager && m_scriptManager->InitializeScript(m_scriptHandle);
}

bool CPuzzleZoomTable::Start()
{
    if (!BuildItems())
        return false;
    // The items are built before Initialize runs, so the script can already act on them.
    // TouyTorche skips the script call and answers true once built.
    return !m_puzzle.initializesScript || InitializeScript();
}

CSprItem* CPuzzleZoomTable::GetSprite(size_t index) const
{
    // The reference is read afresh on each call, so an item destroyed in the meantime comes back
    // as null. The cast holds because BuildItems stores nothing but CSprItem objects.
    return index < m_sprites.size() ? static_cast<CSprItem*>(m_sprites[index].Get()) : nullptr;
}

CWidget* CPuzzleZoomTable::GetZoneWidget(const char* name) const
{
    return GetMainWidget() ? GetMainWidget()->FindByName(name) : nullptr;
}

// The script runs last and so sees this frame's sprite states. It may destroy a sprite, which is
// why the loop tests each one again on every frame.
void CPuzzleZoomTable::Update(uint32_t time)
{
    CPuzzleZoom::Update(time);
    for (uint8_t index : m_puzzle.updateOrder)
        if (CSprItem* sprite = GetSprite(index))
            sprite->Update(time);
    if (m_scriptManager)
        m_scriptManager->ScriptUpdate(m_scriptHandle, time);
}

// Takes the order as a parameter, so a derived close-up can draw by a list of its own. Later
// indices cover earlier ones.
void CPuzzleZoomTable::DrawSprites(std::span<const uint8_t> order)
{
    for (uint8_t index : order)
        if (CSprItem* sprite = GetSprite(index))
            sprite->Draw();
}

void CPuzzleZoomTable::Draw()
{
    // The base draws first, so that the sprites lie over what it paints.
    CPuzzleZoom::Draw();
    DrawSprites(m_puzzle.drawOrder);
}

void CPuzzleZoomTable::Close()
{
    CPuzzleZoom::Close();
    DestroyItems();
}

// Works at any stage: before Start the list is empty, and indices beyond its end are skipped.
// Without a core the references are only dropped. Clearing the list at the end makes GetSprite
// answer null and lets BuildItems fill it again from index 0.
void CPuzzleZoomTable::DestroyItems()
{
    CCore* core = CCore::Existing();
    for (uint8_t index : m_puzzle.destroyOrder)
        if (index < m_sprites.size()) {
            // An item the script destroyed already has left its reference null.
            if (core && m_sprites[index])
                core->DestroyItem(m_sprites[index]);
            m_sprites[index].Reset();
        }
    m_sprites.clear();
}
