// The puzzle box: a box drawn as a real-time 3D model, six wheels threaded on
// one axis and a key that the player pushes in, pulls out and turns with four
// arrows of the puzzle's screen. The rules are CCoffretRules; the module moves
// the scene's objects after them: the key glides one wheel along the axis or
// turns a quarter in 1000 ms (taking the engaged wheels with it), an indicator
// above each wheel shows while the wheel is home, and with all six home the box
// opens (the key leaves, the mark slides away, the wheels and the mark spin a
// quarter turn together) and the puzzle counts as solved.
//
// The wheels come from "scp\coffret.ini", the scene "coffret" from
// "db\coffret.db" through the core's 3D world. The module owns the scene it
// loaded: a restart and the module's end destroy it, taking it out of the
// world's map first when the map holds it.
#pragma once

#include "core/ScriptObject.h"
#include "game/puzzles/CoffretRules.h"
#include "math3d/Quaternion.h"
#include "math3d/Vector.h"

#include <cstddef>
#include <cstdint>

class C3DObject;
class C3DScene;
class C3DWorld;
class CInterface;
class CPuzzleCoffretInterface;

class CPuzzleCoffret : public CScriptObject {
public:
    // Arrow commands.
    enum : int32_t {
        COMMAND_IN = 1,
        COMMAND_OUT = 2,
        COMMAND_TURN_PLUS = 3,
        COMMAND_TURN_MINUS = 4,
    };
    // Kinds of the running move.
    enum : int32_t {
        MOVE_NONE = 0,
        MOVE_ALONG = 1,
        MOVE_TURN = 2,
    };
    // Phases of the opening.
    enum : int32_t {
        OPEN_SLIDE = 0,
        OPEN_SPIN = 1,
        OPEN_WAIT = 2,
        OPEN_DONE = 3,
    };

    CPuzzleCoffret();
    ~CPuzzleCoffret() override;

    // The module's script, the screen made current, then Load. False when the
    // script, the screen or Load fails.
    bool Start() override;
    // The screen deleted (the one current at Start current again) and the scene destroyed.
    void Close() override;
    void Update(uint32_t now) override;
    void Draw() override;
    void Refresh() override { }

    // (Re)starts the puzzle from the puzzle file and a freshly loaded scene; false
    // (nothing changed) when the file cannot be opened, false too (with a line)
    // when the scene cannot be loaded.
    bool Load();
    // An arrow: 1 key in, 2 key out, 3 turn +1, 4 turn -1; any other code nothing.
    void Command(int32_t code);
    // Begins the opening (once).
    void Open();

    // ---- what the screen and the tests read ----
    bool IsSolved() const { return m_solved; }
    const CCoffretRules& Rules() const { return m_rules; }
    CPuzzleCoffretInterface* GetInterface() const { return m_interface; }
    C3DScene* GetScene() const { return m_scene; }
    C3DObject* GetKey() const { return m_key; }
    C3DObject* GetMark() const { return m_mark; }
    C3DObject* GetLock(int32_t w) const { return m_locks[w - 1]; }
    C3DObject* GetIndicator(int32_t w) const { return m_indicators[w - 1]; }
    bool IsIndicatorShown(int32_t w) const { return m_indicatorShown[w - 1]; }
    int32_t GetMoveKind() const { return m_moveKind; }
    bool CanGoIn() const { return m_canGoIn; }
    bool CanGoOut() const { return m_canGoOut; }
    bool IsOpening() const { return m_opening; }
    int32_t GetPhase() const { return m_phase; }
    int32_t GetSpinStepsDone() const { return m_spinStepsDone; }

private:
    void MoveKey(int32_t step);
    void TurnKey(int32_t direction);
    void UpdateIndicators(bool force);
    void UpdateOpening(uint32_t now);
    void UpdateMove(uint32_t now);
    void UpdateArrows();
    void PlaySound(const char* name);
    bool InteractionEnabled() const;
    // The scene destroyed, out of the world's map first when the map holds it;
    // every object pointer cleared.
    void DestroyScene(C3DWorld* world);
    bool LoadScene(C3DWorld* world);

    CCoffretRules m_rules;
    bool m_solved = false;
    CInterface* m_savedInterface = nullptr;
    CPuzzleCoffretInterface* m_interface = nullptr;
    C3DScene* m_scene = nullptr;
    C3DObject* m_locks[CCoffretRules::kWheels] = {};
    C3DObject* m_indicators[CCoffretRules::kWheels] = {};
    C3DObject* m_key = nullptr;
    C3DObject* m_mark = nullptr;
    // The world orientation of each lock when the running turn began.
    CQuaternion m_savedOrientations[CCoffretRules::kWheels];
    int32_t m_moveDuration = 1000;
    // The running move's start; m_moveBegun once its first update recorded it.
    uint32_t m_moveStart = 0;
    bool m_moveBegun = false;
    int32_t m_moveKind = MOVE_NONE;
    C3DVector m_keyStart;
    C3DVector m_keyTarget;
    float m_turnAngle = 1.57f;
    CQuaternion m_keyStartOrientation;
    bool m_reevaluate = true;
    bool m_canGoIn = true;
    bool m_canGoOut = false;
    uint32_t m_lastUpdate = 0;
    bool m_opening = false;
    uint32_t m_phaseStart = 0;
    int32_t m_slideDuration = 1900;
    int32_t m_spinStepsDone = 0;
    int32_t m_spinSteps = 200;
    int32_t m_finalWait = 500;
    int32_t m_phase = OPEN_SLIDE;
    C3DVector m_markStart;
    C3DVector m_markEnd;
    float m_spinAngle = -1.57f;
    bool m_indicatorShown[CCoffretRules::kWheels] = {};
};

// The module factory's maker of "Coffret".
CScriptObject* MakePuzzleCoffret(const char* interfaceScript);
