// The decoding step of the movie player: pixel formats and frame buffers, the
// picture of a frame (MPEG-4 or JPEG) into the destination in its layout
// (enlarged to 800 x 600 or 1024 x 768, or laid over an image through an alpha
// mask), the frame's share of the soundtrack (APC or Ogg Vorbis), and the Ogg
// input ring.
#include "video/ZarPlayer.h"

#include "gfx2d/ImageConvert.h"
#include "gfx2d/PixelRoutines.h"
#include "log/Log.h"
#include "os/ddraw.h"
#include "os/vorbis.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// The decoders are shared by every player of the process: one plays at a time.
JPEG_CORE_PROPERTIES g_jpeg {};
// The handle lives from XvidInit to XvidDestroy. It is null whenever no decoder exists, which is
// what lets XvidDestroy run twice in a row.
void* g_xvid = nullptr;

// The largest frame the player takes: four times a 1024 x 768 screen's pixels over.
constexpr uint64_t kMaxFramePixels = 4096ull * 4096ull;
// Bytes of header before the codes in the first frame's APC chunk. The chunks of later frames are
// read from their first byte.
constexpr uint32_t kApcHeader = 32;
// The frames of sound that the first frame's chunk holds.
constexpr int kSoundAhead = 32;
} // namespace

// ---- pixel formats and frame buffers

bool CZarPlayer::AllocateBuffer(std::vector<uint8_t>& buffer, bool changed)
{
    // Format 0 has no bytes per pixel, so the wanted size is 0: the buffer ends empty and the call
    // still succeeds.
    const size_t bytes = size_t(m_width) * size_t(m_height) * size_t(m_bytesPerPixel);
    // The old memory goes back before the new is asked for, so the two are not held at once. When
    // only the size test below decides, a buffer of the right size keeps its old pixels.
    if (changed)
        std::vector<uint8_t>().swap(buffer);
    if (buffer.size() == bytes)
        return true;
    try {
        buffer.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        std::vector<uint8_t>().swap(buffer);
        return false;
    }
    return true;
}

int CZarPlayer::SetFormat(int format)
{
    if (!m_fileOpen)
        return ZAR_ERR_OPEN;
    struct Layout {
        int bytes, red, green, blue;
        uint32_t redMask, greenMask, blueMask;
    };
    // Indexed by the format argument: 0 leaves the picture in the decoder's planes, 1 is 32-bit, 2
    // is 5-5-5 and 3 is 5-6-5. The green width tells the four apart (0, 8, 5, 6), and the rest of
    // the code chooses its routines by it.
    static constexpr Layout kLayouts[] = {
        { 0, 0, 0, 0, 0, 0, 0 },
        { 4, 8, 8, 8, 0xFF0000, 0xFF00, 0xFF },
        { 2, 5, 5, 5, 0x7C00, 0x3E0, 0x1F },
        { 2, 5, 6, 5, 0xF800, 0x7E0, 0x1F },
    };
    if (format < 0 || format > 3)
        return ZAR_ERR_ARGUMENT;
    // The frame size comes from the file: a frame larger than any screen is refused before
    // anything is allocated for it.
    if (uint64_t(m_width) * uint64_t(m_height) > kMaxFramePixels)
        return Fail(ZAR_ERR_MEMORY, "SetFormat", "image trop grande", int64_t(m_width) * m_height);
    const Layout& l = kLayouts[format];
    // Compares pixel sizes, not formats: going from 5-5-5 to 5-6-5 is no change here and the
    // buffers stay allocated.
    const bool changed = l.bytes != m_bytesPerPixel;
    m_bytesPerPixel = l.bytes;
    m_redBits = l.red;
    m_greenBits = l.green;
    m_blueBits = l.blue;
    m_redMask = l.redMask;
    m_greenMask = l.greenMask;
    m_blueMask = l.blueMask;
    // Starts from the error already recorded, so that a call whose allocations succeed still
    // reports an earlier failure.
    int error = m_error.load(std::memory_order_acquire);
    if (m_screenMode) {
        // The screen mode is itself the output width: 800 gives 800 x 600, another non-zero mode
        // takes the height 768. The decoded frame keeps the film's size in m_scaleSource and is
        // enlarged from there; without a screen mode m_workBuffer takes that role.
        m_outputWidth = m_screenMode;
        m_outputHeight = m_screenMode == 800 ? 600 : 768;
        if (!AllocateBuffer(m_scaleSource, changed))
            error = ZAR_ERR_MEMORY;
    } else {
        m_outputWidth = m_width;
        m_outputHeight = m_height;
        if (!AllocateBuffer(m_workBuffer, changed))
            error = ZAR_ERR_MEMORY;
    }
    // Needed in both modes. If it cannot be had, the buffer allocated above is given up too, so a
    // failure here leaves no half-built set.
    if (!AllocateBuffer(m_frameBuffer, changed)) {
        std::vector<uint8_t>().swap(m_scaleSource);
        std::vector<uint8_t>().swap(m_workBuffer);
        error = ZAR_ERR_MEMORY;
    } else {
        std::fill(m_frameBuffer.begin(), m_frameBuffer.end(), uint8_t(0));
    }
    m_alphaMask = nullptr;
    m_alphaMaskSize = 0;
    if (error == ZAR_ERR_MEMORY)
        return Fail(ZAR_ERR_MEMORY, "SetFormat", "memoire insuffisante pour les images", format);
    return error;
}

