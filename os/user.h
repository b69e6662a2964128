// The user-interface calls of the platform: window classes and windows, window
// memory, styles and placement, the message queue of the program's thread, the
// cursor, the keyboard state and key translation.
//
// Windows are shown through the display back end (os/window.h): a real window
// over SDL2, or, headless, a window that only exists here. Their geometry is
// that of a virtual screen (GetSystemMetrics) whose origin is the top left of
// the display; a real window shows its client area scaled to its own size.
// The virtual screen is the DirectDraw stand-in's desktop. Everything runs on
// the program's main thread.
#pragma once

#include "os/wintypes.h"

// ---- handles and callbacks ---------------------------------------------------------

using HICON = struct HICON__*;
using HCURSOR = struct HCURSOR__*;
using HBRUSH = struct HBRUSH__*;
using HMENU = struct HMENU__*;
using ATOM = WORD;
using LONG_PTR = intptr_t;

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

// ---- constants ---------------------------------------------------------------------

constexpr UINT CS_VREDRAW = 0x1;
constexpr UINT CS_HREDRAW = 0x2;

constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW
    = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// Window memory and window attributes.
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_WNDPROC = -4;
// SetClassLongPtrA / GetClassLongPtrA.
constexpr int GCLP_HCURSOR = -12;
constexpr int GCLP_HICON = -14;
constexpr int GCLP_HICONSM = -34;
constexpr int GWLP_USERDATA = -21;

// SetWindowPos.
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));
constexpr UINT SWP_NOSIZE = 0x1;
constexpr UINT SWP_NOMOVE = 0x2;
constexpr UINT SWP_NOZORDER = 0x4;
constexpr UINT SWP_NOACTIVATE = 0x10;
constexpr UINT SWP_FRAMECHANGED = 0x20;

// ShowWindow.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

// System metrics and parameters.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr UINT SPI_GETWORKAREA = 0x30;

// Messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_ENTERMENULOOP = 0x0211;
constexpr UINT WM_EXITMENULOOP = 0x0212;
constexpr UINT WM_DISPLAYCHANGE = 0x007E;
constexpr UINT WM_USER = 0x0400;

constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;

constexpr WPARAM SC_SIZE = 0xF000;
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_KEYMENU = 0xF100;
constexpr WPARAM SC_RESTORE = 0xF120;
constexpr WPARAM SC_SCREENSAVE = 0xF140;
constexpr WPARAM SC_MONITORPOWER = 0xF170;

constexpr LPARAM HTCLIENT = 1;

constexpr UINT PM_NOREMOVE = 0x0;
constexpr UINT PM_REMOVE = 0x1;

// Resources: the system's icon and cursor by number (MAKEINTRESOURCE values).
inline const LPCSTR IDI_APPLICATION = reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(32512));
inline const LPCSTR IDC_ARROW = reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(32512));
constexpr int COLOR_WINDOW = 5;

// Virtual-key codes the engine names.
constexpr BYTE VK_BACK = 0x08;
constexpr BYTE VK_TAB = 0x09;
constexpr BYTE VK_RETURN = 0x0D;
constexpr BYTE VK_SHIFT = 0x10;
constexpr BYTE VK_CONTROL = 0x11;
constexpr BYTE VK_MENU = 0x12;
constexpr BYTE VK_CAPITAL = 0x14;
constexpr BYTE VK_ESCAPE = 0x1B;
constexpr BYTE VK_SPACE = 0x20;
constexpr BYTE VK_F4 = 0x73;
constexpr BYTE VK_F10 = 0x79;
constexpr BYTE VK_NUMLOCK = 0x90;
constexpr BYTE VK_LSHIFT = 0xA0;
constexpr BYTE VK_RSHIFT = 0xA1;
constexpr BYTE VK_LCONTROL = 0xA2;
constexpr BYTE VK_RCONTROL = 0xA3;
constexpr BYTE VK_LMENU = 0xA4;
constexpr BYTE VK_RMENU = 0xA5;

// MapVirtualKeyA translations.
constexpr UINT MAPVK_VK_TO_VSC = 0;
constexpr UINT MAPVK_VSC_TO_VK = 1;

// ---- window classes and windows -----------------------------------------------------

ATOM RegisterClassA(const WNDCLASSA* windowClass);
BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, WNDCLASSA* windowClass);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);

