/*
 * Shows the serpent puzzle and turns mouse input into moves: sprites, buttons, help and tips pages
 * are built once, and the rules and the board come from m_module. Two grids of cell widgets lie
 * over each other, one for the pieces and one for the spell marks. A press changes the board at
 * once and requests an animation; the picture follows only when that animation has run out and
 * Update rebuilds it. The widgets in the grids borrow sprites that this class owns, so Close has
 * to empty the grids before it deletes the sprites.
 */
#include "game/puzzles/PuzzleSerpentInterface.h"

#include "core/Core.h"
#include "core/Neighbours.h"
#include "game/interface/TextWidget.h"
#include "game/puzzles/PuzzleSerpent.h"
#include "game/puzzles/PuzzleSound.h"
#include "log/Log.h"
#include "platform/Keys.h"
#include "script/ScriptGlobals.h"
#include "script/ScriptManager.h"
#include "ui/ButtonItem.h"
#include "ui/JpegItem.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"
#include "ui/Widget.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Frame period of the animated sprites; -1 keeps a sprite still.
constexpr int32_t kAnimated = 66;
constexpr int32_t kStill = -1;
// The board on the screen, in screen fractions, and one cell's step.
constexpr float kBoardX = 0.16625f;
// The highlight is placed by the cell steps, while the grid widgets divide the board's size by its
// width. Both agree for six columns, as 6 * 0.115 = 0.69, so these constants have to change
// together.
constexpr float kBoardY = 0.19f;
constexpr float kBoardW = 0.69f;
constexpr float kBoardH = 0.613f;
constexpr float kCellW = 0.115f;
constexpr float kCellH = 0.153f;
// The cursor shown where no move is possible.
constexpr int32_t kNoMoveCursor = 14;
constexpr int32_t kLineSerpentHit = 1462;
constexpr uint32_t kBlack = 0xFF000000u;
// Key ids of alt and F7, held together to solve the puzzle.
constexpr uint32_t kKeyAlt = 122;
constexpr uint32_t kKeyF7 = 65;

struct SButtonRow {
    const char* item;
    const char* sprite;
    const char* widget;
    float x, y;
    uint32_t anchor;
    int32_t caption;
};

// Each row becomes a button inside a widget. ShowButtons finds these widgets again by the widget
// name, and ShowBoard repeats the same names in its own list, so a renamed row has to be changed
// there too.
constexpr SButtonRow kScreenButtons[] = {
    { "Exit", "Spr\\I_PS_Quitter.SPR", "Exit", 0.92625f, 0.905f, 0, 1307 },
    { "Help", "Spr\\I_PS_Aide.SPR", "Aide", 0.92625f, 0.02f, 0, 1304 },
    { "Restart", "Spr\\I_PS_Restart.SPR", "Restart", 0.92625f, 0.115f, 0, 4525 },
};

// The rows are directions in the order of kHeadLetters, the columns are variants: 0 is the normal
// head, 1 the head casting a spell and 2 the head flashing when it is hit.
const char* const kHeadNames[4][3] = {
    { "SHeadN01", "SHeadN02", "SHeadN03" },
    { "SHeadS01", "SHeadS02", "SHeadS03" },
    { "SHeadE_01", "SHeadE_02", "SHeadE_03" },
    { "SHeadO01", "SHeadO02", "SHeadO03" },
};
const char kHeadLetters[] = "NSEO";
const char* const kTailNames[4] = { "SBottomN", "SBottomS", "SBottomE", "SBottomO" };
// Names and files run in parallel and are indexed by the body shape, so both must keep the same
// order.
const char* const kBodyNames[6] = { "SBodyH", "SBodyV", "SBodyES", "SBodySO", "SBodyON", "SBodyNE" };
const char* const kBodyFiles[6] = { "Spr\\P_Serpent_H.spr", "Spr\\P_Serpent_V.spr", "Spr\\P_Serpent_C_ES.spr",
    "Spr\\P_Serpent_C_SO.spr", "Spr\\P_Serpent_C_ON.spr", "Spr\\P_Serpent_C_NE.spr" };

// The caller owns the result and gets a sprite even when the file fails to load. That is why
// Create can call SetLoop on the new Maia sprites without testing them.
CSprItem* NewSprite(const void* owner, const char* name, const char* file, int32_t period)
{
    // A file that cannot be read leaves the sprite empty (its own line says so): it draws nothing.
    auto* sprite = new CSprItem;
    sprite->Create(name, file, period, 0.0f, 0.0f, 640, 480);
    sprite->SetOwner(owner);
    return sprite;
}

// The frame `frame` when the sprite has that many frames.
void SetFrameIfAny(CSprItem* sprite, int32_t frame)
{
    if (sprite && frame < sprite->GetFrameCount())
        sprite->SetFrame(frame);
}

// The item is set only when it differs, because RebuildBoard calls this for the cells on every
// idle frame. The placement is written in either case. A null item empties the widget.
void Show(CWidget* widget, CItem* item, uint32_t placement)
{
    if (!widget)
        return;
    if (widget->GetItem() != item)
        widget->SetItem(item);
    widget->SetItemAlignment(placement);
}

// Gives null for a missing widget, an empty one, or one whose item is not a sprite, so callers
// need a single test.
CSprItem* Shown(CWidget* widget)
{
    return widget ? dynamic_cast<CSprItem*>(widget->GetItem()) : nullptr;
}

} // namespace

CPuzzleSerpentInterface::CPuzzleSerpentInterface() = default;

// The class name is spelled out because a virtual call in a destructor would not reach a derived
// class anyway. Close nulls the pointers it frees here, so an earlier Close leaves nothing for
// this one to delete twice.
CPuzzleSerpentInterface::~CPuzzleSerpentInterface()
{
    CPuzzleSerpentInterface::Close();
}

// Visits the sprites that the grids borrow, including null entries, so the work passed in must
// accept null. The cursors and the highlight are not part of it; Close deletes those separately.
template <class Work> void CPuzzleSerpentInterface::ForEachOwnSprite(Work work)
{
    for (CSprItem* sprite : m_cells)
        work(sprite);
    for (CSprItem* sprite : m_maia)
        work(sprite);
    for (CSprItem* sprite : m_heads)
        work(sprite);
    for (CSprItem* sprite : m_tails)
        work(sprite);
    for (CSprItem* sprite : m_bodies)
        work(sprite);
}

