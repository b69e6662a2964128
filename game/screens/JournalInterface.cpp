/*
 * Builds the journal's widget tree and keeps it in step with the page number in the shared
 * CJournalState. Create hangs a page container under the root, puts the picture, the buttons and
 * the text column on it, and lets the script start last. The page-turning methods change the
 * number and then call Turned, which brings the buttons, the picture and the texts up to date from
 * the state. The tree owns the widgets; the members only point into it and are null before Create
 * and after Close.
 */
#include "game/screens/JournalInterface.h"

#include "core/Core.h"
#include "core/Decor.h"
#include "core/Scene.h"
#include "game/screens/ScreenSwap.h"
#include "game/shell/JournalState.h"
#include "log/Log.h"
#include "ui/ButtonItem.h"
#include "ui/JpegItem.h"
#include "ui/TxtItem.h"
#include "ui/Widget.h"

#include <cstdio>

namespace {

constexpr uint32_t kTextColour = 0xFFD2D2D2;
constexpr uint32_t kShadowColour = 0xFF000000;
// The news stand on the left page, whose edge is the spine at the middle of the
// screen: their lines break a little short of it, the shadow included.
constexpr float kTextLeft = 0.075f;
constexpr float kPageEdge = 0.5f;
// 0.5 - 0.075 - 0.0125 = 0.4125, so a line ends by 0.4875; on a screen 640 pixels wide that is 8
// pixels short of the middle.
constexpr float kTextWidth = kPageEdge - kTextLeft - 0.0125f;

// One button: its item's name, sprite and reference size, then the widget that carries it. The
// position serves both, while the caption goes to the widget alone.
struct SButtonRow {
    const char* button;
    const char* sprite;
    uint32_t referenceWidth, referenceHeight;
    const char* widget;
    float x, y, w, h;
    int32_t caption;
};

// The buttons at their item positions, which are also their widgets' places.
constexpr SButtonRow kPrevious = { "Previous", "Spr\\J_J_G.SPR", 640, 480, "Left", 0.115f, 0.765f, 0.0275f,
    0.0283333f, 1318 };
constexpr SButtonRow kStart = { "Start", "Spr\\J_J_G_Debut.SPR", 640, 480, "Start", 0.06875f, 0.761667f, 0.04375f,
    0.035f, 4518 };
constexpr SButtonRow kNext = { "Next", "Spr\\J_J_D.SPR", 640, 480, "Right", 0.45375f, 0.765f, 0.0275f, 0.0283333f,
    1317 };
constexpr SButtonRow kEnd = { "End", "Spr\\J_J_D_Debut.SPR", 640, 480, "End", 0.485f, 0.761667f, 0.04375f, 0.035f,
    4519 };
constexpr SButtonRow kExit = { "Exit", "Spr\\I_Save_retour.SPR", 800, 600, "Exit", 0.93f, 0.92f, -1.0f, -1.0f,
    1307 };

} // namespace

CJournalInterface::CJournalInterface()
    : CInterface(640, 480)
{
}

CJournalInterface::~CJournalInterface()
{
    CJournalInterface::Close();
}

void CJournalInterface::Close()
{
    CInterface::Close();
    // The base took the widget tree down with the root.
    m_page = m_texts = nullptr;
    m_previous = m_next = m_start = m_end = m_exit = nullptr;
}

bool CJournalInterface::Create(const char* scriptFile)
{
    if (!CInterface::Create(scriptFile))
        return false;
    auto* root = dynamic_cast<CContainerWidget*>(m_root);
    if (!root) {
        Log("Erreur ( CJournalInterface \\ Create ) : Erreur widget racine introuvable !");
        return false;
    }
    // Must be set before ShowPage and the buttons below, which all work on m_page.
    m_page = new CContainerWidget("", 0.0f, 0.0f, 1.0f, 1.0f, WIDGET_ANCHOR_RELATIVE, -1, true, false);
    root->AddChild(m_page);
    ShowPage();

    auto button = [this](const SButtonRow& row) {
        auto* item = new CButtonItem;
        if (item->Create(row.button, row.sprite, "", 1, 0.0f, 0.0f, 0.0f, row.referenceWidth, row.referenceHeight,
                0.0f, 3)) {
            item->SetScriptHandle(m_scriptHandle);
            item->SetNotify(true, this);
            item->SetPosition(row.x, row.y);
        } else {
            delete item; // its own line said why
            item = nullptr;
        }
        // Made even when the item failed, so that the widget has its place in the tree and the
        // member that keeps it is not null.
        auto* widget = new CWidget(row.widget, row.x, row.y, row.w, row.h, WIDGET_ANCHOR_RELATIVE, row.caption, true,
            false);
        widget->SetItem(item);
        m_page->AddChild(widget);
        return widget;
    };
    m_previous = button(kPrevious);
    m_start = button(kStart);
    m_next = button(kNext);
    m_end = button(kEnd);
    UpdateButtons();
    m_exit = button(kExit);

    m_texts = new CContainerWidget(
        "texts", kTextLeft, 0.0166667f, kTextWidth, 0.758333f, WIDGET_ANCHOR_RELATIVE, -1, true, false);
    ShowTexts();
    m_page->AddChild(m_texts);
    // Last, because it runs the script's Initialize, which then finds the page, the buttons and
    // the texts in place.
    return PostCreate(scriptFile);
}

