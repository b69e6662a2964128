// CMovie: the engine's movie, as the video item sees it: a frame surface, a
// frame rate, a volume, a play state, and the presentation of the current
// frame into a rectangle of the screen (enlarged from 640 to 800 or 1024
// pixels wide in the scale modes). CZarMovie (video/ZarMovie.h) plays ZAR
// files. Failures to open a movie are exceptions of the engine.
#pragma once

#include "pixel/PixelBuffer.h"
#include "pixel/SoftBlit.h"
#include "platform/Exception.h"

#include <cstdint>

// Opening failures throw Morvane::CZarMovieException (platform/Exception.h).

// Play states.
enum : int32_t {
    MOVIE_PAUSED = 0,
    MOVIE_STOPPED = 1,
    MOVIE_PLAYING = 2,
};

class CMovie {
public:
    CMovie();
    virtual ~CMovie();
    CMovie(const CMovie&) = delete;
    CMovie& operator=(const CMovie&) = delete;

    virtual uint32_t GetFlags() = 0;
    virtual uint32_t AddFlags(uint32_t bits) = 0;
    virtual void SoundTrack(int32_t track) = 0;
    virtual int32_t GetSoundTrack() = 0;
    virtual float GetVolume() = 0;
    virtual bool SetVolume(float volume) = 0;
    virtual int32_t GetFrameCount() = 0;
    virtual int32_t GetCurrentFrame() = 0;
    // Seconds.
    virtual float GetTime() = 0;
    virtual float GetDuration() = 0;
    virtual float GetRate() = 0;
    virtual int32_t GetHeight() = 0;
    virtual int32_t GetWidth() = 0;
    virtual CPixelBuffer* GetFrameSurface() = 0;
    // Copies the texture window (left, top, right, bottom) into `out` and returns it.
    virtual float* GetTextureRect(float* out) = 0;
    virtual void Open(const char* path) = 0;
    virtual void Close() = 0;
    virtual void Play() = 0;
    virtual void Pause(bool pause) = 0;
    virtual int32_t GetState() = 0;
    virtual void Stop() = 0;
    // Draws the current frame into `target` at `rect` (screen pixels,
    // inclusive); with `fillBorders` the screen around it is painted black.
    virtual void PresentFrame(CPixelBuffer* target, const CScreenRect& rect, bool fillBorders);
    // Waits on the main thread for the next decoded frame.
    virtual void WaitFrame() = 0;
    virtual void Reserved(int32_t) { }

    // Scale mode: 0, or the screen width (800, 1024) the 640-wide frame is
    // enlarged to; the conversion surface then holds the frame in the screen's
    // layout on its way to the scaler.
    void SetScaleMode(int32_t mode) { m_scaleMode = mode; }
    int32_t GetScaleMode() const { return m_scaleMode; }
    CMemorySurface& GetConversionSurface() { return m_conversion; }

    // The smallest power of two not below n (1 for n <= 1).
    static uint32_t PowerOfTwoAbove(int32_t n);

protected:
    // The presentation's frame: black borders, the target locked, the frame
    // put at (left, top) by `convert` (destination, its pitch in pixels, the
    // green bits of its layout, width and height clipped to the target), or
    // through the conversion surface and the scaler in a scale mode.
    using FrameConverter = void (*)(CMovie* movie, uint8_t* destination, int32_t pitch, uint32_t greenBits,
        uint32_t width, uint32_t height);
    void Present(CPixelBuffer* target, const CScreenRect& rect, bool fillBorders, FrameConverter convert);
    // The state every constructor and Close leave.
    void ResetMovie();

    CMemorySurface m_conversion;
    float m_texture[4] = {};
    uint32_t m_flags = 0;
    float m_rate = 0.0f;
    float m_volume = 1.0f;
    bool m_open = false;
    int32_t m_frameCount = 0;
    int32_t m_currentFrame = 0;
    int32_t m_state = MOVIE_STOPPED;
    int32_t m_scaleMode = 0;
};
