/*
 * Puts the current frame of a movie on a target surface and keeps the plain state that movie
 * classes share. Present paints the borders, locks the target, clips the frame to the room right
 * of and below the rectangle's corner, and then takes one of two paths. In scale mode 0 the
 * converter writes straight into the target; otherwise it fills the conversion surface, from which
 * a scaler enlarges into the target. The converter is a parameter, so a movie with another frame
 * format can reuse all the rest. The number of green bits tells the pixel layouts apart
 * throughout.
 */
#include "video/Movie.h"

#include "core/Core.h"
#include "gfx2d/ImageConvert.h"
#include "gfx2d/PixelRoutines.h"
#include "pixel/Fill.h"

#include <algorithm>

namespace {

using Scaler = void (*)(const void* src, void* dst, uint32_t rows, int32_t pitch);

// The scalers that take a 640-wide source in the target's own layout.
Scaler ScalerFor(int32_t mode, uint32_t greenBits)
{
    // Five green bits mean 555, six mean 565 and eight mean 32-bit pixels. Any other count, like
    // any other mode, gives null, and Present then draws no scaled frame.
    if (mode == 800)
        return greenBits == 5 ? MmxScale640To800_555 : greenBits == 6 ? MmxScale640To800_565To565
            : greenBits == 8                                          ? MmxScale640To800_32To32
                                                                      : nullptr;
    if (mode == 1024)
        return greenBits == 5 ? MmxScale640To1024_555 : greenBits == 6 ? MmxScale640To1024_565
            : greenBits == 8                                           ? MmxScale640To1024_32
                                                                       : nullptr;
    return nullptr;
}

// The frame surface's 32-bit pixels into the target's layout.
void ConvertFrame32(
    CMovie* movie, uint8_t* destination, int32_t pitch, uint32_t greenBits, uint32_t width, uint32_t height)
{
    CPixelBuffer* frame = movie->GetFrameSurface();
    auto convert = greenBits == 5 ? ConvertImage32To555Dither
        : greenBits == 6          ? ConvertImage32To565Dither
        : greenBits == 8          ? ConvertImage32To32
                                  : nullptr;
    if (!convert || !frame || !frame->m_data)
        return;
    // Pitches are in pixels, so byte offsets need the pixel size: row 2 at pitch 800 with 2 bytes
    // a pixel starts at byte 3200.
    uint32_t bytes = greenBits == 8 ? 4 : 2;
    // The converter is given no source stride, so one call for the whole image works only when the
    // rows taken are full and lie end to end. A 640-wide frame clipped to 500 pixels has to go row
    // by row.
    if (width == frame->m_width && frame->m_pitch == int32_t(frame->m_width)) {
        convert(frame->m_data, destination, width, height, pitch);
        return;
    }
    // A frame wider than the room left in the target: row by row, at the frame's own stride.
    for (uint32_t y = 0; y < height; ++y)
        convert(frame->Row(y), destination + ptrdiff_t(y) * pitch * bytes, width, 1, pitch);
}

} // namespace

CMovie::CMovie()
{
    ResetMovie();
}

CMovie::~CMovie() = default;

void CMovie::ResetMovie()
{
    // The conversion surface is left alone, but the scale mode goes back to 0, so SetScaleMode has
    // to come after a reset.
    std::fill(std::begin(m_texture), std::end(m_texture), 0.0f);
    m_flags = 0;
    m_rate = 0.0f;
    m_volume = 1.0f;
    m_open = false;
    m_frameCount = 0;
    m_currentFrame = 0;
    m_state = MOVIE_STOPPED;
    m_scaleMode = 0;
}

uint32_t CMovie::PowerOfTwoAbove(int32_t n)
{
    uint32_t p = 1;
    // The 64-bit comparison keeps a negative n from turning into a huge unsigned one. 640 gives
    // 1024, 512 stays 512, and the upper bound stops the shift before the bit falls out and leaves
    // 0.
    while (int64_t(p) < int64_t(n) && p < 0x80000000u)
        p <<= 1;
    return p;
}

void CMovie::PresentFrame(CPixelBuffer* target, const CScreenRect& rect, bool fillBorders)
{
    Present(target, rect, fillBorders, ConvertFrame32);
}

