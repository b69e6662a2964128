// The documentation-base screen: its module, its widgets, the slots of the chapter and
// sub-chapter bars, the slide of the sub-chapter bar under the test clock, the card view,
// the history walked with Back and To and the three game commands that reach it; and the
// link texts of the base, whole whatever the length of a name.
#include "game/screen_fixture.h"

#include "game/DataBase.h"
#include "game/screens/BaseDoc.h"
#include "game/screens/BaseDocInterface.h"
#include "game/shell/GameCore.h"
#include "game/shell/ModuleFactory.h"
#include "kit/jpeg_writer.h"
#include "kit/lua_text.h"
#include "script/lua4/Lua4.h"
#include "ui/ButtonItem.h"
#include "ui/JpegItem.h"
#include "ui/LinkTextItem.h"
#include "ui/TxtItem.h"
#include "ui/Widget.h"
#include "ui/WidgetTrees.h"

#include <cmath>
#include <sstream>

using namespace uitest;

namespace {

// Texts of the string table.
constexpr uint32_t kBackText = 4520;
constexpr uint32_t kToText = 4521;
int32_t ChapterName(int32_t chapter)
{
    return 1000 + chapter;
}
int32_t SubChapterName(int32_t chapter, int32_t sub)
{
    return 100 * chapter + sub;
}
int32_t Title(int32_t card)
{
    return 20000 + card;
}
int32_t Body(int32_t card)
{
    return 30000 + card;
}

struct SCardRow {
    int32_t handle, chapter, sub;
    const char* picture;
};

// The base of the main tests: six chapters (10 ... 60) with 5, 4, 4, 3, 3 and 1 sub-chapters
// (sub-chapter k of chapter c has the handle 10 c + k); the cards below.
constexpr SCardRow kCards[] = {
    { 88, 10, 101, "" },
    { 5, 20, 202, "Jpg\\Carte.jpg" },
    { 9, 20, 202, "" },
    { 12, 30, 303, "" },
    { 14, 20, 201, "" },
    { 61, 60, 601, "" },
    { 70, 10, 105, "" },
};

// The database's three filling functions for the filling scripts, as the script API gives them.
int LuaAddChapter(lua_State* L)
{
    CDataBase::FromCore()->AddChapter(int32_t(lua_tonumber(L, 1)), int32_t(lua_tonumber(L, 2)));
    return 0;
}
int LuaAddSubChapter(lua_State* L)
{
    CDataBase::FromCore()->AddSubChapter(
        int32_t(lua_tonumber(L, 1)), int32_t(lua_tonumber(L, 2)), int32_t(lua_tonumber(L, 3)));
    return 0;
}
int LuaAddCard(lua_State* L)
{
    CCard card;
    card.chapter = int32_t(lua_tonumber(L, 1));
    card.subChapter = int32_t(lua_tonumber(L, 2));
    card.title = int32_t(lua_tonumber(L, 4));
    card.text = int32_t(lua_tonumber(L, 5));
    card.picture = lua_tostring(L, 6) ? lua_tostring(L, 6) : "";
    card.legend = int32_t(lua_tonumber(L, 7));
    card.copyright = int32_t(lua_tonumber(L, 8));
    CDataBase::FromCore()->AddCard(int32_t(lua_tonumber(L, 3)), &card);
    return 0;
}

// A Lua text literal.
std::string Quoted(const std::string& text)
{
    return kit::LuaQuoted(text);
}

class BaseDocTest : public screentest::ScreenFixture<CBaseDoc> {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        SCoreNeighbours n = CoreGetNeighbours();
        n.dataBase = &m_base;
        CoreSetNeighbours(n);
    }

