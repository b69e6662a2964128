/*
 * Lets callers drive a DirectDrawManager through plain functions that take the manager as their
 * first argument. The table in the header is expanded here a second time, into bodies, so
 * prototypes and definitions cannot drift apart. The hand-written functions below it follow the
 * same pattern, apart from a few that reach static members or a surface directly. The manager
 * pointer is used without a null test, so the result of DDM_Create has to be checked before it is
 * passed on.
 */
#include "video/ddm/DDMEntries.h"

#include <new>

// The args column brings its own parentheses, so placing it after the operation completes the
// call: the GetMode row ends as return manager->GetMode (d, index).
#define DDM_DEFINE_ENTRY(result, entry, operation, params, args)                                                     \
    result DDM_##entry(DirectDrawManager* manager DDM_PARAMS_TAIL params) { return manager->operation args; }
DDM_FORWARDED_ENTRIES(DDM_DEFINE_ENTRY)
#undef DDM_DEFINE_ENTRY

DirectDrawManager* DDM_Create() { return new (std::nothrow) DirectDrawManager; }
void DDM_Destroy(DirectDrawManager* manager) { delete manager; }
const char* DDM_ErrorText(DirectDrawManager*, int code, DWORD detail) { return DirectDrawManager::ErrorText(code, detail); }
BOOL DDM_ClearSurfaceRecord(DirectDrawManager* manager, TDDSURFACE* record) { return manager->ClearSurfaceRecord(record); }
IDirectDrawSurface4* DDM_GetRecordSurface(DirectDrawManager*, TDDSURFACE* record)
{
    // The record is tested before its surface is read, and a rejected one gives null without
    // recording an error.
    return DirectDrawManager::ValidRecord(record) ? record->surface : nullptr;
}
void DDM_SetRestoreHandler(DirectDrawManager* manager, DDMRestoreHandler handler) { manager->SetRestoreHandler(handler); }
void DDM_SetSurfacesCreatedCallback(DirectDrawManager* manager, DDMSurfacesCreated callback)
{
    manager->SetSurfacesCreatedCallback(callback);
}
void DDM_SetDebug(DirectDrawManager* manager, BOOL on) { manager->SetDebug(on); }
BOOL DDM_GetVSync(DirectDrawManager* manager) { return manager->GetVSync(); }
void DDM_SetVSync(DirectDrawManager* manager, BOOL on) { manager->SetVSync(on); }
void DDM_SetSubclass(DirectDrawManager* manager, BOOL on) { manager->SetSubclass(on); }
BOOL DDM_IsOpen(DirectDrawManager* manager) { return manager->IsOpen(); }
BOOL DDM_IsActive(DirectDrawManager* manager) { return manager->IsActive(); }
BOOL DDM_IsFullScreen(DirectDrawManager* manager) { return manager->IsFullScreen(); }
BOOL DDM_IsSwitching(DirectDrawManager* manager) { return manager->IsSwitching(); }
int DDM_GetCurrentDevice(DirectDrawManager* manager) { return manager->GetCurrentDevice(); }
HWND DDM_GetWindow(DirectDrawManager* manager) { return manager->GetWindow(); }
IDirectDraw4* DDM_GetDirectDraw4(DirectDrawManager* manager) { return manager->GetDirectDraw4(); }
IDirectDrawSurface4* DDM_GetPrimary(DirectDrawManager* manager) { return manager->GetPrimary(); }
IDirectDrawSurface4* DDM_GetBackBuffer(DirectDrawManager* manager) { return manager->GetBackBuffer(); }
const char* DDM_GetDirectDrawVersionText(DirectDrawManager* manager) { return manager->GetDirectDrawVersionText(); }
const DDMVersion* DDM_GetDirectDrawVersion(DirectDrawManager* manager) { return manager->GetDirectDrawVersionRecord(); }
HRESULT DDM_GetSurfaceDesc(IDirectDrawSurface4* surface, DDSURFACEDESC2* description)
{
    return surface ? surface->GetSurfaceDesc(description) : DDERR_INVALIDPARAMS;
}
