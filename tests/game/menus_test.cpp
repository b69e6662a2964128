// The menus: the module and its interface, the opening (slide and fade) under a
// processor clock set through the test's time source, the menu kinds and their
// role widgets, the volume bar, the clicks, the pictures kept across a display
// rebuild, and the command language.
#include "game/screen_fixture.h"

#include "game/screens/MenuInterface.h"
#include "game/screens/Menus.h"
#include "game/shell/GameCore.h"
#include "game/shell/ModuleFactory.h"
#include "gfx2d/Sprite.h"
#include "kit/effects_host.h"
#include "kit/jpeg_writer.h"
#include "kit/lua_text.h"
#include "kit/recording_device.h"
#include "os/mixerstandin.h"
#include "platform/Clock.h"
#include "script/lua4/Lua4.h"
#include "ui/JpegItem.h"
#include "ui/LstBoxItem.h"
#include "ui/TxtItem.h"
#include "ui/WidgetTrees.h"

#include <fstream>
#include <functional>
#include <sstream>

using namespace uitest;

namespace {

// A Lua text literal.
std::string Quoted(const std::string& text)
{
    return kit::LuaQuoted(text);
}

// One command of a menu script.
std::string Command(const std::string& name, const std::string& argument)
{
    return "  SendCommandInterface(" + Quoted(name) + ", " + Quoted(argument) + ")\n";
}

// A panel menu of the kind: the sliding sprite 0.6 high, the panel picture
// (64 x 48 pixels), a title text in the panel.
std::string PanelMenu(int kind, bool panel = true, bool picture = true)
{
    std::string s = Command("SetMenu", std::to_string(kind));
    if (panel)
        s += Command("AddSprite", "Panneau Spr\\Panneau.spr 0 0 0 640 480 0 -1");
    if (picture)
        s += Command("AddImage", "Fondosiris Jpg\\Panel.jpg 400 0");
    s += Command("AddText", "Titre 20 0 10 20 255 255 255 HA_CENTER VA_TOP 0");
    return s;
}

class MenusTest : public screentest::ScreenFixture<CMenus> {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        mixerstandin::Reset();
        mixerstandin::Devices().push_back(mixerstandin::ThreeLines(0x8000));
    }
    void TearDown() override
    {
        m_module.reset();
        mixerstandin::Reset();
        ScreenFixture::TearDown();
    }

    // The core on a processor of `mhz` (0: no time-stamp counter), the menus' files and
    // the first player's profile, current.
    void Begin(uint32_t mhz = 0)
    {
        if (mhz) {
            m_time.m_ticking = true;
            m_time.m_hasTsc = true;
            m_time.m_tscPerMs = uint64_t(mhz) * 1000;
            OsSetTimeSource(&m_time); // a clock of its own, measured on this counter
            ASSERT_EQ(GetCPUSpeedMHz(), mhz);
        }
        auto frame = [](int w, int h, uint32_t colour) {
            return kit::SprFile(0x80, { kit::RawFrame(kit::SpriteImage(w, h, 2, colour), {}) });
        };
        WriteData("Spr/Panneau.spr", frame(8, 288, kit::Rgb555(31, 0, 0)));
        WriteData("Spr/Bar.spr", frame(500, 8, kit::Rgb555(0, 31, 0)));
        WriteData("Spr/List.spr", frame(200, 240, kit::Rgb555(0, 0, 31)));
        WriteData("Spr/Button.spr", ThreeFrames());
        for (const char* name : { "I_Save_fleche_h_slider", "I_Save_fleche_b_slider", "I_Save_rond_slider" })
            WriteData(std::string("Spr/") + name + ".SPR", OneFrame());
        const std::vector<uint8_t> picture = KitPicture(64, 48, 5);
        WriteData("Jpg/Panel.jpg", KitEncodeJpeg(picture.data(), 64, 48, 3));
        WriteData("Jpg/Back.jpg", KitEncodeJpeg(picture.data(), 32, 24, 3));
        Start();
        lua_register(m_core->GetScriptManager()->GetLuaState(), "SendCommandInterface", screentest::LuaSendCommandInterface);
        Game()->CreateProfile("Profile1");
        Game()->SetProfileVar("Profile1", "nVolume", "50");
        Game()->SetProfile("Profile1");
    }
    // The menus started as the core starts the module, the module script sending `commands`.
    CMenuInterface* Open(const std::string& commands, bool interfaceScript = true)
    {
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/Menus.scp")
            << "MENUS = {}\nfunction MENUS.Initialize()\n" << commands << "end\nfunction MENUS.UnInitialize() end\n";
        const std::string screen = m_folder.Path() + "/Datas/CMN/CMN/Scp/MenusInterface.scp";
        if (interfaceScript)
            std::ofstream(screen) << "MENUSINTERFACE = {}\nclics = ''\n"
                                     "function MENUSINTERFACE.Initialize() end\n"
                                     "function MENUSINTERFACE.UnInitialize() end\n"
                                     "function MENUSINTERFACE.ActionNotify(s, a, d, v)\n"
                                     "  clics = clics .. s .. ':' .. a .. ';'\n  return 1\nend\n";
        else
            std::remove(screen.c_str());
        CMenus* module = StartModule("menus");
        return module ? module->GetInterface() : nullptr;
    }
    // One frame of the menu: its update, then its drawing.
    void Frame(CMenuInterface* menu)
    {
        m_now += 16;
        menu->Update(m_now);
        menu->Draw();
    }
    // A panel menu (kind 6) or a list menu (kind 4) holding `widget`, then the button
    // "Dessous" centred where `widget` stands, opened and past its fade.
    CMenuInterface* OpenOverButton(bool panel, const std::string& widget)
    {
        m_module.reset();
        const std::string kind = panel
            ? PanelMenu(6)
            : Command("SetMenu", "4") + Command("AddList", "Liste Spr\\List.spr 0 70 0 290 500");
        CMenuInterface* menu
            = Open(kind + widget + Command("AddBouton", "Dessous Spr\\Button.spr -1 500 700 2 20 640 480 10 -1"));
        g_CursorX = g_CursorY = 0;
        if (menu)
            UntilReady(menu);
        return menu;
    }
    // A press and a release of the real mouse at (x, y) of the screen, a frame each;
    // what the menu's script heard of it.
    std::string Click(CMenuInterface* menu, float x, float y)
    {
        m_core->GetScriptManager()->DispatchActionNotify();
        const std::string before = ScriptText("clics");
        g_CursorX = int32_t(x * float(m_core->GetDisplayWidth()));
        g_CursorY = int32_t(y * float(m_core->GetDisplayHeight()));
        for (uint32_t buttons : { 0u, 1u, 0u }) {
            g_MouseButtons = buttons;
            m_core->LatchMouseButtons();
            Frame(menu);
        }
        m_core->GetScriptManager()->DispatchActionNotify();
        return ScriptText("clics").substr(before.size());
    }
    // Frames until the fade is over (at most `limit`); how many ran.
    int UntilReady(CMenuInterface* menu, int limit = 200)
    {
        int n = 0;
        while (!menu->IsReady() && n < limit) {
            Frame(menu);
            ++n;
        }
        return n;
    }
    std::string Profile(const char* key)
    {
        std::string value;
        Game()->GetProfileVar("Profile1", key, value);
        return value;
    }
    static CTxtItem* Text(CWidget* widget) { return widget ? dynamic_cast<CTxtItem*>(widget->GetItem()) : nullptr; }

