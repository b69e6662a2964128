/*
 * Carries out the DirectDraw objects on ordinary process memory, with drivers, modes and limits
 * taken from GetMachine. DirectDrawCreate picks a driver and makes an IDirectDraw4, whose
 * CreateChain builds surfaces that are linked by m_next, owned by their root and listed in
 * LiveSurfaceSet. The DirectDraw calls put their name to Enter and return a nonzero result at
 * once. Pixels are shared with the d3dgl side: BeforeAccess comes before the memory is used,
 * MemoryWritten goes with a change to it, and Present follows when the primary surface may show
 * something new.
 */
#include "os/ddraw.h"

#include "os/d3d.h"
#include "os/d3dgl.h"
#include "os/dxstandin.h"
#include "os/largepages.h"
#include "os/surface_dc.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

using dxstandin::Enter;
using dxstandin::GetMachine;

// The display as one DirectDraw object sees it; its surfaces share it, so it
// outlives the object when they do.
struct DDDisplayState {
    // Index into the machine's list of drivers.
    size_t driver = 0;
    HWND window = nullptr;
    DWORD cooperative = 0;
    // mode counts just while this is set; otherwise Current gives the desktop's mode.
    bool modeSet = false;
    dxstandin::ModeInfo mode {};
    // Not a counted reference. CreateChain sets it, the surface's destructor clears it, and while
    // it is set a second primary is refused.
    IDirectDrawSurface4* primary = nullptr;

    dxstandin::ModeInfo Current() const { return modeSet ? mode : GetMachine().desktop; }
};

namespace dxstandin::detail {
// Surfaces enter in their constructor and leave in their destructor. The set serves to add up
// video memory, to find the surfaces of a palette or a display, and to tell whether a pointer
// still names a surface.
std::set<IDirectDrawSurface4*>& LiveSurfaceSet()
{
    // Kept to the end of the process: surfaces may be released by static destructors.
    static auto* live = new std::set<IDirectDrawSurface4*>;
    return *live;
}
} // namespace dxstandin::detail

namespace {

// The pixel layout of a display depth: 8 is paletted, 16 has 5, 6 and 5 bits for red, green and
// blue, and other depths get the 32-bit layout with 8 bits a channel.
DDPIXELFORMAT FormatOfDepth(DWORD bits)
{
    switch (bits) {
    case 8: {
        DDPIXELFORMAT f {};
        f.dwSize = sizeof(f);
        f.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
        f.dwRGBBitCount = 8;
        return f;
    }
    case 16:
        return dxstandin::RgbFormat(16, 0xF800, 0x07E0, 0x001F, 0);
    default:
        return dxstandin::RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0);
    }
}

bool IsCompressedFourCC(DWORD fourCC)
{
    for (char n : { '1', '2', '3', '4', '5' })
        if (fourCC == MakeFourCC('D', 'X', 'T', n))
            return true;
    return false;
}

// The result is the masked flag bits turned to bool, so one palette flag is enough.
bool IsPaletted(const DDPIXELFORMAT& f)
{
    return f.dwFlags
        & (DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2 | DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXEDTO8
            | DDPF_PALETTEINDEXED8);
}

// A FOURCC format is judged by its code alone, where DXT1 to DXT5 pass; other formats by their bit
// count alone.
bool ValidFormat(const DDPIXELFORMAT& f)
{
    if (f.dwFlags & DDPF_FOURCC)
        return IsCompressedFourCC(f.dwFourCC);
    switch (f.dwRGBBitCount) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        return true;
    default:
        return false;
    }
}

// The largest surface side and the most bytes one surface may take.
constexpr DWORD kLargestSide = 65536;
// 1 << 30 is 1 GiB. It is 64 bits wide so that the product compared with it in CreateChain is not
// cut.
constexpr uint64_t kLargestSurfaceBytes = uint64_t(1) << 30;

// Empty and reversed rectangles fail too, so a caller that gets true has a width and a height of
// at least 1. The right and bottom edges are exclusive and may equal the size.
bool RectInside(const RECT& r, DWORD width, DWORD height)
{
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= static_cast<LONG>(width)
        && r.bottom <= static_cast<LONG>(height);
}

// Gives an interface id a readable name for the call text passed to Enter.
const char* InterfaceName(REFIID iid)
{
    struct Name {
        const GUID* iid;
        const char* name;
    };
    static const Name names[] = { { &IID_IDirectDraw, "IDirectDraw" }, { &IID_IDirectDraw2, "IDirectDraw2" },
        { &IID_IDirectDraw4, "IDirectDraw4" }, { &IID_IDirectDraw7, "IDirectDraw7" },
        { &IID_IDirectDrawSurface, "IDirectDrawSurface" }, { &IID_IDirectDrawSurface3, "IDirectDrawSurface3" },
        { &IID_IDirectDrawSurface4, "IDirectDrawSurface4" }, { &IID_IDirectDrawSurface7, "IDirectDrawSurface7" },
        { &IID_IDirect3D3, "IDirect3D3" }, { &IID_IDirect3DTexture2, "IDirect3DTexture2" } };
    for (const Name& n : names)
        if (*n.iid == iid)
            return n.name;
    return "unknown";
}

// Needs bytes to be 4 or less. The upper bytes stay zero: on a little-endian machine the two bytes
// 34 12 read as 0x1234.
DWORD ReadPixel(const BYTE* p, DWORD bytes)
{
    DWORD v = 0;
    std::memcpy(&v, p, bytes);
    return v;
}

// The reverse of ReadPixel: the low bytes of the value are stored, the rest is dropped.
void WritePixel(BYTE* p, DWORD bytes, DWORD v) { std::memcpy(p, &v, bytes); }

// `count` pixels of `Bytes` bytes from the low bytes of `v`: a store of known size a pixel.
template <DWORD Bytes> void WritePixels(BYTE* p, size_t count, DWORD v)
{
    for (size_t i = 0; i < count; ++i)
        std::memcpy(p + i * Bytes, &v, Bytes);
}

// Both ends belong to the range. A high value below the low one counts as equal to it: low 5 and
// high 0 match the value 5 alone.
bool InKey(DWORD value, const DDCOLORKEY& key)
{
    return value >= key.dwColorSpaceLowValue && value <= std::max(key.dwColorSpaceLowValue, key.dwColorSpaceHighValue);
}

} // namespace

// ---- reference counting ------------------------------------------------------------

ULONG CDXUnknown::Release()
{
    // An object can still exist with a count of 0, since a chain's implicit surface is not deleted
    // at its last release. A further release must not wrap the count.
    if (m_references == 0)
        return 0;
    // Kept in a local because LastRelease may delete this object, after which no member can be
    // read.
    ULONG left = --m_references;
    if (left == 0)
        LastRelease();
    return left;
}

// ---- clipper and palette -------------------------------------------------------------

HRESULT IDirectDrawClipper::SetHWnd(DWORD flags, HWND window)
{
    if (HRESULT hr = Enter("IDirectDrawClipper::SetHWnd"))
        return hr;
    m_window = window;
    return DD_OK;
}

// Replaces the clip list. A null region removes it, which GetClipList then reports as
// DDERR_NOCLIPLIST.
HRESULT IDirectDrawClipper::SetClipList(RGNDATA* region, DWORD flags)
{
    if (HRESULT hr = Enter("IDirectDrawClipper::SetClipList"))
        return hr;
    dxstandin::NoteFlags("IDirectDrawClipper::SetClipList", flags);
    if (flags)
        return DDERR_INVALIDPARAMS;
    m_clipList.clear();
    m_hasClipList = region != nullptr;
    if (!region)
        return DD_OK;
    // The header is checked before the rectangles are read, and the bound of 4096 limits what one
    // call makes the list hold.
    if (region->rdh.dwSize != sizeof(RGNDATAHEADER) || region->rdh.iType != RDH_RECTANGLES || region->rdh.nCount > 4096)
        return DDERR_INVALIDCLIPLIST;
    const auto* rects = reinterpret_cast<const BYTE*>(region->Buffer);
    for (DWORD i = 0; i < region->rdh.nCount; ++i) {
        RECT r;
        // Copied out byte by byte, so the caller's buffer need not be aligned for a RECT.
        std::memcpy(&r, rects + i * sizeof(RECT), sizeof r);
        m_clipList.push_back(r);
    }
    return DD_OK;
}