void CZarPlayer::FreeFrameBuffers()
{
    // Swapping with an empty vector returns the memory, where clear() would keep the capacity. The
    // saved APC chunk goes as well: until it is saved again, DecodeApcSound takes its sound from
    // the blocks.
    std::vector<uint8_t>().swap(m_scaleSource);
    std::vector<uint8_t>().swap(m_workBuffer);
    std::vector<uint8_t>().swap(m_frameBuffer);
    std::vector<uint8_t>().swap(m_jpegRows);
    std::vector<uint8_t>().swap(m_planes);
    std::vector<uint8_t>().swap(m_savedSound);
    m_alphaMask = nullptr;
    m_alphaMaskSize = 0;
}

// ---- the decoders

void CZarPlayer::PrepareDecoders()
{
    // The library's state is released through the old structure before that is zeroed; zeroing
    // first would lose what it points to.
    ijlFree(&g_jpeg);
    g_jpeg = JPEG_CORE_PROPERTIES {};
    ijlInit(&g_jpeg);
    XvidInit(true);
    m_decodersReady = true;
}

// The decoders are shared by the process, so the flag makes sure that a player which did not
// prepare them does not release them under another one.
void CZarPlayer::ReleaseDecoders()
{
    if (!m_decodersReady)
        return;
    ijlFree(&g_jpeg);
    g_jpeg = JPEG_CORE_PROPERTIES {};
    XvidDestroy();
    m_decodersReady = false;
}

// Any earlier decoder is destroyed first, or its handle would be overwritten and lost. The decoder
// is created with size 0 x 0 because the picture size is learnt from the stream's own header;
// DecodePicture then compares it with the film's.
int CZarPlayer::XvidInit(bool detectProcessor)
{
    XvidDestroy();
    OsXvidGlobalInit(kOsXvidVersion, detectProcessor ? 0 : OS_XVID_CPU_FORCE);
    return OsXvidDecoderCreate(kOsXvidVersion, 0, 0, &g_xvid);
}

void CZarPlayer::XvidDestroy()
{
    if (g_xvid)
        OsXvidDecoderDestroy(g_xvid);
    g_xvid = nullptr;
}

// Returns the number of bytes used, or a negative value on failure. With a pixel format the
// decoder writes straight into `destination`, rows contiguous; with format 0 `destination` is not
// used and the picture goes to m_planes.
int CZarPlayer::XvidDecode(const uint8_t* bitstream, uint8_t* destination, uint32_t length, OsXvidStats* stats)
{
    switch (m_greenBits) {
    case 0:
        m_image.csp = OS_XVID_CSP_PLANAR;
        break;
    case 5:
        m_image.csp = OS_XVID_CSP_RGB555;
        break;
    case 6:
        m_image.csp = OS_XVID_CSP_RGB565;
        break;
    default:
        m_image.csp = OS_XVID_CSP_BGRA;
        break;
    }
    // m_image outlives the call, so the planes and strides of an earlier format are wiped before
    // this one's are set.
    for (int i = 0; i < 4; ++i) {
        m_image.plane[i] = nullptr;
        m_image.stride[i] = 0;
    }
    if (m_greenBits) {
        m_image.plane[0] = destination;
        m_image.stride[0] = m_width * m_bytesPerPixel;
    } else {
        // The decoder's planes, luma then the two quarter-size chroma planes, in the player's memory.
        const size_t luma = size_t(m_width) * size_t(m_height);
        // Halves are rounded up so that odd sizes keep their last column and row. A 321 x 241 film
        // has 77361 bytes of luma and two chroma planes of 161 x 121 = 19481 bytes, 116323 in all.
        const int half = (m_width + 1) / 2;
        const size_t chroma = size_t(half) * size_t((m_height + 1) / 2);
        if (m_planes.size() != luma + 2 * chroma) {
            try {
                m_planes.assign(luma + 2 * chroma, 0);
            } catch (const std::bad_alloc&) {
                // Negative like a decoder error, so DecodePicture leaves its loop the same way for
                // both.
                return -1;
            }
        }
        m_image.plane[0] = m_planes.data();
        m_image.plane[1] = m_planes.data() + luma;
        m_image.plane[2] = m_planes.data() + luma + chroma;
        m_image.stride[0] = m_width;
        m_image.stride[1] = m_image.stride[2] = half;
    }
    return OsXvidDecode(g_xvid, kOsXvidVersion, bitstream, int(std::min<uint32_t>(length, INT32_MAX)), &m_image,
        stats);
}

