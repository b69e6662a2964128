/*
 * Stands in for the Win32 windowing API of one program: window classes, windows, the message
 * queue, keyboard state and the cursor all live in a single shared UserState. Display events enter
 * through OsUserHandleEvent while PeekMessageA pumps. Input and close requests become posted
 * messages, whereas activation and size changes are sent straight to the window procedure. The
 * program's loop then takes messages with PeekMessageA or GetMessageA, turns keys into characters
 * with TranslateMessage, and reaches the procedure through DispatchMessageA and SendMessageA.
 * Windows whose handles are remote are passed on to the copy-data functions. A class has to be
 * registered before a window of it can be created.
 */
#include "os/user.h"

#include "os/codepage.h"
#include "os/copydata.h"

#include "os/dxstandin.h"
#include "os/entry.h"
#include "os/kernel.h"
#include "os/present.h"
#include "os/threads.h"
#include "os/window.h"
#include "os/window_events.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

// The strings the caller registered are copied here, and the pointers inside record are aimed at
// these copies, so a ClassRecord must stay at one address. The map that holds it guarantees that.
struct ClassRecord {
    WNDCLASSA record;
    std::string name;
    std::string menu;
    HICON smallIcon = nullptr;
};

// A window keeps its own copies of the class name, procedure and cursor, so it goes on working
// after its class is unregistered.
struct Window {
    std::string className;
    WNDPROC procedure = nullptr;
    LONG_PTR userData = 0;
    // Held without WS_VISIBLE and WS_MINIMIZE; those two are kept in visible and minimised, and
    // GetWindowLongA adds them back when asked for the style.
    DWORD style = 0;
    DWORD exStyle = 0;
    // The whole window in screen coordinates, frame included; ClientOf derives the inner area from
    // it.
    RECT rect {};
    // The extra bytes the class asked for with cbWndExtra, zeroed at creation and reached by
    // non-negative indexes of the window-long functions.
    std::vector<BYTE> memory;
    std::string title;
    HCURSOR classCursor = nullptr;
    bool visible = false;
    bool minimised = false;
    bool shownOnce = false;
    bool topLevel = false;
};

struct UserState {
    std::map<std::string, ClassRecord> classes; // by lower-case name
    std::map<HWND, Window> windows;
    std::deque<MSG> queue;
    // Grows by 0x10 for each window and is never set back, so a handle is not reused, and the
    // order of the windows map is the order of creation.
    uintptr_t nextHandle = 0x1000;
    // Indexed by virtual key: bit 0x80 means held down, bit 0x01 is the toggle that flips on each
    // new press, as for Caps Lock.
    BYTE keys[256] {};
    HCURSOR cursor = nullptr;
    bool active = false;
    HWND focus = nullptr;
    HWND paint = nullptr; // a window waiting for WM_PAINT
};

UserState& State()
{
    static auto* state = new UserState; // kept to the end: windows may be destroyed by static destructors
    return *state;
}

// The pointer stays good while other windows come and go, but not once this window is erased. A
// message handler can destroy its own window, so look the handle up again after a SendMessageA
// instead of using an old pointer.
Window* Find(HWND window)
{
    auto& windows = State().windows;
    auto it = windows.find(window);
    return it == windows.end() ? nullptr : &it->second;
}

