/*
 * Runs the DirectSound side of the library: it lists the output devices, opens one of them with
 * its primary buffer and optional 3D listener, and loads and frees sounds whose samples come
 * through caller callbacks. Initialize comes first and fills the device table; Open takes a record
 * of that table, and Close undoes Open but leaves the table for another Open. Failures go through
 * Fail, which keeps the code and detail in the manager and returns FALSE, so a method can report
 * and leave in one statement. Most operations clear that record on entry, so it describes the
 * latest call rather than the first failure.
 */
#include "sound/SoundManager.h"

#include "log/Log.h"
#include "os/debugout.h"
#include "os/msgbox.h"
#include "sound/DSoundCalls.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>

namespace {

const char kBanner[] = "Tarn Sound Library Version 1.10.0 (DX8 SDK compiled)";

// Gives back a malloc copy that the caller frees with std::free. Null text becomes an empty
// string, so a null result means that memory ran out.
char* CopyText(const char* text)
{
    if (!text)
        text = "";
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

struct ErrorText {
    int code;
    const char* message;
};

// "%s" receives the prefix, "%x" the detail.
// The kinds of DirectSound failure, as the log counts them: "CSoundManager <code>".
const char kFailureKind[] = "CSoundManager ";

const ErrorText kErrorTexts[] = {
    { -1010, "%sSound Manager already Opened. Can't open twice." },
    { -1020, "%sSound Manager is not Opened. Can't close." },
    { -1030, "%scannot create direct sound object (%x)." },
    { -1040, "%scannot set priority level for application and device (%x)." },
    { -1050, "%scannot set format for primary buffer (%x)." },
    { -1060, "%sSound manager not opened" },
    { -1070, "%sPrimary buffer not allocated" },
    { -1080, "%sEnumarate device failed (%x)." },
    { -1100, "%scant open given sound file." },
    { -1110, "%serror while reading sound file (%x)." },
    { -1120, "%scannot allocate memory for sound (%x)." },
    { -1130, "%sReally fatal error (%x)." },
    { -1140, "%serror locking secondary buffer (%x)." },
    { -1150, "%serror unlocking secondary buffer (%x)." },
    { -1160, "%sget status failed (%x)." },
    { -1170, "%sbuffer lost (%x)." },
    { -1180, "%scan't allocate buffer (%x)." },
    { -1190, "%scan't play sound (%x)." },
    { -1200, "%sDialog box failed" },
    { -1210, "%sstop sound failed (%x)." },
    { -1220, "%sset volume failed (%x)." },
    { -1230, "%sset pan failed (%x)." },
    { -1240, "%sset frequency failed (%x)." },
    { -1250, "%sset position failed (%x)." },
    { -1260, "%sset position failed (%x)." },
    { -1270, "%sdirectsound object getcaps failed (%x)." },
    { -1280, "%sgetspeaker config failed (%x)." },
    { -1290, "%sget 3d buffer interface failed (%x)." },
    { -1300, "%sget property set interface failed (%x)." },
    { -1310, "%sget property set interface failed (%x)." },
    { -1320, "%sSound manager was not opened in 3D mode" },
    { -1330, "%sget sound notify interface failed (%x)." },
    { -1340, "%sset notify positions failed (%x)." },
    { -1350, "%sDirectSound Not initialized." },
    { -1370, "%sLoadSoundUser user info failed." },
    { -1380, "%sLoadSoundUser user read failed." },
    { -1390, "%sNo listener exist." },
    { -1400, "%sBad system coordinates (%x)." },
    { -1410, "%sUnsupported DirectSound Version (%x)." },
    { -1420, "%sWindow error (%x)." },
    { -1430, "%sNo DirectSound Installed (%x)." },
    { -1440, "%sBad DirectSoundVersion detail (%x)." },
    { -1450, "%scannot use percent notification (%x)." },
    { -1460, "%scannot create critical section object (%x)." },
    { -1470, "%scannot continue the sound (%x)." },
    { -1480, "%scannot pause the sound (%x)." },
    { -1490, "%scannot get sound buffer format (%x)." },
    { -1500, "%scannot get sound buffer caps (%x)." },
    { -1510, "%sGiven instance is now unavailable (%x)." },
};

} // namespace

// Reset gives the open state and the play parameters their starting values. It releases nothing,
// which is right here because nothing has been acquired yet.
CSoundManager::CSoundManager()
{
    // A new library says its failures afresh.
    LogForgetFailures(kFailureKind);
    Reset();
    InstallBigFileProc();
}

// Close comes before FreeDevices because it tears down the buffers and the DirectSound object,
// while FreeDevices deletes the two critical sections and the device table that outlive a Close.
CSoundManager::~CSoundManager()
{
    RemoveBigFileProc();
    if (m_opened)
        Close();
    FreeDevices();
}

// Records the error and returns FALSE for the caller to pass on. The detail is either an HRESULT
// or a small number, such as the position of a bad argument. FAILED tests the top bit, so a detail
// of 2 is recorded without a log line, while 0x88780078 is logged too.
BOOL CSoundManager::Fail(int code, DWORD detail)
{
    m_lastError = code;
    m_lastDetail = detail;
    // A DirectSound call that failed leaves a sound unheard or heard otherwise: the log
    // says so, once for each kind of failure (a call failing every frame says it once).
    // The count of each kind is said at the end of the program.
    if (FAILED(static_cast<HRESULT>(detail))) {
        std::string text = FormatErrorText(code, detail);
        // The formatted prefix ends in a tab, which would break up the log line.
        for (char& c : text)
            if (c == '\t')
                c = ' ';
        LogFailureOnce(kFailureKind + std::to_string(code), "Erreur ( CSoundManager ) : %s\n", text.c_str());
    }
    return FALSE;
}

void CSoundManager::Trace(const char* format, ...) const
{
    if (!m_trace)
        return;
    char line[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    OutputDebugStringA(line);
    OutputDebugStringA("\n");
}

// Expands the message by hand rather than handing it to printf. Code -1030 with detail 0x88780078
// gives "SoundManager Error -1030", a tab, then "cannot create direct sound object (88780078)."
// The result stays valid until the next call on the same thread, so copy it to keep it. An unknown
// code keeps the prefix and reads "Undefined error."
const char* CSoundManager::FormatErrorText(int code, DWORD detail)
{
    // One buffer per thread: the notification threads may format errors too.
    thread_local char text[256];
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "SoundManager Error %4d\t", code);
    const char* message = "%sUndefined error.";
    for (const ErrorText& e : kErrorTexts)
        if (e.code == code)
            message = e.message;
    // The messages are the library's own constants: "%s" then at most one "%x".
    size_t n = 0;
    // Stops one character short of the array's end, which leaves room for the terminator: a long
    // text is cut, not overrun.
    auto put = [&](const char* piece) {
        while (*piece && n + 1 < sizeof text)
            text[n++] = *piece++;
    };
    for (const char* p = message; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            put(prefix);
            ++p;
        } else if (p[0] == '%' && p[1] == 'x') {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%x", detail);
            put(hex);
            ++p;
        } else {
            char one[2] = { *p, 0 };
            put(one);
        }
    }
    text[n] = 0;
    return text;
}

