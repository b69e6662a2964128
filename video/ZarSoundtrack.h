// CZarSoundtrack: the movie player's sound output, which is also its clock.
//
// The soundtrack (APC or Ogg Vorbis, decoded by the player frame by frame)
// goes either to the sound library as a stream, whose read callback decodes one
// frame per part it asks for, or straight to a wave output device through a
// ring of 32 buffers: every buffer the device hands back lets the audio thread
// decode exactly one more frame into it. Either way, each decoded frame is
// reported to the player, which signals its frame event, so the picture
// follows the sound.
//
// Threads: Start, Close, SetVolume, SetRate, Pause and Resume run on the
// player's caller's thread; the audio thread (wave output), the device's
// callback (which only releases the audio semaphore) and the sound library's
// notification thread (stream reads) call into the player through
// IZarSoundClock only. Start finishes before either clock runs and Close
// joins the audio thread and releases the stream before it frees anything.
#pragma once

#include "os/threads.h"
#include "os/waveout.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CSoundManager;
struct TSMSTREAM;

enum class ZarSoundKind { None, Apc, Ogg };

// The sizes that follow from a soundtrack's format and the movie's rate.
struct ZarSoundSizes {
    uint32_t bytesPerFrame = 0; // PCM bytes of one frame
    uint32_t totalBytes = 0;    // what the stream reports to the sound library
    uint32_t partSize = 0;      // each of the stream's 32 parts
};

// Ogg: channels x truncate(rate / fps) x 2 bytes a frame, frame count of them.
// APC: 4 x ((first payload - 32) / 32) a frame (the first payload holds the
// header and 32 frames' worth), frame count + 32 of them. A stream part is
// one frame's worth. Zero sizes when the values make no soundtrack.
ZarSoundSizes ZarSoundtrackSizes(
    ZarSoundKind kind, uint32_t rate, bool stereo, uint32_t firstPayloadLength, float fps, int frameCount);

// What the soundtrack asks of its player.
class IZarSoundClock {
public:
    virtual ~IZarSoundClock() = default;
    // Decodes the current frame (picture and its share of sound, `bytes` of PCM
    // into `pcm`) and moves to the next; the player's error code.
    virtual int DecodeSoundFrame(uint8_t* pcm, uint32_t bytes) = 0;
    // A frame was decoded: the frame event and the frame callback.
    virtual void FrameDecoded() = 0;
    // Playback runs (the run event is set).
    virtual bool IsClockRunning() = 0;
    // The soundtrack's failures become the player's last error.
    virtual void SetSoundError(int code) = 0;
    virtual int GetSoundError() = 0;
};

struct ZarSoundFormat {
    ZarSoundKind kind = ZarSoundKind::None;
    uint32_t rate = 0;
    bool stereo = false;
    uint32_t firstPayloadLength = 0; // the first "AA"/"BB" payload, header included (APC)
    float fps = 15.0f;
    int frameCount = 0;
};

class CZarSoundtrack {
public:
    static constexpr int kSlots = 32;
    static constexpr int kDefaultVolume = 100;

    CZarSoundtrack() = default;
    ~CZarSoundtrack() { Close(); }
    CZarSoundtrack(const CZarSoundtrack&) = delete;
    CZarSoundtrack& operator=(const CZarSoundtrack&) = delete;

    // The output's sound library: `manager` (the player owns it when `owned`;
    // it is then opened on `window` at Start), used unless `useManagers` is 0.
    void SetManager(CSoundManager* manager, bool owned, uint8_t useManagers, HWND window);

    // Starts the output for a soundtrack whose first block has been decoded
    // by the player: through the sound library when one is set, else wave
    // output. The error code: 0; 6 the sound library failed, 11 no audio
    // thread, 1 no memory (the player then closes); 13 no wave output (audio
    // off: the player clocks the movie with its timer). Audio stays off also
    // when the format has no sizes.
    int Start(const ZarSoundFormat& format, IZarSoundClock* clock);

    // Audio runs (set up and not closed).
    bool IsOn() const { return m_on; }
    bool ThroughManager() const { return m_on && m_stream != nullptr; }
    TSMSTREAM* GetStream() const { return m_stream; }
    bool GetAudioFormat(bool* stereo, uint32_t* rate) const;

    // 0 to 99. While playing with audio: to the device or stream (the stored
    // volume stays); otherwise stored for the next Start. 100 and more refused.
    bool SetVolume(int volume, bool playing);
    int GetVolume() const { return m_volume; }
    // The volume the player keeps between movies (its default 100 included).
    void SetStoredVolume(int volume) { m_volume = volume; }
    // The clock at `fps` frames a second against the movie's own rate.
    void SetRate(float fps);
    void Pause();
    void Resume();
    // Stops the output and frees it; audio off. The player's run event is
    // reset already, so the audio thread ends once woken.
    void Close();

private:
    struct Slot {
        WAVEHDR header {};
        std::unique_ptr<uint8_t[]> data;
        HWAVEOUT device = nullptr;
        bool prepared = false;
        bool Prepare(HWAVEOUT device, uint32_t size);
    };

    int StartManager();
    int StartWaveOut();
    int Fail(int code);

    static DWORD AudioThread(LPVOID parameter);
    static void WaveOutProc(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
    static BOOL StreamOpenProc(const char* name, DWORD* bytes, DWORD* rate, DWORD* bits, DWORD* channels, void* user);
    static BOOL StreamReadProc(void* buffer, DWORD bytes, void* user);

    // Set-up.
    CSoundManager* m_manager = nullptr;
    bool m_ownsManager = false;
    uint8_t m_useManagers = 255;
    HWND m_window = nullptr;
    IZarSoundClock* m_clock = nullptr;
    ZarSoundFormat m_format;
    ZarSoundSizes m_sizes;
    int m_volume = kDefaultVolume;
    bool m_on = false;

    // Sound library path.
    TSMSTREAM* m_stream = nullptr;
    bool m_managerOpened = false;

    // Wave output path.
    WAVEFORMATEX m_waveFormat {};
    HWAVEOUT m_device = nullptr;
    HANDLE m_semaphore = nullptr;
    HANDLE m_thread = nullptr;
    std::vector<Slot> m_slots;
    int m_ring = 0; // the audio thread's next slot
    std::atomic<bool> m_stopping { false };
};
