// The display's mode outside DirectDraw's exclusive mode: ChangeDisplaySettingsA
// over the DirectDraw stand-in's desktop mode, which GetSystemMetrics and
// DirectDraw's GetDisplayMode report.
#pragma once

#include "os/wintypes.h"

constexpr DWORD DM_BITSPERPEL = 0x40000;
constexpr DWORD DM_PELSWIDTH = 0x80000;
constexpr DWORD DM_PELSHEIGHT = 0x100000;

constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
constexpr LONG DISP_CHANGE_FAILED = -1;
constexpr LONG DISP_CHANGE_BADMODE = -2;
constexpr LONG DISP_CHANGE_BADFLAGS = -4;

// The display-mode record, also the printer's settings record (os/print.h);
// the record keeps its size (148 bytes) in dmSize.
struct DEVMODEA {
    BYTE dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    short dmOrientation;
    short dmPaperSize;
    short dmPaperLength;
    short dmPaperWidth;
    short dmScale;
    short dmCopies;
    short dmDefaultSource;
    short dmPrintQuality;
    short dmColor;
    short dmDuplex;
    short dmYResolution;
    short dmTTOption;
    short dmCollate;
    BYTE dmFormName[32];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmColourFields[6];
};
static_assert(sizeof(DEVMODEA) == 148);

// Switches to the width, height and depth that dmFields names (the others
// kept) when the display offers that mode, else DISP_CHANGE_BADMODE; null goes
// back to the mode the program started with. Flags: 0 only (the change is not
// stored).
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags);
