// The core's services: configuration keys, the sound-manager registry,
// script-created items, mask, transitions, menu, message boxes, print
// manager, centre view, work textures and the quit request.
#include "core_fixture.h"

#include "core/Menu.h"
#include "gfx2d/Transition.h"

using namespace coretest;

namespace {

TEST_F(CoreFixture, ConfigurationKeysReadAndWritten)
{
    Config("bCenterMouse=1");
    CCore core;
    // Starts with text so that the failed lookup must clear it: a missing key returns false and
    // leaves an empty string, not the caller's old value.
    std::string value = "x";
    EXPECT_FALSE(core.GetMemoVar("Missing", value));
    EXPECT_EQ(value, "");
    EXPECT_TRUE(core.GetMemoVar("bCenterMouse", value));
    EXPECT_EQ(value, "1");
    EXPECT_TRUE(core.SetMemoVar("Volume", "80"));
    EXPECT_TRUE(core.SetSectionMemoVar("PROFILE", "Name", "Anne"));
    EXPECT_TRUE(core.GetMemoVar("Volume", value));
    EXPECT_EQ(value, "80");
    EXPECT_TRUE(core.GetSectionMemoVar("PROFILE", "Name", value));
    EXPECT_EQ(value, "Anne");
    // The write itself still reports success, so the return value of SetMemoVar doesn't tell the
    // caller that the key can no longer be read.
    EXPECT_TRUE(core.SetMemoVar("Volume", ""));
    EXPECT_FALSE(core.GetMemoVar("Volume", value)) << "an empty value reads as missing";
}

TEST_F(CoreFixture, SoundManagerRegistry)
{
    CCore core;
    // Declared after core and so destroyed before it; both are unregistered by the end of the test
    // so that core isn't left with pointers to dead managers.
    FakeSoundManager first("a"), second("b");
    EXPECT_TRUE(core.RegisterSoundManager(&first));
    // A second registration also returns true but adds no second entry: the call list below has
    // one line per manager and call, and a single UnRegisterSoundManager removes it.
    EXPECT_TRUE(core.RegisterSoundManager(&first));
    EXPECT_TRUE(core.RegisterSoundManager(&second));
    core.SetSfxVolume(10);
    core.SetVoiceVolume(20);
    core.SetAmbientVolume(30);
    core.SetSfx3dVolume(40);
    core.StopAllSounds();
    // Each manager once per call, in address order.
    std::string low = &first < &second ? "a" : "b", high = low == "a" ? "b" : "a";
    // The language doesn't fix which of two locals has the lower address, so the expected list is
    // built from low and high, not from fixed names.
    const std::vector<std::string> expected = { low + ".Sfx 10", high + ".Sfx 10", low + ".Voice 20",
        high + ".Voice 20", low + ".Ambient 30", high + ".Ambient 30", low + ".Sfx3d 40", high + ".Sfx3d 40",
        low + ".Stop", high + ".Stop" };
    EXPECT_EQ(Calls(), expected);

    // The log is opened before the unregistering because the second removal of the same manager
    // must return false and also write an error line.
    SetLogSwitch(true);
    OpenLog((m_folder.Path() + "/Game/Bin/report.log").c_str(), true, false);
    EXPECT_TRUE(core.UnRegisterSoundManager(&first));
    EXPECT_FALSE(core.IsSoundManagerRegistered(&first));
    EXPECT_FALSE(core.UnRegisterSoundManager(&first));
    EXPECT_NE(ReadLog().find("Erreur( CCore \\ UnRegisterSoundManager ) : Sound manager introuvable !"),
        std::string::npos);
    EXPECT_TRUE(core.UnRegisterSoundManager(&second));
}

TEST_F(CoreFixture, ScriptCreatedItems)
{
    CCore core;
    auto* a1 = new FakeItem("a");
    auto* a2 = new FakeItem("a");
    auto* b = new FakeItem("b");
    core.AddItem(a1);
    core.AddItem(a2);
    core.AddItem(b);
    EXPECT_EQ(core.FindItem("a"), a1);
    // Names are compared with their case, so "A" doesn't find "a".
    EXPECT_EQ(core.FindItem("A"), nullptr);
    EXPECT_TRUE(core.DestroyItemByName("a"));
    EXPECT_EQ(core.FindItem("a"), a2) << "only the first of two names goes";
    // Never added to the core, so DestroyItem has to look it up and refuse. It lives on the stack,
    // where a delete without that check would be undefined behaviour.
    FakeItem stranger("c");
    EXPECT_FALSE(core.DestroyItem(&stranger));
    EXPECT_FALSE(core.DestroyItemByName("c"));
    EXPECT_TRUE(core.DestroyItem(b));
    // After the removals a2 is the item left. RefreshItems still reaches it, so ReleaseItems
    // doesn't take items off the list.
    core.ReleaseItems();
    core.RefreshItems();
    EXPECT_TRUE(HasCall("Item.Release a") && HasCall("Item.Refresh a"));
}

bool g_tgaLoads = true;
// Set as createTgaItem in the neighbours. It hands out an item even when it reports failure, which
// gives CreateMask something to clean up in the failing case.
bool MakeTga(const char* name, const char* file, uint32_t key, CItem** item)
{
    Calls().push_back(std::string("Tga ") + name + " " + file + " " + std::to_string(key));
    *item = new FakeItem(name);
    return g_tgaLoads;
}

TEST_F(CoreFixture, MaskKeptOnlyWhenItLoads)
{
    SCoreNeighbours n = CoreGetNeighbours();
    n.createTgaItem = MakeTga;
    CoreSetNeighbours(n);
    SetLogSwitch(true);
    OpenLog((m_folder.Path() + "/Game/Bin/report.log").c_str(), true, false);
    CCore core;
    g_tgaLoads = true;
    ASSERT_TRUE(core.CreateMask("Img\\Mask.tga"));
    ASSERT_NE(core.GetMask(), nullptr);
    EXPECT_EQ(core.GetMask()->GetName(), "Mask");
    // The last number is the key argument in decimal, 0xFFFF00FF.
    EXPECT_TRUE(HasCall("Tga Mask Img\\Mask.tga 4294902015"));
    g_tgaLoads = false;
    Calls().clear();
    EXPECT_FALSE(core.CreateMask("Img\\None.tga"));
    EXPECT_EQ(core.GetMask(), nullptr);
    // The first destructor line is the old mask, let go before the new file is tried; the second
    // is the item that came with the failed load. A failed CreateMask therefore leaves no mask at
    // all, not the previous one.
    EXPECT_EQ(Calls(), (std::vector<std::string> { "~Item Mask", "Tga Mask Img\\None.tga 4294902015", "~Item Mask" }));
    EXPECT_NE(ReadLog().find("Erreur( CCore \\ CreateMask ) : Erreur creation tga !"), std::string::npos);
    // The flag is a global shared by the tests, so its default is put back.
    g_tgaLoads = true;
}

class FakeTransition : public CTransitionBase {
public:
    void Start() override { Calls().push_back("Start"); }
    void Finish() override { Calls().push_back("Finish"); }
    void Update(int32_t) override { }
    bool Draw() override { return false; }
    void SetRunning(uint8_t value) override { Calls().push_back("SetRunning " + std::to_string(value)); }
    void SetParams(const void*) override { }
    void ReleaseSurfaces() override { }
    void CreateSurfaces() override { }
};

// CCore gets its transitions from a virtual factory pair. Here 25 is the one known code; other
// codes return null, and StartTransition must then leave no transition running.
class TransitionCore : public CCore {
public:
    CTransitionBase* CreateTransition(int code) override { return code == 25 ? new FakeTransition : nullptr; }
    void DestroyTransition(CTransitionBase* transition) override
    {
        Calls().push_back("Destroy");
        delete transition;
    }
};

TEST_F(CoreFixture, TransitionsFromTheGamesFactory)
{
    TransitionCore core;
    core.StartTransition(3);
    EXPECT_FALSE(core.IsTransitionRunning());
    // With nothing running, setting the state still returns true and ending does nothing, so no
    // call is recorded.
    EXPECT_TRUE(core.SetTransitionState(1));
    core.EndTransition();
    EXPECT_TRUE(Calls().empty());
    core.StartTransition(25);
    EXPECT_TRUE(core.IsTransitionRunning());
    core.SetTransitionState(0);
    core.EndTransition();
    EXPECT_FALSE(core.IsTransitionRunning());
    // Finish comes before Destroy, because DestroyTransition deletes the object.
    EXPECT_EQ(Calls(), (std::vector<std::string> { "Start", "SetRunning 0", "Finish", "Destroy" }));
}

TEST_F(CoreFixture, MenuBuiltOnItsScriptAndClosedBeforeAnother)
{
    Config("");
    // Each Initialize adds one to nMenus, and "or 0" covers the first run, when the global is
    // still nil.
    std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/BUILDMENU.scp")
        << "BUILDMENU = {}\nfunction BUILDMENU.Initialize()\n  nMenus = (nMenus or 0) + 1\nend\n"
           "function BUILDMENU.UnInitialize()\nend\n";
    CCore* core = NewCore();
    ASSERT_TRUE(CreateCore(core));
    FakeSoundManager extra("extra");
    core->RegisterSoundManager(&extra);
    ASSERT_TRUE(core->BuildMenu());
    CMenu* first = core->GetMenu();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(HasCall("extra.Stop"));
    // Taken now because the second BuildMenu closes this menu, after which first must not be used.
    uint32_t firstHandle = first->GetScriptHandle();
    ASSERT_TRUE(core->BuildMenu());
    EXPECT_EQ(core->GetScriptManager()->GetScript(firstHandle), nullptr) << "the old menu's script is gone";
    EXPECT_EQ(ScriptNumber("nMenus"), 2.0f);
    // extra is a local and core is not deleted here, so it has to be unregistered before it goes
    // out of scope.
    core->UnRegisterSoundManager(&extra);

    remove((m_folder.Path() + "/Datas/CMN/CMN/Scp/BUILDMENU.scp").c_str());
    // A cached path could still report the removed script as present; after the flush the build
    // must fail and leave no menu.
    FlushPathCache();
    EXPECT_FALSE(core->BuildMenu());
    EXPECT_EQ(core->GetMenu(), nullptr);
}

TEST_F(CoreFixture, MessageBoxesOverTheCurrentInterface)
{
    Config("");
    CCore* core = NewCore();
    ASSERT_TRUE(CreateCore(core));
    Calls().clear();
    core->ShowMessageTBox("Spr\\Box.spr", "Bonjour", true, true, 4);
    core->ShowMessageTBox(nullptr, "Seul", true, false, SCRIPT_NO_HANDLE);
    core->ShowMessageHBox(nullptr, 12, false, true, 3);
    core->CloseMessageBox();
    // The first call stored this background. The null passed by the two later calls doesn't
    // replace it, and neither does closing the box.
    EXPECT_EQ(core->GetMessageBoxBackground(), "Spr\\Box.spr");
    EXPECT_EQ(Calls(), (std::vector<std::string> { "TBox 1 1 [Bonjour] 4", "TBox 1 0 [Seul] -1", "HBox 1 0 12 3",
                           "CloseMessageBox" }));
}

TEST_F(CoreFixture, PrintManagerCentreViewAndQuit)
{
    Config("bCenterMouse=0");
    CCore* created = NewCore();
    ASSERT_TRUE(CreateCore(created));
    CCore& core = *created;
    EXPECT_TRUE(core.BuildPrintManager());
    EXPECT_NE(core.GetPrintManager(), nullptr);
    core.DestroyPrintManager();
    EXPECT_EQ(core.GetPrintManager(), nullptr);
    core.SetCenterView(true);
    EXPECT_FALSE(core.GetCenterView()) << "bCenterMouse is off";

    core.ExitGame();
    // PeekMessageA doesn't wait, so a missing quit message fails the test instead of hanging it,
    // and PM_REMOVE keeps the message from later loops.
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
}

TEST_F(CoreFixture, SpriteTexturesBySize)
{
    Config("bUseHardware=1");
    CCore* core = NewCore();
    ASSERT_TRUE(CreateCore(core));
    ASSERT_TRUE(core->IsHardware());
    // Sizes 16, 32, 64 and 128 have textures of their own and other values get the 256 one. 0
    // belongs to the list because 256 cut to uint8_t is 0.
    const std::pair<int, uint32_t> cases[] = { { 16, 16 }, { 32, 32 }, { 64, 64 }, { 128, 128 }, { 200, 256 },
        { 0, 256 }, { 255, 256 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        CTexture* texture = core->GetSpriteTexture(uint8_t(c.first));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->m_width, c.second);
        EXPECT_EQ(texture->m_height, c.second);
    }
    // The sprite library's host functions must return the core's own objects. Equal pointers also
    // show that asking twice for size 16 gives the same texture.
    EXPECT_EQ(GetSprLibHost().spriteTexture(16), core->GetSpriteTexture(16));
    EXPECT_EQ(GetSprLibHost().backBuffer(), core->GetDirectDrawWindow()->GetBackBuffer());
}

} // namespace
