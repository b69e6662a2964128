/*
 * Runs a screen made of pages: the menu owns them by key, keeps one current and passes updates,
 * drawing and item work to that one alone. ActivePage takes the old page down and builds the new
 * one, whose background comes from the widgets neighbour and whose activation script runs once on
 * a temporary handle. The page script lives longer, from Create until Destroy or ChangeScript.
 * Items belong to the core: a page refers to them and asks the core to destroy them. Teardown asks
 * for the existing core and copes with none, while building expects one.
 */
#include "core/Menu.h"

#include "core/Core.h"
#include "core/Item.h"
#include "core/Neighbours.h"
#include "log/Log.h"
#include "script/ScriptObjects.h"

#include <algorithm>
#include <string>

namespace {

constexpr int kMenuTransition = 30;
constexpr uint32_t kMenuCursor = 14;

bool Given(const char* text)
{
    return text && *text;
}

} // namespace

// ---- the screen ---------------------------------------------------------------------------------

bool CScreen::Create(const char* name, const char* scriptFile, const char* music, float parameter)
{
    CCore* core = GetCore();
    CCoreSound* sound = CoreGetNeighbours().sound;
    m_soundManager = sound ? sound->NewSoundManager() : nullptr;
    if (!m_soundManager)
        return false;
    // From here on the manager stays registered even when a later step fails; CMenu::Close is what
    // unregisters and deletes it.
    core->RegisterSoundManager(m_soundManager);
    if (!CScriptObject::Create(name, scriptFile, parameter)) {
        Log("Erreur( CScreen \\ Create ) : Erreur appel fonction de base invalide !");
        return false;
    }
    // A screen without music is complete at this point; null and an empty name count alike.
    if (!Given(music))
        return true;
    if (!m_soundManager->CreateStream("Music", music, 2, 0)) {
        Log("Erreur( CHorse \\ Create ) : Erreur creation bkgnd !");
        return false;
    }
    m_soundManager->FadeInSound("Music", 1000, 0, 100, -1);
    return true;
}

// ---- the menu -----------------------------------------------------------------------------------

CMenu::~CMenu()
{
    // During destruction the call goes no further than CMenu, so a derived class that adds to
    // Close must run its own part from its own destructor.
    CMenu::Close();
    ScriptObjects::Forget(this);
}

void CMenu::Close()
{
    if (m_soundManager) {
        // Unregistering comes before the delete, so that the core does not keep a pointer to a
        // dead manager. Without a core there is nothing to unregister from.
        if (CCore* core = CCore::Existing())
            core->UnRegisterSoundManager(m_soundManager);
        delete m_soundManager;
        // Cleared so that a second Close, such as the destructor's after an explicit one, does not
        // delete the manager twice.
        m_soundManager = nullptr;
    }
    // The pages leave the menu before they go: the items they delete leave no page of it.
    std::map<std::string, CPage*> pages;
    pages.swap(m_pages);
    m_currentPage = nullptr;
    for (auto& entry : pages)
        delete entry.second;
    CScreen::Close();
}

void CMenu::Update(uint32_t time)
{
    // Sounds advance even while no page is current, so a fade goes on before the first ActivePage.
    if (m_soundManager)
        m_soundManager->Update(time);
    if (m_currentPage)
        m_currentPage->Update(time);
}

void CMenu::Draw()
{
    if (m_currentPage)
        m_currentPage->Draw();
}

void CMenu::Release()
{
    if (m_currentPage)
        m_currentPage->Release();
}

void CMenu::Refresh()
{
    if (m_currentPage)
        m_currentPage->Refresh();
}

void CMenu::RecreatePage()
{
    if (m_currentPage)
        m_currentPage->Recreate();
}

// A null name is stored under the empty key, which a lookup by null also uses. When the name is
// refused the menu has not taken the page, and it stays the caller's to delete.
bool CMenu::AddPage(const char* name, CPage* page)
{
    const std::string key = name ? name : "";
    if (m_pages.count(key)) {
        Log("Erreur( CMenu \\ AddPage ) : Erreur page existant !");
        return false;
    }
    m_pages[key] = page;
    return true;
}

// The transition starts before the lookup, so an unknown name starts one too, but leaves the
// current page as it was. Activating the page that is already current rebuilds it: Deactivate
// clears its flag, so the second test passes. The result says that the page was found, not that
// its Activate succeeded.
bool CMenu::ActivePage(const char* name)
{
    GetCore()->StartTransition(kMenuTransition);
    auto found = m_pages.find(name ? name : "");
    if (found == m_pages.end()) {
        Log("Erreur( CMenu \\ ActivePage ) : Erreur page inexistant !");
        return false;
    }
    if (m_currentPage && m_currentPage->IsActive())
        m_currentPage->Deactivate();
    m_currentPage = found->second;
    if (m_currentPage && !m_currentPage->IsActive())
        m_currentPage->Activate();
    return true;
}

