/*
 * Builds the whole widget tree once in Create and afterwards only switches parts of it on and off.
 * Mouse events reach OnItemEvent, which turns arrow presses into module commands, while named
 * commands such as turning a help page or asking for a win arrive through SendCommand. The arrows
 * hang on shared flags: UpdateArrows and ShowHelp both combine m_arrowsAllowed and
 * m_interactionEnabled, and a press also needs m_helpShown to be false. The widgets belong to the
 * root, so the member pointers are borrowed and Close clears them after the base has freed the
 * tree. The background picture stands outside that tree and is owned here.
 */
#include "game/puzzles/PuzzleCoffretInterface.h"

#include "core/Core.h"
#include "core/Neighbours.h"
#include "game/interface/TextWidget.h"
#include "game/puzzles/PuzzleCoffret.h"
#include "game/screens/ScreenSwap.h"
#include "log/Log.h"
#include "platform/Input.h"
#include "platform/Keys.h"
#include "script/ScriptManager.h"
#include "ui/ButtonItem.h"
#include "ui/JpegItem.h"
#include "ui/SprItem.h"
#include "ui/Widget.h"

#include <strings.h>

namespace {

const char kBackgroundFile[] = "jpg\\I_fond_coffret.JPG";
// The cursors: the wait cursor during a move, over an arrow, over the help.
constexpr int32_t kWaitCursor = 8;
constexpr int32_t kArrowCursor = 12;
constexpr int32_t kHelpCursor = 14;
// Key ids of the two combinations that open the box.
constexpr uint32_t kAlt = 122, kF7 = 65, kT = 20, kD = 32;
constexpr uint32_t kHelpTextColour = 0xFF000000;
// The arrows and the side buttons stand at their own places on the screen,
// whatever the container that holds them.
constexpr uint32_t kOwnPlace = WIDGET_ANCHOR_LAST + 1;

// Paired by index with kSoundNames in Create, so a sound added or moved here must be added or
// moved there too, and the loop's count of 6 with it.
const char* const kSoundFiles[6] = { "wav\\N_DepCle.wav", "wav\\N_PlaCyl.wav", "wav\\N_Reinit.wav",
    "wav\\N_TourCle.wav", "wav\\N_TourCyl.wav", "wav\\J_Succes2.wav" };

struct SArrow {
    const char* widget;
    const char* sprite;
    const char* file;
    float x, y;
};
const SArrow kArrows[4] = {
    { "UP", "SPR_UP", "Spr\\I_Up.spr", 0.74f, 0.6f },
    { "DOWN", "SPR_DOWN", "Spr\\I_Down.spr", 0.9f, 0.67f },
    { "LEFT", "SPR_LEFT", "Spr\\I_Left.spr", 0.79625f, 0.8316667f },
    { "RIGHT", "SPR_RIGHT", "Spr\\I_Right.spr", 0.87f, 0.5233333f },
};

// A button item's arguments after its texts.
struct SButtonLook {
    float gap, x, y;
    uint32_t referenceWidth, referenceHeight;
    float captionOffset;
};
constexpr SButtonLook kSideLook = { 0.0f, 0.8f, 0.1f, 640, 480, 0.0f };
constexpr SButtonLook kExitLook = { 0.1f, 0.0f, 0.0f, 800, 600, 0.1f };
constexpr SButtonLook kHelpLook = { 0.0f, 0.0f, 0.0f, 800, 600, 0.0f };

// `widget` is the name found in the widget tree, `item` the name of the button inside it, and the
// two may differ ("Aide" holds "Help"). `look` points to a shared set of arguments and must not be
// null.
struct SButton {
    const char* widget;
    const char* item;
    const char* sprite;
    float x, y;
    uint32_t anchor;
    int32_t caption;
    const SButtonLook* look;
};
const SButton kButtons[3] = {
    { "Restart", "Restart", "Spr\\I_PS_Restart.SPR", 0.92625f, 0.115f, kOwnPlace, 4525, &kSideLook },
    { "Exit", "Exit", "Spr\\I_PS_Quitter.SPR", 0.92625f, 0.905f, kOwnPlace, 1307, &kExitLook },
    { "Aide", "Help", "Spr\\I_PS_Aide.SPR", 0.92625f, 0.02f, kOwnPlace, 1304, &kSideLook },
};
// In the order next, previous, close, which CreateHelpPages relies on when it stores the three
// pointers.
const SButton kHelpButtons[3] = {
    { "H_Next", "BtnNext", "Spr\\P_PS_curseurD.spr", 0.9103f, 0.9477f, 0, 1317, &kHelpLook },
    { "H_Previous", "BtnPrevious", "Spr\\P_PS_curseurG.spr", 0.0338f, 0.9477f, 0, 1318, &kHelpLook },
    { "H_Close", "SprClose", "Spr\\P_PS_Quitter.SPR", 0.0f, 0.9477f, 2, 1307, &kHelpLook },
};

struct SHelpText {
    const char* name;
    float x, y, w, h;
    uint32_t anchor;
    int32_t text;
};
// The first three texts stack down the page, from 0 to 0.1, 0.1 to 0.2 and 0.2 to 0.7. The fourth
// runs from 0.05 to 0.35 across, so it ends where the picture of CreateHelpPages begins.
const SHelpText kPage1Texts[4] = {
    { "TextPage1", 0.0f, 0.0f, 0.95f, 0.1f, 2, 4591 },
    { "TextPage2", 0.0f, 0.1f, 0.95f, 0.1f, 2, 4592 },
    { "TextPage3", 0.0f, 0.2f, 0.95f, 0.5f, 2, 4593 },
    { "TextPage3", 0.05f, 0.7f, 0.3f, 0.3f, 0, 4594 },
};
const SHelpText kPage2Texts[2] = {
    { "TextPage2", 0.0f, 0.0f, 0.95f, 0.1f, 2, 4595 },
    { "TextPage2", 0.0f, 0.1f, 0.95f, 0.5f, 2, 4596 },
};

// A sprite item of no animation, or null (its own line said why).
CSprItem* NewSprite(const char* name, const char* file, uint32_t referenceWidth, uint32_t referenceHeight)
{
    auto* sprite = new CSprItem;
    if (!sprite->Create(name, file, 0, 0.0f, 0.0f, referenceWidth, referenceHeight)) {
        // The failed item is freed here, so callers hand the null straight to SetItem and their
        // widget simply has no picture.
        delete sprite;
        return nullptr;
    }
    return sprite;
}

// The widget of a button whose item tells the screen's script of its clicks.
CWidget* NewButton(const SButton& b, CInterface* screen)
{
    auto* item = new CButtonItem;
    if (item->Create(b.item, b.sprite, "", 1, b.look->gap, b.look->x, b.look->y, b.look->referenceWidth,
            b.look->referenceHeight, b.look->captionOffset, 3)) {
        // The handle is read at this moment, so a button must be made once the screen has its
        // script; Create calls the makers after the base creation for that reason.
        item->SetScriptHandle(screen->GetScriptHandle());
        item->SetNotify(true, screen);
    } else {
        delete item; // its own line said why
        item = nullptr;
    }
    // The widget is made even when its item failed, so callers can add it to the tree and keep its
    // pointer without a null test.
    auto* widget = new CWidget(b.widget, b.x, b.y, -1.0f, -1.0f, b.anchor, b.caption, true, false);
    widget->SetItem(item);
    return widget;
}

// Each row becomes a text widget under `page`, which then shows, hides and frees it. `count` must
// not exceed the table's length; the callers write 4 and 2 by hand.
void AddTexts(CContainerWidget* page, const SHelpText* texts, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const SHelpText& t = texts[i];
        auto* widget = new CTextWidget(t.name, t.x, t.y, t.w, t.h, t.anchor, -1, true, false);
        widget->SetTextColour(kHelpTextColour);
        widget->AddText(t.text, true);
        page->AddChild(widget);
    }
}

} // namespace

