// A DirectDraw window opened headless on the DirectDraw and DirectInput
// stand-ins, with a test time source, brought to the foreground as the
// display would.
#pragma once

#include "os/dinput.h"
#include "os/dxstandin.h"
#include "os/kernel.h"
#include "os/present.h"
#include "os/user.h"
#include "os/window.h"
#include "platform/App.h"
#include "platform/DirectDrawWindow.h"
#include "platform/DirectX.h"
#include "platform/Input.h"
#include "platform/Keys.h"
#include "platform/Task.h"

#include "kit/fake_time.h"

#include <gtest/gtest.h>
#include <memory>


class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousTime = OsSetTimeSource(&m_time);
        OsForceHeadless();
        Clean();
        AppSetExitCallback(nullptr);
    }
    void TearDown() override
    {
        m_window.reset();
        Clean();
        OsSetTimeSource(m_previousTime);
    }
    static void Clean()
    {
        DXSetRestoreHook(nullptr);
        DXInputReset();
        OsResetUser();
        OsResetPresent();
        OsKeepLastFrame(true); // the tests read the presented frames back
        dxstandin::Reset();
        DXRegistryReset();
        distandin::Reset();
        BuildKeyTables();
        CTask::ResetScheduler();
    }
    // Opens 640 x 480 at 16 bits, windowed unless `mode` says otherwise, and
    // gives the application the foreground.
    void Open(uint32_t mode = 0, bool activate = true)
    {
        ASSERT_TRUE(DXCheckSoftwareDisplay("display"));
        m_window = std::make_unique<CDirectDrawWindow>();
        m_window->Open(640, 480, PixelFormatFromId(PFID_R5G6B5), mode, CPixelFormat(), "Morvane test");
        if (activate)
            Inject(OsEventType::FocusGained);
    }
    static void Inject(OsEventType type, uint32_t code = 0, bool down = false)
    {
        OsEvent event { type };
        event.code = code;
        event.down = down;
        OsInjectEvent(event);
    }
    static void Key(uint32_t code, bool down)
    {
        Inject(down ? OsEventType::KeyDown : OsEventType::KeyUp, code);
    }
    static void Move(int32_t dx, int32_t dy)
    {
        OsEvent event { OsEventType::MouseMove };
        event.dx = dx;
        event.dy = dy;
        OsInjectEvent(event);
    }

    kit::FakeTime m_time { 1000 };
    COsTimeSource* m_previousTime = nullptr;
    std::unique_ptr<CDirectDrawWindow> m_window;
};
