#include "gfx2d/Transition.h"

#include "gfx2d/PixelRoutines.h"
#include "gfx2d/SprLib.h"

#include <algorithm>

namespace {

constexpr uint32_t kBlitWait = 0x01000000;

// Releases a picture that a rebuild need not keep: the next frame takes it again.
void DropPicture(CDirectDrawSurface& picture, CTransition::SKeptPicture& kept)
{
    if (!picture.m_surface)
        return;
    kept = CTransition::SKeptPicture();
    picture.Release();
}

} // namespace

CDirectDrawSurface* CTransition::BackBuffer()
{
    return GetSprLibHost().backBuffer ? GetSprLibHost().backBuffer() : nullptr;
}

void CTransition::MakePicture(CDirectDrawSurface& picture)
{
    uint32_t width = 0, height = 0;
    SprHostScreenSize(&width, &height);
    if (!width || !height)
        return;
    picture.Initialize(width, height, SprHostScreenFormat(), DDS_SYSTEMMEMORY);
    // Fresh memory is never shown: a picture re-made after a display loss is black.
    if (picture.m_surface)
        Clear(&picture, CColor());
}

void CTransition::ReleasePicture(CDirectDrawSurface& picture, SKeptPicture& kept) const
{
    // Released already (the game's effects and the core both release it): what was
    // kept stays.
    if (!picture.m_surface)
        return;
    kept = SKeptPicture();
    // Only a transition under way, and run, shows its pictures again. A finished
    // one, or one let go (the game's effects hold the last one until the next),
    // keeps nothing: its next Start takes new pictures.
    if (m_keptOverRebuild && !m_done && picture.m_width && picture.m_height) {
        CPixelBufferLock lock(&picture, PB_LOCK_READ);
        if (picture.m_data) {
            const size_t row = size_t(picture.m_width) * picture.BytesPerPixel();
            kept.width = picture.m_width;
            kept.height = picture.m_height;
            kept.format = picture.m_format;
            kept.pixels.resize(row * picture.m_height);
            for (uint32_t y = 0; y < picture.m_height; ++y)
                std::copy_n(picture.Row(y), row, kept.pixels.data() + y * row);
        }
    }
    picture.Release();
}

void CTransition::RemakePicture(CDirectDrawSurface& picture, SKeptPicture& kept)
{
    // Made again already: it holds its pixels.
    if (picture.m_surface)
        return;
    MakePicture(picture);
    if (picture.m_surface && !kept.pixels.empty() && kept.width == picture.m_width
        && kept.height == picture.m_height && kept.format == picture.m_format) {
        CPixelBufferLock lock(&picture, PB_LOCK_READ | PB_LOCK_WRITE);
        if (picture.m_data) {
            const size_t row = size_t(picture.m_width) * picture.BytesPerPixel();
            for (uint32_t y = 0; y < picture.m_height; ++y)
                std::copy_n(kept.pixels.data() + y * row, row, picture.Row(y));
        }
    }
    kept = SKeptPicture();
}

CTransition::CTransition()
{
    MakePicture(m_old);
    MakePicture(m_new);
}

void CTransition::Start()
{
    m_startTime = -1;
    CaptureSource();
    SetRunning(0);
    m_done = 0;
}

void CTransition::Finish()
{
    if (!m_done) {
        m_progress = 1.0f;
        m_done = 1;
    }
}

void CTransition::Update(int32_t time)
{
    if (m_startTime == -1) {
        SetRunning(1);
        m_startTime = time;
    }
    if (!m_running)
        m_progress = 0.0f;
    else if (m_duration <= 0)
        m_progress = 2.0f; // no duration: over at once
    else
        m_progress = float(double(int64_t(time) - m_startTime) / double(m_duration));
}

uint32_t CTransition::Weight(float progress)
{
    const int32_t w = int32_t(std::clamp(progress, 0.0f, 1.0f) * 255.0f);
    return uint32_t(w);
}

void CTransition::SetParams(const void* params)
{
    m_duration = int32_t(static_cast<const STransitionParams*>(params)->duration);
}

void CTransition::ReleaseSurfaces()
{
    // Every frame's Draw takes the new picture again: only the old one is kept.
    DropPicture(m_new, m_keptNew);
    ReleasePicture(m_old, m_keptOld);
}

void CTransition::CreateSurfaces()
{
    RemakePicture(m_old, m_keptOld);
    RemakePicture(m_new, m_keptNew);
}

