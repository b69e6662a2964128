// The menu's command language: each command makes one item, wraps it in a menu
// widget named by the script and adds it to "Wmenus"; a few change a widget or
// the menu. Screen positions are thousandths of the screen.
#include "game/screens/MenuInterface.h"

#include "core/Core.h"
#include "gfx2d/Sprite.h"
#include "log/Log.h"
#include "ui/ButtonItem.h"
#include "ui/JpegItem.h"
#include "ui/LstBoxItem.h"
#include "ui/SaveItem.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <strings.h>

using Tokens = std::vector<std::string>;

// One row of the command table. SendCommand compares the token count before it calls run, so a
// handler may index its tokens up to that count without checking.
struct CMenuInterface::SCommand {
    const char* name;
    // The tokens the command takes; -1: the whole argument, 0: none.
    int32_t tokens;
    // Receives exactly as many tokens as the row asks for, and its return value becomes the
    // script's answer.
    const char* (CMenuInterface::*run)(const Tokens& tokens);
};

// A count here must match the highest index its handler reads plus one: AddSprite reads up to
// t[8], hence 9. Change both together, or the handler reads past its tokens.
const CMenuInterface::SCommand CMenuInterface::kCommands[] = {
    { "AddBouton", 11, &CMenuInterface::AddButton },
    { "ChgText", 2, &CMenuInterface::ChangeText },
    { "ChgString", 2, &CMenuInterface::ChangeString },
    { "EnableItem", 2, &CMenuInterface::EnableItem },
    { "SaveItem", 3, &CMenuInterface::AddSave },
    { "AddList", 7, &CMenuInterface::AddList },
    { "AddText", 11, &CMenuInterface::AddText },
    { "AddImage", 4, &CMenuInterface::AddImage },
    { "SetMenu", -1, &CMenuInterface::SetMenu },
    { "SetBackGround", -1, &CMenuInterface::SetBackground },
    { "IsMenuReady", 0, &CMenuInterface::IsMenuReady },
    { "AddSprite", 9, &CMenuInterface::AddSprite },
};

namespace {

// The look of the save and load lists.
const CLstBoxItem::SLook kMenuListLook = { 0.07f, 0xFFFFFFFF, 0xFF000000, 0xFF646464, 0.0f, 0.0f, 0.03755f,
    0.03339f, 0.06884f, 0.03339f, 0.31f, 0.008264f, 0.02128f, 0.5342f, "Spr\\I_Save_fleche_h_slider.SPR",
    "Spr\\I_Save_fleche_b_slider.SPR", "Spr\\I_Save_rond_slider.SPR" };

// A token in thousandths of the screen.
float Thousandths(const std::string& token)
{
    // Whole numbers only: "250" gives 0.25, and a token without digits gives 0.
    return float(MenuNumber(token)) * 0.001f;
}

// A colour channel: above 255, or negative, it is 255.
uint32_t Channel(const std::string& token)
{
    // "300" and "-5" both give 255, while a word without digits reads as 0 and gives 0.
    const int32_t value = MenuNumber(token);
    return value < 0 || value > 255 ? 255u : uint32_t(value);
}

// The string-table text of an id; none for -1.
const char* TextOf(int32_t id)
{
    // Null also when there is no core, so callers must be ready for a null text whatever the id.
    CCore* core = CCore::Existing();
    return id == -1 || !core ? nullptr : core->GetStringManager().GetString(uint32_t(id));
}

// An alignment keyword (exact case); -1 for any other word.
int32_t HorizontalAlignment(const std::string& word)
{
    // The index of the word is the value handed to CTxtItem::Create, so the order of this table
    // matters.
    static const char* const kWords[] = { "HA_LEFT", "HA_RIGHT", "HA_CENTER", "HA_JUSTIFY", "HA_DEFAULT" };
    for (int32_t i = 0; i < 5; ++i)
        if (word == kWords[i])
            return i;
    return -1;
}

int32_t VerticalAlignment(const std::string& word)
{
    // VA_DEFAULT and VA_TOP share the value 0, so the values are written out instead of being
    // taken from the index.
    static const struct {
        const char* word;
        int32_t value;
    } kWords[] = { { "VA_DEFAULT", 0 }, { "VA_TOP", 0 }, { "VA_BOTTOM", 1 }, { "VA_CENTER", 2 },
        { "VA_JUSTIFY", 3 } };
    for (const auto& w : kWords)
        if (word == w.word)
            return w.value;
    return -1;
}

// The item's name: the command's prefix and the widget's name.
std::string ItemName(const char* prefix, const std::string& name)
{
    return prefix + name;
}

} // namespace