// ---- creation ------------------------------------------------------------------------------

bool CPuzzleSerpentInterface::Create(const char* scriptFile)
{
    if (!CInterface::Create(scriptFile))
        return false;
    auto* root = dynamic_cast<CContainerWidget*>(m_root);
    // RebuildBoard indexes m_cells with y * m_width + x, so a board with more cells than that
    // array would read past its end. The width and height must already be set when this test runs.
    if (!root || m_width <= 0 || m_height <= 0 || m_width * m_height > int32_t(m_cells.size())) {
        Log("Erreur ( CPuzzleSerpentInterface \\ Create ) : ecran ou plateau (%d x %d) inutilisable !", m_width,
            m_height);
        return false;
    }
    CCore* core = CCore::Existing();
    auto* background = new CJpegItem;
    if (background->Create(
            "FondPuzzleSerpent", "Jpg\\P_Fond_Serpent.jpg", core ? core->GetDirectDrawWindow() : nullptr, 0.0f, 0.0f))
        Show(root, background, WIDGET_ITEM_DEFAULT);
    else
        delete background;

    for (const SButtonRow& row : kScreenButtons) {
        auto* item = new CButtonItem;
        if (item->Create(row.item, row.sprite, "", 1, 0.0f, 0.0f, 0.0f, 800, 600, 0.0f, 3)) {
            item->SetScriptHandle(m_scriptHandle);
            item->SetNotify(true, this);
        } else {
            delete item;
            item = nullptr;
        }
        auto* widget = new CWidget(row.widget, row.x, row.y, -1.0f, -1.0f, row.anchor, row.caption, true, false);
        widget->SetItem(item);
        root->AddChild(widget);
    }

    m_boardSpells = new CContainerWidget("BoardSpells", kBoardX, kBoardY, kBoardW, kBoardH, 0, -1, true, false);
    m_boardStates = new CContainerWidget("BoardStates", kBoardX, kBoardY, kBoardW, kBoardH, 0, -1, true, false);
    root->AddChild(m_boardSpells);
    root->AddChild(m_boardStates);

    m_cursors[CURSOR_GO] = NewSprite(this, "Go", "Spr\\C_goto.spr", kAnimated);
    m_cursors[CURSOR_SPELL] = NewSprite(this, "Spell", "Spr\\C_sceptre.spr", kAnimated);
    m_cursors[CURSOR_BOTH] = NewSprite(this, "Both", "Spr\\C_gospell.spr", kAnimated);
    m_highlight = NewSprite(this, "Highlight", "Spr\\P_Case_Select.spr", kStill);
    for (size_t i = 0; i < m_cells.size(); ++i) {
        char name[32], file[32];
        // The pictures are named for rows of six columns: i = 7 gives row 2 and column B, so
        // P_case2B.spr. RebuildBoard reads the same array with m_width as the row length.
        const int row = int(i / 6 + 1);
        const char column = char('A' + i % 6);
        std::snprintf(name, sizeof name, "Case%d%c.spr", row, column);
        std::snprintf(file, sizeof file, "SPR\\P_case%d%c.spr", row, column);
        m_cells[i] = NewSprite(this, name, file, kStill);
    }
    m_maia[MAIA_STANDING] = NewSprite(this, "MSB", "Spr\\P_Maia_sb.spr", kAnimated);
    m_maia[MAIA_CASTING] = NewSprite(this, "MSpell", "Spr\\P_Maia_spell.spr", kAnimated);
    m_maia[MAIA_HIT] = NewSprite(this, "MHit", "Spr\\P_Maia_hit.spr", kAnimated);
    // Casting and being hit play once and stop, while the standing sprite keeps its default
    // looping.
    m_maia[MAIA_CASTING]->SetLoop(false);
    m_maia[MAIA_HIT]->SetLoop(false);
    m_currentMaia = m_maia[MAIA_STANDING];
    for (int32_t d = 0; d < 4; ++d)
        for (int32_t v = 0; v < 3; ++v) {
            char file[40];
            // The letter and the variant make the file name, and d * 3 + v the slot: d = 2 and v =
            // 1 load P_Serpent_T_E_02.spr into slot 7.
            std::snprintf(file, sizeof file, "Spr\\P_Serpent_T_%c_%02d.spr", kHeadLetters[d], v + 1);
            m_heads[size_t(d * 3 + v)] = NewSprite(this, kHeadNames[d][v], file, kAnimated);
        }
    for (int32_t d = 0; d < 4; ++d) {
        char file[40];
        std::snprintf(file, sizeof file, "Spr\\P_Serpent_Q_%c.spr", kHeadLetters[d]);
        m_tails[size_t(d)] = NewSprite(this, kTailNames[d], file, kStill);
    }
    // Each body shape exists three times, so that several segments of one shape can be on the
    // board with a frame of their own. SelectSegmentSprite hands the copies out in turn.
    for (int32_t copy = 0; copy < 3; ++copy)
        for (int32_t shape = 0; shape < BODY_SHAPES; ++shape)
            m_bodies[size_t(copy * BODY_SHAPES + shape)] = NewSprite(this, kBodyNames[shape], kBodyFiles[shape], kStill);

    for (CContainerWidget* board : { m_boardStates, m_boardSpells })
        for (int32_t y = 0; y < m_height; ++y)
            for (int32_t x = 0; x < m_width; ++x) {
                char name[32];
                // Both grids use the same names, and ReadCell turns them back into coordinates, so
                // an event from either grid leads to the same cell. The format here and the one in
                // ReadCell must stay equal.
                std::snprintf(name, sizeof name, "@%d_%d", x, y);
                // Cells are added row by row and nothing else goes into these containers, because
                // CellWidget computes a child's index from x and y.
                board->AddChild(new CWidget(name, float(x) / float(m_width), float(y) / float(m_height),
                    1.0f / float(m_width), 1.0f / float(m_height), 0, -1, true, false));
            }

    BuildHelpPages();
    BuildTipsPages();

    // The tips open by themselves only on the first visit.
    bool firstTime = false;
    // Only a global that exists, is a number and equals 0 counts as a first visit. Without a
    // script manager, or with a value of another type, the tips stay closed.
    if (CScriptManager* scripts = core ? core->GetScriptManager() : nullptr) {
        DWORD type = SCRIPT_VALUE_NIL;
        ScriptValue value {};
        firstTime = scripts->GetValueWithName("bPuzzleSerpentFirstTime", &type, &value)
            && type == SCRIPT_VALUE_NUMBER && value.number == 0.0f;
    }
    // Must come after BuildTipsPages, since ShowTips does nothing without the container. The
    // closing command is sent as well, because it also puts the paging arrows and the screen
    // buttons in their closed state.
    SendCommand("ShowTips", firstTime ? "1" : "0");
    return true;
}