    uint32_t m_now = 5000;
};

// ---- opening ----------------------------------------------------------------------------------

TEST_F(MenusTest, ThePanelSlidesInAtTheProcessorsPaceThenFadesIn)
{
    const struct {
        uint32_t mhz;
        int updates;
    } cases[] = { { 1000, 10 }, { 2000, 20 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mhz);
        Begin(c.mhz);
        CMenuInterface* menu = Open(PanelMenu(1));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(m_core->GetCurInterface(), menu);
        EXPECT_EQ(menu->GetMenuKind(), 1);
        EXPECT_FALSE(m_core->IsCursorVisible());
        EXPECT_FLOAT_EQ(menu->GetSlidePosition(), -0.6f);
        for (int i = 1; i < c.updates; ++i)
            Frame(menu);
        EXPECT_FALSE(menu->IsOpeningDone());
        EXPECT_FLOAT_EQ(menu->GetStep(), 60.0f / float(c.mhz));
        Frame(menu);
        EXPECT_TRUE(menu->IsOpeningDone());
        EXPECT_EQ(menu->FindMenuWidget("Panneau")->GetY(), 0.0f);
        // The fade: the texts draw into the panel picture until it is over.
        auto* title = dynamic_cast<CMenuWidget*>(menu->FindMenuWidget("Titre"));
        ASSERT_NE(title, nullptr);
        EXPECT_TRUE(title->IsPanelMode());
        EXPECT_EQ(Text(title)->GetTarget(), &menu->GetPanelSurface());
        EXPECT_FALSE(m_core->IsCursorVisible());
        UntilReady(menu);
        EXPECT_TRUE(menu->IsReady());
        EXPECT_TRUE(m_core->IsCursorVisible());
        EXPECT_FALSE(title->IsPanelMode());
        EXPECT_EQ(Text(title)->GetTarget(), m_core->GetBackBuffer());
        EXPECT_TRUE(menu->FindMenuWidget("Fondosiris")->IsActive());
        EXPECT_FALSE(menu->FindMenuWidget("Panneau")->IsActive());
        m_module.reset();
        TearDown();
        SetUp();
    }
}

