#include "game/screens/JournalInterface.h"

#include "game/shell/JournalState.h"

void CJournalInterface::ShowPrevious()
{
    CJournalState& journal = CJournalState::Get();
    if (journal.m_currentPage > 1) {
        --journal.m_currentPage;
        ShowPage();
    }
}

void CJournalInterface::ShowNext()
{
    CJournalState& journal = CJournalState::Get();
    if (journal.m_currentPage < journal.m_unlockedPages) {
        ++journal.m_currentPage;
        ShowPage();
    }
}

void CJournalInterface::ShowEnd()
{
    CJournalState& journal = CJournalState::Get();
    if (journal.m_unlockedPages > 0) {
        journal.m_currentPage = journal.m_unlockedPages;
        ShowPage();
    }
}

void CJournalInterface::ShowStart()
{
    CJournalState::Get().m_currentPage = 1;
    ShowPage();
}