// Class names are compared without regard to case, so each lookup in the classes map goes through
// here. Null gives the empty string.
std::string Lower(const char* text)
{
    std::string s(text ? text : "");
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Titles are text of the program's code page; the display takes UTF-8.
std::string AnsiToUtf8(const char* text)
{
    return OsAnsiToUtf8(text ? text : "");
}

// The frame of a window style: border width and caption height.
int BorderOf(DWORD style)
{
    if (style & WS_THICKFRAME)
        return 4;
    return (style & WS_BORDER) ? 1 : 0;
}
int CaptionOf(DWORD style)
{
    // WS_CAPTION is two bits, one of them WS_BORDER, so both must be set; a test for non-zero
    // would give a merely bordered window a caption.
    return (style & WS_CAPTION) == WS_CAPTION ? 20 : 0;
}

int ScreenWidth()
{
    return static_cast<int>(dxstandin::GetMachine().desktop.width);
}
int ScreenHeight()
{
    return static_cast<int>(dxstandin::GetMachine().desktop.height);
}

// With WS_CAPTION and WS_THICKFRAME the border is 4 and the caption 20, so a window of 0, 0, 640,
// 480 has the client area 4, 24, 636, 476, which is 632 by 452. A window smaller than its frame
// gives an empty area, never a negative size.
RECT ClientOf(const Window& w)
{
    int border = BorderOf(w.style);
    RECT r { w.rect.left + border, w.rect.top + border + CaptionOf(w.style), w.rect.right - border,
        w.rect.bottom - border };
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

bool IsFullScreenStyle(DWORD style)
{
    return (style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION;
}

// The display is told the client size, not the outer one. Call this after a change of rect or
// style, or the two drift apart.
void SyncDisplay(HWND window)
{
    Window* w = Find(window);
    if (!w)
        return;
    RECT client = ClientOf(*w);
    OsWindowSetPlacement(
        window, IsFullScreenStyle(w->style), client.right - client.left, client.bottom - client.top);
}

// Packs two signed values into 16 bits each: low -1 and high 2 give 0x0002FFFF. Going through
// DWORD keeps a high half with its top bit set from spreading into the upper part of a 64-bit
// LPARAM.
LPARAM MakeLParam(int low, int high)
{
    return static_cast<LPARAM>(static_cast<DWORD>((low & 0xFFFF) | ((high & 0xFFFF) << 16)));
}

// The program's waits while it is away: the display's events are read, and a
// close asked for meanwhile (the window's button, the quit) ends the hold, so
// that the program's loop answers it at once.
void PumpWhileAway()
{
    OsPumpEvents();
    // OsUserHandleEvent posts the close as WM_SYSCOMMAND, so it is found waiting in the queue. The
    // low four bits of wParam are reserved for the system and are masked off before comparing.
    for (const MSG& m : State().queue)
        if ((m.message == WM_SYSCOMMAND && (m.wParam & 0xFFF0) == SC_CLOSE) || m.message == WM_QUIT) {
            OsHoldReplayClock(nullptr);
            return;
        }
}

void ActivateApplication(bool active, HWND window)
{
    UserState& s = State();
    if (s.active == active)
        return;
    // Set before any message goes out, so that a window procedure that shows a window from its
    // handler meets the test above and does not start a second round.
    s.active = active;
    // No frame runs while the program is away: on the replay clock, game time stands
    // with it, and the program's waits read the display's events until it is back;
    // on the wall clock the sound stands.
    OsHoldReplayClock(active ? nullptr : PumpWhileAway);
    OsSetProgramAway(!active);
    if (active && window)
        s.focus = window;
    OsInputForegroundChanged(active);
    // The handles are copied first because a window procedure may create or destroy windows, which
    // would upset a walk over the map itself. A window destroyed on the way is simply not found by
    // SendMessageA.
    std::vector<HWND> targets;
    for (auto& [handle, w] : s.windows)
        targets.push_back(handle);
    for (HWND handle : targets) {
        SendMessageA(handle, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
        SendMessageA(handle, WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
    }
    // Cleared only after the messages, so the handlers still see the old focus while they learn
    // that the program is going away.
    if (!active)
        s.focus = nullptr;
}

// The window that receives input: the focus, else the first window.
HWND InputWindow()
{
    UserState& s = State();
    if (s.focus && Find(s.focus))
        return s.focus;
    return s.windows.empty() ? nullptr : s.windows.begin()->first;
}

// ---- keys ------------------------------------------------------------------------

struct KeyCode {
    BYTE scan; // DirectInput key code
    BYTE virtualKey;
};

// Scan codes and the virtual keys of the keys they name (left and right apart).
const KeyCode kKeyCodes[] = { { 0x01, 0x1B }, { 0x02, '1' }, { 0x03, '2' }, { 0x04, '3' }, { 0x05, '4' },
    { 0x06, '5' }, { 0x07, '6' }, { 0x08, '7' }, { 0x09, '8' }, { 0x0A, '9' }, { 0x0B, '0' }, { 0x0C, 0xBD },
    { 0x0D, 0xBB }, { 0x0E, 0x08 }, { 0x0F, 0x09 }, { 0x10, 'Q' }, { 0x11, 'W' }, { 0x12, 'E' },
    { 0x13, 'R' }, { 0x14, 'T' }, { 0x15, 'Y' }, { 0x16, 'U' }, { 0x17, 'I' }, { 0x18, 'O' }, { 0x19, 'P' },
    { 0x1A, 0xDB }, { 0x1B, 0xDD }, { 0x1C, 0x0D }, { 0x1D, VK_LCONTROL }, { 0x1E, 'A' }, { 0x1F, 'S' },
    { 0x20, 'D' }, { 0x21, 'F' }, { 0x22, 'G' }, { 0x23, 'H' }, { 0x24, 'J' }, { 0x25, 'K' }, { 0x26, 'L' },
    { 0x27, 0xBA }, { 0x28, 0xDE }, { 0x29, 0xC0 }, { 0x2A, VK_LSHIFT }, { 0x2B, 0xDC }, { 0x2C, 'Z' },
    { 0x2D, 'X' }, { 0x2E, 'C' }, { 0x2F, 'V' }, { 0x30, 'B' }, { 0x31, 'N' }, { 0x32, 'M' }, { 0x33, 0xBC },
    { 0x34, 0xBE }, { 0x35, 0xBF }, { 0x36, VK_RSHIFT }, { 0x37, 0x6A }, { 0x38, VK_LMENU }, { 0x39, 0x20 },
    { 0x3A, 0x14 }, { 0x3B, 0x70 }, { 0x3C, 0x71 }, { 0x3D, 0x72 }, { 0x3E, 0x73 }, { 0x3F, 0x74 },
    { 0x40, 0x75 }, { 0x41, 0x76 }, { 0x42, 0x77 }, { 0x43, 0x78 }, { 0x44, 0x79 }, { 0x45, 0x90 },
    { 0x46, 0x91 }, { 0x47, 0x67 }, { 0x48, 0x68 }, { 0x49, 0x69 }, { 0x4A, 0x6D }, { 0x4B, 0x64 },
    { 0x4C, 0x65 }, { 0x4D, 0x66 }, { 0x4E, 0x6B }, { 0x4F, 0x61 }, { 0x50, 0x62 }, { 0x51, 0x63 },
    { 0x52, 0x60 }, { 0x53, 0x6E }, { 0x56, 0xE2 }, { 0x57, 0x7A }, { 0x58, 0x7B }, { 0x64, 0x7C },
    { 0x65, 0x7D }, { 0x66, 0x7E }, { 0x9C, 0x0D }, { 0x9D, VK_RCONTROL }, { 0xB5, 0x6F }, { 0xB7, 0x2C },
    { 0xB8, VK_RMENU }, { 0xC5, 0x13 }, { 0xC7, 0x24 }, { 0xC8, 0x26 }, { 0xC9, 0x21 }, { 0xCB, 0x25 },
    { 0xCD, 0x27 }, { 0xCF, 0x23 }, { 0xD0, 0x28 }, { 0xD1, 0x22 }, { 0xD2, 0x2D }, { 0xD3, 0x2E },
    { 0xDB, 0x5B }, { 0xDC, 0x5C }, { 0xDD, 0x5D } };

// Messages and generic lookups carry VK_SHIFT, VK_CONTROL and VK_MENU, while the table and the key
// state keep left and right apart.
BYTE GenericKey(BYTE virtualKey)
{
    switch (virtualKey) {
    case VK_LSHIFT:
    case VK_RSHIFT:
        return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
        return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
        return VK_MENU;
    default:
        return virtualKey;
    }
}

// Characters by scan code, without and with Shift; 0 means that the key gives no character.
struct Layout {
    BYTE normal[256];
    BYTE shifted[256];
};

Layout& KeyLayout()
{
    static Layout* layout = [] {
        auto* l = new Layout {};
        // Lays a string over consecutive scan codes: with first 0x02, '1' goes to 0x02 and '=' to
        // 0x0D. The loop is bounded by normal alone, so shifted must be at least as long.
        auto row = [l](BYTE first, const char* normal, const char* shifted) {
            for (size_t i = 0; normal[i]; ++i) {
                l->normal[first + i] = static_cast<BYTE>(normal[i]);
                l->shifted[first + i] = static_cast<BYTE>(shifted[i]);
            }
        };
        row(0x02, "1234567890-=", "!@#$%^&*()_+");
        row(0x10, "qwertyuiop[]", "QWERTYUIOP{}");
        row(0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~");
        row(0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?");
        row(0x37, "*", "*");
        row(0x39, " ", " ");
        row(0x47, "789-456+1230.", "789-456+1230.");
        row(0xB5, "/", "/");
        // These keys give the same control character with or without Shift; both Enter keys, 0x1C
        // and 0x9C, give 0x0D.
        for (BYTE scan : { 0x01, 0x0E, 0x0F, 0x1C, 0x9C }) {
            BYTE c = scan == 0x01 ? 0x1B : scan == 0x0E ? 0x08 : scan == 0x0F ? 0x09 : 0x0D;
            l->normal[scan] = l->shifted[scan] = c;
        }
        return l;
    }();
    return *layout;
}

// Tells whether Caps Lock applies to a key. It expects the unshifted character, so only lower-case
// codes count: a to z, and 0xE0 upward except 0xF7 and 0xFF.
bool IsLetter(BYTE c)
{
    return (c >= 'a' && c <= 'z') || (c >= 0xE0 && c != 0xF7 && c != 0xFF);
}

void UpdateKeyState(BYTE virtualKey, bool down, bool repeat)
{
    BYTE* keys = State().keys;
    if (down) {
        // Auto-repeat must not flip the toggle, or holding Caps Lock would switch it back and
        // forth.
        if (!repeat && !(keys[virtualKey] & 0x80))
            keys[virtualKey] ^= 1;
        keys[virtualKey] |= 0x80;
    } else {
        keys[virtualKey] &= 0x7F;
    }
    BYTE generic = GenericKey(virtualKey);
    if (generic != virtualKey) {
        BYTE left = generic == VK_SHIFT ? VK_LSHIFT : generic == VK_CONTROL ? VK_LCONTROL : VK_LMENU;
        // Each right-hand code is the left one plus 1. The generic key stays down while either
        // side is held: with both Shifts down, releasing the left one leaves the right one's 0x80,
        // and so VK_SHIFT stays set.
        BYTE held = (keys[left] | keys[left + 1]) & 0x80;
        // This has to come before the held bit is written below, since it needs the generic key's
        // earlier state to recognise a new press.
        if (down && !repeat && !(keys[generic] & 0x80))
            keys[generic] ^= 1;
        keys[generic] = static_cast<BYTE>((keys[generic] & 0x7F) | held);
    }
}

void KeyMessage(const OsEvent& event)
{
    UINT virtualKey = OsScanCodeToVirtualKey(event.code);
    if (!virtualKey)
        return;
    bool down = event.type == OsEventType::KeyDown;
    // Read before UpdateKeyState overwrites it; bit 30 of the message's lParam reports this
    // earlier state.
    bool wasDown = State().keys[virtualKey] & 0x80;
    UpdateKeyState(static_cast<BYTE>(virtualKey), down, event.repeat);
    HWND target = InputWindow();
    if (!target)
        return;
    // Read after the update, so pressing Alt itself already counts as Alt held. On its release the
    // bit is gone, which is why VK_MENU is also tested by name below.
    bool alt = State().keys[VK_MENU] & 0x80;
    BYTE generic = GenericKey(static_cast<BYTE>(virtualKey));
    bool system = alt || generic == VK_MENU || virtualKey == VK_F10;
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // Builds the Win32 key lParam: repeat count 1, scan code in bits 16 to 22, extended key in bit
    // 24, Alt in bit 29, previous state in bit 30 and release in bit 31. Scan code 0xC8 gives
    // 0x01480001 on a first press and 0xC1480001 on release.
    DWORD flags = 1u | ((event.code & 0x7Fu) << 16) | ((event.code & 0x80u) ? 1u << 24 : 0u)
        | (alt ? 1u << 29 : 0u) | ((down ? wasDown : true) ? 1u << 30 : 0u) | (down ? 0u : 1u << 31);
    PostMessageA(target, message, generic, static_cast<LPARAM>(static_cast<LONG>(flags)));
}

void MouseMessage(const OsEvent& event)
{
    HWND target = InputWindow();
    if (!target)
        return;
    switch (event.type) {
    case OsEventType::MouseMove:
        // Sent rather than posted, so the procedure picks the cursor at once, before the movement
        // is even taken from the queue.
        SendMessageA(
            target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MakeLParam(HTCLIENT, WM_MOUSEMOVE));
        PostMessageA(target, WM_MOUSEMOVE, 0, MakeLParam(event.x, event.y));
        break;
    case OsEventType::MouseButton: {
        static const UINT downs[3] = { WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN };
        static const UINT ups[3] = { WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP };
        // Codes 0, 1 and 2 are left, right and middle; the test also keeps the index inside the
        // two tables, and other buttons are dropped.
        if (event.code < 3)
            PostMessageA(
                target, event.down ? downs[event.code] : ups[event.code], 0, MakeLParam(event.x, event.y));
        break;
    }
    case OsEventType::MouseWheel:
        // The wheel distance goes in the high word as 16 signed bits: -120 becomes 0xFF880000. The
        // low word, where Win32 reports held buttons and keys, stays 0.
        PostMessageA(target, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<WORD>(event.dz)) << 16,
            MakeLParam(event.x, event.y));
        break;
    default:
        break;
    }
}

} // namespace

// ---- events from the display ---------------------------------------------------------

void OsUserHandleEvent(const OsEvent& event)
{
    HWND target = InputWindow();
    switch (event.type) {
    case OsEventType::KeyDown:
    case OsEventType::KeyUp:
        KeyMessage(event);
        break;
    case OsEventType::MouseMove:
    case OsEventType::MouseButton:
    case OsEventType::MouseWheel:
        MouseMessage(event);
        break;
    case OsEventType::Close:
        // Posted, not sent, so that the program answers from its own loop and PumpWhileAway can
        // find the request in the queue.
        if (target)
            PostMessageA(target, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case OsEventType::FocusGained:
        ActivateApplication(true, target);
        break;
    case OsEventType::FocusLost:
        ActivateApplication(false, nullptr);
        break;
    case OsEventType::Minimised:
        // ShowWindow sets the same flag when the program minimises itself, so an event that only
        // echoes that change sends nothing a second time.
        if (target && !IsIconic(target)) {
            Find(target)->minimised = true;
            SendMessageA(target, WM_SIZE, SIZE_MINIMIZED, 0);
            ActivateApplication(false, nullptr);
        }
        break;
    case OsEventType::Restored:
        // Only the size is announced here; becoming active again is left to FocusGained or
        // ShowWindow.
        if (target && IsIconic(target)) {
            Find(target)->minimised = false;
            RECT client;
            GetClientRect(target, &client);
            SendMessageA(target, WM_SIZE, SIZE_RESTORED, MakeLParam(client.right, client.bottom));
        }
        break;
    // Only remembered here. PeekMessageA makes the WM_PAINT from it later, so several exposures
    // before that lead to one message.
    case OsEventType::Exposed:
        if (target)
            State().paint = target;
        break;
    }
}

// ---- window classes and windows -----------------------------------------------------

ATOM RegisterClassA(const WNDCLASSA* windowClass)
{
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc
        || windowClass->cbWndExtra < 0)
        return 0;
    std::string key = Lower(windowClass->lpszClassName);
    UserState& s = State();
    if (s.classes.count(key))
        return 0;
    ClassRecord& c = s.classes[key];
    c.record = *windowClass;
    c.name = windowClass->lpszClassName;
    c.menu = windowClass->lpszMenuName ? windowClass->lpszMenuName : "";
    // The caller's strings may be gone after this call, so the stored record must point at the
    // copies. GetClassInfoA hands out these same pointers, which stay good until the class is
    // unregistered.
    c.record.lpszClassName = c.name.c_str();
    c.record.lpszMenuName = windowClass->lpszMenuName ? c.menu.c_str() : nullptr;
    return static_cast<ATOM>(0xC000 + s.classes.size());
}

BOOL GetClassInfoA(HINSTANCE, LPCSTR className, WNDCLASSA* windowClass)
{
    auto& classes = State().classes;
    auto it = classes.find(Lower(className));
    if (it == classes.end())
        return FALSE;
    if (windowClass)
        *windowClass = it->second.record;
    return TRUE;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE)
{
    return State().classes.erase(Lower(className)) ? TRUE : FALSE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
    int height, HWND parent, HMENU, HINSTANCE, LPVOID)
{
    UserState& s = State();
    auto it = s.classes.find(Lower(className));
    if (it == s.classes.end())
        return nullptr;
    // A default x also discards the given y, and a default width also discards the given height,
    // giving 640 by 480.
    if (x == CW_USEDEFAULT)
        x = y = 0;
    if (width == CW_USEDEFAULT) {
        width = 640;
        height = 480;
    }
    HWND handle = reinterpret_cast<HWND>(s.nextHandle);
    s.nextHandle += 0x10;
    Window w;
    w.className = it->second.name;
    w.procedure = it->second.record.lpfnWndProc;
    w.style = style & ~WS_VISIBLE;
    w.exStyle = exStyle;
    w.rect = RECT { x, y, x + std::max(width, 0), y + std::max(height, 0) };
    w.memory.assign(static_cast<size_t>(it->second.record.cbWndExtra), 0);
    w.title = windowName ? windowName : "";
    w.classCursor = it->second.record.hCursor;
    w.topLevel = !parent;
    RECT client = ClientOf(w);
    // Only a window without a parent gets a display window. If that fails, nothing has been stored
    // yet, so there is nothing to undo but an unused handle value.
    if (!parent
        && !OsWindowCreate(handle, AnsiToUtf8(w.title.c_str()).c_str(), client.right - client.left,
            client.bottom - client.top))
        return nullptr;
    // Copied because w is moved into the map on the next line and its title is still needed for
    // publishing.
    std::string title = w.title;
    s.windows.emplace(handle, std::move(w));
    SyncDisplay(handle);
    if (!parent)
        OsCopyDataPublish(handle, title.c_str());
    // The window must already be in the map, since SendMessageA finds the procedure there. Both
    // parameters are 0, so a handler gets no creation data. An answer of -1 refuses the window,
    // which is then taken down in full.
    if (SendMessageA(handle, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    if (style & WS_VISIBLE)
        ShowWindow(handle, SW_SHOW);
    return handle;
}

BOOL DestroyWindow(HWND window)
{
    if (OsIsRemoteWindow(window))
        return FALSE;
    if (!Find(window))
        return FALSE;
    // Both messages go out while the window is still in the map; after the erase its procedure
    // could no longer be reached.
    SendMessageA(window, WM_DESTROY, 0, 0);
    SendMessageA(window, WM_NCDESTROY, 0, 0);
    UserState& s = State();
    OsCopyDataWithdraw(window);
    OsWindowDestroy(window);
    s.windows.erase(window);
    // Drops what was still queued for this window, including anything its handlers posted just
    // now. WM_QUIT has a null window and so survives.
    s.queue.erase(
        std::remove_if(s.queue.begin(), s.queue.end(), [window](const MSG& m) { return m.hwnd == window; }),
        s.queue.end());
    if (s.paint == window)
        s.paint = nullptr;
    // Losing the focused window makes the program inactive, but the remaining windows get no
    // WM_ACTIVATEAPP for it. The next activation then runs in full, because active is false again.
    if (s.focus == window) {
        s.focus = nullptr;
        s.active = false;
        OsInputForegroundChanged(false);
    }
    return TRUE;
}

int GetClassNameA(HWND window, LPSTR name, int size)
{
    Window* w = Find(window);
    if (!w || !name || size <= 0)
        return 0;
    // One place is kept for the terminating zero, so a longer name is cut to size - 1 characters.
    int n = int(std::min<size_t>(w->className.size(), size_t(size - 1)));
    memcpy(name, w->className.data(), size_t(n));
    name[n] = 0;
    return n;
}

BOOL IsWindow(HWND window)
{
    if (OsIsRemoteWindow(window))
        return OsCopyDataIsWindow(window) ? TRUE : FALSE;
    return Find(window) ? TRUE : FALSE;
}

LONG GetWindowLongA(HWND window, int index)
{
    Window* w = Find(window);
    if (!w)
        return 0;
    if (index == GWL_STYLE)
        return static_cast<LONG>(w->style | (w->visible ? WS_VISIBLE : 0) | (w->minimised ? WS_MINIMIZE : 0));
    if (index == GWL_EXSTYLE)
        return static_cast<LONG>(w->exStyle);
    // The whole LONG must fit: with 8 extra bytes, index 4 is the last one allowed, as 5 + 4 is
    // past the end. The negative test comes first because the cast would turn such an index into a
    // huge number.
    if (index < 0 || static_cast<size_t>(index) + sizeof(LONG) > w->memory.size())
        return 0;
    LONG value;
    // Copied byte by byte because the program may choose an offset that is not aligned for a LONG.
    std::memcpy(&value, w->memory.data() + index, sizeof value);
    return value;
}

LONG SetWindowLongA(HWND window, int index, LONG value)
{
    Window* w = Find(window);
    if (!w)
        return 0;
    LONG previous = GetWindowLongA(window, index);
    if (index == GWL_STYLE) {
        // Visibility and minimising are changed by ShowWindow, not through the style, so these
        // bits are dropped. The frame may differ now, which changes the client size the display
        // needs.
        w->style = static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_MINIMIZE);
        SyncDisplay(window);
    } else if (index == GWL_EXSTYLE) {
        w->exStyle = static_cast<DWORD>(value);
    } else if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG) <= w->memory.size()) {
        std::memcpy(w->memory.data() + index, &value, sizeof value);
    }
    return previous;
}

namespace {

// Gives null when the class was unregistered while the window lived on; the class-long functions
// then answer 0.
ClassRecord* ClassOf(HWND window)
{
    Window* w = Find(window);
    if (!w)
        return nullptr;
    auto it = State().classes.find(Lower(w->className.c_str()));
    return it == State().classes.end() ? nullptr : &it->second;
}

} // namespace

LONG_PTR GetClassLongPtrA(HWND window, int index)
{
    ClassRecord* c = ClassOf(window);
    if (!c)
        return 0;
    switch (index) {
    case GCLP_HCURSOR:
        return reinterpret_cast<LONG_PTR>(c->record.hCursor);
    case GCLP_HICON:
        return reinterpret_cast<LONG_PTR>(c->record.hIcon);
    case GCLP_HICONSM:
        return reinterpret_cast<LONG_PTR>(c->smallIcon);
    default:
        return 0;
    }
}

LONG_PTR SetClassLongPtrA(HWND window, int index, LONG_PTR value)
{
    ClassRecord* c = ClassOf(window);
    if (!c)
        return 0;
    LONG_PTR previous = GetClassLongPtrA(window, index);
    switch (index) {
    case GCLP_HCURSOR:
        c->record.hCursor = reinterpret_cast<HCURSOR>(value);
        // Each window carries its own copy of the class cursor, which DefWindowProcA uses, so
        // existing windows of the class have to be updated too.
        for (auto& [handle, w] : State().windows)
            if (Lower(w.className.c_str()) == Lower(c->name.c_str()))
                w.classCursor = c->record.hCursor;
        break;
    case GCLP_HICON:
        c->record.hIcon = reinterpret_cast<HICON>(value);
        break;
    case GCLP_HICONSM:
        c->smallIcon = reinterpret_cast<HICON>(value);
        break;
    default:
        break;
    }
    return previous;
}

LONG_PTR GetWindowLongPtrA(HWND window, int index)
{
    Window* w = Find(window);
    if (!w)
        return 0;
    if (index == GWLP_WNDPROC)
        return reinterpret_cast<LONG_PTR>(w->procedure);
    if (index == GWLP_USERDATA)
        return w->userData;
    // The other negative indexes, such as GWL_STYLE, hold 32-bit values and are left to
    // GetWindowLongA, which answers 0 for those it does not know.
    if (index < 0)
        return GetWindowLongA(window, index);
    if (static_cast<size_t>(index) + sizeof(LONG_PTR) > w->memory.size())
        return 0;
    LONG_PTR value;
    std::memcpy(&value, w->memory.data() + index, sizeof value);
    return value;
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value)
{
    Window* w = Find(window);
    if (!w)
        return 0;
    LONG_PTR previous = GetWindowLongPtrA(window, index);
    if (index == GWLP_WNDPROC) {
        // A null procedure is ignored, so the window keeps the one it has. A new one takes effect
        // with the next message, and the returned previous value is what a subclass passes to
        // CallWindowProcA.
        if (value)
            w->procedure = reinterpret_cast<WNDPROC>(value);
    } else if (index == GWLP_USERDATA) {
        w->userData = value;
    } else if (index < 0) {
        return SetWindowLongA(window, index, static_cast<LONG>(value));
    } else if (static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->memory.size()) {
        std::memcpy(w->memory.data() + index, &value, sizeof value);
    }
    return previous;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags)
{
    Window* w = Find(window);
    if (!w)
        return FALSE;
    RECT before = w->rect;
    if (!(flags & SWP_NOMOVE)) {
        // Right and bottom shift by the distance moved before left and top are overwritten: a
        // window from 10 to 110 moved to x 30 ends at 130 and keeps its width of 100.
        w->rect.right += x - w->rect.left;
        w->rect.bottom += y - w->rect.top;
        w->rect.left = x;
        w->rect.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        w->rect.right = w->rect.left + std::max(width, 0);
        w->rect.bottom = w->rect.top + std::max(height, 0);
    }
    // All that the messages below need is copied now, because the handler of WM_MOVE may destroy
    // the window and leave w dangling.
    RECT after = w->rect;
    RECT client = ClientOf(*w);
    bool minimised = w->minimised;
    SyncDisplay(window);
    if (after.left != before.left || after.top != before.top)
        SendMessageA(window, WM_MOVE, 0, MakeLParam(client.left, client.top));
    bool resized = (after.right - after.left) != (before.right - before.left)
        || (after.bottom - after.top) != (before.bottom - before.top);
    // SWP_FRAMECHANGED forces the message even at an unchanged outer size, since a new style can
    // alter the client area without it.
    if (resized || (flags & SWP_FRAMECHANGED))
        SendMessageA(window, WM_SIZE, minimised ? SIZE_MINIMIZED : SIZE_RESTORED,
            MakeLParam(client.right - client.left, client.bottom - client.top));
    return TRUE;
}

// The reverse of ClientOf, with the same frame sizes: a client area of 0, 0, 640, 480 with caption
// and thick frame becomes -4, -24, 644, 484. The two must change together, or windows will not get
// the client size the program worked out.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD)
{
    if (!rect)
        return FALSE;
    int border = BorderOf(style);
    rect->left -= border;
    rect->right += border;
    rect->top -= border + CaptionOf(style);
    rect->bottom += border;
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect)
{
    Window* w = Find(window);
    if (!w || !rect)
        return FALSE;
    *rect = w->rect;
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect)
{
    Window* w = Find(window);
    if (!w || !rect)
        return FALSE;
    RECT client = ClientOf(*w);
    *rect = RECT { 0, 0, client.right - client.left, client.bottom - client.top };
    return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point)
{
    Window* w = Find(window);
    if (!w || !point)
        return FALSE;
    RECT client = ClientOf(*w);
    point->x += client.left;
    point->y += client.top;
    return TRUE;
}

HMENU GetMenu(HWND)
{
    return nullptr;
}

BOOL ShowWindow(HWND window, int command)
{
    Window* w = Find(window);
    if (!w)
        return FALSE;
    BOOL wasVisible = w->visible ? TRUE : FALSE;
    switch (command) {
    case SW_HIDE:
        w->visible = false;
        OsWindowShow(window, false, false);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        // A minimised window still counts as visible, so GetWindowLongA reports both WS_VISIBLE
        // and WS_MINIMIZE for it.
        w->visible = true;
        OsWindowShow(window, true, true);
        if (!w->minimised) {
            w->minimised = true;
            SendMessageA(window, WM_SIZE, SIZE_MINIMIZED, 0);
            ActivateApplication(false, nullptr);
        }
        break;
    default: {
        // WM_SHOWWINDOW is sent once in the life of a window, on its first showing; hiding and
        // showing it again does not repeat it.
        bool first = !w->shownOnce;
        w->visible = true;
        w->shownOnce = true;
        bool wasMinimised = w->minimised;
        // The flags are settled before any message is sent, so a handler that asks IsIconic or the
        // style sees the new state.
        w->minimised = false;
        OsWindowShow(window, true, false);
        if (first)
            SendMessageA(window, WM_SHOWWINDOW, TRUE, 0);
        if (wasMinimised) {
            RECT client;
            GetClientRect(window, &client);
            SendMessageA(window, WM_SIZE, SIZE_RESTORED, MakeLParam(client.right, client.bottom));
        }
        // Does nothing when the program is already active, and in that case the focus is not moved
        // to this window either.
        ActivateApplication(true, window);
        break;
    }
    }
    return wasVisible;
}

BOOL UpdateWindow(HWND window)
{
    Window* w = Find(window);
    if (!w)
        return FALSE;
    if (w->visible)
        SendMessageA(window, WM_PAINT, 0, 0);
    // The window has just been asked to paint, so the pending request from the display would only
    // repeat it. It is dropped for a hidden window as well.
    if (State().paint == window)
        State().paint = nullptr;
    return TRUE;
}

BOOL IsIconic(HWND window)
{
    Window* w = Find(window);
    return w && w->minimised ? TRUE : FALSE;
}

HWND SetFocus(HWND window)
{
    UserState& s = State();
    HWND previous = s.focus;
    // An unknown handle leaves the focus as it was; null clears it. No focus messages are sent in
    // either case.
    if (window && !Find(window))
        return nullptr;
    s.focus = window;
    return previous;
}

HWND GetFocus()
{
    return State().focus;
}

HWND GetForegroundWindow()
{
    // Falls back to the oldest window when no focus is set, so an active program with a window has
    // a foreground window.
    return State().active ? InputWindow() : nullptr;
}

BOOL SetWindowTextA(HWND window, LPCSTR text)
{
    Window* w = Find(window);
    if (!w)
        return FALSE;
    w->title = text ? text : "";
    OsWindowSetTitle(window, AnsiToUtf8(w->title.c_str()).c_str());
    if (w->topLevel)
        OsCopyDataPublish(window, w->title.c_str());
    return TRUE;
}

int GetWindowTextA(HWND window, LPSTR text, int size)
{
    if (OsIsRemoteWindow(window))
        return OsCopyDataWindowText(window, text, size);
    Window* w = Find(window);
    if (!w || !text || size <= 0)
        return 0;
    size_t n = std::min(w->title.size(), static_cast<size_t>(size - 1));
    std::memcpy(text, w->title.data(), n);
    text[n] = '\0';
    return static_cast<int>(n);
}

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN:
        return ScreenWidth();
    case SM_CYSCREEN:
        return ScreenHeight();
    default:
        return 0;
    }
}

BOOL SystemParametersInfoA(UINT action, UINT, LPVOID value, UINT)
{
    if (action != SPI_GETWORKAREA || !value)
        return FALSE;
    *static_cast<RECT*>(value) = RECT { 0, 0, ScreenWidth(), ScreenHeight() };
    return TRUE;
}

// ---- messages -----------------------------------------------------------------------

BOOL PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT remove)
{
    // The display and other programs are read before the queue is searched, so input that has just
    // arrived can be returned by this same call. Handlers may run inside these calls, even when no
    // message is returned.
    OsPumpEvents();
    OsCopyDataServe();
    UserState& s = State();
    auto matches = [&](const MSG& m) {
        // WM_QUIT belongs to no window and passes any window filter, so a loop reading a single
        // window can still end. The range filter does apply to it.
        if (window && m.hwnd != window && m.message != WM_QUIT)
            return false;
        return (first == 0 && last == 0) || (m.message >= first && m.message <= last);
    };
    auto it = std::find_if(s.queue.begin(), s.queue.end(), matches);
    if (it != s.queue.end()) {
        if (message)
            *message = *it;
        if (remove & PM_REMOVE)
            s.queue.erase(it);
        return TRUE;
    }
    // WM_PAINT is never queued by the display; it is made up here once no queued message matches,
    // so painting waits behind input. Without PM_REMOVE the request stays pending and is reported
    // again.
    if (s.paint && (!window || window == s.paint)
        && ((first == 0 && last == 0) || (WM_PAINT >= first && WM_PAINT <= last))) {
        if (message)
            *message = MSG { s.paint, WM_PAINT, 0, 0, timeGetTime(), {} };
        if (remove & PM_REMOVE)
            s.paint = nullptr;
        return TRUE;
    }
    return FALSE;
}

BOOL GetMessageA(MSG* message, HWND window, UINT first, UINT last)
{
    MSG local {};
    MSG* out = message ? message : &local;
    // Headless, no event can come from outside: an empty queue gives WM_NULL
    // instead of waiting for ever.
    while (!PeekMessageA(out, window, first, last, PM_REMOVE)) {
        if (OsIsHeadless()) {
            *out = MSG { nullptr, WM_NULL, 0, 0, timeGetTime(), {} };
            return TRUE;
        }
        // Waiting is polling: each round of PeekMessageA pumps the display again, and the short
        // sleep keeps an idle loop from using a whole processor.
        Sleep(1);
    }
    return out->message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG* message)
{
    if (!message || (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN))
        return FALSE;
    // Undoes the packing of KeyMessage: bits 16 to 22 plus bit 24 as 0x80, so 0x01480001 gives
    // back scan code 0xC8.
    UINT scan
        = static_cast<UINT>((message->lParam >> 16) & 0x7F) | ((message->lParam & (1 << 24)) ? 0x80u : 0u);
    WORD character = 0;
    if (ToAscii(static_cast<UINT>(message->wParam), scan, State().keys, &character, 0) != 1)
        return FALSE;
    // The character joins the end of the queue, behind whatever is already waiting, and keeps the
    // lParam of its key.
    PostMessageA(message->hwnd, message->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, character & 0xFF,
        message->lParam);
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* message)
{
    // Messages with a null window, such as WM_NULL from a headless GetMessageA, end here, as do
    // those for a window destroyed since they were taken.
    if (!message || !Find(message->hwnd))
        return 0;
    if (message->message != WM_PAINT)
        return SendMessageA(message->hwnd, message->message, message->wParam, message->lParam);
    // The queue's WM_PAINT comes from the display, which lost what the window
    // showed: what the window procedure presents then is the same picture again.
    struct Repaint {
        Repaint() { OsRepainting(true); }
        ~Repaint() { OsRepainting(false); }
    } repaint;
    return SendMessageA(message->hwnd, WM_PAINT, message->wParam, message->lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A null window is allowed and makes a message for the loop itself; a handle that is not in
    // the map is refused.
    if (window && !Find(window))
        return FALSE;
    State().queue.push_back(MSG { window, message, wParam, lParam, timeGetTime(), {} });
    return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (OsIsRemoteWindow(window))
        return OsCopyDataSend(window, message, wParam, lParam);
    Window* w = Find(window);
    if (!w || !w->procedure)
        return 0;
    // A plain call on the caller's stack that bypasses the queue. Nothing may touch w afterwards,
    // as the procedure can have destroyed the window.
    return w->procedure(window, message, wParam, lParam);
}

void PostQuitMessage(int exitCode)
{
    State().queue.push_back(MSG { nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, timeGetTime(), {} });
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+F4 runs through WM_SYSCOMMAND and WM_CLOSE to DestroyWindow. Each step is sent to
        // the window again, so its own procedure can stop the chain at any point. Bit 29 is the
        // Alt flag set by KeyMessage.
        if (wParam == VK_F4 && (lParam & (1 << 29)))
            SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            SendMessageA(window, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            ShowWindow(window, SW_MINIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(window, SW_RESTORE);
            break;
        default:
            break;
        }
        return 0;
    case WM_SETCURSOR:
        if (Window* w = Find(window))
            SetCursor(w->classCursor);
        return FALSE;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        // Clears a request that is still pending, as when the WM_PAINT was peeked without being
        // removed, so the same exposure is not reported for ever.
        if (State().paint == window)
            State().paint = nullptr;
        return 0;
    default:
        return 0;
    }
}

LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return procedure ? procedure(window, message, wParam, lParam) : 0;
}

// ---- resources and the cursor --------------------------------------------------------

HICON LoadIconA(HINSTANCE instance, LPCSTR name)
{
    if (!instance)
        return name == IDI_APPLICATION ? reinterpret_cast<HICON>(static_cast<uintptr_t>(0x7F00)) : nullptr;
    // The program's icon resources: one handle for each number.
    uintptr_t id = reinterpret_cast<uintptr_t>(name);
    // Only numbered resources of the program itself are known: a value with bits above the low 16
    // is a pointer to a name and gives null. Number 101 gives the handle 0x10065, which cannot
    // collide with the stock icon's 0x7F00.
    if (instance != OsGetInstance() || id == 0 || (id >> 16) != 0)
        return nullptr;
    return reinterpret_cast<HICON>(0x10000 + id);
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    return !instance && name == IDC_ARROW ? reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(0x7F00))
                                          : nullptr;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR previous = State().cursor;
    State().cursor = cursor;
    // The display learns only whether there is a cursor at all, and only when the handle changes,
    // so setting the same one on each mouse move costs nothing.
    if (previous != cursor)
        OsWindowShowCursor(cursor != nullptr);
    return previous;
}