    // The core with the screen's files, the strings and the base filled by its script.
    void Begin(const std::vector<int32_t>& subChapters = { 5, 4, 4, 3, 3, 1 },
        const std::vector<SCardRow>& cards = { std::begin(kCards), std::end(kCards) })
    {
        std::vector<KitStringRecord> strings = { { kBackText, "", "Retour a", 0 }, { kToText, "", "Aller a", 0 },
            { 1307, "", "Quitter", 0 } };
        strings.insert(strings.end(), m_extraStrings.begin(), m_extraStrings.end());
        std::ostringstream script;
        script << "BASE = {}\nfunction BASE.UnInitialize() end\nfunction BASE.Initialize()\n";
        for (size_t c = 0; c < subChapters.size(); ++c) {
            const int32_t chapter = int32_t(c + 1) * 10;
            strings.push_back({ uint32_t(ChapterName(chapter)), "", "Chapitre " + std::to_string(chapter), 0 });
            script << "  AddChapter(" << chapter << ", " << ChapterName(chapter) << ")\n";
            for (int32_t k = 1; k <= subChapters[c]; ++k) {
                const int32_t sub = chapter * 10 + k;
                strings.push_back({ uint32_t(SubChapterName(chapter, sub)), "", "Partie " + std::to_string(sub), 0 });
                script << "  AddSubChapter(" << chapter << ", " << sub << ", " << SubChapterName(chapter, sub)
                       << ")\n";
            }
        }
        for (const SCardRow& card : cards) {
            strings.push_back({ uint32_t(Title(card.handle)), "", "Fiche " + std::to_string(card.handle), 0 });
            strings.push_back({ uint32_t(Body(card.handle)), "", "Texte de la fiche " + std::to_string(card.handle)
                    + ", voir @" + std::to_string(card.handle) + "[elle-meme]", 0 });
            strings.push_back({ uint32_t(40000 + card.handle), "", "Legende " + std::to_string(card.handle), 0 });
            strings.push_back({ uint32_t(50000 + card.handle), "", "Credit " + std::to_string(card.handle), 0 });
            script << "  AddCard(" << card.chapter << ", " << card.sub << ", " << card.handle << ", "
                   << Title(card.handle) << ", " << Body(card.handle) << ", " << Quoted(card.picture) << ", "
                   << 40000 + card.handle << ", " << 50000 + card.handle << ")\n";
        }
        script << "end\n";
        kit::WriteHostFile(m_folder.Make("Datas/CMN/CMN/Txt/strings.bin"), KitWriteStringTable(strings));
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/Base.scp") << script.str();
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/BaseDoc.scp")
            << "BASEDOC = {}\nfunction BASEDOC.Initialize() bModuleReady = 1 end\n"
               "function BASEDOC.UnInitialize() end\n";
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/BaseDocInterface.scp")
            << "BASEDOCINTERFACE = {}\nfunction BASEDOCINTERFACE.Initialize() bScreenReady = 1 end\n"
               "function BASEDOCINTERFACE.UnInitialize() end\n";
        // Cartouches of six frames across the screen (none selected, then one per slot,
        // its tab lit), placed by their centre; buttons of three.
        WriteData("Spr/I_BD_Cartouche_Titre.SPR",
            kit::TabStrip(640, 38, 5, kit::Rgb555(1, 0, 0), kit::Rgb555(6, 0, 0), 320, 19));
        WriteData("Spr/I_BD_Cartouche_Ss_Titre.SPR",
            kit::TabStrip(640, 36, 5, kit::Rgb555(2, 0, 0), kit::Rgb555(7, 0, 0), 320, 18));
        WriteData("Spr/I_BD_popup.spr", OneFrame());
        for (const char* button : { "I_Save_retour", "I_BD_Bouton_back", "I_BD_Bouton_To" })
            WriteData(std::string("Spr/") + button + ".SPR", ThreeFrames());
        const std::vector<uint8_t> picture = KitPicture(32, 24, 3);
        WriteData("Jpg/I_Fond_BaseDoc.jpg", KitEncodeJpeg(picture.data(), 32, 24, 3));
        WriteData("Jpg/Carte.jpg", KitEncodeJpeg(picture.data(), 32, 24, 3));

        Start();
        lua_State* L = m_core->GetScriptManager()->GetLuaState();
        lua_register(L, "AddChapter", LuaAddChapter);
        lua_register(L, "AddSubChapter", LuaAddSubChapter);
        lua_register(L, "AddCard", LuaAddCard);
        ASSERT_TRUE(m_base.Create("Scp\\Base.scp"));
    }
    // The documentation-base module started as the core starts it; its interface current.
    CBaseDocInterface* Open()
    {
        CBaseDoc* module = StartModule("basedoc");
        EXPECT_NE(module, nullptr);
        return module ? module->GetInterface() : nullptr;
    }
    // The screen opened and its first update run (with the card it shows).
    CBaseDocInterface* Opened()
    {
        CBaseDocInterface* screen = Open();
        if (screen)
            screen->Update(m_now);
        return screen;
    }
    void SetCardVariable(const char* lua) { RunLua(std::string("nBaseDocCard = ") + lua); }
    void RunLua(const std::string& chunk)
    {
        ASSERT_EQ(lua_dostring(m_core->GetScriptManager()->GetLuaState(), chunk.c_str()), 0) << chunk;
    }
    float CardVariable() { return ScriptNumber("nBaseDocCard"); }
    std::string Text(const CWidget* widget)
    {
        const auto* text = widget ? dynamic_cast<const CTxtItem*>(widget->GetItem()) : nullptr;
        return text ? text->GetText() : "<none>";
    }
    // A text item's text without the blank an empty one is kept as.
    std::string Shown(const CWidget* widget)
    {
        std::string text = Text(widget);
        return text == " " ? "" : text;
    }
    uint32_t Colour(const CWidget* widget)
    {
        const auto* text = widget ? dynamic_cast<const CTxtItem*>(widget->GetItem()) : nullptr;
        return text ? text->GetColor() : 0;
    }
    std::string Tip(const CButtonItem* button)
    {
        return button && button->GetTooltip() ? button->GetTooltip()->GetText() : "<none>";
    }
    std::vector<int32_t> HistoryCards(const CBaseDocInterface* screen)
    {
        std::vector<int32_t> cards;
        for (const auto& entry : screen->GetHistory())
            cards.push_back(entry.card);
        return cards;
    }
    // Runs updates every 100 ms until the sub-chapter bar has slid in.
    void Slide(CBaseDocInterface* screen)
    {
        for (int i = 0; i < 8 && !screen->IsSlideFinished(); ++i) {
            m_now += 100;
            screen->Update(m_now);
        }
    }
    // A press of the left button on a widget, as the interface passes it on.
    static void Press(CBaseDocInterface* screen, CWidget* widget)
    {
        screen->OnItemEvent(widget, INTERFACE_EVENT_PRESS, 1);
    }
    static void Enter(CBaseDocInterface* screen, CWidget* widget)
    {
        screen->OnItemEvent(widget, INTERFACE_EVENT_ENTER, 0);
    }

