/*
 * Runs a menu from its opening to its close: an element slides in from above, a panel composed off
 * screen may fade in over the picture beneath it, and then the widgets react to the mouse and
 * report clicks to the script. Update moves the slide and the fade forward, while Draw takes the
 * picture under the panel and shows the blend, so both change m_fade and depend on each other's
 * order. Until the fade ends, panel items draw into m_panel; EndFade turns them to the back
 * buffer. Create must make the container before the script runs, since the script's commands add
 * widgets to it, and Close saves the volume and undoes the cursor and sound changes.
 */
#include "game/screens/MenuInterface.h"

#include "core/Core.h"
#include "core/Decor.h"
#include "core/Scene.h"
#include "game/shell/GameCore.h"
#include "gfx2d/Sprite.h"
#include "gfx2d/Transition.h"
#include "log/Log.h"
#include "platform/Input.h"
#include "script/ScriptGlobals.h"
#include "script/ScriptManager.h"
#include "sound/SoundStart.h"
#include "ui/SprItem.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace {

// The sliding element has arrived when it stands within this of 0: the sums of
// the step fall short of the exact end by a rounding.
constexpr float kArrived = 1e-5f;
constexpr uint32_t kHelpCursor = 14;

// These kinds are placed by their centre, so Draw gives them the middle of the widget; other items
// get their top left corner.
bool CentredItem(const CItem* item)
{
    return item->GetKind() == ITEM_KIND_SPRITE || item->GetKind() == ITEM_KIND_BUTTON;
}

} // namespace

// ---- the menu widget --------------------------------------------------------------------------

CMenuWidget::CMenuWidget(
    const CMenuInterface* menu, const char* name, float x, float y, float w, float h, int32_t captionKey)
    : CWidget(name, x, y, w, h, 0, captionKey, true, false)
    , m_menu(menu)
{
}

// In a panel menu an inactive widget still counts as drawing something, although Draw skips it:
// there the active flag goes on and off as the mouse passes over sprites.
bool CMenuWidget::DrawsNothing() const
{
    const CItem* item = GetItem();
    return !item || item->DrawsNothing() || (!m_active && !(m_menu && m_menu->IsPanelMenu()));
}

// Places the item in the middle of the widget before each drawing, so a moved widget carries its
// item along.
void CMenuWidget::Draw()
{
    CItem* item = GetItem();
    if (!m_active || !item)
        return;
    // A panel item may point to a surface that was not created or has been released; drawing waits
    // until there is one. The back buffer is exempt from that test.
    if (m_panelMode) {
        CDirectDrawSurface* target = item->GetTarget();
        CCore* core = CCore::Existing();
        if (!target || (target != (core ? core->GetBackBuffer() : nullptr) && !target->m_surface))
            return;
    }
    // In a widget 0.4 wide, an item 0.2 wide gets an offset of 0.1 for its left edge, while a
    // sprite gets 0.2 for its centre.
    float ox, oy;
    if (CentredItem(item)) {
        ox = m_w * 0.5f;
        oy = m_h * 0.5f;
    } else {
        ox = (m_w - item->GetWidth()) * 0.5f;
        oy = (m_h - item->GetHeight()) * 0.5f;
    }
    // An item larger than its widget starts at the widget's edge instead of left of it or above
    // it.
    ox = std::max(ox, 0.0f);
    oy = std::max(oy, 0.0f);
    // In panel mode x counts from the panel's own left edge, so the widget's x on the screen is
    // ignored; y still applies.
    const float x = m_panelMode ? (m_name == "TVolume" ? CMenuInterface::kVolumeLabelX : 0.0f) : ox + m_x;
    item->SetPosition(x, oy + m_y);
    item->Draw();
}

// ---- the command language's tokens and numbers ----------------------------------------------

std::vector<std::string> MenuTokens(const char* argument)
{
    // Starts with one empty token, so a null or empty argument gives one token, not none. A run of
    // spaces separates once, but a space at either end still makes an empty token: "a  b " gives
    // "a", "b" and "". Tabs do not separate.
    std::vector<std::string> tokens(1);
    for (const char* c = argument ? argument : ""; *c; ++c) {
        if (*c != ' ') {
            tokens.back() += *c;
            continue;
        }
        while (c[1] == ' ')
            ++c;
        tokens.emplace_back();
    }
    return tokens;
}