// Finds the row whatever the letter case, cuts the argument as the row asks and calls the handler.
// An unknown command and a wrong number of tokens both give null, the same answer as a command
// that succeeded; only IsMenuReady answers with text.
const char* CMenuInterface::SendCommand(const char* command, const char* argument)
{
    if (!command)
        return nullptr;
    for (const SCommand& row : kCommands) {
        if (strcasecmp(row.name, command) != 0)
            continue;
        Tokens tokens;
        // The argument stays in one piece, so a file name with spaces reaches SetBackGround whole.
        if (row.tokens == -1)
            tokens.emplace_back(argument ? argument : "");
        else if (row.tokens > 0) {
            // The count must match exactly. A space at the end makes one more, empty token:
            // "Volume50 1 " cuts into three, and EnableItem, which takes two, is not run.
            tokens = MenuTokens(argument);
            if (tokens.size() != size_t(row.tokens))
                return nullptr;
        }
        return (this->*row.run)(tokens);
    }
    return nullptr;
}

// Takes the item over in both outcomes: without a container it is deleted here, otherwise it goes
// to the new widget. After a null return the caller must not touch the item again.
CMenuWidget* CMenuInterface::AddWidget(
    const std::string& name, float x, float y, float w, float h, int32_t caption, CItem* item, bool visible)
{
    if (!m_menus) {
        delete item;
        return nullptr;
    }
    auto* widget = new CMenuWidget(this, name.c_str(), x, y, w, h, caption);
    // The widget's flag before its item: the item keeps the hit flag it was made with.
    widget->SetVisible(visible);
    widget->SetItem(item);
    widget->SetItemAlignment(WIDGET_ITEM_DEFAULT);
    m_menus->AddChild(widget);
    return widget;
}

// The button belongs to the unique_ptr until Create has succeeded, so a refused button is deleted
// on the early return.
const char* CMenuInterface::AddButton(const Tokens& t)
{
    auto button = std::make_unique<CButtonItem>();
    const int32_t text = MenuNumber(t[2]);
    if (!button->Create(ItemName("BT_", t[0]).c_str(), t[1].c_str(), TextOf(text), uint8_t(MenuNumber(t[5])),
            Thousandths(t[6]), 0.0f, 0.0f, uint32_t(MenuNumber(t[7])), uint32_t(MenuNumber(t[8])),
            Thousandths(t[9]), BUTTON_CAPTION_RIGHT))
        return nullptr;
    // The item is released even though AddWidget may return null, because AddWidget then deletes
    // it itself.
    if (CMenuWidget* widget = AddWidget(
            t[0], Thousandths(t[3]), Thousandths(t[4]), -1.0f, -1.0f, MenuNumber(t[10]), button.release(), true))
        widget->SetActive(true);
    return nullptr;
}

namespace {

// An unknown widget gives null silently; a widget that exists but holds another kind of item, or
// none, is logged as well.
CTxtItem* TextItemOf(CWidget* widget, const char* command)
{
    if (!widget)
        return nullptr;
    auto* text = dynamic_cast<CTxtItem*>(widget->GetItem());
    if (!text)
        Log("Erreur ( CMenuInterface \\ %s ) : le widget %s n'a pas de texte !\n", command,
            widget->GetName().c_str());
    return text;
}

} // namespace

// The new text comes from the string table by id. An id of -1 or one without text empties the item
// instead of leaving the old words.
const char* CMenuInterface::ChangeText(const Tokens& t)
{
    if (CTxtItem* text = TextItemOf(FindMenuWidget(t[0].c_str()), "ChgText")) {
        const char* words = TextOf(MenuNumber(t[1]));
        text->SetText(words ? words : "");
    }
    return nullptr;
}