    CDataBase m_base;
    std::vector<KitStringRecord> m_extraStrings;
    uint32_t m_now = 5000;
};

TEST_F(BaseDocTest, TheModuleRunsItsScriptsAndGivesTheScreenBack)
{
    Begin();
    CInterface* before = m_core->GetCurInterface();
    CBaseDocInterface* screen = Open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(m_core->GetCurInterface(), screen);
    EXPECT_EQ(m_module->GetPreviousInterface(), before);
    EXPECT_EQ(m_module->GetName(), "BaseDoc");
    EXPECT_EQ(ScriptNumber("bModuleReady"), 1.0f);
    EXPECT_EQ(ScriptNumber("bScreenReady"), 1.0f);
    EXPECT_TRUE(m_core->IsCursorVisible());
    EXPECT_EQ(screen->GetDesignWidth(), 640u);
    // The widget tree as the screen lays it out.
    CWidget* root = screen->GetRoot();
    for (const char* name : { "TitreFiche", "TexteFiche", "ImageFiche", "CopyrightImage", "LegendeImage", "Popup",
             "SCWidget0", "SCWidget4", "Chap1", "Chap5", "Exit" })
        EXPECT_NE(root->FindByName(name), nullptr) << name;
    EXPECT_EQ(screen->GetSubChaptersBar()->GetName(), "SubChaptersBar");
    EXPECT_EQ(screen->GetChaptersBar()->GetName(), "ChaptersBar");
    EXPECT_EQ(root->FindByName("Exit")->GetHintText(), "Quitter");
    EXPECT_FALSE(screen->GetPopup()->IsActive());
    EXPECT_FALSE(screen->GetPopup()->IsVisible());
    EXPECT_FALSE(screen->GetSubChaptersBar()->IsVisible());
    EXPECT_FALSE(screen->GetTextWidget()->IsActive());
    EXPECT_EQ(screen->GetSubChapterSlotWidget(2)->GetItemAlignment(), uint32_t(WIDGET_ITEM_AT_OFFSET));
    EXPECT_FALSE(screen->GetBackButton()->IsActive());
    EXPECT_FALSE(screen->GetToButton()->IsActive());
    EXPECT_FALSE(screen->GetCardList()->IsVisible());
    EXPECT_FALSE(screen->GetCardList()->IsActive());

    // Close, then the destructor, as the core ends a module: the screen goes back once.
    m_module->Close();
    EXPECT_EQ(m_core->GetCurInterface(), before);
    EXPECT_EQ(m_module->GetInterface(), nullptr);
    m_module.reset();
    EXPECT_EQ(m_core->GetCurInterface(), before);
}

TEST_F(BaseDocTest, TheChapterNamesFillTheFiveSlotsAndLeaveTheFifthChapterCurrent)
{
    Begin();
    CBaseDocInterface* screen = Open();
    ASSERT_NE(screen, nullptr);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Text(screen->GetChapterSlotWidget(i)), "Chapitre " + std::to_string((i + 1) * 10)) << i;
    // The fifth chapter (50) is the base's current one: its first sub-chapter is 501.
    EXPECT_EQ(m_base.GetCurSubChapterHandle(), 501);
}

