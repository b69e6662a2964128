#include "game/shell/JournalState.h"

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

void CJournalState::Fill()
{
    m_news.clear();
    for (const std::vector<int32_t>& page : kPageNews)
        for (int32_t id : page)
            m_news[id] = id;
    m_currentPage = 1;
    m_unlockedPages = kPages;
}

void CJournalState::BuildPages()
{
    for (int32_t page = 0; page < kPages; ++page)
        m_pages[size_t(page)] = kPageNews[page];
}

void CJournalState::GotoNews(int32_t id)
{
    for (int32_t page = 0; page < kPages; ++page)
        for (int32_t each : m_pages[size_t(page)])
            if (each == id) {
                m_currentPage = page + 1;
                if (m_currentPage > m_unlockedPages)
                    m_unlockedPages = m_currentPage;
            }
}

bool CJournalState::AddNews(int32_t id)
{
    if (!m_news.emplace(id, id).second)
        return false;
    GotoNews(id);
    return true;
}
