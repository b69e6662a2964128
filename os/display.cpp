#include "os/display.h"

#include "os/dxstandin.h"

#include <cstddef>
#include <mutex>
#include <optional>

namespace {
std::mutex g_lock;
std::optional<dxstandin::ModeInfo> g_startMode; // the mode before the first change
} // namespace

static_assert(offsetof(DEVMODEA, dmFields) == 40 && offsetof(DEVMODEA, dmBitsPerPel) == 104
    && offsetof(DEVMODEA, dmPelsWidth) == 108 && offsetof(DEVMODEA, dmPelsHeight) == 112);

LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags)
{
    if (FAILED(dxstandin::Enter("ChangeDisplaySettingsA")))
        return DISP_CHANGE_FAILED;
    if (flags != 0)
        return DISP_CHANGE_BADFLAGS;
    std::lock_guard<std::mutex> guard(g_lock);
    dxstandin::Machine& machine = dxstandin::GetMachine();
    if (!mode) {
        if (g_startMode)
            machine.desktop = *g_startMode;
        g_startMode.reset();
        return DISP_CHANGE_SUCCESSFUL;
    }
    dxstandin::ModeInfo wanted = machine.desktop;
    if (mode->dmFields & DM_PELSWIDTH)
        wanted.width = mode->dmPelsWidth;
    if (mode->dmFields & DM_PELSHEIGHT)
        wanted.height = mode->dmPelsHeight;
    if (mode->dmFields & DM_BITSPERPEL)
        wanted.bitsPerPixel = mode->dmBitsPerPel;
    // The current mode and the one the program started with are always offered.
    auto same = [&](const dxstandin::ModeInfo& m) {
        return m.width == wanted.width && m.height == wanted.height && m.bitsPerPixel == wanted.bitsPerPixel;
    };
    bool offered = same(machine.desktop) || (g_startMode && same(*g_startMode));
    for (const dxstandin::ModeInfo& m : machine.modes)
        offered = offered || same(m);
    if (!offered)
        return DISP_CHANGE_BADMODE;
    if (!g_startMode)
        g_startMode = machine.desktop;
    machine.desktop = wanted;
    return DISP_CHANGE_SUCCESSFUL;
}