TEST_F(MenusTest, ASaveListActivatesItsButtonsOnceTheListArrived)
{
    Begin(1000);
    CMenuInterface* menu = Open(Command("SetMenu", "4") + Command("AddList", "Liste Spr\\List.spr 0 70 0 290 500")
        + Command("AddSprite", "Bsave Spr\\Button.spr 0 800 800 640 480 1 -1")
        + Command("AddText", "Tsave 20 0 800 900 255 255 255 HA_LEFT VA_TOP 1"));
    ASSERT_NE(menu, nullptr);
    CWidget* list = menu->FindMenuWidget("Liste");
    ASSERT_NE(list, nullptr);
    // The list takes the size of its background picture (240 of 600) and slides from above.
    EXPECT_FLOAT_EQ(menu->GetSlidePosition(), -0.4f);
    EXPECT_STREQ(menu->SendCommand("IsMenuReady", ""), "0");
    int updates = 0;
    while (!menu->IsOpeningDone() && updates < 100) {
        EXPECT_FALSE(menu->FindMenuWidget("Bsave")->IsActive());
        EXPECT_STREQ(menu->SendCommand("ismenuready", "x"), "0");
        Frame(menu);
        ++updates;
    }
    EXPECT_EQ(updates, 7); // 0.4 / 0.06, the last step past the end
    EXPECT_STREQ(menu->SendCommand("IsMenuReady", ""), "1");
    EXPECT_TRUE(menu->FindMenuWidget("Bsave")->IsActive());
    EXPECT_TRUE(menu->FindMenuWidget("Tsave")->IsActive());
    EXPECT_TRUE(m_core->IsCursorVisible());
    EXPECT_FLOAT_EQ(list->GetX(), 0.07f);
    EXPECT_EQ(list->GetY(), 0.0f);
    // The core keeps the list and destroys it when the menu closes.
    CItem* box = list->GetItem();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(m_core->FindItem("LST_Liste"), box);
    m_module.reset();
    EXPECT_EQ(m_core->FindItem("LST_Liste"), nullptr);
}

TEST_F(MenusTest, AMenuWithoutItsRoleWidgetsOpensAtOnceAndSaysWhich)
{
    const struct {
        std::string commands;
        const char* missing;
    } cases[] = {
        { PanelMenu(2, false, true), "Panneau" },
        { PanelMenu(2, true, false), "Fondosiris" },
        { Command("SetMenu", "5"), "Liste" },
        { Command("SetMenu", "9"), "type 9" },
    };
    Begin();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        m_module.reset();
        const size_t logged = Log().size();
        CMenuInterface* menu = Open(c.commands);
        ASSERT_NE(menu, nullptr);
        EXPECT_FALSE(m_core->IsCursorVisible());
        Frame(menu);
        EXPECT_TRUE(menu->IsReady());
        EXPECT_TRUE(m_core->IsCursorVisible());
        const std::string lines = Log().substr(logged);
        EXPECT_NE(lines.find(c.missing), std::string::npos) << lines;
    }
    // No time-stamp counter: the speed counts as 1000 MHz, with a line.
    EXPECT_NE(Log().find("1000 MHz"), std::string::npos);
}

TEST_F(MenusTest, AFailedInterfaceEndsTheModuleWithALine)
{
    Begin();
    CInterface* before = m_core->GetCurInterface();
    EXPECT_EQ(Open(PanelMenu(1), false), nullptr);
    EXPECT_EQ(m_core->GetCurInterface(), before);
    EXPECT_NE(Log().find("CMenus \\ Start"), std::string::npos);
    EXPECT_TRUE(m_core->IsCursorVisible());
}

// ---- the fade's blend -------------------------------------------------------------------------

TEST(MenuPanelStep, BlendsTheCaptureIntoThePanelAtHalfAndSkipsZeros)
{
    const struct {
        uint32_t format;
        uint32_t panel, capture, blended; // the blend is exact for these
    } cases[] = {
        { PFID_X8R8G8B8, 0x00C86428, 0x00643214, 0x00964B1E },
        { PFID_R5G6B5, (20u << 11) | (40u << 5) | 4u, (10u << 11) | (20u << 5) | 2u, (15u << 11) | (30u << 5) | 3u },
        { PFID_R5G5B5, (20u << 10) | (10u << 5) | 4u, (10u << 10) | (6u << 5) | 2u, (15u << 10) | (8u << 5) | 3u },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        kit::RecordingDevice device;
        constexpr uint32_t W = 7, H = 3;
        kit::EffectsHost host(W, H, c.format);
        const CPixelFormat format = PixelFormatFromId(c.format);
        CDirectDrawSurface panel, capture;
        panel.Initialize(4, 2, format, DDS_SYSTEMMEMORY);
        capture.Initialize(4, 2, format, DDS_SYSTEMMEMORY);
        auto put = [](CDirectDrawSurface& s, uint32_t x, uint32_t y, uint32_t v) {
            CPixelBufferLock lock(&s, PB_LOCK_WRITE);
            uint8_t* row = s.Row(y);
            if (s.m_format.bpp == 32)
                reinterpret_cast<uint32_t*>(row)[x] = v;
            else
                reinterpret_cast<uint16_t*>(row)[x] = uint16_t(v);
        };
        auto get = [](CDirectDrawSurface& s, uint32_t x, uint32_t y) {
            CPixelBufferLock lock(&s, PB_LOCK_READ);
            const uint8_t* row = s.Row(y);
            return s.m_format.bpp == 32 ? reinterpret_cast<const uint32_t*>(row)[x]
                                        : uint32_t(reinterpret_cast<const uint16_t*>(row)[x]);
        };
        host.Fill(c.capture);
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 4; ++x) {
                put(panel, x, y, c.panel);
                put(capture, x, y, c.panel); // what a skipped pixel keeps
            }
        // Back pixel (2 + x, 1 + y) stands under panel pixel (x, y); one of them is 0.
        put(host.back, 3, 1, 0);
        MenuPanelStep(host.back, CScreenRect(2, 1, 5, 2), capture, panel, 0.5f, true);
        EXPECT_EQ(get(capture, 0, 0), c.capture);
        EXPECT_EQ(get(capture, 1, 0), c.panel); // the 0 was not taken
        EXPECT_EQ(get(panel, 0, 0), c.blended);
        EXPECT_EQ(get(panel, 1, 0), c.panel);
        EXPECT_EQ(get(host.back, 2, 1), c.blended);
        EXPECT_EQ(get(host.back, 3, 1), c.panel);
        EXPECT_EQ(get(host.back, 5, 2), c.blended);
        EXPECT_EQ(get(host.back, 5, 0), c.capture); // outside the rectangle
        EXPECT_EQ(get(host.back, 6, 1), c.capture);
        // A panel pixel that blends to 0 leaves the screen as it is.
        put(panel, 3, 1, 0);
        put(capture, 3, 1, 0);
        MenuPanelStep(host.back, CScreenRect(2, 1, 5, 2), capture, panel, 0.5f, false);
        EXPECT_EQ(get(panel, 3, 1), 0u);
        EXPECT_EQ(get(host.back, 5, 2), c.blended);
        // Outside 0 to 1 nothing is blended or drawn.
        put(panel, 0, 0, c.panel);
        MenuPanelStep(host.back, CScreenRect(2, 1, 5, 2), capture, panel, -0.1f, false);
        EXPECT_EQ(get(panel, 0, 0), c.panel);
        panel.Release();
        capture.Release();
    }
}

