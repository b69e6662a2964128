// The movie player's lifecycle and threads: Init, Open, Play, Close, the
// worker that reads blocks ahead, the frame timer that clocks a movie
// without sound, pause, resume and the settings.
#include "video/ZarPlayer.h"

#include "log/Log.h"
#include "os/ddraw.h"
#include "os/debugout.h"
#include "os/display.h"
#include "os/user.h"
#include "sound/SoundManager.h"
#include "video/ddm/DirectDrawManager.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {
// Bounds of the waits on other threads, on the program's clock: past one an
// error line, never a hang.
constexpr DWORD kStartWaitMs = 10000; // the worker's start, the first block
constexpr DWORD kBlockWaitMs = 10000; // a frame's block
constexpr DWORD kJoinWaitMs = 10000; // a decode in progress, the worker's end
constexpr DWORD kSoundManagerVersion = 110008;
constexpr int kDisplayManagerVersion = 102027; // the display manager warns that it was built for another
constexpr int kSurfaceLayoutOf555 = 0x3E0;

// The player whose clock runs on this thread (inside a tick or the frame callback).
thread_local const CZarPlayer* t_clockOf = nullptr;

bool Signalled(HANDLE event) { return event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

// Waits on the wall clock, not the game's (which a paused movie or a test may stop or race),
// until done() holds; false when the time runs out first.
template <class Done> bool WaitInRealTime(DWORD ms, Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}
} // namespace

CZarPlayer::CZarPlayer() { Reset(); }

CZarPlayer::~CZarPlayer()
{
    Close();
    Release();
}

void CZarPlayer::Reset()
{
    if (!m_closeEvent)
        m_closeEvent = CreateEventA(nullptr, TRUE, FALSE, "hclose");
    if (!m_runEvent)
        m_runEvent = CreateEventA(nullptr, TRUE, FALSE, "hRun");
    if (!m_blockEvent)
        m_blockEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!m_idleEvent)
        m_idleEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    m_rate = kDefaultRate;
    m_bytesPerPixel = 2;
    m_redBits = m_greenBits = m_blueBits = 5;
    m_outputMode = OUTPUT_BUFFER;
    m_screenMode = 0;
    m_keepDisplayMode = false;
    m_windowX = m_windowY = 0;
    m_copyX = m_copyY = 0;
    m_loop = 0;
    m_useManagers = 255;
    m_volume = 100;
    m_frameCallback = nullptr;
    m_compositeCallback = nullptr;
    m_chunkCallback = nullptr;
    m_user = nullptr;
    m_error.store(ZAR_OK);
}

void CZarPlayer::Release()
{
    if (m_ownership & 1)
        delete m_soundManager;
    if (m_ownership & 2)
        delete m_displayManager;
    m_soundManager = nullptr;
    m_displayManager = nullptr;
    m_ownership = 0;
    for (HANDLE* h : { &m_closeEvent, &m_runEvent, &m_blockEvent, &m_idleEvent, &m_frameEvent }) {
        if (*h)
            CloseHandle(*h);
        *h = nullptr;
    }
}

bool CZarPlayer::IsRunning() const { return Signalled(m_runEvent); }

void CZarPlayer::SetRunning(bool running)
{
    if (running) {
        SetEvent(m_runEvent);
    } else {
        ResetEvent(m_runEvent);
        SetEvent(m_blockEvent);
    }
}

bool CZarPlayer::Closing() const { return m_closing.load() || Signalled(m_closeEvent); }

int CZarPlayer::Init(int version, uint32_t flags, CSoundManager* sound, DirectDrawManager* display)
{
    if (version != kVersion)
        return ZAR_ERR_VERSION;
    Close();
    if (m_ownership & 1)
        delete m_soundManager;
    if (m_ownership & 2)
        delete m_displayManager;
    m_soundManager = nullptr;
    m_displayManager = nullptr;
    m_ownership = 0;
    Reset();
    if ((flags & 0xFF) == 0 && !sound && !display)
        return ZAR_OK;
    if (sound) {
        m_soundManager = sound;
    } else if (flags & 1) {
        m_soundManager = new (std::nothrow) CSoundManager;
        if (!m_soundManager)
            return Fail(ZAR_ERR_MEMORY, "Init", "memoire insuffisante", 0);
        m_ownership |= 1;
        m_soundManager->Initialize(kSoundManagerVersion, 0);
    }
    // The own-window mode's display manager: the one given, else with flag bit 1 one of its own.
    if (display) {
        m_displayManager = display;
    } else if (flags & 2) {
        m_displayManager = new (std::nothrow) DirectDrawManager;
        if (!m_displayManager)
            return Fail(ZAR_ERR_MEMORY, "Init", "memoire insuffisante", 0);
        m_ownership |= 2;
        m_displayManager->Init(kDisplayManagerVersion, 0);
    }
    return ZAR_OK;
}

