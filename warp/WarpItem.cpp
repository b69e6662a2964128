/*
 * Shows a panorama: loads its six face pictures from a file, keeps the view camera and draws the
 * cube to the back buffer, with the scene's sprites over or into it. Cameras, face images, cubes
 * and the renderer are globals shared by all items, so a serial number tells whose renderer is
 * current. Loader reads a description, Creater makes the item from it, and Create needs
 * MakeRenderer before Loadpanorama. DrawScene orders sprites and panorama differently for Direct3D
 * and software. ReleaseDisplay and RestoreDisplay drop the pictures and rebuild them from the
 * remembered file name.
 */
#include "warp/WarpItem.h"

#include "core/Core.h"
#include "core/Decor.h"
#include "core/LevelFile.h"
#include "core/ScriptObject.h"
#include "files/Zu6.h"
#include "gfx2d/ImageConvert.h"
#include "gfx2d/QuadBatch.h"
#include "log/Log.h"
#include "math3d/CubeView.h"
#include "math3d/ScreenRects.h"
#include "platform/DirectDrawWindow.h"
#include "platform/DirectX.h"
#include "sound/SoundManagerEx.h"
#include "ui/ViewItem.h"
#include "warp/SpwItem.h"
#include "warp/WarpRenderer.h"
#include "warp/ZoneItem.h"

#include <algorithm>
#include <cmath>
#include <new>

C3DCamera g_WarpCamera;
C3DFrame g_WarpTargetFrame;
C3DVector2 g_WarpPosPlayer(0.5f, 0.5f);
CSurfaceImage g_WarpFaceImages[WARP_FACE_COUNT];
CWarpCube g_WarpSoftCube;
CWarpCube g_WarpHardCube;
CQuadBatch g_WarpQuadBatch;
uint32_t g_WarpSavedZState[2];
// -1 matches no face width, so it makes the next Loadpanorama create the face surfaces anew.
int32_t g_nWarpFaceSize = -1;
int32_t g_nWarpScreenWidth;
int32_t g_nWarpScreenHeight;

namespace {

constexpr uint32_t kStagingFormat = PFID_R8G8B8;
constexpr uint32_t kFaceTextureFlags = DDS_TEXTURE | DDS_MANAGED;
// 1 / 180 only; pi is multiplied in where this is used.
constexpr float kDegreesToRadians = 0.0055555557f;

// The renderer now in g_pWarpRenderer, by serial number (0: none).
uint64_t s_rendererSerial = 0;
// Only counts up, and ResetStatics leaves it alone, so an old item's number never matches a later
// renderer, even one at the same address.
uint64_t s_lastSerial = 0;
// The face pictures hold a loaded panorama.
bool s_facesLoaded = false;

// The software cube holds the same pointer, which would dangle if it were not cleared here.
void DeleteRenderer()
{
    delete g_pWarpRenderer;
    g_pWarpRenderer = nullptr;
    s_rendererSerial = 0;
    g_WarpSoftCube.m_renderer = nullptr;
}

CDecor* CurrentDecor()
{
    CCore* core = CCore::Existing();
    CScene* scene = core ? core->GetCurrentScene() : nullptr;
    return scene ? scene->GetDecor() : nullptr;
}

// Writes width by height pixels with the face's own pitch, so a face in a larger texture fills its
// top-left corner. The converter is picked by the count of green bits, which tells 5-5-5 from
// 5-6-5 layouts.
void ConvertFace(const CPixelBuffer& staging, CPixelBuffer& face, uint32_t width, uint32_t height)
{
    if (!staging.m_data || !face.m_data)
        return;
    if (ImageConverter convert = Image24Converter(CountMaskBits(face.m_format.gMask)))
        convert(staging.m_data, face.m_data, width, height, face.m_pitch);
    // other layouts: the face keeps what it held
}

} // namespace

// ---- the item ----

CWarpItem::CWarpItem()
    : CItem(ITEM_KIND_WARP)
{
    for (int32_t& cursor : m_cursors)
        cursor = 8;
    std::string blur;
    if (CCore* core = CCore::Existing(); core && core->GetMemoVar("BLUR", blur)) {
        m_blurOption = true;
        // The option exists as soon as the variable does; only a first character of 1 turns the
        // blur on.
        m_blur = !blur.empty() && blur[0] == '1';
    }
    g_nWarpFaceSize = -1;
}