// These are the names PlaySound expects, and Close destroys the sounds by walking the same list.
const char* const CPuzzleCoffretInterface::kSoundNames[6] = { "DepCle", "PlaCyl", "Reinit", "TourCle", "TourCyl",
    "Succes" };

CPuzzleCoffretInterface::CPuzzleCoffretInterface()
    : CInterface(800, 600)
{
}

CPuzzleCoffretInterface::~CPuzzleCoffretInterface()
{
    CPuzzleCoffretInterface::Close();
}

// False when the base creation fails, the root is no container or PostCreate fails. Nothing is
// undone on the way out: what was already built waits for Close, which the destructor runs.
bool CPuzzleCoffretInterface::Create(const char* scriptFile)
{
    if (!CInterface::Create(scriptFile))
        return false;
    auto* root = dynamic_cast<CContainerWidget*>(m_root);
    if (!root) {
        Log("Erreur ( CPuzzleCoffretInterface \\ Create ) : Erreur widget racine introuvable !");
        return false;
    }
    CreateBackground(kBackgroundFile);
    CreateArrows(root);
    // Puts all four arrows in a known off state; EnableInteraction(true) below switches them on if
    // they are allowed.
    UpdateArrows(false, false);
    CreateButtons(root);
    if (m_soundManager)
        for (size_t i = 0; i < 6; ++i)
            m_soundManager->CreateSound(kSoundNames[i], kSoundFiles[i], 0, 0, 1);
    CreateHelpPages(root);
    // EnableInteraction(true) writes the saved position back to the cursor, so it is filled in
    // first. Without this the cursor would jump to 0, 0 on a new screen.
    m_savedCursorX = g_CursorX;
    m_savedCursorY = g_CursorY;
    EnableInteraction(true);
    // Comes last so that the script's Initialize finds the widgets, sounds and help pages already
    // in place.
    return PostCreate(scriptFile);
}