namespace {

CWidget* AddButton(CContainerWidget* parent, const char* item, const char* sprite, const char* widget, float x,
    float y, uint32_t anchor, int32_t caption, uint32_t scriptHandle, CScriptObject* notified)
{
    auto* button = new CButtonItem;
    if (button->Create(item, sprite, "", 1, 0.0f, 0.0f, 0.0f, 800, 600, 0.0f, 3)) {
        button->SetScriptHandle(scriptHandle);
        button->SetNotify(true, notified);
    } else {
        delete button;
        button = nullptr;
    }
    // The holder is added even when the button failed to load. The tips code finds its arrows by
    // child index, and a skipped holder would shift every child after it.
    auto* holder = new CWidget(widget, x, y, -1.0f, -1.0f, anchor, caption, true, false);
    holder->SetItem(button);
    parent->AddChild(holder);
    return holder;
}

// A still sprite as a widget's own item.
void SetSpriteItem(CWidget* widget, const char* name, const char* file, uint32_t placement)
{
    auto* sprite = new CSprItem;
    sprite->Create(name, file, kStill, 0.0f, 0.0f, 800, 600);
    widget->SetItem(sprite);
    widget->SetItemAlignment(placement);
}

CTextWidget* AddTextWidget(CContainerWidget* parent, const char* name, float x, float y, float w, float h,
    uint32_t anchor, std::initializer_list<int32_t> texts)
{
    auto* widget = new CTextWidget(name, x, y, w, h, anchor, -1, true, false);
    bool first = true;
    for (int32_t id : texts) {
        // The flag is false for the first text and true for the following ones, so the later ids
        // are added to the first instead of being treated as a new start.
        widget->AddText(id, !first);
        first = false;
    }
    parent->AddChild(widget);
    return widget;
}

struct STextPicture {
    const char* name;
    float h;
    int32_t text;
    const char* picture;
};

void AddTextPicture(CContainerWidget* page, const STextPicture& row)
{
    auto* widget = new CTextPictureWidget(row.name, 0.0f, 0.0f, 0.95f, row.h, 0, -1, true, false);
    CTextWidget* text = widget->GetTextWidget();
    text->AddText(row.text, false);
    // The text widget takes the size of its text, so the text has to be added before it can be
    // measured. Without a text item the widget keeps the size it had.
    if (CTxtItem* item = text->GetTextItem())
        text->SetSize(item->GetWidth(), item->GetHeight());
    widget->SetLayout(0);
    widget->SetPicture(row.picture);
    page->AddChild(widget);
}

CContainerWidget* AddPage(CContainerWidget* help, const char* name, float h)
{
    auto* page = new CContainerWidget(name, 0.0f, 0.0f, 0.95f, h, 1, -1, true, false);
    help->AddChild(page);
    return page;
}

} // namespace

// Builds the container first, then the paging buttons, then the pages, and stores each page in
// m_helpPages in reading order. ShowHelp and PageHelp use only that array, so a page's position in
// it decides when it is shown.
void CPuzzleSerpentInterface::BuildHelpPages()
{
    auto* root = static_cast<CContainerWidget*>(m_root);
    m_help = new CContainerWidget("Help", 0.0f, 0.0f, -1.0f, -1.0f, 1, -1, true, false);
    SetSpriteItem(m_help, "SprHelp", "Spr\\P_PS_fond_aide.spr", WIDGET_ITEM_DEFAULT);
    root->AddChild(m_help);
    m_helpNext = AddButton(m_help, "BtnNext", "Spr\\P_PS_curseurD.spr", "H_Next", 0.9103f, 0.9477f, 0, 1317,
        m_scriptHandle, this);
    m_helpPrevious = AddButton(m_help, "BtnPrevious", "Spr\\P_PS_curseurG.spr", "H_Previous", 0.0338f, 0.9477f, 0,
        1318, m_scriptHandle, this);
    m_helpClose = AddButton(
        m_help, "SprClose", "Spr\\P_PS_Quitter.SPR", "H_Close", 0.0f, 0.9477f, 2, 1307, m_scriptHandle, this);

    CContainerWidget* page = AddPage(m_help, "H_Page1", 0.8f);
    AddTextWidget(page, "TextPage1", 0.0f, 0.0f, 0.95f, 0.95f, 1, { 4572, 4573, 4574, 4575, 4576 });
    m_helpPages[0] = page;

    page = AddPage(m_help, "H_Page1Bis", 0.85f);
    SetSpriteItem(page, "SprFondHelp1Bis", "Spr\\P_PS_image_maia_serpent.SPR", WIDGET_ITEM_BOTTOM);
    AddTextWidget(page, "TextPage1Bis", 0.0f, 0.15f, 0.95f, 0.24f, 0, { 4577 });
    m_helpPages[1] = page;

    // Pages 2 and 3: three texts beside their pictures, one under the other.
    const struct {
        const char* name;
        STextPicture rows[3];
    } picturePages[] = {
        { "H_Page2",
            { { "TAP1", 0.12f, 4578, "jpg\\I_ps_aide_curseur_deplacement.jpg" },
                { "TAP2", 0.3f, 4579, "jpg\\I_ps_aide_maia_deplacement.jpg" },
                { "TAP3", 0.3f, 4580, "jpg\\I_ps_aide_serpent_deplacement.jpg" } } },
        { "H_Page3",
            { { "TAP1", 0.12f, 4581, "jpg\\I_ps_aide_curseur_sort.jpg" },
                { "TAP2", 0.3f, 4582, "jpg\\I_ps_aide_maia_sort.jpg" },
                { "TAP3", 0.3f, 4583, "jpg\\I_ps_aide_serpent_sort.jpg" } } },
    };
    for (size_t i = 0; i < 2; ++i) {
        page = AddPage(m_help, picturePages[i].name, 0.85f);
        for (const STextPicture& row : picturePages[i].rows)
            AddTextPicture(page, row);
        // The rows were all created at 0, 0; this layout stacks them, so it is set after the last
        // row has been added.
        page->SetLayout(3);
        m_helpPages[2 + i] = page;
    }

    page = AddPage(m_help, "H_Page4", 0.85f);
    AddTextWidget(page, "TextPage4", 0.0f, 0.0f, 0.95f, 0.2f, 0, { 4584 });
    AddTextPicture(page, { "TAP1", 0.13f, 4585, "jpg\\I_ps_aide_case_bleu.jpg" });
    AddTextPicture(page, { "TAP2", 0.13f, 4586, "jpg\\I_ps_aide_case_rouge.jpg" });
    AddTextWidget(page, "TextPage41", 0.0f, 0.0f, 0.95f, 0.2f, 0, { 4587 });
    AddTextPicture(page, { "TAP3", 0.13f, 4588, "jpg\\I_ps_aide_case_orange.jpg" });
    page->SetLayout(3);
    m_helpPages[4] = page;

    page = AddPage(m_help, "H_Page4", 0.85f);
    SetSpriteItem(page, "SprFondHelp4", "Spr\\P_PS_image_maia_serpent.SPR", WIDGET_ITEM_BOTTOM);
    AddTextWidget(page, "TextPage4", 0.0f, 0.0f, 0.95f, 0.1f, 0, { 4589 });
    AddTextWidget(page, "TextPage41", 0.0f, 0.11f, 0.95f, 0.5f, 0, { 4590 });
    m_helpPages[5] = page;

    m_help->SetActive(false);
    for (CWidget* helpPage : m_helpPages)
        helpPage->SetVisible(false);
}

