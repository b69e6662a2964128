// Result codes of DirectDraw, Direct3D and DirectInput, as the platform defines
// them. The stand-ins return these codes and the engine's error tables name them.
#pragma once

#include "os/wintypes.h"

// DirectDraw and Direct3D codes: severity 1, facility 0x876.
constexpr HRESULT MAKE_DDHRESULT(DWORD code)
{
    return HRESULT(0x88760000u | code);
}

// Generic COM results that the DirectX results reuse.
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
constexpr HRESULT CO_E_NOTINITIALIZED = HRESULT(0x800401F0u);

// Every DirectDraw result, in alphabetical order (X-macro: X(name, value)).
#define DX_DIRECTDRAW_RESULTS(X)                                                                             \
    X(DD_OK, 0)                                                                                              \
    X(DDERR_ALREADYINITIALIZED, MAKE_DDHRESULT(5))                                                           \
    X(DDERR_BLTFASTCANTCLIP, MAKE_DDHRESULT(574))                                                            \
    X(DDERR_CANNOTATTACHSURFACE, MAKE_DDHRESULT(10))                                                         \
    X(DDERR_CANNOTDETACHSURFACE, MAKE_DDHRESULT(20))                                                         \
    X(DDERR_CANTCREATEDC, MAKE_DDHRESULT(585))                                                               \
    X(DDERR_CANTDUPLICATE, MAKE_DDHRESULT(583))                                                              \
    X(DDERR_CANTLOCKSURFACE, MAKE_DDHRESULT(435))                                                            \
    X(DDERR_CANTPAGELOCK, MAKE_DDHRESULT(640))                                                               \
    X(DDERR_CANTPAGEUNLOCK, MAKE_DDHRESULT(660))                                                             \
    X(DDERR_CLIPPERISUSINGHWND, MAKE_DDHRESULT(567))                                                         \
    X(DDERR_COLORKEYNOTSET, MAKE_DDHRESULT(400))                                                             \
    X(DDERR_CURRENTLYNOTAVAIL, MAKE_DDHRESULT(40))                                                           \
    X(DDERR_DCALREADYCREATED, MAKE_DDHRESULT(620))                                                           \
    X(DDERR_DEVICEDOESNTOWNSURFACE, MAKE_DDHRESULT(699))                                                     \
    X(DDERR_DIRECTDRAWALREADYCREATED, MAKE_DDHRESULT(562))                                                   \
    X(DDERR_EXCEPTION, MAKE_DDHRESULT(55))                                                                   \
    X(DDERR_EXCLUSIVEMODEALREADYSET, MAKE_DDHRESULT(581))                                                    \
    X(DDERR_EXPIRED, MAKE_DDHRESULT(691))                                                                    \
    X(DDERR_GENERIC, E_FAIL)                                                                                 \
    X(DDERR_HEIGHTALIGN, MAKE_DDHRESULT(90))                                                                 \
    X(DDERR_HWNDALREADYSET, MAKE_DDHRESULT(571))                                                             \
    X(DDERR_HWNDSUBCLASSED, MAKE_DDHRESULT(570))                                                             \
    X(DDERR_IMPLICITLYCREATED, MAKE_DDHRESULT(588))                                                          \
    X(DDERR_INCOMPATIBLEPRIMARY, MAKE_DDHRESULT(95))                                                         \
    X(DDERR_INVALIDCAPS, MAKE_DDHRESULT(100))                                                                \
    X(DDERR_INVALIDCLIPLIST, MAKE_DDHRESULT(110))                                                            \
    X(DDERR_INVALIDDIRECTDRAWGUID, MAKE_DDHRESULT(561))                                                      \
    X(DDERR_INVALIDMODE, MAKE_DDHRESULT(120))                                                                \
    X(DDERR_INVALIDOBJECT, MAKE_DDHRESULT(130))                                                              \
    X(DDERR_INVALIDPARAMS, E_INVALIDARG)                                                                     \
    X(DDERR_INVALIDPIXELFORMAT, MAKE_DDHRESULT(145))                                                         \
    X(DDERR_INVALIDPOSITION, MAKE_DDHRESULT(579))                                                            \
    X(DDERR_INVALIDRECT, MAKE_DDHRESULT(150))                                                                \
    X(DDERR_INVALIDSTREAM, MAKE_DDHRESULT(521))                                                              \
    X(DDERR_INVALIDSURFACETYPE, MAKE_DDHRESULT(592))                                                         \
    X(DDERR_LOCKEDSURFACES, MAKE_DDHRESULT(160))                                                             \
    X(DDERR_MOREDATA, MAKE_DDHRESULT(690))                                                                   \
    X(DDERR_NO3D, MAKE_DDHRESULT(170))                                                                       \
    X(DDERR_NOALPHAHW, MAKE_DDHRESULT(180))                                                                  \
    X(DDERR_NOBLTHW, MAKE_DDHRESULT(575))                                                                    \
    X(DDERR_NOCLIPLIST, MAKE_DDHRESULT(205))                                                                 \
    X(DDERR_NOCLIPPERATTACHED, MAKE_DDHRESULT(568))                                                          \
    X(DDERR_NOCOLORCONVHW, MAKE_DDHRESULT(210))                                                              \
    X(DDERR_NOCOLORKEY, MAKE_DDHRESULT(215))                                                                 \
    X(DDERR_NOCOLORKEYHW, MAKE_DDHRESULT(220))                                                               \
    X(DDERR_NOCOOPERATIVELEVELSET, MAKE_DDHRESULT(212))                                                      \
    X(DDERR_NODC, MAKE_DDHRESULT(586))                                                                       \
    X(DDERR_NODDROPSHW, MAKE_DDHRESULT(576))                                                                 \
    X(DDERR_NODIRECTDRAWHW, MAKE_DDHRESULT(563))                                                             \
    X(DDERR_NODIRECTDRAWSUPPORT, MAKE_DDHRESULT(222))                                                        \
    X(DDERR_NOEMULATION, MAKE_DDHRESULT(565))                                                                \
    X(DDERR_NOEXCLUSIVEMODE, MAKE_DDHRESULT(225))                                                            \
    X(DDERR_NOFLIPHW, MAKE_DDHRESULT(230))                                                                   \
    X(DDERR_NOFOCUSWINDOW, MAKE_DDHRESULT(602))                                                              \
    X(DDERR_NOGDI, MAKE_DDHRESULT(240))                                                                      \
    X(DDERR_NOHWND, MAKE_DDHRESULT(569))                                                                     \
    X(DDERR_NOMIPMAPHW, MAKE_DDHRESULT(591))                                                                 \
    X(DDERR_NOMIRRORHW, MAKE_DDHRESULT(250))                                                                 \
    X(DDERR_NONONLOCALVIDMEM, MAKE_DDHRESULT(630))                                                           \
    X(DDERR_NOOPTIMIZEHW, MAKE_DDHRESULT(600))                                                               \
    X(DDERR_NOOVERLAYDEST, MAKE_DDHRESULT(578))                                                              \
    X(DDERR_NOOVERLAYHW, MAKE_DDHRESULT(260))                                                                \
    X(DDERR_NOPALETTEATTACHED, MAKE_DDHRESULT(572))                                                          \
    X(DDERR_NOPALETTEHW, MAKE_DDHRESULT(573))                                                                \
    X(DDERR_NORASTEROPHW, MAKE_DDHRESULT(280))                                                               \
    X(DDERR_NOROTATIONHW, MAKE_DDHRESULT(290))                                                               \
    X(DDERR_NOSTRETCHHW, MAKE_DDHRESULT(310))                                                                \
    X(DDERR_NOT4BITCOLOR, MAKE_DDHRESULT(316))                                                               \
    X(DDERR_NOT4BITCOLORINDEX, MAKE_DDHRESULT(317))                                                          \
    X(DDERR_NOT8BITCOLOR, MAKE_DDHRESULT(320))                                                               \
    X(DDERR_NOTAOVERLAYSURFACE, MAKE_DDHRESULT(580))                                                         \
    X(DDERR_NOTEXTUREHW, MAKE_DDHRESULT(330))                                                                \
    X(DDERR_NOTFLIPPABLE, MAKE_DDHRESULT(582))                                                               \
    X(DDERR_NOTFOUND, MAKE_DDHRESULT(255))                                                                   \
    X(DDERR_NOTINITIALIZED, CO_E_NOTINITIALIZED)                                                             \
    X(DDERR_NOTLOADED, MAKE_DDHRESULT(601))                                                                  \
    X(DDERR_NOTLOCKED, MAKE_DDHRESULT(584))                                                                  \
    X(DDERR_NOTPAGELOCKED, MAKE_DDHRESULT(680))                                                              \
    X(DDERR_NOTPALETTIZED, MAKE_DDHRESULT(589))                                                              \
    X(DDERR_NOVSYNCHW, MAKE_DDHRESULT(335))                                                                  \
    X(DDERR_NOZBUFFERHW, MAKE_DDHRESULT(340))                                                                \
    X(DDERR_NOZOVERLAYHW, MAKE_DDHRESULT(350))                                                               \
    X(DDERR_OUTOFCAPS, MAKE_DDHRESULT(360))                                                                  \
    X(DDERR_OUTOFMEMORY, E_OUTOFMEMORY)                                                                      \
    X(DDERR_OUTOFVIDEOMEMORY, MAKE_DDHRESULT(380))                                                           \
    X(DDERR_OVERLAPPINGRECTS, MAKE_DDHRESULT(270))                                                           \
    X(DDERR_OVERLAYCANTCLIP, MAKE_DDHRESULT(382))                                                            \
    X(DDERR_OVERLAYCOLORKEYONLYONEACTIVE, MAKE_DDHRESULT(384))                                               \
    X(DDERR_OVERLAYNOTVISIBLE, MAKE_DDHRESULT(577))                                                          \
    X(DDERR_PALETTEBUSY, MAKE_DDHRESULT(387))                                                                \
    X(DDERR_PRIMARYSURFACEALREADYEXISTS, MAKE_DDHRESULT(564))                                                \
    X(DDERR_REGIONTOOSMALL, MAKE_DDHRESULT(566))                                                             \
    X(DDERR_SURFACEALREADYATTACHED, MAKE_DDHRESULT(410))                                                     \
    X(DDERR_SURFACEALREADYDEPENDENT, MAKE_DDHRESULT(420))                                                    \
    X(DDERR_SURFACEBUSY, MAKE_DDHRESULT(430))                                                                \
    X(DDERR_SURFACEISOBSCURED, MAKE_DDHRESULT(440))                                                          \
    X(DDERR_SURFACELOST, MAKE_DDHRESULT(450))                                                                \
    X(DDERR_SURFACENOTATTACHED, MAKE_DDHRESULT(460))                                                         \
    X(DDERR_TOOBIGHEIGHT, MAKE_DDHRESULT(470))                                                               \
    X(DDERR_TOOBIGSIZE, MAKE_DDHRESULT(480))                                                                 \
    X(DDERR_TOOBIGWIDTH, MAKE_DDHRESULT(490))                                                                \
    X(DDERR_UNSUPPORTED, E_NOTIMPL)                                                                          \
    X(DDERR_UNSUPPORTEDFORMAT, MAKE_DDHRESULT(510))                                                          \
    X(DDERR_UNSUPPORTEDMASK, MAKE_DDHRESULT(520))                                                            \
    X(DDERR_UNSUPPORTEDMODE, MAKE_DDHRESULT(590))                                                            \
    X(DDERR_VERTICALBLANKINPROGRESS, MAKE_DDHRESULT(537))                                                    \
    X(DDERR_VIDEONOTACTIVE, MAKE_DDHRESULT(695))                                                             \
    X(DDERR_WASSTILLDRAWING, MAKE_DDHRESULT(540))                                                            \
    X(DDERR_WRONGMODE, MAKE_DDHRESULT(587))                                                                  \
    X(DDERR_XALIGN, MAKE_DDHRESULT(560))

