/*
 * Holds the journal's rules over the shared CJournalState and runs its screen as a module. The
 * static methods change the state alone: received news ids go into a map, and the page lists
 * decide which page an id turns to. Start puts the module's own interface in place and then starts
 * its script; Close hands the screen back.
 */
#include "game/screens/Journal.h"

#include "core/Core.h"
#include "game/screens/JournalInterface.h"
#include "game/screens/ScreenSwap.h"
#include "game/shell/JournalState.h"
#include "log/Log.h"
#include "script/ScriptManager.h"

#include <vector>

namespace {

// The news ids of each page, in the order they are shown.
const std::vector<int32_t> kPageNews[CJournalState::kPages] = {
    { 4383, 4384, 4385, 4386 },
    { 4387, 4388, 4389, 4390 },
    { 4391, 4392, 4393, 4394, 4395 },
    { 4396, 4397, 4504, 4398, 4399 },
    { 4400, 4401, 4402, 4403, 4404 },
    { 4405, 4406, 4407, 4408, 4409 },
    { 4410, 4411, 4412, 4413 },
    { 4414, 4415, 4416, 4417 },
    { 4418, 4419, 4420 },
    { 4421, 4422, 4423 },
    { 4424, 4425, 4426, 4427 },
    { 4428, 4429, 4430 },
};

} // namespace

// ---- the journal's rules ----

void CJournal::FillJournal()
{
    CJournalState& journal = CJournalState::Get();
    journal.m_news.clear();
    for (const std::vector<int32_t>& page : kPageNews)
        for (int32_t id : page)
            journal.m_news[id] = id;
    journal.m_currentPage = 1;
    journal.m_unlockedPages = CJournalState::kPages;
}

// GotoNews and the interface's texts read the lists from the state, so this must run before
// either. Running it again gives the same lists.
void CJournal::BuildPages()
{
    CJournalState& journal = CJournalState::Get();
    for (int32_t page = 0; page < CJournalState::kPages; ++page)
        journal.m_pages[size_t(page)] = kPageNews[page];
}

void CJournal::GotoNews(int32_t id)
{
    CJournalState& journal = CJournalState::Get();
    for (int32_t page = 0; page < CJournalState::kPages; ++page)
        for (int32_t each : journal.m_pages[size_t(page)])
            if (each == id) {
                // Id 4504 stands at index 3, so page 4 becomes current. If 2 pages were unlocked
                // the count rises to 4, which opens page 3 as well.
                journal.m_currentPage = page + 1;
                if (journal.m_currentPage > journal.m_unlockedPages)
                    journal.m_unlockedPages = journal.m_currentPage;
            }
}

bool CJournal::AddNews(int32_t id)
{
    // emplace leaves a known id alone and reports it, so old news does not turn the page. An id
    // that is on no page is recorded, but the page stays.
    if (!CJournalState::Get().m_news.emplace(id, id).second)
        return false;
    GotoNews(id);
    return true;
}

// ---- the screen ----

CJournal::CJournal()
{
    BuildPages();
}

CJournal::~CJournal()
{
    CJournal::Close();
}

CScriptObject* CJournal::Make(const char*)
{
    return new CJournal;
}

bool CJournal::Start()
{
    if (!Create("Journal", "scp\\Journal.scp", 100.0f))
        return false;
    CCore* core = CCore::Existing();
    m_previous = core ? core->GetCurInterface() : nullptr;
    m_interface = new CJournalInterface;
    // A failure here is only logged: the interface still becomes current, and Close still takes it
    // back.
    if (!m_interface->Create("scp\\JournalInterface.scp"))
        Log("Erreur ( CJournal \\ Start ) : Erreur creation interface !");
    if (core)
        core->SetCurInterface(m_interface);
    if (m_scriptManager && m_scriptHandle != SCRIPT_NO_HANDLE)
        m_scriptManager->InitializeScript(m_scriptHandle);
    return true;
}

void CJournal::Close()
{
    GiveScreenBack(m_previous, m_interface);
    CScriptObject::Close();
}
