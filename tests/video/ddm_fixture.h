// A display manager on the stand-in desktop: a fake clock, the debug log
// captured, message boxes recorded, one window of our own.
#pragma once

#include "os/debugout.h"
#include "os/dsstandin.h"
#include "os/dxstandin.h"
#include "os/kernel.h"
#include "os/msgbox.h"
#include "os/user.h"
#include "os/window.h"
#include "video/ddm/DirectDrawManager.h"

#include "kit/fake_time.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

class DdmFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousTime = OsSetTimeSource(&m_time);
        OsForceHeadless();
        OsResetUser();
        dxstandin::Reset();
        dsstandin::Reset();
        s_boxes.clear();
        SetMessageBoxSink([](const char*) {});
        // Answers IDOK at once and records the box as "caption|text", so title "A" with text "b"
        // becomes "A|b".
        SetMessageBoxHandler(
            [](const char* text, const char* caption, UINT, void*) {
                s_boxes.push_back(std::string(caption) + "|" + text);
                return IDOK;
            },
            nullptr);
        WNDCLASSA c {};
        c.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            ++s_ownProcedureCalls;
            return DefWindowProcA(w, m, wp, lp);
        };
        c.lpszClassName = "ddm";
        RegisterClassA(&c);
        m_window = CreateWindowExA(0, "ddm", "ddm", WS_OVERLAPPEDWINDOW, 10, 10, 200, 150, nullptr, nullptr, nullptr,
            nullptr);
        // Creating a window already sends messages to its procedure, so the count starts after
        // that.
        s_ownProcedureCalls = 0;
        m_manager = std::make_unique<DirectDrawManager>();
    }
    void TearDown() override
    {
        // Must come before the surface count, which checks that the manager's destruction released
        // its surfaces, and before Reset.
        m_manager.reset();
        EXPECT_EQ(dxstandin::LiveSurfaces(), 0u);
        SetMessageBoxHandler(nullptr, nullptr);
        SetMessageBoxSink(nullptr);
        OsResetUser();
        dxstandin::Reset();
        dsstandin::Reset();
        // The fake clock dies with the fixture, so the global time source must stop pointing to
        // it.
        OsSetTimeSource(m_previousTime);
    }

    // Init with the library's own header version, debug log on.
    void Init()
    {
        m_manager->SetDebug(1);
        ASSERT_TRUE(m_manager->Init(kDdmHeaderVersion, 0));
    }
    void Open(int mode)
    {
        Init();
        ASSERT_TRUE(m_manager->Open(m_window, m_manager->GetDevice(0), mode, 0)) << m_manager->GetErrorText();
        m_manager->SetDebug(1);
    }

    kit::FakeTime m_time { 5000 };
    COsTimeSource* m_previousTime = nullptr;
    COsDebugCapture m_log;
    HWND m_window = nullptr;
    std::unique_ptr<DirectDrawManager> m_manager;
    // Static because the captureless callbacks cannot reach an instance; it outlives each test,
    // hence the clear in SetUp.
    static inline std::vector<std::string> s_boxes;
    static inline int s_ownProcedureCalls = 0;
};
