/*
 * Connects the program to a sprite blitter DLL chosen by processor class and forwards the sprite
 * operations to it. InitializeSprLib derives the screen mode, Spr_Init loads the DLL and hands it
 * that mode, and the file callbacks are installed last because loading clears them. Resolved entry
 * points sit in one global table that the wrappers index, turning the library's results into
 * status codes or passing them through. Coded SPW frames take a detour through the frame cache
 * before they reach a blitter or a 32-bit copy. Unloading empties the table, after which the
 * wrappers return their missing-entry result instead of calling into freed code.
 */
#include "gfx2d/SprLib.h"

#include "gfx2d/ProcessorClass.h"
#include "gfx2d/SprCallbacks.h"
#include "gfx2d/SprCodedFrame.h"
#include "gfx2d/SprFrameCache.h"
#include "gfx2d/sprlib/SprDll.h"
#include "log/Log.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
// These values index both the name table and the resolved pointers, so a new entry must be placed
// at the same position in g_entryNames.
enum EEntry {
    E_INIT,
    E_FREE,
    E_AFF,
    E_AFFZOOM,
    E_AFFSPW,
    E_AFFTRS50,
    E_AFFTRS,
    E_ALPHA,
    E_ECL,
    E_OMB,
    E_CONVPAL32,
    E_CONVPAL16,
    E_TEXTUREPAL32,
    E_TEXTUREPAL16,
    E_GETZ,
    E_SPWGETZ,
    E_GETT,
    E_MODOFF,
    E_GETOFF,
    E_GETNB,
    E_CONV32_64,
    E_RESTOPAL,
    E_SAVPAL,
    E_OMBREPAL,
    E_REPAL,
    E_COLLISION,
    E_SPWCOLLISION,
    E_SPWTEXTURE,
    E_SPWTZ,
    E_TEXTURE,
    E_SPRTZ,
    E_CONV32_16,
    E_SPWCONV32_16,
    E_GETCOORD,
    E_SPWECL,
    E_SPWC_AFF,
    E_SPWC_TEXTURE,
    E_SPWC_COLLISION,
    E_REQUIRED, // the entries above are required, in this order
    // Shares the value of E_REQUIRED, so the marker takes no slot of its own. This entry and any
    // added after it may be absent from the library.
    E_SPWCONV32_64 = E_REQUIRED,
    E_COUNT,
};

// The export name is looked up in the DLL; the label is what the error text shows when the lookup
// fails.
struct SEntryName {
    const char* exportName;
    const char* label;
};
// In EEntry order. If AFF_SPR is missing, for example, the reported name is Spr_Aff.
const SEntryName g_entryNames[E_COUNT] = {
    { "SprDll_Init", "SprDll_Init" },
    { "SprDll_Free", "SprDll_Free" },
    { "AFF_SPR", "Spr_Aff" },
    { "AFF_SPRZOOM", "Spr_AffZoom" },
    { "AFF_SPW", "Spw_Aff" },
    { "AFF_SPRTRS50", "Spr_AffTrs50" },
    { "AFF_SPRTRS", "Spr_AffTrs" },
    { "AFF_SPRALPHA", "Spr_Alpha" },
    { "AFF_SPRECL", "Spr_Ecl" },
    { "AFF_SPROMB", "Spr_Omb" },
    { "SPR_CONVPAL32", "Spr_ConvPal32" },
    { "SPR_CONVPAL16", "Spr_ConvPal16" },
    { "SPR_TEXTUREPAL32", "Spr_TexturePal32" },
    { "SPR_TEXTUREPAL16", "Spr_TexturePal16" },
    { "GET_SPRZ", "Spr_Getz" },
    { "GET_SPWZ", "Spw_Getz" },
    { "GET_SPRT", "Spr_Gett" },
    { "MOD_SPROFF", "Spr_Modoff" },
    { "GET_SPROFF", "Spr_Getoff" },
    { "GET_NBSPR", "Spr_GetNb" },
    { "CONV_SPR32_64", "Spr_Conv32_64" },
    { "SPR_RESTOPAL", "Spr_RestoPal" },
    { "SPR_SAVPAL", "Spr_SavPal" },
    { "SPR_OMBREPAL", "Spr_OmbrePal" },
    { "SPR_REPAL", "Spr_Repal" },
    { "SPR_COLLISION", "Spr_Collision" },
    { "SPW_COLLISION", "Spw_Collision" },
    { "SPW_TEXTURE", "Spw_Texture" },
    { "GET_SPWTZ", "Spw_zonetexture" },
    { "SPR_TEXTURE", "Spr_Texture" },
    { "GET_SPRTZ", "Spr_zonetexture" },
    { "CONV_SPR32_16", "Spr_Conv32_16" },
    { "CONV_SPW32_16", "Spw_Conv32_16" },
    { "GET_SPRCOORD", "Spr_Getcoord" },
    { "AFF_SPWECL", "Spw_Ecl" },
    { "AFF_SPWC", "Spwc_Aff" },
    { "SPWC_TEXTURE", "Spwc_Texture" },
    { "SPWC_COLLISION", "Spwc_Collision" },
    { "CONV_SPW32_64", "Spw_Conv32_64" },
};