// ---- the volume -------------------------------------------------------------------------------

TEST_F(MenusTest, TheVolumeBarDragsTheWaveOutVolumeAndTheMenuKeepsIt)
{
    Begin(1000);
    CInterface* before = m_core->GetCurInterface();
    Calls().clear();
    CMenuInterface* menu = Open(PanelMenu(3) + Command("AddSprite", "Volume Spr\\Bar.spr 0 100 500 640 480 1 -1")
        + Command("AddSprite", "Volume100 Spr\\Bar.spr 0 100 500 640 480 0 -1")
        + Command("AddSprite", "Volume50 Spr\\Bar.spr 0 100 550 640 480 0 -1"));
    ASSERT_NE(menu, nullptr);
    // Outside the game the ambience and the 3D effects are silent while the menu is open.
    EXPECT_TRUE(HasCall("core.Ambient 0"));
    EXPECT_TRUE(HasCall("core.Sfx3d 0"));
    EXPECT_FLOAT_EQ(menu->GetVolume(), 0.5f);
    CWidget* bar = menu->FindMenuWidget("Volume100");
    auto* sprite = dynamic_cast<CSprItem*>(bar->GetItem());
    ASSERT_NE(sprite, nullptr);
    // 500 pixels of 640 from x 0.1: half of it ends at 64 + 250.
    EXPECT_EQ(sprite->GetSprite()->GetClipRight(), 314);
    UntilReady(menu);
    EXPECT_TRUE(bar->IsActive());
    EXPECT_TRUE(menu->FindMenuWidget("Volume50")->IsActive());

    CWidget* handle = menu->FindMenuWidget("Volume");
    menu->OnItemEvent(handle, INTERFACE_EVENT_PRESS, 1);
    EXPECT_TRUE(menu->IsDraggingVolume());
    const struct {
        int32_t x;
        float volume;
        DWORD mixer;
    } moves[] = { { 10, 0.0f, 0 }, { 630, 1.0f, 0xFFFF }, { 277, 0.426f, 0 } };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.x);
        g_CursorX = m.x;
        Frame(menu);
        EXPECT_NEAR(menu->GetVolume(), m.volume, 1e-4f);
        EXPECT_EQ(sprite->GetSprite()->GetClipRight(), m.x);
        if (m.mixer) {
            EXPECT_EQ(*mixerstandin::Volume(0, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT), m.mixer);
        }
    }
    EXPECT_EQ(*mixerstandin::Volume(0, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT) / 655, 42u);
    menu->OnItemEvent(handle, INTERFACE_EVENT_RELEASE, 1);
    EXPECT_FALSE(menu->IsDraggingVolume());
    Calls().clear();
    m_module->Close();
    EXPECT_EQ(Profile("nVolume"), "43");
    EXPECT_EQ(m_core->GetCurInterface(), before);
    EXPECT_TRUE(HasCall("core.Ambient 100"));
    EXPECT_TRUE(HasCall("core.Sfx3d 100"));
}

