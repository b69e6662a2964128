/*
 * Builds the in-game screen furniture for an 800 x 600 frame, rebuilds its sprites around display
 * changes and draws it. Create runs the base creation first, because the root and script handle
 * come from there, then fills m_tree, makes the sprites kept outside the tree and hands the
 * spells' sprites to their slots. Release empties the sprites but keeps the objects, so Refresh
 * can load them again behind the same pointers. Close detaches the inventory's objects before the
 * widgets go, and resets m_tree last. Most steps test the m_tree pointers, which are null before
 * Create and after Close.
 */
#include "game/interface/MainInterface.h"

#include "core/Core.h"
#include "core/Item.h"
#include "game/interface/InterfaceWidgets.h"
#include "game/interface/TextWidget.h"
#include "gfx2d/Sprite.h"
#include "log/Log.h"
#include "platform/DirectDrawWindow.h"
#include "ui/ButtonItem.h"
#include "ui/LinkTextItem.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"
#include "ui/Widget.h"
#include "warp/SpwItem.h"
#include "warp/ZoneItem.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <strings.h>

namespace {

// The order is the spell index used throughout: it matches the rows of kSpellTexts, the columns of
// slots "Spl1" to "Spl8" and the index FindSpell returns. These names also go into the sprite file
// names, so changing one changes which files are loaded.
const char* const kSpellNames[CMainInterface::kSpells] = { "Oeil", "Vase", "Mouchoir", "Cobra", "Oriflamme",
    "Abeille", "Filet", "Pluie" };

// Each spell's name and description texts.
constexpr int32_t kSpellTexts[CMainInterface::kSpells][2] = { { 1247, 1390 }, { 1246, 1254 }, { 1245, 1253 },
    { 1248, 1391 }, { 1250, 1393 }, { 1249, 1392 }, { 1251, 1394 }, { 1252, 1395 } };

// A spell's five sprites: file and name patterns ("%s" the spell), animation.
struct SSpellSprite {
    // Expanded by WithSpell: "Spr\\J_%s_H.spr" with "Cobra" gives the file J_Cobra_H.spr in the
    // Spr folder.
    const char* file;
    const char* name;
    // Passed unchanged to CSprItem::Create: -1 for the main sprite, 66 for the four states.
    int32_t period;
};
// The rows must stay in the order of ESpellSprite, since CreateSpellSprites uses one index for
// both this table and m_spellSprites. The L2 sprite carries the plain spell name, as the main one
// does, so a lookup by that name matches either; "Cobra_H" or "Cobra_L1" matches no spell.
constexpr SSpellSprite kSpellSprites[CMainInterface::SPELL_SPRITES] = {
    { "Spr\\J_%s.spr", "%s", -1 },
    { "Spr\\J_%s_H.spr", "%s_H", 66 },
    { "Spr\\J_%s_M.spr", "%s_M", 66 },
    { "Spr\\J_%s_L1.spr", "%s_L1", 66 },
    { "Spr\\J_%s_L2.spr", "%s", 66 },
};

// Sprites of the interface's own, outside the tree.
constexpr const char* kGlassCursorFile = "Spr\\C_Loupe.spr";
constexpr const char* kFriezeFile = "Spr\\I_Serpents_02.spr";
constexpr const char* kPlayerLevelFile = "Spr\\I_Jauge_maia_int.spr";
constexpr const char* kEnemyLevelFile = "Spr\\I_Jauge_touy_int.spr";
// Fractions of the 800 x 600 frame: the player's level sits at x 21, the enemy's at x 752, both at
// y 207, just inside the gauge widgets that Create places at x 16 and x 747.
constexpr float kPlayerLevelX = 0.02625f, kEnemyLevelX = 0.94f, kLevelY = 0.345f;

// The frame size given with each sprite and button, against which their positions and sizes are
// expressed.
constexpr uint32_t kReference = 800, kReferenceHeight = 600;
// Black at about half opacity (ARGB), shared by the bands, the description box and the reply list.
constexpr uint32_t kBoxColour = 0x80000000;

// Replaces each "%s" by the spell and copies everything else, a lone '%' included. Reading p[1] at
// the last character meets the terminating zero, so the test stays within the string.
std::string WithSpell(const char* pattern, const char* spell)
{
    std::string out;
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += spell;
            // Steps over the 's'; the loop's own increment then moves on to the next character.
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// A sprite item of the 800 x 600 frame; a file that cannot be read leaves it
// empty (the item says so) and the caller goes on.
void MakeSprite(CSprItem* item, const char* name, const char* file, int32_t period, float x = 0.0f, float y = 0.0f)
{
    // Works on a new item or on one already in use. Refresh relies on the second case: the object
    // stays the same, so the slots and zones that point to it need no update.
    item->Create(name, file, period, x, y, kReference, kReferenceHeight);
}

// The item comes back even when its file could not be read, so callers do not test for null. It
// belongs to the caller until a widget is given it.
CSprItem* NewSprite(const char* name, const char* file, int32_t period, float x = 0.0f, float y = 0.0f)
{
    auto* item = new CSprItem;
    MakeSprite(item, name, file, period, x, y);
    return item;
}

CWidget* NewWidget(const char* name, float x, float y, float w, float h, uint32_t anchor, int32_t caption = -1)
{
    return new CWidget(name, x, y, w, h, anchor, caption, true, false);
}

CContainerWidget* NewContainer(const char* name, float x, float y, float w, float h, uint32_t anchor,
    bool resizable = true)
{
    return new CContainerWidget(name, x, y, w, h, anchor, -1, resizable, false);
}

// "hidden" (not found under the mouse) and "inactive" (not drawn).
void Hide(CWidget* widget, bool inactive)
{
    widget->SetVisible(false);
    if (inactive)
        widget->SetActive(false);
}

} // namespace

CMainInterface::CMainInterface()
    : CInterface(800, 600)
{
}

CMainInterface::~CMainInterface()
{
    // Runs here while this class's members still exist. An earlier Close does no harm: the
    // pointers it left null make this second pass skip the slots and delete nothing.
    CMainInterface::Close();
}

const char* CMainInterface::GetSpellName(int32_t index)
{
    return index >= 0 && index < kSpells ? kSpellNames[index] : nullptr;
}

// Compares whole names without regard to case: "cobra" gives 3, "Cobra_H" gives -1.
int32_t CMainInterface::FindSpell(const char* name)
{
    if (!name)
        return -1;
    for (int32_t i = 0; i < kSpells; ++i)
        if (strcasecmp(kSpellNames[i], name) == 0)
            return i;
    return -1;
}

bool CMainInterface::IsSpellObject(const CItem* item)
{
    return item && FindSpell(item->GetName().c_str()) >= 0;
}

CWidget* CMainInterface::GetToolBar() const
{
    return m_tree.toolBar;
}

CDialogueWidget* CMainInterface::GetDialogueWidget() const
{
    return m_tree.dialogue;
}

CSpellWidget* CMainInterface::GetSpellWidget(int32_t index) const
{
    return index >= 0 && index < kSpells ? m_tree.spells[size_t(index)] : nullptr;
}

CSprItem* CMainInterface::GetSpellSprite(int32_t index, ESpellSprite which) const
{
    // SPELL_SPRITES is the count, not a sprite, so it is refused along with anything beyond it. A
    // valid pair still gives null before the sprites are made.
    if (index < 0 || index >= kSpells || which < SPELL_MAIN || which >= SPELL_SPRITES)
        return nullptr;
    return m_spellSprites[size_t(index)][which];
}

// ---- text index ----------------------------------------------------------------------------------

bool CMainInterface::LoadTextIndex(const char* file)
{
    CCore* core = CCore::Existing();
    if (!core) {
        // Without a core there is no file manager to read through; the table is emptied rather
        // than left with the lines of an earlier load.
        m_textIndex.Clear();
        return false;
    }
    return m_textIndex.Load(core->GetFileManager(), file);
}

// Create ignores the result, so a missing text index leaves lines without text but does not stop
// the interface from being made.
bool CMainInterface::InterfaceInit(CMainInterface* main)
{
    if (!main)
        return false;
    main->m_pending.line = -1;
    // The list's limit equals the number of slots, so an object the list accepts has a slot to go
    // to.
    main->m_maxItems = kSlots;
    return main->LoadTextIndex(kTextIndexFile);
}

// ---- creation -------------------------------------------------------------------------------------

const char* CMainInterface::ToolBarFile() const
{
    // Without a core the software file is chosen. Refresh asks again, which is how the bar changes
    // file when the display mode changes.
    CCore* core = CCore::Existing();
    return core && core->IsHardware() ? "Spr\\I_Ailes.spr" : "Spr\\I_Ailes_soft.spr";
}

void CMainInterface::HideToolBarBelow()
{
    if (!m_tree.toolBar)
        return;
    // Creation gives the bar another anchor. With the relative one, y 1.0 puts its top edge on the
    // bottom edge of the screen, so the whole bar lies below it.
    m_tree.toolBar->SetAnchor(WIDGET_ANCHOR_RELATIVE);
    m_tree.toolBar->SetPosition(0.0f, 1.0f);
    Hide(m_tree.toolBar, true);
}

// Serves both the first creation and a display rebuild: missing items are allocated, existing ones
// are loaded again in place. The slots keep pointers to these items, so they must not be replaced
// by new objects here.
void CMainInterface::CreateSpellSprites()
{
    for (int32_t i = 0; i < kSpells; ++i) {
        for (int32_t s = 0; s < SPELL_SPRITES; ++s) {
            CSprItem*& sprite = m_spellSprites[size_t(i)][size_t(s)];
            if (!sprite)
                sprite = new CSprItem;
            const SSpellSprite& kind = kSpellSprites[s];
            MakeSprite(sprite, WithSpell(kind.name, kSpellNames[i]).c_str(),
                WithSpell(kind.file, kSpellNames[i]).c_str(), kind.period);
            // Set after each load, so the loop, the texts and the owner hold for reloaded sprites
            // as well as new ones.
            sprite->SetLoop(true);
            sprite->SetLocDescr(kSpellTexts[i][0], kSpellTexts[i][1]);
            // The interface's own: the slots, the hand and the zones only show them.
            sprite->SetOwner(this);
        }
    }
}

// These four are not in the widget tree: the interface draws the frieze and levels itself, and
// DeleteOwnSprites frees all four. Existing items are reused.
void CMainInterface::CreateOwnSprites()
{
    if (!m_glassCursor)
        m_glassCursor = new CSprItem;
    MakeSprite(m_glassCursor, "SPRMGlassCursor", kGlassCursorFile, 66);
    m_glassCursor->SetLoop(true);
    if (!m_frieze) {
        m_frieze = new CSprItem;
        m_frieze->SetVisible(false);
    }
    MakeSprite(m_frieze, "SPR_ZZSerpents", kFriezeFile, -1);
    if (!m_playerLevel)
        m_playerLevel = new CSprItem;
    MakeSprite(m_playerLevel, "SPR_JaugePlayerLevel", kPlayerLevelFile, -1, kPlayerLevelX, kLevelY);
    if (!m_enemyLevel)
        m_enemyLevel = new CSprItem;
    MakeSprite(m_enemyLevel, "SPR_JaugeEnemyLevel", kEnemyLevelFile, -1, kEnemyLevelX, kLevelY);
}

bool CMainInterface::Create(const char* scriptFile)
{
    // Must come first: the root and the script handle used below are the base's. On failure
    // nothing of this class has been made.
    if (!CInterface::Create(scriptFile))
        return false;
    InterfaceInit(this);
    // Null when the root is not a container. The tree is then left out, but the interface's own
    // sprites and the spells' sprites are still made and Create succeeds.
    auto* root = dynamic_cast<CContainerWidget*>(m_root);
    auto button = [this](const char* name, const char* file) { return NewButton(name, file); };
    auto widget = [](CWidget* made, CItem* item) {
        made->SetItem(item);
        return made;
    };
    STree& t = m_tree;
    if (root) {
        // The tool bar: the inventory, the scroll buttons, the spell bar and the commands.
        t.toolBar = NewContainer("ToolBar", 0.0f, 0.0f, 1.0f, 0.191f, 11, false);
        // Kept in the tree structure because Release and Refresh handle this sprite by name, to
        // reload it from the file of the new display mode.
        t.toolBarSprite = NewSprite("SPR_ToolBar", ToolBarFile(), 40);
        t.toolBarSprite->SetLoop(false);
        t.toolBar->SetItem(t.toolBarSprite);
        auto* serpents = NewSprite("SPR_SerpentBas", "Spr\\I_Serpents_01.spr", 40);
        serpents->SetLoop(false);
        CWidget* serpentsWidget = widget(NewWidget("SerpentsBas", 0.0f, 0.0f, -1.0f, -1.0f, 1), serpents);
        Hide(serpentsWidget, false);
        t.toolBar->AddChild(serpentsWidget);
        root->AddChild(t.toolBar);

        t.inventory = NewContainer("Inventaire", 0.095f, 0.0f, 0.266f, 1.0f, 0);
        for (int32_t k = 0; k < kSlots; ++k) {
            // Four slots to a row: k = 6 is row 1, column 2, so "Obj7" stands at x 0.5, y 0.539.
            // Rows 2 and 3 start at 0.93 and 1.321, past the two rows in view, and are reached by
            // scrolling.
            const int32_t r = k / 4, c = k % 4;
            const std::string name = "Obj" + std::to_string(k + 1);
            t.slots[size_t(k)] = NewWidget(name.c_str(), 0.25f * float(c), 0.148f + 0.391f * float(r), 0.211f, 0.391f, 0);
            // An empty slot does not answer the mouse, so a drop there arrives as a drop on the
            // inventory, without a slot.
            t.slots[size_t(k)]->SetFoundByItemOnly();
            t.inventory->AddChild(t.slots[size_t(k)]);
        }
        t.toolBar->AddChild(t.inventory);
        // The first member is a reference into m_tree, so the loop below stores each new widget
        // directly in its field.
        const struct {
            CWidget*& widget;
            const char* name;
            float y;
            const char* button;
            const char* file;
        } scrolls[] = { { t.scrollDown, "InvRight", 0.67f, "ButtonInvRight", "Spr\\I_Scroll_Down.SPR" },
            { t.scrollUp, "InvLeft", 0.1826f, "ButtonInvLeft", "Spr\\I_Scroll_Up.SPR" } };
        for (const auto& s : scrolls) {
            CButtonItem* item = button(s.button, s.file);
            // Item and widget both start hidden; RefreshInventoryRows shows a button when there is
            // a row to scroll to.
            item->SetVisible(false);
            s.widget = widget(NewWidget(s.name, 0.365f, s.y, -800.0f, -600.0f, 0), item);
            Hide(s.widget, false);
            t.toolBar->AddChild(s.widget);
        }
        t.spellBar = NewContainer("InventaireMagie", 0.65f, 0.0f, 0.266f, 1.0f, 0);
        // Added empty: its slots need the spells' sprites, which are made further down.
        t.toolBar->AddChild(t.spellBar);

        t.commands = NewContainer("Commandes", 0.0f, 0.0f, 1.0f, 1.0f, 1);
        t.commands->AddChild(widget(NewWidget("Journal", 0.4775f, 0.0869f, 0.04875f, 0.2521f, 0, 4522),
            button("ButtonJournal", "Spr\\I_Journal.SPR")));
        t.commands->AddChild(widget(NewWidget("Quit", 0.4725f, 0.5739f, 0.05625f, 0.3652f, 0, 1322),
            button("ButtonMenu", "Spr\\I_Quitter.SPR")));
        t.baseDocButton = button("ButtonBaseDoc", "Spr\\I_Base_Doc.SPR");
        t.commands->AddChild(widget(NewWidget("BaseDoc", 0.5f, 0.2f, 0.05625f, 0.388f, 0, 173), t.baseDocButton));
        t.glassSprite = NewSprite("SPR_MGlass", "Spr\\I_Loupe.spr", -1);
        t.glassSprite->SetPixelExact(true);
        t.glass = widget(NewWidget("Magnyfing glass", 0.44125f, 0.2f, 0.05625f, 0.388f, 0, 1400), t.glassSprite);
        t.glass->SetDraggable(true);
        t.commands->AddChild(t.glass);
        t.toolBar->AddChild(t.commands);

        // The zoom zone and the object's description.
        t.zoomZoneSprite = NewSprite("SPR_ZoomZone", "Spr\\I_Cercle.spr", -1);
        t.zoomZone = NewContainer("ZoomZone", 0.0f, 0.0f, -800.0f, -600.0f, 4);
        t.zoomZone->SetItem(t.zoomZoneSprite);
        Hide(t.zoomZone, true);
        // A borrowing widget: it lets go of the zoomed object before it is destroyed, so removing
        // the tree does not delete an object of the inventory.
        t.zoom = new CZoomZoneWidget("Zoom", 0.0f, 0.0f, 1.0f, 1.0f, 1, -1, true, false);
        Hide(t.zoom, false);
        t.zoomZone->AddChild(t.zoom);
        root->AddChild(t.zoomZone);

        t.descriptionText = new CTxtItem;
        t.descriptionText->Create("Object description", "", 1, 0xFFD2D2D2, 0.0f, 0.0f, 4, 0, 0.305f, 0.2566f);
        t.descriptionText->SetBackground(true, kBoxColour);
        t.description = widget(NewWidget("Desc", 0.68125f, 0.0183f, 0.305f, 0.2566f, 0), t.descriptionText);
        Hide(t.description, true);
        root->AddChild(t.description);

        // The dialogue and comment areas, the information zone.
        auto* dialogueText = new CLinkTextItem;
        dialogueText->Create("DialogArea", "", 1, 0.0f, 0.0f, 0.95f, 0.25f);
        dialogueText->SetScriptHandle(m_scriptHandle);
        dialogueText->SetNotify(true, this);
        dialogueText->SetVisible(true);
        t.dialogue = new CDialogueWidget("Dialogue", 0.0f, 0.0f, 1.0f, 0.1992f, 11, -1, true, false);
        t.dialogue->SetItem(dialogueText);
        Hide(t.dialogue, true);
        root->AddChild(t.dialogue);

        auto* commentText = new CTxtItem;
        commentText->Create("CommentArea", "", 1, 0xFFC0C0C0, 0.0f, 0.0f, 2, 0, 1.0f, 0.1f);
        t.comment = widget(NewWidget("Commentaire", 0.0f, 0.0f, 1.0f, 0.1f, 15), commentText);
        Hide(t.comment, true);
        root->AddChild(t.comment);

        t.infoZone = new CInfoZoneWidget("InfosZone", 0.0f, 0.0f, 0.10625f, 0.1416f, 14, -1, true, false);
        // Left active on purpose of use: an empty zone already draws nothing, so an object can
        // appear in it without the widget being switched on.
        Hide(t.infoZone, false);
        root->AddChild(t.infoZone);

        // The gauges and the replies.
        t.playerGauge = widget(NewWidget("JaugePlayer", 0.02f, 0.3366f, -1.0f, -1.0f, 0),
            NewSprite("SPR_JaugePlayer", "Spr\\I_Jauge_maia_ext.spr", -1));
        // Inactive until the gauge is displayed; DrawGauge tests this same flag, so the level
        // sprite appears and disappears with its frame.
        Hide(t.playerGauge, true);
        root->AddChild(t.playerGauge);
        t.enemyGauge = widget(NewWidget("JaugeEnnemi", 0.93375f, 0.3366f, -1.0f, -1.0f, 0),
            NewSprite("SPR_JaugeTouy", "Spr\\I_Jauge_touy_ext.spr", -1));
        Hide(t.enemyGauge, true);
        root->AddChild(t.enemyGauge);

        t.replies = new CTextWidget("ZezidaReplies", 0.0f, 0.0f, 1.0f, 0.24f, 11, -1, true, false);
        t.replies->SetTextColour(0xFFFFFFFF);
        if (CTxtItem* text = t.replies->GetTextItem())
            text->SetBackground(true, kBoxColour);
        Hide(t.replies, true);
        root->AddChild(t.replies);
    }
    CreateOwnSprites();
    m_scroll.start = CCore::ClockNow();

    // The spells: their sprites, then their slots on the spell bar.
    CreateSpellSprites();
    // Has to follow CreateSpellSprites, since the slots take the sprite pointers as they are now.
    // The names count from 1 and SpellOfSlot reads the index back from them: k = 5 makes "Spl6"
    // for "Abeille", in row 1, column 1.
    if (t.spellBar) {
        for (int32_t k = 0; k < kSpells; ++k) {
            const int32_t r = k / 4, c = k % 4;
            const std::string name = "Spl" + std::to_string(k + 1);
            auto* spell = new CSpellWidget(name.c_str(), kSpellNames[k], 0.25f * float(c), 0.148f + 0.391f * float(r),
                0.211f, 0.391f, 0, -1, true, false);
            // Slots start unavailable and cannot be dragged until the spell is gained.
            spell->SetAvailable(false);
            spell->SetDraggable(false);
            spell->SetCaptionKey(-1);
            spell->SetItem(m_spellSprites[size_t(k)][SPELL_MAIN]);
            spell->SetDisplaySprites(m_spellSprites[size_t(k)][SPELL_MAIN], m_spellSprites[size_t(k)][SPELL_L1]);
            t.spells[size_t(k)] = spell;
            t.spellBar->AddChild(spell);
        }
    }
    CreateHelpPages();
    // A bar that counts as shown keeps its place; otherwise it waits below the screen for
    // AnimateToolBar or ShowToolBar.
    if (!m_toolBarShown)
        HideToolBarBelow();
    return true;
}

// Uses m_scriptHandle, so it needs the base creation done. Events from the button are notified to
// this interface.
CButtonItem* CMainInterface::NewButton(const char* name, const char* file)
{
    auto* item = new CButtonItem;
    item->Create(name, file, "", 0, 0.0f, 0.0f, 0.0f, kReference, kReferenceHeight, 0.0f, 0);
    item->SetScriptHandle(m_scriptHandle);
    item->SetNotify(true, this);
    return item;
}

// ---- re-creation, release and refresh ---------------------------------------------------------

bool CMainInterface::Recreate()
{
    // The result is only returned at the end: the resets below run even when the base re-creation
    // fails.
    const bool created = CInterface::Recreate();
    m_toolBarShown = false;
    HideToolBarBelow();
    // RestoreScene does nothing unless the scene counts as suspended. Setting the flag first
    // forces the dead screen, sprites and zones back on, whatever state the scene was in.
    m_sceneSuspended = true;
    RestoreScene();
    if (m_tree.infoZone)
        m_tree.infoZone->RequestTransfer(0);
    m_repliesShown = false;
    ClearItems();
    return created;
}

// Each pointer is set to null after its delete, so the method can run again and the accessors do
// not return freed sprites.
void CMainInterface::DeleteOwnSprites()
{
    delete m_frieze;
    m_frieze = nullptr;
    for (auto& spell : m_spellSprites)
        for (CSprItem*& sprite : spell) {
            delete sprite;
            sprite = nullptr;
        }
    delete m_playerLevel;
    delete m_enemyLevel;
    delete m_glassCursor;
    m_playerLevel = m_enemyLevel = m_glassCursor = nullptr;
}

void CMainInterface::Close()
{
    // The objects in the slots are the item list's: they outlive the tree.
    for (CWidget* slot : m_tree.slots)
        if (slot) {
            // A slot destroyed with its object still attached would take the object with it, so
            // this must come before the base Close.
            slot->TakeItem();
            slot->SetItemAlignment(WIDGET_ITEM_DEFAULT);
        }
    m_textIndex.Clear();
    DeleteOwnSprites();
    CInterface::Close();
    // Comes last, once the base has removed the widgets these pointers lead to. The null tests
    // elsewhere depend on it.
    m_tree = STree();
}

// Destroys the sprites' data but keeps the items, so pointers to them stay good until Refresh
// loads them again. The spell slots' own ReleaseItem does nothing, which leaves their sprites to
// this method.
void CMainInterface::ReleaseOwnSprites()
{
    for (auto& spell : m_spellSprites)
        for (CSprItem* sprite : spell)
            if (sprite)
                sprite->Destroy();
    for (CSprItem* sprite : { m_frieze, m_tree.toolBarSprite })
        if (sprite)
            sprite->Destroy();
    if (m_tree.infoZone)
        m_tree.infoZone->ReleaseItem();
    for (CSprItem* sprite : { m_playerLevel, m_enemyLevel, m_glassCursor })
        if (sprite)
            sprite->Destroy();
}

void CMainInterface::Release()
{
    CInterface::Release();
    ReleaseOwnSprites();
}

// Reloads only what already exists, so a refresh before Create or after Close makes no sprites.
// The first spell's main sprite stands for all forty, since they are made and deleted together.
void CMainInterface::Refresh()
{
    CInterface::Refresh();
    // A line spoken or a choice of replies goes on over a display rebuild: the talk
    // is the game's, not the display's.
    if (m_tree.toolBarSprite)
        MakeSprite(m_tree.toolBarSprite, "SPR_ToolBar", ToolBarFile(), 40);
    if (m_frieze)
        MakeSprite(m_frieze, "SPR_ZZSerpents", kFriezeFile, -1);
    // The scene under the interface stays as the bar or a talk left it: suspended
    // or not is the game's, and a rebuild neither leaves nor enters the scene.
    if (m_spellSprites[0][SPELL_MAIN])
        CreateSpellSprites();
    if (m_playerLevel)
        MakeSprite(m_playerLevel, "SPR_JaugePlayerLevel", kPlayerLevelFile, -1, kPlayerLevelX, kLevelY);
    if (m_enemyLevel)
        MakeSprite(m_enemyLevel, "SPR_JaugeEnemyLevel", kEnemyLevelFile, -1, kEnemyLevelX, kLevelY);
    if (m_tree.infoZone)
        m_tree.infoZone->RefreshItem();
    if (m_glassCursor)
        MakeSprite(m_glassCursor, "SPRMGlassCursor", kGlassCursorFile, 66);
    DDSURFACEDESC2 description {};
    // DirectDraw requires the structure's size to be filled in before GetSurfaceDesc is called.
    description.dwSize = sizeof description;
    int32_t buffers = 0;
    // With no primary surface, or when the call fails, the count logged is 0.
    if (g_PrimarySurface && g_PrimarySurface->GetSurfaceDesc(&description) == DD_OK)
        buffers = int32_t(description.dwBackBufferCount);
    Log("Number of buffers %d\n", buffers);
}

// ---- the scene under the interface ----------------------------------------------------------------

void CMainInterface::SuspendScene()
{
    // The test keeps each suspension paired with one restoration: a second SuspendScene before
    // RestoreScene changes nothing.
    if (!m_sceneSuspended) {
        CWarpItem::ClearDeadScreen();
        CSpwItem::EnableSpws(false);
        CZoneItem::EnableZones(0);
    }
    m_sceneSuspended = true;
}

void CMainInterface::RestoreScene()
{
    if (m_sceneSuspended) {
        CWarpItem::RestoreDeadScreen();
        CSpwItem::EnableSpws(true);
        CZoneItem::EnableZones(1);
    }
    m_sceneSuspended = false;
}

// ---- drawing ----------------------------------------------------------------------------------------

void CMainInterface::FillTranslucentRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour)
{
    CTxtItem::DrawTranslucentBox(left, top, right, bottom, colour);
}

