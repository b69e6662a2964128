#include "warp/ZoneItem.h"

#include "core/Core.h"
#include "core/Scene.h"
#include "log/Log.h"
#include "math3d/Matrix.h"
#include "platform/Input.h"
#include "warp/WarpItem.h"

#include <cstring>
#include <new>

uint8_t g_bZonesEnabled = 1;
uint8_t g_bZoneHandleIsolated = 0;

namespace {

constexpr uint32_t kNoScript = 0xFFFFFFFFu;
// The cursor of a zone, and of an isolated zone when they are handled apart.
constexpr int32_t kZoneCursor = 9;
constexpr int32_t kIsolatedZoneCursor = 8;
constexpr char kIsolated[] = "unknow";

// Which side of the plane through the viewer and the edge (a, b) the ray d passes.
// The edge taken the other way round gives exactly the opposite value, so two
// triangles sharing an edge leave no crack between them.
float EdgeSide(const C3DVector& d, const C3DVector& a, const C3DVector& b)
{
    return DotProduct(d, CrossProduct(a, b));
}

// Whether the ray from the viewer (the origin) along d meets the triangle, seen
// from either face: d passes every edge on one side, and the triangle's plane lies
// ahead of the viewer.
bool RayMeetsTriangle(const C3DVector& d, const C3DVector& a, const C3DVector& b, const C3DVector& c)
{
    const float s0 = EdgeSide(d, a, b), s1 = EdgeSide(d, b, c), s2 = EdgeSide(d, c, a);
    const bool inside = (s0 >= 0.0f && s1 >= 0.0f && s2 >= 0.0f) || (s0 <= 0.0f && s1 <= 0.0f && s2 <= 0.0f);
    if (!inside || (s0 == 0.0f && s1 == 0.0f && s2 == 0.0f))
        return false;
    const C3DVector n = CrossProduct(b - a, c - a);
    const float along = DotProduct(n, d);
    return along != 0.0f && DotProduct(n, a) / along > 0.0f;
}

} // namespace

CZoneItem::CZoneItem()
    : CItem(ITEM_KIND_ZONE)
{
}

CZoneItem::~CZoneItem()
{
    CZoneItem::Destroy();
}

void CZoneItem::Destroy()
{
    m_corners = nullptr;
    CItem::Destroy();
}

bool CZoneItem::Create(const char* name, const C3DVector* corners, const char* target1, const char* target2,
    const char* target3, const char* loadFlag, const char* extra1, const char* extra2)
{
    if (!CItem::Init(name, 0.0f, 0.0f, 0.0f, 0.0f))
        return false;
    m_corners = corners;
    const char* names[6] = { target1, target2, target3, loadFlag, extra1, extra2 };
    for (int i = 0; i < 6; ++i)
        m_names[i] = names[i] ? names[i] : "";
    return true;
}

bool CZoneItem::SetWarpItem(CWarpItem* warp)
{
    if (!warp)
        return false;
    m_warp = warp;
    return true;
}

bool CZoneItem::HitTestView(float x, float y)
{
    if (!m_active || !m_warp || !m_corners)
        return false;
    // A camera-space point 10000 units away through the screen point, in world axes.
    const C3DVector p = g_WarpCamera.Unproject(C3DVector(x, y, 0.0001f));
    C3DMatrix m;
    m.SetQuaternion(g_WarpCamera.GetFrame().GetOrientation(nullptr));
    const C3DVector d = m * p;
    // The quad's two triangles (c0, c1, c2) and (c2, c3, c0), from either face; a
    // point on the diagonal they share hits one of them.
    const C3DVector* c = m_corners;
    return RayMeetsTriangle(d, c[0], c[1], c[2]) || RayMeetsTriangle(d, c[2], c[3], c[0]);
}

void CZoneItem::Notify(bool over, bool clicked)
{
    CCore* core = CCore::Existing();
    if (core)
        core->GetScriptManager()->ZoneClicNotifyScript(m_scriptHandle, m_name.c_str(), over, clicked);
}

void CZoneItem::Switch(CCore* core)
{
    if (m_names[3][0] == '\0')
        core->SetStateDecor(m_names[0], m_names[1], m_names[2]);
    else
        core->RequestLoadAndSet(m_names[0], m_names[1], m_names[2], m_names[4], m_names[5]);
}

