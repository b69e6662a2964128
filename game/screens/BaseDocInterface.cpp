/*
 * Builds the documentation screen and runs it from mouse events, script requests and a history of
 * cards. Create lays out the widget tree and makes three items outside it (card list, Back, To),
 * which Update, Draw, Release and Refresh then drive by hand. Presses change m_chapterSlot and
 * m_subChapterSlot, and DisplayCard brings bars, names, pop-up and card view into line with a
 * card. A change of chapter goes through ShowSubChapters and then SlideIn, which just arms a
 * countdown; Update moves the bar. The first Update picks the opening card, so the screen must be
 * created before it is updated.
 */
#include "game/screens/BaseDocInterface.h"

#include "core/Core.h"
#include "core/Decor.h"
#include "core/Scene.h"
#include "game/DataBase.h"
#include "game/screens/ScreenSwap.h"
#include "log/Log.h"
#include "script/ScriptManager.h"
#include "ui/ButtonItem.h"
#include "ui/JpegItem.h"
#include "ui/LinkTextItem.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"
#include "ui/Widget.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <strings.h>

namespace {

// The sub-chapter slots each chapter slot has; a chapter with fewer sub-chapters uses those it has.
constexpr int32_t kSubChapterSlots[CBaseDocInterface::kSlots] = { 5, 4, 4, 3, 3 };
// Where the pop-up stands under each sub-chapter slot.
constexpr float kPopupXs[CBaseDocInterface::kSlots] = { 0.0f, 0.195f, 0.39375f, 0.59125f, 0.79375f };
constexpr uint8_t kNameFont = 4;
// Height the bar gains per unit of slide time: over kSlideTime (300) it comes down 300 * 0.00021 =
// 0.063.
constexpr float kSlideStep = 0.00021f;
constexpr uint32_t kSlideLayout = 8;
constexpr int32_t kStringTo = 4521;
constexpr int32_t kStringBack = 4520;
constexpr int32_t kStringExit = 1307;

CWidget* NewWidget(const char* name, float x, float y, float w, float h)
{
    return new CWidget(name, x, y, w, h, WIDGET_ANCHOR_RELATIVE, -1, true, false);
}

CContainerWidget* NewContainer(const char* name, float x, float y, float w, float h)
{
    return new CContainerWidget(name, x, y, w, h, WIDGET_ANCHOR_RELATIVE, -1, true, false);
}

// The item when its creation succeeded (its own line said why not), else null.
template <class Item> Item* Made(Item* item, bool created)
{
    if (created)
        return item;
    delete item;
    return nullptr;
}

// Null when the creation fails, which leaves the widget that receives it without an item. The
// users of these names go through ItemOf, which copes with that.
CTxtItem* NewText(const char* name, const char* text, uint8_t font, float w, float h)
{
    auto* item = new CTxtItem;
    return Made(item, item->Create(name, text, font, CBaseDocInterface::kNameColour, 0.0f, 0.0f, 2, 2, w, h));
}

CSprItem* NewSprite(const char* name, const char* file)
{
    auto* item = new CSprItem;
    return Made(item, item->Create(name, file, -1, 0.0f, 0.0f, 800, 600, true));
}

// Gives null for a null widget, for a widget without an item and for an item of another type, so
// callers have one test to make.
template <class Item> Item* ItemOf(const CWidget* widget)
{
    return widget ? dynamic_cast<Item*>(widget->GetItem()) : nullptr;
}

// The frame of a cartouche, when the sprite has it.
void SetFrame(CSprItem* sprite, int32_t frame)
{
    if (sprite && frame >= 0 && frame < sprite->GetFrameCount())
        sprite->SetFrame(frame);
}

// A number of the scripts as a card handle: truncated, held to 32 bits.
int32_t CardOf(float number)
{
    // Written as a negation so that NaN, which fails every comparison, lands here too instead of
    // reaching the cast.
    if (!(number > -2147483648.0f))
        return INT32_MIN;
    // A float cannot hold INT32_MAX exactly, so the test is against 2^31. Casting a float outside
    // the int32_t range is undefined behaviour, hence both bounds come before the cast.
    if (number >= 2147483648.0f)
        return INT32_MAX;
    return static_cast<int32_t>(number);
}

} // namespace

