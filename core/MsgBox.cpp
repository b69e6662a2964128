/*
 * Builds and runs the program's single message box out of static state. The background and the
 * button descriptors are set beforehand; a Show call then stores the callback data, picks
 * descriptors by kind and has Init build the widget page. Clicks come back through OnItemEvent,
 * which finds the button by its item and calls the stored callback. Destroy takes the page out of
 * its holder and deletes it, but leaves the callback data and the descriptors, so Init can replace
 * a page without losing what Show has just stored.
 */
#include "core/MsgBox.h"

#include "core/Core.h"
#include "core/Interface.h"
#include "core/Item.h"
#include "core/Neighbours.h"
#include "log/Log.h"

#include <vector>

// Null means that no box is built; the other calls test or pass on this pointer.
CWidget* CMsgBox::s_page = nullptr;
CWidget* CMsgBox::s_holder = nullptr;
uint32_t CMsgBox::s_serial = 0;
CMsgBox::Callback CMsgBox::s_callback = nullptr;
// Handed back unchanged as the callback's first argument, as s_user is as its last; the box itself
// reads neither.
int CMsgBox::s_first = -1;
uint32_t CMsgBox::s_user = 0;
uint32_t CMsgBox::s_notifyHandle = SCRIPT_NO_HANDLE;
// Indexed by button number less one, with null for a button left out. The items go with the page,
// so these pointers are cleared and not deleted here.
CItem* CMsgBox::s_buttons[3] = {};
CItem* CMsgBox::s_captions[3] = {};
std::string CMsgBox::s_background;
CMsgBox::SButton CMsgBox::s_descriptors[BUTTON_DESCRIPTORS];
uint32_t CMsgBox::s_textColour = 0xFF000000;
uint32_t CMsgBox::s_buttonColours[3] = { 0xFFFFFFFF, 0xFFC4544B, 0xFFC0C0C0 };

namespace {

// Placement codes of the buttons in the page.
constexpr uint32_t kBottomLeft = 12;
// Used for the second button only when there is a third; otherwise the second goes to the right.
constexpr uint32_t kBottomCentre = 3;
constexpr uint32_t kBottomRight = 13;
constexpr uint32_t kShadowColour = 0xFF808080;
// Creation values of the background sprite: flags, x, y, width, height, visible.
constexpr int32_t kBackgroundValues[6] = { -1, 0, 0, 800, 600, 1 };
const char* const kButtonNames[3] = { "MsgBox_Button1", "MsgBox_Button2", "MsgBox_Button3" };

// The widgets that let clicks pass through to the buttons.
std::vector<CWidget*> g_passThrough;

// The string table's text of an id; false when the table has none.
bool TableText(CCore* core, uint32_t id, std::string& text)
{
    std::string sound;
    return core->GetStringManager().GetStringAndSound(id, text, sound);
}

void LogMissingText(int32_t id)
{
    Log("Erreur ( CMsgBox \\ Init ) : Creation TxtItem (handle : %d) impossible.\n", int(id));
}

} // namespace

// An index outside 0 to 3 is ignored. The change shows in the next box built, as a page already up
// is not touched.
void CMsgBox::SetButton(int descriptor, int32_t captionKey, const char* spriteFile)
{
    if (descriptor < 0 || descriptor >= BUTTON_DESCRIPTORS)
        return;
    s_descriptors[descriptor].captionKey = captionKey;
    s_descriptors[descriptor].spriteFile = spriteFile ? spriteFile : "";
}

void CMsgBox::Reset()
{
    // Runs before the holder is cleared, since it needs the holder to take the page out of its
    // tree.
    Destroy();
    // Cleared again here because Destroy returns early, with the holder kept, when there is no
    // page.
    s_holder = nullptr;
    s_callback = nullptr;
    s_first = -1;
    s_user = 0;
    s_notifyHandle = SCRIPT_NO_HANDLE;
    s_background.clear();
    for (SButton& descriptor : s_descriptors)
        descriptor = SButton();
}

void CMsgBox::ShowMessageHBox(
    int first, int kind, uint32_t textId, Callback callback, uint32_t user, uint32_t notifyHandle)
{
    Show(first, kind, callback, user, notifyHandle, true, nullptr, textId);
}

void CMsgBox::ShowMessageTBox(
    int first, int kind, const char* text, Callback callback, uint32_t user, uint32_t notifyHandle)
{
    Show(first, kind, callback, user, notifyHandle, false, text, 0);
}

