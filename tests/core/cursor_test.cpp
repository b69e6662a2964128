// The cursor table: loading slots, the selection and its lock by the dragged
// object, refused slots, the frame's drawing kept inside the screen.
#include "core_fixture.h"
#include "core/Scene.h"
#include "kit/current_scene.h"
#include "platform/Input.h"

using namespace coretest;

namespace {

class CursorFixture : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        Config("");
        m_core = NewCore();
        ASSERT_TRUE(CreateCore(m_core));
        ASSERT_TRUE(m_core->Cursor(8, "spr\\C_Arrow.SPR"));
        ASSERT_TRUE(m_core->Cursor(9, "spr\\C_Hand.SPR"));
    }
    void TearDown() override
    {
        g_CursorX = g_CursorY = 0;
        CoreFixture::TearDown();
    }
    FakeSprites::State& StateOf(int32_t slot) { return m_sprites.m_states[m_core->GetCursorSprite(slot)]; }
    CCore* m_core = nullptr;
};

TEST_F(CursorFixture, SlotsLoadOnceAndRefuseBadNumbers)
{
    EXPECT_EQ(m_sprites.m_values, (std::vector<int32_t> { 66, 0, 0, 640, 480, 1 }));
    EXPECT_EQ(m_core->GetCursor(), 8u);
    // A file used for two slots is one item.
    int created = m_sprites.m_created;
    ASSERT_TRUE(m_core->Cursor(3, "spr\\C_Hand.SPR"));
    EXPECT_EQ(m_sprites.m_created, created);
    EXPECT_EQ(m_core->GetCursorSprite(3), m_core->GetCursorSprite(9));
    EXPECT_EQ(m_core->GetCursorFile(3), "spr\\C_Hand.SPR");
    // A file that does not load leaves the slot as it was.
    m_sprites.m_missing = "spr\\Gone.SPR";
    EXPECT_FALSE(m_core->Cursor(3, "spr\\Gone.SPR"));
    EXPECT_EQ(m_core->GetCursorFile(3), "spr\\C_Hand.SPR");
    for (int32_t slot : { 16, -1 }) {
        EXPECT_FALSE(m_core->Cursor(slot, "spr\\C_Arrow.SPR")) << slot;
        EXPECT_FALSE(m_core->SetCursor(slot)) << slot;
    }
    EXPECT_EQ(m_core->GetCursor(), 8u);
    std::string log = ReadLog();
    size_t first = log.find("Erreur( CCore \\ Cursor ) : Erreur handle curseur invalide !\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.find("Erreur( CCore \\ Cursor ) : Erreur handle curseur invalide !\n", first + 1),
        std::string::npos);
    // Only the exit-zoom cursor plays once.
    EXPECT_TRUE(StateOf(8).loop);
    ASSERT_TRUE(m_core->Cursor(4, "spr\\C_ExitZoom.SPR"));
    EXPECT_FALSE(StateOf(4).loop);
}

TEST_F(CursorFixture, SelectionAndTheDraggedObjectsLock)
{
    EXPECT_FALSE(m_core->SetCursor(8)) << "already selected";
    EXPECT_FALSE(m_core->SetCursor(2)) << "empty slot";
    EXPECT_EQ(m_core->GetCursor(), 8u);
    EXPECT_TRUE(m_core->SetCursor(9));
    FakeItem object("object");
    m_core->SetObjectCursor(&object);
    EXPECT_EQ(m_core->GetCursor(), 15u);
    EXPECT_EQ(m_core->GetCurCursor(), &object);
    EXPECT_FALSE(m_core->SetCursor(8));
    m_core->ReleaseCursor();
    EXPECT_TRUE(m_core->SetCursor(8));
    m_core->SetObjectCursor(nullptr);
    EXPECT_EQ(m_core->GetCursor(), 8u);
    // The menu's cursor is drawn while it is in use.
    ASSERT_TRUE(m_core->Cursor(14, "spr\\C_Menu.SPR"));
    m_core->SetMenuCursorInUse(true);
    EXPECT_EQ(m_core->GetCurCursor(), m_core->GetCursorSprite(14));
    m_core->SetMenuCursorInUse(false);
    // A destroyed sprite leaves no slot pointing at it.
    EXPECT_TRUE(m_core->DestroyItemByName("spr\\C_Hand.SPR"));
    EXPECT_EQ(m_core->GetCursorSprite(9), nullptr);
    EXPECT_FALSE(m_core->SetCursor(9));
}