bool CZarPlayer::JpegDecode(const uint8_t* data, uint8_t* destination, uint32_t length)
{
    // Reading goes in two steps: the parameters alone first, which fill in the picture's size,
    // then the pixels once that size has been accepted.
    g_jpeg.JPGBytes = data;
    g_jpeg.JPGSizeBytes = length;
    if (ijlRead(&g_jpeg, IJL_JBUFF_READPARAMS) != IJL_OK)
        return false;
    // The destination holds one frame of the header's size: a picture of another size is refused.
    if (g_jpeg.JPGWidth != m_width || g_jpeg.JPGHeight != m_height) {
        Log("Erreur ( CZarPlayer \\ JpegDecode ) : image JPEG de %dx%d dans un film de %dx%d", g_jpeg.JPGWidth,
            g_jpeg.JPGHeight, m_width, m_height);
        return false;
    }
    // The output is three bytes per pixel with no padding between rows, so `destination` must hold
    // width x height x 3 bytes whatever the player's output format is.
    g_jpeg.DIBWidth = g_jpeg.JPGWidth;
    g_jpeg.DIBHeight = g_jpeg.JPGHeight;
    g_jpeg.DIBPadBytes = 0;
    g_jpeg.DIBChannels = 3;
    g_jpeg.DIBColor = m_colorOrder ? IJL_RGB : IJL_BGR;
    g_jpeg.DIBBytes = destination;
    g_jpeg.JPGSubsampling = IJL_NONE;
    g_jpeg.jquality = 100;
    return ijlRead(&g_jpeg, IJL_JBUFF_READWHOLEIMAGE) == IJL_OK;
}

// The picture of a block into `target` (a frame of the output format), or with format 0 the
// MPEG-4 frame into the decoder's planes and the JPEG frame as 3-byte rows into `target`.
int CZarPlayer::DecodePicture(ZarBlock* block, uint8_t* target)
{
    // Held to the end, because decoding works through members shared by successive pictures:
    // m_image, m_planes, m_jpegRows, and m_colorOrder, which is changed for a moment further down.
    std::lock_guard<std::mutex> hold(m_pictureLock);
    uint32_t length = 0;
    // Without a destination (a buffer mode given none) the picture is only looked for.
    if (!target && m_bytesPerPixel)
        return FindChunk(block, "XV", &length, 0) || FindChunk(block, "JP", &length, 0) ? ZAR_OK
                                                                                         : ZAR_ERR_NO_PICTURE;
    if (const uint8_t* xv = FindChunk(block, "XV", &length, 0)) {
        // A stream header may come first: its picture size must be the header's, since the
        // decoder writes a frame of that size into the destination.
        for (int pass = 0; pass < 4 && length > 0; ++pass) {
            OsXvidStats stats;
            int used = XvidDecode(xv, target, length, &stats);
            if (used < 0)
                break;
            // Anything but a stream header ends the loop: the picture, if there was one, is
            // already in the target.
            if (stats.type != OS_XVID_TYPE_VOL)
                break;
            if (stats.width != m_width || stats.height != m_height) {
                Log("Erreur ( CZarPlayer \\ DecodeFrame ) : image MPEG-4 de %dx%d dans un film de %dx%d, frame %d",
                    stats.width, stats.height, m_width, m_height, block->frame);
                break;
            }
            // Without progress, or with nothing left after the header, another pass would have
            // nothing to decode.
            if (used == 0 || uint32_t(used) >= length)
                break;
            // Steps over the header to the picture behind it. In a 5000-byte chunk with a 40-byte
            // header the first pass uses 40 bytes and the second decodes the remaining 4960.
            xv += used;
            length -= uint32_t(used);
        }
        // Once an "XV" chunk exists the answer is success, even if decoding stopped early. A
        // damaged picture thus does not halt the film, and the sound and the frame counter go on.
        return ZAR_OK;
    }
    const uint8_t* jp = FindChunk(block, "JP", &length, 0);
    if (!jp)
        return ZAR_ERR_NO_PICTURE;
    // Format 0 keeps the colour order chosen in m_colorOrder and needs no conversion. A null
    // target is accepted here and the picture is skipped.
    if (m_bytesPerPixel == 0) {
        if (target)
            JpegDecode(jp, target, length);
        return ZAR_OK;
    }
    // 2- and 4-byte layouts: the rows decoded blue first, then brought to the layout.
    const size_t rows = size_t(m_width) * size_t(m_height) * 3;
    if (m_jpegRows.size() != rows) {
        try {
            m_jpegRows.assign(rows, 0);
        } catch (const std::bad_alloc&) {
            return ZAR_ERR_MEMORY;
        }
    }
    // The converters below expect blue first, so the order is forced for this one decode and put
    // back before the result is looked at, on success and failure alike.
    const uint8_t order = m_colorOrder;
    m_colorOrder = 0;
    const bool decoded = JpegDecode(jp, m_jpegRows.data(), length);
    m_colorOrder = order;
    // As with MPEG-4, an unreadable picture is not an error for the film: the target is left as it
    // was.
    if (!decoded)
        return ZAR_OK;
    if (m_bytesPerPixel == 4)
        ConvertImage24To32(m_jpegRows.data(), target, uint32_t(m_width), uint32_t(m_height), m_width);
    else if (m_greenBits == 6)
        ConvertImage24To565Dither(m_jpegRows.data(), target, uint32_t(m_width), uint32_t(m_height), m_width);
    else
        ConvertImage24To555Dither(m_jpegRows.data(), target, uint32_t(m_width), uint32_t(m_height), m_width);
    return ZAR_OK;
}

