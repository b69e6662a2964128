/*
 * Plays one sound file through CSoundManager. Create or CreateStream stores the settings, and
 * PlayAny hands them to the library and starts either the loaded record or a newly opened stream.
 * Volume and panning setters store their value and also pass it on when m_playing is set, so they
 * may be called before or during a play. The class volume factors are shared by all CSound
 * objects. Release drops the library pointer, after which plays fail until the object is created
 * again.
 */
#include "sound/Sound.h"

#include "files/FileManager.h"
#include "log/Log.h"
#include "os/fs.h"

#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

// The class volume factors: sfx, voice, ambient, 3D sfx.
float g_classVolume[4] = { 1.0f, 1.0f, 1.0f, 1.0f };

// One set of source procedures. Both tables below are indexed by CSound::Kind, so their order must
// follow that enum; entry 0 is empty because Load and PlayAny return on KIND_NONE before they
// index.
struct Callbacks {
    TSMOpenProc open;
    TSMReadProc read;
    TSMSeekProc seek;
    TSMCloseProc close;
};

// Whole loads (seek unused) and streams, by kind.
constexpr Callbacks kWhole[4] = {
    {},
    { SoundWaveOpen, SoundWaveRead, SoundWaveSeek, SoundWaveClose },
    { SoundApcFileOpen, SoundApcFileRead, nullptr, SoundApcFileClose },
    { SoundOggOpen, SoundOggRead, SoundOggSeek, SoundOggClose },
};
constexpr Callbacks kStream[4] = {
    {},
    { SoundWaveOpen, SoundWaveRead, SoundWaveSeek, SoundWaveClose },
    { SoundApcStreamOpen, SoundApcStreamRead, SoundApcStreamSeek, SoundApcStreamClose },
    { SoundOggOpen, SoundOggRead, SoundOggSeek, SoundOggClose },
};

// Shifts a rate by whole semitones, each a factor of 2^(1/12), and cuts off the fraction: 22050
// raised by 5 is 22050 * 1.3348, giving 29433. A negative pitch divides by the same factor. A base
// of 0 stays 0.
DWORD PitchedRate(DWORD base, int pitch)
{
    const float semitone = std::pow(2.0f, 1.0f / 12.0f);
    float rate = float(base);
    float step = std::pow(semitone, float(pitch < 0 ? -pitch : pitch));
    rate = pitch < 0 ? rate / step : rate * step;
    return DWORD(rate);
}

} // namespace

CSound::CSound() = default;

// Release calls into the library, so the CSoundManager must outlive the sounds created with it.
CSound::~CSound() { Release(); }

bool CSound::Create(const char* fileName, DWORD soundClass, bool autoDestroy, bool loadNow, CSoundManager* library)
{
    if (!fileName)
        return false;
    m_library = library;
    m_fileName = fileName;
    m_autoDestroy = autoDestroy ? 1 : 0;
    m_class = soundClass;
    m_stream = 0;
    // Without loadNow the file is not looked at yet, so true says nothing about whether it exists;
    // PlayAny loads it at the first play.
    return loadNow ? Load() : true;
}

bool CSound::CreateStream(const char* fileName, DWORD soundClass, bool autoDestroy, CSoundManager* library)
{
    if (!fileName)
        return false;
    m_library = library;
    m_fileName = fileName;
    m_autoDestroy = autoDestroy ? 1 : 0;
    m_class = soundClass;
    m_stream = 1;
    return true;
}

DWORD CSound::IsADPCM()
{
    char drive[MAX_PATH], folder[MAX_PATH], base[MAX_PATH], ext[MAX_PATH];
    _splitpath(m_fileName.c_str(), drive, folder, base, ext);
    if (strcasecmp(ext, ".wav") == 0)
        return KIND_WAV;
    if (strcasecmp(ext, ".apc") == 0)
        return KIND_APC;
    if (strcasecmp(ext, ".ogg") == 0)
        return KIND_OGG;
    Log(" Erreur ( CSound \\ IsADPCM ) : extension de son invalide (ni .wav ni .apc ni.ogg)!\n");
    return KIND_NONE;
}

void CSound::OggFallback()
{
    // Only WAV names have a fallback; a missing APC or Ogg file is left for the open to fail on.
    if (m_kind != KIND_WAV)
        return;
    CFileManager* files = SoundFileManager();
    int handle = 0;
    bool found = files->Open(&handle, m_fileName.c_str(), "rb");
    files->Close(handle);
    if (found)
        return;
    char drive[MAX_PATH], folder[MAX_PATH], base[MAX_PATH], ext[MAX_PATH];
    _splitpath(m_fileName.c_str(), drive, folder, base, ext);
    // Drive and folder are dropped: "sfx\\door.wav" becomes "ogg\\door.ogg". The new name replaces
    // m_fileName, so later plays go directly to the Ogg file.
    m_fileName = std::string("ogg\\") + base + ".ogg";
    m_kind = KIND_OGG;
}