// Maps a linear volume to DirectSound's hundredths of a decibel, from -10000 (silence) to 0
// (full). With a range of 0 to 100, a value of 50 gives -2000 * log10(100 / 50) = -602, and 10
// gives -2000. Values outside the range are clamped first.
LONG CSoundManager::VolumeToAttenuation(LONG min, LONG max, LONG value)
{
    if (value < min)
        value = min;
    if (value > max)
        value = max;
    // The lower end is settled before the logarithm, which has no finite result for a volume of 0.
    // It is also tested before the upper end, so an empty range (min equal to max) comes out
    // silent.
    if (value == min)
        return -10000;
    if (value == max)
        return 0;
    double divisor = value == 0 ? 1.0 : double(value);
    return static_cast<LONG>(-2000.0 * std::log10(double(min + max) / divisor));
}

// Overwrites the interface pointers and the buffer table without releasing them, so it may run
// only while nothing is open; Open checks m_opened before calling it. The device table, the
// version data and the locks are left alone, since they belong to Initialize and FreeDevices.
void CSoundManager::Reset()
{
    m_opened = 0;
    m_notifyPeriod = 5;
    m_window = nullptr;
    m_totalBytes = 0;
    m_directSound = nullptr;
    m_primary = nullptr;
    ClearError();
    m_buffers = nullptr;
    m_bufferCount = 0;
    m_listener = nullptr;
    ResetListener();
    m_reverbSupport = 7;
    m_reverbChanged = 0;
    m_listenerChanged = 0;
    m_openFlags = 2;
    m_coordinateSystem = 1;
    m_converter = nullptr;
    ResetPlayParams();
    m_streamPartCount = 32;
    m_streamPartSize = 8192;
    m_reverseStereo = 0;
    m_softwareMixing = 0;
    m_lastInstance = -1;
}

// ---- devices -------------------------------------------------------------------