CBaseDocInterface::CBaseDocInterface()
    : CInterface(640, 480)
{
}

CBaseDocInterface::~CBaseDocInterface()
{
    // The qualified call names the version that runs: while a destructor runs, overrides in
    // derived classes are out of reach anyway.
    CBaseDocInterface::Close();
}

CSprItem* CBaseDocInterface::GetChapterCartouche() const
{
    return ItemOf<CSprItem>(m_chaptersBar);
}

CSprItem* CBaseDocInterface::GetSubChapterCartouche() const
{
    return ItemOf<CSprItem>(m_subChaptersBar);
}

float CBaseDocInterface::PopupX(int32_t slot)
{
    return slot >= 0 && slot < kSlots ? kPopupXs[slot] : 0.0f;
}

// Counts the chapters the base lists, which can be more than kSlots; callers that index the slots
// bound it themselves.
int32_t CBaseDocInterface::ChapterCount() const
{
    const CDataBase* base = CDataBase::FromCore();
    return base ? static_cast<int32_t>(base->GetChapterOrder().size()) : 0;
}

// Gives 0 while no chapter is selected, that is for slot -1 and for slot kSlots, so loops over the
// used slots then do nothing.
int32_t CBaseDocInterface::UsedSubChapterSlots() const
{
    if (m_chapterSlot < 0 || m_chapterSlot >= kSlots)
        return 0;
    const CDataBase* base = CDataBase::FromCore();
    const int32_t listed = base ? base->GetSubChapterCount(m_chapterSlot) : 0;
    // The smaller of the two limits wins: chapter slot 1 has room for 4, so 6 listed sub-chapters
    // give 4 and 2 listed give 2.
    return std::min(kSubChapterSlots[m_chapterSlot], listed);
}

// `empty` is written on a match alone, so the caller must set it to false first. OnEnter and
// OnPress pass the same flag to two searches: a match on an unused sub-chapter slot survives the
// chapter search, which does not find that widget. With 3 slots used, slot 3 gives -1 with `empty`
// set, and a widget outside the bar gives -1 with it clear.
int32_t CBaseDocInterface::SlotOf(CWidget* const (&slots)[kSlots], int32_t used, CWidget* widget, bool& empty)
{
    for (int32_t i = 0; i < kSlots; ++i)
        if (widget && widget == slots[i]) {
            empty = i >= used;
            return empty ? -1 : i;
        }
    return -1;
}

void CBaseDocInterface::SetSlotName(CWidget* slot, const char* text, float width, float height)
{
    if (slot)
        slot->SetItem(NewText(slot->GetName().c_str(), text, kNameFont, width, height));
}

// Entries are null for items whose creation failed, so loops over the array must test them. The
// pointers are borrowed from the unique_ptr members and must not be kept past Close.
std::array<CItem*, 3> CBaseDocInterface::OwnItems() const
{
    return { m_list.get(), m_back.get(), m_to.get() };
}

// An item that cannot be created is reset to null and the others are still set up. Create ignores
// the result, so the screen opens without the missing item, and every use of the three members
// tests for null.
bool CBaseDocInterface::CreateOwnItems()
{
    m_list.reset(new CLinkTextItem);
    if (!m_list->Create("List", "", kNameFont, 0.0f, 0.0f, 0.18f, 0.5f))
        m_list.reset();
    m_back.reset(new CButtonItem);
    if (!m_back->Create("Back", "Spr\\I_BD_Bouton_back.SPR", "", 1, 0.0f, 0.04875f, 0.83f, 640, 480, 0.0f, 3))
        m_back.reset();
    m_to.reset(new CButtonItem);
    if (!m_to->Create("To", "Spr\\I_BD_Bouton_To.SPR", "", 1, 0.0f, 0.42f, 0.83f, 640, 480, 0.0f, 3))
        m_to.reset();
    if (m_list) {
        // The list starts hidden and deaf to the mouse until ShowCardList fills it for a
        // sub-chapter.
        m_list->SetColors(0xFF405C80, 0xFF808080, 0xFFFFFFFF);
        m_list->SetVisible(false);
        m_list->SetActive(false);
    }
    for (CItem* item : OwnItems())
        if (item) {
            item->SetScriptHandle(m_scriptHandle);
            item->SetNotify(true, this);
        }
    // Both buttons stay undrawn until DisplayCard finds a history entry for them to lead to.
    if (m_back)
        m_back->SetActive(false);
    if (m_to)
        m_to->SetActive(false);
    return m_list && m_back && m_to;
}