TEST_F(BaseDocTest, TheFirstUpdateShowsTheCardTheScriptsAskFor)
{
    const struct {
        const char* variable; // null: unset
        int32_t shown;
        bool recorded;
    } cases[] = { { nullptr, 88, false }, { "'x'", 88, false }, { "-1", 88, false }, { "12", 12, true },
        { "12.75", 12, true } };
    Begin();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable ? c.variable : "unset");
        m_module.reset();
        RunLua(std::string("nBaseDocCard = ") + (c.variable ? c.variable : "nil"));
        CBaseDocInterface* screen = Opened();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->GetShownCard(), c.shown);
        EXPECT_EQ(Text(screen->GetTitleWidget()), "Fiche " + std::to_string(c.shown));
        EXPECT_EQ(HistoryCards(screen), c.recorded ? std::vector<int32_t> { c.shown } : std::vector<int32_t> {});
        EXPECT_FALSE(screen->GetBackButton()->IsActive());
        EXPECT_FALSE(screen->GetToButton()->IsActive());
        if (c.recorded) {
            EXPECT_EQ(CardVariable(), -1.0f);
        }
        // The card's chapter and sub-chapter take the slots and are coloured.
        const int32_t chapterSlot = c.shown == 88 ? 0 : 2;
        const int32_t subSlot = c.shown == 88 ? 0 : 2;
        EXPECT_EQ(screen->GetChapterSlot(), chapterSlot);
        EXPECT_EQ(screen->GetSubChapterSlot(), subSlot);
        EXPECT_EQ(Colour(screen->GetChapterSlotWidget(chapterSlot)), CBaseDocInterface::kSelectedColour);
        EXPECT_EQ(Colour(screen->GetSubChapterSlotWidget(subSlot)), CBaseDocInterface::kSelectedColour);
        EXPECT_EQ(Colour(screen->GetChapterSlotWidget(1)), CBaseDocInterface::kNameColour);
        EXPECT_EQ(screen->GetChapterCartouche()->GetFrame(), chapterSlot + 1);
        EXPECT_EQ(screen->GetSubChapterCartouche()->GetFrame(), subSlot + 1);
        EXPECT_TRUE(screen->GetTextWidget()->IsActive());
    }
}

TEST_F(BaseDocTest, TheSubChapterBarSlidesInUnderTheTestClock)
{
    Begin();
    CBaseDocInterface* screen = Opened();
    ASSERT_NE(screen, nullptr);
    Slide(screen);
    // Pressing the third chapter starts the slide again.
    Press(screen, screen->GetChapterSlotWidget(2));
    ASSERT_EQ(screen->GetSlideTimeLeft(), 300);
    EXPECT_FALSE(screen->IsSlideFinished());
    EXPECT_FALSE(screen->GetSubChaptersBar()->IsVisible());
    EXPECT_EQ(screen->GetSubChaptersBar()->GetLayout(), 0u);
    EXPECT_FALSE(screen->GetPopup()->IsActive());
    EXPECT_EQ(screen->GetSubChapterCartouche()->GetFrame(), 0);
    // Each update places the bar by the time left before it, then counts the time down.
    const uint32_t steps[] = { 40, 120, 100, 60 };
    for (uint32_t step : steps) {
        const int32_t left = screen->GetSlideTimeLeft();
        m_now += step;
        screen->Update(m_now);
        EXPECT_FLOAT_EQ(screen->GetSubChaptersBar()->GetX(), 0.0f);
        EXPECT_FLOAT_EQ(screen->GetSubChaptersBar()->GetY(), float(300 - left) * 0.00021f) << left;
        EXPECT_EQ(screen->GetSlideTimeLeft(), left - int32_t(step));
        EXPECT_FALSE(screen->GetSubChaptersBar()->IsVisible());
    }
    EXPECT_EQ(screen->GetSlideTimeLeft(), -20);
    m_now += 40;
    screen->Update(m_now);
    EXPECT_TRUE(screen->IsSlideFinished());
    // The bar rests at the end of the slide, whatever the length of the last frame.
    EXPECT_FLOAT_EQ(screen->GetSubChaptersBar()->GetY(), 300 * 0.00021f);
    EXPECT_EQ(screen->GetSubChaptersBar()->GetLayout(), 8u);
    EXPECT_TRUE(screen->GetSubChaptersBar()->IsVisible());
    EXPECT_TRUE(screen->GetSubChapterSlotWidget(0)->IsVisible());
    EXPECT_TRUE(screen->GetPopup()->IsActive());
}