// The new text is the token itself, so it can only be one word: "Titre deux mots" makes three
// tokens and SendCommand drops the command.
const char* CMenuInterface::ChangeString(const Tokens& t)
{
    if (CTxtItem* text = TextItemOf(FindMenuWidget(t[0].c_str()), "ChgString"))
        text->SetText(t[1].c_str());
    return nullptr;
}

// Changes the visible flag only. The active flag, which CMenuWidget::Draw tests, is left as it
// was.
const char* CMenuInterface::EnableItem(const Tokens& t)
{
    if (CWidget* widget = FindMenuWidget(t[0].c_str()))
        widget->SetVisible(MenuNumber(t[1]) != 0);
    return nullptr;
}

// The widget starts invisible but active, so EnableItem is enough to turn it on.
const char* CMenuInterface::AddSave(const Tokens& t)
{
    auto* save = new CSaveItem;
    save->Create(ItemName("SAV_", t[0]).c_str(), 0.0f, 0.0f);
    if (CMenuWidget* widget = AddWidget(t[0], Thousandths(t[1]), Thousandths(t[2]), -1.0f, -1.0f, -1, save, false))
        widget->SetActive(true);
    return nullptr;
}

// Unlike the other items, the list is also registered with the core. Close relies on this when it
// destroys the item of "Liste" through its owner.
const char* CMenuInterface::AddList(const Tokens& t)
{
    CCore* core = CCore::Existing();
    // The container is checked before the list is made: AddWidget would otherwise delete a list
    // already registered with the core, and the last lines here still read it.
    if (!core || !m_menus)
        return nullptr;
    CLstBoxItem* list = CLstBoxItem::CreateWithLook(ItemName("LST_", t[0]).c_str(), t[1].c_str(),
        uint8_t(MenuNumber(t[2])), 0.0f, 0.0f, Thousandths(t[5]), Thousandths(t[6]), kMenuListLook);
    if (!list)
        return nullptr;
    core->AddItem(list);
    list->SetScriptHandle(m_scriptHandle);
    list->SetNotify(true, this);
    if (CMenuWidget* widget = AddWidget(t[0], Thousandths(t[3]), Thousandths(t[4]), -1.0f, -1.0f, -1, list, true))
        widget->SetActive(false);
    // The slide starts one list height above the screen's top: a height of 0.4 starts at -0.4, and
    // SlideList brings it down to 0.
    if (t[0] == "Liste")
        m_slide = -list->GetHeight();
    return nullptr;
}

// The layout depends on earlier commands: SetMenu decides whether this is a list menu, and the
// "Fondosiris" image gives the panel width used for wrapping. Both must come before the texts.
const char* CMenuInterface::AddText(const Tokens& t)
{
    const int32_t horizontal = HorizontalAlignment(t[8]);
    const int32_t vertical = VerticalAlignment(t[9]);
    CCore* core = CCore::Existing();
    // A misspelt alignment word drops the whole text, before anything has been made.
    if (horizontal < 0 || vertical < 0 || !core)
        return nullptr;
    // Opaque colour from three channels: 255, 128, 0 gives 0xFFFF8000.
    const uint32_t colour = 0xFF000000u | Channel(t[5]) << 16 | Channel(t[6]) << 8 | Channel(t[7]);
    const bool list = IsListMenu();
    // Panel width in pixels turned into a share of the screen: a panel of 320 on a display of 640
    // gives 0.5.
    const float width = list ? 0.29f : float(m_panelWidth) / float(core->GetDisplayWidth());
    auto text = std::make_unique<CTxtItem>();
    const char* words = TextOf(MenuNumber(t[1]));
    if (!text->Create(ItemName("TXT_", t[0]).c_str(), words ? words : "", uint8_t(MenuNumber(t[2])), colour, 0.0f,
            0.0f, horizontal, vertical, width, -1.0f))
        return nullptr;
    text->SetShadow(true, 0xFF808080);
    // Outside list menus the text is drawn into the off-screen panel, so that it fades in with it.
    // EndFade turns it to the back buffer.
    if (!list)
        text->SetTarget(&m_panel);
    CTxtItem* item = text.release();
    CMenuWidget* widget = AddWidget(t[0], Thousandths(t[3]), Thousandths(t[4]), list ? -1.0f : width, -1.0f, -1,
        item, MenuNumber(t[10]) == 1);
    if (!widget)
        return nullptr;
    if (list) {
        widget->SetActive(false);
    } else {
        widget->SetActive(true);
        widget->SetPanelMode(true);
    }
    return nullptr;
}