// Meant to be called twice: without a region it gives the bytes needed, and with one it fills it,
// provided *size says there is room.
HRESULT IDirectDrawClipper::GetClipList(RECT* rect, RGNDATA* region, DWORD* size)
{
    if (HRESULT hr = Enter("IDirectDrawClipper::GetClipList"))
        return hr;
    if (!size)
        return DDERR_INVALIDPARAMS;
    if (!m_hasClipList)
        return DDERR_NOCLIPLIST;
    DWORD bytes = static_cast<DWORD>(sizeof(RGNDATAHEADER) + m_clipList.size() * sizeof(RECT));
    if (!region) {
        *size = bytes;
        return DD_OK;
    }
    if (*size < bytes)
        return DDERR_REGIONTOOSMALL;
    // Clearing the header also leaves the bounding rectangle at zero for an empty list.
    region->rdh = {};
    region->rdh.dwSize = sizeof(RGNDATAHEADER);
    region->rdh.iType = RDH_RECTANGLES;
    region->rdh.nCount = static_cast<DWORD>(m_clipList.size());
    region->rdh.nRgnSize = static_cast<DWORD>(m_clipList.size() * sizeof(RECT));
    if (!m_clipList.empty()) {
        // Starts from the first rectangle and grows to the smallest one that holds the whole list.
        RECT b = m_clipList[0];
        for (const RECT& r : m_clipList) {
            b.left = std::min(b.left, r.left);
            b.top = std::min(b.top, r.top);
            b.right = std::max(b.right, r.right);
            b.bottom = std::max(b.bottom, r.bottom);
        }
        region->rdh.rcBound = b;
        std::memcpy(region->Buffer, m_clipList.data(), m_clipList.size() * sizeof(RECT));
    }
    *size = bytes;
    return DD_OK;
}

HRESULT IDirectDrawClipper::GetHWnd(HWND* window)
{
    if (HRESULT hr = Enter("IDirectDrawClipper::GetHWnd"))
        return hr;
    if (!window)
        return DDERR_INVALIDPARAMS;
    *window = m_window;
    return DD_OK;
}

HRESULT IDirectDrawPalette::GetCaps(DWORD* caps)
{
    if (HRESULT hr = Enter("IDirectDrawPalette::GetCaps"))
        return hr;
    if (!caps)
        return DDERR_INVALIDPARAMS;
    *caps = m_caps;
    return DD_OK;
}

HRESULT IDirectDrawPalette::GetEntries(DWORD flags, DWORD first, DWORD count, PALETTEENTRY* entries)
{
    if (HRESULT hr = Enter("IDirectDrawPalette::GetEntries"))
        return hr;
    // Written as a subtraction so that first + count cannot overflow. With 256 entries and first
    // 250, a count of 6 passes and 7 is refused.
    if (!entries || first > m_entries.size() || count > m_entries.size() - first)
        return DDERR_INVALIDPARAMS;
    std::copy_n(m_entries.begin() + first, count, entries);
    return DD_OK;
}

HRESULT IDirectDrawPalette::SetEntries(DWORD flags, DWORD first, DWORD count, const PALETTEENTRY* entries)
{
    if (HRESULT hr = Enter("IDirectDrawPalette::SetEntries"))
        return hr;
    // The same bounds as in GetEntries. first equal to the size passes with a count of 0 and
    // copies nothing.
    if (!entries || first > m_entries.size() || count > m_entries.size() - first)
        return DDERR_INVALIDPARAMS;
    std::copy_n(entries, count, m_entries.begin() + first);
    // The drawing's copies of the surfaces that show through this palette change with it.
    for (IDirectDrawSurface4* s : dxstandin::detail::LiveSurfaceSet())
        if (s->m_palette == this)
            d3dgl::MemoryWritten(s, nullptr);
    return DD_OK;
}

// ---- surfaces --------------------------------------------------------------------------

IDirectDrawSurface4::IDirectDrawSurface4(std::shared_ptr<DDDisplayState> display)
    : m_display(std::move(display))
{
    dxstandin::detail::LiveSurfaceSet().insert(this);
}

IDirectDrawSurface4::~IDirectDrawSurface4()
{
    // Done first, while the surface is still whole, so the drawing side lets go of it before its
    // parts are released.
    d3dgl::Forget(this);
    // Deleted directly: LastRelease does nothing for a surface with a root, so releasing the
    // children would leave them behind.
    for (IDirectDrawSurface4* child : m_implicit)
        delete child;
    // Gives back the references that AddAttachedSurface took.
    for (IDirectDrawSurface4* attached : m_attachments)
        attached->Release();
    if (m_palette)
        m_palette->Release();
    if (m_clipper)
        m_clipper->Release();
    if (m_dc)
        DeleteSurfaceDC(m_dc);
    // Makes room for a new primary surface on this display.
    if (m_display->primary == this)
        m_display->primary = nullptr;
    dxstandin::detail::LiveSurfaceSet().erase(this);
}

void IDirectDrawSurface4::LastRelease()
{
    // A surface made implicitly with its chain goes with the chain's root.
    if (!m_root)
        delete this;
}

bool IDirectDrawSurface4::IsCompressed() const
{
    return (m_format.dwFlags & DDPF_FOURCC) && IsCompressedFourCC(m_format.dwFourCC);
}

// Works out the pitch and size for the present format and drops the old memory. None is taken
// here: m_allocated of 0 against the new m_bytes is what tells Memory to make it.
void IDirectDrawSurface4::Allocate()
{
    if (IsCompressed()) {
        DWORD block = m_format.dwFourCC == MakeFourCC('D', 'X', 'T', '1') ? 8 : 16;
        // Compressed pixels come in 4 x 4 blocks of 8 bytes for DXT1 and 16 for the others. A 5 x
        // 5 DXT1 surface has 2 x 2 blocks and takes 32 bytes.
        m_linearSize = std::max<DWORD>(1, (m_width + 3) / 4) * std::max<DWORD>(1, (m_height + 3) / 4) * block;
        m_pitch = 0;
        m_bytes = m_linearSize;
        m_pixels.reset();
        m_allocated = 0;
        return;
    }
    DWORD rowBytes = (m_width * m_format.dwRGBBitCount + 7) / 8;
    // Rows are rounded up to 4 bytes before the machine's padding is added. Three 24-bit pixels
    // take 9 bytes, so the pitch is 12 plus the padding.
    m_pitch = static_cast<LONG>((rowBytes + 3) & ~3u) + GetMachine().pitchPadding;
    m_bytes = static_cast<size_t>(m_pitch) * m_height;
    m_pixels.reset();
    m_allocated = 0;
}

void IDirectDrawSurface4::FreeMemory::operator()(BYTE* p) const
{
    // A nonzero size marks a block from the large pages, which needs its length to be freed; 0
    // marks one from calloc.
    if (largePageBytes)
        OsFreeLargePages(p, largePageBytes);
    else
        free(p);
}

// The memory is made, zeroed, when the surface is first locked, drawn or read:
// a surface that is only asked for its interfaces never has any. From three
// quarters of a large page up (a 640 x 480 32-bit screen and more) the block is
// on large pages, a block under one taking a whole one.
BYTE* IDirectDrawSurface4::Memory()
{
    if (m_allocated != m_bytes) {
        m_pixels.reset();
        size_t large = m_bytes >= kOsLargePageBytes / 4 * 3 ? std::max(m_bytes, kOsLargePageBytes) : 0;
        BYTE* block = large ? OsAllocLargePages(large) : nullptr;
        // Reached for small blocks and when no large pages were to be had. large goes back to 0 so
        // that the deleter uses free.
        if (!block) {
            large = 0;
            block = static_cast<BYTE*>(calloc(m_bytes ? m_bytes : 1, 1));
        }
        if (!block)
            throw std::bad_alloc();
        m_pixels = std::unique_ptr<BYTE[], FreeMemory>(block, FreeMemory { large });
        m_allocated = m_bytes;
    }
    return m_pixels.get();
}

// For callers that want the present picture: what was drawn is brought into the memory first.
// Memory alone skips that step.
BYTE* IDirectDrawSurface4::Pixels()
{
    d3dgl::BeforeAccess(this);
    return Memory();
}

// Until Restore clears the flag, Lock, Blt, Flip and GetDC refuse the surface. Its own memory is
// kept; the drawing side's copy is dropped.
void IDirectDrawSurface4::MarkLost()
{
    m_lost = true;
    d3dgl::Forget(this);
}

// Looks at the whole chain from its root, so the answer is the same whichever member is asked. An
// open device context counts as a lock.
bool IDirectDrawSurface4::ChainLocked()
{
    IDirectDrawSurface4* root = Root();
    if (root->m_locked || root->m_dc)
        return true;
    for (IDirectDrawSurface4* s : root->m_implicit)
        if (s->m_locked || s->m_dc)
            return true;
    return false;
}

void IDirectDrawSurface4::Present()
{
    // Just the primary surface is shown, and just when the machine has a present hook, so callers
    // may call this after a change to whatever surface.
    if ((m_caps.dwCaps & DDSCAPS_PRIMARYSURFACE) && GetMachine().present)
        GetMachine().present(this);
}

