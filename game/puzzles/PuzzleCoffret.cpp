/*
 * Runs the box as a rules object with a 3D scene that follows it. An arrow's command changes the
 * rules at once and records where the key and locks stood; the updates after it then animate the
 * objects from there, with interaction off until the move ends. Draw renders the scene and starts
 * the opening once all wheels are home and interaction is back, and later updates carry the
 * opening to the solved state. Start creates the screen before calling Load, since Load sets up
 * its arrows and plays sounds through it. Scene objects may be null, so each use checks them.
 */
#include "game/puzzles/PuzzleCoffret.h"

#include "core/Core.h"
#include "files/FileManager.h"
#include "game/GameServices.h"
#include "game/puzzles/PuzzleCoffretInterface.h"
#include "game/screens/ScreenSwap.h"
#include "log/Log.h"
#include "math3d/Frame.h"
#include "platform/DirectDrawWindow.h"
#include "render/Object.h"
#include "scene3d/Scene3D.h"
#include "scene3d/World.h"
#include "ui/Widget.h"

#include <cstdio>

namespace {

const char kScript[] = "scp\\PuzzleCoffret.scp";
const char kInterfaceScript[] = "scp\\PuzzleCoffretInterface.scp";
const char kPuzzleFile[] = "scp\\coffret.ini";
const char kSceneName[] = "coffret";
const char kSceneFile[] = "db\\coffret.db";
const char kKeyName[] = "Clef";
// The mark's name in the scene files' code page.
const char kMarkName[] = "Rep\xE8re";
// One step of the key along the axis (going in is towards -z).
constexpr float kStepLength = 260.0f;
// Pi / 2 rounded to two decimals, in radians.
constexpr float kQuarterTurn = 1.57f;
// Used in two ways: as a shift for the indicators, added to hide and subtracted to show, and as an
// absolute position for the key when the box opens.
const C3DVector kHideOffset(1000.0f, 1000.0f, 1000.0f);
const C3DVector kAxis(0.0f, 0.0f, 1.0f);

C3DWorld* World()
{
    return GameWorld();
}

} // namespace

// The argument is ignored; Start takes its screen from kInterfaceScript.
CScriptObject* MakePuzzleCoffret(const char*)
{
    return new CPuzzleCoffret;
}

CPuzzleCoffret::CPuzzleCoffret() = default;

CPuzzleCoffret::~CPuzzleCoffret()
{
    CPuzzleCoffret::Close();
}

bool CPuzzleCoffret::Start()
{
    if (!CScriptObject::Create("Coffret", kScript, 100.0f))
        return false;
    // On a repeated Start the earlier screen goes first, so that the current one read below is the
    // screen to return to and not this module's own.
    GiveScreenBack(m_savedInterface, m_interface);
    CCore* core = CCore::Existing();
    m_savedInterface = core ? core->GetCurInterface() : nullptr;
    m_interface = new CPuzzleCoffretInterface;
    m_interface->SetModule(this);
    // The screen becomes current only after Create succeeds, so the failure path can delete it
    // without the core still pointing at it.
    if (!m_interface->Create(kInterfaceScript)) {
        Log("Erreur ( CPuzzleCoffret \\ Start ) : l'interface %s ne se cree pas !", kInterfaceScript);
        delete m_interface;
        m_interface = nullptr;
        return false;
    }
    if (core)
        core->SetCurInterface(m_interface);
    return Load();
}

void CPuzzleCoffret::Close()
{
    // The screen goes even when none was current at Start.
    GiveScreenBack(m_savedInterface, m_interface);
    DestroyScene(World());
    CScriptObject::Close();
}

