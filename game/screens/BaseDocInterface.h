// The documentation-base screen's interface: shows one card of the database,
// with a history to go back and forth in. Its screen comes with the
// documentation-base module; here is what the game commands reach of it.
#pragma once

#include "core/Interface.h"

#include <cstdint>
#include <vector>

class CBaseDocInterface : public CInterface {
public:
    CBaseDocInterface()
        : CInterface(800, 600)
    {
    }
    // Shows a card; with `record` it joins the history after the current place.
    virtual void DisplayCard(int32_t handle, bool record);
    // The card before, and after, in the history.
    virtual void GetBack();
    virtual void GoTo();

    int32_t GetShownCard() const { return m_shown; }

protected:
    std::vector<int32_t> m_history;
    size_t m_place = 0;
    int32_t m_shown = -1;
};