void CPuzzleCoffretInterface::CreateArrows(CContainerWidget* root)
{
    m_zone = new CContainerWidget("Interaction Zone", 0.8f, 0.5f, 0.2f, 0.5f, WIDGET_ANCHOR_RELATIVE, -1, true, false);
    // Same order as kArrows. If the two differed, a press on one arrow would send another arrow's
    // command.
    CWidget** widgets[4] = { &m_up, &m_down, &m_left, &m_right };
    for (size_t i = 0; i < 4; ++i) {
        const SArrow& arrow = kArrows[i];
        auto* widget = new CWidget(arrow.widget, arrow.x, arrow.y, -1.0f, -1.0f, kOwnPlace, -1, true, false);
        widget->SetItem(NewSprite(arrow.sprite, arrow.file, 640, 480));
        m_zone->AddChild(widget);
        *widgets[i] = widget;
    }
    root->AddChild(m_zone);
}

// No pointers to these three are kept. ShowHelp finds them again by widget name, and a name it
// does not find is skipped, so a renamed button would keep reacting under the help.
void CPuzzleCoffretInterface::CreateButtons(CContainerWidget* root)
{
    for (const SButton& b : kButtons)
        root->AddChild(NewButton(b, this));
}

// The pages and the three buttons hang under m_help, so that one container decides whether the
// help is seen, whatever the state of its children.
void CPuzzleCoffretInterface::CreateHelpPages(CContainerWidget* root)
{
    m_help = new CContainerWidget("Help", 0.0f, 0.0f, -1.0f, -1.0f, 1, -1, true, false);
    m_help->SetItem(NewSprite("SprHelp", "Spr\\P_PS_fond_aide.spr", 800, 600));
    m_help->SetItemAlignment(WIDGET_ITEM_DEFAULT);
    root->AddChild(m_help);

    CWidget** buttons[3] = { &m_next, &m_previous, &m_close };
    for (size_t i = 0; i < 3; ++i) {
        *buttons[i] = NewButton(kHelpButtons[i], this);
        m_help->AddChild(*buttons[i]);
    }

    m_pages[0] = new CContainerWidget("H_Page1", 0.0f, 0.0f, 0.95f, 0.9f, 1, -1, true, false);
    AddTexts(m_pages[0], kPage1Texts, 4);
    auto* picture = new CTextPictureWidget("TAP1", 0.35f, 0.6f, 0.65f, 0.2f, 0, -1, true, false);
    picture->GetTextWidget()->SetTextColour(kHelpTextColour);
    picture->SetPicture("jpg\\I_pc_aide.jpg");
    m_pages[0]->AddChild(picture);
    m_help->AddChild(m_pages[0]);

    m_pages[1] = new CContainerWidget("H_Page2", 0.0f, 0.0f, 0.95f, 0.75f, 1, -1, true, false);
    m_pages[1]->SetItem(NewSprite("SprFondHelp1", "Spr\\P_pc_image_habillage.SPR", 800, 600));
    m_pages[1]->SetItemAlignment(WIDGET_ITEM_BOTTOM);
    AddTexts(m_pages[1], kPage2Texts, 2);
    m_help->AddChild(m_pages[1]);

    // The help starts hidden. Here SetVisible only concerns the mouse; which page is drawn is
    // settled by ShowHelp when the help opens.
    m_help->SetActive(false);
    m_pages[0]->SetVisible(false);
    m_pages[1]->SetVisible(false);
    m_previous->SetVisible(false);
    m_next->SetVisible(true);
}

