// Direct3D as a recording device: enumeration of a hardware-like and a
// software device, their capabilities and depth-buffer formats, viewports,
// render and texture-stage states, transforms, textures and DrawPrimitive.
// The device keeps a mirror of every state and (while dxstandin's call log is
// on) a log of the calls it receives, with copies of the vertices, for tests
// to read; its draws and viewport clears reach the pixels of the render target
// and depth buffer through OpenGL (os/d3dgl.h) while dxstandin's pixels are on.
#pragma once

#include "os/ddraw.h"

#include <map>
#include <string>
#include <vector>

using LPDIRECT3D3 = IDirect3D3*;
using LPDIRECT3DDEVICE3 = IDirect3DDevice3*;
using LPDIRECT3DVIEWPORT3 = IDirect3DViewport3*;
using LPDIRECT3DTEXTURE2 = IDirect3DTexture2*;

using D3DVALUE = float;
using D3DCOLOR = DWORD;

// The three ids agree in every field but the last eight bytes, so a comparison has to cover the
// whole GUID; one that stops at the first field would take the software device for the hardware
// one.
inline constexpr GUID IID_IDirect3DHALDevice = { 0x4D565204, 0, 0, { 'H', 'A', 'L', 0, 0, 0, 0, 0 } };
inline constexpr GUID IID_IDirect3DRGBDevice = { 0x4D565204, 0, 0, { 'R', 'G', 'B', 0, 0, 0, 0, 0 } };
inline constexpr GUID IID_IDirect3DNullDevice = { 0x4D565204, 0, 0, { 'N', 'U', 'L', 'L', 0, 0, 0, 0 } };

// What an enumeration callback returns, and not an ordinary HRESULT: zero, which means success
// elsewhere, stops the enumeration here. A callback that ends with DD_OK therefore sees just the
// first entry.
constexpr HRESULT D3DENUMRET_CANCEL = 0;
constexpr HRESULT D3DENUMRET_OK = 1;

// ---- capabilities ----------------------------------------------------------------

struct D3DPRIMCAPS {
    DWORD dwSize;
    DWORD dwMiscCaps;
    DWORD dwRasterCaps;
    DWORD dwZCmpCaps;
    DWORD dwSrcBlendCaps;
    DWORD dwDestBlendCaps;
    DWORD dwAlphaCmpCaps;
    DWORD dwShadeCaps;
    DWORD dwTextureCaps;
    DWORD dwTextureFilterCaps;
    DWORD dwTextureBlendCaps;
    DWORD dwTextureAddressCaps;
    DWORD dwStippleWidth;
    DWORD dwStippleHeight;
};

struct D3DDEVICEDESC {
    DWORD dwSize;
    DWORD dwFlags; // non-zero for a description the device fills
    DWORD dcmColorModel;
    DWORD dwDevCaps;
    D3DPRIMCAPS dpcLineCaps;
    D3DPRIMCAPS dpcTriCaps;
    DWORD dwDeviceRenderBitDepth;
    DWORD dwDeviceZBufferBitDepth;
    DWORD dwMinTextureWidth;
    DWORD dwMinTextureHeight;
    DWORD dwMaxTextureWidth;
    DWORD dwMaxTextureHeight;
    WORD wMaxTextureBlendStages;
    WORD wMaxSimultaneousTextures;
};

// Bits for dwFlags that say which members of a D3DDEVICEDESC hold valid data; D3DDD_TRICAPS speaks
// for dpcTriCaps and not for dpcLineCaps.
constexpr DWORD D3DDD_COLORMODEL = 0x1;
constexpr DWORD D3DDD_DEVCAPS = 0x2;
constexpr DWORD D3DDD_TRICAPS = 0x40;
constexpr DWORD D3DCOLOR_RGB = 2;

