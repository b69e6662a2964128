#include "video/ZarSoundtrack.h"

#include "log/Log.h"
#include "os/debugout.h"
#include "sound/SoundManager.h"
#include "video/ZarPlayer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The sound library opens an own manager with its timer, without threads, in 2D.
constexpr DWORD kOwnManagerOpenFlags = TSM_OPEN_TIMER | TSM_OPEN_NO_THREAD | TSM_OPEN_2D;
// The stream: parts as buffered, looping (the read callback decodes on past
// the stream's total), with the play parameters.
constexpr DWORD kStreamFlags = TSM_STREAM_BUFFERING | TSM_STREAM_LOOP | TSM_BUFFER_PLAYPARAMS;
// Wave output volume: v x 655 in each channel's 16 bits.
constexpr DWORD kVolumeStep = 0x028F028F;
// How long Close waits for the audio thread before it says so (it then waits on).
constexpr DWORD kJoinWarnMs = 2000;

LONG StreamSeekProc(LONG, int, void*) { return 1; }
BOOL StreamCloseProc(void*) { return 1; }

} // namespace

ZarSoundSizes ZarSoundtrackSizes(
    ZarSoundKind kind, uint32_t rate, bool stereo, uint32_t firstPayloadLength, float fps, int frameCount)
{
    ZarSoundSizes sizes;
    if (frameCount < 0)
        return sizes;
    uint64_t perFrame = 0;
    uint64_t frames = 0;
    if (kind == ZarSoundKind::Ogg) {
        if (!(fps > 0.0f) || rate == 0)
            return sizes;
        double samples = double(rate) / double(fps);
        if (!(samples < 1e9))
            return sizes;
        perFrame = uint64_t(stereo ? 2 : 1) * uint64_t(samples) * 2;
        frames = uint64_t(frameCount);
    } else if (kind == ZarSoundKind::Apc) {
        if (firstPayloadLength < 32)
            return sizes;
        perFrame = 4 * uint64_t((firstPayloadLength - 32) / 32);
        frames = uint64_t(frameCount) + 32;
    }
    uint64_t total = perFrame * frames;
    if (perFrame == 0 || perFrame * CZarSoundtrack::kSlots > 0x7FFFFFFF || total > 0xFFFFFFFFu)
        return sizes;
    sizes.bytesPerFrame = uint32_t(perFrame);
    sizes.totalBytes = uint32_t(total);
    // One frame's worth per part, for mono as for stereo.
    sizes.partSize = uint32_t(perFrame);
    return sizes;
}

// ---- set-up ----------------------------------------------------------------------------

void CZarSoundtrack::SetManager(CSoundManager* manager, bool owned, uint8_t useManagers, HWND window)
{
    m_manager = manager;
    m_ownsManager = owned;
    m_useManagers = useManagers;
    m_window = window;
}

int CZarSoundtrack::Fail(int code)
{
    if (m_clock)
        m_clock->SetSoundError(code);
    return code;
}

int CZarSoundtrack::Start(const ZarSoundFormat& format, IZarSoundClock* clock)
{
    Close();
    m_clock = clock;
    m_format = format;
    m_sizes = ZarSoundtrackSizes(format.kind, format.rate, format.stereo, format.firstPayloadLength, format.fps,
        format.frameCount);
    if (!clock || m_sizes.bytesPerFrame == 0) {
        Log("Erreur( CZarPlayer \\ Play ) : bande son illisible (%u Hz, %u octets) : le film joue sans son.\n",
            format.rate, format.firstPayloadLength);
        return ZAR_OK;
    }
    if (m_manager && m_useManagers != 0)
        return StartManager();
    return StartWaveOut();
}

int CZarSoundtrack::StartManager()
{
    if (m_ownsManager && !m_managerOpened) {
        if (!m_manager->Open(m_window, m_manager->GetDevice(0), kOwnManagerOpenFlags)) {
            OutputDebugStringA(m_manager->GetErrorText());
            return Fail(ZAR_ERR_SOUND);
        }
        m_managerOpened = true;
    }
    if (!m_manager->SetPlayParams(0, DWORD(m_volume), 0, 0))
        return Fail(ZAR_ERR_SOUND);
    m_manager->SetStreamBuffering(kSlots, m_sizes.partSize);
    m_on = true; // the stream reads its first parts at once
    TSMSTREAM* stream = nullptr;
    if (!m_manager->StreamFile("", kStreamFlags, &stream, StreamOpenProc, StreamReadProc,
            StreamSeekProc, StreamCloseProc, this)) {
        m_on = false;
        return Fail(ZAR_ERR_SOUND);
    }
    m_stream = stream;
    return ZAR_OK;
}

