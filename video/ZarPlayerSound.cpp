// The soundtrack's output of the movie player: the sound library's stream or
// waveOut (CZarSoundtrack), which clock the movie once the soundtrack is open.
#include "video/ZarPlayer.h"

#include "video/ZarSoundtrack.h"

// The player as its soundtrack's clock sees it.
class CZarPlayerSoundClock : public IZarSoundClock {
public:
    explicit CZarPlayerSoundClock(CZarPlayer* player)
        : m_player(player)
    {
    }
    int DecodeSoundFrame(uint8_t* pcm, uint32_t bytes) override
    {
        int code = m_player->DecodeFrame(m_player->GetCurrentFrame(), pcm, bytes);
        // A decoding error ends playback as the end of the movie does.
        if (code != ZAR_OK)
            m_player->EndPlayback();
        return code;
    }
    void FrameDecoded() override { m_player->FrameDecoded(); }
    bool IsClockRunning() override { return m_player->IsRunning(); }
    void SetSoundError(int code) override { m_player->m_error.store(code, std::memory_order_release); }
    int GetSoundError() override { return m_player->GetLastError(); }

private:
    CZarPlayer* m_player;
};

int CZarPlayer::StartSoundOutput()
{
    if (!m_soundClock)
        m_soundClock = std::make_unique<CZarPlayerSoundClock>(this);
    m_soundtrack.SetManager(
        GetSoundManager(), OwnsSoundManager(), GetUseManagers(), reinterpret_cast<HWND>(GetDestinationValue()));
    m_soundtrack.SetStoredVolume(GetVolume());
    ZarSoundFormat format;
    format.kind = GetSoundKind() == SOUND_APC ? ZarSoundKind::Apc
        : GetSoundKind() == SOUND_OGG         ? ZarSoundKind::Ogg
                                              : ZarSoundKind::None;
    format.rate = uint32_t(GetSampleRate());
    format.stereo = IsStereo();
    format.firstPayloadLength = GetFirstSoundLength();
    format.fps = GetRate();
    format.frameCount = GetFrameCount();
    int code = m_soundtrack.Start(format, m_soundClock.get());
    m_audioOn = m_soundtrack.IsOn();
    return code;
}

void CZarPlayer::CloseSoundOutput()
{
    m_soundtrack.Close();
}

void CZarPlayer::PauseSoundOutput()
{
    m_soundtrack.Pause();
}

void CZarPlayer::ResumeSoundOutput()
{
    m_soundtrack.Resume();
}

bool CZarPlayer::SetSoundOutputVolume(int volume)
{
    return m_soundtrack.SetVolume(volume, true);
}

void CZarPlayer::SetSoundOutputRate(float fps)
{
    m_soundtrack.SetRate(fps);
}