// Images start invisible, inactive and in panel mode. "Fondosiris" is special: its size becomes
// the size of the panel and of the surfaces the fade works with.
const char* CMenuInterface::AddImage(const Tokens& t)
{
    CCore* core = CCore::Existing();
    if (!core)
        return nullptr;
    auto* image = new CJpegItem;
    image->Create(ItemName("JPG_", t[0]).c_str(), t[1].c_str(), core->GetDirectDrawWindow(), 0.0f, 0.0f);
    CMenuWidget* widget = AddWidget(t[0], Thousandths(t[2]), Thousandths(t[3]), -1.0f, -1.0f, -1, image, false);
    // The image has already been deleted by AddWidget, so the code below must not run.
    if (!widget)
        return nullptr;
    widget->SetActive(false);
    widget->SetPanelMode(true);
    if (t[0] == "Fondosiris") {
        // The size must be set before MakeSurfaces, which reads it. A share of 0.5 on a display
        // 640 wide gives 320 pixels.
        m_panelWidth = int32_t(std::lround(image->GetWidth() * float(core->GetDisplayWidth())));
        m_panelHeight = int32_t(std::lround(image->GetHeight() * float(core->GetDisplayHeight())));
        MakeSurfaces();
        image->SetTarget(&m_panel);
    }
    return nullptr;
}

// The kind selects the opening animation, the layout of later texts and the reaction to the mouse,
// so it has to be sent before the commands that depend on it.
const char* CMenuInterface::SetMenu(const Tokens& t)
{
    m_kind = MenuNumber(t[0]);
    return nullptr;
}

// The picture is the item of the container itself, not of a child widget, so FindMenuWidget does
// not find it and EndFade does not retarget it.
const char* CMenuInterface::SetBackground(const Tokens& t)
{
    CCore* core = CCore::Existing();
    if (!core || !m_menus)
        return nullptr;
    auto* image = new CJpegItem;
    image->Create("FondUsers", t[0].c_str(), core->GetDirectDrawWindow(), 0.0f, 0.0f);
    image->SetVisible(true);
    // The background it replaces goes with it.
    m_menus->SetItem(image);
    m_menus->SetItemAlignment(WIDGET_ITEM_DEFAULT);
    return nullptr;
}

// Answers "1" as soon as the slide has ended; the fade may still be running.
const char* CMenuInterface::IsMenuReady(const Tokens&)
{
    return m_openingDone ? "1" : "0";
}

// Sprites start inactive and outside panel mode, so they are placed by their own coordinates.
// Three names get more treatment below.
const char* CMenuInterface::AddSprite(const Tokens& t)
{
    CCore* core = CCore::Existing();
    auto* sprite = new CSprItem;
    sprite->Create(ItemName("SPR_", t[0]).c_str(), t[1].c_str(), MenuNumber(t[2]), 0.0f, 0.0f,
        uint32_t(MenuNumber(t[5])), uint32_t(MenuNumber(t[6])));
    CMenuWidget* widget = AddWidget(t[0], Thousandths(t[3]), Thousandths(t[4]), -1.0f, -1.0f, MenuNumber(t[8]),
        sprite, MenuNumber(t[7]) == 1);
    if (!widget)
        return nullptr;
    widget->SetPanelMode(false);
    widget->SetActive(false);
    if (t[0] == "Panneau") {
        // Starts the panel one height above the screen, for SlidePanel to lower.
        m_slide = -sprite->GetHeight();
    } else if (t[0] == "Fcadre") {
        widget->SetActive(true);
    } else if (t[0] == "Volume100" && core && sprite->GetSprite()) {
        // Cuts the bar at the current volume, in pixels. With x 0.25, width 0.5, volume 0.8 and a
        // display of 640: (0.25 + 0.4) * 640 = 416. The clamp keeps the value within what int32_t
        // can hold.
        const float right = (widget->GetX() + widget->GetWidth() * m_volume) * float(core->GetDisplayWidth());
        sprite->GetSprite()->SetClip(-1, -1, int32_t(std::clamp(right, -1.0f, 1e9f)), -1);
    }
    return nullptr;
}
