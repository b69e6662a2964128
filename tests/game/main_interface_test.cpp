// The in-game interface over the real widgets and items: the tree its creation
// builds, the tool bar's file by display mode, the bands behind the dialogue and
// comment areas in both modes, the gauges' clipping, the display rebuild, the
// game's re-initialisation and a creation that fails.
#include "main_interface_fixture.h"

#include "game/interface/InterfaceWidgets.h"
#include "game/interface/MainInterface.h"
#include "game/interface/TextWidget.h"
#include "gfx2d/QuadBatch.h"
#include "kit/effects_host.h"
#include "kit/interface_sprites.h"
#include "kit/jpeg_writer.h"
#include "kit/recording_device.h"
#include "kit/text_index_writer.h"
#include "platform/DirectDrawWindow.h"
#include "ui/ButtonItem.h"
#include "ui/JpegItem.h"
#include "ui/LinkTextItem.h"
#include "ui/TxtItem.h"
#include "ui/WidgetTrees.h"
#include "warp/SpwItem.h"
#include "warp/WarpItem.h"
#include "warp/ZoneItem.h"

#include <cstdio>
#include <functional>

namespace {

using namespace ifacetest;

// Table() gives one text row a widget: name, kind, parent, place among its siblings, a number, x y
// width height, then two flag letters. Rows are compared whole, so an added widget, a changed
// order or a moved rectangle fails here. Positions are in fractions, as 0.25 between two columns
// of slots and 0.391 between two rows; the fourth row of objects starts at 0.148 + 3 x 0.391 =
// 1.321, beyond the container's height of 1.
TEST_F(MainInterfaceTest, CreationBuildsTheTreeOfTheLayoutHiddenBelowTheScreen)
{
    Make();
    // Taken before anything below touches the interface, so the rows show the state that creation
    // alone leaves.
    const std::vector<std::string> rows = Table();
    // The tool bar and everything in it are hidden and inactive until it slides up.
    const std::vector<std::string> expected = {
        "ToolBar|container|Root|0|0|0 1 1 0.191|--",
        "SerpentsBas|widget|ToolBar|0|1|0 0 0.02 0.1396|--",
        "Inventaire|container|ToolBar|1|0|0.095 0 0.266 1|--",
        "Obj1|widget|Inventaire|0|0|0 0.148 0.211 0.391|--",
        "Obj2|widget|Inventaire|1|0|0.25 0.148 0.211 0.391|--",
        "Obj3|widget|Inventaire|2|0|0.5 0.148 0.211 0.391|--",
        "Obj4|widget|Inventaire|3|0|0.75 0.148 0.211 0.391|--",
        "Obj5|widget|Inventaire|4|0|0 0.539 0.211 0.391|--",
        "Obj6|widget|Inventaire|5|0|0.25 0.539 0.211 0.391|--",
        "Obj7|widget|Inventaire|6|0|0.5 0.539 0.211 0.391|--",
        "Obj8|widget|Inventaire|7|0|0.75 0.539 0.211 0.391|--",
        "Obj9|widget|Inventaire|8|0|0 0.93 0.211 0.391|--",
        "Obj10|widget|Inventaire|9|0|0.25 0.93 0.211 0.391|--",
        "Obj11|widget|Inventaire|10|0|0.5 0.93 0.211 0.391|--",
        "Obj12|widget|Inventaire|11|0|0.75 0.93 0.211 0.391|--",
        "Obj13|widget|Inventaire|12|0|0 1.321 0.211 0.391|--",
        "Obj14|widget|Inventaire|13|0|0.25 1.321 0.211 0.391|--",
        "Obj15|widget|Inventaire|14|0|0.5 1.321 0.211 0.391|--",
        "Obj16|widget|Inventaire|15|0|0.75 1.321 0.211 0.391|--",
        "InvRight|widget|ToolBar|2|0|0.365 0.67 0.05 0.1047|--",
        "InvLeft|widget|ToolBar|3|0|0.365 0.1826 0.05 0.1047|--",
        "InventaireMagie|container|ToolBar|4|0|0.65 0 0.266 1|--",
        "Spl1|spell|InventaireMagie|0|0|0 0.148 0.211 0.391|--",
        "Spl2|spell|InventaireMagie|1|0|0.25 0.148 0.211 0.391|--",
        "Spl3|spell|InventaireMagie|2|0|0.5 0.148 0.211 0.391|--",
        "Spl4|spell|InventaireMagie|3|0|0.75 0.148 0.211 0.391|--",
        "Spl5|spell|InventaireMagie|4|0|0 0.539 0.211 0.391|--",
        "Spl6|spell|InventaireMagie|5|0|0.25 0.539 0.211 0.391|--",
        "Spl7|spell|InventaireMagie|6|0|0.5 0.539 0.211 0.391|--",
        "Spl8|spell|InventaireMagie|7|0|0.75 0.539 0.211 0.391|--",
        "Commandes|container|ToolBar|5|1|0 0 1 1|--",
        "Journal|widget|Commandes|0|0|0.4775 0.0869 0.04875 0.2521|--",
        "Quit|widget|Commandes|1|0|0.4725 0.5739 0.05625 0.3652|--",
        "BaseDoc|widget|Commandes|2|0|0.5 0.2 0.05625 0.388|--",
        "Magnyfing glass|widget|Commandes|3|0|0.4412 0.2 0.05625 0.388|--",
        "ZoomZone|container|Root|1|4|0 0 0.2 0.2|--",
        "Zoom|zoom|ZoomZone|0|1|0 0 1 1|-A",
        "Desc|widget|Root|2|0|0.6812 0.0183 0.305 0.2566|--",
        "Dialogue|dialogue|Root|3|11|0 0 1 0.1992|--",
        "Commentaire|widget|Root|4|15|0 0 1 0.1|--",
        "InfosZone|info|Root|5|14|0 0 0.1063 0.1416|-A",
        "JaugePlayer|widget|Root|6|0|0.02 0.3366 0.02 0.3333|--",
        "JaugeEnnemi|widget|Root|7|0|0.9337 0.3366 0.02 0.3333|--",
        "ZezidaReplies|text|Root|8|11|0 0 1 0.24|--",
        "ZezidaHelp|widget|Root|9|10|0 0.7 0.1 0.15|--",
        "Help|container|Root|10|1|0 0 0.6 0.6|--",
        "H_Next|widget|Help|0|0|0.9103 0.9477 0.03333 0.04444|--",
        "H_Previous|widget|Help|1|0|0.0338 0.9477 0.03333 0.04444|--",
        "H_Close|widget|Help|2|2|0 0.9477 0.03333 0.04444|--",
        "H_Page1|container|Help|3|1|0 0 0.95 0.8|-A",
        "TextPage1|text|H_Page1|0|1|0 0 0.95 0.95|-A",
        "H_Page2|container|Help|4|1|0 0 0.95 0.9|--",
    };
    // The help's last rows (its second page's) are the help pages' own table.
    ASSERT_EQ(rows.size(), expected.size() + 4);
    // The size is asserted first, so indexing rows cannot run past its end. The list holds 52 rows
    // and the help's second page adds 4, which makes the 56 that the re-initialisation test
    // expects again.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(rows[i], expected[i]);

    // Asserted not null before use: the checks that follow go through this pointer, and a crash
    // would hide which widget was not made.
    CWidget* toolBar = m_main->GetToolBar();
    ASSERT_NE(toolBar, nullptr);
    EXPECT_FALSE(toolBar->IsResizable());
    EXPECT_FALSE(m_main->IsToolBarShown());
    // The items: buttons notify the interface's script, the scroll buttons are not drawn.
    auto* scroll = dynamic_cast<CButtonItem*>(m_main->Find("InvLeft")->GetItem());
    // The cast gives null both for an empty slot and for an item of another class, so this line
    // checks that the scroll widget really carries a button.
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->IsVisible());
    EXPECT_EQ(scroll->GetName(), "ButtonInvLeft");
    // The button must carry the interface's own script handle as well as the notify flag: the
    // handle tells which script is meant, the flag that it is to be told.
    EXPECT_EQ(scroll->GetScriptHandle(), m_main->GetScriptHandle());
    EXPECT_TRUE(scroll->GetNotify());
    EXPECT_EQ(m_main->Find("Journal")->GetHintKey(), 4522);
    EXPECT_EQ(m_main->Find("Quit")->GetHintKey(), 1322);
    EXPECT_EQ(m_main->Find("BaseDoc")->GetHintKey(), 173);
    EXPECT_EQ(m_main->Find("Magnyfing glass")->GetHintKey(), 1400);
    // Of these four command buttons this is the one checked for dragging; the spell slots further
    // down must refuse it as long as they are not available.
    EXPECT_TRUE(m_main->Find("Magnyfing glass")->IsDraggable());
    auto* replies = m_main->GetReplies();
    ASSERT_NE(replies, nullptr);
    EXPECT_EQ(replies->GetTextItem()->GetColor(), 0xFFFFFFFFu);
    auto* dialogue = dynamic_cast<CLinkTextItem*>(m_main->GetDialogueWidget()->GetItem());
    ASSERT_NE(dialogue, nullptr);
    EXPECT_EQ(dialogue->GetName(), "DialogArea");
    EXPECT_TRUE(dialogue->IsVisible());