// Indexed by status code. Texts 1 to 3 hold one %s for the stored error name and must be the only
// ones used as formats with an argument. The accented letters are single Latin-1 bytes, not UTF-8.
const char* const g_errorTexts[10] = {
    "Rien a signaler",
    "DLL %s non trouv\xe9 ",
    "Label %s dans DLL non trouv\xe9 ",
    "%s non trouv\xe9 ",
    "Fichier non SPR",
    "Type de sprite non g\xe9r\xe9",
    "Parametres non valides",
    "Erreur allocation m\xe9moire",
    "Mauvaise version de librairie!",
    "MMX non D\xe9tect\xe9",
};

// With no module loaded the entries are null as well, so testing an entry is enough before a call.
struct SLayer {
    SprDllHandle module = nullptr;
    void* entries[E_COUNT] = {};
    bool initialised = false; // InitializeSprLib
};
SLayer g_layer;

// The cast is unchecked: F must match the signature of the export behind the index. Null when the
// library is not loaded or lacks the entry.
template <class F> F Entry(EEntry e)
{
    return reinterpret_cast<F>(g_layer.entries[e]);
}

// Drawing entries return non-zero for success.
uint32_t DrawStatus(uint8_t result)
{
    return result ? SPR_OK : SPR_ERR_TYPE;
}

// Tinting entries have three outcomes: 1 is success, 0 an unsupported type, and any other value an
// allocation failure.
uint32_t TintStatus(int8_t result)
{
    return result == 1 ? SPR_OK : result == 0 ? SPR_ERR_TYPE : SPR_ERR_MEMORY;
}

uint32_t MaskBitCount(uint32_t v)
{
    return uint32_t(__builtin_popcount(v));
}

// The loss is how many of 8 bits the channel drops: a 5-bit mask such as 0xF800 gives 3, a 6-bit
// 0x07E0 gives 2. Masks wider than 8 bits are capped, so the subtraction cannot wrap.
void ChannelOf(uint32_t mask, uint8_t& shift, uint8_t& loss)
{
    shift = uint8_t(MaskShift(mask));
    loss = uint8_t(8 - std::min<uint32_t>(8, MaskBitCount(mask)));
    // An absent channel gets fixed values, whatever MaskShift gives for zero: all 8 bits are
    // dropped.
    if (mask == 0)
        shift = 0, loss = 8;
}

void SetChannels(SprScreenMode& m, uint32_t red, uint32_t green, uint32_t blue)
{
    ChannelOf(red, m.rShift, m.rLoss);
    ChannelOf(green, m.gShift, m.gLoss);
    ChannelOf(blue, m.bShift, m.bLoss);
}
} // namespace

// ---- set-up ----

SprScreenMode SprModeFromFormat(const CPixelFormat& format)
{
    SprScreenMode m {};
    // Mode 2 is 32-bit, mode 0 is 16-bit with six green bits, and everything else falls to mode 1,
    // the five-green-bit form.
    m.mode = format.bpp == 32 ? 2 : MaskBitCount(format.gMask) == 6 ? 0 : 1;
    SetChannels(m, format.rMask, format.gMask, format.bMask);
    return m;
}

