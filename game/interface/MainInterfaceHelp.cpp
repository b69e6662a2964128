// The in-game interface's help: a button at the right edge of the screen in the
// stretch of the game that needs it, and a panel of two pages over the scene
// with its next, previous and close buttons.
#include "game/interface/MainInterface.h"

#include "core/Core.h"
#include "game/interface/TextWidget.h"
#include "ui/ButtonItem.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"
#include "ui/Widget.h"

#include <algorithm>

namespace {

constexpr uint32_t kHelpTextColour = 0xFF000000;
// The texts go onto the page in this order. CreateHelpPages picks out the first one by comparing
// numbers, so that number must not occur twice in the list.
constexpr int32_t kFirstPageTexts[] = { 4562, 4563, 4564, 4565, 4566, 4567, 4568 };
constexpr int32_t kPictureText = 4569;
constexpr int32_t kSecondPageTexts[] = { 4570, 4571 };
constexpr const char* kHelpPicture = "jpg\\I_pd_aide_curseur_mur.jpg";

// Both sizes are passed as -1, which leaves them to be worked out later from the parent; the item
// is set before the caller adds the widget to the panel.
CWidget* HelpWidget(const char* name, float x, float y, uint32_t anchor, int32_t caption, CItem* item)
{
    auto* widget = new CWidget(name, x, y, -1.0f, -1.0f, anchor, caption, true, false);
    widget->SetItem(item);
    return widget;
}

} // namespace

// Builds the help below m_root and keeps the pointers in m_tree for the other help methods. When
// the root is no container nothing is created, which is one reason those methods test each pointer
// before using it. The panel ends hidden and inactive.
void CMainInterface::CreateHelpPages()
{
    auto* root = dynamic_cast<CContainerWidget*>(m_root);
    if (!root)
        return;
    STree& t = m_tree;
    t.helpButton = new CWidget("ZezidaHelp", 0.0f, 0.7f, 0.1f, 0.15f, 10, 1304, true, false);
    t.helpButton->SetItem(NewButton("ZezidaHelp", "Spr\\I_PS_Aide.SPR"));
    t.helpButton->SetActive(false);
    root->AddChild(t.helpButton);

    t.help = new CContainerWidget("Help", 0.0f, 0.0f, -1.0f, -1.0f, 1, -1, true, false);
    auto* background = new CSprItem;
    background->Create("SprHelp", "Spr\\P_PS_fond_aide.spr", -1, 0.0f, 0.0f, 800, 600);
    t.help->SetItem(background);
    // In the root first: the buttons take their sizes from the container's.
    root->AddChild(t.help);
    t.helpNext = HelpWidget("H_Next", 0.9103f, 0.9477f, 0, 1317, NewButton("BtnNext", "Spr\\P_PS_curseurD.spr"));
    t.help->AddChild(t.helpNext);
    t.helpPrevious =
        HelpWidget("H_Previous", 0.0338f, 0.9477f, 0, 1318, NewButton("BtnPrevious", "Spr\\P_PS_curseurG.spr"));
    t.help->AddChild(t.helpPrevious);
    t.helpClose = HelpWidget("H_Close", 0.0f, 0.9477f, 2, 1307, NewButton("SprClose", "Spr\\P_PS_Quitter.SPR"));
    t.help->AddChild(t.helpClose);

    // Each widget joins its parent as soon as it is made: a display failure while the
    // pages are filled (an exception) leaves nothing outside the tree.
    // Page 0: paragraphs of text.
    auto* first = new CContainerWidget("H_Page1", 0.0f, 0.0f, 0.95f, 0.8f, 1, -1, true, false);
    t.help->AddChild(first);
    auto* second = new CContainerWidget("H_Page2", 0.0f, 0.0f, 0.95f, 0.9f, 1, -1, true, false);
    t.help->AddChild(second);
    // The place in this array is the page number: GetHelpPageWidget, ShowHelp and TurnHelpPage all
    // index it with m_helpPage, 0 for the first page and 1 for the second.
    t.helpPages = { first, second };
    auto* firstText = new CTextWidget("TextPage1", 0.0f, 0.0f, 0.95f, 0.95f, 1, -1, true, false);
    first->AddChild(firstText);
    firstText->SetTextColour(kHelpTextColour);
    // The flag is false for 4562 and true for 4563 to 4568, so the opening text is added
    // differently from the six that follow.
    for (int32_t id : kFirstPageTexts)
        firstText->AddText(id, id != kFirstPageTexts[0]);

    // Page 1: a text beside a picture, then a text below.
    auto* picture = new CTextPictureWidget("TAP1", 0.0f, 0.0f, 0.95f, 0.3f, 0, -1, true, false);
    second->AddChild(picture);
    auto* secondText = new CTextWidget("TextPage2", 0.0f, 0.0f, 0.95f, 0.24f, 0, -1, true, false);
    second->AddChild(secondText);
    if (CTextWidget* text = picture->GetTextWidget()) {
        text->AddText(kPictureText, false);
        // The size is read from the text item, so the text has to be added before this point. The
        // layout is set afterwards, when the text widget already has its real size.
        if (CTxtItem* item = text->GetTextItem())
            text->SetSize(item->GetWidth(), item->GetHeight());
        picture->SetLayout(WIDGET_LAYOUT_SAME_HEIGHT);
        text->SetTextColour(kHelpTextColour);
    }
    picture->SetPicture(kHelpPicture);
    secondText->SetTextColour(kHelpTextColour);
    for (int32_t id : kSecondPageTexts)
        secondText->AddText(id, false);
    second->SetLayout(WIDGET_LAYOUT_COLUMN);
    t.help->SetVisible(false);
    t.help->SetActive(false);
    SendCommand("ShowHelp", "0");
}

