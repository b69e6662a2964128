/*
 * Keeps one native window per HWND through SDL, shows images in it and feeds keyboard, mouse and
 * window events to the program's input and user layers. The first call that needs the display
 * decides, once, between a real display and a headless run. That decision and the window table
 * live in one process-wide state, and a headless run keeps the same table entries with no SDL
 * window behind them. Events go from SDL's queue through a translation to OsEvent and then to the
 * two handlers, while images go through a renderer and texture that are made when the first image
 * arrives.
 */
#include "os/window.h"

#include "os/present.h"
#include "os/user.h"
#include "os/window_events.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

// One entry of the window table. In a headless run the three SDL pointers stay null while the
// sizes and the full-screen flag are still recorded. The texture fields describe the texture as
// last requested, so that a change of image size or format can be noticed. Width and height are
// the placement the program asked for; a resize by the user does not alter them.
struct DisplayWindow {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
    uint32_t textureFormat = SDL_PIXELFORMAT_UNKNOWN;
    int shownWidth = 0;
    int shownHeight = 0;
    bool fullScreen = false;
    int width = 0;
    int height = 0;
};

// With decided false, the other fields do not yet describe a mode. The sdl flag can be true in a
// headless run too, because the dummy driver is started there, so code that needs a visible
// display has to test headless as well.
struct DisplayState {
    bool decided = false;
    bool forcedHeadless = false;
    bool headless = false;
    bool sdl = false; // SDL's video is initialised
    std::string problem; // why a display that was asked for is not used
    std::map<HWND, DisplayWindow> windows;
};

DisplayState& Display()
{
    static auto* state = new DisplayState; // kept to the end of the process
    return *state;
}

// Frees each window's objects from the inside out: a renderer destroys its own textures, so the
// texture goes first, and everything goes before the video subsystem does. Clearing the table and
// sdl lets this run again with nothing left to do, which matters because both OsForceHeadless and
// process exit call it.
void CloseDisplay()
{
    DisplayState& d = Display();
    for (auto& [handle, w] : d.windows) {
        if (w.texture)
            SDL_DestroyTexture(w.texture);
        if (w.renderer)
            SDL_DestroyRenderer(w.renderer);
        if (w.window)
            SDL_DestroyWindow(w.window);
    }
    d.windows.clear();
    if (d.sdl)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    d.sdl = false;
}

