/*
 * A function-local static, built on the first Get call, holds the state; ResetAll builds on Reset.
 */
#include "game/shell/JournalState.h"

CJournalState& CJournalState::Get()
{
    static CJournalState state;
    return state;
}

void CJournalState::Reset()
{
    m_news.clear();
    m_currentPage = 1;
    m_unlockedPages = 0;
}

void CJournalState::ResetAll()
{
    Reset();
    for (std::vector<int32_t>& page : m_pages)
        page.clear();
}
