#include "os/present.h"

#include "os/bytes.h"
#include "os/dxstandin.h"
#include "os/png_capture.h"
#include "os/print.h"
#include "os/threads.h"
#include "os/user.h"
#include "os/window.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct PresentState {
    unsigned limit = 0;
    unsigned frames = 0;
    std::string folder;
    // The frames captured (sorted); empty: all of them.
    std::vector<unsigned> only;
    bool keep = false;
    // The last frame in x8r8g8b8, converted as it is presented while a capture
    // is on or the frame is kept; the window uploads the presented rectangle
    // straight from the caller's pixels, so a frame is copied once.
    std::vector<uint32_t> xrgb;
    int width = 0;
    int height = 0;
    bool captureFailed = false;
    std::string memoryLog;
    void (*failureHook)(const char* file, const char* why) = nullptr;
    // The least time between two presented frames, and when the last one went out.
    std::chrono::milliseconds pace { 0 };
    std::chrono::steady_clock::time_point lastPresent {};
    bool repainting = false;
};

PresentState& State()
{
    static auto* state = new PresentState;
    return *state;
}

// The resident memory (from /proc/self/statm) after `frames` frames, appended to the file.
void NoteMemory(const std::string& file, unsigned frames)
{
    long pages = 0, resident = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    const bool read = statm && fscanf(statm, "%ld %ld", &pages, &resident) == 2;
    if (statm)
        fclose(statm);
    if (!read)
        return;
    if (FILE* out = fopen(file.c_str(), "a")) {
        fprintf(out, "%u %ld\n", frames, resident * (sysconf(_SC_PAGESIZE) / 1024));
        fclose(out);
    }
}

} // namespace

uint32_t OsChannel8(uint32_t pixel, uint32_t mask)
{
    if (mask == 0)
        return 0;
    int shift = __builtin_ctz(mask);
    int bits = 32 - __builtin_clz(mask) - shift;
    uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8)
        return v >> (bits - 8);
    uint32_t out = 0;
    for (int filled = 0; filled < 8; filled += bits)
        out |= (v << (8 - bits)) >> filled;
    return out & 0xFF;
}

namespace {

// One channel's field read as an index of at most 8 bits (the field's top bits)
// and a table of what OsChannel8 gives for each index.
struct ChannelTable {
    int shift = 0;
    uint32_t mask = 0;
    uint8_t value[256] {};
};

void MakeChannelTable(uint32_t mask, ChannelTable& table)
{
    table.mask = mask;
    if (mask == 0)
        return;
    const int low = __builtin_ctz(mask);
    const int bits = 32 - __builtin_clz(mask) - low;
    const int dropped = bits > 8 ? bits - 8 : 0;
    table.shift = low + dropped;
    const int kept = bits - dropped;
    for (uint32_t v = 0; v < (1u << kept); ++v)
        table.value[v] = static_cast<uint8_t>(OsChannel8(v << table.shift, mask));
}

inline uint32_t ChannelOf(const ChannelTable& table, uint32_t pixel)
{
    return table.value[(pixel & table.mask) >> table.shift];
}

} // namespace

void OsConvertToXrgb(const OsImage& image, const RECT& source, uint32_t* out)
{
    const int bytes = image.bitsPerPixel / 8;
    const bool xrgb = image.bitsPerPixel == 32 && image.redMask == 0xFF0000u && image.greenMask == 0xFF00u
        && image.blueMask == 0xFFu;
    ChannelTable red, green, blue;
    if (image.bitsPerPixel != 8 && !xrgb) {
        MakeChannelTable(image.redMask, red);
        MakeChannelTable(image.greenMask, green);
        MakeChannelTable(image.blueMask, blue);
    }
    for (LONG y = source.top; y < source.bottom; ++y) {
        const uint8_t* row
            = static_cast<const uint8_t*>(image.pixels) + static_cast<ptrdiff_t>(y) * image.pitch;
        if (xrgb) {
            const uint8_t* in = row + static_cast<ptrdiff_t>(source.left) * 4;
            for (LONG x = source.left; x < source.right; ++x, in += 4)
                *out++ = LoadLe32(in) & 0xFFFFFFu;
            continue;
        }
        for (LONG x = source.left; x < source.right; ++x) {
            uint32_t pixel = LoadLeN(row + static_cast<ptrdiff_t>(x) * bytes, bytes);
            uint32_t colour;
            if (image.bitsPerPixel == 8)
                colour = image.palette ? image.palette[pixel & 0xFF] & 0xFFFFFF : pixel * 0x010101u;
            else
                colour = (ChannelOf(red, pixel) << 16) | (ChannelOf(green, pixel) << 8) | ChannelOf(blue, pixel);
            *out++ = colour;
        }
    }
}