    // The spells: slot k shows spell k - 1, not available, its main sprite and L1.
    for (int32_t i = 0; i < CMainInterface::kSpells; ++i) {
        // The loop counts spells from 0 while the widgets are named from 1: spell 0 stands in
        // "Spl1", spell 7 in "Spl8".
        const std::string spell = CMainInterface::GetSpellName(i);
        CSpellWidget* slot = m_main->GetSpellWidget(i);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->GetName(), "Spl" + std::to_string(i + 1));
        EXPECT_EQ(slot->IsAvailable(), 0);
        EXPECT_FALSE(slot->IsDraggable());
        // The slot's item and its first sprite are the same object, the main sprite. These are
        // pointer comparisons: an equal copy would not pass, since a change made through the
        // interface would then not reach the slot.
        EXPECT_EQ(slot->GetItem(), m_main->GetSpellSprite(i, CMainInterface::SPELL_MAIN));
        EXPECT_EQ(slot->GetFirstSprite(), m_main->GetSpellSprite(i, CMainInterface::SPELL_MAIN));
        EXPECT_EQ(slot->GetSecondSprite(), m_main->GetSpellSprite(i, CMainInterface::SPELL_L1));
        // Both tables are indexed by the ESpellSprite value. They differ in the last entry: that
        // sprite has the bare spell name, like the main one, but its file ends in "_L2". A search
        // by name therefore cannot tell the two apart; the enum value can.
        const char* names[] = { "", "_H", "_M", "_L1", "" };
        const char* files[] = { "", "_H", "_M", "_L1", "_L2" };
        for (int s = 0; s < CMainInterface::SPELL_SPRITES; ++s) {
            CSprItem* sprite = m_main->GetSpellSprite(i, CMainInterface::ESpellSprite(s));
            ASSERT_NE(sprite, nullptr);
            EXPECT_TRUE(sprite->HasSprite()) << spell << s;
            EXPECT_EQ(sprite->GetName(), spell + names[s]);
            EXPECT_EQ(sprite->GetFileName(), "Spr\\J_" + spell + files[s] + ".spr");
            // Location texts lie from 1245 to 1252, both included: eight ids. They do not simply
            // count up from the first spell, since spell 0 has 1247.
            EXPECT_EQ(sprite->GetLocationText() > 1244 && sprite->GetLocationText() < 1253, true);
        }
    }
    // Three spot checks of exact ids, each on another spell and another of its sprites, because
    // the loop above checks only a range for the location and nothing for the description.
    EXPECT_EQ(m_main->GetSpellSprite(0, CMainInterface::SPELL_H)->GetLocationText(), 1247);
    EXPECT_EQ(m_main->GetSpellSprite(7, CMainInterface::SPELL_L2)->GetDescriptionText(), 1395);
    EXPECT_EQ(m_main->GetSpellSprite(2, CMainInterface::SPELL_M)->GetDescriptionText(), 1253);

    // The own sprites and the text index.
    ASSERT_NE(m_main->GetGlassCursor(), nullptr);
    EXPECT_EQ(m_main->GetGlassCursor()->GetFileName(), "Spr\\C_Loupe.spr");
    EXPECT_FALSE(m_main->GetFrieze()->IsVisible());
    // The level sprites have positions of their own, apart from the gauge widgets: 0.02625 of 800
    // pixels is column 21, where the gauge test below looks for it.
    EXPECT_FLOAT_EQ(m_main->GetPlayerLevel()->GetX(), 0.02625f);
    EXPECT_FLOAT_EQ(m_main->GetEnemyLevel()->GetX(), 0.94f);
    // Lookups work right after creation, so creation itself has read the index; no LoadTextIndex
    // call is needed first.
    EXPECT_EQ(m_main->GetTextId(3), 20);
    EXPECT_EQ(m_main->GetTextId(30), 21);
    EXPECT_EQ(m_main->GetPendingLine(), -1);
    EXPECT_EQ(Log().find("Erreur"), std::string::npos) << Log();

    // Sixteen objects, as many as the slots; a seventeenth is refused.
    for (int i = 0; i < 17; ++i) {
        // With i from 0 to 15 the sixteen slots fill up and AddItem returns true; at i = 16 no
        // slot is left and it must return false.
        FakeItem* item = Keep(new FakeItem(("Objet" + std::to_string(i)).c_str()));
        EXPECT_EQ(m_main->AddItem(item), i < 16) << i;
    }
}