// Fails early when the base creation fails, or when the root is not a container or there is no
// core. An image, text or button that cannot be made does not stop the creation: its widget is
// just left without that item.
bool CBaseDocInterface::Create(const char* scriptFile)
{
    if (!CInterface::Create(scriptFile))
        return false;
    auto* root = dynamic_cast<CContainerWidget*>(m_root);
    CCore* core = CCore::Existing();
    if (!root || !core) {
        Log("Erreur ( CBaseDocInterface \\ Create ) : Erreur widget racine introuvable !");
        return false;
    }
    // Ties an item to this interface's script and events. Null passes straight through, so it can
    // wrap the result of Made directly.
    auto notify = [this](CItem* item) {
        if (item) {
            item->SetScriptHandle(m_scriptHandle);
            item->SetNotify(true, this);
        }
        return item;
    };

    m_root2 = NewContainer("Root2", 0.0f, 0.0f, 1.0f, 1.0f);
    auto* background = new CJpegItem;
    m_root2->SetItem(Made(background,
        background->Create("FondBaseDoc", "Jpg\\I_Fond_BaseDoc.jpg", core->GetDirectDrawWindow(), 0.0f, 0.0f)));
    root->AddChild(m_root2);

    m_title = NewWidget("TitreFiche", 0.04875f, 0.261f, 0.4f, 0.06f);
    m_title->SetItem(NewText("TitreFiche", "", kNameFont, 0.375f, 0.0183f));
    m_root2->AddChild(m_title);

    m_text = NewWidget("TexteFiche", 0.04875f, 0.35f, 0.4f, 0.45f);
    auto* text = new CLinkTextItem;
    m_text->SetItem(notify(Made(text, text->Create("TexteFiche", "", kNameFont, 0.04875f, 0.35f, 0.4f, 0.45f))));
    // Kept undrawn until DisplayCard has a text to put in it.
    m_text->SetActive(false);
    m_root2->AddChild(m_text);

    m_picture = NewWidget("ImageFiche", 0.5625f, 0.2616f, 0.375f, 0.5f);
    m_root2->AddChild(m_picture);

    m_copyright = NewWidget("CopyrightImage", 0.5625f, 0.831f, 0.375f, 0.0183f);
    m_copyright->SetItem(NewText("ImageCopyright", "", 3, 0.375f, 0.0183f));
    m_root2->AddChild(m_copyright);

    m_legend = NewWidget("LegendeImage", 0.5625f, 0.773f, 0.375f, 0.0583f);
    m_legend->SetItem(NewText("ImageLegend", "", kNameFont, 0.375f, 0.0583f));
    m_root2->AddChild(m_legend);

    m_popup = NewWidget("Popup", 0.0f, 0.0f, 0.20625f, 0.556f);
    m_popup->SetItem(NewSprite("SPR_Popup", "SPR\\I_BD_popup.spr"));
    m_popup->SetActive(false);
    m_popup->SetVisible(false);
    m_root2->AddChild(m_popup);

    m_subChaptersBar = NewContainer("SubChaptersBar", 0.0f, 0.0f, 1.0f, 0.075f);
    m_subChaptersBar->SetItem(NewSprite("SPR_SSTitre", "SPR\\I_BD_Cartouche_Ss_Titre.SPR"));
    // Each slot is found on its tab, the part of the bar its frame lights.
    m_subChaptersBar->FaceChildrenOnFrames();
    char name[24];
    for (int j = 0; j < kSlots; ++j) {
        std::snprintf(name, sizeof name, "SCWidget%d", j);
        // Five slots of width 0.2 fill the bar: slot 3 starts at 0.6. The names are left blank
        // here, since they depend on the chapter and ShowSubChapters writes them.
        CWidget* slot = NewWidget(name, 0.2f * float(j), 0.0f, 0.2f, 1.0f);
        SetSlotName(slot, "", 0.19f, 0.075f);
        slot->SetItemAlignment(WIDGET_ITEM_AT_OFFSET);
        slot->SetItemOffset(0.0f, 0.005f);
        m_subChapterSlots[j] = slot;
        m_subChaptersBar->AddChild(slot);
    }
    // The bar takes no mouse input until a slide has ended; Update enables it then.
    m_subChaptersBar->SetVisible(false);
    m_root2->AddChild(m_subChaptersBar);

    // The names of the first five chapters, each made current in turn; slots past the
    // last chapter stay empty.
    m_chaptersBar = NewContainer("ChaptersBar", 0.0f, 0.0f, 1.0f, 0.08f);
    m_chaptersBar->SetItem(NewSprite("SPR_Titre", "SPR\\I_BD_Cartouche_Titre.SPR"));
    m_chaptersBar->FaceChildrenOnFrames();
    CDataBase* base = CDataBase::FromCore();
    const int32_t chapters = ChapterCount();
    for (int i = 0; i < kSlots; ++i) {
        std::snprintf(name, sizeof name, "Chap%d", i + 1);
        CWidget* slot = NewWidget(name, 0.2f * float(i), 0.0f, 0.2f, 1.0f);
        const char* title = "";
        if (base && i < chapters) {
            // SetCurChapterByIndex changes the base's current chapter as well as giving the
            // handle, so after the loop the last chapter named here is the current one.
            // DisplayCard selects by index again before it compares chapters.
            const char* found = base->GetChapterName(base->SetCurChapterByIndex(i));
            title = found ? found : "";
        }
        SetSlotName(slot, title, 0.19f, 0.082f);
        m_chapterSlots[i] = slot;
        m_chaptersBar->AddChild(slot);
    }
    m_root2->AddChild(m_chaptersBar);

    CWidget* exit = NewWidget("Exit", 0.93f, 0.92f, -1.0f, -1.0f);
    auto* button = new CButtonItem;
    exit->SetItem(notify(
        Made(button, button->Create("Exit", "Spr\\I_Save_retour.SPR", "", 1, 0.1f, 0.0f, 0.0f, 800, 600, 0.1f, 3))));
    exit->SetCaptionKey(kStringExit);
    m_root2->AddChild(exit);

    CreateOwnItems();

    core->ShowCursor(true);
    core->SetObjectCursor(core->FindItem("spr\\c_menu.spr"));
    // Comes last because the script's Initialize runs from here, when the widgets and the three
    // own items are already in place.
    return PostCreate(scriptFile);
}