void CPuzzleCoffret::DestroyScene(C3DWorld* world)
{
    if (m_scene) {
        // Without a world the scene went with it (the world's map held it).
        if (world) {
            // Another scene may hold the name by now; the map entry is removed only if it is this
            // module's scene.
            if (world->FindScene(kSceneName) == m_scene)
                world->RemoveScene(kSceneName);
            delete m_scene;
        }
        m_scene = nullptr;
    }
    // These point into the scene, so they must not outlive it. With them null, later moves and
    // updates skip the objects.
    m_key = m_mark = nullptr;
    for (int32_t i = 0; i < CCoffretRules::kWheels; ++i)
        m_locks[i] = m_indicators[i] = nullptr;
}

bool CPuzzleCoffret::LoadScene(C3DWorld* world)
{
    m_scene = world ? world->LoadScene(kSceneName, kSceneFile) : nullptr;
    if (!m_scene) {
        Log("Erreur ( CPuzzleCoffret \\ Load ) : la scene %s ne se charge pas de %s !", kSceneName, kSceneFile);
        return false;
    }
    // The first camera of the file (the second of the scene, after "Default").
    if (m_scene->m_cameras.size() >= 2) {
        m_scene->m_activeCamera = m_scene->m_cameras[1];
        m_scene->m_activeCamera.SetNear(100.0f);
        m_scene->m_activeCamera.SetFar(5000.0f);
    } else {
        Log("Erreur ( CPuzzleCoffret \\ Load ) : %s n'a pas de camera, la camera Default reste !", kSceneFile);
    }
    world->ClearLights();
    m_scene->Activate();
    world->SetGouraudShading(true);

    // A missing object is logged and stays null; loading goes on and the puzzle runs without
    // showing it.
    auto find = [this](const char* name) {
        C3DObject* object = m_scene->FindObject(name);
        if (!object)
            Log("Erreur ( CPuzzleCoffret \\ Load ) : l'objet %s manque dans %s !", name, kSceneFile);
        return object;
    };
    m_key = find(kKeyName);
    m_mark = find(kMarkName);
    for (int32_t i = 0; i < CCoffretRules::kWheels; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Serrure0%d", int(i + 1));
        m_locks[i] = find(name);
        std::snprintf(name, sizeof name, "Bouton_0%d", int(i + 1));
        m_indicators[i] = find(name);
        // Every indicator starts out shifted away, which is the state a false m_indicatorShown
        // stands for. Load clears those flags right after this.
        if (m_indicators[i])
            m_indicators[i]->frame.Translate(g_pWorldFrame, kHideOffset);
    }
    return true;
}

bool CPuzzleCoffret::Load()
{
    CCore* core = CCore::Existing();
    if (!core)
        return false;
    CFileManager& files = core->GetFileManager();
    int handle = 0;
    // Nothing has been changed up to here, so a file that does not open leaves a running puzzle as
    // it was.
    if (!files.Open(&handle, kPuzzleFile, "rt"))
        return false;
    PlaySound("Reinit");
    // One byte at a time: any answer but 1 is the end of the file.
    uint8_t bytes[CCoffretRules::kWheels] = {};
    size_t count = 0;
    while (count < sizeof bytes && files.Read(handle, &bytes[count], 1) == 1)
        ++count;
    files.Close(handle);
    // The count tells the rules how many bytes were really read; the zeros left in the array are
    // not taken for file data.
    m_rules.Load(bytes, count);

    C3DWorld* world = World();
    if (m_scene) {
        if (world)
            world->ClearLights();
        DestroyScene(world);
    }
    const bool loaded = LoadScene(world);
    // The new scene's indicators are all hidden, so old flags must go: one left true would keep a
    // home wheel's indicator from being brought back.
    for (bool& shown : m_indicatorShown)
        shown = false;
    // Forced, because a restart in the middle of a move finds interaction still off, and home
    // wheels would otherwise not show yet.
    UpdateIndicators(true);

    m_moveDuration = 1000;
    m_moveStart = 0;
    m_moveBegun = false;
    m_moveKind = MOVE_NONE;
    m_turnAngle = kQuarterTurn;
    // The two values below hold only until the next update, which works them out from the loaded
    // wheels.
    m_reevaluate = true;
    m_canGoIn = true;
    m_canGoOut = false;
    m_solved = false;
    // A restarted box can open again, with its arrows and the cursor back.
    const bool wasOpening = m_opening;
    m_opening = false;
    m_phase = OPEN_SLIDE;
    m_spinStepsDone = 0;
    if (m_interface) {
        m_interface->SetArrowsAllowed(true);
        // A move cut short by the restart never reaches the end that turns interaction back on, so
        // it is done here.
        if (m_interface->IsInteractionEnabled())
            m_interface->UpdateArrows(true, false);
        else
            m_interface->EnableInteraction(true);
    }
    // Undoes the hiding done by Open, and only then. m_opening stays true after the last phase, so
    // this also covers a box that had finished opening.
    if (wasOpening)
        core->ShowCursor(true);
    return loaded;
}