bool InitVideo(bool dummy)
{
    // Hints must be set before the subsystem starts. This one leaves SIGINT and SIGTERM to their
    // usual action instead of turning them into SDL_QUIT.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Otherwise closing the last window would bring SDL_QUIT on top of the window's own close
    // event, and Translate would report Close twice.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (dummy)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// A driver that shows windows to someone.
bool IsDisplayDriver(const char* name)
{
    return name && (std::strcmp(name, "x11") == 0 || std::strcmp(name, "wayland") == 0);
}

// Decides the mode and opens SDL's video once.
DisplayState& EnsureDisplay()
{
    DisplayState& d = Display();
    if (d.decided)
        return d;
    // Set before the outcome is known, so a display that fails to open is not tried again on every
    // call.
    d.decided = true;
    const char* headless = std::getenv("MORVANE_HEADLESS");
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // Headless when forced, when the variable is exactly "1", or when neither display variable
    // holds any text. None of these counts as a problem, so the problem text stays empty.
    d.headless = d.forcedHeadless || (headless && std::strcmp(headless, "1") == 0)
        || ((!x11 || !*x11) && (!wayland || !*wayland));
    if (!d.headless) {
        // SDL falls back to drivers that show nothing (off-screen, dummy) when the
        // display does not answer: that is a headless run, and it is said.
        std::string problem;
        if (!InitVideo(false))
            problem = SDL_GetError();
        else if (!IsDisplayDriver(SDL_GetCurrentVideoDriver())) {
            problem = std::string("only the \"") + SDL_GetCurrentVideoDriver() + "\" video driver answers";
            // Undoes the start that succeeded with an invisible driver, so that the
            // InitVideo(true) below really starts the dummy one. The driver's name has to be
            // copied into the message before this.
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
        if (!problem.empty()) {
            d.headless = true;
            // At least one variable is non-empty on this path, so wayland cannot be null when the
            // X11 one is missing or empty.
            d.problem = "the display (" + std::string(x11 && *x11 ? "DISPLAY=" : "WAYLAND_DISPLAY=")
                + (x11 && *x11 ? x11 : wayland) + ") cannot be opened: " + problem + "; running headless";
            std::fprintf(stderr, "morvane: %s\n", d.problem.c_str());
        }
    }
    if (d.headless)
        d.sdl = InitVideo(true);
    else
        d.sdl = true;
    // Runs a second time at exit if OsForceHeadless made the decision happen again; the second run
    // finds an empty table.
    std::atexit(CloseDisplay);
    return d;
}

// Returns null for an unknown handle. The pointer leads into a map node, so it stays valid while
// other windows come and go, until this window is erased or CloseDisplay clears the table.
DisplayWindow* Find(HWND window)
{
    auto& windows = Display().windows;
    auto it = windows.find(window);
    return it == windows.end() ? nullptr : &it->second;
}

// SDL scancodes (USB usages) to DirectInput key codes.
struct ScanPair {
    SDL_Scancode sdl;
    uint8_t code;
};
// Searched by CodeOf for key events and walked whole by ReadKeyboardLayout. No entry has code 0,
// which leaves 0 free to mean "no such key".
const ScanPair kScanCodes[] = { { SDL_SCANCODE_ESCAPE, 0x01 }, { SDL_SCANCODE_1, 0x02 },
    { SDL_SCANCODE_2, 0x03 }, { SDL_SCANCODE_3, 0x04 }, { SDL_SCANCODE_4, 0x05 }, { SDL_SCANCODE_5, 0x06 },
    { SDL_SCANCODE_6, 0x07 }, { SDL_SCANCODE_7, 0x08 }, { SDL_SCANCODE_8, 0x09 }, { SDL_SCANCODE_9, 0x0A },
    { SDL_SCANCODE_0, 0x0B }, { SDL_SCANCODE_MINUS, 0x0C }, { SDL_SCANCODE_EQUALS, 0x0D },
    { SDL_SCANCODE_BACKSPACE, 0x0E }, { SDL_SCANCODE_TAB, 0x0F }, { SDL_SCANCODE_Q, 0x10 },
    { SDL_SCANCODE_W, 0x11 }, { SDL_SCANCODE_E, 0x12 }, { SDL_SCANCODE_R, 0x13 }, { SDL_SCANCODE_T, 0x14 },
    { SDL_SCANCODE_Y, 0x15 }, { SDL_SCANCODE_U, 0x16 }, { SDL_SCANCODE_I, 0x17 }, { SDL_SCANCODE_O, 0x18 },
    { SDL_SCANCODE_P, 0x19 }, { SDL_SCANCODE_LEFTBRACKET, 0x1A }, { SDL_SCANCODE_RIGHTBRACKET, 0x1B },
    { SDL_SCANCODE_RETURN, 0x1C }, { SDL_SCANCODE_LCTRL, 0x1D }, { SDL_SCANCODE_A, 0x1E },
    { SDL_SCANCODE_S, 0x1F }, { SDL_SCANCODE_D, 0x20 }, { SDL_SCANCODE_F, 0x21 }, { SDL_SCANCODE_G, 0x22 },
    { SDL_SCANCODE_H, 0x23 }, { SDL_SCANCODE_J, 0x24 }, { SDL_SCANCODE_K, 0x25 }, { SDL_SCANCODE_L, 0x26 },
    { SDL_SCANCODE_SEMICOLON, 0x27 }, { SDL_SCANCODE_APOSTROPHE, 0x28 }, { SDL_SCANCODE_GRAVE, 0x29 },
    { SDL_SCANCODE_LSHIFT, 0x2A }, { SDL_SCANCODE_BACKSLASH, 0x2B }, { SDL_SCANCODE_Z, 0x2C },
    { SDL_SCANCODE_X, 0x2D }, { SDL_SCANCODE_C, 0x2E }, { SDL_SCANCODE_V, 0x2F }, { SDL_SCANCODE_B, 0x30 },
    { SDL_SCANCODE_N, 0x31 }, { SDL_SCANCODE_M, 0x32 }, { SDL_SCANCODE_COMMA, 0x33 },
    { SDL_SCANCODE_PERIOD, 0x34 }, { SDL_SCANCODE_SLASH, 0x35 }, { SDL_SCANCODE_RSHIFT, 0x36 },
    { SDL_SCANCODE_KP_MULTIPLY, 0x37 }, { SDL_SCANCODE_LALT, 0x38 }, { SDL_SCANCODE_SPACE, 0x39 },
    { SDL_SCANCODE_CAPSLOCK, 0x3A }, { SDL_SCANCODE_F1, 0x3B }, { SDL_SCANCODE_F2, 0x3C },
    { SDL_SCANCODE_F3, 0x3D }, { SDL_SCANCODE_F4, 0x3E }, { SDL_SCANCODE_F5, 0x3F },
    { SDL_SCANCODE_F6, 0x40 }, { SDL_SCANCODE_F7, 0x41 }, { SDL_SCANCODE_F8, 0x42 },
    { SDL_SCANCODE_F9, 0x43 }, { SDL_SCANCODE_F10, 0x44 }, { SDL_SCANCODE_NUMLOCKCLEAR, 0x45 },
    { SDL_SCANCODE_SCROLLLOCK, 0x46 }, { SDL_SCANCODE_KP_7, 0x47 }, { SDL_SCANCODE_KP_8, 0x48 },
    { SDL_SCANCODE_KP_9, 0x49 }, { SDL_SCANCODE_KP_MINUS, 0x4A }, { SDL_SCANCODE_KP_4, 0x4B },
    { SDL_SCANCODE_KP_5, 0x4C }, { SDL_SCANCODE_KP_6, 0x4D }, { SDL_SCANCODE_KP_PLUS, 0x4E },
    { SDL_SCANCODE_KP_1, 0x4F }, { SDL_SCANCODE_KP_2, 0x50 }, { SDL_SCANCODE_KP_3, 0x51 },
    { SDL_SCANCODE_KP_0, 0x52 }, { SDL_SCANCODE_KP_PERIOD, 0x53 }, { SDL_SCANCODE_NONUSBACKSLASH, 0x56 },
    { SDL_SCANCODE_F11, 0x57 }, { SDL_SCANCODE_F12, 0x58 }, { SDL_SCANCODE_F13, 0x64 },
    { SDL_SCANCODE_F14, 0x65 }, { SDL_SCANCODE_F15, 0x66 }, { SDL_SCANCODE_INTERNATIONAL2, 0x70 },
    { SDL_SCANCODE_INTERNATIONAL4, 0x79 }, { SDL_SCANCODE_INTERNATIONAL5, 0x7B },
    { SDL_SCANCODE_INTERNATIONAL3, 0x7D }, { SDL_SCANCODE_KP_EQUALS, 0x8D }, { SDL_SCANCODE_KP_ENTER, 0x9C },
    { SDL_SCANCODE_RCTRL, 0x9D }, { SDL_SCANCODE_KP_COMMA, 0xB3 }, { SDL_SCANCODE_KP_DIVIDE, 0xB5 },
    { SDL_SCANCODE_PRINTSCREEN, 0xB7 }, { SDL_SCANCODE_RALT, 0xB8 }, { SDL_SCANCODE_PAUSE, 0xC5 },
    { SDL_SCANCODE_HOME, 0xC7 }, { SDL_SCANCODE_UP, 0xC8 }, { SDL_SCANCODE_PAGEUP, 0xC9 },
    { SDL_SCANCODE_LEFT, 0xCB }, { SDL_SCANCODE_RIGHT, 0xCD }, { SDL_SCANCODE_END, 0xCF },
    { SDL_SCANCODE_DOWN, 0xD0 }, { SDL_SCANCODE_PAGEDOWN, 0xD1 }, { SDL_SCANCODE_INSERT, 0xD2 },
    { SDL_SCANCODE_DELETE, 0xD3 }, { SDL_SCANCODE_LGUI, 0xDB }, { SDL_SCANCODE_RGUI, 0xDC },
    { SDL_SCANCODE_APPLICATION, 0xDD } };

uint8_t CodeOf(SDL_Scancode scancode)
{
    for (const ScanPair& p : kScanCodes)
        if (p.sdl == scancode)
            return p.code;
    return 0;
}

// The unshifted characters of the display's keyboard layout (Latin-1 ones;
// code points below 256 are the same bytes in Windows-1252).
void ReadKeyboardLayout()
{
    for (const ScanPair& p : kScanCodes) {
        SDL_Keycode key = SDL_GetKeyFromScancode(p.sdl);
        // In Latin-1 a small letter sits 0x20 above its capital: 0xE9 gives 0xC9. 0xF7 is the
        // division sign, and 0xFF has no capital in Latin-1, so neither counts as a letter.
        bool letter = (key >= 'a' && key <= 'z') || (key >= 0xE0 && key <= 0xFE && key != 0xF7);
        // Non-ASCII characters are passed on even when they are not letters, with 0 as the
        // capital. ASCII keys are passed on only for a to z, so digits and punctuation are left as
        // they were.
        if (key >= 0xA0 && key <= 0xFF) {
            BYTE upper = letter ? static_cast<BYTE>(key - 0x20) : 0;
            OsSetKeyCharacters(p.code, static_cast<BYTE>(key), upper);
        } else if (letter) {
            OsSetKeyCharacters(p.code, static_cast<BYTE>(key), static_cast<BYTE>(key - 0x20));
        }
    }
}

// Gives a zero-based index, so 0 is a real button (left) and -1 has to stand for a button that is
// not handled.
int ButtonIndex(uint8_t button)
{
    switch (button) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_X1:
        return 3;
    default:
        return -1;
    }
}

// Turns one SDL event into at most one OsEvent. Events with no counterpart, keys outside the table
// and unhandled buttons return early and reach no handler. The SDL window id is not looked at, so
// the result does not say which window it came from.
void Translate(const SDL_Event& e)
{
    OsEvent event { OsEventType::Exposed };
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        event.type = e.type == SDL_KEYDOWN ? OsEventType::KeyDown : OsEventType::KeyUp;
        event.code = CodeOf(e.key.keysym.scancode);
        event.repeat = e.key.repeat != 0;
        if (!event.code)
            return;
        break;
    case SDL_MOUSEMOTION:
        event.type = OsEventType::MouseMove;
        event.dx = e.motion.xrel;
        event.dy = e.motion.yrel;
        event.x = e.motion.x;
        event.y = e.motion.y;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int index = ButtonIndex(e.button.button);
        if (index < 0)
            return;
        event.type = OsEventType::MouseButton;
        event.code = static_cast<uint32_t>(index);
        event.down = e.type == SDL_MOUSEBUTTONDOWN;
        event.x = e.button.x;
        event.y = e.button.y;
        break;
    }
    case SDL_MOUSEWHEEL:
        event.type = OsEventType::MouseWheel;
        // Windows counts 120 per wheel notch, so two notches towards the user (y = -2) become
        // -240.
        event.dz = e.wheel.y * 120;
        break;
    case SDL_QUIT:
        event.type = OsEventType::Close;
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            event.type = OsEventType::Close;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            event.type = OsEventType::FocusGained;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            event.type = OsEventType::FocusLost;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            event.type = OsEventType::Minimised;
            break;
        case SDL_WINDOWEVENT_RESTORED:
            event.type = OsEventType::Restored;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            event.type = OsEventType::Exposed;
            break;
        default:
            return;
        }
        break;
    default:
        return;
    }
    OsInjectEvent(event);
}

} // namespace