TEST_F(BaseDocTest, TheSlotsAnswerTheMouse)
{
    Begin();
    CBaseDocInterface* screen = Opened();
    ASSERT_NE(screen, nullptr);
    Slide(screen);
    ASSERT_EQ(screen->GetChapterSlot(), 0);

    // Entering sub-chapter slot j: its cartouche frame, the pop-up under it, shown.
    for (int32_t j = 0; j < 5; ++j) {
        Enter(screen, screen->GetSubChapterSlotWidget(j));
        EXPECT_EQ(screen->GetSubChapterCartouche()->GetFrame(), j + 1);
        EXPECT_FLOAT_EQ(screen->GetPopup()->GetY(), -0.368f);
        EXPECT_TRUE(screen->GetPopup()->IsActive());
        EXPECT_EQ(screen->GetHoveredSubChapterSlot(), j);
    }
    const float xs[] = { 0.0f, 0.195f, 0.39375f, 0.59125f, 0.79375f };
    Enter(screen, screen->GetSubChapterSlotWidget(3));
    EXPECT_FLOAT_EQ(screen->GetPopup()->GetX(), xs[3]);
    // Entering a chapter slot: its cartouche frame; anything else: the current slots' frames.
    Enter(screen, screen->GetChapterSlotWidget(4));
    EXPECT_EQ(screen->GetChapterCartouche()->GetFrame(), 5);
    Enter(screen, screen->GetTitleWidget());
    EXPECT_EQ(screen->GetChapterCartouche()->GetFrame(), 1);
    EXPECT_EQ(screen->GetSubChapterCartouche()->GetFrame(), 1);
    EXPECT_FLOAT_EQ(screen->GetPopup()->GetX(), xs[0]);

    // Pressing a sub-chapter: its cards in the list under it, the pop-up down, its name coloured.
    Press(screen, screen->GetSubChapterSlotWidget(4));
    EXPECT_EQ(screen->GetSubChapterSlot(), 4);
    EXPECT_FLOAT_EQ(screen->GetPopup()->GetY(), 0.113f);
    EXPECT_FLOAT_EQ(screen->GetPopup()->GetX(), xs[4]);
    EXPECT_TRUE(screen->GetCardList()->IsVisible());
    EXPECT_TRUE(screen->GetCardList()->IsActive());
    EXPECT_EQ(screen->GetCardList()->GetSourceText(), "@70[Fiche 70]\r\n");
    EXPECT_FLOAT_EQ(screen->GetCardList()->GetX(), xs[4] + 0.01f);
    EXPECT_EQ(Colour(screen->GetSubChapterSlotWidget(4)), CBaseDocInterface::kSelectedColour);
    EXPECT_EQ(Colour(screen->GetSubChapterSlotWidget(0)), CBaseDocInterface::kNameColour);
    // Pressing elsewhere: the list goes, the pop-up goes up under the hovered slot.
    Press(screen, screen->GetTitleWidget());
    EXPECT_FALSE(screen->GetCardList()->IsVisible());
    EXPECT_FLOAT_EQ(screen->GetPopup()->GetY(), -0.368f);
    EXPECT_FLOAT_EQ(screen->GetPopup()->GetX(), xs[3]);

    // The current chapter pressed again rebuilds nothing.
    CItem* name = screen->GetSubChapterSlotWidget(0)->GetItem();
    Press(screen, screen->GetChapterSlotWidget(0));
    EXPECT_EQ(screen->GetSubChapterSlotWidget(0)->GetItem(), name);
    EXPECT_TRUE(screen->IsSlideFinished());
    EXPECT_EQ(screen->GetSubChapterSlot(), 4);
    // Another chapter: its sub-chapter names, the slide, its name coloured.
    Press(screen, screen->GetChapterSlotWidget(3));
    EXPECT_EQ(screen->GetChapterSlot(), 3);
    EXPECT_EQ(screen->GetSubChapterSlot(), 0);
    EXPECT_NE(screen->GetSubChapterSlotWidget(0)->GetItem(), name);
    EXPECT_EQ(Text(screen->GetSubChapterSlotWidget(0)), "Partie 401");
    EXPECT_EQ(Text(screen->GetSubChapterSlotWidget(2)), "Partie 403");
    EXPECT_EQ(Shown(screen->GetSubChapterSlotWidget(3)), "");
    EXPECT_EQ(screen->GetSlideTimeLeft(), 300);
    EXPECT_EQ(Colour(screen->GetChapterSlotWidget(3)), CBaseDocInterface::kSelectedColour);
    EXPECT_EQ(Colour(screen->GetChapterSlotWidget(0)), CBaseDocInterface::kNameColour);

    // Through the mouse: a press on the fifth chapter's name, then on the second sub-chapter.
    Slide(screen);
    const struct {
        int32_t x, y;
    } presses[] = { { 9 * 64, 14 }, { 3 * 64, 44 } };
    for (const auto& at : presses) {
        Mouse(at.x, at.y, false);
        screen->Update(m_now += 40);
        Mouse(at.x, at.y, true);
        screen->Update(m_now += 40);
        Slide(screen);
    }
    EXPECT_EQ(screen->GetChapterSlot(), 4);
    EXPECT_EQ(screen->GetSubChapterSlot(), 1);
    EXPECT_TRUE(screen->GetCardList()->IsVisible());
}