void CPuzzleCoffret::PlaySound(const char* name)
{
    if (m_interface)
        m_interface->PlaySound(name);
}

bool CPuzzleCoffret::InteractionEnabled() const
{
    return !m_interface || m_interface->IsInteractionEnabled();
}

// Does not ask whether a step fits: blocked steps are held off by UpdateArrows, which switches off
// the arrow concerned.
void CPuzzleCoffret::Command(int32_t code)
{
    switch (code) {
    case COMMAND_IN:
        MoveKey(1);
        break;
    case COMMAND_OUT:
        MoveKey(-1);
        break;
    case COMMAND_TURN_PLUS:
        TurnKey(1);
        break;
    case COMMAND_TURN_MINUS:
        TurnKey(-1);
        break;
    default:
        break;
    }
}

void CPuzzleCoffret::MoveKey(int32_t step)
{
    // The rules hold the new depth from here on, while the object still has its way to go. At
    // either end counted is 0: the target equals the start, and the move runs its full time on the
    // spot.
    const int32_t counted = m_rules.MoveKey(step);
    m_reevaluate = counted != 0;
    if (m_key) {
        m_keyStart = m_key->frame.GetPosition(g_pWorldFrame);
        m_keyTarget = m_keyStart;
        // A step in from z = 500 ends at z = 240, a step out at z = 760.
        m_keyTarget.z -= kStepLength * float(counted);
    }
    m_moveKind = MOVE_ALONG;
    PlaySound("DepCle");
}

void CPuzzleCoffret::TurnKey(int32_t direction)
{
    if (m_key)
        m_keyStartOrientation = m_key->frame.GetOrientation(g_pWorldFrame);
    // A turn of +1 is -1.57 radians about the z axis, and -1 is +1.57.
    m_turnAngle = float(direction) * -kQuarterTurn;
    // The engaged locks keep their orientation from before the turn.
    int32_t engaged[2];
    // At depth 4 these are wheels 4 and 2. A turn leaves the depth alone, so UpdateMove gets the
    // same wheels from Engaged and finds their orientations saved here.
    const int32_t count = CCoffretRules::Engaged(m_rules.KeyDepth(), engaged);
    for (int32_t i = 0; i < count; ++i)
        if (C3DObject* lock = m_locks[engaged[i] - 1])
            m_savedOrientations[engaged[i] - 1] = lock->frame.GetOrientation(g_pWorldFrame);
    int32_t turned[2];
    m_rules.TurnKey(direction, turned);
    // Inside the box a wheel turns with the key; at depth 0 the key turns alone and has its own
    // sound.
    PlaySound(m_rules.KeyDepth() > 0 ? "TourCyl" : "TourCle");
    m_moveKind = MOVE_TURN;
    m_reevaluate = true;
}

void CPuzzleCoffret::Update(uint32_t now)
{
    // Freezes the display but not the clock: a move begun at 1000 with help open until 5000 has t
    // = 4 at the next update and ends at once.
    if (m_interface && m_interface->IsHelpShown())
        return;
    m_lastUpdate = now;
    if (m_opening)
        UpdateOpening(now);
    if (m_reevaluate) {
        m_canGoIn = m_rules.CanGoIn();
        m_canGoOut = m_rules.CanGoOut();
        m_reevaluate = false;
    }
    // Comes before the arrows and indicators because it switches interaction off and on: the
    // arrows go in the update that begins a move, and a wheel's indicator appears in the one that
    // ends it.
    UpdateMove(now);
    UpdateArrows();
    UpdateIndicators(false);
}

