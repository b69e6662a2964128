// The menu screen: a scripted screen with its sound manager and background
// music (CScreen), made of named pages (CPage), one of them current. Each page
// is a background image, a list of items and a script of its own; an
// activation script runs each time the page is built.
#pragma once

#include "core/Item.h"
#include "core/ScriptObject.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CDirectDrawWindow;
class CItem;
class CMenu;

// A scripted screen with its sound manager and its background music "Music".
class CScreen : public CScriptObject {
public:
    // Makes and registers the sound manager, loads the script and, with a music
    // file, fades the music in from 0 to 100 over 1000 ms, looping without end.
    using CScriptObject::Create;
    virtual bool Create(const char* name, const char* scriptFile, const char* music, float parameter);
};

class CPage {
public:
    CPage() = default;
    virtual ~CPage();
    CPage(const CPage&) = delete;
    CPage& operator=(const CPage&) = delete;

    virtual void Update(uint32_t time);
    virtual void Draw();
    virtual void Refresh();
    virtual void Release();
    // Destroyed and created again from what it was made with; a page that was
    // active is built again (background and activation).
    virtual bool Recreate();

    // The page script lives with the page (none for an empty file); the
    // activation script runs once at each activation.
    bool Create(const char* name, const char* background, CDirectDrawWindow* window, const char* activationScript,
        const char* pageScript, CMenu* owner);
    // Builds the background and runs the activation script.
    bool Activate();
    // Deletes the background and the page's items.
    void Deactivate();
    void Destroy();
    // Lists an item of the core's list (a reference: the item leaves the page when the
    // core deletes it); names are unique in the page.
    bool AddItem(const char* name, CItem* item);
    CItem* FindItemPtr(const char* name);
    uint32_t GetScriptHandle() const { return m_scriptHandle; }
    void ChangeScript(const char* scriptFile);

    bool IsActive() const { return m_active; }
    const std::string& GetName() const { return m_name; }
    CItem* GetBackground() const { return m_background; }
    // The page's items still alive, in order.
    std::vector<CItem*> GetItems() const;

private:
    // The background, then every item in order.
    void ForEachItem(void (CItem::*work)());
    void DeleteItems();
    void DeleteBackground();

    std::string m_backgroundFile;
    CItem* m_background = nullptr;
    std::vector<CItemRef> m_items;
    CMenu* m_owner = nullptr;
    std::string m_name;
    uint32_t m_scriptHandle = SCRIPT_NO_HANDLE;
    CScriptManager* m_scriptManager = nullptr;
    std::string m_activationScript;
    std::string m_pageScript;
    bool m_active = false;
};

class CMenu : public CScreen {
public:
    ~CMenu() override;

    void Close() override;
    void Update(uint32_t time) override;
    void Draw() override;
    // The current page only.
    void Release() override;
    void Refresh() override;
    void ReCreate() override { RecreatePage(); }
    void RecreatePage();

    // Takes the page (owned from then on); a name already there is refused.
    bool AddPage(const char* name, CPage* page);
    // Starts transition 30 and makes the page current, built again.
    bool ActivePage(const char* name);
    CPage* FindPagePtr(const char* name);
    void ChangeScriptPage(const char* pageName, const char* scriptFile);
    CPage* GetCurrentPage() const { return m_currentPage; }
    // A sound of the screen paused and resumed by name (the music while a video plays).
    virtual void PauseSound(const char* name);
    virtual void ResumeSound(const char* name);

private:
    std::map<std::string, CPage*> m_pages;
    CPage* m_currentPage = nullptr;
};
