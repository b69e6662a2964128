// GDI drawing of formatted text and of solid rectangles, on any device context
// of the stand-ins (a window's canvas, a surface, a memory context with a
// bitmap, a printer's page: os/print.h). The text goes through the GDI text
// stand-in (os/gdi_text.h): its fonts measure and draw.
#pragma once

#include "os/gdi_dc.h"
#include "os/gdi_text.h"
#include "os/wintypes.h"

constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_EXPANDTABS = 0x0040;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_EXTERNALLEADING = 0x0200;
constexpr UINT DT_CALCRECT = 0x0400;

// Formatted text in a rectangle with the selected font: lines end at line
// breaks (not with DT_SINGLELINE) and, with DT_WORDBREAK, before a word that
// would pass the right edge (a word wider than the rectangle stands alone on
// its line); blanks at a wrapped line's end are not measured. Lines are one
// cell (tmHeight) apart, plus the external leading with DT_EXTERNALLEADING;
// DT_VCENTER and DT_BOTTOM place a single line. With DT_CALCRECT nothing is
// drawn: the rectangle's right becomes its left plus the widest line and its
// bottom its top plus the lines' height. Returns the lines' height, 0 on
// failure. A count of -1 takes the text up to its terminator.
int DrawTextA(HDC dc, LPCSTR text, int count, RECT* rect, UINT format);

// Solid brushes, and the rectangles they fill or frame (one pixel wide, inside
// the rectangle). DeleteObject deletes a brush.
using HBRUSH = struct HBRUSH__*;
HBRUSH CreateSolidBrush(COLORREF colour);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
// For gdi_text's DeleteObject: true when `object` is a brush, with the call's result in *result.
bool OsDeleteBrush(HGDIOBJ object, BOOL* result);