// Reads blanks, a sign and digits, and stops at the first other character: "12abc" is 12, "abc"
// and "" are 0. Numbers out of range stop at the limits of int32_t.
int32_t MenuNumber(const std::string& token)
{
    size_t i = 0;
    while (i < token.size() && isspace(static_cast<unsigned char>(token[i])))
        ++i;
    bool negative = false;
    if (i < token.size() && (token[i] == '-' || token[i] == '+'))
        negative = token[i++] == '-';
    int64_t value = 0;
    // Capped at every digit so the sum cannot overflow however long the token is. The cap is one
    // above INT32_MAX so that -2147483648 can still be reached; the final clamp brings a positive
    // one back to 2147483647.
    for (; i < token.size() && isdigit(static_cast<unsigned char>(token[i])); ++i)
        value = std::min<int64_t>(value * 10 + (token[i] - '0'), int64_t(INT32_MAX) + 1);
    if (negative)
        value = -value;
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// ---- the fade's pictures ----------------------------------------------------------------------

void MenuPanelStep(CDirectDrawSurface& back, const CScreenRect& rect, CDirectDrawSurface& capture,
    CDirectDrawSurface& panel, float progress, bool takeCapture)
{
    const CColor none = CColor::FromValue(0);
    // Same size as rect but starting at 0, with the last pixel included: 320 pixels run from 0 to
    // 319.
    const CScreenRect picture(0, 0, int32_t(rect.Width()) - 1, int32_t(rect.Height()) - 1);
    // The screen must be taken before the panel is copied over it, or the next blends would start
    // from a picture that already holds the panel.
    if (takeCapture)
        SoftBlitRectColorKey(capture, picture, back, rect, none);
    // Outside 0 to 1 nothing is shown, but a capture asked for has been taken by now.
    if (progress < 0.0f || progress > 1.0f)
        return;
    CTransition::Blend(capture, panel, 255 - CTransition::Weight(progress));
    SoftBlitRectColorKey(back, rect, panel, picture, none);
}

// ---- the interface ----------------------------------------------------------------------------

CMenuInterface::CMenuInterface()
    : CInterface(640, 480)
{
}

// Close may already have run: the container is then gone and only the base class's Close is
// repeated.
CMenuInterface::~CMenuInterface()
{
    CMenuInterface::Close();
}

// Looks through the direct children of the container only, by exact case. With two widgets of one
// name the first added answers; before the container exists and after Close the answer is null.
CWidget* CMenuInterface::FindMenuWidget(const char* name) const
{
    if (!m_menus || !name)
        return nullptr;
    for (CWidget* child : m_menus->GetChildren())
        if (child->GetName() == name)
            return child;
    return nullptr;
}

// The container covers the whole screen, so the children's positions are shares of the screen. It
// hangs under the root until Close takes it off and deletes it.
bool CMenuInterface::MakeMenuContainer()
{
    auto* root = dynamic_cast<CContainerWidget*>(m_root);
    if (!root)
        return false;
    m_menus = new CContainerWidget("Wmenus", 0.0f, 0.0f, 1.0f, 1.0f, 0, -1, true, false);
    root->AddChild(m_menus);
    return true;
}

// Reads the script global bInGame; without a script manager, or when the global cannot be read as
// a number, the answer is false.
bool CMenuInterface::InGame() const
{
    float inGame = 0.0f;
    return m_scriptManager && ScriptGetGlobalNumber(m_scriptManager->GetLuaState(), "bInGame", &inGame)
        && inGame > 0.0f;
}

void CMenuInterface::SetAmbience(int volume)
{
    if (CCore* core = CCore::Existing()) {
        core->SetAmbientVolume(volume);
        core->SetSfx3dVolume(volume);
    }
}

bool CMenuInterface::Create(const char* scriptFile)
{
    if (!CInterface::Create(scriptFile))
        return false;
    // Must come before the script's Initialize: without the container the commands that add
    // widgets have nowhere to put them.
    if (!MakeMenuContainer()) {
        Log("Erreur ( CMenuInterface \\ Create ) : Erreur widget racine introuvable !\n");
        return false;
    }
    if (m_scriptManager && m_scriptHandle != SCRIPT_NO_HANDLE)
        m_scriptManager->InitializeScript(m_scriptHandle);

    // These resets come after the script's Initialize, so a kind or slide start set by its
    // commands is replaced here; only commands sent later count.
    m_openingDone = false;
    m_fade = 0.0f;
    m_slide = 0.0f;
    m_hoveredSprite = nullptr;
    // Zero means not measured yet: the first Update works it out from the processor speed.
    m_step = 0.0f;
    m_surfacesReady = false;
    m_kind = 1;
    m_dragging = false;
    m_closed = false;

    std::string volume;
    // The profile keeps a percentage as text: "80" becomes 0.8. Without a game core the text stays
    // empty and the volume is 0.
    if (CGameCore* game = GetGameCore())
        game->GetProfileVar(game->GetCurrentProfile().c_str(), "nVolume", volume);
    m_volume = float(MenuNumber(volume)) * 0.01f;

    if (CCore* core = CCore::Existing()) {
        // The cursor stays hidden during the opening; SlideList or EndFade shows it again.
        core->ShowCursor(false);
        core->SetMenuCursor(kHelpCursor);
        core->SetMenuCursorInUse(true);
    }
    // Remembered rather than asked again at the end, so that Close raises the ambience only if
    // this menu lowered it.
    m_silenced = !InGame();
    if (m_silenced)
        SetAmbience(0);
    return true;
}

// The slide comes before the fade, so the update that ends the slide already takes the first fade
// step. The script's own update runs last and sees the new state.
void CMenuInterface::Update(uint32_t time)
{
    CInterface::Update(time);
    CCore* core = CCore::Existing();
    // Over a running game the sounds of the decor and the scene are still updated while the menu
    // is open.
    if (core && InGame()) {
        if (CDecor* decor = core->GetCurDecorPtr())
            decor->UpdateSound();
        if (CScene* scene = core->GetCurrentScene())
            scene->UpdateSound();
    }
    if (m_step == 0.0f) {
        uint32_t mhz = core ? core->GetCPUSpeed() : 0;
        if (mhz == 0) {
            Log("Erreur ( CMenuInterface \\ Update ) : vitesse du processeur inconnue, %u MHz pris !\n",
                kDefaultMHz);
            mhz = kDefaultMHz;
        }
        // The share of the screen moved per update, whatever the time passed: at 1200 MHz it is
        // 0.05, so an element 0.5 high needs ten updates to slide in.
        m_step = float(60.0 / double(mhz));
    }
    if (!m_openingDone)
        Slide();
    // The fade advances at twice the slide's step. EndFade runs on the update that reaches 1, and
    // the test on m_fade keeps it from running again.
    if (m_openingDone && m_fade < 1.0f) {
        m_fade += 2.0f * m_step;
        if (m_fade >= 1.0f)
            EndFade();
    }
    if (m_dragging)
        DragVolume();
    if (m_scriptManager && m_scriptHandle != SCRIPT_NO_HANDLE)
        m_scriptManager->ScriptUpdate(m_scriptHandle, time);
}

// A kind that is neither a panel nor a list has nothing to slide, so it opens at once with a log
// line.
void CMenuInterface::Slide()
{
    if (IsPanelMenu())
        SlidePanel();
    else if (IsListMenu())
        SlideList();
    else {
        char kind[32];
        snprintf(kind, sizeof kind, "%d", m_kind);
        OpenWithout((std::string("un menu de type ") + kind).c_str());
    }
}

// Lowers "Panneau" from above the screen to the top edge, centred: a width of 0.5 puts it at x
// 0.25. When it arrives, "Fondosiris" takes its place underneath, ready for the fade.
void CMenuInterface::SlidePanel()
{
    CWidget* background = FindMenuWidget("Fondosiris");
    CWidget* panel = FindMenuWidget("Panneau");
    if (!background || !panel) {
        OpenWithout(!panel ? "Panneau" : "Fondosiris");
        return;
    }
    m_slide += m_step;
    // The sprite was added inactive and would not be drawn during the slide.
    panel->SetActive(true);
    const float x = 0.5f - panel->GetWidth() * 0.5f;
    panel->SetPosition(x, m_slide);
    if (m_slide < -kArrived)
        return;
    m_slide = 0.0f;
    panel->SetPosition(x, 0.0f);
    m_openingDone = true;
    background->SetPosition(0.5f - background->GetWidth() * 0.5f, 0.0f);
    // The same Update adds two steps right after this, so Draw finds exactly 0 and takes the
    // screen under the panel. Starting at 0 would lose that first step.
    m_fade = -2.0f * m_step;
}

// Lowers "Liste" to the top edge, then shows the two widgets that belong to the kind: save for
// kind 4, load for the others. The cursor comes back here without waiting for the fade.
void CMenuInterface::SlideList()
{
    CWidget* list = FindMenuWidget("Liste");
    if (!list) {
        OpenWithout("Liste");
        return;
    }
    m_slide += m_step;
    list->SetActive(true);
    list->SetPosition(0.07f, m_slide);
    if (m_slide < -kArrived)
        return;
    m_slide = 0.0f;
    list->SetPosition(0.07f, 0.0f);
    m_openingDone = true;
    static const char* const kSave[] = { "Bsave", "Tsave" };
    static const char* const kLoad[] = { "Bload", "Tload" };
    for (const char* name : m_kind == 4 ? kSave : kLoad)
        if (CWidget* widget = FindMenuWidget(name))
            widget->SetActive(true);
    if (CCore* core = CCore::Existing())
        core->ShowCursor(true);
}

// Brings the menu straight to its final state when an expected widget is missing, so it stays
// usable.
void CMenuInterface::OpenWithout(const char* missing)
{
    Log("Erreur ( CMenuInterface \\ Update ) : %s manque, le menu s'ouvre sans animation !\n", missing);
    m_slide = 0.0f;
    m_openingDone = true;
    // A finished fade keeps Update and Draw from starting one. Update will then not call EndFade,
    // so it is called here.
    m_fade = 1.0f;
    EndFade();
}

// Ends the off-screen stage: the children's items now draw to the back buffer, and their widgets
// use their own x again.
void CMenuInterface::EndFade()
{
    CCore* core = CCore::Existing();
    if (core)
        core->ShowCursor(true);
    CDirectDrawSurface* back = core ? core->GetBackBuffer() : nullptr;
    if (m_menus)
        for (CWidget* child : m_menus->GetChildren()) {
            if (CItem* item = child->GetItem())
                item->SetTarget(back);
            if (auto* widget = dynamic_cast<CMenuWidget*>(child))
                widget->SetPanelMode(false);
        }
    // The mouse may have entered a sprite during the opening, when OnItemEvent only noted it; it
    // is lit now, as no second enter event can be counted on.
    if (m_hoveredSprite)
        m_hoveredSprite->SetActive(true);
    // The volume bars stay hidden until the panel is fully shown.
    if (m_kind == 3)
        for (const char* name : { "Volume50", "Volume100" })
            if (CWidget* widget = FindMenuWidget(name))
                widget->SetActive(true);
}

// Turns the cursor's x into a volume, the reverse of the cut made in AddSprite: at x 416 on a
// display of 640, with the bar at 0.25 and 0.5 wide, (0.65 - 0.25) / 0.5 = 0.8. It is heard at
// once but reaches the profile only in Close.
void CMenuInterface::DragVolume()
{
    CCore* core = CCore::Existing();
    CWidget* bar = FindMenuWidget("Volume100");
    auto* sprite = bar ? dynamic_cast<CSprItem*>(bar->GetItem()) : nullptr;
    if (!core || !sprite)
        return;
    const int32_t x = g_CursorX;
    if (sprite->GetSprite())
        sprite->GetSprite()->SetClip(-1, -1, x, -1);
    const float width = sprite->GetWidth();
    // A bar without width gives no volume: the volume stays as it is.
    if (!(width > 0.0f))
        return;
    const float volume = (float(x) / float(core->GetDisplayWidth()) - bar->GetX()) / width;
    // The cursor can be beyond either end of the bar while the drag goes on.
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    SetWaveOutVolume(m_volume);
}

// The widgets are drawn first and the panel step goes over them, so the capture holds the screen
// as it stands with them.
void CMenuInterface::Draw()
{
    CInterface::Draw();
    if (!m_surfacesReady)
        return;
    const float twoSteps = 2.0f * m_step;
    if (IsPanelMenu() && m_openingDone) {
        // A range rather than an exact 0, so the capture is still taken when two updates have
        // passed before the first drawing. Adding two steps then leaves the range, so it is taken
        // once.
        if (m_fade >= 0.0f && m_fade <= twoSteps) {
            DrawPanel(true);
            m_fade += twoSteps;
            // The panel's background takes over from the sprite that slid in: that one is already
            // in the capture, and the fade goes on from it.
            if (CWidget* background = FindMenuWidget("Fondosiris"))
                background->SetActive(true);
            if (CWidget* panel = FindMenuWidget("Panneau"))
                panel->SetActive(false);
        } else if (m_fade < 1.0f) {
            DrawPanel(m_recapture);
        }
    } else if (IsListMenu()) {
        // Tests the fade alone, not the end of the slide, so the capture can be taken while the
        // list is still coming down.
        if (m_fade == 0.0f) {
            DrawPanel(true);
            m_fade += twoSteps;
        } else if (m_fade < 1.0f) {
            DrawPanel(m_recapture);
        }
    }
}

// Works out in pixels the area covered by the reference widget and runs one fade step there.
// Without a back buffer, a reference or an area, nothing happens.
void CMenuInterface::DrawPanel(bool capture)
{
    CCore* core = CCore::Existing();
    CDirectDrawSurface* back = core ? core->GetBackBuffer() : nullptr;
    CWidget* reference = FindMenuWidget(IsPanelMenu() ? "Fondosiris" : "Fscreen");
    if (!back || !reference)
        return;
    const float w = float(core->GetDisplayWidth()), h = float(core->GetDisplayHeight());
    const int32_t left = int32_t(reference->GetX() * w), top = int32_t(reference->GetY() * h);
    const int32_t right = int32_t((reference->GetX() + reference->GetWidth()) * w);
    const int32_t bottom = int32_t((reference->GetY() + reference->GetHeight()) * h);
    if (right <= left || bottom <= top)
        return;
    // The rectangle includes its last pixel, hence the - 1: edges 160 and 480 give 160 to 479,
    // which is 320 pixels.
    MenuPanelStep(*back, CScreenRect(left, top, right - 1, bottom - 1), m_capture, m_panel, m_fade, capture);
    // Cleared only after a capture was really taken; the early returns above leave the request
    // standing.
    if (capture)
        m_recapture = false;
}

// Both surfaces get the panel's size and the display's pixel format, since the fade copies between
// them and the back buffer. Without a known size the old ones are released and none are made.
void CMenuInterface::MakeSurfaces()
{
    ReleaseSurfaces();
    CCore* core = CCore::Existing();
    if (!core || m_panelWidth <= 0 || m_panelHeight <= 0)
        return;
    const CPixelFormat& format = core->GetScreenFormat();
    m_panel.Initialize(uint32_t(m_panelWidth), uint32_t(m_panelHeight), format, DDS_SYSTEMMEMORY);
    m_capture.Initialize(uint32_t(m_panelWidth), uint32_t(m_panelHeight), format, DDS_SYSTEMMEMORY);
    m_surfacesReady = m_panel.m_surface != nullptr;
    if (!m_surfacesReady)
        Log("Erreur ( CMenuInterface \\ MakeSurfaces ) : Erreur creation surfaces %d x %d !\n", m_panelWidth,
            m_panelHeight);
}

void CMenuInterface::ReleaseSurfaces()
{
    m_panel.Release();
    m_capture.Release();
    m_surfacesReady = false;
}

void CMenuInterface::Close()
{
    // Does the menu's own closing once. A later call, or one after a Create that made no
    // container, only reaches the base class.
    if (!m_closed && m_menus) {
        m_closed = true;
        CCore* core = CCore::Existing();
        // Only the kind with the volume bar writes the volume back, and only when a profile is
        // current.
        if (CGameCore* game = GetGameCore(); m_kind == 3 && game && !game->GetCurrentProfile().empty()) {
                char text[16];
                // Rounded to the nearest percent, as a plain cast could turn 0.8 into 79.
                snprintf(text, sizeof text, "%d", int32_t(m_volume * 100.0f + 0.5f));
            game->SetProfileVar(game->GetCurrentProfile().c_str(), "nVolume", text);
        }
        // The list is the core's: it goes through the core's list (the widget's reference
        // clears); any other item of that name goes with its widget.
        if (CWidget* list = FindMenuWidget("Liste"))
            if (CItem* item = list->GetItem(); item && core && item->GetOwner() == core)
                core->DestroyItem(item);
        // Taken off the root before it is deleted, so the root keeps no pointer to it.
        if (auto* root = dynamic_cast<CContainerWidget*>(m_root))
            root->RemoveChild(m_menus);
        delete m_menus;
        m_menus = nullptr;
        // It pointed to one of the widgets just deleted.
        m_hoveredSprite = nullptr;
        ReleaseSurfaces();
        m_panelWidth = m_panelHeight = 0;
        CInterface::Close();
        if (core) {
            core->ReleaseCursor();
            core->SetMenuCursorInUse(false);
            // A menu closed before it opened gives the cursor back all the same.
            core->ShowCursor(true);
        }
        if (m_silenced)
            SetAmbience(100);
        m_silenced = false;
        return;
    }
    CInterface::Close();
}

void CMenuInterface::Release()
{
    // The panel's pictures are the menu's own, in memory: the fade under way goes on
    // from them when the display keeps its format (Refresh).
    CInterface::Release();
}

void CMenuInterface::Refresh()
{
    // A display of another format makes the pictures again at their size, and the
    // fade takes the screen under the panel again.
    CCore* core = CCore::Existing();
    // Also tries again when the surfaces could not be made before. The size in pixels remains the
    // one taken from "Fondosiris".
    if (m_panelWidth > 0 && m_panelHeight > 0 && m_menus
        && (!m_surfacesReady || (core && !(m_panel.m_format == core->GetScreenFormat())))) {
        MakeSurfaces();
        // The new capture surface is empty, so the next fade step has to fill it before it blends.
        m_recapture = true;
    }
    CInterface::Refresh();
}

void CMenuInterface::OnItemEvent(CWidget* widget, uint32_t event, uintptr_t parameter)
{
    // The message box hears the event first and may rebuild itself: only the menu's own
    // widgets, found by address, are looked at after it.
    CInterface::OnItemEvent(widget, event, parameter);
    if (!widget || !m_menus)
        return;
    const auto& children = m_menus->GetChildren();
    if (std::find(children.begin(), children.end(), widget) == children.end())
        return;
    CItem* item = widget->GetItem();
    auto* sprite = item && item->GetKind() == ITEM_KIND_SPRITE ? dynamic_cast<CSprItem*>(item) : nullptr;
    // During the opening or under a message box only the sprite under the mouse is remembered, for
    // EndFade; no frame changes and the script hears of no click.
    if (!IsReady() || m_messageBoxShown) {
        if (event == INTERFACE_EVENT_ENTER && sprite)
            m_hoveredSprite = widget;
        else if (event == INTERFACE_EVENT_LEAVE && widget == m_hoveredSprite)
            m_hoveredSprite = nullptr;
        return;
    }
    const bool panelMenu = IsPanelMenu();
    switch (event) {
    // Two ways of lighting a sprite: in a panel menu it is drawn only while the mouse is over it,
    // elsewhere it changes to frame 1. The frame count is checked first, as a sprite may have a
    // single frame.
    case INTERFACE_EVENT_ENTER:
        if (sprite) {
            if (panelMenu)
                widget->SetActive(true);
            else if (sprite->GetFrameCount() > 1)
                sprite->SetFrame(1);
        }
        break;
    case INTERFACE_EVENT_LEAVE:
        if (sprite) {
            if (panelMenu)
                widget->SetActive(false);
            else if (sprite->GetFrameCount() > 0)
                sprite->SetFrame(0);
        }
        // Leaving any of the menu's widgets ends the drag, not only leaving "Volume".
        m_dragging = false;
        break;
    case INTERFACE_EVENT_PRESS:
        if (parameter != 1)
            break;
        if (sprite && panelMenu && sprite->GetFrameCount() > 1)
            sprite->SetFrame(1);
        if (widget->GetName() == "Volume")
            m_dragging = true;
        break;
    case INTERFACE_EVENT_RELEASE:
        if (parameter != 1)
            break;
        if (sprite) {
            if (sprite->GetFrameCount() > 0)
                sprite->SetFrame(0);
            // In kinds below 3 the sprite goes dark after the click until the mouse enters again;
            // in the other panel menus it stays lit until the mouse leaves.
            if (panelMenu && m_kind < 3)
                widget->SetActive(false);
        }
        if (widget->GetName() == "Volume")
            m_dragging = false;
        // Sent last, once the sprite and the drag are settled. The script gets back the widget
        // name it chose in its own command, and nothing after this uses the widget.
        if (m_scriptManager && m_scriptHandle != SCRIPT_NO_HANDLE)
            m_scriptManager->PostActionNotify(m_scriptHandle, widget->GetName().c_str(), "Clic", 0, 0);
        break;
    default:
        break;
    }
}