void CJournalInterface::ShowPage()
{
    if (!m_page)
        return;
    // The old picture goes first, so a page whose picture cannot be made shows none rather than
    // that of the page before.
    m_page->DeleteItem();
    CCore* core = CCore::Existing();
    char file[32];
    // Page 3 gives Jpg\I_Journal_03.jpg. Even the longest int needs only 30 bytes with the closing
    // zero, so the buffer is large enough.
    std::snprintf(file, sizeof file, "Jpg\\I_Journal_%2.2d.jpg", int(CJournalState::Get().m_currentPage));
    auto* picture = new CJpegItem;
    if (!picture->Create("JpgJournal", file, core ? core->GetDirectDrawWindow() : nullptr, 0.0f, 0.0f)) {
        delete picture;
        return;
    }
    picture->SetActive(true);
    m_page->SetItem(picture);
}

void CJournalInterface::ShowTexts()
{
    if (!m_texts)
        return;
    // A copy, because removing a child changes the container's own list during the walk.
    const std::vector<CWidget*> old = m_texts->GetChildren();
    for (CWidget* child : old) {
        m_texts->RemoveChild(child);
        delete child;
    }
    const CJournalState& journal = CJournalState::Get();
    const int32_t page = journal.m_currentPage;
    // Pages count from 1 and the lists from 0. A page number outside the range leaves the column
    // empty.
    if (page >= 1 && page <= CJournalState::kPages) {
        CCore* core = CCore::Existing();
        for (int32_t id : journal.m_pages[size_t(page - 1)]) {
            if (!journal.m_news.count(id))
                continue;
            const char* text = core ? core->GetStringManager().GetString(uint32_t(id)) : "";
            auto* item = new CTxtItem;
            if (!item->Create("JournalTxt0", text, 0, kTextColour, 0.0f, 0.0f, 4, 0, kTextWidth, -1.0f)) {
                delete item;
                continue;
            }
            item->SetShadow(true, kShadowColour);
            auto* widget = new CWidget("JournalWTxt0", 0.0f, 0.0f, -1.0f, -1.0f, WIDGET_ANCHOR_RELATIVE, -1, true,
                false);
            widget->SetItem(item);
            // The text is still drawn, since that depends on SetActive; it only stops reacting to
            // the mouse.
            widget->SetVisible(false);
            m_texts->AddChild(widget);
        }
    }
    // The widgets were all added at 0, 0; the column layout is what sets them one below the other.
    m_texts->SetLayout(WIDGET_LAYOUT_COLUMN);
}

// With 5 pages unlocked, all four buttons react on page 3, while on page 5 Next and End do not.
// The null tests allow for a call before Create or after Close.
void CJournalInterface::UpdateButtons()
{
    const CJournalState& journal = CJournalState::Get();
    const int32_t page = journal.m_currentPage;
    if (m_start)
        m_start->SetVisible(page != 1);
    if (m_previous)
        m_previous->SetVisible(page > 1);
    if (m_next)
        m_next->SetVisible(page < journal.m_unlockedPages);
    if (m_end)
        m_end->SetVisible(page < journal.m_unlockedPages);
}

// Runs after every turning call, even one that left the page as it was, so the screen follows the
// state whoever changed it.
void CJournalInterface::Turned()
{
    UpdateButtons();
    ShowPage();
    ShowTexts();
}

void CJournalInterface::PreviousPage()
{
    CJournalState& journal = CJournalState::Get();
    if (journal.m_currentPage > 1)
        --journal.m_currentPage;
    Turned();
}

void CJournalInterface::NextPage()
{
    CJournalState& journal = CJournalState::Get();
    // The bound is the unlocked count, not the number of pages in the journal.
    if (journal.m_currentPage < journal.m_unlockedPages)
        ++journal.m_currentPage;
    Turned();
}

void CJournalInterface::FirstPage()
{
    CJournalState::Get().m_currentPage = 1;
    Turned();
}

void CJournalInterface::LastPage()
{
    CJournalState& journal = CJournalState::Get();
    if (journal.m_unlockedPages > 0)
        journal.m_currentPage = journal.m_unlockedPages;
    Turned();
}

void CJournalInterface::Update(uint32_t time)
{
    CInterface::Update(time);
    KeepLevelSoundsGoing();
}