void CZarPlayer::ApplyAlpha(
    const void* frame, void* destination, const uint8_t* mask, size_t maskSize, int width, int height, int pitch)
{
    // Without a pixel format neither branch applies and nothing is drawn.
    if (m_bytesPerPixel == 2)
        ZarAlphaRuns16(frame, destination, mask, maskSize, width, height, pitch);
    else if (m_bytesPerPixel == 4)
        ZarAlphaRuns32(frame, destination, mask, maskSize, width, height, pitch);
}

void CZarPlayer::SetCompositeCallback(CompositeCallback callback, void* user)
{
    m_compositeCallback = callback;
    m_user = user;
    // The 16-bit blend reads tables that depend on the green width, so the format has to be set
    // before the callback, and the callback set again after a change between 5-5-5 and 5-6-5.
    // 32-bit blending works out its weights directly and needs no tables.
    if (callback && m_bytesPerPixel == 2)
        ZarBuildAlphaTables(m_greenBits == 6 ? 16 : 15);
}

// `pitch` is the destination's row length in pixels. The source width is not passed on: the
// scalers are made for rows of 640 pixels, and m_height tells how many of them to read.
void CZarPlayer::ScaleFrame(const void* source, void* destination, int pitch)
{
    using Scaler = void (*)(const void*, void*, int32_t, int32_t);
    Scaler scale;
    if (m_screenMode == 800)
        scale = m_greenBits == 5 ? ZarScale800Rows_555 : m_greenBits == 6 ? ZarScale800Rows_565 : ZarScale800Rows_32;
    else
        scale = m_greenBits == 5 ? ZarScale1024Rows_555
            : m_greenBits == 6   ? ZarScale1024Rows_565
                                 : ZarScale1024Rows_32;
    scale(source, destination, m_height, pitch);
}

// Compositing phase 0 and the frame laid over the image it gives: the image's rows copied into
// `destination` (pitch in pixels), then the frame through the alpha mask. Null when the callback
// gives no image (the frame is then shown as it is).
const uint8_t* CZarPlayer::LayOverBackground(const uint8_t* frame, uint8_t* destination, int pitch)
{
    // Both values are preset, so a callback that leaves them alone means "no image", with rows
    // taken as contiguous. A stride shorter than the film's row is refused, since each row copied
    // is m_width pixels long.
    void* image = nullptr;
    int32_t stride = m_width;
    m_compositeCallback(&image, 0, &stride, m_user);
    if (!image || stride < m_width)
        return nullptr;
    const size_t row = size_t(m_width) * size_t(m_bytesPerPixel);
    for (int y = 0; y < m_height; ++y)
        memcpy(destination + size_t(y) * size_t(pitch) * m_bytesPerPixel,
            static_cast<const uint8_t*>(image) + size_t(y) * size_t(stride) * m_bytesPerPixel, row);
    // The background has to be in place first, because level 0 keeps what lies in the destination
    // and the middle levels mix with it.
    ApplyAlpha(frame, destination, m_alphaMask, m_alphaMaskSize, m_width, m_height, pitch);
    return destination;
}

void CZarPlayer::Composite(void* image, int pitch)
{
    // Phase 1 hands the finished picture to the callback, which may draw on it in place. Whatever
    // it writes into the two locals is dropped.
    int32_t stride = pitch;
    void* result = image;
    m_compositeCallback(&result, 1, &stride, m_user);
}

// ---- one frame