void CPuzzleCoffret::UpdateOpening(uint32_t now)
{
    // Unsigned subtraction, so the result stays right when the millisecond counter wraps round.
    const uint32_t elapsed = now - m_phaseStart;
    switch (m_phase) {
    case OPEN_SLIDE:
        if (elapsed < uint32_t(m_slideDuration)) {
            // After 950 of 1900 ms t is 0.5 and the mark is halfway.
            const float t = float(elapsed) / float(m_slideDuration);
            if (m_mark)
                m_mark->frame.SetPosition(g_pWorldFrame, m_markStart * (1.0f - t) + m_markEnd * t);
        } else {
            // Set exactly, since the last update before the end rarely falls on the full duration.
            if (m_mark)
                m_mark->frame.SetPosition(g_pWorldFrame, m_markEnd);
            m_phase = OPEN_SPIN;
            m_phaseStart = now;
        }
        break;
    case OPEN_SPIN:
        // One step an update, whatever the time between updates.
        if (++m_spinStepsDone < m_spinSteps) {
            // With 200 steps each one is -1.57 / 200, or -0.00785 radians, added to the
            // orientation already reached.
            const CQuaternion step(kAxis, m_spinAngle / float(m_spinSteps));
            for (C3DObject* lock : m_locks)
                if (lock)
                    lock->frame.Rotate(g_pWorldFrame, step);
            if (m_mark)
                m_mark->frame.Rotate(g_pWorldFrame, step);
        } else {
            m_phase = OPEN_WAIT;
            m_phaseStart = now;
        }
        break;
    case OPEN_WAIT:
        // OPEN_DONE has no case of its own, so the line is logged and the puzzle marked solved
        // just once.
        if (elapsed > uint32_t(m_finalWait)) {
            Log("Puzzle solved !");
            m_phase = OPEN_DONE;
            m_solved = true;
        }
        break;
    default:
        break;
    }
}

void CPuzzleCoffret::UpdateMove(uint32_t now)
{
    if (m_moveKind == MOVE_NONE)
        return;
    // The clock starts at the first update and not at the command, which knows no time; t is
    // therefore 0 here.
    if (!m_moveBegun) {
        m_moveBegun = true;
        m_moveStart = now;
        if (m_interface)
            m_interface->EnableInteraction(false);
    }
    // In floating point: the key glides, and stops once past the duration.
    const float t = float(now - m_moveStart) / float(m_moveDuration);
    const bool ended = t > 1.0f;
    // Held at 1, so a late update lands on the target and not beyond it. At 250 ms the share is
    // 0.25 and the key has gone 65 of its 260 units.
    const float share = ended ? 1.0f : t;
    if (m_moveKind == MOVE_ALONG) {
        if (m_key)
            m_key->frame.SetPosition(g_pWorldFrame, m_keyStart + (m_keyTarget - m_keyStart) * share);
    } else {
        const CQuaternion rotation(kAxis, share * m_turnAngle);
        if (m_key) {
            // Back to the saved orientation before each rotation: the angle is the whole share so
            // far, and adding it to the last update's result would turn too far.
            m_key->frame.SetOrientation(g_pWorldFrame, m_keyStartOrientation);
            m_key->frame.Rotate(g_pWorldFrame, rotation);
        }
        int32_t engaged[2];
        const int32_t count = CCoffretRules::Engaged(m_rules.KeyDepth(), engaged);
        for (int32_t i = 0; i < count; ++i)
            if (C3DObject* lock = m_locks[engaged[i] - 1]) {
                lock->frame.SetOrientation(g_pWorldFrame, m_savedOrientations[engaged[i] - 1]);
                lock->frame.Rotate(g_pWorldFrame, rotation);
            }
    }
    if (ended) {
        m_moveKind = MOVE_NONE;
        m_moveStart = 0;
        m_moveBegun = false;
        if (m_interface)
            m_interface->EnableInteraction(true);
    }
}