// May be called with nothing loaded. The callbacks are cleared too, so they must be set again
// after each load; the screen mode and allocator in the shared state are left alone.
void UnloadSprDll()
{
    if (g_layer.module) {
        // The library's own clean-up has to run while its code is still mapped, hence before the
        // module is freed.
        if (auto freeFn = Entry<SprDllFreeFn>(E_FREE))
            freeFn();
        SprDllFreeLibrary(g_layer.module);
        g_layer.module = nullptr;
    }
    // Old pointers would lead into the unloaded module; nulls make the wrappers skip the call.
    memset(g_layer.entries, 0, sizeof g_layer.entries);
    SprLibState().open = nullptr;
    SprLibState().read = nullptr;
    SprLibState().close = nullptr;
    SprFreeFrameCache();
    SprLzssRelease();
}

uint32_t LoadSprDll(const char* fileName)
{
    // The previous library goes first, so a failed load leaves none in place rather than the old
    // one.
    UnloadSprDll();
    SprDllHandle module = SprDllLoadLibrary(fileName);
    if (!module) {
        SprSetErrorName(fileName);
        return SPR_ERR_DLL;
    }
    // Filled locally and copied to the layer only when the required entries are all found, so the
    // layer never holds a partial table.
    void* entries[E_COUNT] = {};
    for (int e = 0; e < E_COUNT; ++e) {
        entries[e] = SprDllGetProcAddress(module, g_entryNames[e].exportName);
        // A missing optional entry stays null and loading goes on.
        if (!entries[e] && e < E_REQUIRED) {
            SprDllFreeLibrary(module);
            SprSetErrorName(g_entryNames[e].label);
            return SPR_ERR_LABEL;
        }
    }
    g_layer.module = module;
    memcpy(g_layer.entries, entries, sizeof entries);
    return SPR_OK;
}

// Every return path also records the status in the shared state. A null mode becomes an all-zero
// record. Whatever was loaded before is unloaded once the magic matches, even if the new load then
// fails.
uint32_t Spr_Init(uint32_t magic, const SprScreenMode* mode, SprAllocator allocator)
{
    if (magic != SPR_LIB_MAGIC)
        return SprLibState().initStatus = SPR_ERR_VERSION;
    int32_t cpuClass = GetCpuClass();
    // Classes below 4, including a negative result, take the first library. The negative value is
    // raised to 0 only afterwards, for the stored class and the name lookup.
    uint32_t status = LoadSprDll(cpuClass < 4 ? "spr_p5.dll" : "spr_p6.dll");
    if (cpuClass < 0)
        cpuClass = 0;
    SprLibState().cpuClass = cpuClass;
    if (status == SPR_OK) {
        SprLibState().allocator = allocator;
        SprLibState().mode = mode ? *mode : SprScreenMode {};
        // The 32-bit mode needs MMX. This return comes before the library's init entry is called
        // but leaves the DLL loaded, so UnloadSprDll is still needed.
        if (SprLibState().mode.mode == 2 && !SprCpuHasMmx())
            return SprLibState().initStatus = SPR_ERR_MMX;
        char name[20] = {};
        // Copies at most 19 characters; the zeroed buffer supplies the terminator.
        strncpy(name, SprCpuClassName(cpuClass), sizeof name - 1);
        // Passes the mode kept in the shared state, not the caller's record, which may be a local
        // that is gone after the call.
        status = uint32_t(int32_t(Entry<SprDllInitFn>(E_INIT)(name, &SprLibState().mode, allocator)));
    }
    SprFreeFrameCache();
    // Unloading released the LZSS state, so it is set up again here, even when the DLL did not
    // load.
    SprLzssInit();
    return SprLibState().initStatus = status;
}