int CZarPlayer::DecodeFrame(int frame, uint8_t* pcm, uint32_t pcmBytes)
{
    // A call that arrives while another frame is being decoded returns at once with ZAR_OK, having
    // done nothing.
    bool idle = false;
    if (!m_decodeBusy.compare_exchange_strong(idle, true))
        return ZAR_OK;
    // Runs on each return below. The flag is cleared before the event is set, so a thread woken by
    // the event finds the decoder free.
    struct Done {
        CZarPlayer* p;
        ~Done()
        {
            p->m_decodeBusy.store(false);
            SetEvent(p->m_idleEvent);
        }
    } done { this };
    // Cleared after the busy flag is won, so that a call turned away above cannot wipe the error
    // of the decode in progress.
    m_error.store(ZAR_OK, std::memory_order_release);
    if (!IsRunning() || Closing() || frame < 0 || frame >= m_frameCount)
        return ZAR_OK;
    if (!WaitForBlock(frame, "DecodeFrame"))
        return m_error.load(std::memory_order_acquire);
    ZarBlock* block = GetBlock(frame);
    if (!block)
        return ZAR_OK;

    // The mask belongs to one frame: a frame without an "AL" chunk must not be drawn through the
    // previous one's.
    m_alphaMask = nullptr;
    m_alphaMaskSize = 0;
    if (m_compositeCallback)
        m_alphaMask = FindChunk(block, "AL", &m_alphaMaskSize, 0);
    const bool compose = m_alphaMask && m_bytesPerPixel;
    const bool scale = m_screenMode != 0 && m_bytesPerPixel;
    int error = ZAR_OK;
    if (m_outputMode == OUTPUT_WINDOW || m_outputMode == OUTPUT_BUFFER) {
        if (!scale && !compose) {
            // The simple case decodes straight into the caller's memory, with no copy in between.
            error = DecodePicture(block, m_destination);
        } else if (!scale) {
            // The frame is decoded apart, because the destination must first receive the
            // background it is blended over.
            error = DecodePicture(block, m_workBuffer.data());
            if (error == ZAR_OK && m_destination) {
                if (!LayOverBackground(m_workBuffer.data(), m_destination, m_width))
                    memcpy(m_destination, m_workBuffer.data(), m_workBuffer.size());
                Composite(m_destination, m_width);
            }
        } else {
            // The order is decode, lay over the background at film size in m_frameBuffer, then
            // enlarge. The alpha runs count film pixels, so they could not be applied to the
            // enlarged picture.
            error = DecodePicture(block, m_scaleSource.data());
            if (error == ZAR_OK && m_destination) {
                const uint8_t* image = m_scaleSource.data();
                if (compose)
                    if (const uint8_t* laid = LayOverBackground(image, m_frameBuffer.data(), m_width))
                        image = laid;
                ScaleFrame(image, m_destination, m_outputWidth);
                if (compose)
                    Composite(m_destination, m_outputWidth);
            }
        }
    } else if (m_outputMode == OUTPUT_SURFACE) {
        uint8_t* target = scale ? m_scaleSource.data() : m_workBuffer.data();
        error = DecodePicture(block, m_bytesPerPixel ? target : nullptr);
        if (error == ZAR_OK && m_surface && m_bytesPerPixel) {
            const uint8_t* image = target;
            if (scale) {
                // The two buffers have the same size. If a background is laid, it overwrites this
                // copy and the scaler reads the composed picture; otherwise it goes on reading
                // m_scaleSource.
                memcpy(m_frameBuffer.data(), m_scaleSource.data(), m_frameBuffer.size());
                if (compose)
                    if (const uint8_t* laid = LayOverBackground(image, m_frameBuffer.data(), m_width))
                        image = laid;
            }
            DDSURFACEDESC2 desc {};
            desc.dwSize = sizeof desc;
            if (m_surface->Lock(nullptr, &desc, scale ? DDLOCK_WAIT : DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr) == DD_OK) {
                uint8_t* pixels = static_cast<uint8_t*>(desc.lpSurface);
                // The surface gives its pitch in bytes while the drawing routines count pixels:
                // 2560 bytes at 4 bytes per pixel are 640. The pixel size is known to be non-zero
                // here.
                const int pitch = desc.lPitch / m_bytesPerPixel;
                // The surface takes what fits: a frame or an enlargement larger than it is not drawn.
                const bool fits = scale
                    ? int(desc.dwWidth) >= m_outputWidth && int(desc.dwHeight) >= m_outputHeight
                    : int(desc.dwWidth) >= m_width && int(desc.dwHeight) >= m_height;
                if (scale) {
                    if (fits)
                        ScaleFrame(image, pixels, pitch);
                    if (compose)
                        Composite(pixels, pitch);
                } else if (!compose || !fits || !LayOverBackground(image, pixels, pitch)) {
                    // Reached without a mask, on a surface that is too small, or when the callback
                    // gave no image. `fits` is tested before LayOverBackground because that call
                    // writes the whole frame unclipped, while this copy is cut to the surface.
                    m_blit.pixels = image;
                    m_blit.dstPitch = pitch;
                    m_blit.clipLeft = 0;
                    m_blit.clipTop = 0;
                    m_blit.clipRight = int32_t(desc.dwWidth);
                    m_blit.clipBottom = int32_t(desc.dwHeight);
                    if (m_bytesPerPixel == 4)
                        ZarCopyRect32(m_blit, m_copyX, m_copyY, pixels);
                    else
                        ZarCopyRect16(m_blit, m_copyX, m_copyY, pixels);
                } else {
                    Composite(pixels, pitch);
                }
                if (!fits)
                    Log("Erreur ( CZarPlayer \\ DecodeFrame ) : surface de %ux%u trop petite", unsigned(desc.dwWidth),
                        unsigned(desc.dwHeight));
                if (HRESULT hr = m_surface->Unlock(nullptr); hr != DD_OK)
                    Log("Erreur ( CZarPlayer \\ DecodeFrame ) : la surface du film reste verrouillee (0x%08x) !\n",
                        static_cast<unsigned>(hr));
            }
        }
    }
    // Leaves before the sound and before the frame counter moves, so the current frame stays the
    // one that failed.
    if (error != ZAR_OK)
        return Fail(error, "DecodeFrame", error == ZAR_ERR_NO_PICTURE ? "frame sans image" : "memoire insuffisante",
            frame);

    if (m_audio && pcm && pcmBytes) {
        if (m_soundKind == SOUND_OGG)
            error = DecodeOggSound(block, frame, pcm, pcmBytes);
        else if (m_soundKind == SOUND_APC)
            error = DecodeApcSound(block, frame, pcm, pcmBytes);
        else
            memset(pcm, 0, pcmBytes);
        if (error != ZAR_OK)
            return error;
    }
    // Must come before FreeBlock, since it walks the chunks of this block.
    if (m_chunkCallback)
        EnumChunks(block);
    // A looping film that fits entirely in the slots keeps its blocks for the next pass: 100
    // frames in 128 slots are not freed, 200 frames are freed one by one.
    if (!(m_loop && m_slotCount >= m_frameCount))
        FreeBlock(frame);
    // Without looping the counter may reach m_frameCount, and a call for that frame is then
    // refused by the range check at the top.
    int next = GetCurrentFrame() + 1;
    if (m_loop && next >= m_frameCount) {
        next = 0;
        ++m_loopCounter;
    }
    SetCurrentFrame(next);
    // Signalled last, so that a thread waiting on it wakes after the block has been dealt with and
    // the current frame has moved.
    if (m_slotSemaphore)
        ReleaseSemaphore(m_slotSemaphore, 1, nullptr);
    return ZAR_OK;
}

