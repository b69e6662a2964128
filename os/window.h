// The display back end under the user-interface calls: one top-level window
// shown through SDL2, or headless (no display needed: SDL's dummy driver, the
// window exists only for the program). Input arrives as display events that go
// to the message queue (os/user.h) and to the input devices (os/dinput.h);
// tests inject the same events.
#pragma once

#include "os/wintypes.h"

#include <cstdint>
#include <string>

// Headless when MORVANE_HEADLESS is "1", when neither DISPLAY nor
// WAYLAND_DISPLAY is set, or when the display cannot be opened (only the X11
// and Wayland drivers count; a line on the standard error stream says so).
// Decided once, at the first use of the display.
bool OsIsHeadless();
// Why the display named by the environment is not used, or empty.
std::string OsDisplayProblem();
// The name of the display driver in use ("x11", "wayland", "dummy"...), or
// empty before the display was opened.
std::string OsDisplayDriver();
// Tests: opens headless from now on, whatever the environment says.
void OsForceHeadless();

// ---- events ----------------------------------------------------------------------

enum class OsEventType {
    KeyDown, // code: DirectInput key code; repeat: an auto-repeat of a held key
    KeyUp, // code: DirectInput key code
    MouseMove, // dx, dy: relative motion in mouse units; x, y: position in the window's client area
    MouseButton, // code: button 0 left, 1 right, 2 middle, 3 fourth; down
    MouseWheel, // dz: wheel movement, 120 a notch
    Close, // the user asks to close the window (close button, window manager's Alt+F4)
    FocusGained, // the window became the foreground window
    FocusLost, // another application took the foreground
    Minimised,
    Restored,
    Exposed, // the window must be painted again
};

struct OsEvent {
    OsEventType type;
    uint32_t code = 0;
    bool down = false;
    bool repeat = false;
    int32_t dx = 0, dy = 0, dz = 0;
    int32_t x = 0, y = 0;
};

// Hands an event to the message queue and the input devices, as the display
// would. Tests call it directly.
void OsInjectEvent(const OsEvent& event);
// Reads the display's pending events and hands each one on. Nothing headless.
void OsPumpEvents();

// ---- the window on the display (used by os/user.cpp) -------------------------------

// Opens the display when needed and makes the display window of `window`,
// hidden, with a client area of width x height. False when none can be made.
bool OsWindowCreate(HWND window, const char* titleUtf8, int width, int height);
void OsWindowDestroy(HWND window);
bool OsWindowExists(HWND window);
void OsWindowSetTitle(HWND window, const char* titleUtf8);
// Full screen fills the display; otherwise the window's client area is
// width x height (the user may resize it: the image is scaled to it).
void OsWindowSetPlacement(HWND window, bool fullScreen, int width, int height);
void OsWindowShow(HWND window, bool visible, bool minimised);
void OsWindowShowCursor(bool visible);
// Mouse held by the program: relative motion, no system cursor (while the
// window is in the foreground).
void OsWindowCaptureMouse(bool captured);

struct OsImage;

// Shows an image (os/present.h) in the display window of `window`, scaled to it
// with its proportions kept. Nothing headless. The image goes to a texture in its
// own format when the renderer draws that format directly (accelerated, or the
// window's own format), else SDL converts it into an x8r8g8b8 texture; formats SDL
// does not know (palettes) are converted here.
void OsWindowShowImage(HWND window, const OsImage& image);
// The size of the image the display window last showed (0 x 0 for none).
void OsWindowShownSize(HWND window, int* width, int* height);