constexpr DWORD D3DDEVCAPS_TEXTURESYSTEMMEMORY = 0x100;
constexpr DWORD D3DDEVCAPS_TEXTUREVIDEOMEMORY = 0x200;
constexpr DWORD D3DDEVCAPS_TEXTURENONLOCALVIDMEM = 0x1000;
static_assert((D3DDEVCAPS_TEXTUREVIDEOMEMORY & D3DDEVCAPS_TEXTURENONLOCALVIDMEM) == 0);
constexpr DWORD D3DDEVCAPS_HWRASTERIZATION = 0x80000;

constexpr DWORD D3DPRASTERCAPS_DITHER = 0x1;
constexpr DWORD D3DPRASTERCAPS_ZTEST = 0x10;
constexpr DWORD D3DPRASTERCAPS_ZBUFFERLESSHSR = 0x8000;
constexpr DWORD D3DPRASTERCAPS_TRANSLUCENTSORTINDEPENDENT = 0x80000;

// The bit for a comparison is 1 << (D3DCMP value - 1). D3DCMP_LESSEQUAL is 4, so its capability is
// 1 << 3 = 0x8; keep both lists in step when adding to either.
constexpr DWORD D3DPCMPCAPS_NEVER = 0x1;
constexpr DWORD D3DPCMPCAPS_LESS = 0x2;
constexpr DWORD D3DPCMPCAPS_EQUAL = 0x4;
constexpr DWORD D3DPCMPCAPS_LESSEQUAL = 0x8;
constexpr DWORD D3DPCMPCAPS_GREATER = 0x10;
constexpr DWORD D3DPCMPCAPS_NOTEQUAL = 0x20;
constexpr DWORD D3DPCMPCAPS_GREATEREQUAL = 0x40;
constexpr DWORD D3DPCMPCAPS_ALWAYS = 0x80;

// The same rule ties these to the D3DBLEND values: SRCALPHA is 5 and gives 1 << 4 = 0x10,
// BOTHSRCALPHA is 12 and gives 1 << 11 = 0x800.
constexpr DWORD D3DPBLENDCAPS_ZERO = 0x1;
constexpr DWORD D3DPBLENDCAPS_ONE = 0x2;
constexpr DWORD D3DPBLENDCAPS_SRCALPHA = 0x10;
constexpr DWORD D3DPBLENDCAPS_INVSRCALPHA = 0x20;
constexpr DWORD D3DPBLENDCAPS_BOTHSRCALPHA = 0x800;
constexpr DWORD D3DPBLENDCAPS_BOTHINVSRCALPHA = 0x1000;

using LPD3DENUMDEVICESCALLBACK = HRESULT (*)(GUID* guid, LPSTR description, LPSTR name, D3DDEVICEDESC* hardware,
    D3DDEVICEDESC* software, LPVOID context);
using LPD3DENUMPIXELFORMATSCALLBACK = HRESULT (*)(DDPIXELFORMAT* format, LPVOID context);

// ---- states ------------------------------------------------------------------------