// Each round starts in one display mode, rebuilds into the other and then back. The sprite's file
// has to be chosen again at each rebuild, because the mode may have changed since the interface
// was created.
TEST_F(MainInterfaceTest, TheToolBarsSpriteFollowsTheDisplayModeAlsoAfterARebuild)
{
    struct Case {
        bool hardware;
        const char* file;
    };
    const Case cases[] = { { false, "Spr\\I_Ailes_soft.spr" }, { true, "Spr\\I_Ailes.spr" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The mode comes from the settings text, with the resolution kept the same, so the only
        // difference between the two rounds is the hardware switch.
        Make(std::string("bScreenResolution=1\nbUseHardware=") + (c.hardware ? "1" : "0"));
        ASSERT_EQ(m_core->IsHardware(), c.hardware);
        EXPECT_EQ(m_main->GetToolBarSprite()->GetFileName(), c.file);
        // The bar must show the very sprite the interface holds, otherwise changing the file on
        // that sprite would not change what is drawn.
        EXPECT_EQ(m_main->GetToolBar()->GetItem(), m_main->GetToolBarSprite());
        // The other mode comes first and the starting mode second. From software the files are
        // thus I_Ailes.spr, then I_Ailes_soft.spr; a sprite that only ever changed once would fail
        // the second step.
        for (bool hardware : { !c.hardware, c.hardware }) {
            Rebuild(hardware);
            EXPECT_EQ(m_main->GetToolBarSprite()->GetFileName(),
                hardware ? "Spr\\I_Ailes.spr" : "Spr\\I_Ailes_soft.spr");
            // A file name alone would survive a rebuild that loaded nothing, so HasSprite is asked
            // too, on the bar, on one spell sprite and on the cursor.
            EXPECT_TRUE(m_main->GetToolBarSprite()->HasSprite());
            EXPECT_TRUE(m_main->GetSpellSprite(4, CMainInterface::SPELL_L2)->HasSprite());
            EXPECT_TRUE(m_main->GetGlassCursor()->HasSprite());
            EXPECT_FLOAT_EQ(m_main->GetEnemyLevel()->GetX(), 0.94f);
            // If a rebuild replaced a sprite without handing it to its slot again, the slot would
            // go on showing the former object; comparing the pointers catches that.
            EXPECT_EQ(m_main->GetSpellWidget(4)->GetItem(), m_main->GetSpellSprite(4, CMainInterface::SPELL_MAIN));
        }
        // The instance is dropped before the next Make, and m_core is set to null with it so that
        // the fixture does not keep a pointer to a core that is no longer the current one.
        CCore::SetInstance(nullptr);
        m_core = nullptr;
    }
}

// ---- the bands behind the dialogue and comment areas --------------------------------------------

TEST_F(MainInterfaceTest, SoftwareBandsOnlyWhileTheirAreaIsDrawnAndSubtitlesOrChoicesAreOn)
{
    // This setting gives an 800 x 600 screen, as the pixels read below show; 32-bit pixels let the
    // colours be compared without rounding.
    Make("bScreenResolution=1\nbUse32BitsScreen=1");
    struct Case {
        bool dialogue, comment, subtitles, choice;
    };
    // A band needs its own area active and at least one of the two switches. The first two rows
    // tell the areas apart, the third uses the choice switch in place of subtitles, the fourth has
    // both areas but no switch, the fifth both switches but no area.
    const Case cases[] = { { true, false, true, false }, { false, true, true, false }, { true, true, false, true },
        { true, true, false, false }, { false, false, true, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dialogue << c.comment << c.subtitles << c.choice);
        // Each case sets all four states anew, since the same interface serves for the whole loop
        // and would otherwise carry over those of the case before.
        m_main->GetDialogueWidget()->SetActive(c.dialogue);
        m_main->GetCommentWidget()->SetActive(c.comment);
        m_main->SetSubtitleSwitch(c.subtitles);
        m_main->SetMultipleChoiceOpen(c.choice);
        // Texts empty: the areas draw nothing of their own over the bands.
        FillBack(0x00123456);
        // The screen was filled with a colour that is not black, so a black pixel after this call
        // can only have come from drawing and an untouched one still shows 0x123456.
        m_main->Draw();
        const bool on = c.subtitles || c.choice;
        // Example: in the second case the dialogue area is off, so its rows keep 0x123456, while
        // the comment area is on with subtitles and its rows turn black.
        const uint32_t dialogueBand = c.dialogue && on ? 0xFF000000u : 0x00123456u;
        const uint32_t commentBand = c.comment && on ? 0xFF000000u : 0x00123456u;
        // The points sit on both sides of each edge. The dialogue band takes rows 480 to 599, so
        // 479 must stay untouched; the comment band takes rows 0 to 59, a tenth of 600, so 60 must
        // stay untouched. The mask leaves the top byte out, which is no part of the colour
        // compared here.
        EXPECT_EQ(Pixel(400, 479) & 0xFFFFFF, 0x123456u);
        EXPECT_EQ(Pixel(0, 480) & 0xFFFFFF, dialogueBand & 0xFFFFFF);
        EXPECT_EQ(Pixel(799, 599) & 0xFFFFFF, dialogueBand & 0xFFFFFF);
        EXPECT_EQ(Pixel(300, 0) & 0xFFFFFF, commentBand & 0xFFFFFF);
        EXPECT_EQ(Pixel(799, 59) & 0xFFFFFF, commentBand & 0xFFFFFF);
        EXPECT_EQ(Pixel(400, 60) & 0xFFFFFF, 0x123456u);
    }
}

// The band's first row is 480 whatever the resolution, and a screen 480 rows high ends at row 479.
// Nothing of the band may show, and drawing must not write past the surface to place it.
TEST_F(MainInterfaceTest, At640By480TheDialogueBandLiesBelowTheBackBuffer)
{
    Make("bScreenResolution=0");
    // The height is asserted first because the check rests on it: on a taller screen row 479 would
    // say nothing about the bottom edge.
    ASSERT_EQ(Back()->m_height, 480u);
    m_main->GetDialogueWidget()->SetActive(true);
    ClearBack();
    m_main->Draw();
    // Both ends and the middle of the last row, so that a band cut too short or too narrow would
    // still be noticed.
    for (int x : { 0, 320, 639 })
        EXPECT_EQ(Pixel(x, 479), 0u);
}

// The drawing is checked through the calls the device recorded rather than through pixels: which
// states were set before the quad, what the quad holds, and which states are left behind.
TEST_F(MainInterfaceTest, TheHardwareBandIsOneTranslucentQuadThroughTheWorldsBatch)
{
    Make("bScreenResolution=1\nbUseHardware=1");
    ASSERT_TRUE(m_core->IsHardware());
    ASSERT_NE(g_D3DDevice, nullptr);
    // The inactive round comes first and must record no draw at all, which also shows that the
    // single draw of the second round belongs to the band.
    for (bool active : { false, true }) {
        m_main->GetDialogueWidget()->SetActive(active);
        // Creation and the earlier round have left calls in the record; cleared here, it holds
        // this one Draw.
        g_D3DDevice->ClearCalls();
        m_main->Draw();
        std::vector<const D3DCALLRECORD*> draws;
        std::vector<std::vector<DWORD>> states;
        for (const D3DCALLRECORD& call : g_D3DDevice->Calls()) {
            // The vector keeps pointers into the device's record, so they must be used before
            // anything clears that record or adds to it. The vertices are therefore read before
            // the device is called again at the end of the round.
            if (call.name == "DrawPrimitive")
                draws.push_back(&call);
            // Only the states set before the first draw are gathered. Those set afterwards put the
            // device back and are checked by their result at the end.
            if (call.name == "SetRenderState" && draws.empty())
                states.push_back(call.args);
        }
        if (!active) {
            EXPECT_TRUE(draws.empty());
            continue;
        }
        ASSERT_EQ(draws.size(), 1u);
        // Order counts in this comparison. With ONE and INVSRCALPHA the screen keeps 1 - alpha of
        // itself: for the vertex colour 0x80000000, black with alpha 128, a channel of 200 becomes
        // 200 x 127 / 255, about 100. Depth writing is off so that the band does not hide what is
        // drawn after it.
        const std::vector<std::vector<DWORD>> expected = { { D3DRENDERSTATE_ALPHABLENDENABLE, 1 },
            { D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE }, { D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA },
            { D3DRENDERSTATE_ZWRITEENABLE, 0 } };
        EXPECT_EQ(states, expected);
        const std::vector<CQuadVertex> v = kit::RecordingDevice::Vertices<CQuadVertex>(*draws[0]);
        // Six vertices are two triangles, that is one rectangle.
        ASSERT_EQ(v.size(), 6u);
        // The limits start reversed, far outside the screen, so the first vertex replaces them
        // all. The order of the corners does not matter then; only the rectangle they enclose is
        // checked.
        float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
        for (const CQuadVertex& vertex : v) {
            EXPECT_EQ(vertex.diffuse, 0x80000000u);
            EXPECT_FLOAT_EQ(vertex.z, 0.9f);
            EXPECT_FLOAT_EQ(vertex.rhw, 0.1f);
            left = std::min(left, vertex.x), right = std::max(right, vertex.x);
            top = std::min(top, vertex.y), bottom = std::max(bottom, vertex.y);
        }
        EXPECT_EQ(left, 0.0f);
        EXPECT_EQ(right, 800.0f);
        EXPECT_EQ(top, 480.0f);
        EXPECT_EQ(bottom, 600.0f);
        // Both variables start with the value opposite to the expected one, so a query that wrote
        // nothing would fail instead of passing by chance.
        DWORD blend = 1, zwrite = 0;
        g_D3DDevice->GetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, &blend);
        g_D3DDevice->GetRenderState(D3DRENDERSTATE_ZWRITEENABLE, &zwrite);
        EXPECT_EQ(blend, 0u);
        EXPECT_EQ(zwrite, 1u);
    }
}