CPage* CMenu::FindPagePtr(const char* name)
{
    auto found = m_pages.find(name ? name : "");
    if (found == m_pages.end()) {
        // The null test is repeated because a null pointer must not reach %s.
        Log("Erreur( CMenu \\ FindPagePtr ) : Erreur page %s inexistant !", name ? name : "");
        return nullptr;
    }
    return found->second;
}

// The page need not be the current one; the new script is loaded at once either way.
void CMenu::ChangeScriptPage(const char* pageName, const char* scriptFile)
{
    auto found = m_pages.find(pageName ? pageName : "");
    if (found == m_pages.end() || !found->second) {
        Log("Erreur( CMenu \\ ChangeScriptPage ) : Erreur page inexistant !");
        return;
    }
    found->second->ChangeScript(scriptFile);
}

void CMenu::PauseSound(const char* name)
{
    if (m_soundManager && m_soundManager->HasSound(name))
        m_soundManager->StopSound(name);
}

void CMenu::ResumeSound(const char* name)
{
    if (m_soundManager && m_soundManager->HasSound(name)) {
        // Stopping keeps no volume here, so a resumed sound starts at 100, the level the music's
        // fade-in ends at, and with the same endless loop count of -1.
        m_soundManager->SetSoundVolume(name, 100);
        m_soundManager->PlaySound(name, -1);
    }
}

// ---- the pages ----------------------------------------------------------------------------------

CPage::~CPage()
{
    Destroy();
    ScriptObjects::Forget(this);
}

bool CPage::Create(const char* name, const char* background, CDirectDrawWindow* window, const char* activationScript,
    const char* pageScript, CMenu* owner)
{
    if (!name || !background || !window)
        return false;
    // A page already created is taken down first, while the handle and manager still name its old
    // script; assigning them earlier would lose it.
    Destroy();
    m_name = name;
    m_activationScript = activationScript ? activationScript : "";
    m_pageScript = pageScript ? pageScript : "";
    m_owner = owner;
    m_backgroundFile = background;
    m_scriptManager = GetCore()->GetScriptManager();
    if (m_pageScript.empty()) {
        m_scriptHandle = SCRIPT_NO_HANDLE;
        return true;
    }
    m_scriptHandle = CScriptManager::NewScriptHandle();
    if (!m_scriptManager->CreateScript(m_owner, m_scriptHandle, m_pageScript.c_str())) {
        Log("Erreur( CPage \\ Create ) : Erreur creation script !");
        return false;
    }
    m_scriptManager->InitializeScript(m_scriptHandle);
    return true;
}

bool CPage::Activate()
{
    // The flag stays false until the last step, so a page whose activation fails, or whose
    // activation script is still running, reports itself as not active.
    m_active = false;
    CCore* core = GetCore();
    DeleteBackground();
    CCoreWidgets* widgets = CoreGetNeighbours().widgets;
    if (!widgets) {
        Log("Erreur( CPage \\ Create ) : Erreur allocation item !");
        return false;
    }
    m_background = widgets->NewJpeg("Background", m_backgroundFile.c_str());
    // A page without its picture is shown on black, its items there all the
    // same, so that the player can still choose. Said once a run for each
    // picture (the menu makes its pages again each time it is built), with
    // the count at the program's end.
    if (!m_background)
        LogFailureOnce("CPage Create " + m_backgroundFile, "Erreur( CPage \\ Create ) : Erreur cr\xE9"
            "ation item ! (fond %s : la page %s est montr\xE9" "e sur du noir)",
            m_backgroundFile.c_str(), m_name.c_str());
    // A page without an activation script has nothing to run.
    if (!m_activationScript.empty()) {
        // The handle lives only for this run: create, initialize, destroy. All the script's work
        // must therefore happen during its initialization, as it gets no update.
        const uint32_t handle = CScriptManager::NewScriptHandle();
        if (handle == SCRIPT_NO_HANDLE) {
            Log("Erreur( CPage \\ Create ) : Erreur handle de script invalide !");
            return false;
        }
        CScriptManager* scripts = core->GetScriptManager();
        if (!scripts->CreateScript(nullptr, handle, m_activationScript.c_str())) {
            Log("Erreur( CGame \\ CreateMainPage ) : Erreur cr\xE9"
                "ation MainPage !");
            return false;
        }
        scripts->InitializeScript(handle);
        scripts->DestroyScript(handle);
    }
    m_active = true;
    core->SetCursor(int32_t(kMenuCursor));
    return true;
}

void CPage::DeleteBackground()
{
    if (m_background) {
        m_background->Destroy();
        delete m_background;
        m_background = nullptr;
    }
}

void CPage::DeleteItems()
{
    // The items belong to the core's list, which deletes them.
    std::vector<CItemRef> items;
    // The list is emptied before the core deletes anything, so a call that comes back to the page
    // during a deletion finds no items in it.
    items.swap(m_items);
    if (CCore* core = CCore::Existing())
        for (CItem* item : items)
            if (item)
                core->DestroyItem(item);
}

