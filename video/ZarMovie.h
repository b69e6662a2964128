// CZarMovie: the engine's movie over the ZAR player. Open reads the file's
// header and makes the frame surface the player decodes into; Play starts the
// player with its soundtrack (through the engine's sound library) as the
// clock; WaitFrame, once per game frame on the main thread, waits for the next
// decoded frame; PresentFrame converts it into the screen's layout.
//
// The player's clock thread decodes while the main thread presents: the
// decoded picture is handed over under the player's picture lock, so the
// clock never writes the planes or the frame surface PresentFrame reads.
#pragma once

#include "os/wintypes.h"
#include "video/Movie.h"

#include <memory>
#include <vector>

class CZarPlayer;

class CZarMovie : public CMovie {
public:
    CZarMovie();
    ~CZarMovie() override;

    uint32_t GetFlags() override { return m_flags; }
    uint32_t AddFlags(uint32_t bits) override;
    // Alternative soundtracks are chosen inside the player only: throws.
    void SoundTrack(int32_t track) override;
    int32_t GetSoundTrack() override { return m_soundTrack; }
    float GetVolume() override { return m_volume; }
    // 0.0 to 1.0; the player takes 0 to 99 (1.0 reaches it as 99).
    bool SetVolume(float volume) override;
    int32_t GetFrameCount() override { return m_frameCount; }
    int32_t GetCurrentFrame() override { return m_currentFrame; }
    float GetTime() override;
    float GetDuration() override;
    float GetRate() override { return m_rate; }
    int32_t GetHeight() override;
    int32_t GetWidth() override;
    CPixelBuffer* GetFrameSurface() override;
    float* GetTextureRect(float* out) override;
    // Throws Morvane::CZarMovieException when the file cannot be played.
    void Open(const char* path) override;
    void Close() override;
    void Play() override;
    void Pause(bool pause) override;
    int32_t GetState() override { return m_state; }
    void Stop() override;
    // Draws only a frame decoded since the last one drawn.
    void PresentFrame(CPixelBuffer* target, const CScreenRect& rect, bool fillBorders) override;
    // Waits at most a few frame periods: a clock that has stalled ends the movie.
    void WaitFrame() override;

    CZarPlayer* GetPlayer() { return m_player.get(); }
    bool HasNewFrame() const { return m_newFrame; }
    // How long WaitFrame waits for a frame, in milliseconds.
    DWORD FrameWaitLimit() const;

private:
    static void ConvertFrame(CMovie* movie, uint8_t* destination, int32_t pitch, uint32_t greenBits,
        uint32_t width, uint32_t height);

    std::unique_ptr<CZarPlayer> m_player;
    std::unique_ptr<CMemorySurface> m_frame;
    std::vector<uint8_t> m_planes; // the decoded planes on their way to the converter
    HANDLE m_frameEvent = nullptr;
    bool m_newFrame = false;
    int32_t m_soundTrack = 1;
};