// The function is called here without an interface or a core, on a device and a host made by hand.
// The first block has a device; its end destroys it, and the second half then runs the same call
// without one.
TEST(MainInterfaceBox, OneTranslucentQuadOnTheRecordingDeviceAndNothingWithoutIt)
{
    {
        kit::RecordingDevice device(800, 600);
        kit::EffectsHost host(800, 600, PFID_R5G6B5);
        host.hardware = true;
        // Surfaces are counted before the call and not assumed to be zero, because the host may
        // hold some of its own.
        const size_t live = dxstandin::LiveSurfaces();
        device.ClearCalls();
        // The arguments are left, top, right, bottom and colour: 0, 480, 800, 600 is the dialogue
        // band at 800 x 600.
        CMainInterface::FillTranslucentRect(0, 480, 800, 600, 0x80000000);
        EXPECT_EQ(dxstandin::LiveSurfaces(), live) << "the 2 x 2 texture is released";
        // One BeginScene and one EndScene: the box opens and closes its own scene, so it must not
        // be called inside another one.
        EXPECT_EQ(device.Named("BeginScene").size(), 1u);
        EXPECT_EQ(device.Named("EndScene").size(), 1u);
        const auto textures = device.Named("SetTexture");
        // The first SetTexture binds the box's texture, the second binds null. Without the second
        // the device would keep referring to a texture that has just been released.
        ASSERT_EQ(textures.size(), 2u);
        EXPECT_NE(textures[0]->object, nullptr);
        EXPECT_EQ(textures[1]->object, nullptr);
        EXPECT_EQ(device.StageState(0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
        EXPECT_EQ(device.StageState(0, D3DTSS_MAGFILTER), DWORD(D3DTFG_LINEAR));
        EXPECT_EQ(device.StageState(0, D3DTSS_MINFILTER), DWORD(D3DTFN_LINEAR));
        // Blending is off and depth writing on again afterwards; left as the box needs them, they
        // would change whatever is drawn next.
        EXPECT_EQ(device.RenderState(D3DRENDERSTATE_ALPHABLENDENABLE), 0u);
        EXPECT_EQ(device.RenderState(D3DRENDERSTATE_ZWRITEENABLE), 1u);
        const auto draws = device.Named("DrawPrimitive");
        ASSERT_EQ(draws.size(), 1u);
        const std::vector<CQuadVertex> v = kit::RecordingDevice::Vertices<CQuadVertex>(*draws[0]);
        ASSERT_EQ(v.size(), 6u);
        for (const CQuadVertex& vertex : v)
            EXPECT_EQ(vertex.diffuse, 0x80000000u);
        EXPECT_EQ(host.batch.m_useColor, 0) << "the colour override does not outlive the box";
        EXPECT_EQ(host.batch.m_useAlpha, 0);
    }
    // No Direct3D device: nothing drawn, nothing made.
    ASSERT_EQ(g_D3DDevice, nullptr);
    // The hardware switch stays on here, so it is the null device alone that must stop the
    // drawing. No surface may be made and no vertex left waiting in the batch, where a later flush
    // would draw it.
    kit::EffectsHost host(800, 600, PFID_R5G6B5);
    host.hardware = true;
    const size_t live = dxstandin::LiveSurfaces();
    CMainInterface::FillTranslucentRect(0, 480, 800, 600, 0x80000000);
    EXPECT_EQ(dxstandin::LiveSurfaces(), live);
    EXPECT_FALSE(host.batch.HasVertices());
}

// A level is shown by cutting the sprite from above: the bottom stays in place and the first drawn
// row moves. Each case draws once with the gauge inactive and once active, then looks for that
// first row.
TEST_F(MainInterfaceTest, TheGaugeLevelIsCutAtItsRow)
{
    Make("bScreenResolution=1\nbUse32BitsScreen=1");
    // The level sprite stands at pixel (21, 207) and is 240 rows high, over the
    // gauge's 200; its clip starts at row 202 + 1.8 x (100 - the stored value).
    struct Case {
        int32_t stored; // 100 minus the level
        int32_t firstRow;
    };
    // By the formula above, 0 gives 202 + 180 = 382, 50 gives 202 + 90 = 292 and -10 gives 202 +
    // 198 = 400, so a value below 0 is not clamped. For 100 the clip starts at 202, but the sprite
    // itself begins at 207, and that is the first row seen.
    const Case cases[] = { { 0, 382 }, { 50, 292 }, { 100, 207 }, { -10, 400 } };
    CWidget* gauge = m_main->Find("JaugePlayer");
    ASSERT_NE(gauge, nullptr);
    gauge->GetItem()->SetVisible(false); // the gauge's frame off: the level alone
    // Column 29 lies inside the sprite, which starts at 21. Row 446 is its last: 240 rows counted
    // from 207.
    const int x = 29, bottom = 207 + 239;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        m_main->SetGauges(c.stored, 0);
        // The level is a sprite of the interface and not the widget's item, so it has to follow
        // the gauge's state by itself: an inactive gauge must hide it too.
        gauge->SetActive(false);
        ClearBack();
        m_main->Draw();
        EXPECT_EQ(Pixel(x, bottom), 0u) << "nothing while the gauge is not drawn";
        gauge->SetActive(true);
        ClearBack();
        m_main->Draw();
        // Once the bottom row is known to be drawn, the search below is bound to find a row and
        // cannot end at -1.
        ASSERT_NE(Pixel(x, bottom), 0u);
        // The scan starts at 150, well above the sprite's top at 207, so a level drawn too high is
        // found as well as one drawn too low.
        int32_t first = -1;
        for (int32_t y = 150; y <= bottom && first < 0; ++y)
            if (Pixel(x, y) != 0)
                first = y;
        EXPECT_EQ(first, c.firstRow);
        // The row under the sprite stays empty: the clip moves the upper edge only.
        EXPECT_EQ(Pixel(x, bottom + 1), 0u);
    }
}

// ---- rebuilds, re-creation and failures ------------------------------------------------------

TEST_F(MainInterfaceTest, ARebuildKeepsTheDialogueTheScenesSuspensionAndCountsTheBuffers)
{
    Make();
    // Known limits are set so that suspension can be seen in them: x1 reads 0.9 while the scene
    // runs and 0 while it is suspended.
    CWarpItem::SetCameraDeadScreen(0.1f, 0.9f, 0.1f, 0.9f);
    // The scene is suspended under a shown bar, and under a talk's replies with the
    // bar hidden: a rebuild changes neither.
    struct Case {
        bool playing, shown, suspended;
    };
    for (const Case& c : { Case { true, true, true }, Case { false, false, false }, Case { false, true, true },
             Case { true, false, true } }) {
        SCOPED_TRACE(testing::Message() << c.playing << c.shown << c.suspended);
        // Dialogue, bar and suspension are set apart from one another. The third case shows the
        // bar with the scene running, the second has no bar and a suspended state of its own, so a
        // rebuild that derived one from the other would fail.
        m_main->SetDialogPlaying(c.playing);
        m_main->SetToolBarShown(c.shown);
        if (c.suspended)
            m_main->SuspendScene();
        // Calls made while setting up are dropped, so a StopDialog found afterwards can come only
        // from the rebuild.
        Calls().clear();
        const size_t lines = LogCount("Number of buffers ");
        ASSERT_TRUE(m_core->RebuildDisplay());
        EXPECT_FALSE(HasCall("StopDialog"));
        EXPECT_EQ(m_main->IsDialogPlaying(), c.playing);
        // Suspension shows in four places that must agree: the interface's flag, the sprites'
        // switch, the zones' switch and the camera's limits. A rebuild that restored only some of
        // them would leave the scene half running.
        EXPECT_EQ(m_main->IsSceneSuspended(), c.suspended);
        EXPECT_EQ(CSpwItem::SpwsEnabled(), !c.suspended);
        EXPECT_EQ(g_bZonesEnabled, c.suspended ? 0 : 1);
        EXPECT_EQ(g_WarpDeadScreen.x1, c.suspended ? 0.0f : 0.9f);
        // Exactly one line more is logged for each rebuild, counted from the number before it
        // because creation may have logged its own.
        EXPECT_EQ(LogCount("Number of buffers "), lines + 1);
        // The next case expects to start from a running scene without dialogue; without these two
        // calls the suspension of this case would leak into it.
        m_main->RestoreScene();
        m_main->SetDialogPlaying(false);
    }
    // The count is the primary surface's back buffers.
    DDSURFACEDESC2 primary {};
    // DirectDraw requires dwSize to be filled in before the call and refuses a description whose
    // size it does not know.
    primary.dwSize = sizeof primary;
    ASSERT_NE(g_PrimarySurface, nullptr);
    ASSERT_EQ(g_PrimarySurface->GetSurfaceDesc(&primary), DD_OK);
    // Both counts are equal only if each such line logged so far carries this number. The line end
    // is part of the text searched for, so that a count of 1 does not also match 10.
    EXPECT_EQ(LogCount("Number of buffers " + std::to_string(primary.dwBackBufferCount) + "\n"),
        LogCount("Number of buffers "));
}

// Each round first dirties the state: bar shown, scene suspended, an item held, another index on
// disk. ReInitGame must leave all of it as after a first creation, and do so several times in a
// row.
TEST_F(MainInterfaceTest, ReInitialisingTheGameBuildsTheInterfaceAgain)
{
    Make();
    CWarpItem::SetCameraDeadScreen(0.1f, 0.9f, 0.1f, 0.9f);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        m_main->SetToolBarShown(true);
        m_main->SuspendScene();
        m_main->AddItem(Keep(new FakeItem("Cle")));
        WriteData("Txt/miraseIII.idx", KitWriteTextIndex(5, { { 100 + round, 5 } }));
        ASSERT_EQ(m_core->ReInitGame(), 0);
        EXPECT_FALSE(m_main->IsToolBarShown());
        EXPECT_FALSE(m_main->IsSceneSuspended());
        EXPECT_TRUE(CSpwItem::SpwsEnabled());
        EXPECT_EQ(g_WarpDeadScreen.x1, 0.9f);
        // y = 1 puts the bar's top at the lower edge of the screen, where creation places it.
        EXPECT_EQ(m_main->GetToolBar()->GetY(), 1.0f);
        EXPECT_FALSE(m_main->GetToolBar()->IsActive());
        EXPECT_EQ(m_main->FindItem("Cle"), nullptr);
        EXPECT_EQ(m_main->GetInfoZone()->GetTransferRequest(), 1);
        EXPECT_EQ(m_main->GetTextId(5), 100 + round) << "the index read again";
        // The same 56 rows as after a first creation: widgets left from the former tree would make
        // the number grow with each round.
        EXPECT_EQ(Table().size(), 56u);
        // The new interface must also stand a display rebuild; this would fail if the core still
        // referred to objects of the former one.
        ASSERT_TRUE(m_core->RebuildDisplay());
    }
}