HCURSOR GetCursor()
{
    return State().cursor;
}

// ---- keyboard -------------------------------------------------------------------------

BOOL GetKeyboardState(BYTE* state)
{
    if (!state)
        return FALSE;
    std::memcpy(state, State().keys, 256);
    return TRUE;
}

int ToAscii(UINT virtualKey, UINT scanCode, const BYTE* state, WORD* character, UINT)
{
    if (!state || !character)
        return 0;
    // Keeps the index inside the 256 entries of the layout.
    scanCode &= 0xFF;
    // A caller may pass 0 for an unknown scan code; it is then derived from the virtual key.
    if (scanCode == 0)
        scanCode = MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC) & 0xFF;
    const Layout& layout = KeyLayout();
    bool shift = state[VK_SHIFT] & 0x80;
    BYTE c = shift ? layout.shifted[scanCode] : layout.normal[scanCode];
    // Caps Lock swaps the two columns for letters only: 'a' becomes 'A', and with Shift 'a' again,
    // while '1' is unaffected.
    if ((state[VK_CAPITAL] & 1) && IsLetter(layout.normal[scanCode]) && c)
        c = shift ? layout.normal[scanCode] : layout.shifted[scanCode];
    // Ctrl with a letter gives codes 1 to 26, so Ctrl+C is 0x63 & 0x1F = 3, and with anything else
    // no character. Ctrl together with Alt is left alone and gives the key's ordinary character.
    if ((state[VK_CONTROL] & 0x80) && !(state[VK_MENU] & 0x80))
        c = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ? static_cast<BYTE>(c & 0x1F) : 0;
    if (!c)
        return 0;
    *character = c;
    return 1;
}

