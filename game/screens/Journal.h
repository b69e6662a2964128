// The journal: the player's diary of news, shown on up to twelve illustrated pages.
// Its rules over the program-wide state (game/shell/JournalState.h) are static: the
// game commands, the saves and the screen use them. The screen is the module
// factory's "Journal" row: it runs "scp\Journal.scp", puts its interface
// (CJournalInterface) in place of the current one while it runs and gives the
// screen back when it ends.
#pragma once

#include "core/ScriptObject.h"

#include <cstdint>

class CInterface;
class CJournalInterface;

class CJournal : public CScriptObject {
public:
    // Builds the page lists.
    CJournal();
    // Close: the core deletes an ended module without closing it.
    ~CJournal() override;

    bool Start() override;
    // Makes the interface that was current at the start current again and deletes its
    // own; a second Close does nothing.
    void Close() override;
    void Update(uint32_t) override { }
    void Draw() override { }
    void Refresh() override { }

    CJournalInterface* GetInterface() const { return m_interface; }
    CInterface* GetPreviousInterface() const { return m_previous; }

    // Every news id of the game in the news map, page 1 current, every page unlocked.
    static void FillJournal();
    // The twelve page lists of the journal.
    static void BuildPages();
    // Each page whose list holds the id becomes current and is unlocked.
    static void GotoNews(int32_t id);
    // A news id not yet received is recorded and its page turned to; false when it was there.
    static bool AddNews(int32_t id);

    // The module factory's maker of the row.
    static CScriptObject* Make(const char* interfaceScript);

private:
    CInterface* m_previous = nullptr;
    CJournalInterface* m_interface = nullptr;
};