// A failed Create leaves the object without tool bar, sprites or index. Every later call must then
// cope with those being null, in this order and with Close twice, since an owner may still run its
// usual frame and shutdown on it.
TEST_F(MainInterfaceTest, AfterAFailedCreationNothingIsTouched)
{
    Make();
    // A second object beside the one already made, so the failure is tried while a working
    // interface is in place.
    TestMainInterface broken;
    // The base creation fails on a script that is not there.
    EXPECT_FALSE(broken.Create("Scp\\Absent.scp"));
    EXPECT_EQ(broken.GetToolBar(), nullptr);
    EXPECT_EQ(broken.GetSpellSprite(0, CMainInterface::SPELL_MAIN), nullptr);
    broken.SetDialogPlaying(true);
    broken.Draw();
    broken.Update(40);
    broken.Release();
    broken.Refresh();
    broken.Recreate();
    broken.Close();
    broken.Close();
    // Without an index each line is unknown, and unknown is -1.
    EXPECT_EQ(broken.GetTextId(3), -1);
}

// ---- the text widgets ------------------------------------------------------------------------------

class TextWidgetTest : public MainInterfaceTest {
protected:
    // The base SetUp comes first because it provides the folder; the string table is then written
    // before Make, so the interface is created with it in place.
    void SetUp() override
    {
        MainInterfaceTest::SetUp();
        // Every hundredth character is a capital, from A at 0 to T at 1900. A text cut short or a
        // piece repeated then shows in a comparison, which 2000 equal letters would partly hide.
        m_long.assign(2000, 'a');
        for (size_t i = 0; i < m_long.size(); i += 100)
            m_long[i] = char('A' + i / 100);
        std::vector<uint8_t> table
            = KitWriteStringTable({ { 20, "", "Bonjour", 0 }, { 21, "", "Essai", 0 }, { 22, "", m_long, 0 } });
        kit::WriteHostFile(m_folder.Path() + "/Datas/CMN/CMN/Txt/strings.bin", table);
        Make();
    }
    std::string m_long;
};

