// The soundtrack's output of the movie player: the sound library's stream or
// waveOut, which clock the movie once the soundtrack is open. Until it comes,
// a movie with sound plays silent on the frame timer.
#include "video/ZarPlayer.h"

int CZarPlayer::StartSoundOutput()
{
    m_audioOn = false;
    return ZAR_OK;
}

void CZarPlayer::CloseSoundOutput() { }
void CZarPlayer::PauseSoundOutput() { }
void CZarPlayer::ResumeSoundOutput() { }
bool CZarPlayer::SetSoundOutputVolume(int) { return false; }
void CZarPlayer::SetSoundOutputRate(float) { }
