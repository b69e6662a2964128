/*
 * Adapts the ZAR player to the engine's movie interface. Open builds the player and a locked frame
 * surface, Play hands that surface's memory to the player, and each WaitFrame turns the player's
 * frame event into m_newFrame and a frame number. PresentFrame consumes that flag, converting the
 * picture through ConvertFrame. Stop ends playback but keeps the surface, while Close also
 * releases the surface and resets the movie.
 */
#include "video/ZarMovie.h"

#include "gfx2d/ImageConvert.h"
#include "log/Log.h"
#include "os/kernel.h"
#include "os/threads.h"
#include "os/xvidconvert.h"
#include "platform/Exception.h"
#include "sound/SoundStart.h"
#include "video/ZarPlayer.h"

#include <algorithm>
#include <mutex>

namespace {

constexpr int kPlayerVersion = 10000;
constexpr int kFormatPlanes = 0;
constexpr int kOutputBuffer = 2;
constexpr int kBlocksAhead = 16;
constexpr uint32_t kOwnerBits = 4;
// The player's volumes run from 0 to 99.
constexpr int kTopVolume = 99;
// A frame is due every period; this many periods without one is a stalled clock.
constexpr DWORD kStalledPeriods = 8;
constexpr DWORD kShortestFrameWait = 500;

const char kOpenError[] = "CZarMovie::Open : error opening Zar file";

} // namespace

CZarMovie::CZarMovie()
{
    ResetMovie();
}

CZarMovie::~CZarMovie()
{
    CZarMovie::Close();
}

uint32_t CZarMovie::AddFlags(uint32_t bits)
{
    // The return value is the bits passed in, not the combined flags.
    m_flags |= bits;
    return bits;
}

void CZarMovie::SoundTrack(int32_t track)
{
    // Both members change before the throw, so a caller who catches it finds the track stored and
    // only kOwnerBits left of the flags.
    m_soundTrack = track;
    m_flags &= kOwnerBits;
    throw Morvane::CZarMovieException("CZarMovie::SoundTrack : not supported");
}

bool CZarMovie::SetVolume(float volume)
{
    // Stored before any check, so GetVolume reports the requested value even when this returns
    // false.
    m_volume = volume;
    if (!m_player)
        return false;
    return m_player->SetVolume(std::min(int(volume * 100.0f), kTopVolume));
}

float CZarMovie::GetTime()
{
    // Frame 50 at 25 fps gives 2.0 seconds; a rate of zero or less gives 0 instead of a division
    // by it.
    return m_rate > 0.0f ? float(m_currentFrame) / m_rate : 0.0f;
}

float CZarMovie::GetDuration()
{
    return m_rate > 0.0f ? float(m_frameCount) / m_rate : 0.0f;
}

int32_t CZarMovie::GetHeight()
{
    return m_frame ? int32_t(m_frame->m_height) : 0;
}

int32_t CZarMovie::GetWidth()
{
    return m_frame ? int32_t(m_frame->m_width) : 0;
}

CPixelBuffer* CZarMovie::GetFrameSurface()
{
    // The movie keeps ownership: the pointer dangles after Close.
    return m_frame.get();
}

float* CZarMovie::GetTextureRect(float* out)
{
    if (out)
        std::copy(std::begin(m_texture), std::end(m_texture), out);
    return out;
}

void CZarMovie::Open(const char* path)
{
    if (m_open)
        Close();
    m_player = std::make_unique<CZarPlayer>();
    // The sound library is lent: with flags 0 the player does not take ownership and will not
    // delete it.
    m_player->Init(kPlayerVersion, 0, &g_SoundLibrary, nullptr);
    if (m_player->Open(path, kFormatPlanes) != ZAR_OK) {
        m_player.reset();
        throw Morvane::CZarMovieException(kOpenError);
    }
    int width = m_player->GetWidth();
    int height = m_player->GetHeight();
    m_frameCount = m_player->GetFrameCount();
    m_rate = m_player->GetRate();
    // The player decodes into the frame surface: a header whose picture it cannot hold is refused.
    auto frame = std::make_unique<CMemorySurface>();
    // The signs are tested first, as a negative size cast to uint32_t would become a huge one.
    if (width <= 0 || height <= 0
        || !frame->Create(uint32_t(width), uint32_t(height), PixelFormatFromId(PFID_A8R8G8B8), 0, 1)) {
        m_player->Close();
        m_player.reset();
        // Unlike the failure above, the frame count and rate are already stored by now, hence the
        // reset.
        ResetMovie();
        throw Morvane::CZarMovieException(kOpenError);
    }
    m_frame = std::move(frame);
    // The lock lasts until Close, because the player writes through m_data from Play onwards.
    m_frame->LockWithFlags(PB_LOCK_WRITE, 0);
    m_newFrame = false;
    m_open = true;
}

void CZarMovie::Close()
{
    // The player must stop before the surface goes, or its clock could decode into freed memory.
    if (m_open && m_player) {
        m_player->Close();
        m_player.reset();
    }
    if (m_frame) {
        m_frame->m_flags &= PB_KEEP_ON_UNLOCK;
        m_frame->Unlock();
        m_frame.reset();
    }
    m_player.reset();
    ResetMovie();
    m_frameEvent = nullptr; // the player's
    m_newFrame = false;
}