// Each text is followed by a line break, and the paragraph flag puts one more in front. The
// gathered string and the item's shown text must agree after every step.
TEST_F(TextWidgetTest, AddTextGathersParagraphsOfTheStringTable)
{
    struct Step {
        int32_t id;
        bool paragraph;
        const char* text; // after the step
    };
    // In the last case the ids have no text, yet the breaks are still added: 999 gives one, 0 as a
    // paragraph adds two and -4 adds one, four in all. In the second case the leading break
    // appears even though nothing stands before it.
    const std::vector<std::vector<Step>> cases = {
        { { 20, false, "Bonjour\r\n" } },
        { { 20, true, "\r\nBonjour\r\n" } },
        { { 20, false, "Bonjour\r\n" }, { 21, true, "Bonjour\r\n\r\nEssai\r\n" } },
        { { 20, false, "Bonjour\r\n" }, { 21, false, "Bonjour\r\nEssai\r\n" } },
        { { 999, false, "\r\n" }, { 0, true, "\r\n\r\n\r\n" }, { -4, false, "\r\n\r\n\r\n\r\n" } },
    };
    for (const auto& steps : cases) {
        // A new widget for each case, because AddText appends to whatever is already gathered.
        CTextWidget widget("Texte", 0.0f, 0.0f, 0.5f, 0.2f, 0, -1, true, false);
        ASSERT_NE(widget.GetTextItem(), nullptr);
        EXPECT_EQ(widget.GetTextItem()->GetName(), "Text");
        EXPECT_EQ(widget.GetTextItem()->GetFont(), 1);
        for (const Step& step : steps) {
            widget.AddText(step.id, step.paragraph);
            EXPECT_EQ(widget.GetText(), step.text) << step.id;
            EXPECT_STREQ(widget.GetTextItem()->GetText(), step.text) << step.id;
        }
    }
}