TEST_F(BaseDocTest, APressOnALinkOfTheCardListIsTheListsOwn)
{
    Begin();
    CBaseDocInterface* screen = Opened();
    ASSERT_NE(screen, nullptr);
    Slide(screen);
    Press(screen, screen->GetSubChapterSlotWidget(4));
    CLinkTextItem* list = screen->GetCardList();
    ASSERT_TRUE(list->IsVisible());
    ASSERT_FALSE(list->GetLinks().empty());
    // The middle of the first link, in display pixels.
    const CLinkTextItem::SLink& link = list->GetLinks()[0];
    const float width = float(m_core->GetDisplayWidth()), height = float(m_core->GetDisplayHeight());
    const int32_t x = int32_t(list->GetX() * width) + (link.left + link.right) / 2;
    const int32_t y = int32_t(list->GetY() * height) + (link.top + link.bottom) / 2;
    Mouse(x, y, false);
    screen->Update(m_now += 40);
    Mouse(x, y, true);
    screen->Update(m_now += 40);
    // The list took the press: it stays, its link selected, and the screen heard nothing.
    EXPECT_TRUE(list->IsVisible());
    EXPECT_EQ(list->GetLinks()[0].state, uint32_t(LINK_SELECTED));
    EXPECT_FLOAT_EQ(screen->GetPopup()->GetY(), 0.113f);
}

TEST_F(BaseDocTest, TheHistoryIsWalkedWithBackAndTo)
{
    Begin();
    CBaseDocInterface* screen = Opened();
    ASSERT_NE(screen, nullptr);
    CGameCore* game = Game();
    for (const char* card : { "5", "9", "12" })
        game->SendCommand("DisplayCard", card);
    EXPECT_EQ(HistoryCards(screen), (std::vector<int32_t> { 5, 9, 12 }));
    EXPECT_TRUE(screen->GetBackButton()->IsActive());
    EXPECT_FALSE(screen->GetToButton()->IsActive());
    EXPECT_EQ(Tip(screen->GetBackButton()), "Retour a Fiche 9");

    game->SendCommand("GetBack", "");
    game->SendCommand("getback", "");
    EXPECT_EQ(screen->GetShownCard(), 5);
    EXPECT_EQ(screen->GetHistoryPosition(), 1u);
    EXPECT_FALSE(screen->GetBackButton()->IsActive());
    EXPECT_TRUE(screen->GetToButton()->IsActive());
    EXPECT_EQ(Tip(screen->GetToButton()), "Aller a Fiche 9");
    // Back at the first card does nothing.
    game->SendCommand("GetBack", "");
    EXPECT_EQ(screen->GetShownCard(), 5);
    EXPECT_EQ(screen->GetHistoryPosition(), 1u);

    game->SendCommand("GoTo", "");
    EXPECT_EQ(screen->GetShownCard(), 9);
    EXPECT_TRUE(screen->GetBackButton()->IsActive());
    EXPECT_TRUE(screen->GetToButton()->IsActive());
    EXPECT_EQ(Tip(screen->GetBackButton()), "Retour a Fiche 5");
    EXPECT_EQ(Tip(screen->GetToButton()), "Aller a Fiche 12");
    game->SendCommand("GetBack", "");

    // A card recorded from the middle drops the ones after it.
    game->SendCommand("DisplayCard", "14");
    EXPECT_EQ(HistoryCards(screen), (std::vector<int32_t> { 5, 14 }));
    EXPECT_EQ(screen->GetHistoryPosition(), 2u);
    EXPECT_FALSE(screen->GetToButton()->IsActive());
    EXPECT_TRUE(screen->GetBackButton()->IsActive());
    // To at the end does nothing.
    game->SendCommand("GOTO", "");
    EXPECT_EQ(screen->GetShownCard(), 14);
    EXPECT_EQ(screen->GetHistoryPosition(), 2u);
}

TEST_F(BaseDocTest, TheScriptsAskWhichCardIsOnView)
{
    Begin();
    CBaseDocInterface* screen = Opened();
    ASSERT_NE(screen, nullptr);
    CGameCore* game = Game();
    const int32_t first = screen->GetShownCard();
    EXPECT_EQ(std::string(screen->SendCommand("GetShownCard", "")), std::to_string(first));
    for (const char* card : { "5", "9" })
        game->SendCommand("DisplayCard", card);
    EXPECT_STREQ(screen->SendCommand("GetShownCard", ""), "9");
    game->SendCommand("GetBack", "");
    EXPECT_STREQ(screen->SendCommand("getshowncard", nullptr), "5");
    game->SendCommand("GoTo", "");
    EXPECT_STREQ(screen->SendCommand("GetShownCard", ""), "9");
    EXPECT_EQ(screen->SendCommand("GetShownCards", ""), nullptr);
    EXPECT_EQ(screen->SendCommand(nullptr, ""), nullptr);
}