void CMainInterface::DrawBand(int32_t top, int32_t bottom)
{
    CCore* core = CCore::Existing();
    if (!core)
        return;
    if (core->IsHardware()) {
        // `bottom` is the last row of the band, while the box takes the row after it: rows 480 to
        // 599 become a box from 480 to 600. The software branch below uses inclusive edges
        // instead, and fills with opaque black because it clears rather than blends.
        FillTranslucentRect(0, top, 800, bottom + 1, kBoxColour);
        return;
    }
    // Only what lies on the back buffer (at 640 x 480 the dialogue band lies below it).
    CDirectDrawSurface* back = core->GetBackBuffer();
    CScreenRect band;
    if (back && back->m_width && back->m_height
        && ClipScreenRect(CScreenRect(0, top, 799, bottom), CScreenRect::Of(*back), &band))
        ClearRect(back, band, CColor::FromValue(0xFF000000));
}

void CMainInterface::DrawGauge(CWidget* gauge, CSprItem* level, int32_t value)
{
    // A gauge that is not displayed, or not made yet, draws no level either.
    if (!gauge || !level || !gauge->IsActive())
        return;
    // The value kept is 100 minus the level given, so the subtraction gets the level back. A level
    // of 67 is kept as 33: 1.8 x 67 = 120.6, cut to 120, gives row 322; levels 0 and 100 give rows
    // 202 and 382.
    if (CSprite* sprite = level->GetSprite()) {
        // Any level the scripts give stays a row of the 32-bit range.
        const double row = 202.0 + std::trunc(1.8 * (100.0 - double(value)));
        // The arithmetic is done in doubles because 100 - value could overflow an int, and the
        // clamp comes before the conversion because converting an out-of-range double is
        // undefined.
        sprite->SetClip(-1, int32_t(std::clamp(row, double(INT32_MIN), double(INT32_MAX))), -1, -1);
    }
    level->Draw();
}