// The page script and its handle survive, so a page that is left and activated again goes on with
// the same script.
void CPage::Deactivate()
{
    m_active = false;
    DeleteBackground();
    DeleteItems();
}

void CPage::Destroy()
{
    DeleteBackground();
    CCore* core = CCore::Existing();
    // The stored manager is compared with the core's present one before it is used, as it may have
    // gone with an earlier core. The script itself may also be gone already, hence the lookup.
    if (m_scriptHandle != SCRIPT_NO_HANDLE && core && m_scriptManager == core->GetScriptManager()
        && m_scriptManager->GetScript(m_scriptHandle))
        m_scriptManager->DestroyScript(m_scriptHandle);
    m_scriptHandle = SCRIPT_NO_HANDLE;
    DeleteItems();
}

bool CPage::AddItem(const char* name, CItem* item)
{
    if (!item)
        return false;
    // The name is compared with the names the listed items carry and is not stored. Entries whose
    // item the core has deleted read as null and are skipped, which frees their names.
    for (CItem* listed : m_items)
        if (listed && name && listed->GetName() == name) {
            Log("Erreur( CPage \\ AddItem ) : Erreur item existant !");
            return false;
        }
    m_items.push_back(item);
    return true;
}

std::vector<CItem*> CPage::GetItems() const
{
    std::vector<CItem*> items;
    for (CItem* item : m_items)
        if (item)
            items.push_back(item);
    return items;
}

CItem* CPage::FindItemPtr(const char* name)
{
    for (CItem* item : m_items)
        if (item && name && item->GetName() == name)
            return item;
    Log("Erreur( CPage \\ FindItemPtr ) : Erreur item %s introuvable !", name ? name : "");
    return nullptr;
}

void CPage::Update(uint32_t time)
{
    // Walked by index with the size read again each round, because an item's Update may change the
    // list and would leave an iterator dangling.
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i])
            m_items[i]->Update(time);
        if (m_items.empty())
            break;
    }
    // The script runs after the items, so it sees their state for this same time.
    if (m_scriptHandle != SCRIPT_NO_HANDLE && m_scriptManager)
        m_scriptManager->ScriptUpdate(m_scriptHandle, time);
}

// Unlike Update, this walks the list with iterators, so the work passed in must not add items to
// the page or empty its list.
void CPage::ForEachItem(void (CItem::*work)())
{
    if (m_background)
        (m_background->*work)();
    for (CItem* item : m_items)
        if (item)
            (item->*work)();
}

void CPage::Draw()
{
    // The clearing has to come before the items, or it would wipe them.
    if (!m_background)
        if (CCore* core = CCore::Existing(); core && core->GetDirectDrawWindow())
            core->GetDirectDrawWindow()->Clear(CColor(0, 0, 0, 0), false);
    ForEachItem(&CItem::Draw);
}

void CPage::Release()
{
    ForEachItem(&CItem::Release);
}

void CPage::Refresh()
{
    ForEachItem(&CItem::Refresh);
}

bool CPage::Recreate()
{
    const bool wasActive = m_active;
    // Copies are taken because Create assigns these members from the pointers it is given, which
    // must not point into the members themselves.
    const std::string name = m_name, background = m_backgroundFile, activation = m_activationScript,
                      page = m_pageScript;
    Destroy();
    CCore* core = GetCore();
    if (!Create(name.c_str(), background.c_str(), core->GetDirectDrawWindow(), activation.c_str(), page.c_str(),
            m_owner))
        return false;
    // A page that was showing is built again: drawing it needs its background.
    if (wasActive)
        return Activate();
    return true;
}

void CPage::ChangeScript(const char* scriptFile)
{
    // Stored first, so that a later Recreate loads the new script and not the one the page was
    // made with.
    m_pageScript = scriptFile ? scriptFile : "";
    CCore* core = GetCore();
    m_scriptManager = core->GetScriptManager();
    // The old script goes but its handle number is kept for the new one, so whoever holds
    // GetScriptHandle's value still reaches the page's script.
    if (m_scriptHandle != SCRIPT_NO_HANDLE && m_scriptManager->GetScript(m_scriptHandle))
        m_scriptManager->DestroyScript(m_scriptHandle);
    if (m_pageScript.empty()) {
        m_scriptHandle = SCRIPT_NO_HANDLE;
        return;
    }
    // A page that had no script takes a handle for its new one.
    if (m_scriptHandle == SCRIPT_NO_HANDLE)
        m_scriptHandle = CScriptManager::NewScriptHandle();
    if (!m_scriptManager->CreateScript(m_owner, m_scriptHandle, m_pageScript.c_str()))
        Log("Erreur( CPage \\ Create ) : Erreur creation script !");
    else
        m_scriptManager->InitializeScript(m_scriptHandle);
}