HRESULT IDirectDrawSurface4::QueryInterface(REFIID iid, void** object)
{
    if (HRESULT hr = Enter(std::string("IDirectDrawSurface4::QueryInterface(") + InterfaceName(iid) + ")")) {
        if (object)
            *object = nullptr;
        return hr;
    }
    if (!object)
        return DDERR_INVALIDPARAMS;
    *object = nullptr;
    DWORD runtime = GetMachine().runtimeVersion;
    // One object answers for the surface interfaces; the runtime version decides which of them
    // exist. With runtime 0x600, version 4 is given and version 7 is not.
    bool surface = iid == IID_IDirectDrawSurface || (iid == IID_IDirectDrawSurface3 && runtime >= 0x500)
        || (iid == IID_IDirectDrawSurface4 && runtime >= 0x600) || (iid == IID_IDirectDrawSurface7 && runtime >= 0x700);
    if (surface) {
        AddRef();
        *object = this;
        return DD_OK;
    }
    // A new object over this surface, given to textures alone.
    if (iid == IID_IDirect3DTexture2 && runtime >= 0x600 && (m_caps.dwCaps & DDSCAPS_TEXTURE)) {
        *object = new IDirect3DTexture2(this);
        return DD_OK;
    }
    return E_NOINTERFACE;
}

HRESULT IDirectDrawSurface4::GetSurfaceDesc(DDSURFACEDESC2* description)
{
    if (HRESULT hr = Enter("IDirectDrawSurface4::GetSurfaceDesc"))
        return hr;
    if (!description)
        return DDERR_INVALIDPARAMS;
    // The caller's dwSize is kept over the clearing, as the struct otherwise starts from zero.
    DWORD size = description->dwSize;
    *description = {};
    description->dwSize = size;
    description->dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    description->dwWidth = m_width;
    description->dwHeight = m_height;
    if (IsCompressed()) {
        description->dwFlags |= DDSD_LINEARSIZE;
        description->dwLinearSize = m_linearSize;
    } else {
        description->dwFlags |= DDSD_PITCH;
        description->lPitch = m_pitch;
    }
    if (m_caps.dwCaps & DDSCAPS_MIPMAP) {
        DWORD levels = 1;
        // Counts from this surface downwards: in a chain of 9 levels the third one reports 7.
        for (IDirectDrawSurface4* s = m_next; s; s = s->m_next)
            ++levels;
        description->dwFlags |= DDSD_MIPMAPCOUNT;
        description->dwMipMapCount = levels;
    }
    if ((m_caps.dwCaps & DDSCAPS_FRONTBUFFER) && (m_caps.dwCaps & DDSCAPS_FLIP)) {
        description->dwFlags |= DDSD_BACKBUFFERCOUNT;
        // The implicit surfaces of a flipping front are its back buffers, so their number is the
        // count asked for.
        description->dwBackBufferCount = static_cast<DWORD>(m_implicit.size());
    }
    if (m_caps.dwCaps & DDSCAPS_TEXTURE) {
        description->dwFlags |= DDSD_TEXTURESTAGE;
        description->dwTextureStage = m_textureStage;
    }
    if (m_keyFlags & DDCKEY_SRCBLT) {
        description->dwFlags |= DDSD_CKSRCBLT;
        description->ddckCKSrcBlt = m_srcKey;
    }
    description->ddpfPixelFormat = m_format;
    description->ddsCaps = m_caps;
    return DD_OK;
}

HRESULT IDirectDrawSurface4::Lock(RECT* rect, DDSURFACEDESC2* description, DWORD flags, HANDLE event)
{
    if (HRESULT hr = Enter("IDirectDrawSurface4::Lock"))
        return hr;
    if (!description)
        return DDERR_INVALIDPARAMS;
    if (m_lost)
        return DDERR_SURFACELOST;
    // False for a surface created with DDSCAPS_ALLOCONLOAD.
    if (!m_loaded)
        return DDERR_NOTLOADED;
    // A second lock is refused outright (never "busy"), so that a caller that
    // waits out busy surfaces cannot wait forever on its own lock.
    if (m_locked)
        return DDERR_LOCKEDSURFACES;
    if (m_dc)
        return DDERR_DCALREADYCREATED;
    // Textures outside system memory can be locked when the machine says so; those in system
    // memory are not held to this.
    if ((m_caps.dwCaps & DDSCAPS_TEXTURE) && !(m_caps.dwCaps & DDSCAPS_SYSTEMMEMORY)
        && !GetMachine().texturesLockable)
        return DDERR_UNSUPPORTED;
    size_t offset = 0;
    if (rect) {
        // A compressed surface has a pitch of 0 and no addressable single pixels, so it can be
        // locked as a whole only.
        if (IsCompressed() || !RectInside(*rect, m_width, m_height))
            return DDERR_INVALIDRECT;
        // Pixels smaller than a byte have no address of their own for the rectangle's left edge.
        if (m_format.dwRGBBitCount < 8)
            return DDERR_INVALIDPARAMS;
        // With a pitch of 1280 and 2 bytes a pixel, top 2 and left 10 give 2 * 1280 + 10 * 2 =
        // 2580.
        offset = static_cast<size_t>(rect->top) * m_pitch + static_cast<size_t>(rect->left) * BytesPerPixel();
    }
    // This passes through Enter a second time, under its own name, and may be refused there. The
    // surface is not marked locked yet, so nothing has to be undone.
    HRESULT hr = GetSurfaceDesc(description);
    if (hr != DD_OK)
        return hr;
    description->dwFlags |= DDSD_LPSURFACE;
    // Comes before the pointer is given out, and says which part is locked and whether the caller
    // means to write.
    d3dgl::Locked(this, rect, flags & DDLOCK_READONLY);
    description->lpSurface = Memory() + offset;
    m_locked = true;
    return DD_OK;
}

HRESULT IDirectDrawSurface4::Unlock(RECT* rect)
{
    if (HRESULT hr = Enter("IDirectDrawSurface4::Unlock"))
        return hr;
    if (!m_locked)
        return DDERR_NOTLOCKED;
    // Cleared before the drawing side and the present hook are called, so that they find the
    // surface unlocked.
    m_locked = false;
    d3dgl::Unlocked(this);
    Present();
    return DD_OK;
}

// Writes the value into a rectangle that must already lie inside the surface. It tells neither the
// drawing side nor the screen; Blt does so around it.
HRESULT IDirectDrawSurface4::Fill(const RECT& rect, DWORD value)
{
    // a fill value has 32 bits: wider pixels have none to fill with
    if (IsCompressed() || m_format.dwRGBBitCount < 8 || m_format.dwRGBBitCount > 32)
        return DDERR_UNSUPPORTED;
    DWORD bytes = BytesPerPixel();
    if (rect.left >= rect.right || rect.top >= rect.bottom)
        return DD_OK;
    // A surface whose memory is not made yet reads as zeros when it is: a fill
    // with zero has nothing to write (the screen and a new surface are cleared
    // to black before their first drawing, and their pages stay untouched).
    const DWORD pixelMask = bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
    // The value is cut to the pixel's bytes first: 0x10000 on a 16-bit surface is zero. Four bytes
    // are set apart in the mask because a shift by 32 is undefined.
    if (m_allocated != m_bytes && (value & pixelMask) == 0)
        return DD_OK;
    // The first row pixel by pixel, the others copies of it.
    const size_t count = static_cast<size_t>(rect.right - rect.left);
    BYTE* first = Memory() + static_cast<size_t>(rect.top) * m_pitch + static_cast<size_t>(rect.left) * bytes;
    // The cases differ by pixel size so that each loop stores a size known when it is compiled.
    switch (bytes) {
    case 1:
        std::memset(first, int(value & 0xFF), count);
        break;
    case 2:
        WritePixels<2>(first, count, value);
        break;
    case 3:
        WritePixels<3>(first, count, value);
        break;
    default:
        WritePixels<4>(first, count, value);
    }
    // Copies the pixels of the rectangle alone, so the rest of each row and the padding stay as
    // they were.
    for (LONG y = rect.top + 1; y < rect.bottom; ++y)
        std::memcpy(first + static_cast<size_t>(y - rect.top) * m_pitch, first, count * bytes);
    return DD_OK;
}

