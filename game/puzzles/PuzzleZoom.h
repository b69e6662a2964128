// The zoom puzzle: a close-up of one spot of a scene over the in-game
// interface. A full-screen picture drawn under the interface, the puzzle's
// sprite items and hot areas on a container widget "MainWidget" hung under the
// interface's root, and the rules in the puzzle's script. While the close-up
// runs, the scene behind it keeps its sounds, the interface's sounds report to
// the puzzle's script, and while the tool bar is out the puzzle's sprites stop
// telling the script and its widgets stop taking the mouse. Close, or the
// destructor alone (the core deletes a module without closing it), puts the
// interface back as it was.
#pragma once

#include "core/Item.h"
#include "core/ScriptObject.h"

#include <cstdint>
#include <vector>

class CContainerWidget;
class CInterface;
class CJpegItem;
class CWidget;

class CPuzzleZoom : public CScriptObject {
public:
    CPuzzleZoom() = default;
    // RestoreInterface, then the script goes with the base.
    ~CPuzzleZoom() override;

    // The script, then the main widget; with a current interface the widget hangs
    // under its root and the interface's sound manager reports to the puzzle's
    // script. False only when the script cannot be made.
    bool Create(const char* name, const char* scriptFile, float parameter) override;
    // The scene's sounds, then the tool bar's muting or its undoing.
    void Update(uint32_t time) override;
    // Black, then the background picture.
    void Draw() override;
    // The script goes (its UnInitialize runs), then RestoreInterface.
    void Close() override;

    // The picture "FondZoom" from a JPEG file at (0, 0), replacing the one before;
    // the first call keeps the item the interface's root showed. The answer of
    // the picture's creation.
    bool SetBackground(const char* file);
    // The notify script back, the main widget out and deleted, the root's item
    // back, the background deleted, the mouse at the screen's centre. Every step
    // checks its object: a second run only gives the notify script back again and
    // centres the mouse again.
    void RestoreInterface();

    // The in-game interface's tool bar is out; false for any other interface.
    static bool IsToolBarShown(CInterface* interface);

    CContainerWidget* GetMainWidget() const { return m_mainWidget; }
    CJpegItem* GetBackground() const { return m_background; }
    CItem* GetSavedRootItem() const { return m_savedRootItem; }
    uint32_t GetSavedNotifyScript() const { return m_savedNotifyScript; }
    const std::vector<CItemRef>& GetWatchedItems() const { return m_watched; }
    const std::vector<CItemRef>& GetMutedItems() const { return m_muted; }
    const std::vector<CWidget*>& GetHiddenWidgets() const { return m_hidden; }

protected:
    // A sprite item the puzzle made: silenced with the others while the tool bar is out.
    void Watch(CItem* item) { m_watched.emplace_back(item); }

private:
    void MuteForToolBar(CInterface* interface);
    void UnmuteAfterToolBar();

    CContainerWidget* m_mainWidget = nullptr;
    CJpegItem* m_background = nullptr;
    // The root's item when the first picture was set (the puzzle does not own it).
    CItemRef m_savedRootItem;
    uint32_t m_savedNotifyScript = 0xFFFFFFFFu;
    bool m_notifyTaken = false;
    // References: the core's item list owns the items, and a script may destroy one.
    std::vector<CItemRef> m_watched;
    std::vector<CItemRef> m_muted;
    std::vector<CWidget*> m_hidden;
};