void OsPresent(HWND window, const OsImage& image, const RECT* source)
{
    if (!image.pixels || image.width <= 0 || image.height <= 0)
        return;
    if (image.bitsPerPixel != 8 && image.bitsPerPixel != 16 && image.bitsPerPixel != 24
        && image.bitsPerPixel != 32)
        return;
    RECT r { 0, 0, image.width, image.height };
    if (source) {
        r.left = std::max<LONG>(source->left, 0);
        r.top = std::max<LONG>(source->top, 0);
        r.right = std::min<LONG>(source->right, image.width);
        r.bottom = std::min<LONG>(source->bottom, image.height);
    }
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    PresentState& s = State();
    s.width = r.right - r.left;
    s.height = r.bottom - r.top;
    const OsImage shown { static_cast<const uint8_t*>(image.pixels) + ptrdiff_t(r.top) * image.pitch
            + ptrdiff_t(r.left) * (image.bitsPerPixel / 8),
        s.width, s.height, image.pitch, image.bitsPerPixel, image.redMask, image.greenMask, image.blueMask,
        image.palette };
    if (s.repainting) {
        OsWindowShowImage(window, shown);
        return;
    }
    if (s.pace.count() > 0 && !OsReplayClockOn()) {
        // No display refresh to wait for: the frame waits out the pace itself
        // (on the replay clock a frame's time is its step, with nothing to wait for).
        const auto due = s.lastPresent + s.pace;
        if (std::chrono::steady_clock::now() < due)
            std::this_thread::sleep_until(due);
        s.lastPresent = std::chrono::steady_clock::now();
    }
    OsWindowShowImage(window, shown);
    ++s.frames;
    const bool captured
        = !s.folder.empty() && (s.only.empty() || std::binary_search(s.only.begin(), s.only.end(), s.frames));
    if (s.keep || captured) {
        s.xrgb.resize(size_t(s.width) * size_t(s.height));
        OsConvertToXrgb(shown, RECT { 0, 0, s.width, s.height }, s.xrgb.data());
    } else {
        s.xrgb.clear();
    }
    if (captured) {
        char name[32];
        snprintf(name, sizeof name, "frame-%05u.png", s.frames);
        const std::string file = s.folder + "/" + name;
        errno = 0;
        if (!OsWritePng(file, s.xrgb.data(), s.width, s.height, s.width) && !s.captureFailed) {
            s.captureFailed = true;
            const char* why = errno ? strerror(errno) : "write error";
            fprintf(stderr, "morvane: cannot write the captured frame %s: %s (said once; the run will end "
                "with a failure)\n", file.c_str(), why);
            if (s.failureHook)
                s.failureHook(file.c_str(), why);
        }
    }
    if (!s.memoryLog.empty() && s.frames % 100 == 0)
        NoteMemory(s.memoryLog, s.frames);
    OsStepReplayClock();
    if (s.limit && s.frames == s.limit)
        PostQuitMessage(0);
}

void OsRepainting(bool on)
{
    State().repainting = on;
}

void OsSetPresentLimit(unsigned frames)
{
    State().limit = frames;
}

void OsSetPresentPace(unsigned milliseconds)
{
    State().pace = std::chrono::milliseconds(milliseconds);
}

void OsSetCaptureFolder(const std::string& folder)
{
    State().folder = folder;
}

void OsSetCaptureFrames(std::vector<unsigned> frames)
{
    std::sort(frames.begin(), frames.end());
    State().only = std::move(frames);
}

void OsSetMemoryLog(const std::string& file)
{
    State().memoryLog = file;
}

bool OsCaptureFailed()
{
    return State().captureFailed;
}

void OsSetCaptureFailureHook(void (*hook)(const char* file, const char* why))
{
    State().failureHook = hook;
}

void OsKeepLastFrame(bool keep)
{
    State().keep = keep;
}