void CSoundManager::AddDevice(const GUID* guid, const char* description, const char* module)
{
    // Growing the table may move it, so a TSMDEVICE pointer taken earlier must not be used after
    // another device is added. When realloc fails, the old table stays intact and the new device
    // is left out.
    auto* grown = static_cast<TSMDEVICE*>(std::realloc(m_devices, sizeof(TSMDEVICE) * (m_deviceCount + 1)));
    if (!grown)
        return;
    m_devices = grown;
    TSMDEVICE& d = m_devices[m_deviceCount];
    std::memset(&d, 0, sizeof d);
    d.size = kTsmDeviceSize;
    // The GUID is copied because the enumeration lends it for the length of the callback.
    // DirectSound reports the default device with a null GUID, and that null is kept, since
    // DirectSoundCreate takes it to mean the default device.
    if (guid) {
        d.guid = static_cast<GUID*>(std::malloc(sizeof(GUID)));
        if (d.guid)
            *d.guid = *guid;
    }
    d.description = CopyText(description);
    d.module = CopyText(module);
    ++m_deviceCount;
    Trace("Found device %s, driver %s, lpguid %p", description ? description : "", module ? module : "",
          static_cast<const void*>(guid));
}

BOOL CSoundManager::EnumerateDevice(GUID* guid, LPCSTR description, LPCSTR module, LPVOID context)
{
    static_cast<CSoundManager*>(context)->AddDevice(guid, description, module);
    // TRUE tells DirectSound to go on with the next device.
    return TRUE;
}

// Frees what Initialize built: the device records with their strings and capabilities, the version
// text and the locks. Pointers and counts are reset as they go, so a second call finds nothing to
// free. TSMDEVICE pointers handed out by GetDevice are dead afterwards.
void CSoundManager::FreeDevices()
{
    for (DWORD i = 0; i < m_deviceCount; ++i) {
        std::free(m_devices[i].guid);
        std::free(m_devices[i].description);
        std::free(m_devices[i].module);
        std::free(m_devices[i].caps);
    }
    std::free(m_devices);
    m_devices = nullptr;
    m_deviceCount = 0;
    std::free(m_versionText);
    m_versionText = nullptr;
    std::memset(m_version, 0, sizeof m_version);
    m_versionParts = 0;
    for (CRITICAL_SECTION** lock : { &m_lock1, &m_lock2 }) {
        if (*lock) {
            DeleteCriticalSection(*lock);
            delete *lock;
            *lock = nullptr;
        }
    }
}

// Reads the version string from dsound.dll's resources and requires at least 4.5. The text is
// split at the dots and read in base 10, so a leading zero does no harm: "4.08.01.0881" gives 4,
// 8, 1 and 881 in four parts.
BOOL CSoundManager::ReadDirectSoundVersion()
{
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA("dsound.dll", &handle);
    if (size == 0)
        return Fail(TSMERR_NODSOUND, 0);
    void* block = std::malloc(size);
    if (!block)
        return Fail(TSMERR_ALLOC);
    void* value = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoA("dsound.dll", handle, size, block)
        || !VerQueryValueA(block, "\\VarFileInfo\\Translation", &value, &length) || length < 4) {
        std::free(block);
        return Fail(TSMERR_VERSIONINFO, 0);
    }
    // The first translation entry holds a language word and a code page word, low byte first.
    // Bytes 09 04 B0 04 give 0409 and 04b0, hence the path \StringFileInfo\040904b0\FileVersion.
    const BYTE* words = static_cast<const BYTE*>(value);
    char path[64];
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%4.4x%4.4x\\FileVersion", words[0] | (words[1] << 8),
                  words[2] | (words[3] << 8));
    if (!VerQueryValueA(block, path, &value, &length) || !value) {
        std::free(block);
        return Fail(TSMERR_VERSIONINFO, 0);
    }
    std::free(m_versionText);
    // The value points into the block, so it must be copied before the block is freed.
    m_versionText = CopyText(static_cast<const char*>(value));
    std::free(block);
    if (!m_versionText)
        return Fail(TSMERR_ALLOC);
    DWORD parts = 0;
    const char* p = m_versionText;
    while (*p) {
        DWORD number = static_cast<DWORD>(std::strtoul(p, nullptr, 10));
        // Parts beyond the fourth are counted but not stored, which keeps the index inside
        // m_version.
        if (parts < 4)
            m_version[parts] = number;
        ++parts;
        const char* dot = std::strchr(p, '.');
        if (!dot)
            break;
        p = dot + 1;
    }
    m_versionParts = parts;
    // A lone major number is refused before the minor is compared, since m_version[1] would not
    // have been read from this text.
    if (parts < 2)
        return Fail(TSMERR_VERSIONDETAIL, parts);
    if (m_version[0] < 4)
        return Fail(TSMERR_DSVERSION, 0);
    // Versions 4.0 to 4.4 are refused with the minor number as detail; any major above 4 passes
    // whatever its minor.
    if (m_version[0] == 4 && m_version[1] < 5)
        return Fail(TSMERR_DSVERSION, m_version[1]);
    return TRUE;
}