bool CSound::Load()
{
    if (!m_library)
        return false;
    m_kind = IsADPCM();
    if (m_kind == KIND_NONE)
        return false;
    OggFallback();
    const Callbacks& c = kWhole[m_kind];
    BOOL ok = FALSE;
    if (m_kind == KIND_WAV) {
        // The source state lives on the stack of this branch, so it can serve the callbacks only
        // until LoadSoundUser returns. Streams use member states instead.
        WaveSourceState state;
        ok = m_library->LoadSoundUser(m_fileName.c_str(), &m_sound, c.open, c.read, c.close, &state, 0);
    } else if (m_kind == KIND_APC) {
        ApcFileState state;
        ok = m_library->LoadSoundUser(m_fileName.c_str(), &m_sound, c.open, c.read, c.close, &state, 0);
    } else {
        OggSourceState state;
        ok = m_library->LoadSoundUser(m_fileName.c_str(), &m_sound, c.open, c.read, c.close, &state, 0);
    }
    if (!ok)
        return false;
    m_loaded = 1;
    return true;
}

void CSound::Release()
{
    if (m_stream) {
        if (m_library && m_streamHandle)
            m_library->ReleaseStream(m_streamHandle);
        m_streamHandle = nullptr;
    } else if (m_library && m_loaded) {
        m_library->FreeSound(&m_sound);
        m_loaded = 0;
    }
    // Back to the defaults of a new object, except that pitch, frequency, class and file name are
    // kept.
    m_autoDestroy = 1;
    m_loaded = m_playing = m_paused = m_stream = 0;
    m_pan = 0;
    m_volume = 100.0f;
    m_remainingLoops = 0;
    m_library = nullptr;
}

bool CSound::Play(int loops) { return PlayAny(nullptr, loops); }

bool CSound::Play3D(TSM3DPARAMS* params, int loops) { return PlayAny(params, loops); }

bool CSound::PlayAny(TSM3DPARAMS* params, int loops)
{
    if (m_playing)
        Stop();
    // Counts the repeats left after this play: 3 becomes 2 and 1 becomes 0, while 0 and negative
    // values are kept as they are.
    m_remainingLoops = loops >= 1 ? loops - 1 : loops;
    if (!m_library)
        return false;
    // The library holds these for the start that follows: TSM_BUFFER_PLAYPARAMS below asks for
    // them to be used. The volume given here is without the class factor.
    if (!m_library->SetPlayParams(m_pan, DWORD(m_volume), m_frequency, 0))
        return false;
    BOOL ok = FALSE;
    if (m_stream) {
        m_kind = IsADPCM();
        if (m_kind == KIND_NONE)
            return false;
        OggFallback();
        const Callbacks& c = kStream[m_kind];
        // The stream goes on reading after this call, so its source state must be a member that
        // lives as long as the sound.
        void* state = m_kind == KIND_WAV ? static_cast<void*>(&m_wave)
            : m_kind == KIND_APC         ? static_cast<void*>(&m_apcStream)
                                         : static_cast<void*>(&m_ogg);
        ok = params ? m_library->StreamFile3D(m_fileName.c_str(), params, TSM_BUFFER_PLAYPARAMS, &m_streamHandle,
                                              c.open, c.read, c.seek, c.close, state)
                    : m_library->StreamFile(m_fileName.c_str(), TSM_BUFFER_PLAYPARAMS, &m_streamHandle, c.open,
                                            c.read, c.seek, c.close, state);
        if (ok) {
            // Receives 18 bytes of wave format followed by the DSBCAPS; the copy below is limited
            // to 18 bytes in case the structure is padded to a larger size.
            BYTE info[18 + sizeof(DSBCAPS)] {};
            WAVEFORMATEX format {};
            if (m_library->GetStreamInfo(m_streamHandle, info)) {
                std::memcpy(&format, info, sizeof format < 18 ? sizeof format : 18);
                bool firstRate = m_streamRate == 0;
                m_streamRate = format.nSamplesPerSec;
                // A pitch set before the rate was known takes effect now.
                if (firstRate && m_pitch != 0) {
                    m_frequency = PitchedRate(m_streamRate, m_pitch);
                    m_library->SetStreamFrequency(m_streamHandle, m_frequency);
                }
            }
        }
    } else {
        if (!m_loaded)
            Load();
        ok = params ? m_library->PlaySound3D(&m_sound, params, TSM_BUFFER_PLAYPARAMS)
                    : m_library->PlaySound2D(&m_sound, TSM_BUFFER_PLAYPARAMS);
    }
    if (!ok)
        return false;
    m_playing = 1;
    // Must come after m_playing is set, since SetVolume otherwise stores the value and returns.
    // This call is what applies the class factor to the new play.
    SetVolume(m_volume);
    return true;
}