// Every Direct3D result, in ascending order of code.
#define DX_DIRECT3D_RESULTS(X)                                                                               \
    X(D3DERR_BADMAJORVERSION, MAKE_DDHRESULT(700))                                                           \
    X(D3DERR_BADMINORVERSION, MAKE_DDHRESULT(701))                                                           \
    X(D3DERR_INVALID_DEVICE, MAKE_DDHRESULT(705))                                                            \
    X(D3DERR_INITFAILED, MAKE_DDHRESULT(706))                                                                \
    X(D3DERR_DEVICEAGGREGATED, MAKE_DDHRESULT(707))                                                          \
    X(D3DERR_EXECUTE_CREATE_FAILED, MAKE_DDHRESULT(710))                                                     \
    X(D3DERR_EXECUTE_DESTROY_FAILED, MAKE_DDHRESULT(711))                                                    \
    X(D3DERR_EXECUTE_LOCK_FAILED, MAKE_DDHRESULT(712))                                                       \
    X(D3DERR_EXECUTE_UNLOCK_FAILED, MAKE_DDHRESULT(713))                                                     \
    X(D3DERR_EXECUTE_LOCKED, MAKE_DDHRESULT(714))                                                            \
    X(D3DERR_EXECUTE_NOT_LOCKED, MAKE_DDHRESULT(715))                                                        \
    X(D3DERR_EXECUTE_FAILED, MAKE_DDHRESULT(716))                                                            \
    X(D3DERR_EXECUTE_CLIPPED_FAILED, MAKE_DDHRESULT(717))                                                    \
    X(D3DERR_TEXTURE_NO_SUPPORT, MAKE_DDHRESULT(720))                                                        \
    X(D3DERR_TEXTURE_CREATE_FAILED, MAKE_DDHRESULT(721))                                                     \
    X(D3DERR_TEXTURE_DESTROY_FAILED, MAKE_DDHRESULT(722))                                                    \
    X(D3DERR_TEXTURE_LOCK_FAILED, MAKE_DDHRESULT(723))                                                       \
    X(D3DERR_TEXTURE_UNLOCK_FAILED, MAKE_DDHRESULT(724))                                                     \
    X(D3DERR_TEXTURE_LOAD_FAILED, MAKE_DDHRESULT(725))                                                       \
    X(D3DERR_TEXTURE_SWAP_FAILED, MAKE_DDHRESULT(726))                                                       \
    X(D3DERR_TEXTURE_LOCKED, MAKE_DDHRESULT(727))                                                            \
    X(D3DERR_TEXTURE_NOT_LOCKED, MAKE_DDHRESULT(728))                                                        \
    X(D3DERR_TEXTURE_GETSURF_FAILED, MAKE_DDHRESULT(729))                                                    \
    X(D3DERR_MATRIX_CREATE_FAILED, MAKE_DDHRESULT(730))                                                      \
    X(D3DERR_MATRIX_DESTROY_FAILED, MAKE_DDHRESULT(731))                                                     \
    X(D3DERR_MATRIX_SETDATA_FAILED, MAKE_DDHRESULT(732))                                                     \
    X(D3DERR_MATRIX_GETDATA_FAILED, MAKE_DDHRESULT(733))                                                     \
    X(D3DERR_SETVIEWPORTDATA_FAILED, MAKE_DDHRESULT(734))                                                    \
    X(D3DERR_INVALIDCURRENTVIEWPORT, MAKE_DDHRESULT(735))                                                    \
    X(D3DERR_INVALIDPRIMITIVETYPE, MAKE_DDHRESULT(736))                                                      \
    X(D3DERR_INVALIDVERTEXTYPE, MAKE_DDHRESULT(737))                                                         \
    X(D3DERR_TEXTURE_BADSIZE, MAKE_DDHRESULT(738))                                                           \
    X(D3DERR_INVALIDRAMPTEXTURE, MAKE_DDHRESULT(739))                                                        \
    X(D3DERR_MATERIAL_CREATE_FAILED, MAKE_DDHRESULT(740))                                                    \
    X(D3DERR_MATERIAL_DESTROY_FAILED, MAKE_DDHRESULT(741))                                                   \
    X(D3DERR_MATERIAL_SETDATA_FAILED, MAKE_DDHRESULT(742))                                                   \
    X(D3DERR_MATERIAL_GETDATA_FAILED, MAKE_DDHRESULT(743))                                                   \
    X(D3DERR_INVALIDPALETTE, MAKE_DDHRESULT(744))                                                            \
    X(D3DERR_ZBUFF_NEEDS_SYSTEMMEMORY, MAKE_DDHRESULT(745))                                                  \
    X(D3DERR_ZBUFF_NEEDS_VIDEOMEMORY, MAKE_DDHRESULT(746))                                                   \
    X(D3DERR_SURFACENOTINVIDMEM, MAKE_DDHRESULT(747))                                                        \
    X(D3DERR_LIGHT_SET_FAILED, MAKE_DDHRESULT(750))                                                          \
    X(D3DERR_LIGHTHASVIEWPORT, MAKE_DDHRESULT(751))                                                          \
    X(D3DERR_LIGHTNOTINTHISVIEWPORT, MAKE_DDHRESULT(752))                                                    \
    X(D3DERR_SCENE_IN_SCENE, MAKE_DDHRESULT(760))                                                            \
    X(D3DERR_SCENE_NOT_IN_SCENE, MAKE_DDHRESULT(761))                                                        \
    X(D3DERR_SCENE_BEGIN_FAILED, MAKE_DDHRESULT(762))                                                        \
    X(D3DERR_SCENE_END_FAILED, MAKE_DDHRESULT(763))                                                          \
    X(D3DERR_INBEGIN, MAKE_DDHRESULT(770))                                                                   \
    X(D3DERR_NOTINBEGIN, MAKE_DDHRESULT(771))                                                                \
    X(D3DERR_NOVIEWPORTS, MAKE_DDHRESULT(772))                                                               \
    X(D3DERR_VIEWPORTDATANOTSET, MAKE_DDHRESULT(773))                                                        \
    X(D3DERR_VIEWPORTHASNODEVICE, MAKE_DDHRESULT(774))                                                       \
    X(D3DERR_NOCURRENTVIEWPORT, MAKE_DDHRESULT(775))                                                         \
    X(D3DERR_INVALIDVERTEXFORMAT, MAKE_DDHRESULT(2048))                                                      \
    X(D3DERR_COLORKEYATTACHED, MAKE_DDHRESULT(2050))                                                         \
    X(D3DERR_VERTEXBUFFEROPTIMIZED, MAKE_DDHRESULT(2060))                                                    \
    X(D3DERR_VBUF_CREATE_FAILED, MAKE_DDHRESULT(2061))                                                       \
    X(D3DERR_VERTEXBUFFERLOCKED, MAKE_DDHRESULT(2062))                                                       \
    X(D3DERR_VERTEXBUFFERUNLOCKFAILED, MAKE_DDHRESULT(2063))                                                 \
    X(D3DERR_ZBUFFER_NOTPRESENT, MAKE_DDHRESULT(2070))                                                       \
    X(D3DERR_STENCILBUFFER_NOTPRESENT, MAKE_DDHRESULT(2071))                                                 \
    X(D3DERR_WRONGTEXTUREFORMAT, MAKE_DDHRESULT(2072))                                                       \
    X(D3DERR_UNSUPPORTEDCOLOROPERATION, MAKE_DDHRESULT(2073))                                                \
    X(D3DERR_UNSUPPORTEDCOLORARG, MAKE_DDHRESULT(2074))                                                      \
    X(D3DERR_UNSUPPORTEDALPHAOPERATION, MAKE_DDHRESULT(2075))                                                \
    X(D3DERR_UNSUPPORTEDALPHAARG, MAKE_DDHRESULT(2076))                                                      \
    X(D3DERR_TOOMANYOPERATIONS, MAKE_DDHRESULT(2077))                                                        \
    X(D3DERR_CONFLICTINGTEXTUREFILTER, MAKE_DDHRESULT(2078))                                                 \
    X(D3DERR_UNSUPPORTEDFACTORVALUE, MAKE_DDHRESULT(2079))                                                   \
    X(D3DERR_CONFLICTINGRENDERSTATE, MAKE_DDHRESULT(2081))                                                   \
    X(D3DERR_UNSUPPORTEDTEXTUREFILTER, MAKE_DDHRESULT(2082))                                                 \
    X(D3DERR_TOOMANYPRIMITIVES, MAKE_DDHRESULT(2083))                                                        \
    X(D3DERR_INVALIDMATRIX, MAKE_DDHRESULT(2084))                                                            \
    X(D3DERR_TOOMANYVERTICES, MAKE_DDHRESULT(2085))                                                          \
    X(D3DERR_CONFLICTINGTEXTUREPALETTE, MAKE_DDHRESULT(2086))                                                \
    X(D3DERR_INVALIDSTATEBLOCK, MAKE_DDHRESULT(2100))                                                        \
    X(D3DERR_INBEGINSTATEBLOCK, MAKE_DDHRESULT(2101))                                                        \
    X(D3DERR_NOTINBEGINSTATEBLOCK, MAKE_DDHRESULT(2102))

