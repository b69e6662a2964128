// The view item's class in the item registry.
#pragma once

class CViewItem {
public:
    // Registers the class "CViewItem" (description of 48 bytes); false when taken.
    static bool InitLoader();
};