void CMainInterface::Draw()
{
    // While a talk is held under another screen, its areas are put out of play for the length of
    // this drawing.
    WithTalkHeld([this] { DrawShown(); });
}

void CMainInterface::DrawShown()
{
    // The replies of a multiple choice get their band even when subtitles are switched off.
    const bool bands = m_subtitles || m_multipleChoiceOpen;
    // The bands come before the tree so that the text is drawn over them. The 120 rows here and
    // the 60 of the comment band match the heights Create gives the two areas.
    if (bands && m_tree.dialogue && m_tree.dialogue->IsActive())
        DrawBand(480, 599);
    if (bands && m_tree.comment && m_tree.comment->IsActive())
        DrawBand(0, 59);
    // The dragged object is drawn by the interface's own steps, not the base's.
    CWidget* dragged = m_dragged;
    m_dragged = nullptr;
    CInterface::Draw();
    // Put back at once: only the base's drawing must see an empty hand, and the mouse handling
    // still needs the object.
    m_dragged = dragged;
    // Drawn after the tree, so the levels lie over the gauges' outer sprites.
    DrawGauge(m_tree.playerGauge, m_playerLevel, m_playerGauge);
    DrawGauge(m_tree.enemyGauge, m_enemyLevel, m_enemyGauge);
    if (m_magnifyingGlass && m_frieze) {
        // The height is read at each draw, so a frieze reloaded by Refresh is placed by its
        // current size.
        m_frieze->SetPosition(0.5f, m_frieze->GetHeight() / 2.0f);
        m_frieze->Draw();
    }
}