void CMsgBox::Show(int first, int kind, Callback callback, uint32_t user, uint32_t notifyHandle, bool fromTable,
    const char* text, uint32_t textId)
{
    // Stored before the kind is looked at, so an unknown kind still replaces the callback data,
    // and before Init, which reads the notify handle.
    s_first = first;
    s_callback = callback;
    s_user = user;
    s_notifyHandle = notifyHandle;
    const SButton* buttons[3] = {};
    switch (kind) {
    case 0:
        // With a literal text the three slots stay null and the box has no button, so it never
        // calls the callback.
        if (fromTable)
            buttons[0] = &s_descriptors[BUTTON_L1];
        break;
    case 1:
        buttons[0] = &s_descriptors[BUTTON_L1];
        buttons[1] = &s_descriptors[BUTTON_R1];
        break;
    case 2:
        buttons[0] = &s_descriptors[BUTTON_L2];
        buttons[1] = &s_descriptors[BUTTON_R2];
        break;
    case 3:
        // The slot decides the number the callback gets: here L2 answers 1, R2 answers 2 and R1
        // answers 3, while in kind 1 the same R1 answers 2.
        buttons[0] = &s_descriptors[BUTTON_L2];
        buttons[1] = &s_descriptors[BUTTON_R2];
        buttons[2] = &s_descriptors[BUTTON_R1];
        break;
    default:
        return;
    }
    if (fromTable)
        InitByHandle(textId, s_background.c_str(), buttons);
    else
        Init(text, s_background.c_str(), buttons);
}

void CMsgBox::InitByHandle(uint32_t textId, const char* background, const SButton* buttons[3])
{
    CCore* core = CCore::Existing();
    if (!core)
        return;
    std::string text;
    // An unknown id ends the call before Init, so a page already up is not destroyed.
    if (!TableText(core, textId, text)) {
        LogMissingText(int32_t(textId));
        return;
    }
    Init(text.c_str(), background, buttons);
}

void CMsgBox::Init(const char* text, const char* background, const SButton* buttons[3])
{
    CCore* core = CCore::Existing();
    const SCoreNeighbours& neighbours = CoreGetNeighbours();
    CCoreWidgets* widgets = neighbours.widgets;
    if (!core || !widgets || !neighbours.sprites)
        return;
    // Settled before the buttons are made, as each of them is given this handle.
    if (s_notifyHandle == 0 && core->GetCurInterface())
        s_notifyHandle = core->GetCurInterface()->GetScriptHandle();
    if (s_page)
        Destroy();

    CItem* backgroundItem
        = neighbours.sprites->CreateSprite("MsgBox_Bg", background ? background : "", kBackgroundValues);
    if (!backgroundItem) {
        Log("Erreur ( CMsgBox \\ Init ) : Creation SprItem %s impossible.\n", background ? background : "");
        return;
    }
    // Sizes and places as fractions of the screen; the children's as fractions of the page.
    const float w = backgroundItem->GetWidth();
    const float h = backgroundItem->GetHeight();
    s_page = widgets->NewContainer("MessageBox", 0.0f, 0.0f, w, h);
    // Centres the page: a background half the screen wide (w = 0.5) starts at 0.25 and leaves 0.25
    // on its right.
    widgets->SetPosition(s_page, (1.0f - w) * 0.5f, (1.0f - h) * 0.5f);
    widgets->SetItem(s_page, backgroundItem);
    widgets->SetFrame(s_page, false);

    if (CItem* textItem
        = widgets->NewText("MsgBox_Txt", text ? text : "", 0, s_textColour, 2, 2, 0.9f * w, 0.7f * h, kShadowColour, 0)) {
        // The text item is sized against the screen and its widget against the page, hence 0.9 * w
        // for one and 0.9 for the other. The left margin is 0.05 of the screen turned into page
        // units: with w = 0.5 it is 0.1. The test on w avoids a division by zero.
        CWidget* textWidget = widgets->NewWidget("MsgBox_Txt", w > 0.0f ? 0.05f / w : 0.0f, 0.0f, 0.9f, 0.7f, 0);
        widgets->SetItem(textWidget, textItem);
        widgets->SetFrame(textWidget, false);
        widgets->AddChild(s_page, textWidget);
        g_passThrough.push_back(textWidget);
    }

    // Known before the loop because it moves the second button: three buttons get the codes 12, 3
    // and 13, two get 12 and 13.
    const bool third = buttons[2] && buttons[2]->captionKey != -1;
    for (int k = 0; k < 3; ++k) {
        const SButton* descriptor = buttons[k];
        // A button left out is skipped and the later ones are still made, while a failure further
        // down ends the loop and keeps what has been built so far.
        if (!descriptor || descriptor->captionKey == -1)
            continue;
        const uint32_t placement = k == 0 ? kBottomLeft : k == 1 && third ? kBottomCentre : kBottomRight;
        std::string caption;
        if (!TableText(core, uint32_t(descriptor->captionKey), caption)) {
            LogMissingText(descriptor->captionKey);
            break;
        }
        CItem* button = widgets->NewButton(kButtonNames[k], descriptor->spriteFile.c_str(), s_buttonColours);
        if (!button)
            break;
        button->SetScriptHandle(s_notifyHandle);
        button->SetNotify(true, core->GetCurInterface());
        // Kept because OnItemEvent recognises a released button by this pointer.
        s_buttons[k] = button;
        CWidget* buttonWidget = widgets->NewWidget(kButtonNames[k], 0.0f, 0.0f, -1.0f, -1.0f, placement);
        widgets->SetItem(buttonWidget, button);
        widgets->SetFrame(buttonWidget, false);
        widgets->AddChild(s_page, buttonWidget);

        CItem* captionItem = widgets->NewText("MsgBox_Txt1", caption.c_str(), 0, s_textColour, 2, 2, -1.0f, -1.0f, kShadowColour, 0);
        if (!captionItem)
            break;
        s_captions[k] = captionItem;
        float bw = 0.0f, bh = 0.0f;
        // The caption takes the button widget's size and the same placement code, so that it lies
        // over the button. The size is asked for once the button's item is set, the widget having
        // been made with -1 for both sides.
        widgets->GetSize(buttonWidget, bw, bh);
        CWidget* captionWidget = widgets->NewWidget("MsgBox_Txt1", 0.0f, 0.0f, bw, bh, placement);
        widgets->SetItem(captionWidget, captionItem);
        widgets->SetFrame(captionWidget, false);
        widgets->AddChild(s_page, captionWidget);
        g_passThrough.push_back(captionWidget);
    }
    // The captions cover their buttons, so they are taken out of the hit test; otherwise they
    // would be in the way of the clicks.
    for (CWidget* widget : g_passThrough)
        widgets->SetVisible(widget, false);
}