bool CZarSoundtrack::Slot::Prepare(HWAVEOUT to, uint32_t size)
{
    data.reset(new (std::nothrow) uint8_t[size]);
    if (!data)
        return false;
    std::memset(data.get(), 0, size);
    header = WAVEHDR {};
    header.lpData = reinterpret_cast<LPSTR>(data.get());
    header.dwBufferLength = size;
    device = to;
    prepared = waveOutPrepareHeader(to, &header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
    return prepared;
}

int CZarSoundtrack::StartWaveOut()
{
    WAVEFORMATEX& f = m_waveFormat;
    f = WAVEFORMATEX {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = m_format.stereo ? 2 : 1;
    f.nSamplesPerSec = m_format.rate;
    f.nBlockAlign = WORD(f.nChannels * 2);
    f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
    f.wBitsPerSample = 16;
    f.cbSize = 0;
    if (waveOutOpen(&m_device, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(WaveOutProc),
            reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION)
        != MMSYSERR_NOERROR) {
        m_device = nullptr;
        return Fail(ZAR_ERR_WAVE_OUT);
    }
    m_on = true;
    m_stopping = false;
    m_ring = 0;
    m_semaphore = CreateSemaphoreA(nullptr, 0, kSlots, nullptr);
    m_thread = m_semaphore ? CreateThread(nullptr, 0, AudioThread, this, 0, nullptr) : nullptr;
    if (!m_thread)
        return Fail(ZAR_ERR_THREAD);

    // Frame 0 carries 32 frames of sound: one share for each slot.
    uint32_t share = m_sizes.bytesPerFrame;
    std::unique_ptr<uint8_t[]> first(new (std::nothrow) uint8_t[size_t(share) * kSlots]);
    if (!first)
        return Fail(ZAR_ERR_MEMORY);
    std::memset(first.get(), 0, size_t(share) * kSlots);
    int decoded = m_clock->DecodeSoundFrame(first.get(), share * kSlots);
    if (decoded != ZAR_OK)
        return Fail(decoded);
    m_slots.resize(kSlots);
    for (int i = 0; i < kSlots; ++i) {
        Slot& slot = m_slots[size_t(i)];
        if (!slot.Prepare(m_device, share))
            return Fail(ZAR_ERR_MEMORY);
        std::memcpy(slot.data.get(), first.get() + size_t(share) * size_t(i), share);
        if (waveOutWrite(m_device, &slot.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
            Fail(ZAR_ERR_WAVE_OUT);
            break;
        }
    }
    m_clock->FrameDecoded();
    return ZAR_OK;
}

// ---- the clocks --------------------------------------------------------------------------

DWORD CZarSoundtrack::AudioThread(LPVOID parameter)
{
    auto* self = static_cast<CZarSoundtrack*>(parameter);
    IZarSoundClock* clock = self->m_clock;
    while (clock->IsClockRunning() && clock->GetSoundError() == ZAR_OK && !self->m_stopping) {
        // Close wakes this wait once it has stopped the clock.
        WaitForSingleObject(self->m_semaphore, INFINITE);
        if (!clock->IsClockRunning() || self->m_stopping)
            break;
        Slot& slot = self->m_slots[size_t(self->m_ring)];
        // The player answers without sound past the movie's last frame and while another
        // decode holds its decoder: the buffer then plays silence, not the sound it held
        // a ring ago.
        std::memset(slot.data.get(), 0, self->m_sizes.bytesPerFrame);
        int code = clock->DecodeSoundFrame(slot.data.get(), self->m_sizes.bytesPerFrame);
        if (code != ZAR_OK)
            break;
        if (waveOutWrite(slot.device, &slot.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
            self->Fail(ZAR_ERR_WAVE_OUT);
            break;
        }
        self->m_ring = (self->m_ring + 1) % kSlots;
        if (clock->GetSoundError() == ZAR_OK)
            clock->FrameDecoded();
    }
    return DWORD(clock->GetSoundError());
}

void CZarSoundtrack::WaveOutProc(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR)
{
    if (message != WOM_DONE)
        return;
    auto* self = reinterpret_cast<CZarSoundtrack*>(instance);
    ReleaseSemaphore(self->m_semaphore, 1, nullptr);
}

BOOL CZarSoundtrack::StreamOpenProc(const char*, DWORD* bytes, DWORD* rate, DWORD* bits, DWORD* channels, void* user)
{
    auto* self = static_cast<CZarSoundtrack*>(user);
    // The library plays a stream shorter than its ring as one sound, read
    // once: the movie would stop after its first frame. A movie shorter than
    // the ring announces a whole ring; the stream loops on, reading one frame
    // per part, until the player ends.
    uint64_t ring = uint64_t(kSlots) * self->m_sizes.partSize;
    *bytes = DWORD(std::max<uint64_t>(self->m_sizes.totalBytes, ring));
    *rate = self->m_format.rate;
    *bits = 16;
    *channels = self->m_format.stereo ? 2 : 1;
    return 1;
}

BOOL CZarSoundtrack::StreamReadProc(void* buffer, DWORD bytes, void* user)
{
    auto* self = static_cast<CZarSoundtrack*>(user);
    IZarSoundClock* clock = self->m_clock;
    if (!clock->IsClockRunning()) {
        // The movie has ended: silence until the player releases the stream.
        std::memset(buffer, 0, bytes);
        return 1;
    }
    // Silence where the player gives no sound (past the last frame, a decode under way):
    // the part would play what the stream's buffer held before.
    std::memset(buffer, 0, bytes);
    if (clock->DecodeSoundFrame(static_cast<uint8_t*>(buffer), bytes) == ZAR_OK)
        clock->FrameDecoded();
    return clock->GetSoundError() == ZAR_OK ? 1 : 0;
}

// ---- control ------------------------------------------------------------------------------

bool CZarSoundtrack::GetAudioFormat(bool* stereo, uint32_t* rate) const
{
    if (!m_on)
        return false;
    if (stereo)
        *stereo = m_format.stereo;
    if (rate)
        *rate = m_format.rate;
    return true;
}

bool CZarSoundtrack::SetVolume(int volume, bool playing)
{
    if (volume < 0 || volume >= 100)
        return false;
    if (m_on && playing) {
        if (m_stream)
            m_manager->SetStreamVolume(m_stream, DWORD(volume));
        else if (m_device)
            waveOutSetVolume(m_device, DWORD(volume) * kVolumeStep);
        return true;
    }
    m_volume = volume;
    return true;
}

void CZarSoundtrack::SetRate(float fps)
{
    if (!m_on)
        return;
    double value = m_format.fps != 0.0f ? double(m_format.rate) * double(fps) / double(m_format.fps) : double(fps);
    if (m_stream) {
        m_manager->SetStreamFrequency(m_stream, DWORD(value));
    } else if (m_device && m_format.rate != 0) {
        double ratio = value / double(m_format.rate);
        if (ratio > 0.0 && ratio < 65536.0)
            waveOutSetPlaybackRate(m_device, DWORD(ratio * 65536.0));
    }
}

void CZarSoundtrack::Pause()
{
    if (m_stream)
        m_manager->PauseStream(m_stream);
    else if (m_device)
        waveOutPause(m_device);
}

void CZarSoundtrack::Resume()
{
    if (m_stream)
        m_manager->ResumeStream(m_stream);
    else if (m_device)
        waveOutRestart(m_device);
}

void CZarSoundtrack::Close()
{
    if (!m_slots.empty() && m_device)
        waveOutReset(m_device);
    if (m_thread) {
        m_stopping = true;
        ReleaseSemaphore(m_semaphore, 1, nullptr);
        if (WaitForSingleObject(m_thread, kJoinWarnMs) != WAIT_OBJECT_0) {
            Log("Erreur( CZarPlayer \\ Close ) : le fil audio ne s'arrete pas, attente.\n");
            WaitForSingleObject(m_thread, INFINITE);
        }
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
    if (m_stream) {
        m_manager->ReleaseStream(m_stream);
        m_stream = nullptr;
    }
    if (m_managerOpened) {
        m_manager->Close();
        m_managerOpened = false;
    }
    if (m_device) {
        waveOutReset(m_device);
        for (Slot& slot : m_slots)
            if (slot.prepared)
                waveOutUnprepareHeader(m_device, &slot.header, sizeof(WAVEHDR));
        waveOutClose(m_device);
        m_device = nullptr;
    }
    // Last: the device's callback releases it until the device is closed.
    if (m_semaphore) {
        CloseHandle(m_semaphore);
        m_semaphore = nullptr;
    }
    m_slots.clear();
    m_on = false;
    m_stopping = false;
}
