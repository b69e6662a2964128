// The shared message box: its surfaces go with the display rebuild.
#pragma once

#include <cstdint>

class CMsgBox {
public:
    static void Release();
    static void Refresh();
    // The box's page: updated with the game time in milliseconds, and drawn over
    // everything (nothing without a page).
    static void Update(uint32_t time);
    static void Draw();
};
