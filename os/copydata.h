// Copy-data messages between the programs of one user, and the top-level
// windows of those programs.
//
// Every program with top-level windows publishes them in a runtime folder of
// the user ($XDG_RUNTIME_DIR/morvane, else a 0700 folder of its own under the
// temporary folder; OsSetCopyDataFolder for tests): one small file per window
// holding its title, and one Unix-domain socket per program. A window of
// another program has a handle of its own form (the program's id and the
// window's handle there); such a handle can be passed around in messages and
// sent to. WM_COPYDATA sent to it travels with its byte count over the socket;
// the receiver hands it to the window procedure when it pumps its messages or
// while it waits in its own SendMessageA, so two programs answering each other
// from their handlers cannot deadlock. Only peers of the same user are served.
#pragma once

#include "os/user.h"

constexpr UINT WM_COPYDATA = 0x004A;

struct COPYDATASTRUCT {
    uintptr_t dwData;
    DWORD cbData;
    LPVOID lpData;
};

constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDNEXT = 2;

// Top-level windows of every program of the user: this program's first, then
// the others'. Null class and title match any window; a title is matched whole.
HWND FindWindowA(LPCSTR className, LPCSTR windowName);
HWND GetWindow(HWND window, UINT command);

// ---- seams of the stand-in ---------------------------------------------------------

// The handle by which other programs reach one of this program's windows
// (itself for a handle that is already another program's).
HWND OsGlobalWindowHandle(HWND window);
bool OsIsRemoteWindow(HWND window);

// Called by the window calls: a top-level window appears, changes its title, goes.
void OsCopyDataPublish(HWND window, const char* title);
void OsCopyDataWithdraw(HWND window);
// Serves the copy-data messages waiting for this program (the message pump calls it).
void OsCopyDataServe();
// For the remote forms of the window calls.
LRESULT OsCopyDataSend(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int OsCopyDataWindowText(HWND window, LPSTR text, int size);
bool OsCopyDataIsWindow(HWND window);

// This program's top-level windows, oldest first (at most `max`); answers the count.
int OsTopLevelWindows(HWND* out, int max);

// Tests: the folder (null: the user's runtime folder). Withdraws and republishes
// this program's windows there.
void OsSetCopyDataFolder(const char* folder);