bool OsIsHeadless()
{
    return EnsureDisplay().headless;
}

std::string OsDisplayProblem()
{
    return EnsureDisplay().problem;
}

// Uses Display() and not EnsureDisplay(), so asking for the name never opens the video subsystem;
// before the decision the answer is empty.
std::string OsDisplayDriver()
{
    DisplayState& d = Display();
    if (!d.decided || !d.sdl)
        return std::string();
    const char* name = SDL_GetCurrentVideoDriver();
    return name ? name : "";
}

// Before the decision, setting the flag is enough. After a real display was opened, everything is
// torn down and the next EnsureDisplay decides again, this time headless. The windows leave the
// table with it, so OsWindowExists is false for them until they are created anew.
void OsForceHeadless()
{
    DisplayState& d = Display();
    d.forcedHeadless = true;
    if (d.decided && !d.headless) {
        CloseDisplay();
        d.decided = false;
    }
}

// The common entry for translated SDL events and for events made by a caller, so both take the
// same path. The input handler sees each event before the user handler does.
void OsInjectEvent(const OsEvent& event)
{
    OsInputHandleEvent(event);
    OsUserHandleEvent(event);
}

// Drains the whole SDL queue in one call. A headless run polls nothing, so there events come only
// from direct calls of OsInjectEvent.
void OsPumpEvents()
{
    DisplayState& d = EnsureDisplay();
    if (d.headless || !d.sdl)
        return;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        Translate(e);
}