TEST_F(CursorFixture, DrawnInsideTheScreenAndRestartedOnChange)
{
    struct Case {
        int32_t x, y;
        float fx, fy; // where the sprite is drawn, as fractions of 640 x 480
    };
    const Case cases[] = {
        { 320, 240, 0.5f, 0.5f },
        { 0, 0, 16.0f / 640, 16.0f / 480 },
        { 639, 479, 624.0f / 640, 464.0f / 480 },
        { 630, 5, 624.0f / 640, 16.0f / 480 },
        { 3, 470, 16.0f / 640, 464.0f / 480 },
    };
    for (const Case& c : cases) {
        g_CursorX = c.x;
        g_CursorY = c.y;
        m_core->UpdateCursor();
        EXPECT_NEAR(StateOf(8).fx, c.fx, 1e-5) << c.x << "," << c.y;
        EXPECT_NEAR(StateOf(8).fy, c.fy, 1e-5) << c.x << "," << c.y;
    }
    EXPECT_EQ(StateOf(8).draws, 5);
    // Hidden: nothing drawn, the selection kept.
    m_core->ShowCursor(false);
    m_core->UpdateCursor();
    EXPECT_EQ(StateOf(8).draws, 5);
    EXPECT_EQ(m_core->GetCursor(), 8u);
    m_core->ShowCursor(true);
    // A newly selected cursor starts again from its first frame.
    StateOf(9).frame = 2;
    ASSERT_TRUE(m_core->SetCursor(9));
    m_core->UpdateCursor();
    EXPECT_EQ(StateOf(9).frame, 0u);
    EXPECT_TRUE(StateOf(9).animated);
    StateOf(9).frame = 3;
    m_core->UpdateCursor();
    EXPECT_EQ(StateOf(9).frame, 3u) << "the same cursor runs on";
    m_core->SetCursorChosen();
    m_core->UpdateCursor();
    EXPECT_FALSE(m_core->IsCursorChosen());
}

struct MouseLookCase {
    const char* centerMouse; // bCenterMouse
    bool centerView; // the scripts' CenterView
    int scene; // 0 none, 1 current and active, 2 current, not active
    int mouseLook; // -1: left alone
};

TEST_F(CoreFixture, TheCursorPhaseSwitchesThePanoramasMouseLook)
{
    const MouseLookCase cases[] = {
        { "1", true, 1, 1 },
        { "1", false, 1, 0 },
        { "0", true, 1, 0 },
        { "1", true, 2, 0 },
        { "1", true, 0, -1 },
    };
    for (const MouseLookCase& c : cases) {
        SCOPED_TRACE(std::string(c.centerMouse) + (c.centerView ? " on " : " off ") + std::to_string(c.scene));
        Config(std::string("bCenterMouse=") + c.centerMouse);
        CCore* core = NewCore();
        ASSERT_TRUE(CreateCore(core));
        m_panorama.m_mouseLook = -1;
        if (c.scene) {
            CScene* scene = kit::EnterScene(core, new CScene);
            ASSERT_TRUE(scene->IsActivated());
            if (c.scene == 2)
                scene->UnActivate();
        }
        core->SetCenterView(c.centerView);
        core->UpdateCursor();
        EXPECT_EQ(m_panorama.m_mouseLook, c.mouseLook);
        CCore::SetInstance(nullptr);
        Clean();
    }
}

} // namespace