// A Close running on another thread ends by clearing the close event.
bool CZarPlayer::WaitCloseDone(const char* method)
{
    if (WaitInRealTime(kJoinWaitMs, [this] { return !Signalled(m_closeEvent); }))
        return true;
    Fail(ZAR_ERR_OPEN, method, "fermeture d'un autre film sans fin", kJoinWaitMs);
    return false;
}

int CZarPlayer::Open(const char* path, int format)
{
    if (IsRunning() || m_fileOpen)
        return ZAR_ERR_OPEN;
    if (!WaitCloseDone("Open"))
        return ZAR_ERR_OPEN;
    Close();
    m_error.store(ZAR_OK);
    if (!OpenFile(path))
        return Fail(ZAR_ERR_OPEN, "Open", "fichier introuvable", 0);
    int error = ReadHeader(format);
    if (error != ZAR_OK) {
        Close();
        m_error.store(error);
        return error;
    }
    PrepareDecoders();
    return m_error.load();
}

int CZarPlayer::SetDestination(void* target, int mode, uintptr_t value)
{
    switch (mode) {
    case OUTPUT_WINDOW: {
        int error = CreateWindowBitmap();
        if (error != ZAR_OK)
            return error;
        m_destinationValue = value;
        if (!m_keepDisplayMode) {
            m_savedScreenWidth = GetSystemMetrics(SM_CXSCREEN);
            m_savedScreenHeight = GetSystemMetrics(SM_CYSCREEN);
            DEVMODEA display {};
            display.dmSize = sizeof display;
            display.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
            display.dmPelsWidth = DWORD(m_outputWidth);
            display.dmPelsHeight = DWORD(m_outputHeight);
            if (ChangeDisplaySettingsA(&display, 0) == DISP_CHANGE_SUCCESSFUL)
                m_displaySwitched = true;
            else
                m_keepDisplayMode = true; // nothing to switch back
        }
        // A 16-bit bitmap is 5-5-5.
        return m_greenBits == 6 ? SetFormat(2) : ZAR_OK;
    }
    case OUTPUT_BUFFER:
        m_destination = static_cast<uint8_t*>(target);
        m_destinationValue = value;
        return ZAR_OK;
    case OUTPUT_SURFACE: {
        auto* surface = static_cast<IDirectDrawSurface4*>(target);
        if (!surface)
            return Fail(ZAR_ERR_ARGUMENT, "Play", "pas de surface", mode);
        DDSURFACEDESC2 desc {};
        desc.dwSize = sizeof desc;
        int format = 0;
        if (surface->GetSurfaceDesc(&desc) == DD_OK) {
            const DDPIXELFORMAT& f = desc.ddpfPixelFormat;
            if (f.dwRGBBitCount == 16)
                format = f.dwGBitMask == kSurfaceLayoutOf555 ? 2 : 3;
            else if (f.dwRGBBitCount == 32)
                format = 1;
        }
        m_surface = surface;
        m_destinationValue = value;
        return SetFormat(format);
    }
    default:
        return Fail(ZAR_ERR_ARGUMENT, "Play", "mode de sortie inconnu", mode);
    }
}