// Can be called twice, as the destructor calls it again: the pointers are null by then and the
// history is empty. The history and its position are cleared together, since m_position must never
// exceed the history's size.
void CBaseDocInterface::Close()
{
    m_history.clear();
    m_position = 0;
    m_back.reset();
    m_to.reset();
    m_list.reset();
    // TakeItem hands the bar's sprite over to this method, which must delete it. This has to
    // precede the base close, after which m_subChaptersBar points to a destroyed widget.
    if (m_subChaptersBar)
        delete m_subChaptersBar->TakeItem();
    CInterface::Close();
    // The base took the widget tree down with the root.
    m_root2 = nullptr;
    m_title = m_text = m_picture = m_copyright = m_legend = m_popup = nullptr;
    m_chaptersBar = m_subChaptersBar = nullptr;
    for (int i = 0; i < kSlots; ++i)
        m_chapterSlots[i] = m_subChapterSlots[i] = nullptr;
}

// The height doubles as the pop-up's state: OnEnter and OnPress compare it with kPopupUp exactly,
// so the raised position must be set with that very constant.
void CBaseDocInterface::MovePopup(float x, float y)
{
    if (m_popup)
        m_popup->SetPosition(x, y);
}

void CBaseDocInterface::ShowPopup(bool shown)
{
    if (m_popup)
        m_popup->SetActive(shown);
}

void CBaseDocInterface::SetNameColour(CWidget* slot, uint32_t colour)
{
    if (CTxtItem* name = ItemOf<CTxtItem>(slot))
        name->SetColor(colour);
}

// Turns the names white without touching the selection; the caller then colours the selected ones.
// Unused sub-chapter slots hold blank names and are skipped.
void CBaseDocInterface::ResetNames()
{
    for (CWidget* slot : m_chapterSlots)
        SetNameColour(slot, kNameColour);
    const int32_t used = UsedSubChapterSlots();
    for (int32_t j = 0; j < used; ++j)
        SetNameColour(m_subChapterSlots[j], kNameColour);
}