void CZoneItem::Update(uint32_t time)
{
    CItem::Update(time);
    const bool scripted = m_scriptHandle != kNoScript;
    if (!g_bZonesEnabled) {
        if (scripted && m_hover)
            Notify(false, false);
        m_hover = 0;
    }
    CCore* core = CCore::Existing();
    if (!core || !core->IsCursorVisible() || !g_bZonesEnabled)
        return;

    if (!HitTestView(float(g_CursorX), float(g_CursorY))) {
        if (m_hover && scripted)
            Notify(false, false);
        m_hover = 0;
        return;
    }

    // The first item to choose a cursor in this frame keeps it.
    if (!core->IsCursorChosen()) {
        const int32_t id = g_bZoneHandleIsolated && std::strcmp(m_names[1], kIsolated) == 0
            ? kIsolatedZoneCursor
            : kZoneCursor;
        core->SetCursorChosen();
        if (scripted)
            NotifyScript("SetCursor", 0, uint32_t(id));
        else
            core->SetCursor(id);
    }

    if (core->IsFreshLeftPress()) {
        if (!scripted) {
            Switch(core);
        } else {
            // The script's answer decides whether the zone's own switch runs.
            if (core->GetScriptManager()->ZoneClicNotifyScript(m_scriptHandle, m_name.c_str(), true, true))
                Switch(core);
            m_hover = 0;
        }
        // The click is consumed: no other item sees it.
        core->ClearLeftButton();
        return;
    }
    if (!m_hover && scripted)
        Notify(true, false);
    m_hover = 1;
}

void CZoneItem::EnableZones(uint8_t on)
{
    g_bZonesEnabled = on;
}

void CZoneItem::SetHandleIsolatedZone(uint8_t on)
{
    g_bZoneHandleIsolated = on;
}

void CZoneItem::ResetStatics()
{
    g_bZonesEnabled = 1;
    g_bZoneHandleIsolated = 0;
}

// ---- the loader four ----

bool CZoneItem::Register()
{
    return CItem::AddLoader("CZoneItem", Loader, Creater, Free, uint32_t(sizeof(CZoneItemDesc)));
}

bool CZoneItem::Loader(int fileHandle, void** description)
{
    auto* desc = new (std::nothrow) CZoneItemDesc;
    if (!desc)
        return false;
    CFileManager& files = GetCore()->GetFileManager();
    bool read = files.ReadString(fileHandle, desc->name);
    for (C3DVector& corner : desc->corners) {
        float xyz[3] = {};
        read = read && files.Read(fileHandle, xyz, sizeof xyz) == sizeof xyz;
        corner = C3DVector(xyz[0], xyz[1], xyz[2]);
    }
    read = read && files.ReadString(fileHandle, desc->target1) && files.ReadString(fileHandle, desc->target2)
        && files.ReadString(fileHandle, desc->target3);
    uint8_t flag = 0;
    read = read && files.Read(fileHandle, &flag, 1) == 1;
    desc->loadFlag[0] = char(flag);
    if (read && flag)
        read = files.ReadString(fileHandle, desc->extra1) && files.ReadString(fileHandle, desc->extra2);
    if (!read) {
        // A body cut short or a string longer than the body: the record is dropped.
        Log("Erreur( CZoneItem \\ Loader ) : Erreur lecture description !\n");
        delete desc;
        return false;
    }
    *description = desc;
    return true;
}

CItem* CZoneItem::Creater(void* description, CScriptObject* scene)
{
    auto* desc = static_cast<CZoneItemDesc*>(description);
    if (!desc)
        return nullptr;
    auto* item = new (std::nothrow) CZoneItem;
    if (!item)
        return nullptr;
    auto* owner = dynamic_cast<CScene*>(scene);
    auto* warp = owner ? dynamic_cast<CWarpItem*>(owner->GetPanorama()) : nullptr;
    if (!warp) {
        // The line names the sprite class, as the game's log always had it.
        Log("Erreur ( CSpwItem \\ Creater ) : Erreur pointeur de warp invalide  !\n");
        delete item;
        return nullptr;
    }
    item->SetWarpItem(warp);
    if (!item->Create(desc->name.c_str(), desc->corners, desc->target1.c_str(), desc->target2.c_str(),
            desc->target3.c_str(), desc->loadFlag, desc->extra1.c_str(), desc->extra2.c_str())) {
        delete item;
        return nullptr;
    }
    item->SetScriptHandle(scene->GetScriptHandle());
    item->SetNotify(true, scene);
    return item;
}

void CZoneItem::Free(void* description, CScriptObject*)
{
    delete static_cast<CZoneItemDesc*>(description);
}
