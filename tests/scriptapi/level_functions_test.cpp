// The scripts' levels, views and camera on a created core with a kit-written level.
#include "world_fixture.h"

#include "core/Interface.h"
#include "math3d/Frame.h"
#include "script/ScriptObjects.h"
#include "scriptapi/Tolua.h"

#include <cmath>

using namespace apitest;

namespace {

// Calls the scripts' level, view, camera and video functions as Lua text through Eval and Run,
// then compares the answers with the core, the panorama item and the g_Warp globals. Tests that
// need a scene bring it in with Enter and move on with Switch; changes of level or scene are read
// after the core has stepped. The saved place lives in Lua globals such as CurLevelFile, CurScene
// and CurViewFOV, so later checks in a test depend on what earlier calls stored there.
class LevelFunctionsTest : public WorldFixture {
protected:
    // Hands an engine object to the scripts as a global of its user type.
    void Give(const char* global, void* object, const char* type)
    {
        const int tag = tolua_tag(L, type);
        // Lua holds an id cast to a pointer, not the object's address. The id is made for the same
        // tag as the userdata, and a caller passing a local object must call ScriptObjects::Forget
        // before that object dies.
        lua_pushusertag(L, reinterpret_cast<void*>(ScriptObjects::Id(object, tag)), tag);
        lua_setglobal(L, global);
    }
};

TEST_F(LevelFunctionsTest, LoadingAndEnteringALevelGivesItsNames)
{
    EXPECT_EQ(Eval("GetCurLevelName()"), "nil");
    EXPECT_EQ(Eval("GetLevelName()"), "nil");
    Enter("Warp_1");
    EXPECT_EQ(Eval("GetCurLevelName()"), "memphis");
    EXPECT_EQ(Eval("GetCurLevelFileName()"), "Lvl\\memphis.lvl");
    EXPECT_EQ(Eval("GetCurDecorName()"), "Cour");
    EXPECT_EQ(Eval("GetCurSceneName()"), "Warp_1");
    // The display name: "memphis" in small letters still selects string 4531.
    EXPECT_EQ(Eval("GetLevelName()"), "Memphis la blanche");
    ASSERT_NE(Panorama(), nullptr);
    ASSERT_NE(Statue(m_core), nullptr);

    // Another level: a name outside the table has no display name.
    EXPECT_EQ(Eval("LoadLevel('Lvl\\\\ailleurs.lvl')"), "0");
    EXPECT_EQ(Eval("SetStateLevel('Ailleurs', 'Rue', 'Coin', '')"), "0");
    // SetStateLevel has only answered 0 so far; the new names are read after this step.
    m_core->Step();
    EXPECT_EQ(Eval("GetCurLevelName()"), "Ailleurs");
    EXPECT_EQ(Eval("GetLevelName()"), "nil");

    // Refused as a whole: memphis and Ailleurs are both still counted afterwards.
    EXPECT_EQ(Eval("DestroyAllLevelIm()"), "-1");
    EXPECT_EQ(m_core->GetLevelCount(), 2u);
    EXPECT_EQ(Eval("DestroyLevel(nil)"), "-1");
    // Ailleurs is current by now, so this names the level that was left behind.
    EXPECT_EQ(Eval("DestroyLevel('memphis')"), "0");
    m_core->Step();
    EXPECT_EQ(m_core->GetLevelDestructionName(), "memphis");
}

TEST_F(LevelFunctionsTest, LoadLevelUndoesTheDragOfObjectsThatStayInTheirLevel)
{
    CInterface* screen = m_core->GetCurInterface();
    ASSERT_NE(screen, nullptr);
    struct Case {
        const char* item;
        bool undone;
    } cases[] = { { "OEIL", true }, { "pluie", true }, { "Cle", false } };
    for (const Case& c : cases) {
        // Emptied for each case, so an UndoDrag from the case before cannot satisfy this one.
        ASSERT_TRUE(Run("gEvents = ''"));
        std::unique_ptr<FakeItem> item(new FakeItem(c.item));
        screen->SetDraggedItem(item.get());
        ASSERT_NE(screen->GetDraggedItem(), nullptr);
        // The path is unescaped twice: C++ turns four backslashes into two, and Lua turns those
        // into the single one in Lvl\memphis.lvl.
        EXPECT_EQ(Eval("LoadLevel('Lvl\\\\memphis.lvl')"), "0");
        // Without a widget to go back to, the drag is handed to the scripts to undo.
        EXPECT_EQ(Eval("gEvents"), c.undone ? std::string("UndoDrag ") + c.item + ";" : "") << c.item;
        // The item dies at the end of this pass, so the screen must let go of its raw pointer
        // first, above all for "Cle", whose drag is not undone.
        screen->SetDraggedItem(nullptr);
    }
}

TEST_F(LevelFunctionsTest, SaveWarpStateTakesBothFormsAndRefusesOthers)
{
    Enter("Warp_1");
    // Three arguments fall through the chain to the first registration's error.
    NewLog();
    EXPECT_FALSE(Run("SaveWarpState(1, 2, 3)"));
    // NewLog returns only what was written since its last call, so each check sees the error of
    // its own call.
    EXPECT_NE(NewLog().find("error in function 'SaveWarpState'."), std::string::npos);
    EXPECT_FALSE(Run("SaveWarpState(1)"));
    EXPECT_NE(NewLog().find("error in function 'SaveWarpState'."), std::string::npos);

    // Without arguments: the names and the panorama camera.
    C3DVector at(1.0f, 2.0f, 3.0f);
    Panorama()->SetCamera(CQuaternion(0.0f, 0.0f, 0.0f, 1.0f), at, 1.25f);
    EXPECT_EQ(Eval("SaveWarpState()"), "0");
    EXPECT_EQ(Eval("CurLevelFile .. ' ' .. CurLevel .. ' ' .. CurDecor .. ' ' .. CurScene"),
        "Lvl\\memphis.lvl memphis Cour Warp_1");
    // The fourth component handed to SetCamera, 1, comes back under index 3, as the indices start
    // at 0.
    EXPECT_EQ(Eval("CurViewQuaternion3"), "1");
    EXPECT_EQ(Eval("CurViewTranslation0 .. ' ' .. CurViewTranslation1 .. ' ' .. CurViewTranslation2"), "1 2 3");
    EXPECT_EQ(Eval("CurViewFOV"), "1.25");

    // The seven-argument form stores what it is given; a quaternion or vector
    // that is not there (nil, or kept past its end) is refused before anything is stored.
    {
        CQuaternion q(0.5f, 0.5f, 0.5f, 0.5f);
        C3DVector v(7.0f, 8.0f, 9.0f);
        Give("gQ", &q, "CQuaternion");
        Give("gV", &v, "C3DVector");
        EXPECT_EQ(Eval("SaveWarpState('a.lvl', 'A', 'D', 'S', gQ, gV, 2)"), "0");
        EXPECT_EQ(Eval("CurLevelFile .. CurLevel .. CurDecor .. CurScene"), "a.lvlADS");
        EXPECT_EQ(Eval("CurViewQuaternion2 .. ' ' .. CurViewTranslation2 .. ' ' .. CurViewFOV"), "0.5 9 2");
        NewLog();
        // The same two objects in swapped places: each is alive but has the wrong user type, so
        // the call raises an error instead of answering -1.
        EXPECT_FALSE(Run("SaveWarpState('a.lvl', 'A', 'D', 'S', gV, gQ, 2)"));
        EXPECT_NE(NewLog().find("error in function 'SaveWarpState'."), std::string::npos);
        // The globals gQ and gV keep their ids after this, but the ids no longer lead to an
        // object. The next call therefore answers -1, where a wrong type would have raised an
        // error.
        ScriptObjects::Forget(&q);
        ScriptObjects::Forget(&v);
    }
    EXPECT_EQ(Eval("SaveWarpState('b.lvl', 'B', 'D', 'S', gQ, gV, 3)"), "-1");
    // Still the "A" of the accepted call, which shows that the names are not written before the
    // view is checked.
    EXPECT_EQ(Eval("CurLevel"), "A");
    EXPECT_EQ(Eval("SaveWarpState('c.lvl', 'C', 'D', 'S', nil, nil, 2)"), "-1");
    EXPECT_EQ(Eval("CurLevel"), "A");

    // A plan scene updates only the names; a panorama scene without a panorama item
    // stores the identity view.
    ASSERT_TRUE(Run("CurViewFOV = 9"));
    Switch("Plan");
    EXPECT_EQ(Eval("SaveWarpState()"), "0");
    EXPECT_EQ(Eval("CurScene"), "Plan");
    // The accepted call had stored 2 and the test then wrote 9, so reading 9 proves that the save
    // left the field of view alone.
    EXPECT_EQ(Eval("CurViewFOV"), "9");
    // Left over from gV, whose first component was 7.
    EXPECT_EQ(Eval("CurViewTranslation0"), "7");
    Switch("Vide");
    EXPECT_EQ(Eval("SaveWarpState()"), "0");
    EXPECT_EQ(Eval("CurScene"), "Vide");
    EXPECT_EQ(Eval("CurViewQuaternion0 .. CurViewQuaternion1 .. CurViewQuaternion2 .. CurViewQuaternion3"), "0001");
    EXPECT_EQ(Eval("CurViewTranslation0 .. CurViewTranslation1 .. CurViewTranslation2"), "000");
    EXPECT_EQ(Eval("CurViewFOV"), "0");
    EXPECT_EQ(Eval("IsSmoothChangingView()"), "0");
}

TEST_F(LevelFunctionsTest, WithoutAScene)
{
    // Nothing current: the names go nil and nothing else is touched.
    ASSERT_TRUE(Run("CurScene = 'x' CurViewFOV = 4"));
    EXPECT_EQ(Eval("SaveWarpState()"), "0");
    EXPECT_EQ(Eval("CurScene"), "nil");
    EXPECT_EQ(Eval("CurViewFOV"), "4");
    EXPECT_EQ(Eval("IsSmoothChangingView()"), "0");
    EXPECT_EQ(Eval("RestaureOrientation()"), "0");
    EXPECT_EQ(Eval("CenterCameraOn('Statue')"), "-1");
    // No saved level file: nothing to go back to, nothing posted.
    size_t events = m_core->GetEvents().size();
    EXPECT_EQ(Eval("RestaureWarpState()"), "-1");
    EXPECT_EQ(m_core->GetEvents().size(), events);
    // Nor with an empty one: no level yet.
    ASSERT_TRUE(Run("CurLevelFile = ''"));
    EXPECT_EQ(Eval("RestaureWarpState()"), "-1");
    EXPECT_EQ(m_core->GetEvents().size(), events);
}

TEST_F(LevelFunctionsTest, RestaureWarpStateGoesBackToTheSavedScene)
{
    Enter("Warp_1");
    EXPECT_EQ(Eval("SaveWarpState()"), "0");
    Switch("Plan");
    EXPECT_EQ(Eval("RestaureWarpState()"), "0");
    // The restore answers 0 first; the scene's name is compared once the core has stepped.
    m_core->Step();
    EXPECT_STREQ(m_core->GetCurSceneName(), "Warp_1");
}

TEST_F(LevelFunctionsTest, CameraSettings)
{
    Enter("Warp_1");
    EXPECT_EQ(Eval("SetCameraScreen(0.1, 0.2, 0.9, 0.8)"), "nil");
    // The arguments run x0, y0, x1, y1, so 0.2 goes to y0 and 0.9 to x1. The dead screen below
    // takes the same order.
    EXPECT_FLOAT_EQ(g_WarpCameraScreen.x0, 0.1f);
    EXPECT_FLOAT_EQ(g_WarpCameraScreen.x1, 0.9f);
    EXPECT_FLOAT_EQ(g_WarpCameraScreen.y0, 0.2f);
    EXPECT_FLOAT_EQ(g_WarpCameraScreen.y1, 0.8f);
    Run("SetCameraDeadScreen(0.4, 0.45, 0.6, 0.55)");
    EXPECT_FLOAT_EQ(g_WarpDeadScreen.x1, 0.6f);
    EXPECT_FLOAT_EQ(g_WarpDeadScreen.y0, 0.45f);

    EXPECT_EQ(Eval("SetTimeSmoothView(600)"), "0");
    // Whatever 600 was stored as is kept for comparison, so the test does not depend on the unit;
    // zero and negative times must leave it unchanged.
    const int32_t kept = g_nWarpSmoothViewTime;
    EXPECT_EQ(Eval("SetTimeSmoothView(0)"), "-1");
    EXPECT_EQ(Eval("SetTimeSmoothView(-3)"), "-1");
    EXPECT_EQ(g_nWarpSmoothViewTime, kept);

    Run("SetSpeed(2.5) LockCamera(1)");
    EXPECT_FLOAT_EQ(g_fWarpSpeed, 2.5f);
    EXPECT_EQ(g_bWarpCameraLocked, 1);
    Run("LockCamera(0)");
    EXPECT_EQ(g_bWarpCameraLocked, 0);
    Run("StartShake(3, 100)");
    EXPECT_EQ(g_WarpShake.on, 1);
    Run("StopShake() StartRool(0.5, 200)");
    EXPECT_EQ(g_WarpRool.on, 1);
    Run("SetPosPlayer(0.25, 0.75)");
    EXPECT_FLOAT_EQ(g_WarpPosPlayer.u, 0.25f);

    // The current camera from a script: its `this` must be there.
    EXPECT_EQ(Eval("SetCurCamera(nil, 0, 0, 0, 1, 0, 0, 0, 1)"), "-1");
    EXPECT_EQ(Eval("SetCurCamera(gWARP_1, 0, 0, 0, 1, 0, 0, 0, 1)"), "0");
    EXPECT_EQ(Eval("SetCameraView(nil, 0)"), "-1");
    EXPECT_EQ(Eval("CreateColorFilter(255, 0, 0)"), "nil");
}

TEST_F(LevelFunctionsTest, CenterCameraOnTurnsAtOnceTowardsTheSprite)
{
    Enter("Warp_1");
    CWarpItem* panorama = Panorama();
    ASSERT_NE(panorama, nullptr);
    EXPECT_EQ(Eval("CenterCameraOn('Nobody')"), "-1");
    EXPECT_EQ(Eval("CenterCameraOn('Statue')"), "0");
    CQuaternion orientation;
    C3DVector position;
    float fieldOfView = 0.0f;
    panorama->GetCamera(orientation, position, fieldOfView);
    // 76 degrees in radians, about 1.3265.
    EXPECT_NEAR(g_WarpCamera.m_FieldOfView, 3.14159265f * 76.0f / 180.0f, 1e-6);
    EXPECT_FALSE(panorama->IsSmoothViewActive());
    const C3DVector sprite = Statue(m_core)->GetWorldPosition();
    // The direction runs from the camera to the sprite, and up is -y; swapping the subtraction
    // would describe a view facing away.
    const CQuaternion wanted(sprite - position, C3DVector(0.0f, -1.0f, 0.0f));
    // A quaternion and its negative are the same rotation, so the dot product may be 1 or -1; the
    // absolute value accepts both.
    EXPECT_NEAR(std::fabs(orientation.x * wanted.x + orientation.y * wanted.y + orientation.z * wanted.z
                    + orientation.w * wanted.w),
        1.0f, 1e-5);
}

TEST_F(LevelFunctionsTest, VideosTransitionsAndMasks)
{
    EXPECT_EQ(Eval("StartVideo('Video\\\\intro.zar', 'sub')"), "0");
    // This refers into the core's own event list, so its texts are read before further script
    // calls that could post more events.
    const CCoreEvent& event = m_core->GetEvents().back();
    EXPECT_EQ(event.GetType(), CORE_EVENT_PLAY_VIDEO);
    EXPECT_EQ(event.Text(0), "Video\\intro.zar");
    // The script gave two arguments; the four texts between them are each "-1", and joining them
    // checks all four at once.
    EXPECT_EQ(event.Text(1) + event.Text(2) + event.Text(3) + event.Text(4), "-1-1-1-1");
    EXPECT_EQ(event.Text(5), "sub");
    EXPECT_EQ(Eval("IsVideoPlaying()"), "0");
    EXPECT_EQ(Eval("IsTransitionRunning()"), "0");
    EXPECT_EQ(Eval("SetStateTransition(1)"), "0");
    EXPECT_EQ(Eval("DestroyAllLevelIm()"), "-1");
    NewLog();
    Run("CreateMask(nil)");
    EXPECT_EQ(m_core->GetMask(), nullptr);
    Run("DestroyMask() DisableAmbianceDuringVideo() EnableAmbianceDuringVideo()");
}

} // namespace
