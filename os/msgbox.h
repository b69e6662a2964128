// Message boxes. There is nobody to click: every box is written as one line to
// the message-box sink (standard error unless the program sets another) and
// answered at once, with the configured answer or, by default, Cancel for a
// box that has it and OK for the others. Tests script the answers with a handler.
#pragma once

#include "os/wintypes.h"

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_RETRYCANCEL 0x00000005u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_TYPEMASK 0x0000000Fu
#define MB_SETFOREGROUND 0x00010000u

#define IDOK 1
#define IDCANCEL 2
#define IDRETRY 4

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Answers every box when set (null restores the default answer).
using MessageBoxHandler = int (*)(const char* text, const char* caption, UINT type, void* context);
void SetMessageBoxHandler(MessageBoxHandler handler, void* context);

// The answer given without a handler; 0 gives the unattended answer.
void SetMessageBoxAnswer(int answer);

// Where the line of each box goes; null restores standard error.
using MessageBoxSink = void (*)(const char* line);
void SetMessageBoxSink(MessageBoxSink sink);
