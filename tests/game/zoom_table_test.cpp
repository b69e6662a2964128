// The eight zoom puzzles as each one starts: its module, script and picture, its
// sprite items in creation order with their flags, place and size, its hot
// areas on the main widget, and the orders in which it draws and updates its
// sprites, one table over them all.
#include "ui/JpegItem.h"
#include "zoom_fixture.h"

#include <cstdio>

namespace {

using namespace zoomtest;

struct SPuzzleCase {
    const char* module;
    const char* script;
    const char* picture;
    // name file period script notify pixel-exact visible loop animated | x y width height
    std::vector<std::string> sprites;
    // name anchor x y width height, hit-tested and drawn
    std::vector<std::string> widgets;
    std::vector<std::string> drawnFromTop;
    std::string updated;
};

const std::vector<SPuzzleCase>& Cases()
{
    static const std::vector<SPuzzleCase> cases = {
        { "MemphisMargelle", "scp\\Memphis\\Margelle.scp", "jpg\\P_Margelle_Fond.jpg",
            {
                "MargelleCup spr\\P_MargelleCup.SPR 66 S N X V - - | 0 0 0.02 0.02667",
                "Water spr\\P_MargelleWater.SPR 66 S - - V L A | 0 0 0.02 0.02667",
                "Papyrus1 spr\\P_MargellePap1.SPR 66 S N X - - A | 0 0 0.02 0.02667",
                "Papyrus2 spr\\P_MargellePap2.SPR 66 S N X - - A | 0 0 0.02 0.02667",
                "Papyrus3 spr\\P_MargellePap3.SPR 66 S N X - - A | 0 0 0.02 0.02667",
                "MargelleHalo spr\\P_MargelleHalo.SPR 66 S - - - L A | 0 0 0.02 0.02667",
                "MargelleMa spr\\P_MargelleMa.SPR 66 S N - V - A | 0 0 0.02 0.02667",
            },
            { "OffrandeZone 0 0.445 0.2433 0.0825 0.11 VA", "PapyrusZone 0 0.2025 0.07 0.57 0.5066 VA" },
            { "MargelleHalo", "Papyrus3", "Papyrus2", "Papyrus1", "MargelleMa", "Water", "MargelleCup" },
            "Sprite MargelleCup 1 0;Sprite Water 1 0;Sprite Papyrus1 1 0;Sprite Papyrus2 1 0;Sprite Papyrus3 "
            "1 0;"
            "Sprite MargelleMa 1 0;Sprite MargelleHalo 1 0;" },
        { "MemphisNiche", "scp\\Memphis\\Niche.scp", "jpg\\P_NicheFond.jpg",
            {
                "NicheScorpion spr\\P_NicheScorpion.SPR 66 S N X V L A | 0.5 0.5 0.02 0.02667",
                "NicheInterstice spr\\P_NicheInterstice.SPR 66 S N X V - A | 0.5 0.5 0.02 0.02667",
            },
            {}, { "NicheInterstice", "NicheScorpion" },
            "Sprite NicheScorpion 1 0;Sprite NicheInterstice 1 0;" },
        { "PaserImothep", "scp\\Maison de Paser\\PaserImothep.scp", "jpg\\Zoom Imothep.jpg",
            {
                "SPR_Figurine spr\\SIP1010010.SPR 66 S N X V - A | 0 0 0.02 0.02667",
                "SPR_Papier spr\\EXP1010010.SPR 66 S N X - L A | 0 0 0.02 0.02667",
            },
            {}, { "SPR_Figurine", "SPR_Papier" }, "Sprite SPR_Papier 1 0;Sprite SPR_Figurine 1 0;" },
        { "CarriereFoyer", "scp\\Assouan-Carriere\\CarriereFoyer.scp", "jpg\\ZoomFeu.jpg",
            {
                "P_fumee spr\\P_fumee.spr 66 S N X V L A | 0 0 0 0",
                "P_natte spr\\P_natte.spr 66 S N X - - A | 0 0 0 0",
                "P_couteau_etrange spr\\P_couteau_etrange.spr 0 S N X - L - | 0 0 0 0",
            },
            { "P_foyer 2 0 0.4 0.35 0.3 VA" }, { "P_fumee", "P_natte", "P_couteau_etrange" },
            "Sprite P_couteau_etrange 1 0;Sprite P_natte 1 0;Sprite P_fumee 1 0;" },
        { "TouyLivreDesRemedes", "scp\\Assouan-MaisonTouy\\TouyLivreDesRemedes.scp",
            "jpg\\ZoomLivreDesRemedes.jpg",
            {
                "P_LivreDesRemedesR11 spr\\P_LivreDesRemedesR11.spr 0 S N X V L - | 0 0 0 0",
                "P_LivreDesRemedesR21 spr\\P_LivreDesRemedesR21.spr 0 S N X V L - | 0 0 0 0",
                "P_LivreDesRemedesR31 spr\\P_LivreDesRemedesR31.spr 0 S N X V L - | 0 0 0 0",
            },
            { "Texte 11 0 0 1 0.3 -A" },
            { "P_LivreDesRemedesR11", "P_LivreDesRemedesR21", "P_LivreDesRemedesR31" },
            "Sprite P_LivreDesRemedesR11 1 0;Sprite P_LivreDesRemedesR21 1 0;Sprite P_LivreDesRemedesR31 1 "
            "0;" },
        { "TouyMastaba", "scp\\Assouan-MaisonTouy\\TouyMastaba.scp", "jpg\\ZoomCalame.jpg",
            {
                "SPR_Calame spr\\P_Calame.spr 0 - - X - L - | 0 0 0 0",
                "SPR_FormuleModele spr\\P_FormuleModele.spr 0 S N X - L - | 0 0 0 0",
                "SPR_PapyrusVierge spr\\P_PapyrusVierge.spr 0 S N X - L - | 0 0 0 0",
            },
            { "EncreRouge 8 0 0.15 0.2 0.35 VA", "Calame 0 0.29 0.53 0.09 0.24 VA" },
            { "SPR_PapyrusVierge", "SPR_FormuleModele", "SPR_Calame" },
            "Sprite SPR_Calame 1 0;Sprite SPR_FormuleModele 1 0;Sprite SPR_PapyrusVierge 1 0;" },
        { "TouyMortier", "scp\\Assouan-MaisonTouy\\TouyMortier.scp", "jpg\\ZoomMortier.jpg",
            {
                "P_Mortier spr\\P_Mortier.spr 0 S N X - L - | 0 0 0 0",
                "P_Pilon spr\\P_Pilon.spr 0 S N X - L - | 0 0 0 0",
                "P_Crottes_ane_sechees spr\\P_Crottes_ane_sechees.spr 0 - - - - L - | 0 0 0 0",
                "P_Feuilles_terebinthe spr\\P_Feuilles_terebinthe.spr 0 - - - - L - | 0 0 0 0",
                "P_Gomme spr\\P_Gomme.spr 0 - - - - L - | 0 0 0 0",
                "P_Graine_coloquinte spr\\P_Graine_coloquinte.spr 0 - - - - L - | 0 0 0 0",
                "P_Morceau_ceramique spr\\P_Morceau_ceramique.spr 0 - - - - L - | 0 0 0 0",
                "P_Ocre spr\\P_Ocre.spr 0 - - - - L - | 0 0 0 0",
                "P_Potion spr\\P_Potion.spr 66 - - - - L A | 0 0 0 0",
            },
            {},
            { "P_Potion", "P_Ocre", "P_Morceau_ceramique", "P_Graine_coloquinte", "P_Gomme",
                "P_Feuilles_terebinthe", "P_Crottes_ane_sechees", "P_Pilon", "P_Mortier" },
            "Sprite P_Mortier 1 0;Sprite P_Pilon 1 0;Sprite P_Crottes_ane_sechees 1 0;Sprite "
            "P_Feuilles_terebinthe 1 0;"
            "Sprite P_Gomme 1 0;Sprite P_Graine_coloquinte 1 0;Sprite P_Morceau_ceramique 1 0;Sprite P_Ocre "
            "1 0;"
            "Sprite P_Potion 1 0;" },
        { "TouyTorche", "scp\\Maison de Touy\\TouyTorche.scp", "jpg\\TouyTorche.jpg", {}, {}, {}, "" },
    };
    return cases;
}

const char* ScriptColumn(uint32_t handle, uint32_t script)
{
    if (handle == script)
        return "S";
    return handle == 0xFFFFFFFFu ? "-" : "?";
}

// The pixel-exact column is "?": the hits tell it.
std::string SpriteRow(CSprItem* sprite, uint32_t script)
{
    char row[512];
    snprintf(row, sizeof row, "%s %s %d %s %s %s %s %s %s | %.4g %.4g %.4g %.4g", sprite->GetName().c_str(),
        sprite->GetFileName().c_str(), sprite->GetPeriod(),
        ScriptColumn(sprite->GetScriptHandle(), script), sprite->GetNotify() ? "N" : "-", "?",
        sprite->IsVisible() ? "V" : "-",
        sprite->GetLoop() ? "L" : "-", sprite->IsAnimated() ? "A" : "-", sprite->GetX(), sprite->GetY(),
        sprite->GetWidth(), sprite->GetHeight());
    return row;
}

// The row with its pixel-exact column (the sixth word) as "?"; the flag appended to `exact`.
std::string WithoutExactFlag(std::string row, std::vector<bool>& exact)
{
    size_t at = 0;
    for (int word = 0; word < 5; ++word)
        at = row.find(' ', at) + 1;
    exact.push_back(row[at] == 'X');
    row[at] = '?';
    return row;
}

std::string WidgetRow(const CWidget* widget)
{
    char row[256];
    snprintf(row, sizeof row, "%s %u %.4g %.4g %.4g %.4g %s%s", widget->GetName().c_str(),
        widget->GetAnchor(), widget->GetX(), widget->GetY(), widget->GetWidth(), widget->GetHeight(),
        widget->IsVisible() ? "V" : "-", widget->IsActive() ? "A" : "-");
    return row;
}

TEST_F(ZoomTest, EveryPuzzleStartsWithTheItemsAndOrdersOfItsRow)
{
    Make();
    for (const SPuzzleCase& c : Cases()) {
        SCOPED_TRACE(c.module);
        m_module.reset();
        Trace();
        CPuzzleZoomTable* puzzle = Open(c.module);
        ASSERT_NE(puzzle, nullptr);
        EXPECT_EQ(puzzle->GetName(), c.module);
        EXPECT_EQ(puzzle->GetScriptFile(), c.script);
        EXPECT_FLOAT_EQ(puzzle->GetParameter(), 100.0f);
        // The torch's close-up alone opens without its script's Initialize.
        const bool torch = std::string(c.module) == "TouyTorche";
        EXPECT_EQ(Trace(), torch ? std::string() : "Initialize " + TableOf(c.script) + ";");
        ASSERT_NE(puzzle->GetBackground(), nullptr);
        EXPECT_EQ(puzzle->GetBackground()->GetName(), "FondZoom");
        EXPECT_EQ(puzzle->GetBackground()->GetFileName(), c.picture);
        EXPECT_TRUE(puzzle->GetBackground()->IsLoaded());

        // The sprites in creation order: each registered with the core under its name and watched.
        std::vector<std::string> sprites, watched;
        for (size_t i = 0; CSprItem* sprite = puzzle->GetSprite(i); ++i) {
            sprites.push_back(SpriteRow(sprite, puzzle->GetScriptHandle()));
            EXPECT_EQ(m_core->FindItem(sprite->GetName().c_str()), sprite);
        }
        for (const CItemRef& item : puzzle->GetWatchedItems())
            watched.push_back(item->GetName());
        // Pixel-exact or not is told by the hole of frame 0 once each sprite is shown and updated below.
        std::vector<std::string> expected;
        std::vector<bool> exact;
        for (const std::string& row : c.sprites)
            expected.push_back(WithoutExactFlag(row, exact));
        EXPECT_EQ(sprites, expected);
        ASSERT_EQ(watched.size(), c.sprites.size());
        for (size_t i = 0; i < watched.size(); ++i)
            EXPECT_EQ(c.sprites[i].rfind(watched[i] + " ", 0), 0u) << watched[i];

        std::vector<std::string> widgets;
        ASSERT_NE(puzzle->GetMainWidget(), nullptr);
        for (const CWidget* widget : puzzle->GetMainWidget()->GetChildren()) {
            widgets.push_back(WidgetRow(widget));
            EXPECT_EQ(widget->GetItem() != nullptr, widget->GetName() == "Texte") << widget->GetName();
        }
        EXPECT_EQ(widgets, c.widgets);

        EXPECT_EQ(DrawnFromTop(puzzle), c.drawnFromTop);
        EXPECT_EQ(UpdatedNames(puzzle, 40), c.updated + "Update 40;");
        for (size_t i = 0; CSprItem* sprite = puzzle->GetSprite(i); ++i)
            EXPECT_EQ(
                sprite->HitTest(float(sprite->PixelX() + 7) / 800.0f, float(sprite->PixelY() + 7) / 600.0f),
                !exact[i])
                << sprite->GetName();
    }
}

TEST_F(ZoomTest, TheMainWidgetHangsCentredUnderTheRootAndEveryPuzzleGoesCleanly)
{
    Make();
    const size_t children = Root()->GetChildren().size();
    for (const SPuzzleCase& c : Cases()) {
        SCOPED_TRACE(c.module);
        CPuzzleZoomTable* puzzle = Open(c.module);
        ASSERT_NE(puzzle, nullptr);
        ASSERT_EQ(Root()->GetChildren().size(), children + 1);
        EXPECT_EQ(Root()->GetChildren().back(), puzzle->GetMainWidget());
        EXPECT_EQ(WidgetRow(puzzle->GetMainWidget()), "MainWidget 1 0 0 0.9 0.9 VA");
        Trace();
        m_module.reset();
        EXPECT_EQ(Trace(), "UnInitialize " + TableOf(c.script) + ";");
        EXPECT_EQ(Root()->GetChildren().size(), children);
        for (const std::string& row : c.sprites)
            EXPECT_EQ(m_core->FindItem(row.substr(0, row.find(' ')).c_str()), nullptr) << row;
    }
}

} // namespace