HRESULT IDirectDrawSurface4::Blt(RECT* destinationRect, IDirectDrawSurface4* source, RECT* sourceRect, DWORD flags,
    DDBLTFX* effects)
{
    dxstandin::NoteFlags("IDirectDrawSurface4::Blt", flags);
    if (HRESULT hr = Enter("IDirectDrawSurface4::Blt"))
        return hr;
    if (m_lost || (source && source->m_lost))
        return DDERR_SURFACELOST;
    // Neither side may be locked or have a device context open, since its owner holds a pointer to
    // the pixels.
    if (m_locked || m_dc || (source && (source->m_locked || source->m_dc)))
        return DDERR_SURFACEBUSY;
    const RECT whole = { 0, 0, static_cast<LONG>(m_width), static_cast<LONG>(m_height) };
    RECT target = destinationRect ? *destinationRect : whole;
    if (target.left >= target.right || target.top >= target.bottom)
        return DDERR_INVALIDRECT;
    // With a clipper the blit is cut to the surface; without one it must fit.
    RECT clipped = target;
    if (m_clipper) {
        // Just the clipped rectangle is written, while target keeps the full size that the source
        // is measured against. Nothing left to draw is a success.
        clipped = { std::max<LONG>(target.left, 0), std::max<LONG>(target.top, 0), std::min(target.right, whole.right),
            std::min(target.bottom, whole.bottom) };
        if (clipped.left >= clipped.right || clipped.top >= clipped.bottom)
            return DD_OK;
    } else if (!RectInside(target, m_width, m_height)) {
        return DDERR_INVALIDRECT;
    }

    if (flags & (DDBLT_COLORFILL | DDBLT_DEPTHFILL)) {
        if (!effects)
            return DDERR_INVALIDPARAMS;
        // A depth fill needs a depth surface. Both kinds of fill then take their value from
        // dwFillColor.
        if ((flags & DDBLT_DEPTHFILL) && !(m_caps.dwCaps & DDSCAPS_ZBUFFER))
            return DDERR_INVALIDPARAMS;
        // The fill may cover a part of the surface, so the rest must hold what was last drawn.
        d3dgl::BeforeAccess(this);
        HRESULT hr = Fill(clipped, effects->dwFillColor);
        if (hr == DD_OK) {
            d3dgl::MemoryWritten(this, &clipped);
            Present();
        }
        return hr;
    }
    if (!source)
        return DDERR_INVALIDPARAMS;
    RECT from = sourceRect ? *sourceRect : RECT { 0, 0, static_cast<LONG>(source->m_width), static_cast<LONG>(source->m_height) };
    // The source rectangle is not clipped: it must lie inside its surface even when this surface
    // has a clipper.
    if (!RectInside(from, source->m_width, source->m_height))
        return DDERR_INVALIDRECT;
    if (IsCompressed() || source->IsCompressed() || m_format.dwRGBBitCount < 8)
        return DDERR_UNSUPPORTED;
    // Pixels are copied as they are, without conversion, so the two sides need the same number of
    // bits.
    if (m_format.dwRGBBitCount != source->m_format.dwRGBBitCount)
        return DDERR_INVALIDPIXELFORMAT;

    const DDCOLORKEY* sourceKey = nullptr;
    const DDCOLORKEY* destinationKey = nullptr;
    // A key given with the call goes before the one stored on the source; the stored one must have
    // been set.
    if (flags & DDBLT_KEYSRCOVERRIDE) {
        if (!effects)
            return DDERR_INVALIDPARAMS;
        sourceKey = &effects->ddckSrcColorkey;
    } else if (flags & DDBLT_KEYSRC) {
        if (!(source->m_keyFlags & DDCKEY_SRCBLT))
            return DDERR_COLORKEYNOTSET;
        sourceKey = &source->m_srcKey;
    }
    if (flags & DDBLT_KEYDEST) {
        if (!(m_keyFlags & DDCKEY_DESTBLT))
            return DDERR_COLORKEYNOTSET;
        destinationKey = &m_destKey;
    }

    // Both memories as the last draws left them.
    d3dgl::BeforeAccess(source);
    d3dgl::BeforeAccess(this);
    const DWORD bytes = BytesPerPixel();
    const LONG sw = from.right - from.left, sh = from.bottom - from.top;
    const LONG dw = target.right - target.left, dh = target.bottom - target.top;
    // Keys rule this shortcut out: zero might be the source key, and a destination key has to be
    // tested against the pixels there.
    if (source->m_allocated != source->m_bytes && !sourceKey && !destinationKey && m_format.dwRGBBitCount <= 32) {
        // A source whose memory is not made yet reads as zeros: the blit is a fill
        // with zero, which leaves a target whose memory is not made untouched too
        // (a capture of a screen nothing was drawn on yet costs no memory).
        HRESULT hr = Fill(clipped, 0);
        if (hr == DD_OK) {
            d3dgl::MemoryWritten(this, &clipped);
            Present();
        }
        return hr;
    }
    if (sw == dw && sh == dh && !sourceKey && !destinationKey) {
        // Unscaled and without keys: whole rows (memmove: the source may be this surface).
        const size_t span = static_cast<size_t>(clipped.right - clipped.left) * bytes;
        // Within one surface, a copy downwards goes from the last row up.
        const bool upward = source == this && target.top > from.top;
        for (LONG i = 0; i < clipped.bottom - clipped.top; ++i) {
            // Rows are taken in an order that reads each one before it is overwritten. Moving rows
            // 0 to 9 down by 2 within a surface starts with row 9; from row 0, row 2 would be lost
            // before its turn.
            LONG y = upward ? clipped.bottom - 1 - i : clipped.top + i;
            // The offset is measured from the uncut target. With a left edge of -10 the first
            // written column is 0, and it reads 10 pixels into the source rectangle.
            const BYTE* in = source->Memory() + static_cast<size_t>(from.top + y - target.top) * source->m_pitch
                + static_cast<size_t>(from.left + clipped.left - target.left) * bytes;
            std::memmove(Memory() + static_cast<size_t>(y) * m_pitch + static_cast<size_t>(clipped.left) * bytes,
                in, span);
        }
        d3dgl::MemoryWritten(this, &clipped);
        Present();
        return DD_OK;
    }
    // Copy the source rows first, so that a blit within one surface reads what was there.
    std::vector<BYTE> copy(static_cast<size_t>(sw) * sh * bytes);
    // The copy is packed: its rows are sw * bytes long, without the surface's pitch.
    for (LONG y = 0; y < sh; ++y)
        std::memcpy(copy.data() + static_cast<size_t>(y) * sw * bytes,
            source->Memory() + static_cast<size_t>(from.top + y) * source->m_pitch
                + static_cast<size_t>(from.left) * bytes,
            static_cast<size_t>(sw) * bytes);
    for (LONG y = clipped.top; y < clipped.bottom; ++y) {
        // Picks the nearest source row downwards. For 2 rows stretched to 4, the target rows 0, 1,
        // 2, 3 read 0, 0, 1, 1. The product is 64 bits wide so that it cannot overflow.
        LONG sy = static_cast<LONG>(static_cast<int64_t>(y - target.top) * sh / dh);
        BYTE* row = Memory() + static_cast<size_t>(y) * m_pitch;
        const BYTE* sourceRow = copy.data() + static_cast<size_t>(sy) * sw * bytes;
        for (LONG x = clipped.left; x < clipped.right; ++x) {
            LONG sx = static_cast<LONG>(static_cast<int64_t>(x - target.left) * sw / dw);
            DWORD value = ReadPixel(sourceRow + static_cast<size_t>(sx) * bytes, bytes);
            BYTE* out = row + static_cast<size_t>(x) * bytes;
            // A source pixel within the source key is transparent and leaves the target as it is.
            if (sourceKey && InKey(value, *sourceKey))
                continue;
            // With a destination key, just the target pixels within the key are replaced.
            if (destinationKey && !InKey(ReadPixel(out, bytes), *destinationKey))
                continue;
            WritePixel(out, bytes, value);
        }
    }
    d3dgl::MemoryWritten(this, &clipped);
    Present();
    return DD_OK;
}

HRESULT IDirectDrawSurface4::Flip(IDirectDrawSurface4* target, DWORD flags)
{
    dxstandin::NoteFlags("IDirectDrawSurface4::Flip", flags);
    if (HRESULT hr = Enter("IDirectDrawSurface4::Flip"))
        return hr;
    // Flipping is done on the front surface of a flipping chain; its back buffers lack the front
    // buffer flag and are refused.
    if (!(m_caps.dwCaps & DDSCAPS_FRONTBUFFER) || !(m_caps.dwCaps & DDSCAPS_FLIP) || m_implicit.empty())
        return DDERR_NOTFLIPPABLE;
    if (m_lost)
        return DDERR_SURFACELOST;
    for (IDirectDrawSurface4* s : m_implicit)
        if (s->m_lost)
            return DDERR_SURFACELOST;
    // Someone who holds a pointer into one of the buffers would find it belonging to another
    // surface after the swap.
    if (ChainLocked())
        return DDERR_SURFACEBUSY;
    // The front takes the first back buffer's pixels, each back buffer the next one's, the last the front's:
    // the drawings come down first, and the drawing's copies take the memory that comes to them.
    for (IDirectDrawSurface4* s = this; s; s = s->m_next)
        d3dgl::BeforeAccess(s);
    for (IDirectDrawSurface4* s = this; s; s = s->m_next)
        d3dgl::MemoryWritten(s, nullptr);
    IDirectDrawSurface4* previous = this;
    // Swapping neighbours in turn rotates the chain. Front A with back buffers B and C becomes B,
    // A, C and then B, C, A.
    for (IDirectDrawSurface4* s = m_next; s; s = s->m_next) {
        std::swap(previous->m_pixels, s->m_pixels);
        std::swap(previous->m_bytes, s->m_bytes);
        // Goes with the pixels and their size, so that a buffer whose memory is not made yet is
        // still known as such in its new place.
        std::swap(previous->m_allocated, s->m_allocated);
        previous = s;
    }
    Present();
    return DD_OK;
}

