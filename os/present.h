// Presentation: the image on the primary surface shown in the program's
// window, scaled to it (headless: for capture only). Every presented
// frame is counted; it can be written as a PNG file, and a number of frames
// can end the program (a quit message, as Windows would deliver it). A
// window's repaint (OsRepainting) shows the picture again and is no frame.
#pragma once

#include "os/wintypes.h"

#include <cstdint>
#include <string>
#include <vector>

// An image in memory: 8 (with a palette), 16, 24 or 32 bits per pixel with
// channel masks; pitch in bytes.
struct OsImage {
    const void* pixels;
    int width;
    int height;
    int pitch;
    int bitsPerPixel;
    uint32_t redMask;
    uint32_t greenMask;
    uint32_t blueMask;
    const uint32_t* palette; // 256 x8r8g8b8 entries for 8 bits per pixel, or null (grey)
};

// Presents the rectangle `source` of `image` (null: all of it, else clipped to
// it) in `window`.
void OsPresent(HWND window, const OsImage& image, const RECT* source);

// While `on`, a change of the primary only repaints the window (the display
// lost what it showed, WM_PAINT): it is shown, but is no presented frame, so it
// is neither counted, captured nor paced and does not step the replay clock.
// A headless run has no display to lose its picture: so a window run presents
// the frames of a headless run on the same input.
void OsRepainting(bool on);

// After `frames` presented frames the program is sent the quit message (0: never).
void OsSetPresentLimit(unsigned frames);
// Each presented frame comes at least `milliseconds` after the one before (0: at
// once). A window's frames wait for the display's refresh; a headless run has
// none, and without a pace its game time would pass in fewer frames the faster
// the machine.
void OsSetPresentPace(unsigned milliseconds);
// Each presented frame is written into `folder` as "frame-00001.png",
// "frame-00002.png"... (empty: no capture). A frame that cannot be written (a
// full disc, the folder removed during the run) is said once on the standard
// error stream and to the failure hook, and the capture goes on with the next
// frame; OsCaptureFailed then stays true, so that the program can end with a
// failure.
void OsSetCaptureFolder(const std::string& folder);
// Only the presented frames of these numbers (counted from 1, as the files are
// named) are captured; empty: every frame.
void OsSetCaptureFrames(std::vector<unsigned> frames);
bool OsCaptureFailed();
// Every hundredth presented frame appends "<frames> <resident memory in kB>" to
// the file (empty: none), for soak runs that watch the memory frame by frame.
void OsSetMemoryLog(const std::string& file);
// Hears the first frame that cannot be written (its file, and why); null: none.
void OsSetCaptureFailureHook(void (*hook)(const char* file, const char* why));
unsigned OsPresentedFrames();
// Whether each presented frame is kept for OsLastFrame (tests; off by default,
// so that a frame is copied once, by the window's upload, and not again).
void OsKeepLastFrame(bool keep);
// The last presented frame as x8r8g8b8 pixels, while frames are kept or
// captured; null otherwise.
const uint32_t* OsLastFrame(int* width, int* height);
// Tests: no limit, no pace, no capture, no kept frame, no frames.
void OsResetPresent();

// Shows the primary surface of the DirectDraw stand-in each time it changes:
// the client area of the window its clipper names (a windowed display), else
// all of it in the program's window (full screen). Installed when a window is made.
void OsInstallPresenter();

// The 8-bit value of a channel of a pixel: its top bits brought to bit 7, the
// high bits repeated below so that full scale stays full scale.
uint32_t OsChannel8(uint32_t pixel, uint32_t mask);

// Converts one image into x8r8g8b8 pixels (pitch = width).
void OsConvertToXrgb(const OsImage& image, const RECT& source, uint32_t* out);