TEST_F(MenusTest, InTheGameTheAmbienceGoesOnAndABarWithoutWidthLeavesTheVolume)
{
    WriteData("Spr/Empty.spr", kit::SprFile(0x80, { kit::RawFrame(kit::SpriteImage(0, 8, 2, 0), {}) }));
    Begin(1000);
    ASSERT_EQ(lua_dostring(m_core->GetScriptManager()->GetLuaState(), "bInGame = 1"), 0);
    Calls().clear();
    CMenuInterface* menu = Open(PanelMenu(3) + Command("AddSprite", "Volume Spr\\Bar.spr 0 100 500 640 480 1 -1")
        + Command("AddSprite", "Volume100 Spr\\Empty.spr 0 100 500 640 480 0 -1"));
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(HasCall("core.Ambient 0"));
    UntilReady(menu);
    menu->OnItemEvent(menu->FindMenuWidget("Volume"), INTERFACE_EVENT_PRESS, 1);
    g_CursorX = 600;
    Frame(menu);
    EXPECT_FLOAT_EQ(menu->GetVolume(), 0.5f);
    m_module.reset();
    EXPECT_FALSE(HasCall("core.Ambient 100"));
    EXPECT_EQ(Profile("nVolume"), "50");
}

// ---- the mouse --------------------------------------------------------------------------------

TEST_F(MenusTest, OnceReadyAReleasePostsClicWithTheWidgetsName)
{
    Begin(1000);
    CMenuInterface* menu
        = Open(PanelMenu(1) + Command("AddSprite", "Quitter Spr\\Button.spr 0 300 700 640 480 1 -1"));
    ASSERT_NE(menu, nullptr);
    CWidget* quit = menu->FindMenuWidget("Quitter");
    // Not yet ready: the sprite under the mouse is remembered, nothing is told.
    menu->OnItemEvent(quit, INTERFACE_EVENT_ENTER, 0);
    menu->OnItemEvent(quit, INTERFACE_EVENT_RELEASE, 1);
    EXPECT_EQ(menu->GetHoveredSprite(), quit);
    m_core->GetScriptManager()->DispatchActionNotify();
    EXPECT_EQ(ScriptText("clics"), "");
    EXPECT_FALSE(quit->IsActive());
    UntilReady(menu);
    EXPECT_TRUE(quit->IsActive()); // the sprite under the mouse shows
    menu->OnItemEvent(quit, INTERFACE_EVENT_PRESS, 1);
    EXPECT_EQ(dynamic_cast<CSprItem*>(quit->GetItem())->GetFrame(), 1);
    menu->OnItemEvent(quit, INTERFACE_EVENT_RELEASE, 1);
    EXPECT_EQ(dynamic_cast<CSprItem*>(quit->GetItem())->GetFrame(), 0);
    EXPECT_FALSE(quit->IsActive()); // kinds 1 and 2
    // Inactive, its plain face stands in the panel: the mouse still finds it there.
    int found = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            found += menu->GetMenuContainer()->HitTest((float(x) + 0.5f) / 80, (float(y) + 0.5f) / 60) == quit;
    EXPECT_GT(found, 0);
    menu->OnItemEvent(menu->GetMenuContainer(), INTERFACE_EVENT_RELEASE, 1);
    m_core->GetScriptManager()->DispatchActionNotify();
    EXPECT_EQ(ScriptText("clics"), "Quitter:Clic;");
}

// A widget is found where the menu draws it, and nowhere else: a press and a
// release there reach it, else the button drawn under it. A panel menu draws the
// plain face of its inactive widgets in the panel; a list menu draws only its
// active ones; no menu draws a widget without an item.
TEST_F(MenusTest, AClickReachesTheWidgetTheMenuDrawsThereElseTheOneUnderIt)
{
    const struct {
        bool panel, active, item;
        const char* heard;
    } cases[] = {
        { true, true, true, "Bouton:Clic;" },
        { true, false, true, "Bouton:Clic;" },
        { true, true, false, "Dessous:Clic;" },
        { true, false, false, "Dessous:Clic;" },
        { false, true, true, "Bouton:Clic;" },
        { false, false, true, "Dessous:Clic;" },
        { false, true, false, "Dessous:Clic;" },
        { false, false, false, "Dessous:Clic;" },
    };
    Begin(1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.panel ? "panel" : "list") + (c.active ? ", active" : ", inactive")
            + (c.item ? ", item" : ", no item"));
        // The widget is listed before the button under it: listed first, it is tested first.
        CMenuInterface* menu
            = OpenOverButton(c.panel, Command("AddSprite", "Bouton Spr\\Button.spr 0 500 700 640 480 1 -1"));
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(menu->IsReady());
        CWidget* widget = menu->FindMenuWidget("Bouton");
        ASSERT_NE(widget, nullptr);
        const float x = widget->GetX() + widget->GetWidth() * 0.5f, y = widget->GetY() + widget->GetHeight() * 0.5f;
        widget->SetActive(c.active);
        if (!c.item)
            delete widget->TakeItem();
        EXPECT_EQ(Click(menu, x, y), c.heard);
    }
}

