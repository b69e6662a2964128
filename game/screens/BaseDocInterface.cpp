#include "game/screens/BaseDocInterface.h"

void CBaseDocInterface::DisplayCard(int32_t handle, bool record)
{
    m_shown = handle;
    if (!record)
        return;
    if (!m_history.empty())
        m_history.resize(m_place + 1);
    m_history.push_back(handle);
    m_place = m_history.size() - 1;
}

void CBaseDocInterface::GetBack()
{
    if (m_place > 0 && m_place < m_history.size())
        DisplayCard(m_history[--m_place], false);
}

void CBaseDocInterface::GoTo()
{
    if (m_place + 1 < m_history.size())
        DisplayCard(m_history[++m_place], false);
}