int CZarPlayer::Play(void* target, int mode, uintptr_t value, int blockCount)
{
    m_error.store(ZAR_OK);
    if (IsRunning() || !m_fileOpen)
        return Fail(ZAR_ERR_READ, "Play", "deja en cours ou pas de fichier", mode);
    if (!WaitCloseDone("Play"))
        return ZAR_ERR_READ;
    // The enlargements take 640-wide frames of at most 480 rows (the scalers' bands).
    if (m_screenMode && m_bytesPerPixel && (m_width != 640 || m_height > 480))
        return Fail(ZAR_ERR_ARGUMENT, "Play", "agrandissement d'une image qui n'a pas 640 pixels de large", m_width);
    if (blockCount < 1 || CreateBlockStore(blockCount) != ZAR_OK || m_slotCount < 1) {
        int error = blockCount < 1 || m_frameCount < 1 ? ZAR_ERR_ARGUMENT : ZAR_ERR_MEMORY;
        Close();
        return Fail(error, "Play", "pas de blocs", blockCount);
    }
    m_outputMode = mode;
    m_slotSemaphore = CreateSemaphoreA(nullptr, m_slotCount, m_slotCount, nullptr);
    m_loopCounter = 0;
    m_decodeBusy.store(false);
    m_closing.store(false);
    if (!m_slotSemaphore) {
        Close();
        return Fail(ZAR_ERR_MEMORY, "Play", "semaphore", m_slotCount);
    }
    if (int error = SetDestination(target, mode, value); error != ZAR_OK) {
        Close();
        m_error.store(error);
        return error;
    }
    m_worker = CreateThread(nullptr, 0, WorkerThread, this, 0, &m_workerId);
    if (!m_worker) {
        char text[96];
        snprintf(text, sizeof text, "Erreur Thread no %d,%d,%d\n", errno, 0, int(m_workerId));
        OutputDebugStringA(text);
        Close();
        m_error.store(ZAR_ERR_THREAD);
        return ZAR_ERR_THREAD;
    }
    // The worker sets the run event as it starts (and may end at once, on a bad first block).
    const DWORD start = timeGetTime();
    while (!Signalled(m_runEvent) && !Signalled(m_worker)) {
        const DWORD waited = timeGetTime() - start;
        if (waited >= kStartWaitMs) {
            Close();
            return Fail(ZAR_ERR_THREAD, "Play", "le lecteur ne demarre pas", kStartWaitMs);
        }
        // A worker that ends at once is seen on its handle, which no event
        // follows: the wait is for either.
        const HANDLE either[] = { m_blockEvent, m_worker };
        WaitForMultipleObjects(2, either, FALSE, kStartWaitMs - waited);
    }
    if (!WaitForBlock(0, "Play")) {
        int error = m_error.load();
        Close();
        m_error.store(error ? error : ZAR_ERR_READ);
        return m_error.load();
    }
    int error = OpenSoundtrack();
    if (error == ZAR_ERR_MEMORY) {
        Close();
        m_error.store(error);
        return error;
    }
    if (m_audioOn) {
        error = StartSoundOutput();
        if (error == ZAR_ERR_MEMORY || error == ZAR_ERR_SOUND || error == ZAR_ERR_THREAD) {
            Close();
            m_error.store(error);
            return error;
        }
    }
    if (!m_audioOn)
        StartFrameTimer(UINT(1000.0f / m_rate));
    return m_error.load();
}

// Waits until the frame's block is in the store; false (with the last error set, or 0 when the
// player closes or stops) when it will not come.
bool CZarPlayer::WaitForBlock(int frame, const char* method)
{
    const DWORD start = timeGetTime();
    for (;;) {
        if (Closing())
            return false;
        if (HasBlock(frame))
            return true;
        if (!IsRunning())
            return false;
        const DWORD waited = timeGetTime() - start;
        if (waited >= kBlockWaitMs) {
            Fail(ZAR_ERR_READ, method, "bloc jamais lu, frame", frame);
            return false;
        }
        WaitForSingleObject(m_blockEvent, kBlockWaitMs - waited);
    }
}

DWORD CZarPlayer::WorkerThread(void* player)
{
    auto* p = static_cast<CZarPlayer*>(player);
    SetEvent(p->m_runEvent);
    SetEvent(p->m_blockEvent);
    int result = ZAR_OK;
    while (result == ZAR_OK && p->m_frameCount > p->GetCurrentFrame()) {
        if (!p->IsRunning() || p->m_closing.load())
            break;
        // One unit per free slot; when every frame is read the decoder's units tell that it moved
        // on. Close releases one to wake this wait.
        WaitForSingleObject(p->m_slotSemaphore, INFINITE);
        if (!p->IsRunning() || p->m_closing.load())
            break;
        if (p->m_loop || p->GetReadPosition() < p->m_frameCount) {
            result = p->ReadNextBlock();
            SetEvent(p->m_blockEvent);
        }
    }
    if (p->IsRunning()) {
        ResetEvent(p->m_runEvent);
        if (p->m_frameEvent)
            SetEvent(p->m_frameEvent);
    }
    SetEvent(p->m_blockEvent);
    return DWORD(result);
}