void CPuzzleCoffret::UpdateArrows()
{
    if (!m_interface)
        return;
    // Interaction is off while a move runs; arrows are disallowed from Open until the next Load.
    // Either one hides both arrows, whatever the rules permit.
    const bool allowed = m_interface->AreArrowsAllowed() && m_interface->IsInteractionEnabled();
    const struct {
        CWidget* widget;
        bool can;
    } arrows[] = { { m_interface->GetUp(), m_canGoIn }, { m_interface->GetDown(), m_canGoOut } };
    for (const auto& arrow : arrows) {
        if (!arrow.widget)
            continue;
        const bool on = arrow.can && allowed;
        arrow.widget->SetActive(on);
        if (arrow.widget->IsVisible() != on)
            arrow.widget->SetVisible(on);
    }
}

void CPuzzleCoffret::UpdateIndicators(bool force)
{
    const bool enabled = InteractionEnabled();
    for (int32_t i = 0; i < CCoffretRules::kWheels; ++i) {
        const bool home = m_rules.IsHome(i + 1);
        bool& shown = m_indicatorShown[i];
        // Hiding waits for interaction to be off and showing for it to be on, so an indicator
        // leaves as its wheel starts to turn and comes back only when the turn is done. The flag
        // makes the two shifts alternate; the same one twice would misplace the indicator.
        if (shown && !home && (force || !enabled)) {
            shown = false;
            if (m_indicators[i])
                m_indicators[i]->frame.Translate(g_pWorldFrame, kHideOffset);
        } else if (!shown && home && (force || enabled)) {
            PlaySound("PlaCyl");
            shown = true;
            if (m_indicators[i])
                m_indicators[i]->frame.Translate(g_pWorldFrame, kHideOffset * -1.0f);
        }
    }
}

void CPuzzleCoffret::Draw()
{
    if (CCore* core = CCore::Existing())
        core->GetDirectDrawWindow()->Clear(CColor::FromValue(0), false);
    if (m_interface)
        m_interface->DrawBackground();
    C3DWorld* world = World();
    if (world && m_scene) {
        world->BeginFrame();
        m_scene->Render(false);
        world->EndFrame();
    }
    // The rules count a wheel as home while it is still turning on screen, so the opening also
    // waits for interaction to return. Until m_solved is set this calls Open on every frame, and
    // Open ignores the repeats.
    if (!m_solved && m_rules.AllHome() && InteractionEnabled())
        Open();
}

void CPuzzleCoffret::Open()
{
    if (m_opening)
        return;
    PlaySound("Succes");
    m_opening = true;
    // Draw is given no time, so the slide counts from the last update.
    m_phaseStart = m_lastUpdate;
    m_phase = OPEN_SLIDE;
    if (m_mark) {
        // Only x changes: the mark slides to x = 10 and keeps its y and z.
        m_markStart = m_markEnd = m_mark->frame.GetPosition(g_pWorldFrame);
        m_markEnd.x = 10.0f;
    }
    m_slideDuration = 1900;
    m_spinStepsDone = 0;
    m_spinSteps = 200;
    m_spinAngle = -kQuarterTurn;
    m_finalWait = 500;
    if (m_key)
        m_key->frame.SetPosition(g_pWorldFrame, kHideOffset);
    if (m_interface) {
        // Lasting, unlike the call after it: UpdateArrows asks for this on every update and would
        // otherwise bring the arrows back.
        m_interface->SetArrowsAllowed(false);
        m_interface->UpdateArrows(false, false);
    }
    if (CCore* core = CCore::Existing())
        core->ShowCursor(false);
}