// Clear empties the gathered string only; the item is not told. The next AddText then starts from
// nothing, so "Essai" replaces "Bonjour" instead of following it.
TEST_F(TextWidgetTest, ClearKeepsTheShownTextUntilTheNextAddText)
{
    CTextWidget widget("Texte", 0.0f, 0.0f, 0.5f, 0.2f, 0, -1, true, false);
    widget.AddText(20, false);
    widget.Clear();
    EXPECT_EQ(widget.GetText(), "");
    EXPECT_STREQ(widget.GetTextItem()->GetText(), "Bonjour\r\n");
    widget.AddText(21, false);
    EXPECT_STREQ(widget.GetTextItem()->GetText(), "Essai\r\n");
}

// The result has 2000 + 2 + 2 + 2000 + 2 = 4006 characters: the first text's own break, the
// paragraph's break, then the last one. No buffer of fixed size may cut it on its way to the item.
TEST_F(TextWidgetTest, LongTextsAreKeptWhole)
{
    CTextWidget widget("Texte", 0.0f, 0.0f, 0.5f, 0.2f, 0, -1, true, false);
    widget.AddText(22, false);
    widget.AddText(22, true);
    const std::string expected = m_long + "\r\n\r\n" + m_long + "\r\n";
    EXPECT_EQ(widget.GetText(), expected);
    EXPECT_EQ(std::string(widget.GetTextItem()->GetText()), expected);
    EXPECT_GT(widget.GetTextItem()->GetHeight(), 0.0f);
}

TEST_F(TextWidgetTest, SetPictureLaysTextAndPictureSideBySide)
{
    // Three bytes a pixel, all of the same grey: only the picture's size matters to the layout.
    std::vector<uint8_t> rgb(80 * 60 * 3, 0x80);
    WriteData("Jpg/Aide.jpg", KitEncodeJpeg(rgb.data(), 80, 60, 3));
    CTextPictureWidget page("Page", 0.0f, 0.0f, 1.0f, 0.5f, 0, -1, true, false);
    ASSERT_EQ(page.GetChildren().size(), 2u);
    EXPECT_EQ(page.GetChildren()[0]->GetName(), "WText");
    EXPECT_EQ(page.GetChildren()[1]->GetName(), "WPicture");
    EXPECT_EQ(page.GetTextWidget()->GetAnchor(), 8u);
    EXPECT_EQ(page.GetPictureWidget()->GetItemAlignment(), uint32_t(WIDGET_ITEM_CENTRED));
    page.SetPicture("Jpg\\Aide.jpg");
    ASSERT_NE(page.GetPicture(), nullptr);
    EXPECT_EQ(page.GetPicture()->GetName(), "Picture");
    EXPECT_TRUE(page.GetPicture()->IsLoaded());
    // Picture 80 pixels of 800: 0.2 wide, all as tall as the tallest (1); the gaps share
    // 1 - 0.65 - 0.2 between three.
    CWidget* text = page.GetTextWidget();
    CWidget* picture = page.GetPictureWidget();
    // The text takes 0.65 and the picture 0.2, so 0.15 is left and each of the three gaps is 0.05.
    // The text thus starts at 0.05 and the picture at 0.05 + 0.65 + 0.05 = 0.75.
    EXPECT_FLOAT_EQ(picture->GetWidth(), 0.2f);
    EXPECT_FLOAT_EQ(picture->GetHeight(), 1.0f);
    EXPECT_FLOAT_EQ(text->GetHeight(), 1.0f);
    EXPECT_FLOAT_EQ(text->GetX(), 0.05f);
    EXPECT_FLOAT_EQ(picture->GetX(), 0.75f);
    EXPECT_EQ(page.GetTextWidget()->GetTextItem()->GetHAlign(), 4);
    EXPECT_EQ(page.GetTextWidget()->GetTextItem()->GetVAlign(), 2);
    // A picture that cannot be read: the item empty, the layout made all the same.
    page.SetPicture("Jpg\\Absent.jpg");
    EXPECT_FALSE(page.GetPicture()->IsLoaded());
    // Without a picture the width falls to 0, while the height still follows the tallest of the
    // two, which is the text's 1.
    EXPECT_FLOAT_EQ(picture->GetWidth(), 0.0f);
    EXPECT_FLOAT_EQ(picture->GetHeight(), 1.0f);
}