// Refills the sub-chapter bar for m_chapterSlot, which the caller must set beforehand together
// with m_subChapterSlot. The slot is used as an index into the chapter order, so it must also be
// below the number of chapters. All chapter names end up white, so the selected one has to be
// coloured after this call.
void CBaseDocInterface::ShowSubChapters()
{
    if (m_chapterSlot < 0 || m_chapterSlot >= kSlots)
        return;
    MovePopup(PopupX(m_subChapterSlot), kPopupUp);
    ShowPopup(false);
    CDataBase* base = CDataBase::FromCore();
    const int32_t used = UsedSubChapterSlots();
    const int32_t chapter = base ? static_cast<int32_t>(base->GetChapterOrder()[size_t(m_chapterSlot)]) : -1;
    for (int32_t j = 0; j < kSlots; ++j) {
        const char* name = nullptr;
        if (base && j < used)
            name = base->GetSubChapterName(chapter, base->GetSubChapterHandle(m_chapterSlot, j));
        // Slots past the used ones get a blank name, or the names of a previous, longer chapter
        // would stay on the bar.
        SetSlotName(m_subChapterSlots[j], name ? name : "", 0.2f, 0.082f);
    }
    for (CWidget* slot : m_chapterSlots)
        SetNameColour(slot, kNameColour);
}

// Arms the slide and returns at once. Until Update has counted m_slideLeft down, the bar ignores
// the mouse and the pop-up stays hidden; m_slideFinished at false makes Update do the closing step
// once.
void CBaseDocInterface::SlideIn()
{
    if (m_subChaptersBar) {
        m_subChaptersBar->SetVisible(false);
        m_subChaptersBar->SetLayout(0);
    }
    m_slideLeft = kSlideTime;
    m_slideFinished = false;
    HideCardList();
    SetFrame(GetSubChapterCartouche(), 0);
    ShowPopup(false);
}

void CBaseDocInterface::HideCardList()
{
    if (m_list) {
        m_list->SetVisible(false);
        m_list->SetActive(false);
    }
}

// Works from m_chapterSlot and m_subChapterSlot, so a press must store the new slot before calling
// it. When no link text can be built, the list is left as it was.
void CBaseDocInterface::ShowCardList()
{
    CDataBase* base = CDataBase::FromCore();
    if (!base || !m_list || m_chapterSlot < 0 || m_chapterSlot >= kSlots)
        return;
    const int32_t chapter = static_cast<int32_t>(base->GetChapterOrder()[size_t(m_chapterSlot)]);
    std::string links;
    if (!base->BuildCardLinkText(chapter, base->GetSubChapterHandle(m_chapterSlot, m_subChapterSlot), links))
        return;
    // The list sits slightly inside the pop-up: for sub-chapter slot 2 that is 0.39375 + 0.01 =
    // 0.40375.
    m_list->SetPosition(PopupX(m_subChapterSlot) + 0.01f, 0.15f);
    m_list->SetVisible(true);
    m_list->SetActive(true);
    m_list->SetText(links.c_str());
}

// Lights the tabs of the current selection. Frame n + 1 belongs to slot n and frame 0 to none, so
// a sub-chapter slot of -1 gives frame 0. With no chapter (slot kSlots) the chapter bar keeps its
// frame.
void CBaseDocInterface::SetCartoucheFrames()
{
    SetFrame(GetSubChapterCartouche(), m_subChapterSlot + 1);
    if (m_chapterSlot < kSlots)
        SetFrame(GetChapterCartouche(), m_chapterSlot + 1);
}

void CBaseDocInterface::OnItemEvent(CWidget* widget, uint32_t event, uintptr_t parameter)
{
    CInterface::OnItemEvent(widget, event, parameter);
    if (event == INTERFACE_EVENT_ENTER)
        OnEnter(widget);
    else if (event == INTERFACE_EVENT_PRESS)
        OnPress(widget);
}