CWarpItem::~CWarpItem()
{
    CWarpItem::Destroy();
}

// Gives up the renderer but leaves the shared face images as they are.
void CWarpItem::Destroy()
{
    // Another item's renderer (made by a later Create) stays.
    if (m_rendererSerial && m_rendererSerial == s_rendererSerial)
        DeleteRenderer();
    m_rendererSerial = 0;
    CItem::Destroy();
}

bool CWarpItem::Create(const char* name, const char* file, float x, float y, float width, float height)
{
    if (!CItem::Init(name, x, y, width, height)) {
        Log("Erreur( CWarpItem \\ Create ) : Erreur creation class de base !\n");
        return false;
    }
    const int32_t w = int32_t(width), h = int32_t(height);
    // The centre is a fraction of the size, 320 for a width of 640 at the default 0.5. The
    // viewport's right and bottom are inclusive, hence 639 for that width.
    g_WarpCamera.SetCenter(g_WarpPosPlayer.u * width, g_WarpPosPlayer.v * height);
    g_WarpCamera.SetViewport(CScreenRect(0, 0, int32_t(width - 1.0f), int32_t(height - 1.0f)));
    // m_fieldOfView is in degrees: 60 gives 3.1415927 * 60 / 180, about 1.047 radians.
    g_WarpCamera.SetFieldOfView(3.1415927f * m_fieldOfView * kDegreesToRadians, w, h, w, h);
    g_WarpCamera.SetNear(1.5f);
    g_WarpCamera.SetFar(100000.0f);

    if (!MakeRenderer()) {
        Log("Erreur( CWarpItem \\ Create ) : Erreur allocation renderer !\n");
        return false;
    }
    // Kept before the load, as RestoreDisplay reads the file again from this name.
    m_panoramaFile = file ? file : "";
    m_displayReleased = false;
    if (!Loadpanorama(file)) {
        Log("Erreur( CWarpItem \\ Create ) : Lecture panarama impossible !\n");
        return false;
    }
    g_nWarpScreenHeight = h;
    g_nWarpScreenWidth = w;
    return true;
}

// Closes and deletes a loader passed in, then makes a new one. On failure the reference is null,
// so the caller has nothing to free.
bool CWarpItem::AllocZU6Loader(CZu6Loader*& loader)
{
    if (loader) {
        loader->Close();
        delete loader;
        loader = nullptr;
    }
    loader = new (std::nothrow) CZu6Loader;
    if (!loader || !loader->CheckVersion("v2.00.00")) {
        delete loader;
        loader = nullptr;
        Log("Erreur( CWarpItem \\ AllocZU6Loader ) : Erreur allocation loader ZU6 !\n");
        return false;
    }
    return true;
}

bool CWarpItem::MakeRenderer()
{
    // One renderer at a time: the one a previous Create made goes.
    DeleteRenderer();
    g_pWarpRenderer = new (std::nothrow) CWarpRenderer;
    if (!g_pWarpRenderer)
        return false;
    // The counter is raised first, so serials start at 1 and 0 can mean no renderer.
    s_rendererSerial = m_rendererSerial = ++s_lastSerial;
    g_WarpSoftCube.m_renderer = g_pWarpRenderer;
    // A first layout, for the padded size; in Direct3D, Loadpanorama lays it again for the real
    // face size.
    g_WarpHardCube.BuildGeometryInTexture(WARP_TEXTURE_SIZE, WARP_PADDED_FACE_SIZE);
    g_WarpHardCube.m_batch = &g_WarpQuadBatch;
    g_WarpHardCube.m_savedStates = g_WarpSavedZState;
    for (CDirtyBlockMap& map : m_dirtyMaps)
        map.Init(1024, 1024);
    return true;
}