using D3DRENDERSTATETYPE = DWORD;
// State numbers double as array indexes when a draw is handed to OpenGL: os/d3dgl.cpp reads them
// from a table and takes a number of 64 or above as 0. The highest one here is 60, so a new state
// past 63 would need that limit raised too.
constexpr DWORD D3DRENDERSTATE_TEXTUREPERSPECTIVE = 4;
constexpr DWORD D3DRENDERSTATE_ZENABLE = 7;
constexpr DWORD D3DRENDERSTATE_FILLMODE = 8;
constexpr DWORD D3DRENDERSTATE_SHADEMODE = 9;
constexpr DWORD D3DRENDERSTATE_ZWRITEENABLE = 14;
constexpr DWORD D3DRENDERSTATE_ALPHATESTENABLE = 15;
constexpr DWORD D3DRENDERSTATE_LASTPIXEL = 16;
constexpr DWORD D3DRENDERSTATE_SRCBLEND = 19;
constexpr DWORD D3DRENDERSTATE_DESTBLEND = 20;
constexpr DWORD D3DRENDERSTATE_CULLMODE = 22;
constexpr DWORD D3DRENDERSTATE_ZFUNC = 23;
constexpr DWORD D3DRENDERSTATE_ALPHAREF = 24;
constexpr DWORD D3DRENDERSTATE_ALPHAFUNC = 25;
constexpr DWORD D3DRENDERSTATE_DITHERENABLE = 26;
constexpr DWORD D3DRENDERSTATE_ALPHABLENDENABLE = 27;
constexpr DWORD D3DRENDERSTATE_FOGENABLE = 28;
constexpr DWORD D3DRENDERSTATE_SPECULARENABLE = 29;
constexpr DWORD D3DRENDERSTATE_FOGCOLOR = 34;
constexpr DWORD D3DRENDERSTATE_COLORKEYENABLE = 41;
constexpr DWORD D3DRENDERSTATE_ZBIAS = 47;
constexpr DWORD D3DRENDERSTATE_STENCILENABLE = 52;
constexpr DWORD D3DRENDERSTATE_TEXTUREFACTOR = 60;

using D3DTEXTURESTAGESTATETYPE = DWORD;
constexpr DWORD D3DTSS_COLOROP = 1;
constexpr DWORD D3DTSS_COLORARG1 = 2;
constexpr DWORD D3DTSS_COLORARG2 = 3;
constexpr DWORD D3DTSS_ALPHAOP = 4;
constexpr DWORD D3DTSS_ALPHAARG1 = 5;
constexpr DWORD D3DTSS_ALPHAARG2 = 6;
// Chooses which of the vertex's coordinate sets the stage samples with. The drawing code uses the
// low 16 bits as the set number, and a set the vertex lacks reads as (0, 0).
constexpr DWORD D3DTSS_TEXCOORDINDEX = 11;
// Stands for both directions at once in Direct3D. The drawing code reads the U and V states alone,
// so a value written here shows in a draw once it has been carried into both.
constexpr DWORD D3DTSS_ADDRESS = 12;
constexpr DWORD D3DTSS_ADDRESSU = 13;
constexpr DWORD D3DTSS_ADDRESSV = 14;
constexpr DWORD D3DTSS_MAGFILTER = 16;
constexpr DWORD D3DTSS_MINFILTER = 17;
constexpr DWORD D3DTSS_MIPFILTER = 18;