// Adds the table entry, in a headless run without an SDL window. If SDL cannot make the window,
// the result is false and no entry is added.
bool OsWindowCreate(HWND window, const char* titleUtf8, int width, int height)
{
    DisplayState& d = EnsureDisplay();
    DisplayWindow w;
    w.width = width;
    w.height = height;
    if (!d.headless) {
        // Created hidden, so nothing appears until OsWindowShow. SDL gets at least 1 by 1, while
        // the entry keeps the size as asked: a request for 0 by 0 is recorded as 0 by 0.
        w.window = SDL_CreateWindow(titleUtf8, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
            width > 0 ? width : 1, height > 0 ? height : 1,
            SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!w.window)
            return false;
        ReadKeyboardLayout();
    }
    d.windows[window] = w;
    OsInstallPresenter();
    return true;
}

void OsWindowDestroy(HWND window)
{
    DisplayWindow* w = Find(window);
    if (!w)
        return;
    if (w->texture)
        SDL_DestroyTexture(w->texture);
    if (w->renderer)
        SDL_DestroyRenderer(w->renderer);
    if (w->window)
        SDL_DestroyWindow(w->window);
    // Must come last, since w points into the entry being erased.
    Display().windows.erase(window);
}

bool OsWindowExists(HWND window)
{
    return Find(window) != nullptr;
}