void CPuzzleCoffretInterface::Close()
{
    if (m_soundManager)
        for (const char* name : kSoundNames)
            m_soundManager->DestroySound(name);
    CInterface::Close();
    if (CCore* core = CCore::Existing())
        core->ReleaseCursor();
    // The picture is not in the widget tree, so the base Close does not free it. The null makes
    // DrawBackground skip it and a second Close delete nothing.
    delete m_background;
    m_background = nullptr;
    // The base took the widget tree down with the root.
    m_up = m_down = m_left = m_right = m_hovered = nullptr;
    m_zone = m_help = m_pages[0] = m_pages[1] = nullptr;
    m_next = m_previous = m_close = nullptr;
}

void CPuzzleCoffretInterface::CreateBackground(const char* file)
{
    // Can be called again to change the picture: the old item goes first, and on the first call
    // deleting null does nothing.
    delete m_background;
    CCore* core = CCore::Existing();
    m_background = new CJpegItem;
    // A picture that cannot be read leaves its own line, and the item shows nothing of it.
    m_background->Create("FondZoom", file, core ? core->GetDirectDrawWindow() : nullptr, 0.0f, 0.0f);
}

// Kept apart from the widgets because the picture lies behind the 3D box: it has to be drawn
// before the box, or it would cover it.
void CPuzzleCoffretInterface::DrawBackground()
{
    if (m_background)
        m_background->Draw();
}

void CPuzzleCoffretInterface::PlaySound(const char* name)
{
    if (m_soundManager)
        m_soundManager->PlaySound(name, 1);
}

bool CPuzzleCoffretInterface::IsArrow(const CWidget* widget) const
{
    // The null test matters: before Create and after Close the four arrow pointers are null, and a
    // null widget would otherwise count as an arrow.
    return widget && (widget == m_up || widget == m_down || widget == m_left || widget == m_right);
}

void CPuzzleCoffretInterface::UpdateArrows(bool enable, bool leftRightOnly)
{
    // `enable` is a request, not an order. After SetArrowsAllowed(false), UpdateArrows(true,
    // false) switches all four arrows off.
    const bool on = enable && m_arrowsAllowed && m_interactionEnabled;
    for (CWidget* arrow : { m_left, m_right, m_up, m_down }) {
        if (!arrow || (leftRightOnly && (arrow == m_up || arrow == m_down)))
            continue;
        arrow->SetActive(on);
        if (arrow->IsVisible() != on)
            arrow->SetVisible(on);
    }
}

void CPuzzleCoffretInterface::EnableInteraction(bool enable)
{
    // Set before UpdateArrows, which reads it: with the old false still in place, enabling would
    // leave the arrows off.
    m_interactionEnabled = enable;
    // Enabling sets all four arrows, disabling touches LEFT and RIGHT and leaves UP and DOWN as
    // they were. These get no mouse events in the meantime, since Update skips the base.
    UpdateArrows(enable, !enable);
    CCore* core = CCore::Existing();
    if (!enable) {
        if (core)
            core->SetCursor(kWaitCursor);
        m_savedCursorX = g_CursorX;
        m_savedCursorY = g_CursorY;
        if (core)
            core->ShowCursor(false);
    } else {
        // Written before the cursor is shown, so it reappears where it vanished even if the mouse
        // moved meanwhile. A call with true that follows no call with false sends the cursor back
        // to an older saved place.
        g_CursorX = m_savedCursorX;
        g_CursorY = m_savedCursorY;
        if (core)
            core->ShowCursor(true);
    }
}

void CPuzzleCoffretInterface::Update(uint32_t now)
{
    KeepLevelSoundsGoing();
    // Stands before the interaction test, so the keys also work while the box moves or the help is
    // open. Open is called in each Update that finds both keys of a pair down.
    if (m_module && ((IsKeyDown(kAlt) && IsKeyDown(kF7)) || (IsKeyDown(kT) && IsKeyDown(kD))))
        m_module->Open();
    // Skipping the base during a move stops the mouse handling of the widgets, while the script
    // below keeps running.
    if (m_interactionEnabled)
        CInterface::Update(now);
    if (m_scriptManager && m_scriptHandle != SCRIPT_NO_HANDLE)
        m_scriptManager->ScriptUpdate(m_scriptHandle, now);
    // Chosen after the base Update, whose mouse handling may have selected another cursor. The
    // help is tested second, so its cursor wins over the arrow's.
    if (CCore* core = CCore::Existing()) {
        if (IsArrow(m_hovered))
            core->SetCursor(kArrowCursor);
        if (m_helpShown)
            core->SetCursor(kHelpCursor);
    }
}