HRESULT IDirectDrawSurface4::GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface4** surface)
{
    if (HRESULT hr = Enter("IDirectDrawSurface4::GetAttachedSurface"))
        return hr;
    if (!caps || !surface)
        return DDERR_INVALIDPARAMS;
    *surface = nullptr;
    // The wanted flags must all be present; others may be set as well. Flags of 0 therefore match
    // the first surface looked at.
    auto matches = [caps](IDirectDrawSurface4* s) {
        return (s->m_caps.dwCaps & caps->dwCaps) == caps->dwCaps && (s->m_caps.dwCaps2 & caps->dwCaps2) == caps->dwCaps2;
    };
    IDirectDrawSurface4* found = nullptr;
    // Just the next surface of the chain is looked at, before the attached ones. To go further
    // down, the caller asks the surface it was given.
    if (m_next && matches(m_next))
        found = m_next;
    for (IDirectDrawSurface4* s : m_attachments)
        if (!found && matches(s))
            found = s;
    if (!found)
        return DDERR_NOTFOUND;
    // The caller gets a reference of its own and has to release it.
    found->AddRef();
    *surface = found;
    return DD_OK;
}

HRESULT IDirectDrawSurface4::AddAttachedSurface(IDirectDrawSurface4* surface)
{
    if (HRESULT hr = Enter("IDirectDrawSurface4::AddAttachedSurface"))
        return hr;
    if (!surface || surface == this)
        return DDERR_INVALIDPARAMS;
    // What can be attached is a depth surface of exactly this size.
    if (!(surface->m_caps.dwCaps & DDSCAPS_ZBUFFER) || surface->m_width != m_width || surface->m_height != m_height)
        return DDERR_CANNOTATTACHSURFACE;
    if (std::find(m_attachments.begin(), m_attachments.end(), surface) != m_attachments.end())
        return DDERR_SURFACEALREADYATTACHED;
    // The reference is held until this surface is destroyed.
    surface->AddRef();
    m_attachments.push_back(surface);
    return DD_OK;
}

HRESULT IDirectDrawSurface4::SetPalette(IDirectDrawPalette* palette)
{
    if (HRESULT hr = Enter("IDirectDrawSurface4::SetPalette"))
        return hr;
    if (palette && !IsPaletted(m_format))
        return DDERR_NOTPALETTIZED;
    // The new palette is counted before the old one is released: setting the same one again could
    // otherwise destroy it in between.
    if (palette)
        palette->AddRef();
    if (m_palette)
        m_palette->Release();
    m_palette = palette;
    // The pixels have not changed but their colours have, so the whole surface is reported as
    // written.
    d3dgl::MemoryWritten(this, nullptr);
    return DD_OK;
}

HRESULT IDirectDrawSurface4::GetPalette(IDirectDrawPalette** palette)
{
    if (HRESULT hr = Enter("IDirectDrawSurface4::GetPalette"))
        return hr;
    if (!palette)
        return DDERR_INVALIDPARAMS;
    *palette = m_palette;
    if (!m_palette)
        return DDERR_NOPALETTEATTACHED;
    // The caller gets a counted reference; without a palette the result is null together with the
    // error.
    m_palette->AddRef();
    return DD_OK;
}

HRESULT IDirectDrawSurface4::SetClipper(IDirectDrawClipper* clipper)
{
    if (HRESULT hr = Enter("IDirectDrawSurface4::SetClipper"))
        return hr;
    // The same order as in SetPalette, for the same reason.
    if (clipper)
        clipper->AddRef();
    if (m_clipper)
        m_clipper->Release();
    m_clipper = clipper;
    return DD_OK;
}

HRESULT IDirectDrawSurface4::GetClipper(IDirectDrawClipper** clipper)
{
    if (HRESULT hr = Enter("IDirectDrawSurface4::GetClipper"))
        return hr;
    if (!clipper)
        return DDERR_INVALIDPARAMS;
    *clipper = m_clipper;
    if (!m_clipper)
        return DDERR_NOTFOUND;
    m_clipper->AddRef();
    return DD_OK;
}

HRESULT IDirectDrawSurface4::SetColorKey(DWORD flags, DDCOLORKEY* key)
{
    if (HRESULT hr = Enter("IDirectDrawSurface4::SetColorKey"))
        return hr;
    DWORD which = flags & (DDCKEY_SRCBLT | DDCKEY_DESTBLT);
    // One call sets or removes one key, so exactly one of the two flags is needed.
    if (which == 0 || which == (DDCKEY_SRCBLT | DDCKEY_DESTBLT))
        return DDERR_INVALIDPARAMS;
    // No key means that the chosen one is removed.
    if (!key) {
        m_keyFlags &= ~which;
        d3dgl::MemoryWritten(this, nullptr);
        return DD_OK;
    }
    (which == DDCKEY_SRCBLT ? m_srcKey : m_destKey) = *key;
    m_keyFlags |= which;
    // The drawing side's copy depends on the key too and has to be made anew.
    d3dgl::MemoryWritten(this, nullptr);
    return DD_OK;
}

HRESULT IDirectDrawSurface4::GetColorKey(DWORD flags, DDCOLORKEY* key)
{
    if (HRESULT hr = Enter("IDirectDrawSurface4::GetColorKey"))
        return hr;
    DWORD which = flags & (DDCKEY_SRCBLT | DDCKEY_DESTBLT);
    // As in SetColorKey, exactly one of the two kinds must be named.
    if (!key || (which != DDCKEY_SRCBLT && which != DDCKEY_DESTBLT))
        return DDERR_INVALIDPARAMS;
    if (!(m_keyFlags & which))
        return DDERR_NOCOLORKEY;
    *key = which == DDCKEY_SRCBLT ? m_srcKey : m_destKey;
    return DD_OK;
}

HRESULT IDirectDrawSurface4::GetDC(HDC* dc)
{
    if (HRESULT hr = Enter("IDirectDrawSurface4::GetDC"))
        return hr;
    if (!dc)
        return DDERR_INVALIDPARAMS;
    *dc = nullptr;
    if (m_lost)
        return DDERR_SURFACELOST;
    if (m_dc)
        return DDERR_DCALREADYCREATED;
    if (m_locked)
        return DDERR_SURFACEBUSY;
    // The context is described by the channel masks, so just uncompressed RGB surfaces without a
    // palette can have one.
    if (IsCompressed() || !(m_format.dwFlags & DDPF_RGB) || IsPaletted(m_format))
        return DDERR_CANTCREATEDC;
    d3dgl::BeforeAccess(this);
    // The memory is made when the context first reaches the pixels: a context
    // that only measures text never does.
    GDISURFACEBITS layout { nullptr, static_cast<LONG>(m_width), static_cast<LONG>(m_height), m_pitch,
        m_format.dwRGBBitCount, m_format.dwRBitMask, m_format.dwGBitMask, m_format.dwBBitMask };
    // The function is called back with this surface as its argument. It uses Memory and not
    // Pixels, as BeforeAccess has been called above.
    m_dc = CreateSurfaceDCOnUse(
        layout, [](void* surface) -> void* { return static_cast<IDirectDrawSurface4*>(surface)->Memory(); }, this);
    if (!m_dc)
        return DDERR_CANTCREATEDC;
    *dc = m_dc;
    return DD_OK;
}

HRESULT IDirectDrawSurface4::ReleaseDC(HDC dc)
{
    if (HRESULT hr = Enter("IDirectDrawSurface4::ReleaseDC"))
        return hr;
    if (!m_dc)
        return DDERR_NODC;
    // Just the context that GetDC gave out is accepted, and a refused call leaves it open.
    if (dc != m_dc)
        return DDERR_INVALIDPARAMS;
    DeleteSurfaceDC(m_dc);
    m_dc = nullptr;
    // What was drawn through the context is not known, so the whole surface is reported.
    d3dgl::MemoryWritten(this, nullptr);
    Present();
    return DD_OK;
}

HRESULT IDirectDrawSurface4::IsLost()
{
    if (HRESULT hr = Enter("IDirectDrawSurface4::IsLost"))
        return hr;
    return m_lost ? DDERR_SURFACELOST : DD_OK;
}