UINT MapVirtualKeyA(UINT code, UINT mapType)
{
    if (mapType == MAPVK_VK_TO_VSC) {
        // The table knows only left and right keys, so a generic one is taken as the left.
        switch (code) {
        case VK_SHIFT:
            code = VK_LSHIFT;
            break;
        case VK_CONTROL:
            code = VK_LCONTROL;
            break;
        case VK_MENU:
            code = VK_LMENU;
            break;
        default:
            break;
        }
        // The first match wins: virtual key 0x0D stands at both 0x1C and 0x9C and gives 0x1C, so
        // the table's order matters.
        for (const KeyCode& k : kKeyCodes)
            if (k.virtualKey == code)
                return k.scan;
        return 0;
    }
    if (mapType == MAPVK_VSC_TO_VK)
        return GenericKey(static_cast<BYTE>(OsScanCodeToVirtualKey(code)));
    return 0;
}

// ---- seams -----------------------------------------------------------------------------

void OsSetKeyCharacters(UINT scanCode, BYTE normal, BYTE shifted)
{
    if (scanCode > 255)
        return;
    // Writes into the shared layout that ToAscii reads, so it holds for all later keys, and
    // OsResetUser does not undo it. A 0 leaves the key without a character.
    KeyLayout().normal[scanCode] = normal;
    KeyLayout().shifted[scanCode] = shifted;
}