void CTransition::CaptureTarget()
{
    if (CDirectDrawSurface* back = BackBuffer())
        Blit(&m_new, back, kBlitWait);
}

void CTransition::CaptureSource()
{
    if (CDirectDrawSurface* back = BackBuffer())
        Blit(&m_old, back, kBlitWait);
}

bool CTransition::Blend(CDirectDrawSurface& source, CDirectDrawSurface& destination, uint32_t weight)
{
    if (!source.m_surface || !destination.m_surface)
        return false;
    void (*blend)(const void*, void*, uint32_t, uint32_t, uint32_t, int32_t) = nullptr;
    switch (CountMaskBits(SprHostScreenFormat().gMask)) {
    case 8:
        blend = MmxBlend32;
        break;
    case 6:
        blend = MmxBlend565;
        break;
    case 5:
        blend = MmxBlend555;
        break;
    default:
        return false;
    }
    CPixelBufferLock lockSource(&source, PB_LOCK_READ | PB_LOCK_WRITE);
    CPixelBufferLock lockDestination(&destination, PB_LOCK_READ | PB_LOCK_WRITE);
    const uint32_t width = std::min(source.m_width, destination.m_width);
    const uint32_t height = std::min(source.m_height, destination.m_height);
    // Row by row: the blends read their source without gaps, and the two
    // pictures need not share a pitch.
    for (uint32_t y = 0; y < height; ++y)
        blend(source.Row(y), destination.Row(y), weight, width, 1, 0);
    lockDestination.Release();
    lockSource.Release();
    return true;
}

bool CTransition::Draw()
{
    if (m_progress > 1.0f) {
        if (!m_done)
            Finish();
        return true;
    }
    if (!m_running)
        return false;
    CaptureTarget();
    Blend(m_old, m_new, 255 - Weight(m_progress));
    if (CDirectDrawSurface* back = BackBuffer())
        Blit(back, &m_new, kBlitWait);
    return false;
}

// ---- cross-fade -----------------------------------------------------------------------------

CCrossFadeTransition::CCrossFadeTransition()
{
    MakePicture(m_saved);
}

void CCrossFadeTransition::Start()
{
    CTransition::Start();
    m_captures = 0;
    m_progress = 0.0f;
}

void CCrossFadeTransition::CaptureSource()
{
    CTransition::CaptureSource();
    if (CDirectDrawSurface* back = BackBuffer())
        Blit(&m_saved, back, kBlitWait);
}

void CCrossFadeTransition::ReleaseSurfaces()
{
    // Between two frames the old picture is the saved one (Start takes both from
    // the screen, every Draw puts the old one back from it): the saved one is kept
    // for both. The new picture is kept once the first new frame is in it.
    if (m_captures)
        ReleasePicture(m_new, m_keptNew);
    else
        DropPicture(m_new, m_keptNew);
    DropPicture(m_old, m_keptOld);
    ReleasePicture(m_saved, m_keptSaved);
}

void CCrossFadeTransition::CreateSurfaces()
{
    CTransition::CreateSurfaces();
    RemakePicture(m_saved, m_keptSaved);
    if (m_old.m_surface && m_saved.m_surface)
        Blit(&m_old, &m_saved, kBlitWait);
}

bool CCrossFadeTransition::Draw()
{
    if (m_progress > 1.0f) {
        if (!m_done)
            Finish();
        return true;
    }
    if (!m_running)
        return false;
    if (m_captures == 0) {
        CaptureTarget();
        m_captures = 1;
    }
    Blend(m_new, m_old, Weight(m_progress));
    if (CDirectDrawSurface* back = BackBuffer())
        Blit(back, &m_old, kBlitWait);
    Blit(&m_old, &m_saved, kBlitWait);
    return false;
}

// ---- fader ----------------------------------------------------------------------------------

void CFader::SetParams(const void* params)
{
    const auto* p = static_cast<const STransitionParams*>(params);
    m_duration = int32_t(p->duration);
    m_script = p->script;
}

void CFader::CaptureTarget()
{
    Clear(&m_new, CColor());
}

bool CFader::Draw()
{
    const bool ended = CTransition::Draw();
    if (m_progress >= 1.0f && m_script != -1) {
        if (auto notify = GetSprLibHost().postActionNotify)
            notify(m_script, "Fader", "Black", 0, 0);
    }
    return ended;
}