HRESULT IDirectDrawSurface4::Restore()
{
    if (HRESULT hr = Enter("IDirectDrawSurface4::Restore"))
        return hr;
    // Clears the marks and leaves the pixels alone. Called on the root it covers the chain; called
    // on a member, that member alone.
    m_lost = false;
    for (IDirectDrawSurface4* s : m_implicit)
        s->m_lost = false;
    return DD_OK;
}

// ---- the DirectDraw object ---------------------------------------------------------------

IDirectDraw4::IDirectDraw4(size_t driver)
    : m_driver(driver)
    , m_display(std::make_shared<DDDisplayState>())
{
    m_display->driver = driver;
}

HRESULT IDirectDraw4::QueryInterface(REFIID iid, void** object)
{
    if (HRESULT hr = Enter(std::string("IDirectDraw4::QueryInterface(") + InterfaceName(iid) + ")")) {
        if (object)
            *object = nullptr;
        return hr;
    }
    if (!object)
        return DDERR_INVALIDPARAMS;
    *object = nullptr;
    DWORD runtime = GetMachine().runtimeVersion;
    // The same object serves the DirectDraw versions, limited by the machine's runtime version:
    // 0x600 gives version 4 but not version 7.
    bool same = iid == IID_IDirectDraw || (iid == IID_IDirectDraw2 && runtime >= 0x200)
        || (iid == IID_IDirectDraw4 && runtime >= 0x600) || (iid == IID_IDirectDraw7 && runtime >= 0x700);
    if (same) {
        AddRef();
        *object = this;
        return DD_OK;
    }
    // The new object is given this one, whose surfaces it works with.
    if (iid == IID_IDirect3D3 && runtime >= 0x600) {
        *object = new IDirect3D3(this);
        return DD_OK;
    }
    return E_NOINTERFACE;
}

HRESULT IDirectDraw4::GetCaps(DDCAPS* hardware, DDCAPS* emulation)
{
    if (HRESULT hr = Enter("IDirectDraw4::GetCaps"))
        return hr;
    if (!hardware && !emulation)
        return DDERR_INVALIDPARAMS;
    const dxstandin::DriverInfo& driver = GetMachine().drivers.at(m_driver);
    if (hardware) {
        // The caller's dwSize is put back after the driver's whole struct has been copied over it.
        DWORD size = hardware->dwSize;
        *hardware = driver.hardware;
        hardware->dwSize = size;
    }
    if (emulation) {
        DWORD size = emulation->dwSize;
        *emulation = driver.emulation;
        emulation->dwSize = size;
    }
    return DD_OK;
}

HRESULT IDirectDraw4::EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, LPVOID context,
    LPDDENUMMODESCALLBACK2 callback)
{
    if (HRESULT hr = Enter("IDirectDraw4::EnumDisplayModes"))
        return hr;
    if (!callback)
        return DDERR_INVALIDPARAMS;
    const dxstandin::Machine& machine = GetMachine();
    // Without the flag there is a single rate of 0, so a mode is reported once. With it, 3 modes
    // and 2 rates make 6 calls.
    std::vector<DWORD> rates = (flags & DDEDM_REFRESHRATES) ? machine.refreshRates : std::vector<DWORD> { 0 };
    for (const dxstandin::ModeInfo& mode : machine.modes) {
        // The filter's flags say which of its fields count; a mode must agree with those.
        if (filter) {
            if ((filter->dwFlags & DDSD_WIDTH) && filter->dwWidth != mode.width)
                continue;
            if ((filter->dwFlags & DDSD_HEIGHT) && filter->dwHeight != mode.height)
                continue;
            if ((filter->dwFlags & DDSD_PIXELFORMAT) && filter->ddpfPixelFormat.dwRGBBitCount != mode.bitsPerPixel)
                continue;
        }
        for (DWORD rate : rates) {
            DDSURFACEDESC2 d {};
            d.dwSize = sizeof(d);
            d.dwFlags = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
            d.dwWidth = mode.width;
            d.dwHeight = mode.height;
            // Bytes of a row without padding: 640 pixels of 16 bits give 1280.
            d.lPitch = static_cast<LONG>(mode.width * mode.bitsPerPixel / 8);
            d.dwRefreshRate = rate;
            d.ddpfPixelFormat = FormatOfDepth(mode.bitsPerPixel);
            if (callback(&d, context) == DDENUMRET_CANCEL)
                return DD_OK;
        }
    }
    return DD_OK;
}

HRESULT IDirectDraw4::SetCooperativeLevel(HWND window, DWORD flags)
{
    dxstandin::NoteFlags("IDirectDraw4::SetCooperativeLevel", flags);
    if (HRESULT hr = Enter("IDirectDraw4::SetCooperativeLevel"))
        return hr;
    bool exclusive = flags & DDSCL_EXCLUSIVE;
    // Exclusive and full screen have to be asked for together, and with a window.
    if (exclusive != bool(flags & DDSCL_FULLSCREEN) || (exclusive && !window))
        return DDERR_INVALIDPARAMS;
    if (!exclusive && !(flags & DDSCL_NORMAL))
        return DDERR_INVALIDPARAMS;
    m_display->window = window;
    m_display->cooperative = flags;
    // Leaving exclusive mode drops the mode set by SetDisplayMode, so Current gives the desktop's
    // again.
    if (!exclusive)
        m_display->modeSet = false;
    return DD_OK;
}

HRESULT IDirectDraw4::SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD flags)
{
    if (HRESULT hr = Enter("IDirectDraw4::SetDisplayMode"))
        return hr;
    // SetCooperativeLevel must have asked for exclusive mode before.
    if (!(m_display->cooperative & DDSCL_EXCLUSIVE))
        return DDERR_NOEXCLUSIVEMODE;
    const dxstandin::Machine& machine = GetMachine();
    bool known = std::any_of(machine.modes.begin(), machine.modes.end(), [&](const dxstandin::ModeInfo& m) {
        return m.width == width && m.height == height && m.bitsPerPixel == bitsPerPixel;
    });
    // 0 leaves the rate open. Another rate must be in the machine's list, but it is checked and
    // not kept.
    bool rate = refreshRate == 0
        || std::find(machine.refreshRates.begin(), machine.refreshRates.end(), refreshRate) != machine.refreshRates.end();
    if (!known || !rate)
        return DDERR_INVALIDMODE;
    m_display->mode = { width, height, bitsPerPixel };
    m_display->modeSet = true;
    return DD_OK;
}

HRESULT IDirectDraw4::GetDisplayMode(DDSURFACEDESC2* description)
{
    if (HRESULT hr = Enter("IDirectDraw4::GetDisplayMode"))
        return hr;
    if (!description)
        return DDERR_INVALIDPARAMS;
    // The mode that was set, or the desktop's when none is.
    dxstandin::ModeInfo mode = m_display->Current();
    DWORD size = description->dwSize;
    *description = {};
    description->dwSize = size;
    description->dwFlags = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
    description->dwWidth = mode.width;
    description->dwHeight = mode.height;
    description->lPitch = static_cast<LONG>(mode.width * mode.bitsPerPixel / 8);
    description->ddpfPixelFormat = FormatOfDepth(mode.bitsPerPixel);
    return DD_OK;
}

HRESULT IDirectDraw4::CreateSurface(DDSURFACEDESC2* description, IDirectDrawSurface4** surface, void* outer)
{
    if (HRESULT hr = Enter("IDirectDraw4::CreateSurface"))
        return hr;
    if (!description || !surface || outer)
        return DDERR_INVALIDPARAMS;
    *surface = nullptr;
    return CreateChain(*description, surface);
}

