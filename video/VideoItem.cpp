/*
 * Plays a movie inside a screen item and draws the matching subtitle over it. Create opens the
 * file, chooses the scale mode and turns the movie's pixel size into screen fractions; Play starts
 * it, Update waits for the next frame, and Draw presents that frame and notices the end. The
 * caller learns of the end from the item's state, which Draw sets once the movie reports that it
 * has stopped. The movie belongs to the item, while a subtitle reader may be the item's own or
 * borrowed.
 */
#include "video/VideoItem.h"

#include "core/Core.h"
#include "files/FileManager.h"
#include "log/Log.h"
#include "os/crtrand.h"
#include "os/kernel.h"
#include "ui/TxtItem.h"
#include "video/Movie.h"
#include "video/Subtitles.h"
#include "video/ZarMovie.h"

#include <exception>

namespace {

// The screen transition that follows a movie's end.
constexpr int kEndTransition = 35;
// Centring in the scale modes measures the movie against 640 x 480.
constexpr float kPerWidth = 0.0015625f;
constexpr float kPerHeight = 0.0020833334f;

CMovie* NewZarMovie() { return new CZarMovie; }
// Shared by all video items, so a change affects each later Create, but no movie already made.
CVideoItem::MovieFactory g_movieFactory = NewZarMovie;

} // namespace

void CVideoItem::SetMovieFactory(MovieFactory factory)
{
    g_movieFactory = factory ? factory : NewZarMovie;
}

CVideoItem::CVideoItem()
    : CItem(ITEM_KIND_VIDEO)
{
}

CVideoItem::~CVideoItem()
{
    // Named with its class because a virtual call in a destructor would not reach a subclass
    // anyway.
    CVideoItem::Destroy();
    os::CrtSrand(timeGetTime());
}

void CVideoItem::Destroy()
{
    m_movie.reset();
    ReleaseSubtitles();
}

bool CVideoItem::Create(const char* name, const void* reference, const char* file, float x, float y, float width,
    float height, bool subtitles, bool fillBorders)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes. A
    // refused call leaves the former movie in place.
    if (!reference || !file || !(width > 0.0f) || !(height > 0.0f))
        return false;
    m_fillBorders = fillBorders;
    // Drops the former movie and subtitles, so Create can be called again on the same item, but
    // LoadSubtitles must come after it.
    Destroy();
    m_file = file;
    m_reference = reference;

    CCore* core = CCore::GetInstance();
    m_movie.reset(g_movieFactory());
    if (!m_movie)
        return false;
    char path[MAX_PATH] = {};
    if (core->GetFileManager().FindFile(path, file)) {
        // A movie that cannot be read ends here, with its reason in the log; the game goes on.
        try {
            m_movie->Open(path);
        } catch (const std::exception& e) {
            Log("Erreur( CVideoItem \\ Create ) : %s [%s] !\n", e.what(), file);
            m_movie.reset();
            return false;
        }
    } else {
        // Without its file the movie has no frames and ends at once; the game goes on.
        Log("Erreur( CVideoItem \\ Create ) : film %s introuvable, il ne sera pas vu !\n", file);
    }

    float screenWidth = float(core->GetDisplayWidth());
    float screenHeight = float(core->GetDisplayHeight());
    int32_t movieWidth = m_movie->GetWidth();
    int32_t movieHeight = m_movie->GetHeight();
    float w = float(movieWidth) / screenWidth;
    float h = float(movieHeight) / screenHeight;

    int32_t scale = 0;
    // A 640-wide movie asked for at 800 on an 800-wide screen gets mode 800; asked for at exactly
    // 640 it keeps its size.
    if (movieWidth == 640 && width != 640.0f && screenWidth > 640.0f)
        scale = int32_t(screenWidth);
    m_movie->SetScaleMode(scale);
    bool scaled = scale == 800 || scale == 1024;
    // An enlarged movie is measured before enlargement. At 640 by 360 in mode 800, f is 360/480 =
    // 0.75 and y is 0.125, or row 75 of 600, which centres the 450 enlarged rows.
    if (y == -1.0f) {
        float f = scaled ? float(movieHeight) * kPerHeight : float(movieHeight) / screenHeight;
        y = (1.0f - f) * 0.5f;
    }
    if (x == -1.0f) {
        float f = scaled ? float(movieWidth) * kPerWidth : float(movieWidth) / screenWidth;
        x = (1.0f - f) * 0.5f;
    }
    if (!CItem::Init(name, x, y, w, h))
        return false;
    // Present converts into this surface before scaling, so it takes the movie's size and the
    // screen's pixel format.
    if (scale != 0)
        m_movie->GetConversionSurface().Create(
            uint32_t(movieWidth), uint32_t(movieHeight), core->GetScreenFormat(), 0, 1);
    m_subtitlesOn = subtitles;
    m_state = VIDEO_STOPPED;
    return true;
}

