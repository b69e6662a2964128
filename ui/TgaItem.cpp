#include "ui/TgaItem.h"

#include "core/Core.h"
#include "files/Tga.h"
#include "platform/Trace.h"
#include "ui/ImageItem.h"
#include "ui/ItemScreen.h"

#include <istream>
#include <new>

CTgaItem::CTgaItem()
    : CItem(ITEM_KIND_TGA)
{
}

CTgaItem::~CTgaItem()
{
    CTgaItem::Destroy();
}

bool CTgaItem::Create(
    const char* name, const char* file, CDirectDrawWindow*, float x, float y, const uint32_t* keyColour)
{
    m_keyColour = keyColour ? *keyColour : 0;
    LoadImage(file);
    const SItemScreen screen = SItemScreen::Current();
    if (!CItem::Init(name, x, y, float(m_image.m_width) / screen.width, float(m_image.m_height) / screen.height))
        return false;
    // Set only once the base has accepted the item, so Draw skips one whose creation failed.
    m_loaded = true;
    return true;
}

bool CTgaItem::LoadImage(const char* file)
{
    // A missing image is no failure: the checkerboard shows in its place.
    m_imageLoaded = ReadImage(file);
    return true;
}

bool CTgaItem::ReadImage(const char* file)
{
    // A null file becomes an empty name, which is not opened but can still be written to the
    // trace.
    const char* name = file ? file : "";
    CCore* core = CCore::Existing();
    std::istream* stream = nullptr;
    if (*name && core)
        stream = core->GetFileManager().OpenStream(name, std::ios::in | std::ios::binary);
    if (!stream) {
        TraceStream << "Missing : " << name << std::endl;
        MakeMissingImage(m_image);
        return false;
    }
    TraceStream << "Loading : " << name << std::endl;
    m_image.Release();
    TgaHeader header;
    CMemorySurface pixels;
    bool read = ReadTgaWithColorMap(*stream, header, pixels) && ImageItemSizeAccepted(header.width, header.height);
    // A stream exists only if the core did, so `core` needs no test here. The pixels are already
    // in memory, and closing now covers both outcomes.
    core->GetFileManager().CloseStream(stream);
    if (read) {
        // Into the screen's format, whatever the file's, so that the blit to the screen copies like to like.
        m_image.Initialize(header.width, header.height, core->GetScreenFormat(), 0);
        // A surface that could not be made counts as a failed read and leads to the replacement
        // below.
        read = m_image.m_surface != nullptr;
    }
    if (read) {
        // Paletted pixels are indices and must be looked up in the file's palette on the way to
        // the screen's format.
        if (pixels.Palette().m_data)
            SoftBlitPalette(m_image, pixels, pixels.Palette());
        else
            SoftBlit(m_image, pixels);
        return true;
    }
    MakeMissingImage(m_image);
    return false;
}

void CTgaItem::Destroy()
{
    m_image.Release();
    m_loaded = false;
    CItem::Destroy();
}

void CTgaItem::Draw()
{
    if (!m_visible || !m_loaded || !m_target || !m_image.m_surface)
        return;
    const SItemScreen screen = SItemScreen::Current();
    uint32_t viewWidth = 0, viewHeight = 0;
    InterfaceViewport(viewWidth, viewHeight);
    // Scales from the viewport to the display: an image 64 wide in a viewport of 640 on a display
    // of 1024 becomes 102.4. At x 0 the right edge is int(102.9) - 1 = 101, since the rectangle's
    // edges are inclusive.
    const float width = screen.width * float(m_image.m_width) / float(viewWidth);
    const float height = screen.height * float(m_image.m_height) / float(viewHeight);
    const CScreenRect rect(int32_t(screen.width * m_x + 0.5f), int32_t(screen.height * m_y + 0.5f),
        int32_t(width + screen.width * m_x + 0.5f) - 1, int32_t(height + screen.height * m_y + 0.5f) - 1);
    CScreenRect cut;
    if (rect.Width() <= 0 || rect.Height() <= 0 || !ClipScreenRect(rect, CScreenRect::Of(*m_target), &cut))
        return;
    // The part of the image that falls on the cut rectangle.
    const int64_t imageWidth = m_image.m_width, imageHeight = m_image.m_height;
    // Left and top round down, right and bottom round up, so partly covered image pixels are kept.
    // With 64 image columns over 102 display columns, cutting 10 off the left starts at 10 * 64 /
    // 102 = column 6. The products are 64-bit to avoid overflow.
    const CScreenRect from(int32_t((cut.left - rect.left) * imageWidth / rect.Width()),
        int32_t((cut.top - rect.top) * imageHeight / rect.Height()),
        int32_t(((cut.right - rect.left + 1) * imageWidth + rect.Width() - 1) / rect.Width()) - 1,
        int32_t(((cut.bottom - rect.top + 1) * imageHeight + rect.Height() - 1) / rect.Height()) - 1);
    m_lastRect = cut;
    BlitRect(m_target, cut, &m_image, from, DDBLT_WAIT);
}

bool CTgaItem::CreateForCore(const char* name, const char* file, uint32_t keyColour, CItem** item)
{
    auto* tga = new (std::nothrow) CTgaItem;
    // Handed over before Create runs, so the caller holds the item even when Create fails, and
    // gets null when the allocation does.
    if (item)
        *item = tga;
    if (!tga)
        return false;
    CCore* core = CCore::Existing();
    // A missing image is the checkerboard, not a failure (the mask shows it).
    return tga->Create(name, file, core ? core->GetDirectDrawWindow() : nullptr, 0.0f, 0.0f, &keyColour);
}
