// The scripts' items and widgets: items made at run time (they join the core's list of
// script-created items and are found there by name), list boxes, button and link colours,
// notifications, visibility, and the widgets of the current interface.
//
// An item found by name must be of the class the function works on: an item of another
// class gives the failure result, never a wrong cast.
#include "core/Core.h"
#include "core/Interface.h"
#include "core/Menu.h"
#include "core/Scene.h"
#include "scriptapi/ScriptFunction.h"
#include "ui/ButtonItem.h"
#include "ui/JpegItem.h"
#include "ui/LinkTextItem.h"
#include "ui/LstBoxItem.h"
#include "ui/SaveItem.h"
#include "ui/SliderItem.h"
#include "ui/SprItem.h"
#include "ui/TgaItem.h"
#include "ui/TxtItem.h"
#include "ui/Widget.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

struct SAlignment {
    const char* name;
    int32_t code;
};
// The horizontal and vertical codes are separate scales and must not be mixed: HA_DEFAULT has its
// own code 4, while VA_DEFAULT shares 0 with VA_TOP.
constexpr SAlignment kHorizontal[] = {
    {"HA_LEFT", 0}, {"HA_RIGHT", 1}, {"HA_CENTER", 2}, {"HA_JUSTIFY", 3}, {"HA_DEFAULT", 4},
};
constexpr SAlignment kVertical[] = {
    {"VA_DEFAULT", 0}, {"VA_TOP", 0}, {"VA_BOTTOM", 1}, {"VA_CENTER", 2}, {"VA_JUSTIFY", 3},
};

// The code of an alignment string (compared with case), -1 for any other.
template <size_t N> int32_t Alignment(const SAlignment (&table)[N], const char* text)
{
    // strcmp must not be given null, so a missing alignment is treated like an unknown one.
    if (!text)
        return -1;
    for (const SAlignment& entry : table)
        if (std::strcmp(entry.name, text) == 0)
            return entry.code;
    return -1;
}

uint32_t Colour(uint8_t r, uint8_t g, uint8_t b)
{
    // The top byte is always 0xFF, so 0, 64, 255 gives 0xFF0040FF.
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// The string-table text of an id, or null for -1.
const char* StringOf(CCore* core, int id)
{
    // The core is used untested when the id is not -1, so the caller must have checked it; the
    // callers here run inside Made, which has.
    return id == -1 ? nullptr : core->GetStringManager().GetString(uint32_t(id));
}

// Makes an item, creates it and hands it to the core's list; null (nothing kept) when the
// creation fails.
template <class T, class Make> CItem* Made(Make make)
{
    CCore* core = CCore::Existing();
    if (!core)
        return nullptr;
    // The unique_ptr deletes the item if make returns false, so a failed creation leaves nothing
    // behind. With nothrow, running out of memory ends in null instead of an exception.
    std::unique_ptr<T> item(new (std::nothrow) T);
    if (!item || !make(*item, core))
        return nullptr;
    // Joins the list before release, so the pointer is still owned here until AddItem has
    // returned. After release this function no longer deletes the item.
    core->AddItem(item.get());
    return item.release();
}

// The core's script-created item of that name, when it is of class T.
template <class T> T* Found(const char* name)
{
    CCore* core = CCore::Existing();
    // The cast yields null for an unknown name and for an item of another class alike, so callers
    // cannot tell the two apart. With T as CItem any class is accepted.
    return core ? dynamic_cast<T*>(core->FindItem(name)) : nullptr;
}

// The three colours of a button's caption or of a link text.
template <class T> int SetThreeColours(const char* name, uint32_t first, uint32_t second, uint32_t third)
{
    T* item = Found<T>(name);
    if (!item)
        return -1;
    item->SetColors(first, second, third);
    return 0;
}

CWidget* InterfaceRoot()
{
    CCore* core = CCore::Existing();
    CInterface* interface = core ? core->GetCurInterface() : nullptr;
    return interface ? interface->GetRoot() : nullptr;
}

} // namespace

CItem* CScriptFunction::CreateLstBoxItem(
    const char* name, const char* spriteFile, int font, float x, float y, float width, float height)
{
    CCore* core = CCore::Existing();
    if (!core)
        return nullptr;
    // CreateForScript allocates the box itself, so Made is not used and the box joins the list
    // here, only if it was made. The font is cut to eight bits: 256 would become 0.
    CLstBoxItem* box = CLstBoxItem::CreateForScript(name, spriteFile, uint8_t(font), x, y, width, height);
    if (box)
        core->AddItem(box);
    return box;
}

CItem* CScriptFunction::CreateButtonItem(const char* name, const char* spriteFile, int textId, int font, float gap,
    float x, float y, float textOffset, int referenceWidth, int referenceHeight)
{
    return Made<CButtonItem>([&](CButtonItem& button, CCore* core) {
        // The arguments are reordered: the text offset comes after the two reference sizes. A text
        // id of -1 hands over a null caption.
        return button.Create(name, spriteFile, StringOf(core, textId), uint8_t(font), gap, x, y,
            uint32_t(referenceWidth), uint32_t(referenceHeight), textOffset, BUTTON_CAPTION_RIGHT);
    });
}

