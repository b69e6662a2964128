// A movie of the test's own for the video items: it records what the item asks
// of it, its frame is one colour, and the test ends it (End) or makes its opening
// fail (ThrowOnOpen). The last one made is Last(); MakeFakeMovie is the factory
// the video items take (CVideoItem::SetMovieFactory).
#pragma once

#include "pixel/PixelBuffer.h"
#include "platform/Exception.h"
#include "video/Movie.h"

#include <string>
#include <vector>

namespace kit {

// Playback does not run by itself: the state changes only through Play, Stop and End, and the time
// reported is whatever the test puts in `time`.
class FakeMovie : public CMovie {
public:
    // Returns a reference to a function-local static, as do the three settings below, so a test
    // can assign through it. The settings outlive the movie: a test that changes one must put it
    // back for the next.
    static FakeMovie*& Last()
    {
        static FakeMovie* last = nullptr;
        return last;
    }
    static int& Width()
    {
        static int width = 320;
        return width;
    }
    static int& Height()
    {
        static int height = 240;
        return height;
    }
    static bool& ThrowOnOpen()
    {
        static bool fail = false;
        return fail;
    }

    FakeMovie() { Last() = this; }
    ~FakeMovie() override
    {
        // A newer movie may have taken the place already: destroying the older one must not clear
        // it.
        if (Last() == this)
            Last() = nullptr;
    }
    uint32_t GetFlags() override { return m_flags; }
    // Returns the bits passed in, not the accumulated flags.
    uint32_t AddFlags(uint32_t bits) override { return m_flags |= bits, bits; }
    void SoundTrack(int32_t) override { }
    int32_t GetSoundTrack() override { return 1; }
    float GetVolume() override { return m_volume; }
    bool SetVolume(float v) override { return m_volume = v, true; }
    int32_t GetFrameCount() override { return m_frameCount; }
    int32_t GetCurrentFrame() override { return m_currentFrame; }
    float GetTime() override { return time; }
    float GetDuration() override { return 0; }
    float GetRate() override { return 15.0f; }
    // Size and frame surface are empty until Open has succeeded; the size is then read from the
    // shared setting, so set it before opening.
    int32_t GetHeight() override { return m_open ? Height() : 0; }
    int32_t GetWidth() override { return m_open ? Width() : 0; }
    CPixelBuffer* GetFrameSurface() override { return m_open ? &frame : nullptr; }
    float* GetTextureRect(float* out) override { return out; }
    void Open(const char* path) override
    {
        // Recorded before the throw, so a test can see which path was tried even when opening
        // fails; the movie then stays unopened.
        opened = path;
        if (ThrowOnOpen())
            throw Morvane::CZarMovieException("CZarMovie::Open : error opening Zar file");
        m_open = true;
        m_frameCount = 30;
        frame.Create(uint32_t(Width()), uint32_t(Height()), PixelFormatFromId(PFID_A8R8G8B8), 0, 1);
        // The format has four bytes a pixel, so each row is filled as 32-bit words: opaque, red
        // 0x20, green 0xC0, blue 0x40.
        for (uint32_t y = 0; y < frame.m_height; ++y)
            for (uint32_t x = 0; x < frame.m_width; ++x)
                reinterpret_cast<uint32_t*>(frame.Row(y))[x] = 0xFF20C040;
    }
    void Close() override { }
    void Play() override
    {
        ++plays;
        m_state = MOVIE_PLAYING;
    }
    void Pause(bool) override { }
    int32_t GetState() override { return m_state; }
    void Stop() override
    {
        ++stops;
        m_state = MOVIE_STOPPED;
    }
    void PresentFrame(CPixelBuffer* target, const CScreenRect& rect, bool fill) override
    {
        // Keeps the rectangle of every call but only the latest `fill`, then lets the base class
        // do the presenting.
        presented.push_back(rect);
        fills = fill;
        CMovie::PresentFrame(target, rect, fill);
    }
    void WaitFrame() override { ++waits; }

    // Ends the movie without counting in `stops`, so a test can tell this from a Stop the item
    // asked for.
    void End() { m_state = MOVIE_STOPPED; }

    CMemorySurface frame;
    std::string opened;
    std::vector<CScreenRect> presented;
    bool fills = false;
    int plays = 0, stops = 0, waits = 0;
    float time = 0.0f;
};

inline CMovie* MakeFakeMovie() { return new FakeMovie; }

} // namespace kit