void CZarPlayer::EndPlayback()
{
    ResetEvent(m_runEvent);
    if (m_frameEvent)
        SetEvent(m_frameEvent);
    SetEvent(m_blockEvent);
    if (m_slotSemaphore)
        ReleaseSemaphore(m_slotSemaphore, 1, nullptr);
}

void CZarPlayer::FrameDecoded()
{
    if (m_frameEvent)
        SetEvent(m_frameEvent);
    if (m_frameCallback) {
        const CZarPlayer* outer = t_clockOf;
        t_clockOf = this;
        m_frameCallback(m_user);
        t_clockOf = outer;
    }
}

// ---- the frame timer

bool CZarPlayer::StartFrameTimer(UINT period)
{
    StopFrameTimer();
    if (period == 0)
        period = 1;
    m_firstTick.store(true);
    m_timerBusy.store(false);
    m_timerPeriod = period;
    timeBeginPeriod(period);
    m_timerId = timeSetEvent(period, 0, FrameTimerProc, DWORD_PTR(this), TIME_PERIODIC);
    m_timerActive = m_timerId != 0;
    if (!m_timerActive)
        timeEndPeriod(period);
    return m_timerActive;
}

void CZarPlayer::StopFrameTimer()
{
    if (!m_timerActive)
        return;
    timeKillEvent(m_timerId);
    timeEndPeriod(m_timerPeriod);
    m_timerActive = false;
    m_timerId = 0;
}

void CZarPlayer::FrameTimerProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* p = reinterpret_cast<CZarPlayer*>(user);
    bool idle = false;
    if (!p->m_timerBusy.compare_exchange_strong(idle, true))
        return;
    if (p->IsRunning()) {
        if (p->m_firstTick.exchange(false)) {
            // The first tick only starts the count: the first frame comes one period later.
        } else {
            const CZarPlayer* outer = t_clockOf;
            t_clockOf = p;
            int error = p->DecodeFrame(p->GetCurrentFrame(), nullptr, 0);
            if (error != ZAR_OK)
                p->EndPlayback();
            else
                p->FrameDecoded();
            t_clockOf = outer;
        }
    }
    p->m_timerBusy.store(false);
}

// ---- Close

void CZarPlayer::Close()
{
    if (IsRunning())
        ResetEvent(m_runEvent);
    bool open = false;
    if (!m_closing.compare_exchange_strong(open, true))
        return; // another Close is running
    SetEvent(m_closeEvent);
    SetEvent(m_blockEvent);
    CloseOwnWindow();
    const bool onClock = t_clockOf == this;
    // A decode in progress ends first (its waits end on the close event).
    if (!onClock && !WaitInRealTime(kJoinWaitMs, [this] { return !m_decodeBusy.load(); }))
        Fail(ZAR_ERR_THREAD, "Close", "decodage sans fin", kJoinWaitMs);
    if (m_audioOn)
        CloseSoundOutput();
    m_audioOn = false;
    // From inside a tick the timer stops without waiting for the tick.
    StopFrameTimer();
    SwitchDisplayBack();
    if (m_worker) {
        if (m_slotSemaphore)
            ReleaseSemaphore(m_slotSemaphore, 1, nullptr);
        HANDLE worker = m_worker;
        if (WaitInRealTime(kJoinWaitMs, [worker] { return WaitForSingleObject(worker, 0) == WAIT_OBJECT_0; })) {
            CloseHandle(m_worker);
        } else {
            // A reader that does not stop keeps its handle and its semaphore: closing them under
            // it would hand it freed objects.
            Fail(ZAR_ERR_THREAD, "Close", "le lecteur ne s'arrete pas", kJoinWaitMs);
            m_slotSemaphore = nullptr;
        }
        m_worker = nullptr;
    }
    if (m_slotSemaphore)
        CloseHandle(m_slotSemaphore);
    m_slotSemaphore = nullptr;
    DeleteWindowBitmap();
    DeleteBlocks();
    CloseFile();
    if (m_loop == 2)
        m_loop = 1;
    FreeFrameBuffers();
    ReleaseDecoders();
    CloseSoundtrack();
    m_destination = nullptr;
    m_surface = nullptr;
    ResetEvent(m_closeEvent);
    m_closing.store(false);
}