bool CWarpItem::Loadpanorama(const char* file, bool soundsOn)
{
    CCore* core = CCore::Existing();
    const bool hardware = core && core->IsHardware();
    const CPixelFormat screenFormat = core ? core->GetScreenFormat() : PixelFormatFromId(PFID_R5G6B5);
    // Drawing reaches the faces through this table: the surface itself in Direct3D, its memory
    // half in software. It is filled on each load, since the mode may differ from the last one.
    for (int i = 0; i < WARP_FACE_COUNT; ++i)
        g_DirtyBlockSaver.m_faces[i]
            = hardware ? static_cast<CPixelBuffer*>(&g_WarpFaceImages[i]) : &g_WarpFaceImages[i].m_memory;

    CZu6Loader* loader = nullptr;
    if (!AllocZU6Loader(loader)) {
        Log("Erreur( CWarpItem \\ Loadpanorama ) : Erreur alloc ZU6 loader!\n");
        return false;
    }
    struct Closer {
        CZu6Loader*& loader;
        ~Closer()
        {
            loader->Close();
            delete loader;
        }
    } closer { loader };
    if (!file || !loader->Open(file)) {
        Log("Erreur( CWarpItem \\ Loadpanorama ) : Erreur ouverture fichier %s !", file ? file : "");
        return false;
    }
    const uint32_t width = loader->GetWidth(), height = loader->GetHeight();
    // Checked before the staging surface is allocated; a failure here leaves the faces loaded
    // before and their flag untouched.
    if (width == 0 || height == 0 || width > uint32_t(WARP_MAX_FACE_SIZE)
        || height > uint32_t(WARP_MAX_FACE_SIZE)) {
        Log("Erreur( CWarpItem \\ Loadpanorama ) : Taille de face %u x %u invalide dans %s !", width, height,
            file);
        return false;
    }
    CMemorySurface staging;
    if (!staging.Create(width, height, PixelFormatFromId(kStagingFormat), int32_t(width), 1)) {
        Log("Erreur( CWarpItem \\ Loadpanorama ) : Erreur allocation surface de %u x %u !", width, height);
        return false;
    }

    // Surfaces of the same width are written over rather than made again.
    const bool recreate = int32_t(width) != g_nWarpFaceSize;
    g_nWarpFaceSize = int32_t(width);
    // Direct3D: a 768-pixel face fills the corner of a 1024-pixel texture, any other its own.
    const bool padded = width == uint32_t(WARP_PADDED_FACE_SIZE);
    const uint32_t textureWidth = padded ? uint32_t(WARP_TEXTURE_SIZE) : width;
    const uint32_t textureHeight = padded ? uint32_t(WARP_TEXTURE_SIZE) : height;
    // A 768 face gets 1 / 1024 and 767 / 1024 as bounds; a 512 face, in its own 512 texture, gets
    // 1 / 512 and 511 / 512.
    if (hardware)
        g_WarpHardCube.BuildGeometryInTexture(int32_t(textureWidth), int32_t(width));

    for (int i = 0; i < WARP_FACE_COUNT; ++i) {
        // Called once per face to keep the sound going during a long load; RestoreDisplay turns
        // this off.
        if (CDecor* decor = soundsOn ? CurrentDecor() : nullptr)
            decor->UpdateSound();
        // One staging surface serves all six faces in turn, so a face must be converted before the
        // next ReadFace fills it again.
        staging.LockWithFlags(PB_LOCK_READ | PB_LOCK_WRITE, 0);
        loader->ReadFace(staging);
        g_WarpSoftCube.BuildGeometry(int32_t(width));

        CSurfaceImage& image = g_WarpFaceImages[i];
        CPixelBuffer* face = g_DirtyBlockSaver.m_faces[i];
        if (recreate) {
            bool made;
            if (hardware) {
                image.Initialize(textureWidth, textureHeight, screenFormat, kFaceTextureFlags);
                made = image.m_surface != nullptr;
            } else {
                made = image.m_memory.Create(
                    width, height, screenFormat, int32_t(width) + 32, 1, EBlockPages::Large);
            }
            if (!made) {
                Log("Erreur( CWarpItem \\ Loadpanorama ) : Erreur creation face %d de %u x %u !", i, width,
                    height);
                // The staging surface is still locked from this turn. The reset size makes the
                // next load create all faces again, since some may be of the new size and others
                // of the old, and the cleared flag stops Draw from using them.
                staging.m_flags &= PB_KEEP_ON_UNLOCK;
                staging.Unlock();
                g_nWarpFaceSize = -1;
                s_facesLoaded = false;
                return false;
            }
        }
        face->LockWithFlags(PB_LOCK_WRITE, 0);
        ConvertFace(staging, *face, width, height);
        face->m_flags &= PB_KEEP_ON_UNLOCK;
        face->Unlock();
        staging.m_flags &= PB_KEEP_ON_UNLOCK;
        staging.Unlock();
    }
    s_facesLoaded = true;
    return true;
}

