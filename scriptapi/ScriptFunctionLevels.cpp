// The scripts' moves through the world and what the screen shows: level
// requests, the current names, the panorama camera, full-screen videos,
// transitions and the mask.
#include "core/Core.h"
#include "core/Item.h"
#include "core/Scene.h"
#include "game/LevelRequests.h"
#include "math3d/Frame.h"
#include "scriptapi/ScriptFunction.h"
#include "warp/SpwItem.h"
#include "warp/WarpItem.h"

#include <strings.h>

namespace {

constexpr float kViewPi = 3.14159265358979323846f;

// One null result covers no scene, no panorama and a panorama of another class, since dynamic_cast
// passes a null pointer through. Callers need a single check.
CWarpItem* CurrentPanorama(CScene* scene)
{
    return scene ? dynamic_cast<CWarpItem*>(scene->GetPanorama()) : nullptr;
}

CScene* CurrentScene()
{
    CCore* core = CCore::Existing();
    return core ? core->GetCurrentScene() : nullptr;
}

// The display name of each level: its string id.
struct SLevelTitle {
    const char* level;
    uint32_t id;
};
// Several levels may share one id: the three names with 4529 all show the same title. GetLevelName
// walks the table from the top and takes the first match, so a new level needs a row here or it
// has no display name.
constexpr SLevelTitle kLevelTitles[] = {
    { "TempleU", 4529 },
    { "TempleT", 4529 },
    { "Maison de Paser", 4529 },
    { "Assouan-Carriere", 4530 },
    { "Assouan-MaisonTouy", 4530 },
    { "Assouan-Quartier", 4530 },
    { "Memphis", 4531 },
    { "Forge", 4532 },
    { "Isis", 4533 },
    { "Zezida", 4534 },
    { "pzdalles", 4534 },
};

} // namespace

int CScriptFunction::LoadLevel(const char* file)
{
    return RequestLevelLoad(file);
}

int CScriptFunction::SetStateLevel(const char* level, const char* decor, const char* scene, const char* view)
{
    return RequestLevelState(level, decor, scene, view);
}

int CScriptFunction::DestroyLevel(const char* level)
{
    CCore* core = CCore::Existing();
    // The conditional applies to the whole && chain, so a null name, no core and a refusal by the
    // core all give -1.
    return level && core && core->PostDestroyLevel(level) ? 0 : -1;
}

int CScriptFunction::DestroyAllLevel()
{
    CCore* core = CCore::Existing();
    return core && core->PostDestroyAllLevels() ? 0 : -1;
}

int CScriptFunction::DestroyAllLevelIm()
{
    return -1;
}

const char* CScriptFunction::GetCurLevelName()
{
    CCore* core = CCore::Existing();
    return core ? core->GetCurLevelName() : nullptr;
}

// Turns the core's internal level name into the text to show: the name is looked up in
// kLevelTitles without regard to case, then its id is resolved by the string manager. A current
// level called "MEMPHIS" matches "Memphis" and gives string 4531.
const char* CScriptFunction::GetLevelName()
{
    CCore* core = CCore::Existing();
    const char* level = core ? core->GetCurLevelName() : nullptr;
    if (!level)
        return nullptr;
    for (const SLevelTitle& title : kLevelTitles)
        if (strcasecmp(title.level, level) == 0)
            return core->GetStringManager().GetString(title.id);
    // A level that is loaded but has no row in the table ends here, with the same null as no level
    // at all.
    return nullptr;
}

const char* CScriptFunction::GetCurLevelFileName()
{
    CCore* core = CCore::Existing();
    return core ? core->GetCurLevelFileName() : nullptr;
}

const char* CScriptFunction::GetCurDecorName()
{
    CCore* core = CCore::Existing();
    return core ? core->GetCurDecorName() : nullptr;
}

const char* CScriptFunction::GetCurSceneName()
{
    CCore* core = CCore::Existing();
    return core ? core->GetCurSceneName() : nullptr;
}

void CScriptFunction::SetPosPlayer(float x, float y)
{
    CWarpItem::SetPosPlayer(x, y);
}

void CScriptFunction::SetSpeed(float factor)
{
    CWarpItem::SetSpeed(factor);
}

int CScriptFunction::SetCurCamera(
    CScript* script, float qx, float qy, float qz, float qw, float px, float py, float pz, float fieldOfView)
{
    CCore* core = CCore::Existing();
    // The script is only tested for null; the camera that moves is the core's, whoever owns the
    // script.
    if (!script || !core)
        return -1;
    core->SetCameraOrientation(CQuaternion(qx, qy, qz, qw), C3DVector(px, py, pz), fieldOfView);
    return 0;
}

void CScriptFunction::LockCamera(int lock)
{
    // Any non-zero value locks, whereas CenterView takes 1 alone as on.
    CWarpItem::LockSceneCamera(lock != 0);
}

int CScriptFunction::SetCameraView(const char* view, int smooth)
{
    CCore* core = CCore::Existing();
    return view && core && core->SetCameraView(view, smooth != 0) ? 0 : -1;
}