// ---- the soundtrack

// A frame's APC sound: "AA" of the selected track, else "AA" 0, else "BB" 0.
const uint8_t* CZarPlayer::FindApcChunk(ZarBlock* block, uint32_t* length)
{
    const uint8_t* payload = FindChunk(block, "AA", length, m_track);
    if (!payload)
        payload = FindChunk(block, "AA", length, 0);
    if (!payload)
        payload = FindChunk(block, "BB", length, 0);
    return payload;
}

int CZarPlayer::DecodeApcSound(ZarBlock* block, int frame, uint8_t* pcm, uint32_t pcmBytes)
{
    const uint8_t* source = nullptr;
    const uint8_t* end = nullptr;
    const int left = m_frameCount - frame;
    // Sound is stored ahead of the picture, so the last 31 frames of a looping film already play
    // the start of the next pass. With 100 frames and 7056 bytes of PCM per frame (1764 bytes of
    // codes), frame 69 reads at offset 32 of the saved chunk and frame 99 at 32 + 30 x 1764 =
    // 52952.
    if (left < kSoundAhead && m_loop > 1 && !m_savedSound.empty()) {
        // The next pass's first frames of sound come from the saved first chunk.
        if (left == kSoundAhead - 1 && AdpcmDecodeBegin(m_savedSound.data(), &m_apc) != ADPCM_OK)
            Fail(ZAR_ERR_AUDIO, "DecodeFrame", "APC illisible au bouclage", frame);
        source = m_savedSound.data() + kApcHeader + (uint64_t(frame - m_frameCount + kSoundAhead - 1) * pcmBytes) / 4;
        end = m_savedSound.data() + m_savedSound.size();
    } else {
        uint32_t length = 0;
        const uint8_t* payload = FindApcChunk(block, &length);
        if (!payload) {
            memset(pcm, 0, pcmBytes);
            return ZAR_OK;
        }
        source = payload;
        end = payload + length;
        if (frame == 0) {
            if (m_loop > 1 && !m_savedSound.empty()) {
                // Frame 0 of a later pass takes the 32nd share, as the end of the previous pass
                // used the 31 before it. The header is added below: with 1764 bytes per share, 32
                // + 31 x 1764 = 54716.
                source = m_savedSound.data() + (uint64_t(pcmBytes) * (kSoundAhead - 1)) / 4;
                end = m_savedSound.data() + m_savedSound.size();
            } else if (m_loop == 1) {
                // m_loop is 1 until frame 0 of the first pass has been handled, then 2. The chunk
                // is copied before that change, because the loop branch above relies on the copy.
                if (m_savedSound.empty()) {
                    try {
                        m_savedSound.assign(payload, payload + length);
                    } catch (const std::bad_alloc&) {
                        return Fail(ZAR_ERR_MEMORY, "DecodeFrame", "memoire insuffisante pour le son", length);
                    }
                }
                m_loop = 2;
            }
            source += kApcHeader;
        }
    }
    const uint32_t channels = m_apc.stereo ? 2 : 1;
    // One sample for each channel, two bytes each: 7056 bytes of stereo are 1764 frames.
    uint32_t frames = pcmBytes / (2 * channels);
    if (frames > m_apc.remaining) {
        // The whole buffer is silenced first and the decoder then overwrites its beginning, so the
        // part past the end of the track stays silent.
        memset(pcm, 0, pcmBytes);
        frames = m_apc.remaining;
    }
    // The codes are read from the chunk: a chunk shorter than the frame's share gives silence for
    // the rest.
    const uint64_t held = source < end ? uint64_t(end - source) : 0;
    // Each byte holds two 4-bit codes, one per sample. If 1000 bytes are left for a stereo request
    // of 1764 frames, the 2000 codes give 1000 frames and the rest is silence.
    if (uint64_t(frames) * channels > held * 2) {
        memset(pcm, 0, pcmBytes);
        frames = uint32_t(held * 2 / channels);
    }
    m_apc.input = source;
    uint8_t* out = pcm;
    uint32_t shortfall = 0;
    if (frames && AdpcmDecodeBlock(&out, &m_apc, frames, &shortfall) != ADPCM_OK)
        return Fail(ZAR_ERR_AUDIO, "DecodeFrame", "son APC illisible", frame);
    return ZAR_OK;
}