void CPuzzleSerpentInterface::BuildTipsPages()
{
    auto* root = static_cast<CContainerWidget*>(m_root);
    m_tips = new CContainerWidget("Tips", 0.0f, 0.0f, -1.0f, -1.0f, 1, -1, true, false);
    SetSpriteItem(m_tips, "SprHelp", "Spr\\P_PS_fond_tips.spr", WIDGET_ITEM_DEFAULT);
    root->AddChild(m_tips);
    // The order of these three calls is fixed: ShowTip and PageTips take child 0 as next, child 1
    // as previous, and the tips from child 3 on.
    AddButton(m_tips, "BtnNextTip", "Spr\\P_PS_curseurD.spr", "H_Next", 0.9095f, 0.8967f, 0, 1317, m_scriptHandle,
        this);
    AddButton(m_tips, "BtnPreviousTip", "Spr\\P_PS_curseurG.spr", "H_Previous", 0.02857f, 0.8967f, 0, 1318,
        m_scriptHandle, this);
    AddButton(
        m_tips, "SprCloseTips", "Spr\\P_PS_Quitter.SPR", "H_Close", 0.0f, 0.8967f, 2, 1307, m_scriptHandle, this);
    for (int32_t k = 1; k <= kTips; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "Tip%d", k);
        // Each tip joins two consecutive texts: k = 1 uses 4552 and 4553, k = 2 uses 4554 and
        // 4555.
        AddTextWidget(m_tips, name, 0.0f, 0.0f, 0.95f, 0.5f, 1, { 4550 + 2 * k, 4551 + 2 * k })->SetActive(false);
    }
    m_tips->SetActive(false);
}

// ---- the pages -----------------------------------------------------------------------------

bool CPuzzleSerpentInterface::IsHelpShown() const
{
    return m_help && m_help->IsActive();
}

bool CPuzzleSerpentInterface::IsTipsShown() const
{
    return m_tips && m_tips->IsActive();
}

void CPuzzleSerpentInterface::ShowBoard(bool shown)
{
    // Looked up by name on the root: a container never answers to its own name, so
    // only the three buttons change; the pages are drawn over the board, and the
    // cells take no press while a page is open.
    for (const char* name : { "BoardStates", "BoardSpells", "Exit", "Restart", "Aide" })
        if (CWidget* widget = m_root ? m_root->FindByName(name) : nullptr)
            widget->SetVisible(shown);
}

// Opening returns to the page that was last read, because m_helpPage is not reset. The arrow that
// would lead past the first or last page is hidden.
void CPuzzleSerpentInterface::ShowHelp(bool open)
{
    if (!m_help)
        return;
    m_help->SetActive(open);
    for (int32_t i = 0; i < kHelpPages; ++i)
        m_helpPages[size_t(i)]->SetActive(i == m_helpPage);
    m_helpPrevious->SetVisible(m_helpPage != 0);
    m_helpNext->SetVisible(m_helpPage != kHelpPages - 1);
    ShowBoard(!open);
}

void CPuzzleSerpentInterface::PageHelp(int32_t step)
{
    if (!m_help)
        return;
    m_helpPages[size_t(m_helpPage)]->SetActive(false);
    // The clamp keeps the index inside m_helpPages: a step of -1 on page 0 gives 0 again, and the
    // page just switched off is switched back on below.
    m_helpPage = std::clamp(m_helpPage + step, 0, kHelpPages - 1);
    m_helpPrevious->SetVisible(m_helpPage != 0);
    m_helpNext->SetVisible(m_helpPage != kHelpPages - 1);
    m_helpPages[size_t(m_helpPage)]->SetActive(true);
}

// The tips container's children: next, previous, close, then the five tips.
void CPuzzleSerpentInterface::ShowTip()
{
    const std::vector<CWidget*>& children = m_tips->GetChildren();
    for (int32_t k = 0; k < kTips; ++k)
        children[size_t(3 + k)]->SetActive(false);
    // A negative m_tip opens no tip, and the test keeps it from being used as an index into the
    // arrows. The chosen tip is active only while the container is.
    if (m_tip >= 0)
        children[size_t(3 + m_tip)]->SetActive(IsTipsShown());
    if (IsTipsShown()) {
        children[1]->SetVisible(m_tip != 0);
        children[0]->SetVisible(m_tip != kTips - 1);
    } else {
        children[0]->SetVisible(false);
        children[1]->SetVisible(false);
    }
}

void CPuzzleSerpentInterface::ShowTips(bool open)
{
    if (!m_tips)
        return;
    m_tips->SetActive(open);
    // Must follow the SetActive above, since ShowTip asks IsTipsShown to decide what to turn on.
    ShowTip();
    ShowBoard(!open);
}

