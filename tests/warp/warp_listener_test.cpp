// The panorama gives the sound listener its camera: once the panorama item's
// class is registered, the game's sound managers hear from the panorama camera.
#include "warp_item_fixture.h"
#include "kit/current_scene.h"

#include "core/Scene.h"
#include "os/dsstandin.h"
#include "sound/SoundManagerEx.h"
#include "sound/SoundStart.h"

using namespace warptest;

TEST_F(WarpItemTest, TheSoundListenerHearsFromThePanoramaCamera)
{
    dsstandin::Reset();
    dsstandin::GetMachine().output = dsstandin::Output::Loopback;
    SoundLibraryReset();
    ASSERT_TRUE(CSoundManagerEx::StaticInitialize(reinterpret_cast<HWND>(uintptr_t(0x1000))));
    ASSERT_TRUE(CWarpItem::Register());
    kit::EnterScene(m_core, new CScene);
    g_WarpCamera.GetFrame().SetPosition(nullptr, C3DVector(2.0f, 3.0f, -4.0f));
    {
        CSoundManagerEx sounds;
        sounds.Update(100);
        sounds.Update(120);
    }
    D3DVECTOR at {};
    ASSERT_EQ(g_SoundLibrary.GetListenerInterface()->GetPosition(&at), DS_OK);
    EXPECT_EQ(at.x, 2.0f);
    EXPECT_EQ(at.y, 3.0f);
    EXPECT_EQ(at.z, -4.0f);
    kit::LeaveScene(m_core);
    g_WarpCamera.GetFrame().SetPosition(nullptr, C3DVector());
    CSoundManagerEx::SetListenerCamera(nullptr);
    SoundLibraryReset();
    dsstandin::Reset();
}