unsigned OsPresentedFrames()
{
    return State().frames;
}

const uint32_t* OsLastFrame(int* width, int* height)
{
    PresentState& s = State();
    if (width)
        *width = s.width;
    if (height)
        *height = s.height;
    return s.xrgb.empty() ? nullptr : s.xrgb.data();
}

void OsResetPresent()
{
    PresentState& s = State();
    s.limit = 0;
    s.frames = 0;
    s.pace = std::chrono::milliseconds(0);
    s.folder.clear();
    s.only.clear();
    s.keep = false;
    s.xrgb.clear();
    s.width = s.height = 0;
    s.captureFailed = false;
    s.failureHook = nullptr;
    s.memoryLog.clear();
    s.repainting = false;
}

namespace {
// What presenting the primary shows: its window, the image and the part of it
// (null: all of it). The palette receives an 8-bit primary's colours.
bool PrimaryImage(IDirectDrawSurface4* primary, HWND& window, OsImage& image, RECT& region, bool& part,
    uint32_t (&palette)[256])
{
    if (!primary || primary->IsLocked())
        return false;
    part = false;
    // The clipper's window read as it stands, as the screen does: not through the
    // program's calls, whose failure would change nothing of what the screen shows.
    window = primary->ClipperWindow();
    if (window) {
        RECT client {};
        GetClientRect(window, &client);
        POINT topLeft { 0, 0 };
        ClientToScreen(window, &topLeft);
        region = RECT { topLeft.x, topLeft.y, topLeft.x + client.right, topLeft.y + client.bottom };
        part = true;
    } else {
        window = OsMainWindow();
    }
    if (!window)
        return false;
    const DDPIXELFORMAT& format = primary->Format();
    bool paletted = format.dwRGBBitCount == 8;
    if (paletted) {
        if (const IDirectDrawPalette* attached = primary->AttachedPalette()) {
            const std::vector<PALETTEENTRY>& entries = attached->Entries();
            for (size_t i = 0; i < 256; ++i) {
                const PALETTEENTRY e = i < entries.size() ? entries[i] : PALETTEENTRY {};
                palette[i] = (uint32_t(e.peRed) << 16) | (uint32_t(e.peGreen) << 8) | e.peBlue;
            }
        } else {
            paletted = false;
        }
    }
    image = OsImage { primary->Pixels(), static_cast<int>(primary->Width()), static_cast<int>(primary->Height()),
        primary->Pitch(), static_cast<int>(format.dwRGBBitCount), format.dwRBitMask, format.dwGBitMask,
        format.dwBBitMask, paletted ? palette : nullptr };
    return true;
}

void PresentPrimary(IDirectDrawSurface4* primary)
{
    HWND window = nullptr;
    OsImage image {};
    RECT region {};
    bool part = false;
    uint32_t palette[256] = {};
    if (PrimaryImage(primary, window, image, region, part, palette))
        OsPresent(window, image, part ? &region : nullptr);
}
} // namespace

void OsInstallPresenter()
{
    dxstandin::GetMachine().present = PresentPrimary;
}

bool OsReadPresentedFrame(HWND window, std::vector<uint32_t>& pixels, int& width, int& height)
{
    if (!window)
        return false;
    // The primary holds what was presented last (a change of it is presented at once).
    for (IDirectDrawSurface4* surface : dxstandin::detail::LiveSurfaceSet()) {
        if (!(surface->Caps() & DDSCAPS_PRIMARYSURFACE))
            continue;
        HWND shown = nullptr;
        OsImage image {};
        RECT region {};
        bool part = false;
        uint32_t palette[256] = {};
        if (!PrimaryImage(surface, shown, image, region, part, palette) || shown != window)
            continue;
        RECT r { 0, 0, image.width, image.height };
        if (part) {
            r.left = std::max<LONG>(region.left, 0);
            r.top = std::max<LONG>(region.top, 0);
            r.right = std::min<LONG>(region.right, image.width);
            r.bottom = std::min<LONG>(region.bottom, image.height);
        }
        if (r.right <= r.left || r.bottom <= r.top || !image.pixels)
            return false;
        width = r.right - r.left;
        height = r.bottom - r.top;
        pixels.resize(size_t(width) * size_t(height));
        OsConvertToXrgb(image, r, pixels.data());
        return true;
    }
    return false;
}