void CZarMovie::Play()
{
    if (!m_open || !m_player)
        return;
    m_texture[0] = 0.0f;
    m_texture[1] = 0.0f;
    // The picture's share of a power-of-two texture: 640 by 480 in 1024 by 512 gives 0.625 and
    // 0.9375.
    m_texture[2] = float(GetWidth()) / float(PowerOfTwoAbove(GetWidth()));
    m_texture[3] = float(GetHeight()) / float(PowerOfTwoAbove(GetHeight()));
    // Must precede the player's Play: NewFrameEvent returns null while the clock runs, and
    // WaitFrame treats a null event as a failed wait.
    m_frameEvent = m_player->NewFrameEvent();
    // A player that does not start ends the movie at the next WaitFrame.
    m_player->Play(m_frame->m_data, kOutputBuffer, 0, kBlocksAhead);
    m_state = MOVIE_PLAYING;
}

void CZarMovie::Pause(bool pause)
{
    if (!m_open || !m_player)
        return;
    if (pause) {
        m_player->Pause();
        // WaitFrame waits only in MOVIE_PLAYING, so a paused movie is not mistaken for a stalled
        // one.
        m_state = MOVIE_PAUSED;
    } else {
        m_player->Resume();
        m_state = MOVIE_PLAYING;
    }
}

void CZarMovie::Stop()
{
    if (m_state == MOVIE_STOPPED)
        return;
    m_state = MOVIE_STOPPED;
    if (m_player)
        m_player->Close();
}

DWORD CZarMovie::FrameWaitLimit() const
{
    // At 25 fps the period is 40 ms and eight make 320, so the 500 ms floor applies; at 10 fps the
    // limit is 800 ms.
    DWORD period = m_rate > 0.0f ? DWORD(1000.0f / m_rate) : 1000;
    return std::max(kShortestFrameWait, period * kStalledPeriods);
}

void CZarMovie::WaitFrame()
{
    if (m_state == MOVIE_PLAYING && m_player && m_player->IsRunning()) {
        DWORD waited = m_frameEvent ? WaitForSingleObject(m_frameEvent, FrameWaitLimit()) : WAIT_FAILED;
        if (waited == WAIT_OBJECT_0) {
            m_newFrame = true;
            // The auto-reset event holds one signal however many frames were decoded since the
            // last call, so the number is read from the player, not counted.
            m_currentFrame = m_player->GetCurrentFrame();
            Sleep(0);
            return;
        }
        Log("Erreur( CZarMovie \\ WaitFrame ) : le film n'avance plus (image %d sur %d) : fin du film !\n",
            m_currentFrame, m_frameCount);
        Stop();
    } else if (m_state == MOVIE_PLAYING && m_player) {
        // The movie has ended.
        Stop();
    }
    Sleep(0);
}

void CZarMovie::PresentFrame(CPixelBuffer* target, const CScreenRect& rect, bool fillBorders)
{
    if (!m_frame || m_currentFrame <= 0 || !m_newFrame || !m_player)
        return;
    {
        std::lock_guard<std::mutex> hold(m_player->PictureLock());
        Present(target, rect, fillBorders, ConvertFrame);
    }
    m_newFrame = false;
}

// The decoded picture into the target's layout: the decoder's planes through
// its converter, a JPEG frame (packed 24-bit in the frame surface) through the
// image converters.
void CZarMovie::ConvertFrame(
    CMovie* movie, uint8_t* destination, int32_t pitch, uint32_t greenBits, uint32_t width, uint32_t height)
{
    auto* self = static_cast<CZarMovie*>(movie);
    // The green depth identifies the target layout: 5 for 555, 6 for 565, 8 for 32-bit. Other
    // depths leave the destination untouched.
    if (greenBits != 5 && greenBits != 6 && greenBits != 8)
        return;
    const OsXvidImage& image = self->m_player->GetDecodedImage();
    uint32_t bytes = greenBits == 8 ? 4 : 2;
    if (image.plane[0]) {
        OsXvidImage output;
        output.csp = greenBits == 5 ? OS_XVID_CSP_RGB555 : greenBits == 6 ? OS_XVID_CSP_RGB565 : OS_XVID_CSP_BGRA;
        output.plane[0] = destination;
        // The pitch counts pixels and the stride bytes: 800 pixels at 4 bytes give 3200. The
        // signed cast keeps a negative pitch negative.
        output.stride[0] = int(pitch * int32_t(bytes));
        OsXvidConvert(image, output, int(width), int(height), self->m_planes);
        return;
    }
    ImageConverter convert = Image24Converter(greenBits); // 5, 6 or 8: checked above
    CMemorySurface* frame = self->m_frame.get();
    // The converter takes no source pitch, so one call serves only when the source rows follow
    // each other without a gap.
    if (width == frame->m_width) {
        convert(frame->m_data, destination, width, height, pitch);
        return;
    }
    // Otherwise each row is converted alone, its source offset taken from the full frame width: in
    // a 640-wide frame row 2 starts at byte 3840.
    for (uint32_t y = 0; y < height; ++y)
        convert(frame->m_data + size_t(y) * frame->m_width * 3, destination + ptrdiff_t(y) * pitch * bytes, width,
            1, pitch);
}