void CMovie::Present(CPixelBuffer* target, const CScreenRect& rect, bool fillBorders, FrameConverter convert)
{
    CPixelBuffer* frame = GetFrameSurface();
    if (!target || !frame)
        return;
    CCore* core = CCore::Existing();
    // Borders cover the display when there is a core, else the target. The minus one gives the
    // last column, as rectangles are inclusive.
    int32_t lastColumn = int32_t(core ? core->GetDisplayWidth() : target->m_width) - 1;
    int32_t lastRow = int32_t(core ? core->GetDisplayHeight() : target->m_height) - 1;
    // Borders come before the frame, so that frame pixels win wherever the two meet.
    if (fillBorders) {
        const CColor black = CColor::FromValue(0xFF000000);
        if (rect.top > 0)
            FillRect(*target, CScreenRect(0, 0, lastColumn, rect.top), black);
        if (rect.bottom < lastRow)
            FillRect(*target, CScreenRect(0, rect.bottom, lastColumn, lastRow), black);
        if (rect.left > 0)
            FillRect(*target, CScreenRect(0, rect.top, rect.left, rect.bottom), black);
        if (rect.right < lastColumn)
            FillRect(*target, CScreenRect(rect.right, rect.top, lastColumn, rect.bottom), black);
    }
    target->LockWithFlags(PB_LOCK_WRITE, 0);
    // Nothing is drawn outside the target.
    if (target->m_data && rect.left >= 0 && rect.top >= 0 && uint32_t(rect.left) < target->m_width
        && uint32_t(rect.top) < target->m_height) {
        // The tests above refuse negative corners before the casts, which would make them huge,
        // and leave at least one free column and row for the subtractions below.
        uint8_t* destination = target->PixelAt(uint32_t(rect.left), uint32_t(rect.top));
        uint32_t greenBits = CountMaskBits(target->m_format.gMask);
        uint32_t roomX = target->m_width - uint32_t(rect.left);
        uint32_t roomY = target->m_height - uint32_t(rect.top);
        // A negative size counts as 0. With a target 800 wide and left at 300, 500 columns are
        // free and a 640-wide frame is cut to 500.
        uint32_t width = std::min<uint32_t>(uint32_t(std::max(0, GetWidth())), roomX);
        uint32_t height = std::min<uint32_t>(uint32_t(std::max(0, GetHeight())), roomY);
        Scaler scale = ScalerFor(m_scaleMode, greenBits);
        // A scale mode has strict needs: a scaler for the layout, a conversion surface 640 wide
        // without row padding and with the target's green bits, and room for the full enlarged
        // width. If one is missing no frame is drawn, only the borders.
        if (m_scaleMode == 0) {
            convert(this, destination, target->m_pitch, greenBits, width, height);
        } else if (scale && m_conversion.m_data && m_conversion.m_width == 640
            && m_conversion.m_pitch == 640 && CountMaskBits(m_conversion.m_format.gMask) == greenBits
            && roomX >= uint32_t(m_scaleMode)) {
            // The frame in the target's layout in the conversion surface, then enlarged.
            m_conversion.LockWithFlags(PB_LOCK_WRITE, 0);
            // Bounded by the surface's own height, so the converter cannot write below its last
            // row.
            uint32_t frameRows = std::min<uint32_t>(uint32_t(std::max(0, GetHeight())), m_conversion.m_height);
            convert(this, m_conversion.m_data, m_conversion.m_pitch, greenBits, 640, frameRows);
            // The enlarged rows (5 for 4 to 800, 8 for 5 to 1024) stay inside the target.
            uint32_t fit = m_scaleMode == 800 ? roomY * 4 / 5 : roomY * 5 / 8;
            // These are source rows, not target rows. In mode 800 with 450 rows free, fit is 360,
            // which enlarges to 450; in mode 1024 with 768 free it is 480, which enlarges to 768.
            uint32_t rows = std::min({ frameRows, target->m_height, fit });
            scale(m_conversion.m_data, destination, rows, target->m_pitch);
            m_conversion.m_flags &= PB_KEEP_ON_UNLOCK;
            m_conversion.Unlock();
        }
    }
    // Reached even when nothing was drawn, so that the lock taken above is given back on each
    // path.
    target->m_flags &= PB_KEEP_ON_UNLOCK;
    target->Unlock();
}