CItem* CScriptFunction::CreateTextItem(const char* name, int textId, int font, float x, float y, float width,
    float height, uint8_t r, uint8_t g, uint8_t b, const char* hAlign, const char* vAlign)
{
    // Both names are checked before anything is allocated, so a misspelt or null alignment gives
    // null with nothing to undo.
    const int32_t horizontal = Alignment(kHorizontal, hAlign);
    const int32_t vertical = Alignment(kVertical, vAlign);
    if (horizontal < 0 || vertical < 0)
        return nullptr;
    return Made<CTxtItem>([&](CTxtItem& text, CCore* core) {
        // With id -1 the text is a single space, where StringOf alone would give null.
        const char* words = textId == -1 ? " " : StringOf(core, textId);
        return text.Create(name, words, uint8_t(font), Colour(r, g, b), x, y, horizontal, vertical, width, height);
    });
}

CItem* CScriptFunction::CreateVerticalSliderItem(
    const char* name, const char* spriteFile, float x, float y, float width, float height)
{
    return Made<CVerticalSliderItem>([&](CVerticalSliderItem& slider, CCore*) {
        return slider.Create(name, spriteFile, x, y, width, height);
    });
}

CItem* CScriptFunction::CreateSaveItem(const char* name, float x, float y)
{
    return Made<CSaveItem>([&](CSaveItem& save, CCore*) { return save.Create(name, x, y); });
}

CItem* CScriptFunction::CreateLinkTextItem(
    const char* name, const char* linkText, int font, float x, float y, float width, float height)
{
    return Made<CLinkTextItem>([&](CLinkTextItem& link, CCore*) {
        return link.Create(name, linkText, uint8_t(font), x, y, width, height);
    });
}

CItem* CScriptFunction::CreateJpegItem(const char* name, const char* file, float x, float y, float width, float height)
{
    return Made<CJpegItem>([&](CJpegItem& jpeg, CCore* core) {
        // The size is passed on only when both values are non-zero: 200 by 0 takes the call
        // without a size, as 0 by 0 does.
        if (width != 0.0f && height != 0.0f)
            return jpeg.Create(name, file, core->GetDirectDrawWindow(), x, y, width, height);
        return jpeg.Create(name, file, core->GetDirectDrawWindow(), x, y);
    });
}

CItem* CScriptFunction::CreateTgaItem(const char* name, const char* file, float x, float y, uint8_t r, uint8_t g,
    uint8_t b)
{
    return Made<CTgaItem>([&](CTgaItem& tga, CCore* core) {
        // The colour is passed by address and lives only until this call returns, so the item must
        // not keep the pointer.
        const uint32_t colour = Colour(r, g, b);
        return tga.Create(name, file, core->GetDirectDrawWindow(), x, y, &colour);
    });
}

CItem* CScriptFunction::CreateSprItem(const char* name, const char* spriteFile, int animation, float x, float y, int flag)
{
    CCore* core = CCore::Existing();
    if (!core)
        return nullptr;
    // A repeated call returns the item already under that name, whatever its class, and ignores
    // the other arguments, so a script may ask for the same sprite again without making a second
    // one. The other creating functions do not look first.
    if (CItem* existing = core->FindItem(name))
        return existing;
    CInterface* interface = core->GetCurInterface();
    // The sprite is given the current interface's design size, or 640 by 480 when there is no
    // interface.
    const uint32_t width = interface ? interface->GetDesignWidth() : 640;
    const uint32_t height = interface ? interface->GetDesignHeight() : 480;
    return Made<CSprItem>([&](CSprItem& sprite, CCore*) {
        return sprite.Create(name, spriteFile, animation, x, y, width, height, flag != 0);
    });
}

int CScriptFunction::DestroyItem(CItem* item)
{
    CCore* core = CCore::Existing();
    return item && core && core->DestroyItem(item) ? 0 : -1;
}

int CScriptFunction::DestroyItemByName(const char* name)
{
    CCore* core = CCore::Existing();
    return core && core->DestroyItemByName(name) ? 0 : -1;
}

int CScriptFunction::AddLstLine(const char* listBox, const char* line)
{
    CLstBoxItem* box = Found<CLstBoxItem>(listBox);
    // The box's own result is passed on unchanged; -1 is added here for a name that is no list
    // box.
    return box ? box->AddLine(line) : -1;
}

int CScriptFunction::ClearLstLines(const char* listBox)
{
    CLstBoxItem* box = Found<CLstBoxItem>(listBox);
    if (!box)
        return -1;
    box->ClearLines();
    return 0;
}