// Values.
constexpr DWORD D3DZB_FALSE = 0;
constexpr DWORD D3DZB_TRUE = 1;
constexpr DWORD D3DFILL_SOLID = 3;
constexpr DWORD D3DSHADE_FLAT = 1;
constexpr DWORD D3DSHADE_GOURAUD = 2;
constexpr DWORD D3DCULL_NONE = 1;
constexpr DWORD D3DCULL_CW = 2;
constexpr DWORD D3DCULL_CCW = 3;
constexpr DWORD D3DCMP_NEVER = 1;
constexpr DWORD D3DCMP_LESS = 2;
constexpr DWORD D3DCMP_EQUAL = 3;
constexpr DWORD D3DCMP_LESSEQUAL = 4;
constexpr DWORD D3DCMP_GREATER = 5;
constexpr DWORD D3DCMP_NOTEQUAL = 6;
constexpr DWORD D3DCMP_GREATEREQUAL = 7;
constexpr DWORD D3DCMP_ALWAYS = 8;
constexpr DWORD D3DBLEND_ZERO = 1;
constexpr DWORD D3DBLEND_ONE = 2;
constexpr DWORD D3DBLEND_SRCCOLOR = 3;
constexpr DWORD D3DBLEND_INVSRCCOLOR = 4;
constexpr DWORD D3DBLEND_SRCALPHA = 5;
constexpr DWORD D3DBLEND_INVSRCALPHA = 6;
constexpr DWORD D3DBLEND_DESTALPHA = 7;
constexpr DWORD D3DBLEND_INVDESTALPHA = 8;
constexpr DWORD D3DBLEND_DESTCOLOR = 9;
constexpr DWORD D3DBLEND_INVDESTCOLOR = 10;
constexpr DWORD D3DBLEND_SRCALPHASAT = 11;
constexpr DWORD D3DBLEND_BOTHSRCALPHA = 12;    // source SRCALPHA, destination INVSRCALPHA
constexpr DWORD D3DBLEND_BOTHINVSRCALPHA = 13; // source INVSRCALPHA, destination SRCALPHA
// As a colour operation this ends the chain: with stage 0 disabled, stage 1 is not drawn either,
// whatever its own states say.
constexpr DWORD D3DTOP_DISABLE = 1;
constexpr DWORD D3DTOP_SELECTARG1 = 2;
constexpr DWORD D3DTOP_SELECTARG2 = 3;
constexpr DWORD D3DTOP_MODULATE = 4;
constexpr DWORD D3DTOP_MODULATE2X = 5;
constexpr DWORD D3DTOP_MODULATE4X = 6;
constexpr DWORD D3DTOP_ADD = 7;
constexpr DWORD D3DTOP_ADDSIGNED = 8;
constexpr DWORD D3DTOP_ADDSIGNED2X = 9;
// The last operation that StageOp in os/d3dgl.cpp passes through; a higher number is drawn as
// MODULATE, so a new operation needs that range widened as well.
constexpr DWORD D3DTOP_SUBTRACT = 10;
constexpr DWORD D3DTA_DIFFUSE = 0;
constexpr DWORD D3DTA_CURRENT = 1;
constexpr DWORD D3DTA_TEXTURE = 2;
constexpr DWORD D3DTA_TFACTOR = 3;
constexpr DWORD D3DTA_SPECULAR = 4;
// An argument is a source in the low four bits with modifiers above it. 0x12 is D3DTA_TEXTURE with
// D3DTA_COMPLEMENT, so it reads one minus the texture's colour; mask before comparing with a
// source.
constexpr DWORD D3DTA_SELECTMASK = 0xF;
constexpr DWORD D3DTA_COMPLEMENT = 0x10;
constexpr DWORD D3DTA_ALPHAREPLICATE = 0x20;
constexpr DWORD D3DTADDRESS_WRAP = 1;
constexpr DWORD D3DTADDRESS_MIRROR = 2;
constexpr DWORD D3DTADDRESS_CLAMP = 3;
constexpr DWORD D3DTADDRESS_BORDER = 4;
constexpr DWORD D3DTFG_POINT = 1;
constexpr DWORD D3DTFG_LINEAR = 2;
constexpr DWORD D3DTFN_POINT = 1;
constexpr DWORD D3DTFN_LINEAR = 2;
// Mip filters count from NONE, so they run one ahead of the other two lists: 2 is POINT here but
// LINEAR for D3DTFN and D3DTFG.
constexpr DWORD D3DTFP_NONE = 1;
constexpr DWORD D3DTFP_POINT = 2;
constexpr DWORD D3DTFP_LINEAR = 3;

using D3DTRANSFORMSTATETYPE = DWORD;
constexpr DWORD D3DTRANSFORMSTATE_WORLD = 1;
constexpr DWORD D3DTRANSFORMSTATE_VIEW = 2;
constexpr DWORD D3DTRANSFORMSTATE_PROJECTION = 3;

// Sixteen floats, row by row. Direct3D multiplies row vectors from the left, so a translation sits
// in _41, _42 and _43.
struct D3DMATRIX {
    D3DVALUE _11, _12, _13, _14;
    D3DVALUE _21, _22, _23, _24;
    D3DVALUE _31, _32, _33, _34;
    D3DVALUE _41, _42, _43, _44;
};