// Previews what the mouse is over without changing the selection. A used slot lights its tab and
// hides the card list, and a sub-chapter also draws the raised pop-up over to itself. An unused
// slot does nothing, and anywhere else the tabs of the real selection come back.
void CBaseDocInterface::OnEnter(CWidget* widget)
{
    bool empty = false;
    if (int32_t j = SlotOf(m_subChapterSlots, UsedSubChapterSlots(), widget, empty); j >= 0) {
        SetFrame(GetSubChapterCartouche(), j + 1);
        HideCardList();
        MovePopup(PopupX(j), kPopupUp);
        ShowPopup(true);
        m_hoveredSubChapter = j;
        return;
    }
    if (int32_t i = SlotOf(m_chapterSlots, ChapterCount(), widget, empty); i >= 0) {
        SetFrame(GetChapterCartouche(), i + 1);
        HideCardList();
        return;
    }
    if (empty)
        return;
    SetCartoucheFrames();
    // A raised pop-up returns to the selected sub-chapter. A lowered one stays put, because the
    // card list may be open on it and the mouse has to reach its links.
    if (m_popup && m_popup->GetY() == kPopupUp)
        MovePopup(PopupX(m_subChapterSlot), kPopupUp);
}

// Changes the selection. A sub-chapter opens its card list on the lowered pop-up; a chapter
// refills and slides in the sub-chapter bar, while the card on view stays. A press outside the
// slots closes the list.
void CBaseDocInterface::OnPress(CWidget* widget)
{
    bool empty = false;
    if (int32_t j = SlotOf(m_subChapterSlots, UsedSubChapterSlots(), widget, empty); j >= 0) {
        if (j != m_subChapterSlot && m_subChapterSlot >= 0)
            for (int32_t k = 0; k < UsedSubChapterSlots(); ++k)
                SetNameColour(m_subChapterSlots[k], kNameColour);
        m_subChapterSlot = j;
        ShowCardList();
        MovePopup(PopupX(j), kPopupDown);
        SetNameColour(m_subChapterSlots[j], kSelectedColour);
        return;
    }
    if (int32_t i = SlotOf(m_chapterSlots, ChapterCount(), widget, empty); i >= 0) {
        // Pressing the chapter already selected must not restart the slide or reset the
        // sub-chapter.
        if (i != m_chapterSlot) {
            m_chapterSlot = i;
            m_subChapterSlot = 0;
            ShowSubChapters();
            SlideIn();
        }
        // After ShowSubChapters, which turns all the chapter names white.
        SetNameColour(m_chapterSlots[i], kSelectedColour);
        return;
    }
    if (empty)
        return;
    HideCardList();
    // Raises the pop-up under the slot last hovered, which may differ from the selected one.
    if (m_popup && m_popup->GetY() != kPopupUp)
        MovePopup(PopupX(m_hoveredSubChapter), kPopupUp);
}