// Prepares the manager for Open: optional version check, device enumeration, a trial opening of
// each device found, then the locks. A header version that differs brings up a message box but
// does not stop the work. A failed version check ends the call before any device is listed.
BOOL CSoundManager::Initialize(DWORD headerVersion, int checkFileVersion)
{
    ClearError();
    if (headerVersion != kTsmHeaderVersion) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "DOZODAD reports to be at version %d\nand LIBRARY indicates version %d.\nCheck out for updated "
                      "library\nat technical direction offices.",
                      int(kTsmHeaderVersion), int(headerVersion));
        MessageBoxA(nullptr, text, "WARNING...", MB_OK);
    }
    m_banner = kBanner;
    if (checkFileVersion && !ReadDirectSoundVersion())
        return FALSE;
    if (HRESULT hr = DirectSoundEnumerateA(EnumerateDevice, this))
        return Fail(TSMERR_ENUMERATE, static_cast<DWORD>(hr));
    // The index moves on only past a device that is kept. If device 1 of 0, 1, 2 fails to open,
    // one record is moved down, the old device 2 becomes device 1, and the loop probes index 1
    // again.
    for (DWORD i = 0; i < m_deviceCount;) {
        IDirectSound* probe = nullptr;
        HRESULT hr = DirectSoundCreate(m_devices[i].guid, &probe, nullptr);
        if (FAILED(hr)) {
            Trace("Skipping device %d : %s. Can't initializing it...", int(i), m_devices[i].description);
            Log("Erreur ( CSoundManager ) : le peripherique de son %d (%s) ne s'ouvre pas (%x), il est ignore !\n",
                int(i), m_devices[i].description ? m_devices[i].description : "", static_cast<unsigned>(hr));
            std::free(m_devices[i].guid);
            std::free(m_devices[i].description);
            std::free(m_devices[i].module);
            std::free(m_devices[i].caps);
            std::memmove(m_devices + i, m_devices + i + 1, sizeof(TSMDEVICE) * (m_deviceCount - i - 1));
            --m_deviceCount;
            continue;
        }
        // GetDeviceCaps and GetSpeakerConfig work on m_directSound, so the probe is lent to that
        // member for the two calls and the former pointer is put back before the probe is
        // released. Their results are not tested: a device stays in the list even when a query
        // fails, with null capabilities if that was the one.
        IDirectSound* saved = m_directSound;
        m_directSound = probe;
        GetDeviceCaps(&m_devices[i]);
        GetSpeakerConfig(&m_devices[i].speakerConfig);
        m_directSound = saved;
        probe->Release();
        ++i;
    }
    // Drops errors left by the queries above, which do not make the initialization fail.
    ClearError();
    for (CRITICAL_SECTION** lock : { &m_lock1, &m_lock2 }) {
        if (*lock)
            continue;
        *lock = new (std::nothrow) CRITICAL_SECTION;
        // A section that could not be initialized is deleted without DeleteCriticalSection and its
        // pointer nulled, so FreeDevices passes over it. A lock that already exists from an
        // earlier call is kept.
        if (!*lock || !InitializeCriticalSectionAndSpinCount(*lock, 0)) {
            delete *lock;
            *lock = nullptr;
            return Fail(TSMERR_CRITICALSECTION);
        }
    }
    return TRUE;
}

// The pointer leads into the manager's own table and must not be freed. An index out of range
// gives null and records no error.
TSMDEVICE* CSoundManager::GetDevice(int index)
{
    ClearError();
    if (index < 0 || DWORD(index) >= m_deviceCount)
        return nullptr;
    return &m_devices[index];
}

// Needs a live m_directSound, which is the probe during Initialize and the opened device later.
// The capability block is allocated on the first call and refilled on later ones. If DirectSound
// refuses, it is freed and nulled, so a caller such as Open may take a non-null block as filled.
BOOL CSoundManager::GetDeviceCaps(TSMDEVICE* device)
{
    ClearError();
    if (!device || device->size != kTsmDeviceSize)
        return Fail(TSMERR_BADARG, 0);
    if (!m_directSound)
        return Fail(TSMERR_NODS);
    if (!device->caps) {
        device->caps = static_cast<DSCAPS*>(std::calloc(1, sizeof(DSCAPS)));
        if (!device->caps)
            return FALSE;
    }
    // DirectSound identifies the structure by its size and rejects the call if this is not set.
    device->caps->dwSize = sizeof(DSCAPS);
    if (HRESULT hr = DSound_GetCaps(m_directSound, device->caps)) {
        std::free(device->caps);
        device->caps = nullptr;
        return Fail(TSMERR_GETCAPS, static_cast<DWORD>(hr));
    }
    return TRUE;
}