// DirectInput results; several names share one code.
#define DX_DIRECTINPUT_RESULTS(X)                                                                            \
    X(DI_OK, HRESULT(0x00000000u))                                                                           \
    X(DIERR_OLDDIRECTINPUTVERSION, HRESULT(0x8007047Eu))                                                     \
    X(DIERR_BETADIRECTINPUTVERSION, HRESULT(0x80070481u))                                                    \
    X(DIERR_BADDRIVERVER, HRESULT(0x80070077u))                                                              \
    X(DIERR_DEVICENOTREG, HRESULT(0x80040154u))                                                              \
    X(DIERR_NOTFOUND, HRESULT(0x80070002u))                                                                  \
    X(DIERR_OBJECTNOTFOUND, HRESULT(0x80070002u))                                                            \
    X(DIERR_INVALIDPARAM, HRESULT(0x80070057u))                                                              \
    X(DIERR_NOINTERFACE, HRESULT(0x80004002u))                                                               \
    X(DIERR_GENERIC, HRESULT(0x80004005u))                                                                   \
    X(DIERR_OUTOFMEMORY, HRESULT(0x8007000Eu))                                                               \
    X(DIERR_UNSUPPORTED, HRESULT(0x80004001u))                                                               \
    X(DIERR_NOTINITIALIZED, HRESULT(0x80070015u))                                                            \
    X(DIERR_ALREADYINITIALIZED, HRESULT(0x800704DFu))                                                        \
    X(DIERR_NOAGGREGATION, HRESULT(0x80040110u))                                                             \
    X(DIERR_OTHERAPPHASPRIO, HRESULT(0x80070005u))                                                           \
    X(DIERR_INPUTLOST, HRESULT(0x8007001Eu))                                                                 \
    X(DIERR_ACQUIRED, HRESULT(0x800700AAu))                                                                  \
    X(DIERR_NOTACQUIRED, HRESULT(0x8007000Cu))                                                               \
    X(DIERR_READONLY, HRESULT(0x80070005u))                                                                  \
    X(DIERR_HANDLEEXISTS, HRESULT(0x80070005u))                                                              \
    X(DIERR_INSUFFICIENTPRIVS, HRESULT(0x80040200u))                                                         \
    X(DIERR_DEVICEFULL, HRESULT(0x80040201u))                                                                \
    X(DIERR_MOREDATA, HRESULT(0x80040202u))                                                                  \
    X(DIERR_NOTDOWNLOADED, HRESULT(0x80040203u))                                                             \
    X(DIERR_HASEFFECTS, HRESULT(0x80040204u))                                                                \
    X(DIERR_NOTEXCLUSIVEACQUIRED, HRESULT(0x80040205u))                                                      \
    X(DIERR_INCOMPLETEEFFECT, HRESULT(0x80040206u))                                                          \
    X(DIERR_NOTBUFFERED, HRESULT(0x80040207u))                                                               \
    X(DIERR_EFFECTPLAYING, HRESULT(0x80040208u))

#define DX_DECLARE_RESULT(name, value) constexpr HRESULT name = value;
DX_DIRECTDRAW_RESULTS(DX_DECLARE_RESULT)
DX_DIRECT3D_RESULTS(DX_DECLARE_RESULT)
DX_DIRECTINPUT_RESULTS(DX_DECLARE_RESULT)
#undef DX_DECLARE_RESULT