// Shows a card in steps that depend on each other: history first, then the buttons computed from
// it, then the slots, the card view and the name colours. GetBack and GoTo pass `record` as false
// after moving m_position themselves, so the history is walked without being altered.
void CBaseDocInterface::DisplayCard(int32_t handle, bool record)
{
    CDataBase* base = CDataBase::FromCore();
    const CCard* found = base ? base->GetCardByHandle(handle) : nullptr;
    if (!found)
        return;
    // A copy, so the values used below do not depend on what the later calls into the base do with
    // its own card.
    const CCard card = *found;

    // m_position is one past the entry on view, so entry m_position is the next card and entry
    // m_position - 2 the one before. In A, B, C with B on view it is 2: To leads to C (index 2)
    // and Back to A (index 0).
    bool toEnabled = m_position < m_history.size();
    if (record) {
        // Recording D while B is on view in A, B, C erases C and appends D. The history becomes A,
        // B, D with position 3, and To is turned off because nothing follows.
        if (m_position != m_history.size()) {
            m_history.erase(m_history.begin() + std::ptrdiff_t(m_position), m_history.end());
            toEnabled = false;
        }
        m_history.push_back({ m_chapterSlot, m_subChapterSlot, handle });
        ++m_position;
    }
    const bool backEnabled = m_position > 1;
    if (m_to)
        m_to->SetActive(toEnabled);
    if (m_back)
        m_back->SetActive(backEnabled);

    // The tips name the card each button leads to.
    auto tip = [base](CButtonItem* button, int32_t text, int32_t target) {
        const CCard* other = base->GetCardByHandle(target);
        const std::string line = std::string(CDataBase::Text(text)) + " " + (other ? CDataBase::Text(other->title) : "");
        button->AddTips(line.c_str());
    };
    if (toEnabled && m_to)
        tip(m_to.get(), kStringTo, m_history[m_position].card);
    if (backEnabled && m_back)
        tip(m_back.get(), kStringBack, m_history[m_position - 2].card);

    // The card's chapter and sub-chapter take the slots, when they have slots.
    const int32_t chapters = ChapterCount();
    // Stays -1 when no chapter is selected, which sends a card of a real chapter through the slot
    // search below.
    int32_t current = -1;
    if (m_chapterSlot >= 0 && m_chapterSlot < std::min(chapters, kSlots))
        current = base->SetCurChapterByIndex(m_chapterSlot);
    // False when the card lies outside the bars, as in a sixth chapter (index 5) or at sub-chapter
    // index 4 of chapter slot 1, which has 4 slots. Such a card is still shown, but the selection,
    // tabs and name colours stay as they were.
    bool slotted = true;
    if (current != card.chapter) {
        const int32_t chapterSlot = base->GetChapterIndex(card.chapter);
        const int32_t subChapterSlot = base->GetSubChapterIndex(card.chapter, card.subChapter);
        slotted = chapterSlot >= 0 && chapterSlot < kSlots && subChapterSlot >= 0
            && subChapterSlot < std::min(kSubChapterSlots[chapterSlot], base->GetSubChapterCount(chapterSlot));
        if (slotted) {
            // Both slots must be stored before ShowSubChapters, which reads them to fill the bar
            // and place the pop-up.
            m_chapterSlot = chapterSlot;
            m_subChapterSlot = subChapterSlot;
            ShowSubChapters();
            SlideIn();
        }
    }
    if (slotted)
        SetCartoucheFrames();

    if (auto* text = ItemOf<CLinkTextItem>(m_text))
        text->Create("CardText", CDataBase::Text(card.text), kNameFont, m_text->GetX(), m_text->GetY(),
            m_text->GetWidth(), m_text->GetHeight());
    if (auto* title = ItemOf<CTxtItem>(m_title))
        title->SetText(CDataBase::Text(card.title));

    CTxtItem* legend = ItemOf<CTxtItem>(m_legend);
    CTxtItem* copyright = ItemOf<CTxtItem>(m_copyright);
    // A card without a picture must also clear the legend and credit line, or those of the
    // previous card would stay on view.
    if (card.picture.empty()) {
        if (m_picture)
            m_picture->DeleteItem();
        if (legend)
            legend->SetText("");
        if (copyright)
            copyright->SetText("");
    } else {
        CCore* core = CCore::Existing();
        auto* picture = new CJpegItem;
        // Without a core the image is not loaded, and a failed load deletes the item and gives
        // null. The legend and credit line are written either way.
        picture = Made(picture,
            core
                && picture->Create("CardPicture", card.picture.c_str(), core->GetDirectDrawWindow(),
                    m_picture ? m_picture->GetX() : 0.0f, m_picture ? m_picture->GetY() : 0.0f));
        if (m_picture)
            m_picture->SetItem(picture);
        else
            delete picture;
        if (legend)
            legend->SetText(CDataBase::Text(card.legend));
        if (copyright)
            copyright->SetText(CDataBase::Text(card.copyright));
    }

    HideCardList();
    if (m_popup)
        MovePopup(m_popup->GetX(), kPopupUp);
    if (m_text)
        m_text->SetActive(true);

    // Runs after ShowSubChapters may have replaced the name items, so the colours go to the names
    // now on the bars.
    if (slotted) {
        ResetNames();
        if (m_chapterSlot >= 0 && m_chapterSlot < kSlots)
            SetNameColour(m_chapterSlots[m_chapterSlot], kSelectedColour);
        if (m_subChapterSlot >= 0 && m_subChapterSlot < kSlots)
            SetNameColour(m_subChapterSlots[m_subChapterSlot], kSelectedColour);
    }
    m_shown = handle;
}

// Needs an entry before the one on view: from position 3 it goes to 2 and shows entry 1. The
// position moves first because DisplayCard works out both buttons and their tips from it.
void CBaseDocInterface::GetBack()
{
    if (m_position < 2)
        return;
    --m_position;
    DisplayCard(m_history[m_position - 1].card, false);
}

