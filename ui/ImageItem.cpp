/*
 * Gives the image items their surface format, placeholder picture, size check and viewport, with
 * default values for format and viewport when no core exists.
 */
#include "ui/ImageItem.h"

#include "core/Core.h"
#include "gfx2d/Draw.h"
#include "ui/ItemScreen.h"

#include <algorithm>

CPixelFormat ImageItemScreenFormat()
{
    CCore* core = CCore::Existing();
    return core ? core->GetScreenFormat() : PixelFormatFromId(PFID_R5G6B5);
}

void MakeMissingImage(CDirectDrawSurface& image)
{
    image.Release();
    image.Initialize(32, 32, ImageItemScreenFormat(), 0);
    if (!image.m_surface)
        return;
    // The pixels can be reached only while the surface is locked, and m_data is tested in case the
    // lock gave none.
    CPixelBufferLock lock(&image, PB_LOCK_WRITE);
    if (image.m_data)
        DrawCheckerboard(image, 2);
}

bool ImageItemSizeAccepted(uint32_t width, uint32_t height)
{
    return width >= 1 && height >= 1 && width <= IMAGE_ITEM_MAX_SIDE && height <= IMAGE_ITEM_MAX_SIDE;
}

void InterfaceViewport(uint32_t& width, uint32_t& height)
{
    CCore* core = CCore::Existing();
    if (!core) {
        const SItemScreen screen = SItemScreen::Current();
        width = uint32_t(screen.width);
        height = uint32_t(screen.height);
        return;
    }
    const CScreenRect& viewport = core->GetInterfaceCamera().m_Viewport;
    // CJpegItem::Draw divides by these sizes, so an empty viewport counts as one pixel.
    width = uint32_t(std::max<int64_t>(viewport.Width(), 1));
    height = uint32_t(std::max<int64_t>(viewport.Height(), 1));
}