// Refused masks return before Spr_Init, leaving the loaded library and the recorded status
// untouched.
uint32_t Spr_InitMasks(uint32_t magic, const uint32_t* masks, SprAllocator allocator)
{
    if (!masks)
        return SPR_ERR_PARAMS;
    SprScreenMode m {};
    // The number of bits in the three masks together selects the mode: 0xF800, 0x07E0 and 0x001F
    // cover 16 bits and give mode 0, while a 5-5-5 layout covers 15 and gives mode 1.
    switch (MaskBitCount(masks[0] | masks[1] | masks[2])) {
    case 16:
        m.mode = 0;
        break;
    case 15:
        m.mode = 1;
        break;
    case 24:
    case 32:
        m.mode = 2;
        break;
    default:
        return SPR_ERR_PARAMS;
    }
    // The array is ordered blue, green, red, so the indices are reversed here.
    SetChannels(m, masks[2], masks[1], masks[0]);
    return Spr_Init(magic, &m, allocator);
}

uint32_t Spr_InitPixelFormat(uint32_t magic, const DDPIXELFORMAT* format, SprAllocator allocator)
{
    // An exact comparison: a format carrying any further flag beside RGB is refused.
    if (!format || format->dwFlags != DDPF_RGB)
        return SPR_ERR_PARAMS;
    SprScreenMode m {};
    uint32_t all = format->dwRBitMask | format->dwGBitMask | format->dwBBitMask;
    // At 16 bits or less the top bit tells the layouts apart: 5-6-5 uses 0x8000, 5-5-5 leaves it
    // free. Anything deeper, 24 bits included, is mode 2.
    m.mode = format->dwRGBBitCount > 16 ? 2 : (all & 0x8000) ? 0 : 1;
    SetChannels(m, format->dwRBitMask, format->dwGBitMask, format->dwBBitMask);
    return Spr_Init(magic, &m, allocator);
}

// All three callbacks are needed; if one is null, the existing set stays as it was. The context is
// stored unchecked and may be null. Call this after Spr_Init, whose library load clears the
// callbacks.
uint32_t Spr_SetFileCallbacks(
    SprOpenCallback open, SprReadCallback read, SprCloseCallback close, void* context)
{
    if (!open || !read || !close)
        return SPR_ERR_PARAMS;
    SprLibState().open = open;
    SprLibState().read = read;
    SprLibState().close = close;
    SprLibState().context = context;
    return SPR_OK;
}

// An unknown code or a null buffer does nothing, so the caller's text keeps its old content.
void Spr_GetErrorText(uint32_t code, char* text)
{
    if (!text || code > 9)
        return;
    // Only these texts contain a %s to fill with the name of the DLL, label or file that failed.
    if (code >= 1 && code <= 3)
        snprintf(text, SPR_ERROR_TEXT_SIZE, g_errorTexts[code], SprLibState().errorName);
    else
        snprintf(text, SPR_ERROR_TEXT_SIZE, "%s", g_errorTexts[code]);
}

// Both steps are tried even if the first fails, so one call can log both errors.
bool InitializeSprLib()
{
    if (g_layer.initialised)
        return true;
    // Without a host hook the mode comes from a default pixel format.
    CPixelFormat format = SprLibState().host.screenFormat ? SprLibState().host.screenFormat() : CPixelFormat {};
    SprScreenMode mode = SprModeFromFormat(format);
    bool ok = true;
    if (Spr_Init(SPR_LIB_MAGIC, &mode, nullptr) != SPR_OK) {
        Log("Erreur( InitializeSprLib ) : Erreur initialisation lib de sprite( les Dlls doivent \xeatre \xe0 "
            "cot\xe9 de l'EXE !\n");
        ok = false;
    }
    // Must follow Spr_Init, because loading the library resets these pointers.
    if (Spr_SetFileCallbacks(
            &CSpr::OpenSpriteCB, &CSpr::ReadSpriteCB, &CSpr::CloseSpriteCB, SprLibState().host.fileManager)
        != SPR_OK) {
        Log("Erreur( InitializeSprLib ) : Erreur initialisation callback fichier !\n");
        ok = false;
    }
    // A failed initialisation leaves the layer uninitialised, so that the next call tries again.
    g_layer.initialised = ok;
    return ok;
}