bool CVideoItem::Play()
{
    // A movie whose file was not found has no frames: it ends at once.
    if (!m_movie || m_movie->GetFrameCount() <= 0) {
        // Set here so that code waiting for the end does not wait for a movie that cannot start.
        m_state = VIDEO_ENDED;
        return false;
    }
    // The search only moves forward, so a second showing would otherwise find no earlier text.
    if (m_subtitles)
        m_subtitles->Rewind();
    m_movie->Play();
    m_state = VIDEO_PLAYING;
    return true;
}

bool CVideoItem::Stop()
{
    if (!m_movie) {
        m_state = VIDEO_ENDED;
        return false;
    }
    m_movie->Stop();
    m_state = VIDEO_STOPPED;
    CCore* core = CCore::Existing();
    if (core && core->IsHighResolution())
        m_movie->GetConversionSurface().Release();
    return true;
}

void CVideoItem::Update(uint32_t time)
{
    CItem::Update(time);
    if (m_movie)
        m_movie->WaitFrame();
}

void CVideoItem::Draw()
{
    if (!m_movie) {
        m_state = VIDEO_ENDED;
        return;
    }
    CCore* core = CCore::GetInstance();
    // The end is found by polling at draw time, so the state stays at playing until the next Draw.
    if (m_movie->GetState() == MOVIE_STOPPED) {
        core->StartTransition(kEndTransition);
        m_state = VIDEO_ENDED;
    } else {
        float W = float(core->GetDisplayWidth());
        float H = float(core->GetDisplayHeight());
        CScreenRect rect;
        // The near edges are rounded and the far ones are the last pixel inside. With x 0.25,
        // width 0.5 and 640 columns, left is 160 and right 479, which makes 320 columns.
        rect.top = int32_t(m_y * H + 0.5f);
        rect.bottom = int32_t((m_y + GetHeight()) * H) - 1;
        rect.right = int32_t((m_x + GetWidth()) * W) - 1;
        rect.left = int32_t(m_x * W + 0.5f);
        m_movie->PresentFrame(m_target, rect, m_fillBorders);
        m_state = VIDEO_PLAYING;
    }
    // Comes after the frame, so that the text lies on top of it. Find gives an empty string
    // between subtitles, and the text item is then not drawn.
    if (m_subtitlesOn && m_subtitles && m_subtitleItem) {
        const char* text = m_subtitles->Find(m_movie->GetTime());
        if (text && *text) {
            m_subtitleItem->SetText(text);
            m_subtitleItem->Draw();
        }
    }
}

bool CVideoItem::LoadSubtitles(const char* file, uint8_t font, CSubtitles* reader)
{
    ReleaseSubtitles();
    if (reader) {
        // A borrowed reader is not deleted here, so it must stay alive until ReleaseSubtitles,
        // Destroy or another LoadSubtitles.
        m_subtitles = reader;
        m_ownsSubtitles = false;
    } else {
        m_subtitles = new CSrtSubtitles;
        m_ownsSubtitles = true;
    }
    m_subtitleItem = std::make_unique<CTxtItem>();
    if (!m_subtitleItem->Create("SubTitle", "", font, 0xFFFFFFFFu, 0.0f, 0.0f, 2, 1, 1.0f, 0.95f))
        return false;
    // The result is not passed on: with an unreadable file the list is empty, no text appears and
    // the movie still plays. Without a file, a borrowed reader keeps the entries it already has.
    if (file)
        m_subtitles->Load(file);
    return true;
}

void CVideoItem::ReleaseSubtitles()
{
    // The flag is cleared along with the pointer below, so a second call does nothing.
    if (m_ownsSubtitles)
        delete m_subtitles;
    m_subtitles = nullptr;
    m_ownsSubtitles = false;
    m_subtitleItem.reset();
}