int CZarPlayer::DecodeOggSound(ZarBlock* block, int frame, uint8_t* pcm, uint32_t pcmBytes)
{
    uint32_t length = 0;
    const uint8_t* payload = FindChunk(block, "OG", &length, m_track);
    if (!payload) {
        memset(pcm, 0, pcmBytes);
    } else {
        if (frame == 0) {
            if (m_loop > 1) {
                // A new pass: the stream again from the first frame's sound.
                if (m_vorbis)
                    OsVorbisClear(m_vorbis);
                m_vorbis = nullptr;
                // Opening the stream reads from the ring at once, so the data and both counters
                // must be ready before OggReopen. They are set after the old stream is cleared,
                // because clearing it calls OggClose, which resets the read position.
                const uint32_t first = std::min<uint32_t>(length, uint32_t(m_oggRing.size() / 2));
                memcpy(m_oggRing.data(), payload, first);
                m_oggRead = 0;
                m_oggWritten = first;
                // Tells the code below that this chunk is already in the ring. Appending it again
                // would play it twice.
                m_oggPrimed = true;
                if (!OggReopen())
                    return Fail(ZAR_ERR_AUDIO, "DecodeFrame", "flux Vorbis illisible au bouclage", frame);
            } else if (m_loop == 1) {
                m_loop = 2;
            }
        }
        // The first frame's sound is in the ring since the stream was opened on it.
        if (frame == 0 && m_oggPrimed)
            m_oggPrimed = false;
        else
            OggAppend(payload, length);
    }
    if (!m_vorbis)
        return Fail(ZAR_ERR_AUDIO, "DecodeFrame", "pas de flux Vorbis", frame);
    // One read may return less than was asked for, so reading goes on until the frame's share is
    // full.
    uint32_t done = 0;
    while (done < pcmBytes) {
        long got = OsVorbisRead(m_vorbis, pcm + done, int(std::min<uint32_t>(pcmBytes - done, INT32_MAX)));
        if (got < 0)
            return Fail(ZAR_ERR_AUDIO, "DecodeFrame", "son Vorbis illisible", got);
        if (got == 0) {
            // The stream ended before the frame's share: the rest is silence.
            memset(pcm + done, 0, pcmBytes - done);
            break;
        }
        done += uint32_t(got);
    }
    return ZAR_OK;
}

void CZarPlayer::OggAppend(const uint8_t* payload, uint32_t length)
{
    const size_t size = m_oggRing.size();
    const uint64_t unread = m_oggWritten - m_oggRead;
    // What the ring cannot take without overwriting sound not read yet is dropped.
    if (!size || length > size - std::min<uint64_t>(unread, size)) {
        Log("Erreur ( CZarPlayer \\ DecodeFrame ) : anneau Ogg plein, %u octets perdus", length);
        return;
    }
    // Both counters are running totals that do not wrap at the ring's end; the place in the ring
    // is the remainder. In a ring of 8000 with 7000 written and 5000 read, a chunk of 3000 puts
    // 1000 bytes at 7000 and 2000 at the start, and the total becomes 10000.
    const size_t at = size_t(m_oggWritten % size);
    const size_t first = std::min<size_t>(length, size - at);
    memcpy(m_oggRing.data() + at, payload, first);
    memcpy(m_oggRing.data(), payload + first, length - first);
    m_oggWritten += length;
}