using D3DPRIMITIVETYPE = DWORD;
// The count given to DrawPrimitive is of vertices, not primitives: six vertices make two triangles
// as a list, but four as a strip or a fan.
constexpr DWORD D3DPT_POINTLIST = 1;
constexpr DWORD D3DPT_LINELIST = 2;
constexpr DWORD D3DPT_LINESTRIP = 3;
constexpr DWORD D3DPT_TRIANGLELIST = 4;
constexpr DWORD D3DPT_TRIANGLESTRIP = 5;
constexpr DWORD D3DPT_TRIANGLEFAN = 6;

// Flexible vertex format bits.
constexpr DWORD D3DFVF_XYZ = 0x2;
// Positions already in screen pixels, followed by the reciprocal of w: four floats, 16 bytes. It
// is the one position kind d3dgl::Draw accepts; a draw with D3DFVF_XYZ is refused there and
// reaches no pixels.
constexpr DWORD D3DFVF_XYZRHW = 0x4;
constexpr DWORD D3DFVF_NORMAL = 0x10;
constexpr DWORD D3DFVF_DIFFUSE = 0x40;
constexpr DWORD D3DFVF_SPECULAR = 0x80;
constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xF00;
// The number of coordinate sets is a count, not a bit set. Format 0x1C4 is XYZRHW, DIFFUSE,
// SPECULAR and (0x1C4 & 0xF00) >> 8 = 1 set, so a vertex takes 16 + 4 + 4 + 8 = 32 bytes.
constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;
// The size of one vertex of the format (positions, normal, colours and 2D
// texture coordinates); 0 for a format without a position.
DWORD VertexSizeOfFVF(DWORD format);

constexpr DWORD D3DDP_WAIT = 0x1;
constexpr DWORD D3DDP_DONOTCLIP = 0x4;
constexpr DWORD D3DDP_DONOTUPDATEEXTENTS = 0x8;
constexpr DWORD D3DDP_DONOTLIGHT = 0x10;

// ---- viewport --------------------------------------------------------------------

struct D3DVIEWPORT2 {
    DWORD dwSize;
    DWORD dwX;
    DWORD dwY;
    DWORD dwWidth;
    DWORD dwHeight;
    D3DVALUE dvClipX;
    D3DVALUE dvClipY;
    D3DVALUE dvClipWidth;
    D3DVALUE dvClipHeight;
    D3DVALUE dvMinZ;
    D3DVALUE dvMaxZ;
};
static_assert(sizeof(D3DVIEWPORT2) == 44);

// x2 and y2 lie just outside the rectangle, so its width is x2 - x1; 0, 0, 640, 480 covers a 640
// by 480 target in full.
struct D3DRECT {
    LONG x1, y1, x2, y2;
};
constexpr DWORD D3DCLEAR_TARGET = 0x1;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;
constexpr DWORD D3DCLEAR_STENCIL = 0x4;

// ---- objects ---------------------------------------------------------------------

// One call as the device received it.
struct D3DCALLRECORD {
    std::string name;           // "SetRenderState", "DrawPrimitive", ...
    std::vector<DWORD> args;    // the scalar arguments, in order (floats by their bits)
    const void* object;         // the texture, viewport or matrix argument, or null
    // The caller may reuse its buffer as soon as DrawPrimitive returns, so a pointer alone would
    // not do for reading the log later.
    std::vector<BYTE> vertices; // DrawPrimitive: a copy of the vertex bytes
};

class IDirect3DTexture2 : public CDXUnknown {
public:
    // Copies the source texture's pixels into this one (a texture loads from
    // itself to get its memory when it was made with DDSCAPS_ALLOCONLOAD).
    HRESULT Load(IDirect3DTexture2* source);
    // Hands out the pointer without adding a reference, so the caller must not release it.
    IDirectDrawSurface4* Surface() const { return m_surface; }

private:
    friend class IDirectDrawSurface4;
    explicit IDirect3DTexture2(IDirectDrawSurface4* surface);
    // Private, so outside code cannot delete a texture; its life ends through the reference count
    // of the base class.
    ~IDirect3DTexture2() override;
    IDirectDrawSurface4* m_surface;
};