TEST_F(BaseDocTest, TheCardViewShowsThePictureWithItsLines)
{
    Begin();
    CBaseDocInterface* screen = Opened();
    ASSERT_NE(screen, nullptr);
    // Card 88 has no picture.
    EXPECT_EQ(screen->GetPictureWidget()->GetItem(), nullptr);
    EXPECT_EQ(Shown(screen->GetLegendWidget()), "");
    EXPECT_EQ(Shown(screen->GetCopyrightWidget()), "");
    auto* body = dynamic_cast<CLinkTextItem*>(screen->GetTextWidget()->GetItem());
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetName(), "CardText");
    EXPECT_EQ(body->GetSourceText(), "Texte de la fiche 88, voir @88[elle-meme]");
    ASSERT_EQ(body->GetLinks().size(), 1u);
    EXPECT_EQ(body->GetLinks()[0].card, 88);

    Game()->SendCommand("DisplayCard", "5");
    auto* picture = dynamic_cast<CJpegItem*>(screen->GetPictureWidget()->GetItem());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetName(), "CardPicture");
    EXPECT_TRUE(picture->IsLoaded());
    EXPECT_EQ(Text(screen->GetLegendWidget()), "Legende 5");
    EXPECT_EQ(Text(screen->GetCopyrightWidget()), "Credit 5");
    EXPECT_EQ(Text(screen->GetTitleWidget()), "Fiche 5");

    // The next card without one takes the picture away and empties the lines.
    Game()->SendCommand("DisplayCard", "9");
    EXPECT_EQ(screen->GetPictureWidget()->GetItem(), nullptr);
    EXPECT_EQ(Shown(screen->GetLegendWidget()), "");
    EXPECT_EQ(Shown(screen->GetCopyrightWidget()), "");
    // The screen draws, releases and refreshes with its card on.
    screen->Draw();
    screen->Release();
    screen->Refresh();
    screen->Draw();
}

TEST_F(BaseDocTest, AbsentCardsLeaveTheScreenAsItWas)
{
    Begin();
    CBaseDocInterface* screen = Opened();
    ASSERT_NE(screen, nullptr);
    Game()->SendCommand("DisplayCard", "5");
    const size_t lines = LogCount("Erreur ( CDataBase \\ GetCardByHandle ) : Erreur card introuvable !");
    CItem* body = screen->GetTextWidget()->GetItem();
    Game()->SendCommand("DisplayCard", "999");
    EXPECT_EQ(LogCount("Erreur ( CDataBase \\ GetCardByHandle ) : Erreur card introuvable !"), lines + 1);
    EXPECT_EQ(screen->GetShownCard(), 5);
    EXPECT_EQ(HistoryCards(screen), (std::vector<int32_t> { 5 }));
    EXPECT_EQ(screen->GetHistoryPosition(), 1u);
    EXPECT_EQ(Text(screen->GetTitleWidget()), "Fiche 5");
    EXPECT_EQ(screen->GetTextWidget()->GetItem(), body);
    EXPECT_EQ(screen->GetChapterSlot(), 1);
    EXPECT_EQ(screen->GetSubChapterSlot(), 1);
    EXPECT_NE(screen->GetPictureWidget()->GetItem(), nullptr);

    // A card whose chapter has no slot (the sixth chapter) shows alone: slots, bars and
    // names stay.
    Slide(screen);
    Game()->SendCommand("DisplayCard", "61");
    EXPECT_EQ(screen->GetShownCard(), 61);
    EXPECT_EQ(Text(screen->GetTitleWidget()), "Fiche 61");
    EXPECT_EQ(screen->GetChapterSlot(), 1);
    EXPECT_EQ(screen->GetSubChapterSlot(), 1);
    EXPECT_TRUE(screen->IsSlideFinished());
    EXPECT_EQ(Colour(screen->GetChapterSlotWidget(1)), CBaseDocInterface::kSelectedColour);
    EXPECT_EQ(screen->GetChapterCartouche()->GetFrame(), 2);
}

TEST_F(BaseDocTest, AnAbsentFirstCardLeavesTheScreenAsCreated)
{
    Begin({ 5, 4, 4, 3, 3, 1 }, { { 5, 20, 202, "" } });
    SetCardVariable("999");
    CBaseDocInterface* screen = Opened();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->GetShownCard(), -1);
    EXPECT_TRUE(screen->GetHistory().empty());
    EXPECT_EQ(CardVariable(), -1.0f);
    EXPECT_FALSE(screen->GetTextWidget()->IsActive());
    EXPECT_FALSE(screen->GetSubChaptersBar()->IsVisible());
    EXPECT_EQ(screen->GetChapterSlot(), 5);
    // No card asked for: card 88, absent too.
    m_module.reset();
    const size_t lines = LogCount("Erreur ( CDataBase \\ GetCardByHandle ) : Erreur card introuvable !");
    screen = Opened();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->GetShownCard(), -1);
    EXPECT_EQ(Shown(screen->GetTitleWidget()), "");
    EXPECT_EQ(LogCount("Erreur ( CDataBase \\ GetCardByHandle ) : Erreur card introuvable !"), lines + 1);
}

