// The scripts' menu and pages: the core's menu shown or left, its pages made, activated,
// rebuilt and given scripts, and the items of a page (texts, link texts, sliders, JPEG
// images, their state) and the menu's sounds.
//
// A menu is given as the value GetMenuPtr handed out, or by a name that must be the core's
// current menu's name. An item found in a page must be of the class the function works on:
// another class gives -1.
#include "core/Core.h"
#include "core/Menu.h"
#include "log/Log.h"
#include "scriptapi/ScriptFunction.h"
#include "ui/ItemScreen.h"
#include "ui/JpegItem.h"
#include "ui/LinkTextItem.h"
#include "ui/SliderItem.h"
#include "ui/TxtItem.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

// The core's menu when its name is `name` (compared with case; a menu without a name is "").
CMenu* NamedMenu(const char* name)
{
    CCore* core = CCore::Existing();
    CMenu* menu = core ? core->GetMenu() : nullptr;
    if (!menu || menu->GetName() != (name ? name : ""))
        return nullptr;
    return menu;
}

CPage* PageOf(CMenu* menu, const char* page)
{
    return menu ? menu->FindPagePtr(page) : nullptr;
}

// The page's item of that name, when it is of class T.
template <class T> T* PageItem(CMenu* menu, const char* page, const char* item)
{
    CPage* found = PageOf(menu, page);
    return found ? dynamic_cast<T*>(found->FindItemPtr(item)) : nullptr;
}

} // namespace

CMenu* CScriptFunction::GetMenuPtr()
{
    CCore* core = CCore::Existing();
    return core ? core->GetMenu() : nullptr;
}

int CScriptFunction::DisplayMenu(int on)
{
    CCore* core = CCore::Existing();
    if (!core) {
        ::Log("Erreur ( DisplayMenu ) : Erreur pointeur de jeu invalide !");
        return -1;
    }
    core->SetMenuShown(on == 1);
    core->SetMenuCursorInUse(on == 1);
    return 0;
}

int CScriptFunction::ActivatePage(CMenu* menu, const char* page)
{
    return menu && menu->ActivePage(page) ? 0 : -1;
}

CPage* CScriptFunction::CreatePageMenu(
    CMenu* menu, const char* page, const char* background, const char* activationScript, const char* pageScript)
{
    CCore* core = CCore::Existing();
    if (!menu || !core)
        return nullptr;
    std::unique_ptr<CPage> made(new (std::nothrow) CPage);
    if (!made
        || !made->Create(page, background, core->GetDirectDrawWindow(), activationScript, pageScript, menu))
        return nullptr;
    // A page the menu refuses (its name is taken) is not kept anywhere: it goes.
    if (!menu->AddPage(page, made.get()))
        return nullptr;
    return made.release();
}

int CScriptFunction::RefreshPage(CMenu* menu, const char* page)
{
    CPage* found = PageOf(menu, page);
    if (!found)
        return -1;
    found->Recreate();
    return 0;
}

int CScriptFunction::ChangeScriptPage(CMenu* menu, const char* page, const char* scriptFile)
{
    if (!menu)
        return -1;
    menu->ChangeScriptPage(page, scriptFile);
    return 0;
}

double CScriptFunction::GetScriptPage(CMenu* menu, const char* page)
{
    CPage* found = PageOf(menu, page);
    return found ? double(found->GetScriptHandle()) : -1.0;
}

int CScriptFunction::AddItemMenu(CMenu* menu, const char* page, const char* item)
{
    CCore* core = CCore::Existing();
    CItem* found = core ? core->FindItem(item) : nullptr;
    CPage* target = PageOf(menu, page);
    return target && target->AddItem(item, found) ? 0 : -1;
}

int CScriptFunction::SetTxtTxtItem(const char* menu, const char* page, const char* item, const char* text)
{
    CTxtItem* found = PageItem<CTxtItem>(NamedMenu(menu), page, item);
    if (!found)
        return -1;
    found->SetText(text);
    return 0;
}

int CScriptFunction::SetLinkTxtItem(const char* menu, const char* page, const char* item, const char* linkText)
{
    CLinkTextItem* found = PageItem<CLinkTextItem>(NamedMenu(menu), page, item);
    return found && found->SetText(linkText) ? 0 : -1;
}

int CScriptFunction::SetLinkTextLevel(CMenu* menu, const char* page, const char* item, int level)
{
    CLinkTextItem* found = PageItem<CLinkTextItem>(menu, page, item);
    if (!found)
        return -1;
    // The rows the item shows of its text, as it draws them.
    const int32_t rows = SItemScreen::Current().PixelY(found->GetHeight());
    // A text no taller than the item does not scroll.
    const int32_t range = std::max(found->GetSurfaceHeight() - rows, 0);
    found->SetScroll(float(level), int32_t(double(range) * level * 0.01));
    return 0;
}

float CScriptFunction::GetSliderLevel(CMenu* menu, const char* page, const char* item)
{
    CVerticalSliderItem* found = PageItem<CVerticalSliderItem>(menu, page, item);
    return found ? found->GetValue() : -1.0f;
}

int CScriptFunction::SetSliderLevel(CMenu* menu, const char* page, const char* item, float value)
{
    CVerticalSliderItem* found = PageItem<CVerticalSliderItem>(menu, page, item);
    if (!found)
        return -1;
    found->SetValue(std::min(std::max(value, found->GetMinimum()), found->GetMaximum()));
    found->NotifyScript("Scroll", reinterpret_cast<uintptr_t>(found->GetNotifyTarget()), 0);
    return 0;
}

int CScriptFunction::EnableItemMenu(const char* menu, const char* page, const char* item, int on)
{
    CItem* found = PageItem<CItem>(NamedMenu(menu), page, item);
    if (!found)
        return -1;
    found->SetActive(on == 1);
    return 0;
}

int CScriptFunction::ShowItemMenu(const char* menu, const char* page, const char* item, int visible)
{
    CItem* found = PageItem<CItem>(NamedMenu(menu), page, item);
    if (!found)
        return -1;
    found->SetVisible(visible == 1);
    return 0;
}

void CScriptFunction::ShowItemGame() { }

int CScriptFunction::ChangeImageItem(const char* menu, const char* page, const char* item, const char* file, int variant)
{
    CJpegItem* found = PageItem<CJpegItem>(NamedMenu(menu), page, item);
    if (!found || !file)
        return -1;
    std::string name = file;
    if (variant == 1) {
        // The small picture beside the file: its name less the last four characters, then "_S.jpg".
        if (name.size() < 4)
            return -1;
        name.resize(name.size() - 4);
        name += "_S.jpg";
    }
    const std::string itemName = found->GetName();
    const float x = found->GetX(), y = found->GetY(), width = found->GetWidth(), height = found->GetHeight();
    found->Destroy();
    CCore* core = CCore::Existing();
    return found->Create(itemName.c_str(), name.c_str(), core->GetDirectDrawWindow(), x, y, width, height) ? 0 : -1;
}

int CScriptFunction::PauseSoundMenu(const char* sound)
{
    CMenu* menu = GetMenuPtr();
    if (!menu)
        return -1;
    menu->PauseSound(sound);
    return 0;
}

int CScriptFunction::ResumeSoundMenu(const char* sound)
{
    CMenu* menu = GetMenuPtr();
    if (!menu)
        return -1;
    menu->ResumeSound(sound);
    return 0;
}