// Checks the description, settles size, format, count and placement, then makes the surfaces. The
// checks all come before the first surface is created, so a refused call leaves nothing behind.
HRESULT IDirectDraw4::CreateChain(const DDSURFACEDESC2& d, IDirectDrawSurface4** result)
{
    DDSCAPS2 caps = (d.dwFlags & DDSD_CAPS) ? d.ddsCaps : DDSCAPS2 {};
    // A reference: the flags added to c below land in caps, which is copied to the surfaces.
    DWORD& c = caps.dwCaps;
    if ((c & DDSCAPS_SYSTEMMEMORY) && (c & DDSCAPS_VIDEOMEMORY))
        return DDERR_INVALIDCAPS;
    // A managed texture leaves its placement to the manager, so a placement asked for as well is a
    // contradiction.
    if ((caps.dwCaps2 & DDSCAPS2_TEXTUREMANAGE)
        && (!(c & DDSCAPS_TEXTURE) || (c & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY))))
        return DDERR_INVALIDCAPS;
    // A mipmap must be a texture and a complex surface, since its levels form a chain.
    if ((c & DDSCAPS_MIPMAP) && (!(c & DDSCAPS_TEXTURE) || !(c & DDSCAPS_COMPLEX)))
        return DDERR_INVALIDCAPS;

    DWORD width, height;
    DDPIXELFORMAT format;
    DWORD count = 1; // surfaces in the chain
    bool primary = c & DDSCAPS_PRIMARYSURFACE;
    if (primary) {
        if (m_display->primary)
            return DDERR_PRIMARYSURFACEALREADYEXISTS;
        // The primary surface takes its size and format from the display mode, so the caller may
        // not give them.
        if (d.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT))
            return DDERR_INVALIDPARAMS;
        dxstandin::ModeInfo mode = m_display->Current();
        width = mode.width;
        height = mode.height;
        format = FormatOfDepth(mode.bitsPerPixel);
        if (c & DDSCAPS_FLIP) {
            if (!(c & DDSCAPS_COMPLEX) || !(d.dwFlags & DDSD_BACKBUFFERCOUNT) || d.dwBackBufferCount == 0)
                return DDERR_INVALIDCAPS;
            if (!(m_display->cooperative & DDSCL_EXCLUSIVE))
                return DDERR_NOEXCLUSIVEMODE;
            // The front surface and its back buffers: 2 back buffers make a chain of 3.
            count = 1 + d.dwBackBufferCount;
        }
        c |= DDSCAPS_VISIBLE | DDSCAPS_FRONTBUFFER;
    } else {
        // Both sides must be given and be at least 1.
        if (!(d.dwFlags & DDSD_WIDTH) || !(d.dwFlags & DDSD_HEIGHT) || d.dwWidth == 0 || d.dwHeight == 0)
            return DDERR_INVALIDPARAMS;
        width = d.dwWidth;
        height = d.dwHeight;
        if (d.dwFlags & DDSD_PIXELFORMAT)
            format = d.ddpfPixelFormat;
        else if (c & DDSCAPS_ZBUFFER)
            return DDERR_INVALIDPIXELFORMAT;
        else
            format = FormatOfDepth(m_display->Current().bitsPerPixel);
        if (!ValidFormat(format))
            return DDERR_INVALIDPIXELFORMAT;
        // Sizes that no memory holds are refused, as a driver refuses them, before
        // any row size is computed. Compressed blocks take at most a byte a pixel.
        if (width > kLargestSide)
            return DDERR_TOOBIGWIDTH;
        if (height > kLargestSide)
            return DDERR_TOOBIGHEIGHT;
        const uint64_t bits = (format.dwFlags & DDPF_FOURCC) ? 8 : format.dwRGBBitCount;
        const uint64_t padding = static_cast<uint64_t>(std::max<LONG>(0, GetMachine().pitchPadding));
        // An upper bound on the first surface's bytes: 3 for the rounding of a row to 4 bytes, and
        // 3 more rows for heights rounded up to whole blocks. At 65536 x 65536 with 32 bits it is
        // over 17 GB, which 32-bit arithmetic would have cut.
        if (((uint64_t(width) * bits + 7) / 8 + 3 + padding) * (uint64_t(height) + 3) > kLargestSurfaceBytes)
            return DDERR_OUTOFMEMORY;
        if (c & DDSCAPS_MIPMAP) {
            // The levels down to 1 x 1: for 256 x 64, bit_width(256) is 9, for the widths 256, 128
            // and so on to 1.
            DWORD most = static_cast<DWORD>(std::bit_width(std::max(width, height)));
            count = (d.dwFlags & DDSD_MIPMAPCOUNT) ? d.dwMipMapCount : most;
            if (count == 0 || count > most)
                return DDERR_INVALIDPARAMS;
        }
    }
    if (!(c & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY)) && !(caps.dwCaps2 & DDSCAPS2_TEXTUREMANAGE)) {
        // Without a placement asked for, a surface goes to video memory while it
        // holds it, else (as a driver places it) to system memory.
        uint64_t used = 0;
        // Counts the live surfaces of the whole process, those of other DirectDraw objects
        // included.
        for (IDirectDrawSurface4* s : dxstandin::detail::LiveSurfaceSet())
            if (s->m_caps.dwCaps & DDSCAPS_VIDEOMEMORY)
                used += s->m_bytes;
        // Each level is counted at the size of the first, so a mipmap chain is estimated above its
        // real need. The primary goes to video memory whatever the sum says.
        const uint64_t bytes = uint64_t(width) * height * ((format.dwFlags & DDPF_FOURCC) ? 1 : format.dwRGBBitCount / 8) * count;
        c |= (primary || used + bytes <= GetMachine().videoMemory) ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY;
    }
    // Video memory that is not asked for as non-local is marked as local.
    if ((c & DDSCAPS_VIDEOMEMORY) && !(c & DDSCAPS_NONLOCALVIDMEM))
        c |= DDSCAPS_LOCALVIDMEM;

    IDirectDrawSurface4* root = nullptr;
    IDirectDrawSurface4* previous = nullptr;
    // The first surface becomes the root. The later ones are owned by it through m_implicit and
    // hang one behind the other on m_next.
    for (DWORD i = 0; i < count; ++i) {
        auto* s = new IDirectDrawSurface4(m_display);
        s->m_caps = caps;
        s->m_format = format;
        s->m_format.dwSize = sizeof(DDPIXELFORMAT);
        // The other members of a primary chain are back buffers: not the primary, not in front and
        // not visible.
        if (primary && i > 0)
            s->m_caps.dwCaps = (c & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER | DDSCAPS_VISIBLE)) | DDSCAPS_BACKBUFFER;
        // Back buffers keep the full size, while mipmap levels halve and stop at 1. From 64 x 16
        // the sizes go 32 x 8, 16 x 4, 8 x 2, 4 x 1, 2 x 1 and 1 x 1.
        s->m_width = primary ? width : std::max<DWORD>(1, width >> i);
        s->m_height = primary ? height : std::max<DWORD>(1, height >> i);
        s->m_textureStage = (d.dwFlags & DDSD_TEXTURESTAGE) ? d.dwTextureStage : 0;
        s->m_loaded = !(c & DDSCAPS_ALLOCONLOAD);
        if (d.dwFlags & DDSD_CKSRCBLT) {
            s->m_srcKey = d.ddckCKSrcBlt;
            s->m_keyFlags |= DDCKEY_SRCBLT;
        }
        // Needs the size and format set above; it works out the layout and takes no memory yet.
        s->Allocate();
        if (!root) {
            root = s;
        } else {
            s->m_root = root;
            root->m_implicit.push_back(s);
            previous->m_next = s;
        }
        previous = s;
    }
    // Recorded after the chain is complete; it makes the next request for a primary fail.
    if (primary)
        m_display->primary = root;
    *result = root;
    return DD_OK;
}

HRESULT IDirectDraw4::CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** palette, void* outer)
{
    if (HRESULT hr = Enter("IDirectDraw4::CreatePalette"))
        return hr;
    if (!palette || !entries || outer)
        return DDERR_INVALIDPARAMS;
    *palette = nullptr;
    // The flag decides the number of entries, and with it how many the caller's array must hold.
    // With several flags the smallest size wins.
    size_t size = (flags & DDPCAPS_1BIT) ? 2 : (flags & DDPCAPS_2BIT) ? 4 : (flags & DDPCAPS_4BIT) ? 16 : (flags & DDPCAPS_8BIT) ? 256 : 0;
    if (size == 0)
        return DDERR_INVALIDPARAMS;
    auto* p = new IDirectDrawPalette;
    p->m_caps = flags;
    // Copied, so the caller's array is not needed afterwards.
    p->m_entries.assign(entries, entries + size);
    *palette = p;
    return DD_OK;
}

HRESULT IDirectDraw4::CreateClipper(DWORD flags, IDirectDrawClipper** clipper, void* outer)
{
    if (HRESULT hr = Enter("IDirectDraw4::CreateClipper"))
        return hr;
    if (!clipper || outer)
        return DDERR_INVALIDPARAMS;
    *clipper = new IDirectDrawClipper;
    return DD_OK;
}

HRESULT IDirectDraw4::RestoreAllSurfaces()
{
    if (HRESULT hr = Enter("IDirectDraw4::RestoreAllSurfaces"))
        return hr;
    // Surfaces of one object share its display state, so comparing that pointer leaves those of
    // other objects as they are.
    for (IDirectDrawSurface4* s : dxstandin::detail::LiveSurfaceSet())
        if (s->m_display == m_display)
            s->m_lost = false;
    return DD_OK;
}

HRESULT IDirectDraw4::TestCooperativeLevel()
{
    if (HRESULT hr = Enter("IDirectDraw4::TestCooperativeLevel"))
        return hr;
    // While exclusive mode is taken, an object that had asked for it hears that it has lost it,
    // and another that someone else has it.
    if (GetMachine().exclusiveTaken)
        return (m_display->cooperative & DDSCL_EXCLUSIVE) ? DDERR_NOEXCLUSIVEMODE : DDERR_EXCLUSIVEMODEALREADYSET;
    return DD_OK;
}