// Names are compared without regard to case and the first child that matches wins. A container
// does not answer to its own name, whereas a plain widget does, as the last line shows.
TEST_F(TextWidgetTest, FindByNameAsksTheChildrenInOrderAndNeverTheContainer)
{
    CTextPictureWidget page("Page", 0.0f, 0.0f, 1.0f, 0.5f, 0, -1, true, false);
    // Its name equals the text widget's but for the case, and it is added last, so finding it
    // instead would mean that the children were searched in the wrong order.
    auto* second = new CWidget("wtext", 0.0f, 0.0f, 0.1f, 0.1f, 0, -1, true, false);
    page.AddChild(second);
    EXPECT_EQ(page.FindByName("WTEXT"), page.GetTextWidget());
    EXPECT_EQ(page.FindByName("wpicture"), page.GetPictureWidget());
    EXPECT_EQ(page.FindByName("Page"), nullptr);
    EXPECT_EQ(page.FindByName("Absent"), nullptr);
    EXPECT_EQ(page.GetTextWidget()->FindByName("wText"), page.GetTextWidget());
}

// ---- the text index -----------------------------------------------------------------------------

TEST_F(MainInterfaceTest, TheTextIndexTable)
{
    Make();
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        bool loaded;
        std::vector<std::pair<int32_t, int32_t>> lookups; // line, text id
        const char* logged; // an error line's text, null: none
    };
    // The greatest 32-bit line number. A table with one entry for each line up to it would need
    // gigabytes, and adding 1 to it would overflow.
    const int32_t huge = 0x7FFFFFFF;
    // The file begins with N, the greatest line, and M, the number of records; then come pairs of
    // text id and line. The writer's form with three arguments sets M apart from the records
    // really written, for files that announce more than they hold. Only a header that cannot be
    // read or a negative N makes loading fail; a bad M or a short file still loads what is there.
    const Case cases[] = {
        { "N 0, M 0", KitWriteTextIndex(0, {}), true, { { 0, -1 }, { 1, -1 }, { -1, -1 } }, nullptr },
        { "lines 0 and N", KitWriteTextIndex(7, { { 40, 7 }, { 41, 0 } }), true, { { 7, 40 }, { 0, 41 }, { 3, -1 } },
            nullptr },
        { "N + 1 and -1 skipped", KitWriteTextIndex(7, { { 40, 8 }, { 41, -1 }, { 42, 2 } }), true,
            { { 8, -1 }, { -1, -1 }, { 2, 42 } }, nullptr },
        { "the later record wins", KitWriteTextIndex(4, { { 50, 3 }, { 51, 1 }, { 52, 3 } }), true,
            { { 3, 52 }, { 1, 51 } }, nullptr },
        { "short file", KitWriteTextIndex(9, 5, { { 60, 1 }, { 61, 2 } }), true, { { 1, 60 }, { 2, 61 }, { 3, -1 } },
            "5 enregistrements annonces, 2 presents" },
        { "a record cut short", [] {
             // Two bytes less leave the second record incomplete. It must be dropped whole and not
             // read in part, so one record counts as present.
             auto f = KitWriteTextIndex(9, { { 60, 1 }, { 61, 2 } });
             f.resize(f.size() - 2);
             return f;
         }(),
            true, { { 1, 60 }, { 2, -1 } }, "2 enregistrements annonces, 1 presents" },
        { "negative N", KitWriteTextIndex(-1, { { 70, 0 } }), false, { { 0, -1 } }, "Numero de ligne maximum -1" },
        { "huge N in 8 bytes", KitWriteTextIndex(huge, 0, {}), true, { { huge, -1 }, { 0, -1 } }, nullptr },
        { "huge N, a record at its top", KitWriteTextIndex(huge, { { 80, huge } }), true, { { huge, 80 } }, nullptr },
        { "negative M", KitWriteTextIndex(3, -1, { { 90, 1 } }), true, { { 1, -1 } },
            "Nombre d'enregistrements -1 invalide" },
        { "no M", { 3, 0, 0, 0 }, true, { { 1, -1 }, { 3, -1 } }, "Nombre d'enregistrements illisible" },
        { "no header", { 3, 0 }, false, { { 0, -1 } }, "Entete illisible" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteData("Txt/Essai.idx", c.file);
        // The same message may have been logged by an earlier case, so the count is taken before
        // loading and compared after.
        const size_t logged = c.logged ? LogCount(c.logged) : 0;
        // The name is asked for in another case and with a backslash than the file was written
        // with; it must be found all the same.
        EXPECT_EQ(m_main->LoadTextIndex("TXT\\essai.IDX"), c.loaded);
        EXPECT_EQ(m_main->GetTextIndex().IsLoaded(), c.loaded);
        for (const auto& [line, id] : c.lookups)
            EXPECT_EQ(m_main->GetTextId(line), id) << line;
        if (c.logged) {
            EXPECT_EQ(LogCount(c.logged), logged + 1);
        }
        // The table may not grow with N, only with the records present. Eight bytes of file allow
        // one line at most, even where N is 0x7FFFFFFF.
        EXPECT_LE(m_main->GetTextIndex().CountLines() * 8, c.file.size());
    }
    // Loading again replaces the table; a missing file leaves none.
    WriteData("Txt/Essai.idx", KitWriteTextIndex(2, { { 5, 2 } }));
    ASSERT_TRUE(m_main->LoadTextIndex("Txt\\Essai.idx"));
    WriteData("Txt/Essai.idx", KitWriteTextIndex(2, { { 6, 1 } }));
    ASSERT_TRUE(m_main->LoadTextIndex("Txt\\Essai.idx"));
    EXPECT_EQ(m_main->GetTextId(2), -1);
    EXPECT_EQ(m_main->GetTextId(1), 6);
    EXPECT_FALSE(m_main->LoadTextIndex("Txt\\Absent.idx"));
    EXPECT_EQ(m_main->GetTextId(1), -1);
    EXPECT_EQ(LogCount("Impossible d'ouvrir le fichier Txt\\Absent.idx"), 1u);
}

} // namespace