void CZarPlayer::SwitchDisplayBack()
{
    if (!m_displaySwitched)
        return;
    m_displaySwitched = false;
    DEVMODEA display {};
    display.dmSize = sizeof display;
    display.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    display.dmPelsWidth = DWORD(m_savedScreenWidth);
    display.dmPelsHeight = DWORD(m_savedScreenHeight);
    ChangeDisplaySettingsA(&display, 0);
}

// ---- pause, rate, volume, settings

void CZarPlayer::Pause()
{
    if (!IsRunning())
        return;
    if (m_audioOn)
        PauseSoundOutput();
    else
        StopFrameTimer();
}

void CZarPlayer::Resume()
{
    if (!IsRunning())
        return;
    if (m_audioOn)
        ResumeSoundOutput();
    else
        StartFrameTimer(UINT(1000.0f / m_rate));
}

void CZarPlayer::SetRate(float fps)
{
    if (m_audioOn) {
        SetSoundOutputRate(fps);
        return;
    }
    if (fps > 0.0f && IsRunning())
        StartFrameTimer(UINT(1000.0f / fps));
}

bool CZarPlayer::SetVolume(int volume)
{
    if (volume < 0 || volume >= 100)
        return false;
    if (m_audioOn && IsRunning())
        return SetSoundOutputVolume(volume);
    m_volume = volume;
    return true;
}

// The clock and the worker use the frame event and the callback until Close has stopped them,
// also after the end of the movie.
bool CZarPlayer::ClockStopped() const { return !IsRunning() && !m_worker && !m_timerActive; }

HANDLE CZarPlayer::NewFrameEvent()
{
    if (!ClockStopped())
        return nullptr;
    if (m_frameEvent)
        CloseHandle(m_frameEvent);
    m_frameEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    m_frameCallback = nullptr;
    return m_frameEvent;
}

bool CZarPlayer::SetFrameCallback(FrameCallback callback, void* user)
{
    if (!ClockStopped())
        return false;
    if (m_frameEvent)
        CloseHandle(m_frameEvent);
    m_frameEvent = nullptr;
    m_frameCallback = callback;
    m_user = user;
    return true;
}

bool CZarPlayer::SetScreenSize(int size)
{
    if (IsRunning())
        return false;
    if (size != 0 && size != 800 && size != 1024) {
        m_error.store(ZAR_ERR_ARGUMENT);
        return false;
    }
    m_screenMode = size;
    return true;
}

bool CZarPlayer::SetLastFrame(int frame)
{
    if (IsRunning() || frame < 1 || frame >= m_frameCount)
        return false;
    m_frameCount = frame;
    return true;
}

bool CZarPlayer::SetWindowMode(bool keepDisplayMode, int x, int y)
{
    if (IsRunning())
        return false;
    m_keepDisplayMode = keepDisplayMode;
    if (keepDisplayMode) {
        m_windowX = x;
        m_windowY = y;
    }
    return true;
}

bool CZarPlayer::SetUseManagers(uint8_t use)
{
    if (IsRunning())
        return false;
    m_useManagers = use;
    return true;
}

bool CZarPlayer::SelectAudioTrack(int track)
{
    if (m_trackCount == 0)
        return true;
    if (track < 0 || track >= m_trackCount)
        return false;
    m_track = uint8_t(m_trackCount - track - 1);
    return true;
}

void CZarPlayer::SetCopyPosition(int x, int y)
{
    m_copyX = x;
    m_copyY = y;
}

bool CZarPlayer::GetAudioFormat(bool* stereo, int* rate) const
{
    if (!IsRunning() || !m_audioOn)
        return false;
    if (stereo)
        *stereo = m_stereo;
    if (rate)
        *rate = m_sampleRate;
    return true;
}