void CPuzzleSerpentInterface::PageTips(int32_t step)
{
    if (!m_tips)
        return;
    m_tip = std::clamp(m_tip + step, 0, kTips - 1);
    const std::vector<CWidget*>& children = m_tips->GetChildren();
    for (int32_t k = 0; k < kTips; ++k)
        children[size_t(3 + k)]->SetActive(false);
    children[1]->SetVisible(m_tip != 0);
    children[0]->SetVisible(m_tip != kTips - 1);
    children[size_t(3 + m_tip)]->SetActive(true);
}

// Resets the game and the picture state left by the last one, and opens the tips on the next tip
// in turn.
void CPuzzleSerpentInterface::Restart()
{
    if (m_module)
        m_module->Restart();
    // Unlike PageTips, which stops at the ends, this wraps: after the last tip, kTips - 1, comes
    // tip 0.
    m_tip = m_tip + 1 > kTips - 1 ? 0 : m_tip + 1;
    SendCommand("ShowTips", "1");
    m_currentMaia = m_maia[MAIA_STANDING];
    for (CSprItem* maia : m_maia)
        if (maia)
            maia->SetVisible(true);
    // While the kind stays SERPENT_ANIM_MAIA_LOST, each idle Update hides the Maia sprites again,
    // which would undo the loop above.
    m_animationKind = 0;
    ShowButtons(true);
}

// Commands are matched without regard to case. Unknown ones are ignored, and the result is null
// for every command, so a caller cannot tell whether one was carried out.
const char* CPuzzleSerpentInterface::SendCommand(const char* command, const char* argument)
{
    if (!command)
        return nullptr;
    // Only the first character counts, so a null or empty argument means close. The paging and
    // restart commands ignore it.
    const bool one = argument && argument[0] == '1';
    if (!strcasecmp(command, "ShowHelp"))
        ShowHelp(one);
    else if (!strcasecmp(command, "ShowTips"))
        ShowTips(one);
    else if (!strcasecmp(command, "Restart"))
        Restart();
    else if (!strcasecmp(command, "NextHelpPage"))
        PageHelp(1);
    else if (!strcasecmp(command, "PreviousHelpPage"))
        PageHelp(-1);
    else if (!strcasecmp(command, "NextTipPage"))
        PageTips(1);
    else if (!strcasecmp(command, "PreviousTipPage"))
        PageTips(-1);
    return nullptr;
}

void CPuzzleSerpentInterface::ShowButtons(bool shown)
{
    for (const SButtonRow& row : kScreenButtons)
        if (CWidget* widget = m_root ? m_root->FindByName(row.widget) : nullptr)
            widget->SetVisible(shown);
}

// ---- the board picture ---------------------------------------------------------------------

CWidget* CPuzzleSerpentInterface::CellWidget(CContainerWidget* board, int32_t x, int32_t y) const
{
    if (!board || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return nullptr;
    const std::vector<CWidget*>& cells = board->GetChildren();
    // Row by row, as Create added the cells: on a board six wide, x = 2 and y = 1 give index 8.
    const size_t index = size_t(y) * size_t(m_width) + size_t(x);
    return index < cells.size() ? cells[index] : nullptr;
}

// Looks through the 3 by 3 block around the cell, diagonals and the cell itself included, and
// stops at the first match. Columns are scanned from the left, each from the top. When nothing
// matches, the outputs keep their old values.
bool CPuzzleSerpentInterface::FindNeighbourCell(
    int32_t x, int32_t y, int32_t value, int32_t* outX, int32_t* outY) const
{
    const CSerpentBoard* board = m_module ? m_module->GetBoard() : nullptr;
    if (!board)
        return false;
    for (int32_t dx = -1; dx <= 1; ++dx)
        for (int32_t dy = -1; dy <= 1; ++dy)
            if (board->Contains(x + dx, y + dy) && board->GetCell(x + dx, y + dy) == value) {
                *outX = x + dx;
                *outY = y + dy;
                return true;
            }
    return false;
}

// The serpent's cells carry consecutive numbers that rise from tail to head, so a segment's
// neighbours are the cells with value - 1 and value + 1. A direction or shape follows from where
// those lie. Finding the head also records its place and direction, which Animate needs later.
CSprItem* CPuzzleSerpentInterface::SelectSegmentSprite(int32_t x, int32_t y, int32_t value)
{
    if (!m_module || !m_module->GetBoard())
        return nullptr;
    const int32_t n = m_module->Rules().GetLength();
    // The head holds n + 1 and the numbers run down over the serpent's length. With n = 10 and a
    // length of 4, the segments are 8, 9, 10 and 11, and 10 - 4 + 2 = 8 is the tail.
    const int32_t tail = n - m_module->GetBoard()->m_length + 2;
    int32_t nx = 0, ny = 0;
    if (value == n + 1) {
        m_headX = x;
        m_headY = y;
        if (!FindNeighbourCell(x, y, n, &nx, &ny))
            m_headDirection = HEAD_N;
        else if (nx == x)
            m_headDirection = y >= ny ? HEAD_S : HEAD_N;
        else
            m_headDirection = x <= nx ? HEAD_O : HEAD_E;
        return GetHead(m_headDirection, 0);
    }
    if (value == tail) {
        // The tail takes its direction from the segment in front of it. Without one there is
        // nothing to draw, and the cell is left empty.
        if (!FindNeighbourCell(x, y, value + 1, &nx, &ny))
            return nullptr;
        if (nx == x)
            return GetTail(y >= ny ? HEAD_S : HEAD_N);
        return GetTail(x <= nx ? HEAD_O : HEAD_E);
    }
    int32_t ax = 0, ay = 0, bx = 0, by = 0;
    if (!FindNeighbourCell(x, y, value - 1, &ax, &ay) || !FindNeighbourCell(x, y, value + 1, &bx, &by))
        return nullptr;
    int32_t shape = BODY_H;
    if (ax == x && bx == x) {
        shape = BODY_V;
    } else if (ax != x && bx != x) {
        shape = BODY_H;
    } else {
        // One neighbour shares the column and the other does not, so this is a corner, and it does
        // not matter which of them is nearer the head. A neighbour above and one to the right give
        // BODY_NE.
        const int32_t vy = ax == x ? ay : by;
        const int32_t hx = ax == x ? bx : ax;
        if (vy < y)
            shape = hx > x ? BODY_NE : BODY_ON;
        else
            shape = hx > x ? BODY_ES : BODY_SO;
    }
    int32_t& counter = m_bodyCounters[size_t(shape)];
    CSprItem* sprite = GetBody(shape, counter);
    // Copies 0, 1 and 2 are used in turn. A fourth segment of the same shape gets the first copy
    // again and then shares its frame.
    counter = (counter + 1) % 3;
    return sprite;
}

// Copies the board into both grids and runs on idle frames only. During an animation the cells
// therefore still show the position from before the move, and Animate relies on that.
void CPuzzleSerpentInterface::RebuildBoard()
{
    const CSerpentBoard* board = m_module ? m_module->GetBoard() : nullptr;
    if (!board)
        return;
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x) {
            if (!board->Contains(x, y))
                continue;
            CWidget* state = CellWidget(m_boardStates, x, y);
            const int32_t value = board->GetCell(x, y);
            if (value == 0) {
                Show(state, nullptr, WIDGET_ITEM_DEFAULT);
            } else if (value == 1) {
                // Update advances only the sprite in m_currentMaia, so this goes back to the
                // standing one once a casting or hit animation is over.
                m_currentMaia = m_maia[MAIA_STANDING];
                Show(state, m_currentMaia, WIDGET_ITEM_DEFAULT);
            } else {
                Show(state, SelectSegmentSprite(x, y, value), WIDGET_ITEM_AT_OFFSET);
            }
            CWidget* spell = CellWidget(m_boardSpells, x, y);
            int32_t mark = 0;
            if (!board->GetMark(x, y, &mark)) {
                Show(spell, nullptr, WIDGET_ITEM_DEFAULT);
                continue;
            }
            // Every cell has its own mark sprite, and the owner of the mark picks its frame. A
            // mark with none of the three values leaves the frame as it was.
            CSprItem* sprite = m_cells[size_t(y * m_width + x)];
            if (mark == MARK_SERPENT)
                SetFrameIfAny(sprite, 1);
            else if (mark == MARK_MAIA)
                SetFrameIfAny(sprite, 2);
            else if (mark == MARK_CANCELLED)
                SetFrameIfAny(sprite, 3);
            Show(spell, sprite, WIDGET_ITEM_DEFAULT);
        }
}