void CPuzzleCoffretInterface::OnItemEvent(CWidget* widget, uint32_t event, uintptr_t)
{
    if (event == INTERFACE_EVENT_ENTER) {
        m_hovered = widget;
        return;
    }
    // The arrows rest while the help covers the box.
    if (event != INTERFACE_EVENT_PRESS || !m_module || m_helpShown)
        return;
    // A press on any other widget falls through these tests without effect here; the buttons
    // notify the script by themselves.
    if (widget == m_up)
        m_module->Command(CPuzzleCoffret::COMMAND_IN);
    else if (widget == m_down)
        m_module->Command(CPuzzleCoffret::COMMAND_OUT);
    else if (widget == m_left)
        m_module->Command(CPuzzleCoffret::COMMAND_TURN_MINUS);
    else if (widget == m_right)
        m_module->Command(CPuzzleCoffret::COMMAND_TURN_PLUS);
}

void CPuzzleCoffretInterface::ShowHelp(bool show)
{
    // Opening and closing both go back to the first page, so the help never reopens on the second.
    m_helpPage = 0;
    if (m_previous)
        m_previous->SetVisible(false);
    if (m_next)
        m_next->SetVisible(true);
    if (m_help)
        m_help->SetActive(show);
    if (m_pages[0])
        m_pages[0]->SetActive(true);
    if (m_pages[1])
        m_pages[1]->SetActive(false);
    // SetVisible is the mouse switch, so under the help these buttons stay drawn but no longer
    // react.
    if (m_root)
        for (const char* name : { "Exit", "Restart", "Aide" })
            if (CWidget* widget = m_root->FindByName(name))
                widget->SetVisible(!show);
    CCore* core = CCore::Existing();
    if (core)
        core->ReleaseCursor();
    if (show && core)
        core->SetCursor(kHelpCursor);
    // Back from the help, the arrows show only where they may (not after the box opened).
    const bool arrows = !show && m_arrowsAllowed && m_interactionEnabled;
    // Only the drawing changes here. The arrows' reaction to the mouse is left alone, and
    // OnItemEvent drops their presses while m_helpShown is true.
    for (CWidget* arrow : { m_up, m_down, m_left, m_right })
        if (arrow)
            arrow->SetActive(arrows);
    m_helpShown = show;
}

void CPuzzleCoffretInterface::TurnHelpPage(int32_t step)
{
    // The old page is hidden before the index moves, and the new one shown after the clamp to 0 or
    // 1. A further step from the last page gives 2, is cut back to 1, and the same page is shown
    // again.
    if (m_pages[m_helpPage])
        m_pages[m_helpPage]->SetActive(false);
    m_helpPage += step;
    if (m_helpPage > 1)
        m_helpPage = 1;
    if (m_helpPage < 0)
        m_helpPage = 0;
    if (m_previous)
        m_previous->SetVisible(m_helpPage != 0);
    if (m_next)
        m_next->SetVisible(m_helpPage != 1);
    if (m_pages[m_helpPage])
        m_pages[m_helpPage]->SetActive(true);
}

// Only "DidWin" answers with a string, a literal the caller must not free. The other commands,
// unknown ones and a null command give null.
const char* CPuzzleCoffretInterface::SendCommand(const char* command, const char* argument)
{
    if (!command)
        return nullptr;
    if (strcasecmp(command, "ShowHelp") == 0) {
        // Only an argument that begins with '1' opens the help; null, an empty string or "0"
        // closes it.
        ShowHelp(argument && argument[0] == '1');
        return nullptr;
    }
    if (strcasecmp(command, "DidWin") == 0)
        return m_module && m_module->IsSolved() ? "yes" : "no";
    if (strcasecmp(command, "Restart") == 0) {
        if (m_module)
            m_module->Load();
        return nullptr;
    }
    if (strcasecmp(command, "NextHelpPage") == 0) {
        TurnHelpPage(1);
        return nullptr;
    }
    if (strcasecmp(command, "PreviousHelpPage") == 0) {
        TurnHelpPage(-1);
        return nullptr;
    }
    return nullptr;
}