BOOL CSoundManager::GetSpeakerConfig(DWORD* config)
{
    ClearError();
    if (!m_directSound)
        return Fail(TSMERR_NODS);
    if (!config)
        return Fail(TSMERR_BADARG, 0);
    if (HRESULT hr = DSound_GetSpeakerConfig(m_directSound, config))
        return Fail(TSMERR_SPEAKER, static_cast<DWORD>(hr));
    return TRUE;
}

BOOL CSoundManager::SetSpeakerConfig(DWORD config)
{
    ClearError();
    if (!m_directSound)
        return Fail(TSMERR_NODS);
    if (HRESULT hr = DSound_SetSpeakerConfig(m_directSound, config))
        return Fail(TSMERR_SPEAKER, static_cast<DWORD>(hr));
    return TRUE;
}

// Requires m_opened, so Open sets that flag before calling here. Levels 1 to 4 are accepted; the
// error detail tells a missing window (1) from a level out of range (2).
BOOL CSoundManager::SetCooperativeLevel(HWND window, DWORD level)
{
    ClearError();
    if (!m_opened)
        return Fail(TSMERR_NOTOPENED);
    if (!window)
        return Fail(TSMERR_BADARG, 1);
    if (level < 1 || level > 4)
        return Fail(TSMERR_BADARG, 2);
    if (!m_directSound)
        return Fail(TSMERR_NODS);
    if (HRESULT hr = DSound_SetCooperativeLevel(m_directSound, window, level))
        return Fail(TSMERR_COOPLEVEL, static_cast<DWORD>(hr));
    return TRUE;
}

BOOL CSoundManager::CreatePrimaryBuffer(DWORD openFlags)
{
    ClearError();
    if (!m_opened)
        return Fail(TSMERR_NOTOPENED);
    // The two low bits must hold exactly the 2D or the 3D mode; other flags may be set beside
    // them.
    DWORD mode = openFlags & 3;
    if (mode != TSM_OPEN_3D && mode != TSM_OPEN_2D)
        return Fail(TSMERR_BADARG, 1);
    if (!m_directSound)
        return Fail(TSMERR_NODS);
    if (!m_primary) {
        DSBUFFERDESC desc {};
        desc.dwSize = sizeof(DSBUFFERDESC);
        // A 3D listener can be obtained only from a primary buffer created with DSBCAPS_CTRL3D,
        // hence the extra flag in 3D mode. The size and format fields stay zero, as DirectSound
        // demands for a primary buffer.
        desc.dwFlags = (openFlags & TSM_OPEN_3D) ? (DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D) : DSBCAPS_PRIMARYBUFFER;
        if (HRESULT hr = DSound_CreateSoundBuffer(m_directSound, &desc, &m_primary, nullptr)) {
            m_primary = nullptr;
            return Fail(TSMERR_CREATEPRIMARY, static_cast<DWORD>(hr));
        }
    }
    // The primary's own play only keeps the mixer running; its failure is said, the opening goes on.
    if (HRESULT hr = DSBuffer_Play(m_primary, 0, 0, DSBPLAY_LOOPING))
        Fail(TSMERR_PLAY, static_cast<DWORD>(hr));
    // Success is returned even when the play call failed. Within Open, the steps that follow clear
    // that error record, so the failure shows in the log rather than in the last error.
    return TRUE;
}