void UnInitializeSprLib()
{
    // Also after a failed initialisation, which may have loaded the library.
    UnloadSprDll();
    g_layer.initialised = false;
}

bool IsSprLibInitialized()
{
    return g_layer.initialised;
}

// ---- wrappers: an entry the library does not have is never called ----

#define SPR_DRAW(entry, type, ...)                                                                           \
    do {                                                                                                     \
        auto fn = Entry<type>(entry);                                                                        \
        return fn ? DrawStatus(fn(__VA_ARGS__)) : SPR_ERR_TYPE;                                              \
    } while (0)
// Like SPR_DRAW, but for entries with the three-way result. These macros contain the return, so in
// a wrapper nothing after them runs.
#define SPR_TINT(entry, type, ...)                                                                           \
    do {                                                                                                     \
        auto fn = Entry<type>(entry);                                                                        \
        return fn ? TintStatus(fn(__VA_ARGS__)) : SPR_ERR_TYPE;                                              \
    } while (0)
// Hands the library's value back unchanged as int32; a missing entry gives 0, which the caller
// cannot tell from a real 0.
#define SPR_PASS(entry, type, ...)                                                                           \
    do {                                                                                                     \
        auto fn = Entry<type>(entry);                                                                        \
        return fn ? int32_t(fn(__VA_ARGS__)) : 0;                                                            \
    } while (0)

uint32_t Spr_Aff(uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t frame)
{
    SPR_DRAW(E_AFF, SprAffFn, data, dest, x, y, frame);
}

uint32_t Spr_AffZoom(
    uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t width, int32_t height, int32_t frame)
{
    SPR_DRAW(E_AFFZOOM, SprAffZoomFn, data, dest, x, y, width, height, frame);
}

// Draws through Spr_AffZoom at a size taken from the frame. Sizes are cut toward zero: 15 at scale
// 0.5 is 7.5 and becomes 7.
uint32_t Spr_AffScaled(uint8_t* data, const SprDest* dest, int32_t x, int32_t y, float scale, int32_t frame)
{
    if (scale == 0.0f)
        return 1;
    // Zeroed first, so that a missing size entry gives a 0 x 0 request instead of random values.
    int32_t size[2] = {};
    Spr_Gett(data, frame, size);
    int32_t width = int32_t(std::trunc(float(size[0]) * scale));
    int32_t height = int32_t(std::trunc(float(size[1]) * scale));
    // The marker in x replaces both coordinates, so y is then ignored. Stored positions are scaled
    // with the frame; positions given by the caller are used as they are.
    if (x == SPR_STORED_POSITION) {
        int32_t coord[2] = {};
        Spr_Getcoord(data, frame, coord);
        x = int32_t(std::trunc(float(coord[0]) * scale));
        y = int32_t(std::trunc(float(coord[1]) * scale));
    }
    return Spr_AffZoom(data, dest, x, y, width, height, frame);
}

uint32_t Spr_AffTrs50(uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t frame)
{
    SPR_DRAW(E_AFFTRS50, SprAffFn, data, dest, x, y, frame);
}

uint32_t Spr_AffTrs(uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t frame, uint8_t level)
{
    // Only the low five bits count, so the level runs from 0 to 31 and 33 acts as 1.
    SPR_DRAW(E_AFFTRS, SprAffTrsFn, data, dest, x, y, frame, uint8_t(level & 31));
}

uint32_t Spr_Alpha(uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t frame)
{
    SPR_DRAW(E_ALPHA, SprAffFn, data, dest, x, y, frame);
}

uint32_t Spr_Ecl(uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t frame, uint8_t red,
    uint8_t green, uint8_t blue)
{
    // Tint channels are five bits wide whatever the screen mode; higher bits are dropped, not
    // clamped, so 32 becomes 0.
    SPR_TINT(E_ECL, SprTintFn, data, dest, x, y, frame, uint8_t(red & 31), uint8_t(green & 31),
        uint8_t(blue & 31));
}

