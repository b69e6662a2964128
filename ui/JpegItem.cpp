/*
 * Shows a JPEG file as an interface item and reports the cursor and the left button over it to its
 * script. Create decodes the file through a 24-bit surface into one in the screen's format, then
 * takes the item's size from the picture's pixels. Draw does nothing until Create has set
 * m_loaded. Release and Refresh form a pair: the first saves the position and frees the picture,
 * the second reads the file again and puts it back there.
 */
#include "ui/JpegItem.h"

#include "core/Core.h"
#include "files/JpegFile.h"
#include "gfx2d/ImageConvert.h"
#include "log/Log.h"
#include "ui/ImageItem.h"
#include "ui/ItemScreen.h"

CJpegItem::CJpegItem()
    : CItem(ITEM_KIND_JPEG)
{
}

CJpegItem::~CJpegItem()
{
    CJpegItem::Destroy();
}

bool CJpegItem::Create(
    const char* name, const char* file, CDirectDrawWindow* window, float x, float y, float, float)
{
    return Create(name, file, window, x, y);
}

bool CJpegItem::Create(const char* name, const char* file, CDirectDrawWindow*, float x, float y)
{
    m_fileName = file ? file : "";
    m_loaded = false;
    if (!LoadImage(m_fileName.c_str())) {
        Log("Erreur( CJpegItem \\ Create ) : Erreur lecture image de fond !\n");
        return false;
    }
    const SItemScreen screen = SItemScreen::Current();
    // Only a picture of exactly the display's size, at the top left corner, takes Draw's direct
    // route without scaling or clipping.
    m_fullScreen = x == 0.0f && y == 0.0f && float(m_imageWidth) == screen.width
        && float(m_imageHeight) == screen.height;
    if (!CItem::Init(name, x, y, float(m_imageWidth) / screen.width, float(m_imageHeight) / screen.height)) {
        Log("Erreur( CJpegItem \\ Create ) : Erreur appel createur class de base !\n");
        return false;
    }
    m_loaded = true;
    return true;
}

bool CJpegItem::LoadImage(const char* file)
{
    CCore* core = CCore::Existing();
    int handle = 0;
    if (!core || !file || !*file || !core->GetFileManager().Open(&handle, file, "rb")) {
        MakeMissingImage(m_image);
        return false;
    }
    CFileManager& files = core->GetFileManager();
    m_image.Release();
    CJpegFile jpeg(&files, handle);
    // The header's size is checked before either surface is made. From here on, read carries
    // success from step to step, so that success and failure both reach the single Close.
    bool read = jpeg.ReadHeader() == 0 && ImageItemSizeAccepted(jpeg.GetWidth(), jpeg.GetHeight());
    CMemorySurface decoded;
    if (read) {
        m_imageWidth = jpeg.GetWidth();
        m_imageHeight = jpeg.GetHeight();
        m_image.Initialize(m_imageWidth, m_imageHeight, core->GetScreenFormat(), DDS_LOCALVIDMEM);
        read = m_image.m_surface
            && decoded.Create(m_imageWidth, m_imageHeight, PixelFormatFromId(PFID_R8G8B8), 0, 1);
    }
    // Each step locks in its own scope, so the decoded surface is unlocked before the next step
    // locks it again.
    if (read) {
        CPixelBufferLock source(&decoded, PB_LOCK_READ | PB_LOCK_WRITE);
        read = decoded.m_data && jpeg.Decode(decoded) == 0;
    }
    if (read) {
        CPixelBufferLock target(&m_image, PB_LOCK_WRITE);
        CPixelBufferLock source(&decoded, PB_LOCK_READ);
        read = m_image.m_data != nullptr;
        // The decoded rows are packed: width x 3 bytes each.
        if (read) {
            // The number of green bits picks the converter, for example 6 for r5g6b5.
            if (ImageConverter convert = Image24Converter(CountMaskBits(m_image.m_format.gMask)))
                convert(decoded.m_data, m_image.m_data, m_imageWidth, m_imageHeight, m_image.m_pitch);
        }
    }
    files.Close(handle);
    if (!read) {
        m_imageWidth = m_imageHeight = 0;
        MakeMissingImage(m_image);
    }
    return read;
}