// Gives null for a page other than 0 or 1, so a number out of range never reaches the array;
// callers test the result.
CContainerWidget* CMainInterface::GetHelpPageWidget(int32_t page) const
{
    return page == 0 || page == 1 ? m_tree.helpPages[size_t(page)] : nullptr;
}

// The panel's active flag is the open state; there is no separate member to keep in step. A panel
// that was not created counts as closed.
bool CMainInterface::IsHelpOpen() const
{
    return m_tree.help && m_tree.help->IsActive();
}

// The argument is text: a string starting with '1' opens the help, while "0", an empty string and
// null close it. m_helpPage is left alone, so the help reopens at the page last shown.
void CMainInterface::ShowHelp(const char* argument)
{
    const bool open = argument && argument[0] == '1';
    CCore* core = CCore::Existing();
    if (open) {
        // The glass mode has its own zones, cursor and hidden commands, so it is ended before the
        // help takes over the screen.
        if (m_magnifyingGlass) {
            UndoDrag();
            SetMagnifyingGlassMode(false);
        }
        AnimateToolBar(false);
        if (core)
            core->SetObjectCursor(core->FindItem(kMenuCursor));
    } else if (core) {
        core->ReleaseCursor();
    }
    STree& t = m_tree;
    if (t.helpButton)
        t.helpButton->SetVisible(open);
    if (t.help)
        t.help->SetActive(open);
    if (t.helpClose)
        t.helpClose->SetVisible(open);
    // Done on closing too. With m_helpPage at 1, page 0 gets false and page 1 gets true; on
    // closing, the loop further down then makes both invisible.
    for (int32_t page = 0; page < 2; ++page)
        if (CContainerWidget* widget = t.helpPages[size_t(page)])
            widget->SetActive(page == m_helpPage);
    if (open) {
        if (t.helpPrevious)
            t.helpPrevious->SetVisible(m_helpPage != 0);
        if (t.helpNext)
            t.helpNext->SetVisible(m_helpPage != 1);
    } else {
        for (CContainerWidget* widget : t.helpPages)
            if (widget)
                widget->SetVisible(false);
    }
    if (open)
        SuspendScene();
    else
        RestoreScene();
}

void CMainInterface::TurnHelpPage(int32_t page)
{
    // The old page is switched off before m_helpPage changes, since that member is the sole record
    // of which page is shown.
    if (CContainerWidget* shown = GetHelpPageWidget(m_helpPage))
        shown->SetActive(false);
    // Next on page 1 asks for 2 and gets 1; previous on page 0 asks for -1 and gets 0. The same
    // page is then switched off and on again, with no visible move.
    m_helpPage = std::clamp(page, 0, 1);
    if (m_tree.helpPrevious)
        m_tree.helpPrevious->SetVisible(m_helpPage != 0);
    if (m_tree.helpNext)
        m_tree.helpNext->SetVisible(m_helpPage != 1);
    if (CContainerWidget* shown = GetHelpPageWidget(m_helpPage))
        shown->SetActive(true);
}

void CMainInterface::NextHelpPage()
{
    TurnHelpPage(m_helpPage + 1);
}

void CMainInterface::PreviousHelpPage()
{
    TurnHelpPage(m_helpPage - 1);
}