size_t CZarPlayer::OggRead(void* memory, size_t size, size_t count, void* player)
{
    auto* p = static_cast<CZarPlayer*>(player);
    const size_t ringSize = p->m_oggRing.size();
    if (!size || !count || !ringSize || !memory)
        return 0;
    // Only what the ring holds: what was written and not yet read.
    // (A seek may have moved the read position past what was written: nothing is held then.)
    const uint64_t held = p->m_oggWritten > p->m_oggRead ? p->m_oggWritten - p->m_oggRead : 0;
    // Like fread, counts whole items: 10 bytes held and items of 4 give 2 items, and 2 bytes stay
    // for the next call. The copy is split in two when it passes the ring's end.
    const size_t items = size_t(std::min<uint64_t>(count, held / size));
    const size_t bytes = items * size;
    const size_t at = size_t(p->m_oggRead % ringSize);
    const size_t first = std::min(bytes, ringSize - at);
    memcpy(memory, p->m_oggRing.data() + at, first);
    memcpy(static_cast<uint8_t*>(memory) + first, p->m_oggRing.data(), bytes - first);
    p->m_oggRead += bytes;
    return items;
}

// The third argument is ignored, so the offset counts from the current position. The library
// probes with a move of 0 when it opens a stream, which changes nothing here, and -1 makes it read
// straight through without seeking.
int CZarPlayer::OggSeek(void* player, int64_t offset, int)
{
    // The read position takes the offset; the answer still says the stream is not seekable.
    static_cast<CZarPlayer*>(player)->m_oggRead += uint64_t(offset);
    return -1;
}

// There is no file to close: the ring belongs to the player and is freed by CloseSoundtrack.
int CZarPlayer::OggClose(void* player)
{
    static_cast<CZarPlayer*>(player)->m_oggRead = 0;
    return 1;
}

long CZarPlayer::OggTell(void* player)
{
    return long(static_cast<CZarPlayer*>(player)->m_oggRead);
}

bool CZarPlayer::OggReopen()
{
    // The player itself is the data source the callbacks receive. m_vorbis is set on success
    // alone, and an earlier handle must have been cleared by the caller or it would be lost.
    static const OsVorbisCallbacks kCallbacks { OggRead, OggSeek, OggClose, OggTell };
    OsVorbisFile* file = nullptr;
    if (OsVorbisOpen(this, kCallbacks, &file) < 0 || !file)
        return false;
    m_vorbis = file;
    return true;
}

int CZarPlayer::OpenSoundtrack()
{
    // Set to "no sound" first, so a film without a soundtrack returns ZAR_OK in that state. Block
    // 0 has to be loaded already, and APC is looked for before Ogg.
    m_soundKind = SOUND_NONE;
    m_audioOn = false;
    if (!m_audio)
        return ZAR_OK;
    ZarBlock* block = GetBlock(0);
    if (!block)
        return ZAR_OK;
    uint32_t length = 0;
    const uint8_t* payload = FindApcChunk(block, &length);
    if (payload) {
        uint32_t pcmBytes = 0, rate = 0;
        int stereo = 0;
        // The header's sample count is checked against the codes the chunk holds.
        if (length < kApcHeader || AdpcmReadHeader(payload, &pcmBytes, &rate, &stereo) != ADPCM_OK
            || AdpcmDecodeBegin(payload, &m_apc) != ADPCM_OK)
            return Fail(ZAR_ERR_AUDIO, "Play", "son APC illisible", length);
        m_soundKind = SOUND_APC;
        m_sampleRate = int(rate);
        m_stereo = stereo != 0;
        m_firstSoundLength = length;
        m_audioOn = true;
        return ZAR_OK;
    }
    payload = FindChunk(block, "OG", &length, m_track);
    if (!payload || !length)
        return ZAR_OK;
    try {
        // Twice the first chunk: one half holds that chunk, the other leaves room for the chunks
        // of the following frames while it is being read.
        m_oggRing.assign(size_t(length) * 2, 0);
    } catch (const std::bad_alloc&) {
        return Fail(ZAR_ERR_MEMORY, "Play", "memoire insuffisante pour le son", length);
    }
    memcpy(m_oggRing.data(), payload, length);
    m_oggRead = 0;
    m_oggWritten = length;
    m_oggPrimed = true;
    long rate = 0;
    int channels = 0;
    if (!OggReopen() || !OsVorbisInfo(m_vorbis, &rate, &channels)) {
        // Frees the ring and any stream opened, so that a failed opening leaves the same state as
        // no soundtrack.
        CloseSoundtrack();
        return Fail(ZAR_ERR_AUDIO, "Play", "son Vorbis illisible", length);
    }
    m_soundKind = SOUND_OGG;
    m_sampleRate = int(rate);
    m_stereo = channels == 2;
    m_firstSoundLength = length;
    m_audioOn = true;
    return ZAR_OK;
}

void CZarPlayer::CloseSoundtrack()
{
    // The stream is cleared while the ring still exists, as it reads through callbacks into it.
    // The saved APC chunk is not touched here; FreeFrameBuffers releases it.
    if (m_vorbis)
        OsVorbisClear(m_vorbis);
    m_vorbis = nullptr;
    std::vector<uint8_t>().swap(m_oggRing);
    m_oggRead = 0;
    m_oggWritten = 0;
    m_oggPrimed = false;
    m_soundKind = SOUND_NONE;
    m_audioOn = false;
}