// Turns the panorama's view towards a sprite of the current scene without moving the camera. It
// builds a whole new view from the camera's present position, the direction to the sprite and a
// fixed field of view, then hands it to the panorama. Nothing is changed when the item is missing,
// is not a sprite, or there is no panorama.
int CScriptFunction::CenterCameraOn(const char* item)
{
    CScene* scene = CurrentScene();
    CWarpItem* panorama = CurrentPanorama(scene);
    auto* sprite = scene && item ? dynamic_cast<CSpwItem*>(scene->FindItem(item)) : nullptr;
    if (!sprite || !panorama)
        return -1;
    // Where the camera stands, through a frame at its origin.
    C3DFrame eye(&g_WarpCamera.GetFrame());
    const C3DVector from = eye.GetPosition(nullptr);
    C3DFrame aim;
    // The frame serves twice: it first receives the sprite's place, and once that is read into
    // `to` its orientation is overwritten with the camera's aim. The position must therefore be
    // read before SetOrientation.
    sprite->GetFrame(aim);
    const C3DVector to = aim.GetPosition(nullptr);
    // The direction runs from the eye to the sprite; with the operands swapped the view would face
    // away from it. For an eye at (1, 0, 0) and a sprite at (1, 0, 5) it is (0, 0, 5).
    aim.SetOrientation(nullptr, CQuaternion(to - from, C3DVector(0.0f, -1.0f, 0.0f)));
    CWarpView view;
    view.orientation = aim.GetOrientation(nullptr);
    view.position = from;
    // 76 degrees in radians, about 1.326. This replaces whatever field of view was in use before.
    view.fieldOfView = kViewPi * 76.0f / 180.0f;
    view.words[0] = 1;
    panorama->SetView(view, false);
    return 0;
}

void CScriptFunction::SetCameraScreen(float x1, float y1, float x2, float y2)
{
    // The scripts give two corners, x1, y1, x2, y2, but the panorama class takes both x values
    // first. A call with 10, 20, 30, 40 goes on as 10, 30, 20, 40; SetCameraDeadScreen regroups
    // its arguments in the same way.
    CWarpItem::SetCameraScreen(x1, x2, y1, y2);
}

void CScriptFunction::SetCameraDeadScreen(float x1, float y1, float x2, float y2)
{
    CWarpItem::SetCameraDeadScreen(x1, x2, y1, y2);
}

void CScriptFunction::CenterView(int on)
{
    // Only exactly 1 turns centring on; 0, 2 or -1 all turn it off.
    if (CCore* core = CCore::Existing())
        core->SetCenterView(on == 1);
}

int CScriptFunction::SetTimeSmoothView(int time)
{
    return CWarpItem::SetSmoothViewTime(time) ? 0 : -1;
}

int CScriptFunction::IsSmoothChangingView()
{
    CWarpItem* panorama = CurrentPanorama(CurrentScene());
    // No scene or no panorama counts as not changing, so a script waiting for the move to end is
    // not held up.
    return panorama && panorama->IsSmoothViewChanging() ? 1 : 0;
}

void CScriptFunction::StartShake(float amplitude, float period)
{
    CWarpItem::StartShake(amplitude, period);
}

void CScriptFunction::StopShake()
{
    CWarpItem::StopShake();
}

void CScriptFunction::StartRool(float angle, float period)
{
    CWarpItem::StartRool(angle, period);
}

void CScriptFunction::StopRool()
{
    CWarpItem::StopRool();
}

int CScriptFunction::StartVideo(const char* file, const char* flag)
{
    // The result is 0 with or without a core, so it says nothing about the video; a script has to
    // ask IsVideoPlaying.
    if (CCore* core = CCore::Existing())
        core->PostPlayVideo(file, -1, -1, -1, -1, flag);
    return 0;
}

int CScriptFunction::IsVideoPlaying()
{
    CCore* core = CCore::Existing();
    return core && core->IsVideoPlaying() ? 1 : 0;
}

void CScriptFunction::EnableAmbianceDuringVideo()
{
    if (CCore* core = CCore::Existing())
        core->SetAmbianceDuringVideo(true);
}

void CScriptFunction::DisableAmbianceDuringVideo()
{
    if (CCore* core = CCore::Existing())
        core->SetAmbianceDuringVideo(false);
}

int CScriptFunction::SetStateTransition(int state)
{
    // Every state other than 1 is reduced to 0 before the core sees it.
    if (CCore* core = CCore::Existing())
        core->SetTransitionState(state == 1 ? 1 : 0);
    return 0;
}

int CScriptFunction::IsTransitionRunning()
{
    CCore* core = CCore::Existing();
    return core && core->IsTransitionRunning() ? 1 : 0;
}

void CScriptFunction::CreateColorFilter(uint8_t, uint8_t, uint8_t) { }

void CScriptFunction::DestroyColorFilter() { }

void CScriptFunction::CreateMask(const char* file)
{
    // A null file becomes an empty name, so the core is not handed a null pointer.
    if (CCore* core = CCore::Existing())
        core->CreateMask(file ? file : "");
}

void CScriptFunction::DestroyMask()
{
    if (CCore* core = CCore::Existing())
        core->DestroyMask();
}