void CPuzzleSerpentInterface::PlaceHighlight(int32_t x, int32_t y)
{
    // Cell 2, 1 gives x = 0.16625 + 0.23 - 0.00125 = 0.395 and y = 0.19 + 0.153 - 0.00166 =
    // 0.34134.
    if (m_highlight)
        m_highlight->SetPosition(
            kBoardX + kCellW * float(x) - 0.00125f, kBoardY + kCellH * float(y) - 0.00166f);
}

// ---- the frame -----------------------------------------------------------------------------

void CPuzzleSerpentInterface::RequestAnimation(int32_t kind, int32_t x, int32_t y)
{
    // A running animation is not interrupted, and the new request is dropped. The board itself may
    // already have changed by then, since callers apply the move first.
    if (m_animating)
        return;
    m_animating = true;
    m_animationKind = kind;
    m_animationTimer = 0;
    m_animationX = x;
    m_animationY = y;
}

void CPuzzleSerpentInterface::PlayMoveSound()
{
    const CSerpentBoard* board = m_module ? m_module->GetBoard() : nullptr;
    const char* name = nullptr;
    const char* file = nullptr;
    if (m_animationKind == SERPENT_ANIM_SERPENT_GO) {
        name = "N_DepSerp", file = "wav\\N_DepSerp.wav";
    } else if (m_animationKind == SERPENT_ANIM_MAIA_GO) {
        name = "N_DepMaia", file = "wav\\N_DepMaia.wav";
    } else {
        int32_t mark = 0;
        if (board && board->Contains(m_animationX, m_animationY))
            board->GetMark(m_animationX, m_animationY, &mark);
        // The move has already been applied, so the mark tells how the spell ended. If the cell
        // now carries the caster's own mark, the plain spell sound plays; a cancelled or absent
        // mark gets the other sound.
        const int32_t own = m_animationKind == SERPENT_ANIM_SERPENT_SPELL ? MARK_SERPENT : MARK_MAIA;
        if (mark == own)
            name = "N_Sort", file = "wav\\N_Sort.wav";
        else
            name = "N_SortCont", file = "wav\\N_SortCont.wav";
    }
    PlayPuzzleSound(name, file);
    m_soundStarted = true;
}

void CPuzzleSerpentInterface::Animate(uint32_t time)
{
    (void)time;
    CCore* core = CCore::Existing();
    if (core)
        core->ShowCursor(false);
    m_cursorShown = false;
    // Half of each 200 ms is lit: a timer of 250 leaves 50 and is lit, 350 leaves 150 and is dark.
    const bool lit = m_animationTimer % 200 < 100;
    CWidget* cell = CellWidget(m_boardStates, m_animationX, m_animationY);
    switch (m_animationKind) {
    case SERPENT_ANIM_SERPENT_GO:
    case SERPENT_ANIM_SERPENT_SPELL:
    case SERPENT_ANIM_MAIA_GO:
    case SERPENT_ANIM_MAIA_SPELL: {
        if (m_highlight)
            m_highlight->SetVisible(lit);
        PlaceHighlight(m_animationX, m_animationY);
        if (m_animationKind == SERPENT_ANIM_SERPENT_SPELL) {
            CWidget* head = CellWidget(m_boardStates, m_headX, m_headY);
            CItem* shown = head ? head->GetItem() : nullptr;
            // The head is swapped only while the normal variant is shown. On the next frame the
            // casting variant is there and nothing matches, so the animation is not set back to
            // frame 0 again and again.
            for (int32_t d = 0; d < 4; ++d)
                if (shown && shown == GetHead(d, 0)) {
                    Show(head, GetHead(d, 1), WIDGET_ITEM_AT_OFFSET);
                    SetFrameIfAny(GetHead(d, 1), 0);
                }
        } else if (m_animationKind == SERPENT_ANIM_MAIA_SPELL) {
            const CSerpentBoard* board = m_module ? m_module->GetBoard() : nullptr;
            int32_t mx = 0, my = 0;
            CWidget* maia = board && board->FindCell(1, &mx, &my) ? CellWidget(m_boardStates, mx, my) : nullptr;
            // This test also works only once per spell: after the swap the cell no longer holds
            // the standing sprite, and RestartAnim is not repeated.
            if (maia && maia->GetItem() == m_maia[MAIA_STANDING]) {
                Show(maia, m_maia[MAIA_CASTING], WIDGET_ITEM_DEFAULT);
                m_maia[MAIA_CASTING]->RestartAnim();
            }
        }
        if (!m_soundStarted)
            PlayMoveSound();
        break;
    }
    case SERPENT_ANIM_SERPENT_HIT:
        if (CSprItem* shown = Shown(cell)) {
            // The head flashes by swapping two sprites, while other segments switch between frames
            // 0 and 1 of the same sprite. The head's position is the one recorded at the last
            // rebuild.
            if (m_animationX == m_headX && m_animationY == m_headY) {
                Show(cell, GetHead(m_headDirection, lit ? 2 : 0), WIDGET_ITEM_AT_OFFSET);
            } else {
                if (lit)
                    SetFrameIfAny(shown, 1);
                else
                    shown->SetFrame(0);
                cell->SetItemAlignment(WIDGET_ITEM_AT_OFFSET);
            }
        }
        break;
    case SERPENT_ANIM_MAIA_LOST:
        Show(cell, m_maia[MAIA_HIT], WIDGET_ITEM_DEFAULT);
        m_currentMaia = m_maia[MAIA_HIT];
        break;
    default:
        break;
    }
}

