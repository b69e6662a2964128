// The zoom puzzle base under the in-game interface: the interface's sounds taken
// and given back, the tool bar's muting and its exact undoing, the scene's
// sounds kept going, the background replaced, the interface restored once
// however the puzzle ends, the hits of an unbounded sprite, and starts that fail.
#include "core/Decor.h"
#include "core/Scene.h"
#include "kit/current_scene.h"
#include "ui/JpegItem.h"
#include "zoom_fixture.h"

#include <cstdio>

namespace {

using namespace zoomtest;

CSprItem* Sprite(CCore* core, const char* name)
{
    return dynamic_cast<CSprItem*>(core->FindItem(name));
}

TEST_F(ZoomTest, StartTakesTheInterfaceSoundsForThePuzzleScript)
{
    Make();
    ASSERT_NE(InterfaceSounds(), nullptr);
    InterfaceSounds()->m_notify = kInterfaceScript;
    CPuzzleZoomTable* puzzle = Open("MemphisMargelle");
    ASSERT_NE(puzzle, nullptr);
    EXPECT_EQ(InterfaceSounds()->m_notify, puzzle->GetScriptHandle());
    EXPECT_EQ(puzzle->GetSavedNotifyScript(), kInterfaceScript);
    // The picture is drawn by the puzzle, under the interface: no widget holds it.
    EXPECT_EQ(puzzle->GetBackground()->GetOwner(), nullptr);
    EXPECT_FALSE(puzzle->PlayAnimSprite("MargelleCup", "Anim", 0));
    EXPECT_EQ(puzzle->StopAnimSprite("MargelleCup"), 0);
    EXPECT_FALSE(puzzle->PauseAnimSprite("MargelleCup", true));
}

// Each way a puzzle ends leaves one restored interface.
TEST_F(ZoomTest, CloseThenDestructionOrDestructionAloneRestoresTheInterfaceOnce)
{
    Make();
    auto* picture = new CSprItem;
    picture->Create("RootPicture", "Spr\\One.spr", -1, 0.0f, 0.0f, 800, 600);
    Root()->SetItem(picture);
    Root()->SetItemAlignment(WIDGET_ITEM_AT_OFFSET);
    const size_t children = Root()->GetChildren().size();
    for (bool closeFirst : { true, false }) {
        SCOPED_TRACE(closeFirst ? "Close, then destruction" : "destruction alone");
        InterfaceSounds()->m_notify = kInterfaceScript;
        ASSERT_NE(Open("MemphisMargelle"), nullptr);
        EXPECT_EQ(Trace(), "Initialize MARGELLE;");
        g_CursorX = 3;
        g_CursorY = 4;
        if (closeFirst)
            m_module->Close();
        m_module.reset();
        EXPECT_EQ(Trace(), "UnInitialize MARGELLE;");
        EXPECT_EQ(InterfaceSounds()->m_notify, kInterfaceScript);
        EXPECT_EQ(Root()->FindByName("MainWidget"), nullptr);
        EXPECT_EQ(Root()->GetChildren().size(), children);
        EXPECT_EQ(Root()->GetItem(), picture);
        EXPECT_EQ(Root()->GetItemAlignment(), WIDGET_ITEM_DEFAULT);
        EXPECT_TRUE(Root()->IsVisible());
        EXPECT_EQ(g_CursorX, 400);
        EXPECT_EQ(g_CursorY, 300);
        EXPECT_EQ(m_core->FindItem("MargelleCup"), nullptr);
        Root()->SetItemAlignment(WIDGET_ITEM_AT_OFFSET);
    }
}

// Made twice, a puzzle still hangs one main widget and gives the sounds back as they were.
TEST_F(ZoomTest, ASecondCreateLeavesOneMainWidget)
{
    Make();
    InterfaceSounds()->m_notify = kInterfaceScript;
    const size_t children = Root()->GetChildren().size();
    CPuzzleZoomTable* puzzle = Open("TouyTorche");
    ASSERT_NE(puzzle, nullptr);
    ASSERT_TRUE(puzzle->Create("TouyTorche", "scp\\Maison de Touy\\TouyTorche.scp", 100.0f));
    EXPECT_EQ(Root()->GetChildren().size(), children + 1);
    m_module.reset();
    EXPECT_EQ(Root()->GetChildren().size(), children);
    EXPECT_EQ(InterfaceSounds()->m_notify, kInterfaceScript);
}

// The torch's close-up opens on its picture without running its script's
// Initialize, whatever that would answer or when there is none; its script still
// hears its Update. Another close-up gives its script's answer.
TEST_F(ZoomTest, TheTorchOpensWithoutItsScriptsInitialize)
{
    Make();
    const std::string path = DataPath("scp\\Maison de Touy\\TouyTorche.scp");
    const std::string scripts[] = { KitZoomScript("TOUYTORCHE"), KitZoomScript("TOUYTORCHE", true),
        "if zoomTrace == nil then zoomTrace = '' end\nTOUYTORCHE = {}\n"
        "function TOUYTORCHE.Update(time) zoomTrace = zoomTrace .. 'Update ' .. time .. ';' end\n" };
    for (const std::string& script : scripts) {
        SCOPED_TRACE(script);
        WriteData(path, Bytes(script));
        m_module.reset();
        Trace();
        ASSERT_NE(Open("TouyTorche"), nullptr);
        EXPECT_EQ(Trace(), "");
        m_module->Update(10);
        EXPECT_EQ(Trace(), "Update 10;");
    }
    m_module.reset();
    WriteData(DataPath("scp\\Memphis\\Niche.scp"), Bytes(KitZoomScript("NICHE", true)));
    EXPECT_EQ(Open("MemphisNiche"), nullptr);
    EXPECT_FALSE(m_started);
}

// The interface forgets a hot area under the mouse when the puzzle ends, and goes on.
TEST_F(ZoomTest, TheInterfaceForgetsAHotAreaUnderTheMouseWhenThePuzzleEnds)
{
    Make();
    CPuzzleZoomTable* puzzle = Open("MemphisMargelle");
    ASSERT_NE(puzzle, nullptr);
    // "OffrandeZone": 0.445, 0.2433 of the main widget, which is 0.9 of the screen, centred.
    g_CursorX = 380;
    g_CursorY = 180;
    m_main->Update(10);
    ASSERT_EQ(m_main->GetHoveredWidget(), puzzle->GetZoneWidget("OffrandeZone"));
    m_module.reset();
    EXPECT_EQ(m_main->GetHoveredWidget(), nullptr);
    m_main->Update(20);
    m_main->Draw();
}

TEST_F(ZoomTest, ASecondBackgroundReplacesThePictureAndKeepsTheFirstRootItem)
{
    Make();
    CItem* first = Root()->GetItem();
    CPuzzleZoomTable* puzzle = Open("CarriereFoyer");
    ASSERT_NE(puzzle, nullptr);
    EXPECT_EQ(puzzle->GetSavedRootItem(), first);
    auto* other = new CSprItem;
    other->Create("Other", "Spr\\One.spr", -1, 0.0f, 0.0f, 800, 600);
    Root()->SetItem(other);
    EXPECT_TRUE(puzzle->SetBackground("jpg\\ZoomMortier.jpg"));
    EXPECT_EQ(puzzle->GetBackground()->GetName(), "FondZoom");
    EXPECT_EQ(puzzle->GetBackground()->GetFileName(), "jpg\\ZoomMortier.jpg");
    EXPECT_EQ(puzzle->GetSavedRootItem(), first);
    EXPECT_FALSE(puzzle->SetBackground("jpg\\Absent.jpg"));
    EXPECT_NE(
        Log().find("Erreur( CJpegItem \\ Create ) : Erreur lecture image de fond !"), std::string::npos);
    m_module.reset();
    EXPECT_EQ(Root()->GetItem(), first);
}

// While the tool bar is out the puzzle's sprites are silent and its hot areas and
// the root take no clicks; after it, only what the puzzle switched off comes back.
TEST_F(ZoomTest, TheToolBarMutesAndItsEndRestoresExactlyWhatWasSwitchedOff)
{
    Make();
    CPuzzleZoomTable* puzzle = Open("MemphisMargelle");
    ASSERT_NE(puzzle, nullptr);
    // What the script switched off before the tool bar came.
    Sprite(m_core, "Papyrus2")->SetNotify(false, nullptr);
    puzzle->GetZoneWidget("PapyrusZone")->SetVisible(false);
    CWidget* toolBar = m_main->GetToolBar();
    const bool toolBarReacts = toolBar->IsVisible();

    struct SRow {
        const char* sprite;
        bool before;
    };
    const SRow rows[] = { { "MargelleCup", true }, { "Water", false }, { "Papyrus1", true },
        { "Papyrus2", false }, { "Papyrus3", true }, { "MargelleHalo", false }, { "MargelleMa", true } };

    m_main->SetToolBarShown(true);
    for (uint32_t time : { 10u, 20u }) {
        puzzle->Update(time);
        for (const SRow& row : rows)
            EXPECT_FALSE(Sprite(m_core, row.sprite)->GetNotify()) << row.sprite;
        EXPECT_FALSE(puzzle->GetZoneWidget("OffrandeZone")->IsVisible());
        EXPECT_FALSE(puzzle->GetZoneWidget("PapyrusZone")->IsVisible());
        EXPECT_FALSE(Root()->IsVisible());
        EXPECT_EQ(toolBar->IsVisible(), toolBarReacts);
        EXPECT_EQ(puzzle->GetMutedItems().size(), 4u);
        EXPECT_EQ(puzzle->GetHiddenWidgets().size(), 2u);
    }

    m_main->SetToolBarShown(false);
    puzzle->Update(30);
    for (const SRow& row : rows)
        EXPECT_EQ(Sprite(m_core, row.sprite)->GetNotify(), row.before) << row.sprite;
    EXPECT_TRUE(puzzle->GetZoneWidget("OffrandeZone")->IsVisible());
    EXPECT_FALSE(puzzle->GetZoneWidget("PapyrusZone")->IsVisible());
    EXPECT_TRUE(Root()->IsVisible());
    EXPECT_TRUE(puzzle->GetMutedItems().empty());
    EXPECT_TRUE(puzzle->GetHiddenWidgets().empty());

    // The root comes back whatever it was before the tool bar.
    Root()->CWidget::SetVisible(false);
    m_main->SetToolBarShown(true);
    puzzle->Update(40);
    m_main->SetToolBarShown(false);
    puzzle->Update(50);
    EXPECT_TRUE(Root()->IsVisible());
}

TEST_F(ZoomTest, WithTheToolBarOutOnTheFirstFrameNoSpriteTellsTheScript)
{
    Make();
    CPuzzleZoomTable* puzzle = Open("MemphisMargelle");
    ASSERT_NE(puzzle, nullptr);
    // The mouse on the cup and on the hand, both shown and telling the script.
    g_CursorX = 1;
    g_CursorY = 1;
    Trace();
    m_main->SetToolBarShown(true);
    puzzle->Update(10);
    EXPECT_EQ(Trace(), "Update 10;");
    m_main->SetToolBarShown(false);
    puzzle->Update(20);
    EXPECT_EQ(Trace(), "Sprite MargelleCup 1 0;Sprite MargelleMa 1 0;Update 20;");
}

TEST_F(ZoomTest, APuzzleEndedUnderTheToolBarGivesTheRootBack)
{
    Make();
    ASSERT_NE(Open("TouyMastaba"), nullptr);
    m_main->SetToolBarShown(true);
    m_module->Update(10);
    EXPECT_FALSE(Root()->IsVisible());
    m_module.reset();
    EXPECT_TRUE(Root()->IsVisible());
}

TEST_F(ZoomTest, TheSceneBehindKeepsItsSoundsEveryFrame)
{
    Make();
    CDecor* decor = kit::PlaceScene(m_core, new CScene);
    decor->SetCurScene("Kit");
    auto* sounds = dynamic_cast<FakeSoundManager*>(decor->GetSoundManager());
    ASSERT_NE(sounds, nullptr);
    ASSERT_NE(Open("TouyTorche"), nullptr);
    const int before = sounds->m_updates;
    Trace();
    for (uint32_t time : { 10u, 20u, 30u })
        m_module->Update(time);
    // The decor's and the scene's, which share the decor's manager.
    EXPECT_EQ(sounds->m_updates, before + 6);
    EXPECT_EQ(Trace(), "Update 10;Update 20;Update 30;");
    m_module.reset();
    kit::LeaveScene(m_core);
}

TEST_F(ZoomTest, ASpriteOfNoReferenceSizeIsHitByItsPixelsOnly)
{
    Make();
    CPuzzleZoomTable* puzzle = Open("CarriereFoyer");
    ASSERT_NE(puzzle, nullptr);
    CSprItem* smoke = Sprite(m_core, "P_fumee");
    EXPECT_EQ(smoke->GetWidth(), 0.0f);
    puzzle->Update(10);
    struct SCase {
        int32_t x, y;
        bool hit;
    };
    const SCase cases[]
        = { { 1, 1, true }, { 15, 15, true }, { 7, 7, false }, { 16, 1, false }, { 400, 300, false } };
    for (const SCase& c : cases)
        EXPECT_EQ(smoke->HitTest(c.x / 800.0f, c.y / 600.0f), c.hit) << c.x << "," << c.y;
}

TEST_F(ZoomTest, ASpriteThatCannotBeReadIsKeptAndNeverHit)
{
    std::remove((m_folder.Path() + "/Datas/CMN/CMN/Spr/P_fumee.spr").c_str());
    Make();
    CPuzzleZoomTable* puzzle = Open("CarriereFoyer");
    ASSERT_NE(puzzle, nullptr);
    EXPECT_NE(Log().find("Erreur( CSprItem \\ Create ) : Erreur creation sprite !"), std::string::npos);
    CSprItem* smoke = puzzle->GetSprite(0);
    ASSERT_NE(smoke, nullptr);
    EXPECT_FALSE(smoke->HasSprite());
    EXPECT_EQ(puzzle->GetWatchedItems().size(), 3u);
    EXPECT_TRUE(smoke->GetNotify());
    g_CursorX = 1;
    g_CursorY = 1;
    Trace();
    puzzle->Update(10);
    puzzle->Draw();
    EXPECT_FALSE(smoke->HitTest(1 / 800.0f, 1 / 600.0f));
    EXPECT_EQ(Trace(), "Update 10;");
    m_module.reset();
}

// A start that fails: the core deletes the module, which leaves the interface as it was.
TEST_F(ZoomTest, AStartThatFailsLeavesNothingBehind)
{
    struct SCase {
        const char* what;
        bool script;
        bool itemsMade;
    };
    const SCase cases[] = { { "no script", false, false }, { "Initialize fails", true, true } };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string script = m_folder.Path() + "/Datas/CMN/CMN/Scp/Memphis/Niche.scp";
        if (c.script)
            WriteData("Scp/Memphis/Niche.scp", Bytes(KitZoomScript("NICHE", true)));
        else
            std::remove(script.c_str());
        if (!m_core)
            Make();
        const size_t children = Root()->GetChildren().size();
        InterfaceSounds()->m_notify = kInterfaceScript;
        EXPECT_EQ(Open("MemphisNiche"), nullptr);
        EXPECT_FALSE(m_started);
        EXPECT_EQ(m_core->FindItem("NicheScorpion") != nullptr, c.itemsMade);
        m_module.reset();
        EXPECT_EQ(Root()->GetChildren().size(), children);
        EXPECT_EQ(m_core->FindItem("NicheScorpion"), nullptr);
        EXPECT_EQ(InterfaceSounds()->m_notify, kInterfaceScript);
    }
}

} // namespace