// The command name is matched without regard to case. The answer is kept in m_answer so that the
// returned pointer outlives the call; the next GetShownCard overwrites it.
const char* CBaseDocInterface::SendCommand(const char* command, const char* argument)
{
    if (!command || strcasecmp(command, "GetShownCard") != 0)
        return CInterface::SendCommand(command, argument);
    m_answer = std::to_string(m_shown);
    return m_answer.c_str();
}

// The reverse of GetBack: from position 2 of 3 it goes to 3 and shows entry 2. At the end of the
// history it does nothing.
void CBaseDocInterface::GoTo()
{
    if (m_position >= m_history.size())
        return;
    ++m_position;
    DisplayCard(m_history[m_position - 1].card, false);
}

void CBaseDocInterface::Update(uint32_t time)
{
    // The card list hears the mouse before the screen: a press on one of its links is the
    // list's own, which the screen would otherwise take for a press elsewhere and hide the
    // list under it first.
    if (m_list)
        m_list->Update(time);
    CInterface::Update(time);
    KeepLevelSoundsGoing();
    CCore* core = CCore::Existing();

    if (m_firstUpdate) {
        m_firstUpdate = false;
        // kSlots stands for "no chapter", so the opening card's chapter is looked up and the
        // sub-chapter bar filled even when that chapter is the first.
        m_chapterSlot = kSlots;
        m_subChapterSlot = 0;
        DWORD type = SCRIPT_VALUE_NIL;
        ScriptValue value {};
        CScriptManager* scripts = core ? core->GetScriptManager() : nullptr;
        // The script variable names the card to open on. A missing value, one that is not a
        // number, or -1 means that none was asked for.
        if (scripts && scripts->GetValueWithName("nBaseDocCard", &type, &value) && type == SCRIPT_VALUE_NUMBER
            && value.number != -1.0f) {
            DisplayCard(CardOf(value.number), true);
            // Writing -1 back uses the request up, so the next opening does not show the same card
            // again.
            ScriptValue none {};
            none.number = -1.0f;
            scripts->SetValueWithName("nBaseDocCard", SCRIPT_VALUE_NUMBER, &none);
        } else {
            // Not recorded: the history stays empty, so Back cannot return to this default card
            // later.
            DisplayCard(kFirstCard, false);
        }
    }

    for (CItem* button : { m_back.get(), m_to.get() })
        if (button)
            button->Update(time);

    // Seeds the clock so that the first elapsed time is 0 and not the whole time value, which
    // would end a slide at once.
    if (m_lastUpdate == 0)
        m_lastUpdate = time;
    if (m_slideLeft > 0) {
        // The bar is placed before the time is taken off. With 100 units between updates, the
        // heights run 0, 0.021 and 0.042, and the update after that sets the final 0.063.
        if (m_subChaptersBar)
            m_subChaptersBar->SetPosition(0.0f, float(kSlideTime - m_slideLeft) * kSlideStep);
        // The unsigned subtraction gives the right elapsed time even when the time counter wraps
        // round.
        m_slideLeft -= int32_t(time - m_lastUpdate);
        m_lastUpdate = time;
        return;
    }
    // Reached on the update after the countdown runs out, and once per slide. The bar starts to
    // take mouse input here, and the pop-up is drawn again.
    if (!m_slideFinished) {
        m_slideFinished = true;
        if (m_subChaptersBar) {
            // The bar rests where the whole slide takes it, however long the last frame was.
            m_subChaptersBar->SetPosition(0.0f, float(kSlideTime) * kSlideStep);
            m_subChaptersBar->SetLayout(kSlideLayout);
            m_subChaptersBar->SetVisible(true);
        }
        ShowPopup(true);
    }
    m_lastUpdate = time;
}

// The own items are drawn after the base has drawn the tree, so the card list comes over the
// pop-up.
void CBaseDocInterface::Draw()
{
    CInterface::Draw();
    for (CItem* item : OwnItems())
        if (item)
            item->Draw();
}

// The base call covers the widget tree; the three own items are outside it and would otherwise be
// missed. The same holds for Refresh.
void CBaseDocInterface::Release()
{
    CInterface::Release();
    for (CItem* item : OwnItems())
        if (item)
            item->Release();
}

void CBaseDocInterface::Refresh()
{
    CInterface::Refresh();
    for (CItem* item : OwnItems())
        if (item)
            item->Refresh();
}