// Picks the cursor for the moves that the rules allow on the hovered cell. The highlight follows
// it, so a cell without a legal move shows neither a move cursor nor a highlight.
void CPuzzleSerpentInterface::UpdateCursor()
{
    CCore* core = CCore::Existing();
    if (!core)
        return;
    const CSerpentBoard* board = m_module ? m_module->GetBoard() : nullptr;
    CSprItem* cursor = nullptr;
    if (m_hoveredWidget) {
        // The hovered widget may belong to the marks grid, so it is looked up again in the grid of
        // pieces. The result is null if the coordinates are off the board.
        m_hoveredWidget = CellWidget(m_boardStates, m_hoveredX, m_hoveredY);
        core->ReleaseCursor();
        // While the computer searches its move the cells take no presses.
        if (board && m_hoveredWidget && !board->IsLost(MAIA_SIDE) && board->m_result == SERPENT_GAME_OPEN
            && !m_module->IsSearching()) {
            const bool go = m_module->Rules().IsGoLegal(m_hoveredX, m_hoveredY, *board);
            const bool spell = m_module->Rules().IsSpellLegal(m_hoveredX, m_hoveredY, *board);
            cursor = go && spell ? m_cursors[CURSOR_BOTH] : go ? m_cursors[CURSOR_GO] : spell ? m_cursors[CURSOR_SPELL]
                                                                                             : nullptr;
        }
    } else {
        core->ReleaseCursor();
    }
    if (cursor) {
        core->SetObjectCursor(cursor);
        if (m_highlight)
            m_highlight->SetVisible(true);
        PlaceHighlight(m_hoveredX, m_hoveredY);
    } else {
        core->SetCursor(kNoMoveCursor);
        if (m_highlight)
            m_highlight->SetVisible(false);
    }
}

void CPuzzleSerpentInterface::Update(uint32_t time)
{
    CInterface::Update(time);
    if (m_animating) {
        // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 it is
        // 32. The sum is made in 64 bits and clamped, so a long pause cannot overflow the timer.
        const int64_t timer = int64_t(m_animationTimer) + int64_t(int32_t(time - m_lastTime));
        m_animationTimer = int32_t(std::clamp<int64_t>(timer, INT32_MIN, INT32_MAX));
    }
    // Tested on idle frames too. Once an animation ends, the timer stays above the limit, and the
    // result remains false until RequestAnimation sets the timer back to 0.
    m_animating = m_animationTimer <= kAnimationMs;
    m_lastTime = time;

    CCore* core = CCore::Existing();
    if (m_animating) {
        Animate(time);
    } else {
        // Cleared on idle frames only, so PlayMoveSound runs once per animation rather than on
        // each of its frames.
        m_soundStarted = false;
        if (m_animationKind == SERPENT_ANIM_MAIA_LOST)
            for (CSprItem* maia : m_maia)
                if (maia)
                    maia->SetVisible(false);
        // A hit can end in the lit half of the flash. This runs before RebuildBoard, while the
        // cell still holds the sprite that flashed.
        if (CSprItem* shown = Shown(CellWidget(m_boardStates, m_animationX, m_animationY)))
            shown->SetFrame(0);
        if (core && !core->IsCursorVisible())
            core->ShowCursor(true);
        m_cursorShown = true;
        RebuildBoard();
        UpdateCursor();
    }

    if (m_currentMaia)
        m_currentMaia->Update(time);
    // Only the normal heads are advanced here; the casting and hit variants are left out of this
    // loop.
    for (int32_t d = 0; d < 4; ++d)
        if (CSprItem* head = GetHead(d, 0))
            head->Update(time);

    const CSerpentBoard* board = m_module ? m_module->GetBoard() : nullptr;
    // The serpent's defeat and the two held keys lead to the same end. The global is written again
    // on every frame for which this is true.
    if ((board && board->IsLost(SERPENT_SIDE)) || (IsKeyDown(kKeyAlt) && IsKeyDown(kKeyF7))) {
        if (core)
            ScriptSetGlobalBool(core->GetScriptManager()->GetLuaState(), "bPuzzleSerpentResolu", true);
        ShowButtons(false);
    }
    if (core) {
        // A right click used for a spell is no fresh press for the interface underneath.
        core->GetButtons().right = 0;
        // The main interface keeps running beneath the puzzle. The comparison with this prevents
        // endless recursion when the puzzle is itself the main interface; Draw and the dialog
        // methods repeat it for the same reason.
        if (CInterface* main = core->GetMainInterface(); main && main != this)
            main->Update(time);
    }
}

void CPuzzleSerpentInterface::Draw()
{
    CInterface::Draw();
    CCore* core = CCore::Existing();
    // The main interface is drawn after this screen, and the highlight after both, so it lies on
    // top. An open help or tips page suppresses it.
    if (CInterface* main = core ? core->GetMainInterface() : nullptr; main && main != this)
        main->Draw();
    if (m_highlight && !PagesShown())
        m_highlight->Draw();
}