void OsWindowSetTitle(HWND window, const char* titleUtf8)
{
    DisplayWindow* w = Find(window);
    if (w && w->window)
        SDL_SetWindowTitle(w->window, titleUtf8);
}

void OsWindowSetPlacement(HWND window, bool fullScreen, int width, int height)
{
    DisplayWindow* w = Find(window);
    if (!w)
        return;
    // Compared with the last request and not with the real window, so repeating the same placement
    // does not move or resize a window the user has since dragged.
    bool changed = fullScreen != w->fullScreen || width != w->width || height != w->height;
    w->fullScreen = fullScreen;
    w->width = width;
    w->height = height;
    if (!w->window || !changed)
        return;
    // The desktop variant keeps the monitor's resolution and lets the renderer scale the image.
    // Leaving full screen comes before the size and position below, so that they apply to an
    // ordinary window.
    SDL_SetWindowFullscreen(w->window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (!fullScreen && width > 0 && height > 0) {
        SDL_SetWindowSize(w->window, width, height);
        SDL_SetWindowPosition(w->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
}

void OsWindowShow(HWND window, bool visible, bool minimised)
{
    DisplayWindow* w = Find(window);
    if (!w || !w->window)
        return;
    if (!visible) {
        SDL_HideWindow(w->window);
    } else if (minimised) {
        SDL_MinimizeWindow(w->window);
    } else {
        SDL_ShowWindow(w->window);
        SDL_RestoreWindow(w->window);
        SDL_RaiseWindow(w->window);
    }
}

void OsWindowShowCursor(bool visible)
{
    DisplayState& d = EnsureDisplay();
    if (!d.headless && d.sdl)
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void OsWindowCaptureMouse(bool captured)
{
    DisplayState& d = EnsureDisplay();
    // Relative mode hides the cursor and reports movement without stopping at the screen edge. The
    // request is dropped, not remembered, while no window exists.
    if (!d.headless && d.sdl && !d.windows.empty())
        SDL_SetRelativeMouseMode(captured ? SDL_TRUE : SDL_FALSE);
}

namespace {

// The SDL format of an image's pixels; unknown for palettes and odd masks.
uint32_t SdlFormatOf(const OsImage& image)
{
    if (image.bitsPerPixel <= 8)
        return SDL_PIXELFORMAT_UNKNOWN;
    // The alpha mask is 0, so 32-bit pixels with masks 0xFF0000, 0xFF00 and 0xFF give RGB888, the
    // same format as the conversion texture.
    return SDL_MasksToPixelFormatEnum(image.bitsPerPixel, image.redMask, image.greenMask, image.blueMask, 0);
}

// Whether the renderer draws textures of `format` without converting them on
// each draw: an accelerated renderer that lists the format, or the software
// renderer when it is the window's own format.
bool DrawsDirectly(const DisplayWindow& w, uint32_t format)
{
    SDL_RendererInfo info {};
    if (format == SDL_PIXELFORMAT_UNKNOWN || SDL_GetRendererInfo(w.renderer, &info) != 0)
        return false;
    bool listed = false;
    for (Uint32 i = 0; i < info.num_texture_formats; ++i)
        listed = listed || info.texture_formats[i] == format;
    // A software renderer may list a format and still convert it at each draw, hence the extra
    // comparison with the window's format.
    return listed && ((info.flags & SDL_RENDERER_ACCELERATED) || format == SDL_GetWindowPixelFormat(w.window));
}

// Fills the x8r8g8b8 texture from an image of another format.
void ConvertInto(SDL_Texture* texture, const OsImage& image, uint32_t format)
{
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0)
        return;
    // An unknown format goes straight to the row loop; a known one gets there only if SDL's
    // conversion fails.
    if (format == SDL_PIXELFORMAT_UNKNOWN
        || SDL_ConvertPixels(image.width, image.height, format, image.pixels, image.pitch, SDL_PIXELFORMAT_RGB888,
               pixels, pitch)
            != 0) {
        // Goes row by row because the texture's pitch can exceed width * 4. With width 3 and a
        // pitch of 16, row 2 starts at byte 32, not 24.
        for (int y = 0; y < image.height; ++y)
            OsConvertToXrgb(image, RECT { 0, y, image.width, y + 1 },
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + ptrdiff_t(y) * pitch));
    }
    SDL_UnlockTexture(texture);
}

} // namespace

// Shows an image in three steps: make the renderer if there is none, make a texture if the old one
// does not fit, then upload and draw. A failure at either of the first two returns without
// drawing, and the next image tries again because the pointer is still null.
void OsWindowShowImage(HWND window, const OsImage& image)
{
    DisplayWindow* w = Find(window);
    const int width = image.width, height = image.height;
    if (!w || !image.pixels || width <= 0 || height <= 0)
        return;
    // Recorded before the test for an SDL window, so OsWindowShownSize also answers in a headless
    // run.
    w->shownWidth = width;
    w->shownHeight = height;
    if (!w->window)
        return;
    if (!w->renderer) {
        // Prefers a renderer that waits for the display's refresh. The software fallback is asked
        // for without that wait.
        w->renderer = SDL_CreateRenderer(w->window, -1, SDL_RENDERER_PRESENTVSYNC);
        if (!w->renderer)
            w->renderer = SDL_CreateRenderer(w->window, -1, SDL_RENDERER_SOFTWARE);
        if (!w->renderer)
            return;
    }
    const uint32_t format = SdlFormatOf(image);
    const bool native = DrawsDirectly(*w, format);
    const uint32_t textureFormat = native ? format : uint32_t(SDL_PIXELFORMAT_RGB888);
    // The texture is reused from image to image while size and format match. A 640 by 480 image
    // after an 800 by 600 one forces a new texture.
    if (!w->texture || w->textureWidth != width || w->textureHeight != height || w->textureFormat != textureFormat) {
        if (w->texture)
            SDL_DestroyTexture(w->texture);
        w->texture = SDL_CreateTexture(w->renderer, textureFormat, SDL_TEXTUREACCESS_STREAMING, width, height);
        w->textureWidth = width;
        w->textureHeight = height;
        w->textureFormat = textureFormat;
        if (!w->texture)
            return;
        // Makes SDL scale the image to the window with its proportions kept, and report mouse
        // positions in image coordinates. With a 640 by 480 image in a 1280 by 960 window, a
        // pointer at (1000, 500) arrives as (500, 250).
        SDL_RenderSetLogicalSize(w->renderer, width, height);
    }
    if (native)
        SDL_UpdateTexture(w->texture, nullptr, image.pixels, image.pitch);
    else
        ConvertInto(w->texture, image, format);
    // Black fills the bars left beside the image when the window has other proportions.
    SDL_SetRenderDrawColor(w->renderer, 0, 0, 0, 255);
    SDL_RenderClear(w->renderer);
    SDL_RenderCopy(w->renderer, w->texture, nullptr, nullptr);
    SDL_RenderPresent(w->renderer);
}

// Size of the last image accepted by OsWindowShowImage, or 0 by 0 for an unknown window or one
// that has had no image. Either pointer may be null.
void OsWindowShownSize(HWND window, int* width, int* height)
{
    DisplayWindow* w = Find(window);
    if (width)
        *width = w ? w->shownWidth : 0;
    if (height)
        *height = w ? w->shownHeight : 0;
}