int CScriptFunction::GetLstPos(const char* listBox)
{
    CLstBoxItem* box = Found<CLstBoxItem>(listBox);
    return box ? box->GetSelection() : -1;
}

int CScriptFunction::SetLstPos(const char* listBox, int line)
{
    CLstBoxItem* box = Found<CLstBoxItem>(listBox);
    if (!box)
        return -1;
    // The line goes to the box unchecked, and 0 says only that the box was found.
    box->SetLstPos(line);
    return 0;
}

int CScriptFunction::SetColorTxtButtonItem(const char* button, uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2,
    uint8_t g2, uint8_t b2, uint8_t r3, uint8_t g3, uint8_t b3)
{
    return SetThreeColours<CButtonItem>(button, Colour(r1, g1, b1), Colour(r2, g2, b2), Colour(r3, g3, b3));
}

int CScriptFunction::SetColorLinkTextItem(const char* linkText, uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2,
    uint8_t g2, uint8_t b2, uint8_t r3, uint8_t g3, uint8_t b3)
{
    return SetThreeColours<CLinkTextItem>(linkText, Colour(r1, g1, b1), Colour(r2, g2, b2), Colour(r3, g3, b3));
}

int CScriptFunction::SetMemoSelectionLinkTextItem(const char* linkText, int keep)
{
    CLinkTextItem* item = Found<CLinkTextItem>(linkText);
    if (!item)
        return -1;
    item->SetMemoSelection(keep != 0);
    return 0;
}

int CScriptFunction::SetScriptItem(const char* name, int script)
{
    // Asking for the base class lets this work on every kind of item in the core's list.
    CItem* item = Found<CItem>(name);
    if (!item)
        return -1;
    item->SetScriptHandle(uint32_t(script));
    return 0;
}

int CScriptFunction::SetNotifyItem(const char* name, CMenu* menu, int on)
{
    CItem* item = Found<CItem>(name);
    if (!item || !menu)
        return -1;
    // Only exactly 1 switches notification on, so 2 switches it off, whereas SetVisibleItem takes
    // any non-zero value as on. The menu is handed over in both cases and is required even for
    // switching off.
    item->SetNotify(on == 1, menu);
    return 0;
}

// Searches the current scene only, never the script-created items, and names that scene as the one
// to be notified.
int CScriptFunction::SetNotifyZone(const char* zone, int on)
{
    CCore* core = CCore::Existing();
    CScene* scene = core ? core->GetCurrentScene() : nullptr;
    CItem* item = scene ? scene->FindItem(zone) : nullptr;
    if (!item)
        return -1;
    item->SetNotify(on == 1, scene);
    // The zone is activated and deactivated together with its notification, which SetNotifyItem
    // does not do.
    item->SetActive(on == 1);
    return 0;
}

int CScriptFunction::SetVisibleItem(const char* name, int visible)
{
    CCore* core = CCore::Existing();
    // This lookup is used instead of Found so that items of the scene can be reached by name too;
    // EnableItem does the same.
    CItem* item = core ? core->FindItemOrSceneItem(name) : nullptr;
    if (!item)
        return -1;
    item->SetVisible(visible != 0);
    return 0;
}

int CScriptFunction::EnableItem(const char* name, int on)
{
    CCore* core = CCore::Existing();
    CItem* item = core ? core->FindItemOrSceneItem(name) : nullptr;
    if (!item)
        return -1;
    item->SetActive(on == 1);
    return 0;
}

int CScriptFunction::SetItemLocDescr(const char* name, int location, int description)
{
    CItem* item = Found<CItem>(name);
    if (!item)
        return -1;
    item->SetLocDescr(location, description);
    return 0;
}

const char* CScriptFunction::GetItemName(CItem* item)
{
    // Hands out a pointer, not a copy, so the item must still exist while the name is used.
    return item ? item->GetName().c_str() : nullptr;
}

// Names the item of a widget directly under the root. The first child with exactly that name
// decides; deeper widgets are not searched. An empty result can mean no interface, a root that is
// no container, no such child, or a child without an item.
std::string CScriptFunction::GetWidgetItem(const char* widget)
{
    auto* root = dynamic_cast<CContainerWidget*>(InterfaceRoot());
    // A null name must stop here, since the comparison in the loop needs a real string.
    if (!root || !widget)
        return "";
    for (CWidget* child : root->GetChildren()) {
        if (child && child->GetName() == widget) {
            CItem* item = child->GetItem();
            return item ? item->GetName() : "";
        }
    }
    return "";
}

int CScriptFunction::SetNotifyWidget(const char* widget, int on)
{
    CWidget* root = InterfaceRoot();
    // The search is left to the root's FindByName, so the root need not be a container as it must
    // for GetWidgetItem.
    CWidget* found = root ? root->FindByName(widget) : nullptr;
    if (!found)
        return -1;
    // The widget's flag; its item's enabled flag follows only when the flag changes.
    found->SetNotify(on == 1);
    return 0;
}