uint32_t Spr_Omb(uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t frame, uint8_t red,
    uint8_t green, uint8_t blue)
{
    SPR_TINT(E_OMB, SprTintFn, data, dest, x, y, frame, uint8_t(red & 31), uint8_t(green & 31),
        uint8_t(blue & 31));
}

uint32_t Spw_Ecl(
    uint8_t* data, const SprDest* dest, int32_t step, int32_t face, uint8_t red, uint8_t green, uint8_t blue)
{
    SPR_TINT(E_SPWECL, SpwTintFn, data, dest, step, face, uint8_t(red & 31), uint8_t(green & 31),
        uint8_t(blue & 31));
}

int32_t Spr_ConvPal32(uint8_t* data)
{
    SPR_PASS(E_CONVPAL32, SprDataFn, data);
}

int32_t Spr_ConvPal16(uint8_t* data)
{
    SPR_PASS(E_CONVPAL16, SprDataFn, data);
}

int32_t Spr_TexturePal32(uint8_t* data)
{
    SPR_PASS(E_TEXTUREPAL32, SprDataFn, data);
}

int32_t Spr_TexturePal16(uint8_t* data)
{
    SPR_PASS(E_TEXTUREPAL16, SprDataFn, data);
}

int32_t Spr_Getz(uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t frame, SprZone* zone)
{
    SPR_PASS(E_GETZ, SprGetzFn, data, dest, x, y, frame, zone);
}

int32_t Spw_Getz(uint8_t* data, const SprDest* dest, int32_t step, int32_t face, SprZone* zone)
{
    SPR_PASS(E_SPWGETZ, SpwGetzFn, data, dest, step, face, zone);
}

int32_t Spr_Gett(uint8_t* data, int32_t frame, int32_t* size)
{
    SPR_PASS(E_GETT, SprPairFn, data, frame, size);
}

int32_t Spr_Modoff(uint8_t* data, int32_t x, int32_t y, int32_t frame)
{
    SPR_PASS(E_MODOFF, SprModoffFn, data, x, y, frame);
}

int32_t Spr_Getoff(uint8_t* data, int32_t frame, int32_t* offset)
{
    SPR_PASS(E_GETOFF, SprPairFn, data, frame, offset);
}

int32_t Spr_GetNb(uint8_t* data)
{
    SPR_PASS(E_GETNB, SprDataFn, data);
}

int32_t Spr_Conv32_64(uint8_t* data)
{
    SPR_PASS(E_CONV32_64, SprDataFn, data);
}

int32_t Spw_Conv32_64(uint8_t* data)
{
    // The one optional entry: with a library that does not export it, this returns 0 and leaves
    // the data untouched.
    SPR_PASS(E_SPWCONV32_64, SprDataFn, data);
}

int32_t Spr_RestoPal(uint8_t* data)
{
    SPR_PASS(E_RESTOPAL, SprDataFn, data);
}

int32_t Spr_SavPal(uint8_t* data)
{
    SPR_PASS(E_SAVPAL, SprDataFn, data);
}

int32_t Spr_OmbrePal(uint8_t* data, int32_t level)
{
    SPR_PASS(E_OMBREPAL, SprOmbrePalFn, data, level);
}

int32_t Spr_Repal(uint8_t* data, int32_t first, int32_t last, uint8_t red, uint8_t green, uint8_t blue)
{
    // The colour is cut to five bits per channel, as for the tints; first and last are passed on
    // unchecked.
    SPR_PASS(
        E_REPAL, SprRepalFn, data, first, last, uint8_t(red & 31), uint8_t(green & 31), uint8_t(blue & 31));
}

int32_t Spr_Collision(uint8_t* data, const SprPoint* point, int32_t x, int32_t y, int32_t frame)
{
    SPR_PASS(E_COLLISION, SprCollisionFn, data, point, x, y, frame);
}

int32_t Spr_zonetexture(
    uint8_t* data, const SprDest* dest, int32_t x, int32_t y, int32_t frame, SprZone* zone)
{
    SPR_PASS(E_SPRTZ, SprGetzFn, data, dest, x, y, frame, zone);
}