// `x`, `y`, `width`, `height`: the window rectangle on the virtual screen
// (CW_USEDEFAULT places it at the origin). Sends WM_CREATE; null when the
// class does not exist or WM_CREATE answers -1. The window starts hidden
// unless the style has WS_VISIBLE.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
    int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter);
// Sends WM_DESTROY and WM_NCDESTROY, then forgets the window.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
// The name of the window's class as it was registered; the characters copied, 0 for no window.
int GetClassNameA(HWND window, LPSTR name, int size);

// GWL_STYLE, GWL_EXSTYLE; the window memory at byte offsets 0 to cbWndExtra - 4.
LONG GetWindowLongA(HWND window, int index);
LONG SetWindowLongA(HWND window, int index, LONG value);
// GWLP_WNDPROC, GWLP_USERDATA; pointer-sized window memory at byte offsets 0 to cbWndExtra - 8.
LONG_PTR GetWindowLongPtrA(HWND window, int index);
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);

// GCLP_HCURSOR, GCLP_HICON, GCLP_HICONSM of the window's class (every window of
// the class takes a new cursor); the previous value, 0 for no window or another index.
LONG_PTR GetClassLongPtrA(HWND window, int index);
LONG_PTR SetClassLongPtrA(HWND window, int index, LONG_PTR value);

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL ClientToScreen(HWND window, POINT* point);
HMENU GetMenu(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
BOOL IsIconic(HWND window);
HWND SetFocus(HWND window);
HWND GetFocus();
HWND GetForegroundWindow();
// Titles are text in the program's code page (GetACP); the display gets UTF-8.
BOOL SetWindowTextA(HWND window, LPCSTR text);
int GetWindowTextA(HWND window, LPSTR text, int size);

int GetSystemMetrics(int index);
BOOL SystemParametersInfoA(UINT action, UINT parameter, LPVOID value, UINT winIni);

// ---- messages -----------------------------------------------------------------------

BOOL PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT remove);
// Waits for a message when the queue is empty. Returns 0 for WM_QUIT.
BOOL GetMessageA(MSG* message, HWND window, UINT first, UINT last);
// Posts WM_CHAR (WM_SYSCHAR) for a key message that yields a character.
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageA(const MSG* message);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- resources and the cursor --------------------------------------------------------

// IDI_APPLICATION without an instance; with the program's instance, its icon
// resource of that number (MAKEINTRESOURCEA), one handle for each number.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
// A null cursor hides the system cursor over the program's windows. Returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// ---- keyboard -------------------------------------------------------------------------

// 256 bytes by virtual-key code: bit 7 while the key is down, bit 0 toggled by each press.
BOOL GetKeyboardState(BYTE* state);
// The character of a key by its scan code (or its virtual-key code when the
// scan code is 0) under the shift, caps-lock and control states of `state`.
// Returns 1 and the character, or 0.
int ToAscii(UINT virtualKey, UINT scanCode, const BYTE* state, WORD* character, UINT flags);
// MAPVK_VK_TO_VSC: virtual key to scan code (left-hand one for the generic
// keys); MAPVK_VSC_TO_VK: scan code to a virtual key that does not tell left
// from right. 0 when there is none. Scan codes are DirectInput key codes.
UINT MapVirtualKeyA(UINT code, UINT mapType);

// ---- seams of the stand-in --------------------------------------------------------------

// The characters a key gives, by scan code: without shift and with shift
// (0 for none; bytes of the program's code page). The default is the US layout;
// a real display puts its own layout's unshifted characters in.
void OsSetKeyCharacters(UINT scanCode, BYTE normal, BYTE shifted);
// The virtual-key code of a scan code, keeping left and right apart (0 for none).
UINT OsScanCodeToVirtualKey(UINT scanCode);
// Whether the application is in the foreground (one of its windows is active).
bool OsIsApplicationActive();
// The program's first top-level window (null for none).
HWND OsMainWindow();
// Tests: destroys every window and class, empties the queue, clears the
// keyboard state, the cursor and the activation.
void OsResetUser();

// ---- keyboard layout ---------------------------------------------------------------------

using HKL = struct HKL__*;
// The input language of the keyboard: the language id in the low 16 bits (0x040c
// French, 0x0409 English of the United States...), the same id in the high 16.
// It follows the host's language (LC_ALL, LC_MESSAGES, LANG) unless a test set one.
HKL GetKeyboardLayout(DWORD threadId);
// Tests: the language id to report; 0 goes back to the host's.
void OsSetKeyboardLanguage(WORD languageId);