// A text whose words are blank draws nothing: a press there goes to the button drawn
// under it, in a list menu and in a panel menu, and to the text again once it has words.
TEST_F(MenusTest, AClickOverABlankTextReachesTheButtonUnderIt)
{
    std::vector<uint8_t> table = KitWriteStringTable({ { 21, "", "Essai", 0 } });
    std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Txt/strings.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
    Begin(1000);
    for (bool panel : { false, true }) {
        SCOPED_TRACE(panel ? "panel" : "list");
        CMenuInterface* menu = OpenOverButton(panel, Command("AddText", "Mot 21 0 500 700 255 255 255 HA_LEFT VA_TOP 1"));
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(menu->IsReady());
        CWidget* widget = menu->FindMenuWidget("Mot");
        CWidget* under = menu->FindMenuWidget("Dessous");
        ASSERT_TRUE(widget && under);
        // A list menu makes its text active itself, as the save list's line.
        widget->SetActive(true);
        // A point of both: just past the button's centre, in the text's first row.
        const float x = std::max(widget->GetX(), under->GetX() + under->GetWidth() * 0.5f) + 0.003f;
        const float y = std::max(widget->GetY(), under->GetY() + under->GetHeight() * 0.5f) + 0.003f;
        ASSERT_LT(x, std::min(widget->GetX() + widget->GetWidth(), under->GetX() + under->GetWidth()));
        ASSERT_LT(y, std::min(widget->GetY() + widget->GetHeight(), under->GetY() + under->GetHeight()));
        for (const auto& [words, heard] : { std::pair { "Mot 21", "Mot:Clic;" }, { "Mot 0", "Dessous:Clic;" },
                 { "Mot 21", "Mot:Clic;" } }) {
            SCOPED_TRACE(words);
            menu->SendCommand("ChgText", words);
            EXPECT_EQ(Click(menu, x, y), heard);
        }
    }
}

// ---- a display rebuild ------------------------------------------------------------------------

TEST_F(MenusTest, ARebuildDuringTheFadeKeepsThePicturesAndTheFade)
{
    Begin(1000);
    CMenuInterface* menu = Open(PanelMenu(1));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->AreSurfacesReady());
    EXPECT_EQ(menu->GetPanelWidth(), 64);
    EXPECT_EQ(menu->GetPanelHeight(), 48);
    while (!menu->IsOpeningDone())
        Frame(menu);
    Frame(menu);
    const float fade = menu->GetFade();
    EXPECT_GT(fade, 0.0f);
    auto pixels = [](CDirectDrawSurface& surface) {
        CPixelBufferLock lock(&surface, PB_LOCK_READ);
        std::string bytes;
        for (uint32_t y = 0; surface.m_data && y < surface.m_height; ++y)
            bytes.append(reinterpret_cast<const char*>(surface.Row(y)), surface.m_width * surface.BytesPerPixel());
        return bytes;
    };
    const std::string panel = pixels(menu->GetPanelSurface());
    ASSERT_FALSE(panel.empty());
    // The panel's pictures are the menu's, in memory: the display of the same format
    // finds them as they were.
    menu->Release();
    EXPECT_TRUE(menu->AreSurfacesReady());
    menu->Refresh();
    EXPECT_TRUE(menu->AreSurfacesReady());
    EXPECT_EQ(pixels(menu->GetPanelSurface()), panel);
    EXPECT_EQ(menu->GetPanelSurface().m_width, 64u);
    EXPECT_EQ(menu->GetCaptureSurface().m_height, 48u);
    EXPECT_EQ(menu->GetFade(), fade);
    Frame(menu);
    EXPECT_GT(menu->GetFade(), fade);
    EXPECT_GE(UntilReady(menu), 1);
    EXPECT_TRUE(menu->IsReady());
}

// ---- the commands -----------------------------------------------------------------------------

