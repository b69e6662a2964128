// The in-game interface on a created core with the real widgets and items: the
// interface's own test form, which reaches its state, and the fixture that makes
// it the core's main interface at 800 x 600 over the kit's interface sprites.
#pragma once

#include "ui/items_fixture.h"

#include "game/interface/InterfaceWidgets.h"
#include "game/interface/MainInterface.h"
#include "game/interface/TextWidget.h"
#include "gfx2d/QuadBatch.h"
#include "kit/interface_sprites.h"
#include "kit/text_index_writer.h"
#include "ui/Widget.h"
#include "ui/WidgetTrees.h"
#include "warp/SpwItem.h"
#include "warp/WarpItem.h"
#include "warp/ZoneItem.h"

#include <cstdio>
#include <string>
#include <vector>

namespace ifacetest {

using namespace uitest;

class TestMainInterface : public CMainInterface {
public:
    void SetGauges(int32_t player, int32_t enemy) { m_playerGauge = player, m_enemyGauge = enemy; }
    void SetToolBarShown(bool shown) { m_toolBarShown = shown; }
    void SetMultipleChoiceOpen(bool open) { m_multipleChoiceOpen = open; }
    void SetDialogPlaying(bool playing) { m_dialogPlaying = playing; }
    void StopDialog() override
    {
        Calls().push_back("StopDialog");
        CMainInterface::StopDialog();
    }
    CWidget* Find(const char* name) { return m_root ? m_root->FindByName(name) : nullptr; }
    bool RootReacts() const { return m_rootReacts; }
    const std::string& DialogSoundName() const { return m_dialogSoundName; }
    void SetDialogSoundName(const std::string& name) { m_dialogSoundName = name; }
    // The help's button and container (the help pages' own widgets stand in for them).
    void SetHelpWidgets(CWidget* button, CContainerWidget* help) { m_tree.helpButton = button, m_tree.help = help; }
};

// A 3D world whose quad batch is real, so that the hardware band reaches the device.
class BatchWorld : public FakeWorld {
public:
    CQuadBatch* GetQuadBatch() override { return &m_batch; }
    CQuadBatch m_batch;
};

// One row of the tree: name, class, parent, order among the parent's children,
// anchor, place and size, hit-tested (visible) and drawn (active).
inline std::string Kind(const CWidget* w)
{
    if (dynamic_cast<const CSpellWidget*>(w))
        return "spell";
    if (dynamic_cast<const CZoomZoneWidget*>(w))
        return "zoom";
    if (dynamic_cast<const CInfoZoneWidget*>(w))
        return "info";
    if (dynamic_cast<const CDialogueWidget*>(w))
        return "dialogue";
    if (dynamic_cast<const CTextWidget*>(w))
        return "text";
    if (dynamic_cast<const CContainerWidget*>(w))
        return "container";
    return "widget";
}

inline void Rows(const CContainerWidget* parent, std::vector<std::string>& rows)
{
    int order = 0;
    for (const CWidget* child : parent->GetChildren()) {
        char row[256];
        snprintf(row, sizeof row, "%s|%s|%s|%d|%u|%.4g %.4g %.4g %.4g|%s%s", child->GetName().c_str(),
            Kind(child).c_str(), parent->GetName().c_str(), order++, child->GetAnchor(), child->GetX(),
            child->GetY(), child->GetWidth(), child->GetHeight(), child->IsVisible() ? "V" : "-",
            child->IsActive() ? "A" : "-");
        rows.push_back(row);
        if (auto* container = dynamic_cast<const CContainerWidget*>(child))
            Rows(container, rows);
    }
}

// A grid of the 800 x 600 screen, every 4 pixels across the rectangle from
// (x0, y0) to (x1, y1), right and bottom out.
struct SGrid {
    int x0 = 0, y0 = 0, x1 = 800, y1 = 600;
};

class MainInterfaceTest : public ItemsFixture {
protected:
    void SetUp() override
    {
        ItemsFixture::SetUp();
        SCoreNeighbours n = CoreGetNeighbours();
        n.widgets = &m_widgets;
        n.newWorld = [] { return static_cast<CCoreWorld*>(new BatchWorld); };
        CoreSetNeighbours(n);
        for (const KitDataFile& file : KitInterfaceSprites())
            WriteData(file.name, file.bytes);
        WriteData("Txt/miraseIII.idx", KitWriteTextIndex(30, { { 20, 3 }, { 21, 30 } }));
        CSpwItem::EnableSpws(true);
        CZoneItem::EnableZones(1);
    }
    void TearDown() override
    {
        ItemsFixture::TearDown();
        CSpwItem::EnableSpws(true);
        CZoneItem::EnableZones(1);
        CWarpItem::SetCameraDeadScreen(0.0f, 0.0f, 0.0f, 0.0f);
    }
    // A core at 800 x 600 (or as `options` say) whose main interface is a test one.
    TestMainInterface* Make(const std::string& options = "bScreenResolution=1")
    {
        m_main = new TestMainInterface;
        Start(options, nullptr, m_main);
        return m_main;
    }
    std::vector<std::string> Table()
    {
        std::vector<std::string> rows;
        if (auto* root = dynamic_cast<CContainerWidget*>(m_main->GetRoot()))
            Rows(root, rows);
        return rows;
    }
    // The (32-bit) back buffer's pixels on the grid once the root has drawn.
    std::vector<uint32_t> RootPicture(const SGrid& grid = SGrid())
    {
        ClearBack();
        m_main->GetRoot()->Draw();
        std::vector<uint32_t> pixels;
        for (int py = grid.y0; py < grid.y1; py += 4)
            for (int px = grid.x0; px < grid.x1; px += 4)
                pixels.push_back(Pixel(px, py));
        return pixels;
    }
    // How many of the grid's pixels, at their centres, the root finds `widget` on.
    int RootHits(CWidget* widget, const SGrid& grid = SGrid())
    {
        int hits = 0;
        for (int py = grid.y0; py < grid.y1; py += 4)
            for (int px = grid.x0; px < grid.x1; px += 4)
                hits += m_main->GetRoot()->HitTest((float(px) + 0.5f) / 800, (float(py) + 0.5f) / 600) == widget;
        return hits;
    }
    // Whether the widget draws something on the grid (the root's picture changes
    // while it is inactive) as `drawn` says, and the root finds it there only then.
    void ExpectFoundAsDrawn(CWidget* widget, bool drawn, const SGrid& grid = SGrid())
    {
        const bool active = widget->IsActive();
        const std::vector<uint32_t> with = RootPicture(grid);
        widget->SetActive(false);
        const std::vector<uint32_t> without = RootPicture(grid);
        widget->SetActive(active);
        EXPECT_EQ(with != without, drawn);
        if (drawn)
            EXPECT_GT(RootHits(widget, grid), 0);
        else
            EXPECT_EQ(RootHits(widget, grid), 0);
    }
    // Every pixel of the (32-bit) back buffer set to `colour`.
    void FillBack(uint32_t colour)
    {
        CDirectDrawSurface* back = Back();
        CPixelBufferLock lock(back, PB_LOCK_WRITE);
        for (uint32_t y = 0; y < back->m_height; ++y)
            for (uint32_t x = 0; x < back->m_width; ++x)
                reinterpret_cast<uint32_t*>(back->Row(y))[x] = colour;
    }
    void Rebuild(bool hardware)
    {
        m_core->SetMemoVar("bUseHardware", hardware ? "1" : "0");
        ASSERT_TRUE(m_core->RebuildDisplay());
        ASSERT_EQ(m_core->IsHardware(), hardware);
    }
    CWidgetTrees m_widgets;
    TestMainInterface* m_main = nullptr;
};

} // namespace ifacetest