class IDirect3DViewport3 : public CDXUnknown {
public:
    HRESULT SetViewport2(D3DVIEWPORT2* viewport);
    HRESULT GetViewport2(D3DVIEWPORT2* viewport);
    // The colour is a packed ARGB value, while d3dgl::ClearColour takes a pixel in the target's
    // own format, so it has to be converted on the way there.
    HRESULT Clear2(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR colour, D3DVALUE z, DWORD stencil);

    IDirect3DDevice3* Device() const { return m_device; }

private:
    friend class IDirect3D3;
    friend class IDirect3DDevice3;
    IDirect3DViewport3() = default;
    ~IDirect3DViewport3() override;
    D3DVIEWPORT2 m_viewport {};
    bool m_set = false;
    IDirect3DDevice3* m_device = nullptr; // the device it was added to
};

class IDirect3DDevice3 : public CDXUnknown {
public:
    HRESULT AddViewport(IDirect3DViewport3* viewport);
    HRESULT DeleteViewport(IDirect3DViewport3* viewport);
    HRESULT SetCurrentViewport(IDirect3DViewport3* viewport);
    HRESULT GetCurrentViewport(IDirect3DViewport3** viewport);
    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value);
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value);
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD* value);
    HRESULT SetTexture(DWORD stage, IDirect3DTexture2* texture);
    HRESULT GetTexture(DWORD stage, IDirect3DTexture2** texture);
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix);
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix);
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, LPVOID vertices, DWORD count, DWORD flags);
    HRESULT GetRenderTarget(IDirectDrawSurface4** target);

    // Inspection for tests.
    const std::vector<D3DCALLRECORD>& Calls() const { return m_calls; }
    // Drops the records, so references to entries taken from Calls() end here; the mirrored states
    // are left alone.
    void ClearCalls() { m_calls.clear(); }
    bool InScene() const { return m_inScene; }
    const GUID& DeviceGuid() const { return m_guid; }

    // Sizes the per-stage arrays below, so a stage index must be 0 to 7 before it touches them.
    // d3dgl::Draw reads just the first two stages.
    static constexpr DWORD kStages = 8;

private:
    friend class IDirect3D3;
    friend class IDirect3DViewport3;
    IDirect3DDevice3(const GUID& guid, IDirectDrawSurface4* target);
    ~IDirect3DDevice3() override;
    // The call in the log (null while the log is off).
    D3DCALLRECORD* Record(const char* name, std::initializer_list<DWORD> args, const void* object = nullptr);
    void Draw(D3DPRIMITIVETYPE type, DWORD vertexFormat, const BYTE* vertices, DWORD count);

    GUID m_guid;
    IDirectDrawSurface4* m_target;
    IDirect3DViewport3* m_current = nullptr;
    std::vector<IDirect3DViewport3*> m_viewports;
    bool m_inScene = false;
    std::map<DWORD, DWORD> m_renderStates;
    std::map<DWORD, DWORD> m_stageStates[kStages];
    IDirect3DTexture2* m_textures[kStages] = {};
    std::map<DWORD, D3DMATRIX> m_transforms;
    // Entries move when the vector grows, so the pointer Record returns must be used up before the
    // next call is recorded.
    std::vector<D3DCALLRECORD> m_calls;
};

class IDirect3D3 : public CDXUnknown {
public:
    HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, LPVOID context);
    HRESULT EnumZBufferFormats(REFCLSID device, LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context);
    HRESULT CreateDevice(REFCLSID device, IDirectDrawSurface4* target, IDirect3DDevice3** result, void* outer);
    HRESULT CreateViewport(IDirect3DViewport3** viewport, void* outer);

private:
    friend class IDirectDraw4;
    explicit IDirect3D3(IDirectDraw4* directDraw);
    ~IDirect3D3() override;
    IDirectDraw4* m_directDraw;
};