void CJpegItem::Destroy()
{
    m_image.Release();
    m_loaded = false;
    CItem::Destroy();
}

void CJpegItem::Draw()
{
    if (!m_visible || !m_loaded || !m_target)
        return;
    if (m_fullScreen) {
        Blit(m_target, &m_image, DDBLT_WAIT);
        return;
    }
    const SItemScreen screen = SItemScreen::Current();
    uint32_t viewWidth = 0, viewHeight = 0;
    // The viewport divides the scale: with a 1280-pixel display and a 640-pixel viewport, an image
    // 100 pixels wide is drawn 200 wide.
    InterfaceViewport(viewWidth, viewHeight);
    const uint32_t displayWidth = uint32_t(screen.width), displayHeight = uint32_t(screen.height);
    // The image is scaled by the display over the viewport (whole pixels).
    const uint32_t scaledWidth = uint32_t(uint64_t(displayWidth) * m_imageWidth / viewWidth);
    const uint32_t scaledHeight = uint32_t(uint64_t(displayHeight) * m_imageHeight / viewHeight);
    // Right and bottom are inclusive, hence the - 1: at m_x = 0.25 on a 640-pixel display, a
    // scaled width of 100 covers columns 160 to 259.
    const CScreenRect rect(int32_t(screen.width * m_x), int32_t(screen.height * m_y),
        int32_t(float(scaledWidth) + screen.width * m_x - 1.0f), int32_t(float(scaledHeight) + screen.height * m_y - 1.0f));
    CScreenRect cut;
    if (!ClipScreenRect(rect, CScreenRect::Of(*m_target), &cut))
        return;
    m_lastRect = cut;
    BlitRect(m_target, cut, &m_image, CScreenRect::Of(m_image), DDBLT_WAIT);
}

// The same picture is another fraction once the display changes: 320 pixels are 0.5 of 640 but
// 0.25 of 1280. Update calls this before its hit test, which needs the current size.
void CJpegItem::TakeDisplaySize()
{
    const SItemScreen screen = SItemScreen::Current();
    SetSize(float(m_imageWidth) / screen.width, float(m_imageHeight) / screen.height);
}

void CJpegItem::Update(uint32_t time)
{
    CItem::Update(time);
    CCore* core = CCore::Existing();
    if (m_scriptHandle == 0xFFFFFFFFu || !m_notifyTarget || !m_active || !core || !core->IsCursorVisible())
        return;
    TakeDisplaySize();
    const SItemScreen screen = SItemScreen::Current();
    if (!CItem::HitTest(screen.CursorX(), screen.CursorY()))
        return;
    const uintptr_t target = reinterpret_cast<uintptr_t>(m_notifyTarget);
    // Nothing in Update clears the flag when the cursor leaves, so coming back does not send
    // "Focus" again.
    if (!m_hoveredOnce) {
        NotifyScript("Focus", target, 1);
        m_hoveredOnce = true;
    }
    // The press is not consumed: every update while the button is held.
    if (core->GetButtons().left)
        NotifyScript("Clic", target, 0);
}

void CJpegItem::Release()
{
    // Saved before Destroy and read back by Refresh, which therefore needs a Release before it.
    m_savedX = m_x;
    m_savedY = m_y;
    Destroy();
}

void CJpegItem::Refresh()
{
    // The picture is made again where it was drawn: into the surface it was given (a
    // menu's panel during its fade-in), not the back buffer a new item starts with.
    const std::string name = m_name, file = m_fileName;
    CDirectDrawSurface* target = GetTarget();
    // Create assigns m_fileName, so it is given copies and not the members' own buffers.
    Create(name.c_str(), file.c_str(), nullptr, m_savedX, m_savedY);
    SetTarget(target);
}