int32_t Spw_zonetexture(uint8_t* data, const SprDest* dest, int32_t step, int32_t face, SprZone* zone)
{
    SPR_PASS(E_SPWTZ, SpwGetzFn, data, dest, step, face, zone);
}

uint32_t Spr_Texture(uint8_t* data, const SprDest* texture, int32_t x, int32_t y, int32_t frame)
{
    SPR_DRAW(E_TEXTURE, SprTextureFn, data, texture, x, y, frame);
}

int32_t Spr_Conv32_16(uint8_t* data)
{
    SPR_PASS(E_CONV32_16, SprDataFn, data);
}

int32_t Spw_Conv32_16(uint8_t* data)
{
    SPR_PASS(E_SPWCONV32_16, SprDataFn, data);
}

int32_t Spr_Getcoord(uint8_t* data, int32_t frame, int32_t* coord)
{
    SPR_PASS(E_GETCOORD, SprPairFn, data, frame, coord);
}

// Three routes, chosen by the flags in the block's first word: plain files go straight to the
// library, JPEG frames are decoded and copied here, and LZSS frames are decoded and then drawn by
// the library's coded-frame entry.
uint32_t Spw_Aff(uint8_t* data, const SprDest* dest, int32_t step, int32_t face)
{
    if (!data)
        return SPR_ERR_TYPE;
    uint32_t flags = LoadLe32(data);
    // The macro returns, so the code below runs only for coded files.
    if (!(flags & (SPRF_LZSS | SPRF_JPEG)))
        SPR_DRAW(E_AFFSPW, SpwAffFn, data, dest, step, face);
    uint32_t status = SPR_OK;
    const uint8_t* frame = SprDecodeSpwFrame(data, step, face, false, &status);
    if (!frame)
        return status;
    if (flags & SPRF_JPEG) {
        // Drawn at 0, 0, so the frame's hot spot alone decides where it lands.
        Spr_CopyFrame32(frame, dest, 0, 0);
        return SPR_OK;
    }
    // The decoded frame lies in the cache buffer, apart from its block, so the block's flags and
    // the data after the flag word are passed along with it.
    SPR_DRAW(E_SPWC_AFF, SpwcAffFn, frame, dest, flags, data + 4);
}

int32_t Spw_Collision(uint8_t* data, const SprPoint* point, int32_t step, int32_t face)
{
    if (!data)
        return 0;
    uint32_t flags = LoadLe32(data);
    if (!(flags & (SPRF_LZSS | SPRF_JPEG)))
        SPR_PASS(E_SPWCOLLISION, SpwCollisionFn, data, point, step, face);
    // JPEG frames never report a collision, and returning here saves the decode.
    if (flags & SPRF_JPEG)
        return 0;
    uint32_t status = SPR_OK;
    // The status is not passed on: a refused frame simply counts as no collision.
    const uint8_t* frame = SprDecodeSpwFrame(data, step, face, false, &status);
    if (!frame)
        return 0;
    SPR_PASS(E_SPWC_COLLISION, SpwcCollisionFn, frame, point, flags, data + 4);
}

// Follows the same routes as Spw_Aff, but asks the decoder for the texture form. On a JPEG frame
// the copy adds the one-pixel zero border.
uint32_t Spw_Texture(uint8_t* data, const SprDest* texture, int32_t x, int32_t y, int32_t step, int32_t face)
{
    if (!data)
        return SPR_ERR_TYPE;
    uint32_t flags = LoadLe32(data);
    if (!(flags & (SPRF_LZSS | SPRF_JPEG)))
        SPR_DRAW(E_SPWTEXTURE, SpwTextureFn, data, texture, x, y, step, face);
    uint32_t status = SPR_OK;
    const uint8_t* frame = SprDecodeSpwFrame(data, step, face, true, &status);
    if (!frame)
        return status;
    if (flags & SPRF_JPEG) {
        Spr_CopyFrameTexture32(frame, texture, 0, 0);
        return SPR_OK;
    }
    SPR_DRAW(E_SPWC_TEXTURE, SpwcTextureFn, frame, texture, x, y, flags, data + 4);
}