HRESULT IDirectDraw4::GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free)
{
    if (HRESULT hr = Enter("IDirectDraw4::GetAvailableVidMem"))
        return hr;
    if (!caps || (!total && !free))
        return DDERR_INVALIDPARAMS;
    DWORD all = GetMachine().videoMemory;
    uint64_t used = 0;
    for (IDirectDrawSurface4* s : dxstandin::detail::LiveSurfaceSet())
        if (s->m_caps.dwCaps & DDSCAPS_VIDEOMEMORY)
            used += s->m_bytes;
    if (total)
        *total = all;
    // The sum may exceed the machine's memory, as surfaces can ask for video memory by name; the
    // free amount then is 0 and does not wrap.
    if (free)
        *free = used >= all ? 0 : static_cast<DWORD>(all - used);
    return DD_OK;
}

HRESULT IDirectDraw4::EnumSurfaces(DWORD flags, DDSURFACEDESC2* filter, LPVOID context,
    LPDDENUMSURFACESCALLBACK2 callback)
{
    if (HRESULT hr = Enter("IDirectDraw4::EnumSurfaces"))
        return hr;
    dxstandin::NoteFlags("IDirectDraw4::EnumSurfaces", flags);
    // Just this combination of flags is carried out; others are refused.
    if (!callback || flags != (DDENUMSURFACES_ALL | DDENUMSURFACES_DOESEXIST))
        return DDERR_INVALIDPARAMS;
    // A copy: the callback may release surfaces. Each one is held while it is reported.
    std::vector<IDirectDrawSurface4*> surfaces;
    for (IDirectDrawSurface4* s : dxstandin::detail::LiveSurfaceSet())
        if (s->m_display == m_display)
            surfaces.push_back(s);
    for (IDirectDrawSurface4* s : surfaces) {
        // An earlier callback may have destroyed this surface, for instance by releasing its root,
        // so the pointer is looked up before it is used.
        if (!dxstandin::detail::LiveSurfaceSet().count(s))
            continue;
        // The reference goes to the callback, which is to release it, as is the rule for
        // DirectDraw's enumeration.
        s->AddRef();
        DDSURFACEDESC2 d {};
        d.dwSize = sizeof d;
        s->GetSurfaceDesc(&d);
        if (callback(s, &d, context) == DDENUMRET_CANCEL)
            break;
    }
    return DD_OK;
}

HRESULT IDirectDraw4::WaitForVerticalBlank(DWORD flags, HANDLE event)
{
    if (HRESULT hr = Enter("IDirectDraw4::WaitForVerticalBlank"))
        return hr;
    dxstandin::NoteFlags("IDirectDraw4::WaitForVerticalBlank", flags);
    if (flags != DDWAITVB_BLOCKBEGIN && flags != 4 /* DDWAITVB_BLOCKEND */)
        return DDERR_INVALIDPARAMS;
    // Returns at once and counts the call; no time passes here.
    ++GetMachine().verticalBlanks;
    return DD_OK;
}

HRESULT IDirectDraw4::GetDeviceIdentifier(DDDEVICEIDENTIFIER2* identifier, DWORD flags)
{
    if (HRESULT hr = Enter("IDirectDraw4::GetDeviceIdentifier"))
        return hr;
    if (!identifier)
        return DDERR_INVALIDPARAMS;
    *identifier = {};
    const dxstandin::DriverInfo& driver = GetMachine().drivers.at(m_driver);
    // snprintf cuts a text that is too long for its field and still ends it with a zero.
    std::snprintf(identifier->szDriver, sizeof identifier->szDriver, "%s", "morvane-ddraw");
    std::snprintf(identifier->szDescription, sizeof identifier->szDescription, "%s", driver.description.c_str());
    identifier->dwVendorId = GetMachine().vendorId;
    identifier->dwDeviceId = 1;
    return DD_OK;
}

// ---- free functions ---------------------------------------------------------------------

HRESULT DirectDrawCreate(GUID* guid, IDirectDraw** object, void* outer)
{
    if (HRESULT hr = Enter("DirectDrawCreate"))
        return hr;
    if (!object || outer)
        return DDERR_INVALIDPARAMS;
    *object = nullptr;
    const dxstandin::Machine& machine = GetMachine();
    // A runtime version of 0 stands for a machine without DirectDraw.
    if (machine.runtimeVersion == 0)
        return DDERR_GENERIC;
    for (size_t i = 0; i < machine.drivers.size(); ++i) {
        const dxstandin::DriverInfo& driver = machine.drivers[i];
        // No GUID asks for the first driver that has none itself; a GUID must be equal to the
        // driver's. The index found is what the new object keeps as its driver.
        if (guid ? (driver.hasGuid && driver.guid == *guid) : !driver.hasGuid) {
            *object = new IDirectDraw4(i);
            return DD_OK;
        }
    }
    return DDERR_INVALIDDIRECTDRAWGUID;
}

HRESULT DirectDrawCreateEx(GUID* guid, void** object, REFIID iid, void* outer)
{
    if (HRESULT hr = Enter("DirectDrawCreateEx"))
        return hr;
    if (!object)
        return DDERR_INVALIDPARAMS;
    *object = nullptr;
    // This call gives out version 7 alone, and needs a runtime of 0x700 or later.
    if (!(iid == IID_IDirectDraw7) || GetMachine().runtimeVersion < 0x700)
        return DDERR_INVALIDPARAMS;
    IDirectDraw* created = nullptr;
    // Makes the object through DirectDrawCreate, so that call's name passes through Enter as well.
    // On failure created stays null, and so does the result.
    HRESULT hr = DirectDrawCreate(guid, &created, outer);
    *object = created;
    return hr;
}

namespace {
// Reports the drivers in their order until the callback returns FALSE; being stopped is still a
// success.
HRESULT Enumerate(LPDDENUMCALLBACKEXA callback, LPVOID context)
{
    if (!callback)
        return DDERR_INVALIDPARAMS;
    // Copies, so that the callback may change the machine.
    std::vector<dxstandin::DriverInfo> drivers = GetMachine().drivers;
    for (dxstandin::DriverInfo& d : drivers) {
        // Copies that can be written to, because the callback takes its texts as non-const
        // pointers.
        std::string description = d.description, name = d.name;
        // The handle is the monitor's index plus 1, so that monitor 0 does not become a null
        // handle. GetMonitorInfoA takes the 1 off again.
        HMONITOR monitor = d.monitor >= 0 ? reinterpret_cast<HMONITOR>(static_cast<intptr_t>(d.monitor + 1)) : nullptr;
        if (!callback(d.hasGuid ? &d.guid : nullptr, description.data(), name.data(), context, monitor))
            break;
    }
    return DD_OK;
}

// Carries the older callback and its context through the single context pointer of the newer form.
struct OlderCallback {
    LPDDENUMCALLBACKA callback;
    LPVOID context;
};
} // namespace

HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, LPVOID context, DWORD flags)
{
    if (HRESULT hr = Enter("DirectDrawEnumerateExA"))
        return hr;
    return Enumerate(callback, context);
}

HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, LPVOID context)
{
    if (HRESULT hr = Enter("DirectDrawEnumerateA"))
        return hr;
    if (!callback)
        return DDERR_INVALIDPARAMS;
    // May live on the stack, since Enumerate is done with it before it returns.
    OlderCallback older { callback, context };
    return Enumerate(
        [](GUID* guid, LPSTR description, LPSTR name, LPVOID context, HMONITOR) -> BOOL {
            auto* o = static_cast<OlderCallback*>(context);
            return o->callback(guid, description, name, o->context);
        },
        &older);
}

BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info)
{
    const auto& monitors = GetMachine().monitors;
    // Undoes the plus 1 of Enumerate. A null handle gives -1 and is refused.
    intptr_t index = reinterpret_cast<intptr_t>(monitor) - 1;
    if (!info || info->cbSize != sizeof(MONITORINFO) || index < 0 || static_cast<size_t>(index) >= monitors.size())
        return FALSE;
    const dxstandin::MonitorInfo& m = monitors[static_cast<size_t>(index)];
    info->rcMonitor = m.area;
    info->rcWork = m.work;
    info->dwFlags = m.primary ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

// Makes the same clipper as IDirectDraw4::CreateClipper, without needing a DirectDraw object.
HRESULT DirectDrawCreateClipper(DWORD flags, IDirectDrawClipper** clipper, void* outer)
{
    if (HRESULT hr = Enter("DirectDrawCreateClipper"))
        return hr;
    if (!clipper || outer)
        return DDERR_INVALIDPARAMS;
    *clipper = new IDirectDrawClipper;
    return DD_OK;
}