BOOL CSoundManager::SetPrimaryFormat(WORD rate, WORD bits, WORD channels)
{
    ClearError();
    if (!m_opened)
        return Fail(TSMERR_NOTOPENED);
    if (!m_primary)
        return Fail(TSMERR_NOPRIMARY);
    WAVEFORMATEX format {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = bits;
    // Bits are turned into bytes before the multiplication: 16 bits in 2 channels give a block of
    // 4 bytes, and at 22050 Hz that makes 88200 bytes per second.
    format.nBlockAlign = static_cast<WORD>(bits / 8 * channels);
    format.nAvgBytesPerSec = format.nBlockAlign * rate;
    if (HRESULT hr = DSBuffer_SetFormat(m_primary, &format))
        return Fail(TSMERR_PRIMARYFORMAT, static_cast<DWORD>(hr));
    return TRUE;
}

// Opens a device in a fixed order: DirectSound object, cooperative level, primary buffer, listener
// in 3D mode, primary format. The level must come before the format because DirectSound refuses a
// primary format change at the normal level. The device record has to be a valid one from the
// table, which its size field shows.
BOOL CSoundManager::Open(HWND window, TSMDEVICE* device, DWORD flags)
{
    ClearError();
    if (m_opened)
        return Fail(TSMERR_ALREADYOPENED);
    if (!device || device->size != kTsmDeviceSize)
        return Fail(TSMERR_BADARG, 0);
    DWORD mode = flags & 3;
    if (mode != TSM_OPEN_3D && mode != TSM_OPEN_2D)
        return Fail(TSMERR_BADARG, 0);
    Reset();
    Trace("Selected device = %s", device->description ? device->description : "");
    if (HRESULT hr = DirectSoundCreate(device->guid, &m_directSound, nullptr)) {
        m_directSound = nullptr;
        return Fail(TSMERR_CREATEDS, static_cast<DWORD>(hr));
    }
    m_window = window;
    // Set before the remaining steps because SetCooperativeLevel, CreatePrimaryBuffer and
    // SetPrimaryFormat refuse to work on a closed manager. From here on, a failure must leave
    // through giveUp.
    m_opened = 1;
    m_openFlags = flags;
    // Undoes a partial opening, dependents first and the DirectSound object last, then marks the
    // manager closed so that Open can be tried again. It leaves the error record of the failed
    // step in place.
    auto giveUp = [this] {
        if (m_listener) {
            m_listener->Release();
            m_listener = nullptr;
        }
        if (m_primary) {
            m_primary->Release();
            m_primary = nullptr;
        }
        m_directSound->Release();
        m_directSound = nullptr;
        m_opened = 0;
        return FALSE;
    };
    if (!SetCooperativeLevel(window, DSSCL_EXCLUSIVE))
        return giveUp();
    if (!CreatePrimaryBuffer(flags))
        return giveUp();
    if (flags & TSM_OPEN_3D) {
        void* listener = nullptr;
        if (FAILED(m_primary->QueryInterface(IID_IDirectSound3DListener, &listener)))
            return giveUp();
        m_listener = static_cast<IDirectSound3DListener*>(listener);
        CommitDeferred();
    }
    if (!SetPrimaryFormat(22050, 16, 2))
        return giveUp();
    // Software mixing is chosen when the card mixes some buffers in hardware but none that stream,
    // for instance 32 in all and 0 streaming, or when the caller asks for it. Without
    // capabilities, the caller's flag alone decides.
    const DSCAPS* caps = device->caps;
    if ((caps && caps->dwMaxHwMixingAllBuffers != 0 && caps->dwMaxHwMixingStreamingBuffers == 0)
        || (flags & TSM_OPEN_SOFTWARE))
        m_softwareMixing = 1;
    return TRUE;
}

// Releases in order of dependence: files still playing, then secondary buffers, listener, primary
// buffer, and the DirectSound object last. The device table and locks remain, so Open may follow
// without another Initialize.
BOOL CSoundManager::Close()
{
    ClearError();
    if (!m_opened)
        return Fail(TSMERR_NOTOPENED_CLOSE);
    FreeEndedFiles(true);
    // Errors raised while the files were being freed do not count against the closing.
    ClearError();
    for (DWORD i = 0; i < m_bufferCount; ++i) {
        // Slots can be null, since FreeSound empties them without shrinking the table.
        // DestroyBuffer does not free the record itself, so that is done here.
        if (TSMBUFFER* b = m_buffers[i]) {
            DestroyBuffer(b);
            std::free(b);
        }
    }
    std::free(m_buffers);
    m_buffers = nullptr;
    m_bufferCount = 0;
    if (m_listener) {
        m_listener->Release();
        m_listener = nullptr;
    }
    if (m_primary) {
        m_primary->Release();
        m_primary = nullptr;
    }
    if (m_directSound) {
        m_directSound->Release();
        m_directSound = nullptr;
    }
    m_window = nullptr;
    m_opened = 0;
    return TRUE;
}

// The caller's array must have room for 11 words. The order is not that of DSCAPS: the free static
// 3D count comes last, at index 10, after the memory sizes.
BOOL CSoundManager::CopyCaps(const DSCAPS* caps, DWORD* words)
{
    if (!caps || !words)
        return FALSE;
    words[0] = caps->dwMinSecondarySampleRate;
    words[1] = caps->dwMaxSecondarySampleRate;
    words[2] = caps->dwPrimaryBuffers;
    words[3] = caps->dwMaxHw3DAllBuffers;
    words[4] = caps->dwMaxHw3DStaticBuffers;
    words[5] = caps->dwMaxHw3DStreamingBuffers;
    words[6] = caps->dwFreeHw3DAllBuffers;
    words[7] = caps->dwFreeHw3DStreamingBuffers;
    words[8] = caps->dwTotalHwMemBytes;
    words[9] = caps->dwFreeHwMemBytes;
    words[10] = caps->dwFreeHw3DStaticBuffers;
    return TRUE;
}

const char* CSoundManager::GetVersionText()
{
    Trace("%s", m_banner ? m_banner : "");
    return m_banner;
}

BOOL CSoundManager::SetPlayParams(LONG pan, DWORD volume, DWORD frequency, DWORD position)
{
    m_playPan = pan;
    m_playVolume = volume;
    m_playFrequency = frequency;
    m_playPosition = position;
    return TRUE;
}

BOOL CSoundManager::ResetPlayParams() { return SetPlayParams(0, 100, 0, 0); }

// A volume above 100 is refused rather than clamped: the former value stays and no error is
// recorded.
BOOL CSoundManager::SetMasterVolume(DWORD volume)
{
    if (volume > 100)
        return FALSE;
    m_masterVolume = volume;
    return TRUE;
}

// ---- sounds --------------------------------------------------------------------

void CSoundManager::FreeSoundParts(TSMSOUND* sound)
{
    std::free(sound->desc.lpwfxFormat);
    sound->desc.lpwfxFormat = nullptr;
    std::free(sound->name);
    sound->name = nullptr;
    sound->size = 0;
}

// Reads the whole data through the sound's callbacks; `reopen` opens the
// source again first (data read at each upload).
BOOL CSoundManager::LoadSoundData(TSMSOUND* sound, bool reopen)
{
    if (reopen) {
        // The values reported on reopening are dropped: the byte count kept from the first opening
        // sets how much is read.
        DWORD bytes = 0, rate = 0, bits = 0, channels = 0;
        if (!sound->open(sound->name, &bytes, &rate, &bits, &channels, sound->user))
            return Fail(TSMERR_USERINFO);
    }
    DWORD bytes = sound->desc.dwBufferBytes;
    // A size near 4 GiB would wrap the 16 spare bytes around.
    sound->data = bytes > 0xFFFFFFFFu - 16 ? nullptr : static_cast<BYTE*>(std::malloc(size_t(bytes) + 16));
    if (!sound->data) {
        sound->close(sound->user);
        return Fail(TSMERR_ALLOC, 1);
    }
    // The source is closed whether or not the read succeeded, so once this method has an open
    // source the caller must not close it again. On failure, data is left null.
    BOOL ok = sound->read(sound->data, bytes, sound->user);
    sound->close(sound->user);
    if (!ok) {
        std::free(sound->data);
        sound->data = nullptr;
        return Fail(TSMERR_USERREAD, 2);
    }
    return TRUE;
}

// Opens the source to learn its format, builds the buffer description and, unless the sound is
// deferred, reads the samples at once. Bad arguments are reported by position, 1 to 5, before the
// record is touched. The callbacks and the user pointer are kept in the record, so for a deferred
// sound they must outlive this call.
BOOL CSoundManager::LoadSoundUser(const char* name, TSMSOUND* sound, TSMOpenProc open, TSMReadProc read,
                                  TSMCloseProc close, void* user, DWORD flags)
{
    ClearError();
    if (!name)
        return Fail(TSMERR_BADARG, 1);
    if (!sound)
        return Fail(TSMERR_BADARG, 2);
    if (!open)
        return Fail(TSMERR_BADARG, 3);
    if (!read)
        return Fail(TSMERR_BADARG, 4);
    if (!close)
        return Fail(TSMERR_BADARG, 5);
    // Wipes the record without freeing anything, so a sound that is still loaded must go through
    // FreeSound first or its memory is lost.
    std::memset(sound, 0, sizeof *sound);
    sound->size = kTsmSoundSize;
    sound->name = CopyText(name);
    if (!sound->name) {
        sound->size = 0;
        return Fail(TSMERR_ALLOC, 2);
    }
    sound->open = open;
    sound->read = read;
    sound->close = close;
    sound->user = user;
    sound->flags = flags;
    DWORD bytes = 0, rate = 0, bits = 0, channels = 0;
    // A failed open is not followed by a close; past this point, every way out closes the source.
    if (!open(name, &bytes, &rate, &bits, &channels, user)) {
        FreeSoundParts(sound);
        return Fail(TSMERR_USERINFO);
    }
    auto* format = static_cast<WAVEFORMATEX*>(std::calloc(1, sizeof(WAVEFORMATEX)));
    if (!format) {
        close(user);
        FreeSoundParts(sound);
        return Fail(TSMERR_ALLOC, 1);
    }
    format->wFormatTag = WAVE_FORMAT_PCM;
    format->nChannels = static_cast<WORD>(channels);
    format->nSamplesPerSec = rate;
    format->wBitsPerSample = static_cast<WORD>(bits);
    // For 16 bits in 2 channels at 44100 Hz, the block is 4 bytes and the rate below 176400 bytes
    // per second.
    format->nBlockAlign = static_cast<WORD>(bits / 8 * channels);
    format->nAvgBytesPerSec = format->nBlockAlign * rate;
    sound->desc.dwSize = sizeof(DSBUFFERDESC);
    sound->desc.dwFlags = 0x100E2;
    sound->desc.dwBufferBytes = bytes;
    sound->desc.lpwfxFormat = format;
    // A deferred sound keeps its format and size but no samples; LoadSoundData can open the source
    // again by the stored name to fetch them.
    if (flags & TSM_SOUND_DEFERRED) {
        close(user);
        return TRUE;
    }
    // LoadSoundData has already closed the source and freed the data when it fails, so the format
    // and the name are all that is left to free.
    if (!LoadSoundData(sound, false)) {
        FreeSoundParts(sound);
        return FALSE;
    }
    return TRUE;
}

// Works as LoadSoundUser does, with a fill callback added as argument 6. The callbacks go into the
// fill fields, the plain open, read and close fields stay null, and TSM_SOUND_FILLED marks the
// difference. The samples are read here in any case, without LoadSoundData, which relies on the
// plain fields.
BOOL CSoundManager::LoadSoundUserFill(const char* name, TSMSOUND* sound, TSMOpenProc open, TSMReadProc read,
                                      TSMCloseProc close, TSMFillProc fill, void* user, DWORD flags)
{
    ClearError();
    if (!name)
        return Fail(TSMERR_BADARG, 1);
    if (!sound)
        return Fail(TSMERR_BADARG, 2);
    if (!open)
        return Fail(TSMERR_BADARG, 3);
    if (!read)
        return Fail(TSMERR_BADARG, 4);
    if (!close)
        return Fail(TSMERR_BADARG, 5);
    if (!fill)
        return Fail(TSMERR_BADARG, 6);
    std::memset(sound, 0, sizeof *sound);
    sound->size = kTsmSoundSize;
    sound->name = CopyText(name);
    if (!sound->name) {
        sound->size = 0;
        return Fail(TSMERR_ALLOC, 2);
    }
    sound->fillOpen = open;
    sound->fillRead = read;
    sound->fillClose = close;
    sound->fill = fill;
    sound->user = user;
    sound->flags = flags | TSM_SOUND_FILLED;
    DWORD bytes = 0, rate = 0, bits = 0, channels = 0;
    if (!open(name, &bytes, &rate, &bits, &channels, user)) {
        FreeSoundParts(sound);
        return Fail(TSMERR_USERINFO);
    }
    auto* format = static_cast<WAVEFORMATEX*>(std::calloc(1, sizeof(WAVEFORMATEX)));
    if (!format) {
        close(user);
        FreeSoundParts(sound);
        return Fail(TSMERR_ALLOC, 1);
    }
    format->wFormatTag = WAVE_FORMAT_PCM;
    format->nChannels = static_cast<WORD>(channels);
    format->nSamplesPerSec = rate;
    format->wBitsPerSample = static_cast<WORD>(bits);
    format->nBlockAlign = static_cast<WORD>(bits / 8 * channels);
    format->nAvgBytesPerSec = format->nBlockAlign * rate;
    sound->desc.dwSize = sizeof(DSBUFFERDESC);
    sound->desc.dwFlags = 0x100E2;
    sound->desc.dwBufferBytes = bytes;
    sound->desc.lpwfxFormat = format;
    sound->data = bytes > 0xFFFFFFFFu - 16 ? nullptr : static_cast<BYTE*>(std::malloc(size_t(bytes) + 16));
    if (!sound->data) {
        close(user);
        FreeSoundParts(sound);
        return Fail(TSMERR_ALLOC, 1);
    }
    if (!read(sound->data, bytes, user)) {
        // The data goes first because FreeSoundParts does not free it.
        std::free(sound->data);
        sound->data = nullptr;
        close(user);
        FreeSoundParts(sound);
        return Fail(TSMERR_USERREAD, 2);
    }
    close(user);
    Trace("\tSound (%s) just loaded...", name);
    return TRUE;
}

// Frees everything the sound holds but not the TSMSOUND itself, which remains the caller's and can
// be loaded again. Playback buffers go first because their records point back to the sound.
BOOL CSoundManager::FreeSound(TSMSOUND* sound)
{
    ClearError();
    if (!SoundOk(sound, 1))
        return FALSE;
    for (DWORD i = 0; i < m_bufferCount; ++i) {
        TSMBUFFER* b = m_buffers[i];
        if (b && b->sound == sound) {
            DestroyBuffer(b);
            std::free(b);
            // The slot is emptied rather than closed up, so the other buffers keep their indices.
            m_buffers[i] = nullptr;
        }
    }
    std::free(sound->indices);
    sound->indices = nullptr;
    sound->indexCapacity = 0;
    sound->buffersInUse = 0;
    // The user pointer belongs to the caller unless this flag is set; with it, the pointer must
    // come from malloc.
    if (sound->flags & TSM_SOUND_OWNS_USER) {
        std::free(sound->user);
        sound->user = nullptr;
    }
    if (!(sound->flags & TSM_SOUND_DEFERRED))
        std::free(sound->data);
    sound->data = nullptr;
    // Comes last because it resets the size that marks the record as loaded.
    FreeSoundParts(sound);
    return TRUE;
}
