#include "game/ScreenEffects.h"
#include "kit/alloc_limit.h"
#include "kit/effects_host.h"
#include "kit/recording_device.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(ColorFilterCommand, ReadsFourNumbersWithAFormattedScansRules)
{
    struct Case {
        const char* text;
        uint32_t colour;
    };
    const Case cases[] = {
        { "R=1 G=2 B=3 A=4", 0x04010203 },
        { "R=300 G=-1 B=10", 0x00FFFF0A },            // above 255 and negative give 255; no alpha: 0
        { "R=255G=0   B=128 A=255", 0xFFFF0080 },     // blanks as a scan reads them
        { "R=12 G=x B=3 A=4", 0x000C0000 },           // the scan stops at the first mismatch
        { "", 0 },
        { "G=5", 0 },
        { "R=99999999999999999999 G=1 B=1 A=1", 0x01FF0101 }, // beyond the integer range: 255
        { "R=-99999999999999999999", 0x00FF0000 },
        { "R=+7 G= 8 B=9", 0x00070809 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseColorFilterArgument(c.text), c.colour) << c.text;
    EXPECT_EQ(ParseColorFilterArgument(nullptr), 0u);
}

class GameEffects : public ::testing::Test {
protected:
    kit::RecordingDevice m_device;
    kit::EffectsHost m_host { 8, 4, PFID_X8R8G8B8 };
    CGameScreenEffects m_effects;
};

TEST_F(GameEffects, FilterCommandsRefreshAndTheFrameEnd)
{
    m_effects.Init();
    EXPECT_EQ(m_effects.m_filter.GetColor(), COLOR_FILTER_START);
    std::string answer = "stale";
    struct Step {
        const char* command;
        const char* argument;
        bool known;
        const char* answer;
    };
    const Step steps[] = {
        { "IsColorFilterEnabled", nullptr, true, "0" },
        { "EnableColorFilter", nullptr, true, "" },
        { "IsColorFilterEnabled", nullptr, true, "1" },
        { "SetColorFilter", "R=8 G=0 B=0", true, "" },
        { "DisableColorFilter", nullptr, true, "" },
        { "IsColorFilterEnabled", "", true, "0" },
        { "NoSuchCommand", "", false, "" },
    };
    for (const Step& s : steps) {
        EXPECT_EQ(m_effects.Command(s.command, s.argument, &answer), s.known) << s.command;
        EXPECT_EQ(answer, s.answer) << s.command;
    }
    EXPECT_EQ(m_effects.m_filter.GetColor(), 0x00080000u);

    // Drawn at the frame's end only while enabled.
    m_host.Fill(0x00101010);
    m_effects.EndFrame();
    EXPECT_EQ(m_host.Pixels()[0], 0x00101010u);
    m_effects.Command("EnableColorFilter", "", &answer);
    m_effects.EndFrame();
    EXPECT_EQ(m_host.Pixels()[0], 0x00181010u);

    // A display rebuild gives the filter back as the release found it, whatever the
    // scripts set in between (a scene shown again sets its light again), and a second
    // release before the refresh does not take the scripts' colour for the kept one.
    m_effects.ReleaseDisplay(nullptr);
    EXPECT_EQ(m_effects.m_filter.m_surface.m_surface, nullptr);
    m_effects.Command("DisableColorFilter", "", &answer);
    m_effects.Command("SetColorFilter", "R=255 G=255 B=255", &answer);
    m_effects.ReleaseDisplay(nullptr);
    m_effects.Command("EnableColorFilter", "", &answer);
    m_effects.Command("SetColorFilter", "R=64", &answer);
    m_effects.RefreshDisplay();
    EXPECT_EQ(m_effects.m_filter.GetColor(), 0x00080000u);
    EXPECT_TRUE(m_effects.m_filterEnabled);
    EXPECT_NE(m_effects.m_filter.m_surface.m_surface, nullptr);
    m_host.Fill(0x00101010);
    m_effects.EndFrame();
    EXPECT_EQ(m_host.Pixels()[0], 0x00181010u) << "the light laid once, in its own colour";
    // The next rebuild keeps what stands then.
    m_effects.Command("DisableColorFilter", "", &answer);
    m_effects.ReleaseDisplay(nullptr);
    m_effects.Command("EnableColorFilter", "", &answer);
    m_effects.RefreshDisplay();
    EXPECT_FALSE(m_effects.m_filterEnabled);
}

TEST_F(GameEffects, TheFactoryMakesCrossFadesByCodeAndLock)
{
    struct Case {
        int32_t code;
        bool lock;
        int32_t duration; // 0: none
        bool lockAfter;
    };
    const Case cases[] = {
        { 1, false, 700, false },
        { 25, false, 700, false },
        { 1, true, 0, true },
        { 25, true, 0, true },
        { 10, true, 2000, false },
        { 10, false, 2000, false },
        { 0, false, 0, false },
        { 2, false, 0, false },
        { 11, true, 0, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        m_effects.SetTransitionLock(c.lock);
        CTransitionBase* t = m_effects.CreateTransition(c.code);
        if (c.duration) {
            auto* cross = dynamic_cast<CCrossFadeTransition*>(t);
            ASSERT_NE(cross, nullptr);
            EXPECT_EQ(cross->m_duration, c.duration);
            EXPECT_EQ(m_effects.m_transition.get(), t);
        } else {
            EXPECT_EQ(t, nullptr);
        }
        EXPECT_EQ(m_effects.m_transitionLock, c.lockAfter);
    }
    // The long cross-fade started and not yet run stays for a 1 or a 25 asked in its frame
    // (the level switch after the loading screen); once it runs, or never started, they replace it.
    for (int32_t code : { 1, 25 }) {
        SCOPED_TRACE(code);
        m_effects.SetTransitionLock(true);
        CTransitionBase* made = m_effects.CreateTransition(10);
        ASSERT_NE(made, nullptr);
        CTransitionBase* next = m_effects.CreateTransition(code);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(static_cast<CCrossFadeTransition*>(next)->m_duration, 700) << "never started: replaced";
    }
    m_effects.SetTransitionLock(false);
    CTransitionBase* fade = m_effects.CreateTransition(10);
    ASSERT_NE(fade, nullptr);
    fade->Start();
    EXPECT_EQ(m_effects.CreateTransition(1), fade);
    EXPECT_EQ(m_effects.CreateTransition(25), fade);
    fade->Update(100);
    CTransitionBase* shorter = m_effects.CreateTransition(1);
    ASSERT_NE(shorter, nullptr);
    EXPECT_EQ(static_cast<CCrossFadeTransition*>(shorter)->m_duration, 700) << "it ran: replaced";
    shorter->Start();
    CTransitionBase* again = m_effects.CreateTransition(25);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(static_cast<CCrossFadeTransition*>(again)->m_done) << "a fresh one, not started: only the long one stays";

    // The transition kept follows the display.
    ASSERT_NE(m_effects.CreateTransition(10), nullptr);
    auto* cross = static_cast<CCrossFadeTransition*>(m_effects.m_transition.get());
    m_effects.ReleaseDisplay(cross);
    EXPECT_EQ(cross->m_saved.m_surface, nullptr);
    m_effects.RefreshDisplay();
    EXPECT_NE(cross->m_saved.m_surface, nullptr);
}

// A display rebuild in the middle of a cross-fade: the one the core runs keeps its
// pictures, for it goes on between them; the one the core has let go (a code
// that makes no transition came after it), which the effects still hold, keeps
// nothing and comes back black.
TEST_F(GameEffects, ARebuildKeepsOnlyThePicturesOfTheTransitionTheCoreRuns)
{
    if (!kit::AllocationLimit::Watched())
        GTEST_SKIP() << "the heap is not watched in this build";
    kit::EffectsHost host(64, 48, PFID_X8R8G8B8);
    const size_t picture = size_t(64) * 48 * 4;
    for (bool run : { true, false }) {
        SCOPED_TRACE(run ? "run by the core" : "let go");
        auto* cross = dynamic_cast<CCrossFadeTransition*>(m_effects.CreateTransition(10));
        ASSERT_NE(cross, nullptr);
        host.Fill(0x00FF8000);
        cross->Start();
        host.Fill(0x00000040);
        cross->Update(0);
        EXPECT_FALSE(cross->Draw());
        size_t held = 0;
        {
            kit::AllocationLimit watch(SIZE_MAX, "a rebuild's release");
            m_effects.ReleaseDisplay(run ? cross : nullptr);
            held = watch.Peak();
        }
        if (run)
            EXPECT_GE(held, picture) << "its pictures kept";
        else
            EXPECT_LT(held, picture / 2);
        m_effects.RefreshDisplay();
        CPixelBufferLock lock(&cross->m_saved, PB_LOCK_READ);
        EXPECT_EQ(*reinterpret_cast<const uint32_t*>(cross->m_saved.PixelAt(32, 24)) & 0xFFFFFF,
            run ? 0x00FF8000u : 0u);
    }
}

} // namespace