TEST_F(BaseDocTest, ASmallerBaseLeavesItsMissingSlotsEmptyAndInert)
{
    // Two chapters, the first with two sub-chapters and the second with one.
    Begin({ 2, 1 }, { { 88, 10, 101, "" }, { 7, 10, 102, "" }, { 8, 20, 201, "" } });
    const size_t errors = LogCount("Erreur");
    CBaseDocInterface* screen = Opened();
    ASSERT_NE(screen, nullptr);
    Slide(screen);
    EXPECT_EQ(Text(screen->GetChapterSlotWidget(0)), "Chapitre 10");
    EXPECT_EQ(Text(screen->GetChapterSlotWidget(1)), "Chapitre 20");
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(Shown(screen->GetChapterSlotWidget(i)), "") << i;
    EXPECT_EQ(screen->UsedSubChapterSlots(), 2);
    EXPECT_EQ(Text(screen->GetSubChapterSlotWidget(1)), "Partie 102");
    for (int j = 2; j < 5; ++j)
        EXPECT_EQ(Shown(screen->GetSubChapterSlotWidget(j)), "") << j;

    // Under the mouse, a slot is found on its tab when it shows a name; an empty one
    // nowhere, though the cartouche has a frame that lights its tab.
    for (int i = 0; i < 5; ++i)
        for (const auto& [slot, y] : { std::pair { screen->GetChapterSlotWidget(i), 14 },
                 { screen->GetSubChapterSlotWidget(i), 44 } }) {
            CWidget* found = screen->GetRoot()->HitTest((float(i * 128 + 64) + 0.5f) / 640, (float(y) + 0.5f) / 480);
            EXPECT_EQ(found == slot, !Shown(slot).empty()) << slot->GetName();
        }

    // The empty slots neither react nor log.
    Enter(screen, screen->GetSubChapterSlotWidget(1));
    for (int j = 2; j < 5; ++j) {
        Enter(screen, screen->GetSubChapterSlotWidget(j));
        Press(screen, screen->GetSubChapterSlotWidget(j));
    }
    for (int i = 2; i < 5; ++i) {
        Enter(screen, screen->GetChapterSlotWidget(i));
        Press(screen, screen->GetChapterSlotWidget(i));
    }
    EXPECT_EQ(screen->GetSubChapterCartouche()->GetFrame(), 2);
    EXPECT_EQ(screen->GetChapterCartouche()->GetFrame(), 1);
    EXPECT_EQ(screen->GetHoveredSubChapterSlot(), 1);
    EXPECT_EQ(screen->GetChapterSlot(), 0);
    EXPECT_EQ(screen->GetSubChapterSlot(), 0);
    EXPECT_TRUE(screen->IsSlideFinished());
    EXPECT_FALSE(screen->GetCardList()->IsVisible());

    // The second chapter uses its one slot; its card takes the slots.
    Press(screen, screen->GetChapterSlotWidget(1));
    EXPECT_EQ(screen->UsedSubChapterSlots(), 1);
    EXPECT_EQ(Text(screen->GetSubChapterSlotWidget(0)), "Partie 201");
    EXPECT_EQ(Shown(screen->GetSubChapterSlotWidget(1)), "");
    Slide(screen);
    Press(screen, screen->GetSubChapterSlotWidget(0));
    EXPECT_EQ(screen->GetCardList()->GetSourceText(), "@8[Fiche 8]\r\n");
    Game()->SendCommand("DisplayCard", "7");
    EXPECT_EQ(screen->GetChapterSlot(), 0);
    EXPECT_EQ(screen->GetSubChapterSlot(), 1);
    EXPECT_EQ(LogCount("Erreur"), errors);
}

class DataBaseLinkNames : public BaseDocTest { };

TEST_F(DataBaseLinkNames, ASixHundredCharacterNameGivesOneWholeEntry)
{
    const std::string name(600, 'n');
    m_extraStrings = { { 77, "", name, 0 }, { 78, "", "Sud", 0 } };
    Begin();
    CDataBase base;
    base.AddChapter(1, 0);
    base.AddSubChapter(1, 3, 77);
    base.AddSubChapter(1, 8, 78);
    CCard card;
    card.chapter = 1;
    card.subChapter = 3;
    card.title = 77;
    base.AddCard(40, &card);
    std::string text;
    ASSERT_TRUE(base.BuildSubChapterLinkTextByHandle(1, text));
    EXPECT_EQ(text, "@3[" + name + "]\r\n@8[Sud]\r\n");
    ASSERT_TRUE(base.BuildCardLinkText(1, 3, text));
    EXPECT_EQ(text, "@40[" + name + "]\r\n");
    // The link text item keeps what it can show of the long name, and the entry after it.
    std::string display;
    std::vector<SLinkSpan> links;
    ASSERT_TRUE(ParseLinkText(("@3[" + name + "]\r\n@8[Sud]\r\n").c_str(), display, links));
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[1].card, 8);
    EXPECT_EQ(display.substr(links[1].start, links[1].length), "Sud");
}

} // namespace