TEST_F(MenusTest, TheCommandsMakeTheirWidgetsByTheirTokens)
{
    Begin();
    struct SCase {
        const char* what;
        const char* command;
        std::string argument;
        std::function<void(CMenuInterface*)> check;
    };
    const std::string button = "Spr\\Button.spr 20 100 200 1 10 640 480 5";
    const SCase cases[] = {
        { "a button of 11 tokens", "AddBouton", "B " + button + " 21",
            [](CMenuInterface* m) {
                CWidget* w = m->FindMenuWidget("B");
                ASSERT_NE(w, nullptr);
                EXPECT_EQ(w->GetItem()->GetName(), "BT_B");
                EXPECT_TRUE(w->IsActive() && w->IsVisible());
                EXPECT_FLOAT_EQ(w->GetX(), 0.1f);
                EXPECT_FLOAT_EQ(w->GetY(), 0.2f);
                EXPECT_EQ(w->GetHintText(), "Essai");
            } },
        { "10 tokens", "AddBouton", "B " + button,
            [](CMenuInterface* m) { EXPECT_EQ(m->FindMenuWidget("B"), nullptr); } },
        { "12 tokens", "AddBouton", "B " + button + " 21 7",
            [](CMenuInterface* m) { EXPECT_EQ(m->FindMenuWidget("B"), nullptr); } },
        { "double blanks", "addbouton", "B  " + button + "  21",
            [](CMenuInterface* m) { EXPECT_NE(m->FindMenuWidget("B"), nullptr); } },
        { "a leading blank", "AddBouton", " B " + button + " 21",
            [](CMenuInterface* m) { EXPECT_EQ(m->GetMenuContainer()->GetChildren().size(), 0u); } },
        { "a keyword in small letters", "AddText", "T 20 0 100 100 1 2 3 HA_left VA_TOP 1",
            [](CMenuInterface* m) { EXPECT_EQ(m->FindMenuWidget("T"), nullptr); } },
        { "colours held to 255", "AddText", "T 20 0 100 100 300 -4 7 HA_RIGHT VA_CENTER 1",
            [](CMenuInterface* m) {
                CTxtItem* text = Text(m->FindMenuWidget("T"));
                ASSERT_NE(text, nullptr);
                EXPECT_EQ(text->GetColor(), 0xFFFFFF07u);
                EXPECT_EQ(text->GetHAlign(), 1);
                EXPECT_EQ(text->GetVAlign(), 2);
                EXPECT_EQ(std::string(text->GetText()), "Bonjour");
            } },
        { "a sprite", "AddSprite", "S Spr\\Button.spr 100 250 500 640 480 0 -1",
            [](CMenuInterface* m) {
                CWidget* w = m->FindMenuWidget("S");
                ASSERT_NE(w, nullptr);
                EXPECT_EQ(w->GetItem()->GetName(), "SPR_S");
                EXPECT_FALSE(w->IsActive());
                EXPECT_FALSE(w->IsVisible());
            } },
        { "the frame shows", "AddSprite", "Fcadre Spr\\Button.spr 0 0 0 640 480 1 -1",
            [](CMenuInterface* m) { EXPECT_TRUE(m->FindMenuWidget("Fcadre")->IsActive()); } },
        { "the bar at half the volume", "AddSprite", "Volume100 Spr\\Bar.spr 0 200 0 640 480 0 -1",
            [](CMenuInterface* m) {
                auto* s = dynamic_cast<CSprItem*>(m->FindMenuWidget("Volume100")->GetItem());
                // 0.2 x 640 + 250 pixels.
                EXPECT_EQ(s->GetSprite()->GetClipRight(), 378);
            } },
        { "the panel picture sets the panel", "AddImage", "Fondosiris Jpg\\Panel.jpg 0 0",
            [](CMenuInterface* m) {
                EXPECT_EQ(m->GetPanelWidth(), 64);
                EXPECT_EQ(m->GetPanelHeight(), 48);
                EXPECT_TRUE(m->AreSurfacesReady());
                auto* w = dynamic_cast<CMenuWidget*>(m->FindMenuWidget("Fondosiris"));
                EXPECT_TRUE(w->IsPanelMode());
                EXPECT_EQ(w->GetItem()->GetTarget(), &m->GetPanelSurface());
            } },
        { "another picture", "AddImage", "Photo Jpg\\Back.jpg 0 0",
            [](CMenuInterface* m) {
                EXPECT_EQ(m->GetPanelWidth(), 0);
                EXPECT_FALSE(m->AreSurfacesReady());
            } },
        { "a save preview", "SaveItem", "Vignette 500 100",
            [](CMenuInterface* m) {
                CWidget* w = m->FindMenuWidget("Vignette");
                ASSERT_NE(w, nullptr);
                EXPECT_EQ(w->GetItem()->GetName(), "SAV_Vignette");
                EXPECT_TRUE(w->IsActive());
                EXPECT_FALSE(w->IsVisible());
            } },
        { "the kind", "SetMenu", "6", [](CMenuInterface* m) { EXPECT_EQ(m->GetMenuKind(), 6); } },
        { "an unknown command", "AddButton", "B " + button + " 21",
            [](CMenuInterface* m) { EXPECT_EQ(m->GetMenuContainer()->GetChildren().size(), 0u); } },
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_module.reset();
        CMenuInterface* menu = Open("");
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->SendCommand(c.command, c.argument.c_str()), nullptr);
        c.check(menu);
    }
}

TEST_F(MenusTest, TextsChangeByIdOrWordAndOtherWidgetsAreRefused)
{
    Begin();
    CMenuInterface* menu = Open(Command("AddText", "T 20 0 100 100 1 2 3 HA_LEFT VA_TOP 1")
        + Command("AddSprite", "S Spr\\Button.spr 0 0 0 640 480 0 -1"));
    ASSERT_NE(menu, nullptr);
    CTxtItem* text = Text(menu->FindMenuWidget("T"));
    ASSERT_NE(text, nullptr);
    menu->SendCommand("ChgText", "T 21");
    EXPECT_STREQ(text->GetText(), "Essai");
    menu->SendCommand("ChgText", "T 0"); // no text: empty
    EXPECT_STREQ(text->GetText(), " ");
    menu->SendCommand("ChgString", "T Mot");
    EXPECT_STREQ(text->GetText(), "Mot");
    menu->SendCommand("ChgString", "T ");
    EXPECT_STREQ(text->GetText(), " ");
    const size_t logged = Log().size();
    menu->SendCommand("ChgText", "S 21");
    EXPECT_NE(Log().substr(logged).find("S n'a pas de texte"), std::string::npos);
    menu->SendCommand("ChgText", "t 21"); // names compare exactly
    EXPECT_STREQ(text->GetText(), " ");
    menu->SendCommand("EnableItem", "T 0");
    EXPECT_FALSE(menu->FindMenuWidget("T")->IsVisible());
    EXPECT_FALSE(text->IsActive());
    menu->SendCommand("EnableItem", "T 7");
    EXPECT_TRUE(menu->FindMenuWidget("T")->IsVisible());
}

