/*
 * Reads the display size from the core and turns the cursor's pixel into a screen fraction: column
 * 320 of 640 gives 0.5.
 */
#include "ui/ItemScreen.h"

#include "core/Core.h"
#include "platform/Input.h"

SItemScreen SItemScreen::Current()
{
    SItemScreen screen;
    if (CCore* core = CCore::Existing()) {
        screen.width = float(core->GetDisplayWidth());
        screen.height = float(core->GetDisplayHeight());
    }
    return screen;
}

float SItemScreen::CursorX() const
{
    return float(g_CursorX) / width;
}

float SItemScreen::CursorY() const
{
    return float(g_CursorY) / height;
}