bool CSound::Stop()
{
    if (!m_playing)
        return true;
    if (!m_library)
        return false;
    if (m_stream) {
        if (!m_streamHandle || !m_library->StopStream(m_streamHandle))
            return false;
        m_library->ReleaseStream(m_streamHandle);
        // A stopped stream is gone, and the next play opens the file afresh; a whole sound keeps
        // its record and data.
        m_streamHandle = nullptr;
    } else if (!m_library->StopSound(&m_sound)) {
        return false;
    }
    m_playing = 0;
    m_paused = 0;
    return true;
}

bool CSound::Update3DInfo(TSM3DPARAMS* params)
{
    // Not playing counts as success and the record is dropped; Play3D brings its own.
    if (!m_playing)
        return true;
    if (!m_library)
        return false;
    if (m_stream)
        return m_streamHandle && m_library->Apply3DStream(m_streamHandle, params);
    return m_library->Apply3DSound(&m_sound, params);
}

bool CSound::Pause()
{
    if (m_paused || !m_playing || !m_library)
        return false;
    BOOL ok = m_stream ? m_library->PauseStream(m_streamHandle) : m_library->PauseSound(&m_sound);
    // m_playing stays set during a pause, so IsPlaying answers true for a paused sound.
    if (ok)
        m_paused = 1;
    return ok;
}

bool CSound::Resume()
{
    if (!m_paused || !m_library)
        return false;
    BOOL ok = m_stream ? m_library->ResumeStream(m_streamHandle) : m_library->ResumeSound(&m_sound);
    if (ok)
        m_paused = 0;
    return ok;
}

DWORD CSound::StreamRate() const { return m_streamRate; }

bool CSound::SetPitch(int pitch)
{
    if (pitch < -5 || pitch > 5)
        return false;
    m_pitch = pitch;
    DWORD base = 0;
    if (m_stream)
        base = StreamRate();
    else if (m_loaded && m_sound.desc.lpwfxFormat)
        base = m_sound.desc.lpwfxFormat->nSamplesPerSec;
    // The base rate is 0 while no format is known, and so is the result. PlayAny passes
    // m_frequency on at the next start, and works it out again once a stream's first open gives
    // the rate.
    m_frequency = PitchedRate(base, pitch);
    if (m_playing && !m_stream && m_library && !m_library->SetSoundFrequency(&m_sound, m_frequency))
        return false;
    return true;
}

bool CSound::SetPanning(int pan)
{
    if (pan < -100 || pan > 100)
        return false;
    m_pan = pan;
    if (!m_playing || !m_library)
        return true;
    return m_stream ? m_library->SetStreamPan(m_streamHandle, pan) : m_library->SetSoundPan(&m_sound, pan);
}

bool CSound::SetVolume(float volume)
{
    if (volume < 0.0f || volume > 100.0f)
        return false;
    m_volume = volume;
    if (!m_playing)
        return true;
    float applied = m_class < 4 ? volume * g_classVolume[m_class] : volume;
    // The upper limit is 99, so volume 100 with factor 1 reaches the library as 99; volume 80 with
    // factor 0.5 gives 40. A class number beyond the table plays unscaled.
    applied = applied < 0.0f ? 0.0f : applied > 99.0f ? 99.0f : applied;
    if (!m_library)
        return true;
    return m_stream ? m_library->SetStreamVolume(m_streamHandle, DWORD(applied))
                    : m_library->SetSoundVolume(&m_sound, DWORD(applied));
}

// The class setters only store the factor, unchecked. A sound already playing takes it up at its
// next SetVolume, where the product is limited.
void CSound::SetSfxClassVolume(float factor) { g_classVolume[CLASS_SFX] = factor; }
float CSound::GetSfxClassVolume() { return g_classVolume[CLASS_SFX]; }
void CSound::SetSfx3dClassVolume(float factor) { g_classVolume[CLASS_SFX3D] = factor; }
float CSound::GetSfx3dClassVolume() { return g_classVolume[CLASS_SFX3D]; }
void CSound::SetVoiceClassVolume(float factor) { g_classVolume[CLASS_VOICE] = factor; }
float CSound::GetVoiceClassVolume() { return g_classVolume[CLASS_VOICE]; }
void CSound::SetAmbientClassVolume(float factor) { g_classVolume[CLASS_AMBIENT] = factor; }
float CSound::GetAmbientClassVolume() { return g_classVolume[CLASS_AMBIENT]; }
void CSound::ResetClassVolumes()
{
    for (float& v : g_classVolume)
        v = 1.0f;
}