// A text changed on a save list takes the height its words take in its width
// (0.29 of the screen, 185 pixels: 23 characters of the test font): a sentence
// that wraps shows each of its three lines, and a short text gives the height back.
TEST_F(MenusTest, AChangedTextShowsEveryLineItWrapsInto)
{
    std::vector<uint8_t> table = KitWriteStringTable({ { 21, "", "Essai", 0 },
        { 22, "", "Une phrase qui tient sur trois lignes de la liste.", 0 } });
    std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Txt/strings.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
    Begin(1000);
    CMenuInterface* menu = Open(Command("SetMenu", "4") + Command("AddList", "Liste Spr\\List.spr 0 70 0 290 500")
        + Command("AddText", "Tsave -1 0 500 100 255 255 255 HA_LEFT VA_TOP 1"));
    ASSERT_NE(menu, nullptr);
    CTxtItem* text = Text(menu->FindMenuWidget("Tsave"));
    ASSERT_NE(text, nullptr);
    while (!menu->IsOpeningDone() && m_now < 10000)
        Frame(menu);
    // The rows of the text's place (x from 320, y from 48) where white is drawn, as
    // the runs of rows they make.
    auto lines = [&] {
        ClearBack();
        Frame(menu);
        const uint32_t white = Back()->m_format.ColorToPixel(CColor::FromValue(0xFFFFFFFF)) & 0xFFFFFF;
        int runs = 0;
        bool inked = false;
        for (int y = 48; y < 480; ++y) {
            bool drawn = false;
            for (int x = 320; x < 640 && !drawn; ++x)
                drawn = (Pixel(x, y) & 0xFFFFFF) == white;
            runs += drawn && !inked;
            inked = drawn;
        }
        return runs;
    };
    // The height of a text made with the words from the start, in the same width.
    auto made = [](const char* words) {
        CTxtItem item;
        EXPECT_TRUE(item.Create("Mesure", words, 0, 0xFFFFFFFF, 0.0f, 0.0f, 0, 0, 0.29f, -1.0f));
        return item.GetHeight();
    };
    const struct {
        int id;
        int lines;
    } cases[] = { { 22, 3 }, { 21, 1 }, { 22, 3 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        menu->SendCommand("ChgText", ("Tsave " + std::to_string(c.id)).c_str());
        EXPECT_EQ(lines(), c.lines);
        EXPECT_FLOAT_EQ(text->GetHeight(), made(m_core->GetStringManager().GetString(uint32_t(c.id))));
    }
}

TEST_F(MenusTest, ASecondBackgroundReplacesTheFirst)
{
    Begin();
    CMenuInterface* menu = Open(Command("SetBackGround", "Jpg\\Back.jpg") + Command("SetBackGround", "Jpg\\Panel.jpg"));
    ASSERT_NE(menu, nullptr);
    auto* background = dynamic_cast<CJpegItem*>(menu->GetMenuContainer()->GetItem());
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->GetName(), "FondUsers");
    EXPECT_EQ(background->GetImageWidth(), 64u);
    // One JPEG item is left (the leak check of the sanitiser sees the first one freed).
    CObjectRegistry::List jpegs;
    EXPECT_EQ(CObjectRegistry::Find(jpegs, OBJECT_ANY_STATE, ITEM_KIND_JPEG), 1u);
}

TEST(MenuTokens, CutAtRunsOfBlanksWithEmptyEnds)
{
    const struct {
        const char* argument;
        std::vector<std::string> tokens;
    } cases[] = {
        { "", { "" } },
        { "a", { "a" } },
        { "a b", { "a", "b" } },
        { "a   b", { "a", "b" } },
        { " a", { "", "a" } },
        { "a ", { "a", "" } },
        { "   ", { "", "" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MenuTokens(c.argument), c.tokens) << "[" << c.argument << "]";
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += "mot" + std::to_string(i) + " ";
    EXPECT_EQ(MenuTokens(many.c_str()).size(), 41u); // no limit of tokens nor of length
}

TEST(MenuNumber, LeadingDigitsWithoutOverflow)
{
    const struct {
        const char* token;
        int32_t value;
    } cases[] = { { "42", 42 }, { "-7", -7 }, { "+3", 3 }, { "12ab", 12 }, { "ab", 0 }, { "", 0 },
        { "99999999999999999999", INT32_MAX }, { "-99999999999999999999", INT32_MIN }, { "2147483648", INT32_MAX } };
    for (const auto& c : cases)
        EXPECT_EQ(MenuNumber(c.token), c.value) << c.token;
}

} // namespace