void CWarpItem::ReleasePanorama()
{
    g_nWarpFaceSize = -1;
    s_facesLoaded = false;
    // Both halves: the mode may have changed since the load.
    for (CSurfaceImage& image : g_WarpFaceImages) {
        image.Release();
        image.m_memory.Release();
    }
    // This also zeroes the current serial, so that a second ReleaseDisplay finds no match and
    // returns.
    DeleteRenderer();
}

void CWarpItem::ReleaseDisplay()
{
    // Only the panorama this item made and shows: another item's stays.
    if (!m_rendererSerial || m_rendererSerial != s_rendererSerial)
        return;
    ReleasePanorama();
    m_displayReleased = true;
}

void CWarpItem::RestoreDisplay()
{
    if (!m_displayReleased)
        return;
    // Cleared before the work, so a failed restore is not tried again on the next call.
    m_displayReleased = false;
    if (!MakeRenderer()) {
        Log("Erreur( CWarpItem \\ RestoreDisplay ) : Erreur allocation renderer !\n");
        return;
    }
    if (!Loadpanorama(m_panoramaFile.c_str(), false))
        Log("Erreur( CWarpItem \\ RestoreDisplay ) : Lecture panorama %s impossible !\n", m_panoramaFile.c_str());
}

void CWarpItem::Refresh()
{
    // Forces new surfaces at the next load; faces already loaded can still be drawn until then,
    // because Draw tests s_facesLoaded, not the size.
    g_nWarpFaceSize = -1;
    m_target = GetCore()->GetBackBuffer();
    WarpUndoRool();
    CItem::Refresh();
}

void CWarpItem::Draw()
{
    if (!m_visible)
        return;
    CCore* core = CCore::Existing();
    if (!core)
        return;
    CDirectDrawSurface* back = core->GetBackBuffer();
    m_target = back;
    // Nothing to draw with before the faces are loaded (or after their release).
    if (!g_pWarpRenderer || !s_facesLoaded || !back)
        return;
    // The viewport stays within the back buffer.
    const int32_t right = std::min(g_nWarpScreenWidth, int32_t(back->m_width)) - 1;
    // Inclusive bounds: a 640 by 480 panorama on a larger back buffer gives 639 and 479, and on a
    // smaller one the buffer's own last column and row.
    const int32_t bottom = std::min(g_nWarpScreenHeight, int32_t(back->m_height)) - 1;
    g_pWarpRenderer->SetViewport(CScreenRect(0, 0, right, bottom));
    g_pWarpRenderer->SetRenderTarget(back);
    g_pWarpRenderer->SetZBuffer(nullptr);
    CPixelBuffer* const* faces = g_DirtyBlockSaver.m_faces;

    if (core->IsHardware()) {
        IDirect3DDevice3* device = g_D3DDevice;
        if (!device)
            return;
        // DrawHardware ORs bits into these flags, so they are cleared before and after the pass.
        g_WarpQuadBatch.m_stateFlags = 0;
        D3DSaid(device->BeginScene(), "IDirect3DDevice3::BeginScene");
        g_WarpQuadBatch.Rewind();
        g_WarpHardCube.m_batch = &g_WarpQuadBatch;
        g_WarpHardCube.m_savedStates = g_WarpSavedZState;
        g_WarpHardCube.DrawHardware(g_WarpCamera, faces);
        // What the cube left in the batch has to be drawn before EndScene.
        if (g_WarpQuadBatch.HasVertices()) {
            D3DSaid(device->DrawPrimitive(D3DPT_TRIANGLELIST, QUAD_BATCH_FVF, g_WarpQuadBatch.First(),
                g_WarpQuadBatch.Count(), QUAD_BATCH_DRAW_FLAGS), "IDirect3DDevice3::DrawPrimitive");
            g_WarpQuadBatch.Rewind();
        }
        g_WarpQuadBatch.m_stateFlags = 0;
        D3DSaid(device->EndScene(), "IDirect3DDevice3::EndScene");
        return;
    }

    back->LockWithFlags(PB_LOCK_WRITE, 0);
    // The software cube needs a locked target with pixels; without them nothing is drawn, but the
    // unlock below still runs.
    if (back->m_data) {
        Clear(back, CColor::FromValue(0));
        g_WarpSoftCube.m_renderer = g_pWarpRenderer;
        g_pWarpRenderer->BeginScene();
        g_WarpSoftCube.DrawSoftware(g_WarpCamera, faces);
        g_pWarpRenderer->EndScene();
    }
    back->m_flags &= PB_KEEP_ON_UNLOCK;
    back->Unlock();
}