// Keeps left and right keys apart, as UpdateKeyState needs, unlike MapVirtualKeyA, which folds
// them together. Returns 0 for a code outside the table, and KeyMessage then drops the key.
UINT OsScanCodeToVirtualKey(UINT scanCode)
{
    for (const KeyCode& k : kKeyCodes)
        if (k.scan == scanCode)
            return k.virtualKey;
    return 0;
}

bool OsIsApplicationActive()
{
    return State().active;
}

HWND OsMainWindow()
{
    auto& windows = State().windows;
    return windows.empty() ? nullptr : windows.begin()->first;
}

// Fills out in creation order, leaving out windows with a parent. At most max handles are written,
// and the count returned is of those written, so further windows go unreported.
int OsTopLevelWindows(HWND* out, int max)
{
    int count = 0;
    for (const auto& [handle, w] : State().windows)
        if (w.topLevel && count < max)
            out[count++] = handle;
    return count;
}

void OsResetUser()
{
    UserState& s = State();
    // Goes through DestroyWindow so that procedures get their last messages and the display
    // windows are closed too. The first entry is fetched anew each time because the previous one
    // has been erased.
    while (!s.windows.empty())
        DestroyWindow(s.windows.begin()->first);
    s.classes.clear();
    // Must follow the loop above, since handlers of WM_DESTROY may have posted more, typically a
    // WM_QUIT that would end the next program loop at once.
    s.queue.clear();
    std::memset(s.keys, 0, sizeof s.keys);
    s.cursor = nullptr;
    s.active = false;
    s.focus = nullptr;
    s.paint = nullptr;
    OsSetProgramAway(false);
}
