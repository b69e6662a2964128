// The journal screen's interface: turns the journal's pages (the program-wide
// journal state), not past the unlocked ones. Its page drawing comes with the
// journal module.
#pragma once

#include "core/Interface.h"

class CJournalInterface : public CInterface {
public:
    CJournalInterface()
        : CInterface(640, 480)
    {
    }
    void ShowPrevious();
    void ShowNext();
    void ShowEnd();
    void ShowStart();
    // Shows the current page's picture and news.
    virtual void ShowPage() { }
};