namespace {

// The sprites by increasing distance from the panorama camera (a stable order
// for equal distances); what is not a panorama sprite counts as at the camera.
std::vector<CItem*> NearestFirst(const std::vector<CItem*>& sprites)
{
    const C3DVector eye = g_WarpCamera.GetFrame().GetPosition(nullptr);
    std::vector<std::pair<float, CItem*>> keyed;
    keyed.reserve(sprites.size());
    // Each distance is worked out once and kept beside its sprite, so the sort compares stored
    // numbers.
    for (CItem* sprite : sprites) {
        float distance = 0.0f;
        if (auto* placed = dynamic_cast<CSceneSprite*>(sprite)) {
            C3DVector d = placed->GetWorldPosition() - eye;
            distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        }
        keyed.emplace_back(distance, sprite);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CItem*> sorted;
    sorted.reserve(keyed.size());
    for (const auto& [distance, sprite] : keyed)
        sorted.push_back(sprite);
    return sorted;
}

} // namespace

void CWarpItem::DrawScene(std::vector<CItem*>& unsorted)
{
    CCore* core = CCore::Existing();
    const bool hardware = core && core->IsHardware();
    // Spans nearest first; drawing farthest first, so that the nearer sprites cover the farther.
    const std::vector<CItem*> sprites = NearestFirst(unsorted);
    for (int f = 0; f < WARP_FACE_COUNT; ++f) {
        CScreenRectHit seen = CameraRectOverlap(g_CubeView.GetFaceCamera(f), g_WarpCamera);
        m_faceAreas[f].rect = seen.rect;
        m_faceAreas[f].visible = seen.hit;
    }
    if (hardware) {
        for (uint32_t& counter : m_textureCounters)
            counter = 0;
        // The cube comes first and the sprites go over it on the screen.
        Draw();
        for (auto it = sprites.rbegin(); it != sprites.rend(); ++it)
            (*it)->Draw();
        return;
    }
    // Software: the sprites draw into the faces; the pixels under them are put back afterwards.
    for (CItem* sprite : sprites)
        sprite->AddSpans();
    auto lockFaces = [](bool lock) {
        for (CPixelBuffer* face : g_DirtyBlockSaver.m_faces)
            if (face && lock)
                face->LockWithFlags(PB_LOCK_READ | PB_LOCK_WRITE, 0);
            else if (face) {
                face->m_flags &= PB_KEEP_ON_UNLOCK;
                face->Unlock();
            }
    };
    lockFaces(true);
    // Saving has to follow every AddSpans and precede the first sprite's Draw, or the stored
    // pixels would be incomplete or already painted over.
    g_DirtyBlockSaver.Save(m_dirtyMaps);
    // Unlocked in between, because DrawSoftware locks each face itself.
    lockFaces(false);
    for (auto it = sprites.rbegin(); it != sprites.rend(); ++it)
        (*it)->Draw();
    Draw();
    lockFaces(true);
    // Restore takes the same maps as Save, so they are cleared only after it. Without it the
    // sprites would stay in the face pictures for the next frame.
    g_DirtyBlockSaver.Restore(m_dirtyMaps);
    lockFaces(false);
    for (CDirtyBlockMap& map : m_dirtyMaps)
        map.Clear();
}

bool CWarpItem::SetView(CItem* view, bool smooth)
{
    // The scene hands over a view item: its orientation, position and field of view.
    auto* item = dynamic_cast<CViewItem*>(view);
    const SViewDescription* description = item ? item->GetDescription() : nullptr;
    if (!description) {
        Log("Erreur( CWarpItem \\ SetView ) : Erreur pointeur de vue invalide !\n");
        return false;
    }
    CWarpView record;
    record.name = description->name;
    record.orientation = description->orientation;
    record.position = description->position;
    record.fieldOfView = description->fieldOfView;
    return SetView(record, smooth);
}

void CWarpItem::GetCamera(CQuaternion& orientation, C3DVector& position, float& fieldOfView)
{
    orientation = g_WarpCamera.GetFrame().GetOrientation(nullptr);
    position = g_WarpCamera.GetFrame().GetPosition(nullptr);
    // The camera's own angle, in radians, as SetCamera and the views take it.
    fieldOfView = g_WarpCamera.m_FieldOfView;
}

void CWarpItem::SetCamera(const CQuaternion& orientation, const C3DVector& position, float fieldOfView)
{
    g_WarpTargetFrame.SetOrientation(nullptr, orientation);
    g_WarpTargetFrame.SetPosition(nullptr, position);
    // No angle (a camera saved where no panorama was) keeps the camera's.
    if (fieldOfView > 0.0f)
        g_WarpCamera.SetFieldOfView(fieldOfView, -1, -1, 4, 3);
    C3DFrame& camera = g_WarpCamera.GetFrame();
    // A Slerp factor of 1 gives the end orientation, so the camera jumps to the target at once.
    camera.SetOrientation(nullptr, Slerp(camera.GetOrientation(nullptr), orientation, 1.0f));
    camera.SetPosition(nullptr, position);
}

// The target frame is not moved. The cube ignores the position, so this shows in the distances
// DrawScene sorts by and in the frame the sound listener follows.
void CWarpItem::MoveCameraTo(const C3DVector& position)
{
    g_WarpCamera.GetFrame().SetPosition(nullptr, position);
}

void CWarpItem::SetCursors(int32_t centre, int32_t top, int32_t bottom, int32_t left, int32_t right,
    int32_t topLeft, int32_t topRight, int32_t bottomLeft, int32_t bottomRight)
{
    // Region slots: 0 top-left, 1 top, 2 top-right, 3 right, 4 bottom-right, 5 bottom,
    // 6 bottom-left, 7 left, 8 centre.
    const int32_t cursors[WARP_CURSOR_REGIONS]
        = { topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left, centre };
    for (int k = 0; k < WARP_CURSOR_REGIONS; ++k)
        m_cursors[k] = cursors[k];
}

// ---- the loader four ----

bool CWarpItem::Register()
{
    // The sound listener hears from the panorama camera.
    CSoundManagerEx::SetListenerCamera([]() -> C3DFrame* { return &g_WarpCamera.GetFrame(); });
    return CItem::AddLoader("CWarpItem", Loader, Creater, Free, uint32_t(sizeof(CWarpItemDesc)));
}

bool CWarpItem::Loader(int fileHandle, void** description)
{
    auto* desc = new (std::nothrow) CWarpItemDesc;
    if (!desc) {
        Log("Erreur( CWarpItem \\ Loader ) : Erreur allocation stucture loader  !\n");
        return false;
    }
    CLevelFile body(GetCore()->GetFileManager(), fileHandle);
    // The name comes before the file in the level data, and this order of reads must be kept. The
    // caller's pointer is set only on success.
    if (!body.String(desc->name) || !body.String(desc->file)) {
        Log("Erreur( CWarpItem \\ Loader ) : Erreur lecture description !\n");
        delete desc;
        return false;
    }
    *description = desc;
    return true;
}

// The description is not deleted here, which is left to Free; the item covers the whole display.
CItem* CWarpItem::Creater(void* description, CScriptObject* scene)
{
    auto* desc = static_cast<CWarpItemDesc*>(description);
    if (!desc)
        return nullptr;
    CCore* core = GetCore();
    const float width = float(core->GetDisplayWidth());
    const float height = float(core->GetDisplayHeight());
    auto* item = new (std::nothrow) CWarpItem;
    if (!item) {
        Log("Erreur( CWarpItem \\ Creater ) : Erreur allocation objet  !\n");
        return nullptr;
    }
    if (!item->Create(desc->name.c_str(), desc->file.c_str(), 0.0f, 0.0f, width, height)) {
        // The literal is split because a hex escape takes every hex digit that follows, and the a
        // of the next part would be read into it.
        Log("Erreur( CWarpItem \\ Creater ) : Erreur cr\xE9" "ation objet  !\n");
        delete item;
        return nullptr;
    }
    if (scene)
        item->SetScriptHandle(scene->GetScriptHandle());
    item->SetNotify(true, scene);
    // With the argument order centre, top, bottom, left, right and then the corners, these numbers
    // put the value k into slot k.
    item->SetCursors(8, 1, 5, 7, 3, 0, 2, 6, 4);
    return item;
}

void CWarpItem::Free(void* description, CScriptObject*)
{
    delete static_cast<CWarpItemDesc*>(description);
}

// ---- statics ----

void CWarpItem::ResetStatics()
{
    for (CSurfaceImage& image : g_WarpFaceImages) {
        image.Release();
        image.m_memory.Release();
    }
    DeleteRenderer();
    g_DirtyBlockSaver.Reset();
    g_nWarpFaceSize = -1;
    g_nWarpScreenWidth = g_nWarpScreenHeight = 0;
    s_facesLoaded = false;
    g_WarpPosPlayer = C3DVector2(0.5f, 0.5f);
    g_WarpCamera.GetFrame().SetOrientation(nullptr, CQuaternion());
    g_WarpTargetFrame.SetOrientation(nullptr, CQuaternion());
    g_WarpQuadBatch.Rewind();
    g_WarpQuadBatch.m_stateFlags = 0;
    // Fresh cubes have null renderer, batch and saved-state pointers; MakeRenderer sets them
    // again.
    g_WarpSoftCube = CWarpCube();
    g_WarpHardCube = CWarpCube();
    WarpResetViewSettings();
}

SCorePanoramaCamera CCoreWarp::GetCamera()
{
    SCorePanoramaCamera camera;
    // Both frames are recorded, so a view taken in mid-turn keeps where it is and where it is
    // going.
    camera.targetOrientation = g_WarpTargetFrame.GetOrientation(nullptr);
    camera.targetPosition = g_WarpTargetFrame.GetPosition(nullptr);
    camera.orientation = g_WarpCamera.GetFrame().GetOrientation(nullptr);
    camera.position = g_WarpCamera.GetFrame().GetPosition(nullptr);
    camera.fieldOfView = g_WarpCamera.m_FieldOfView;
    return camera;
}

void CCoreWarp::SetCamera(const SCorePanoramaCamera& camera)
{
    // Unlike in CWarpItem::SetCamera, target and current frames are set apart, so a difference
    // between them is kept.
    g_WarpTargetFrame.SetOrientation(nullptr, camera.targetOrientation);
    g_WarpTargetFrame.SetPosition(nullptr, camera.targetPosition);
    g_WarpCamera.GetFrame().SetOrientation(nullptr, camera.orientation);
    g_WarpCamera.GetFrame().SetPosition(nullptr, camera.position);
    // No angle, or the same, keeps the camera's as its panorama set it when it was made.
    if (camera.fieldOfView > 0.0f && camera.fieldOfView != g_WarpCamera.m_FieldOfView)
        g_WarpCamera.SetFieldOfView(camera.fieldOfView, -1, -1, 4, 3);
}

void CCoreWarp::EnableSpritesAndZones(bool on)
{
    CSpwItem::EnableSpws(on);
    CZoneItem::EnableZones(on);
}