void CMsgBox::SetShown(bool shown)
{
    CCoreWidgets* widgets = CoreGetNeighbours().widgets;
    if (!s_page || !widgets)
        return;
    widgets->SetActive(s_page, shown);
    widgets->SetVisible(s_page, shown);
    // Repeated after the page's own call, so that the text widgets end up out of the hit test
    // whatever that call did to the page's children.
    for (CWidget* widget : g_passThrough)
        widgets->SetVisible(widget, false);
}

void CMsgBox::Destroy()
{
    // The widgets and items listed here die with the page, so the lists are emptied before it goes
    // and no later call can reach them.
    g_passThrough.clear();
    for (int k = 0; k < 3; ++k)
        s_buttons[k] = s_captions[k] = nullptr;
    if (!s_page)
        return;
    CCoreWidgets* widgets = CoreGetNeighbours().widgets;
    // The tree that shows the page lets go of it first.
    if (s_holder && widgets)
        widgets->RemoveChild(s_holder, s_page);
    s_holder = nullptr;
    if (widgets)
        widgets->Delete(s_page);
    s_page = nullptr;
    // Counted only when there was a page, so an unchanged serial means that widgets taken from the
    // page are still there.
    ++s_serial;
}

// The page is passed on as it is, null when no box is up, so the widgets' Update, Draw,
// ReleaseItems and RefreshItems have to accept null.
void CMsgBox::Update(uint32_t time)
{
    if (CCoreWidgets* widgets = CoreGetNeighbours().widgets)
        widgets->Update(s_page, time);
}

void CMsgBox::Draw()
{
    if (CCoreWidgets* widgets = CoreGetNeighbours().widgets)
        widgets->Draw(s_page);
}

void CMsgBox::Release()
{
    if (CCoreWidgets* widgets = CoreGetNeighbours().widgets)
        widgets->ReleaseItems(s_page);
}

void CMsgBox::Refresh()
{
    if (CCoreWidgets* widgets = CoreGetNeighbours().widgets)
        widgets->RefreshItems(s_page);
}

void CMsgBox::OnItemEvent(CWidget* widget, uint32_t event, uintptr_t)
{
    CCoreWidgets* widgets = CoreGetNeighbours().widgets;
    if (!s_callback || event != INTERFACE_EVENT_RELEASE || !widgets || !widget)
        return;
    // The match is made on the item, not the widget; the background, the text and the captions
    // match no slot and so do nothing.
    CItem* item = widgets->GetItem(widget);
    for (int k = 0; k < 3; ++k)
        if (item && item == s_buttons[k]) {
            // The slot counts from 0 and the button number from 1, so s_buttons[1] reports 2.
            // Returning at once matters: the callback may destroy the box or show another, and the
            // slots read by the loop would then have changed.
            s_callback(s_first, k + 1, s_user);
            return;
        }
}