bool CPuzzleSerpentInterface::PlayDialog(
    const char* speaker, int32_t mode, uint32_t lineId, uint32_t* colour, CCoreSoundManager* sounds)
{
    CCore* core = CCore::Existing();
    CInterface* main = core ? core->GetMainInterface() : nullptr;
    // Speech is left to the main interface. The result is false when there is none or when it is
    // this screen.
    return main && main != this && main->PlayDialog(speaker, mode, lineId, colour, sounds);
}

void CPuzzleSerpentInterface::StopDialog()
{
    CCore* core = CCore::Existing();
    if (CInterface* main = core ? core->GetMainInterface() : nullptr; main && main != this)
        main->StopDialog();
}

// ---- the mouse -----------------------------------------------------------------------------

bool CPuzzleSerpentInterface::ReadCell(CWidget* widget, int32_t* x, int32_t* y) const
{
    // Names of cells on the board only: a script's "@9_9" is no cell.
    const char* name = widget ? widget->GetName().c_str() : "";
    // "@3_1" gives x = 3 and y = 1. The outputs can be written even when the result is false, as
    // with a cell off the board, so callers may use them only after true.
    return name[0] == '@' && std::sscanf(name, "@%d_%d", x, y) == 2 && *x >= 0 && *y >= 0 && *x < m_width
        && *y < m_height;
}

void CPuzzleSerpentInterface::OnItemEvent(CWidget* widget, uint32_t event, uintptr_t parameter)
{
    CInterface::OnItemEvent(widget, event, parameter);
    int32_t x = 0, y = 0;
    if (event == INTERFACE_EVENT_ENTER) {
        // Entering anything that is not a cell, or a cell while a page is open, clears the hover,
        // and UpdateCursor then falls back to the cursor for no move.
        if (!PagesShown() && ReadCell(widget, &x, &y)) {
            m_hoveredWidget = widget;
            m_hoveredX = x;
            m_hoveredY = y;
        } else {
            m_hoveredWidget = nullptr;
        }
        return;
    }
    // m_cursorShown is false while an animation plays, which keeps the player from moving before
    // the picture has caught up with the board.
    if (event != INTERFACE_EVENT_PRESS || !m_cursorShown || PagesShown() || !ReadCell(widget, &x, &y))
        return;
    m_hoveredWidget = widget;
    m_hoveredX = x;
    m_hoveredY = y;
    CSerpentBoard* board = m_module ? m_module->GetBoard() : nullptr;
    if (!board || board->m_result != SERPENT_GAME_OPEN || m_module->IsSearching())
        return;
    if (parameter == 1) {
        if (m_module->Rules().IsGoLegal(x, y, *board)) {
            // The rules change the board here, before the animation starts. The cells keep showing
            // the old position until the next idle Update.
            m_module->Rules().DoGo(x, y, *board);
            RequestAnimation(SERPENT_ANIM_MAIA_GO, x, y);
        }
    } else if (parameter == 2) {
        if (!m_module->Rules().IsSpellLegal(x, y, *board))
            return;
        m_module->Rules().DoSpell(x, y, *board);
        int32_t mark = 0;
        board->GetMark(x, y, &mark);
        // The picture is still the one from before the spell. A sprite on this cell together with
        // no mark on the board means that the spell struck a segment instead of marking a free
        // cell.
        if (Shown(CellWidget(m_boardStates, x, y)) && mark == 0) {
            RequestAnimation(SERPENT_ANIM_SERPENT_HIT, x, y);
            if (CCore* core = CCore::Existing())
                core->PlayDialog("Serpent", -2, kLineSerpentHit, kBlack);
        } else {
            RequestAnimation(SERPENT_ANIM_MAIA_SPELL, x, y);
        }
    }
}

// ---- the display and the end ---------------------------------------------------------------

void CPuzzleSerpentInterface::Release()
{
    CInterface::Release();
    ForEachOwnSprite([](CSprItem* sprite) {
        if (sprite)
            sprite->Release();
    });
}

void CPuzzleSerpentInterface::Refresh()
{
    CInterface::Refresh();
    ForEachOwnSprite([](CSprItem* sprite) {
        if (sprite)
            sprite->Refresh();
    });
}

void CPuzzleSerpentInterface::Close()
{
    // The cells only refer to the screen's sprites; the screen deletes them.
    for (CContainerWidget* board : { m_boardStates, m_boardSpells })
        if (board)
            for (CWidget* cell : board->GetChildren())
                Show(cell, nullptr, WIDGET_ITEM_DEFAULT);
    CCore* core = CCore::Existing();
    if (core) {
        // The core gives up the cursor before the sprites are deleted, because it would otherwise
        // hold a pointer to freed memory.
        core->ReleaseCursor();
        // The core must not keep drawing a cursor deleted here.
        CItem* objectCursor = core->GetCursorSprite(15);
        for (CSprItem* cursor : m_cursors)
            if (cursor && objectCursor == cursor)
                core->SetObjectCursor(nullptr);
    }
    for (CSprItem*& sprite : m_cursors) {
        delete sprite;
        sprite = nullptr;
    }
    delete m_highlight;
    m_highlight = nullptr;
    // The deleted pointers stay in the arrays until the fill calls below, so nothing may visit the
    // sprites in between.
    ForEachOwnSprite([](CSprItem* sprite) { delete sprite; });
    m_cells.fill(nullptr);
    m_maia.fill(nullptr);
    m_heads.fill(nullptr);
    m_tails.fill(nullptr);
    m_bodies.fill(nullptr);
    m_currentMaia = nullptr;
    m_hoveredWidget = nullptr;
    // Comes after the cells were emptied and the sprites deleted, since it destroys the widgets
    // that referred to them. The widget pointers below are dangling from here on and are therefore
    // cleared.
    CInterface::Close();
    // The widget tree went with the root.
    m_boardStates = m_boardSpells = m_help = m_tips = nullptr;
    m_helpNext = m_helpPrevious = m_helpClose = nullptr;
    m_helpPages.fill(nullptr);
}

// The caller owns the new screen and still has to call Create on it before it has any widgets or
// sprites.
CSerpentInterfaceBase* MakePuzzleSerpentInterface()
{
    return new CPuzzleSerpentInterface;
}
