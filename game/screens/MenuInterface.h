// The game's menus (the volume menu, the save list, the load list...) as one
// screen that its scripts build command by command (SendCommandInterface): named
// widgets under the container "Wmenus" holding buttons, texts, pictures, sprites,
// a save-game preview and a list box. Panel menus (kinds 1, 2, 3 and 6) slide the
// sprite "Panneau" down from above the screen, then fade the panel picture
// ("Fondosiris", with the texts drawn into it) in over what the screen showed;
// list menus (kinds 4 and 5) slide the list "Liste" down. Only then do the
// widgets react to the mouse; a release posts "Clic" with the widget's name to
// the interface's script. Kind 3 drags the wave-out volume with the bar
// "Volume100" and keeps it in the player's profile.
//
// The animation steps 60 / (the processor's MHz) per update: it runs at a speed
// set by the processor's clock, not by the frame time.
#pragma once

#include "core/Interface.h"
#include "platform/DirectDrawSurface.h"
#include "ui/Widget.h"

#include <cstdint>
#include <string>
#include <vector>

class CContainerWidget;
class CMenuInterface;

// The widget of every item the menu commands make: its item stands at its centre
// (sprites and buttons) or centred in it (the rest); in panel mode the item draws
// into the panel picture, at x 0 (0.076 for "TVolume").
class CMenuWidget : public CWidget {
public:
    // `menu` is the menu that holds the widget (none: a menu of no panel).
    CMenuWidget(const CMenuInterface* menu, const char* name, float x, float y, float w, float h,
        int32_t captionKey);

    // Nothing while inactive or without an item; a panel-mode item whose picture is
    // released (a display rebuild under way) is not drawn either.
    void Draw() override;
    // Without an item, with an item that draws nothing (a text of blanks alone), or
    // inactive in a menu of no panel (a list menu): found nowhere. A panel menu
    // draws an inactive widget's plain face in the panel and makes it active only to
    // light it under the mouse: it is found there. A picture released for a display
    // rebuild changes nothing of what is found.
    bool DrawsNothing() const override;
    void SetPanelMode(bool on) { m_panelMode = on; }
    bool IsPanelMode() const { return m_panelMode; }

private:
    const CMenuInterface* m_menu;
    bool m_panelMode = false;
};

// The argument of a menu command cut into tokens at blanks: a run of blanks is
// one separator, a leading blank gives an empty first token, a trailing blank an
// empty last one and an empty argument one empty token. Kept whole, any length.
std::vector<std::string> MenuTokens(const char* argument);
// A token's whole number: its leading decimal digits after an optional sign (0
// for none), held within the 32-bit range.
int32_t MenuNumber(const std::string& token);

// The fade's panel step on the pictures: with `capture`, the back buffer inside
// `rect` goes into the capture picture (pixels of value 0 skipped); for a progress
// within 0 to 1 the capture is blended into the panel in place with the weight
// 255 - trunc(255 x progress) out of 256 and the panel copied onto the back buffer
// at `rect` (pixels of value 0 skipped).
void MenuPanelStep(CDirectDrawSurface& back, const CScreenRect& rect, CDirectDrawSurface& capture,
    CDirectDrawSurface& panel, float progress, bool capture_);

class CMenuInterface : public CInterface {
public:
    // A screen over the game: the game's dialogue lines go to the game's interface.
    bool ShowsDialogue() const override { return false; }
    // The speed that stands for a processor clock measured as 0.
    static constexpr uint32_t kDefaultMHz = 1000;
    // The panel menus' text widgets and the volume label inside the panel.
    static constexpr float kVolumeLabelX = 0.076f;

    CMenuInterface();
    ~CMenuInterface() override;

    // The base creation, the container "Wmenus", the script's Initialize, then the
    // menu's first state: kind 1, the profile's volume, the cursor hidden and the
    // help cursor held, and outside the game the ambience and 3D effects silent.
    bool Create(const char* scriptFile) override;
    void Update(uint32_t time) override;
    void Draw() override;
    // Keeps the volume of a volume menu in the profile, destroys the list, the
    // widgets and the pictures, gives the cursor and the volumes back; once.
    void Close() override;
    void Release() override;
    // The pictures made again at the kept panel size, also after a Release, so that
    // a display rebuild keeps the fade.
    void Refresh() override;
    void OnItemEvent(CWidget* widget, uint32_t event, uintptr_t parameter) override;
    const char* SendCommand(const char* command, const char* argument) override;

    // What the menu shows (tests read it).
    int32_t GetMenuKind() const { return m_kind; }
    bool IsOpeningDone() const { return m_openingDone; }
    bool IsReady() const { return m_openingDone && m_fade >= 1.0f; }
    float GetSlidePosition() const { return m_slide; }
    float GetFade() const { return m_fade; }
    float GetStep() const { return m_step; }
    float GetVolume() const { return m_volume; }
    bool IsDraggingVolume() const { return m_dragging; }
    bool AreSurfacesReady() const { return m_surfacesReady; }
    int32_t GetPanelWidth() const { return m_panelWidth; }
    int32_t GetPanelHeight() const { return m_panelHeight; }
    CContainerWidget* GetMenuContainer() const { return m_menus; }
    CWidget* GetHoveredSprite() const { return m_hoveredSprite; }
    CDirectDrawSurface& GetPanelSurface() { return m_panel; }
    CDirectDrawSurface& GetCaptureSurface() { return m_capture; }
    // A widget of "Wmenus" by its exact name; null for none.
    CWidget* FindMenuWidget(const char* name) const;

    // Panel menus (1, 2, 3, 6) and list menus (4, 5); other kinds are neither.
    static bool IsPanelKind(int32_t kind) { return kind == 1 || kind == 2 || kind == 3 || kind == 6; }
    static bool IsListKind(int32_t kind) { return kind == 4 || kind == 5; }
    bool IsPanelMenu() const { return IsPanelKind(m_kind); }
    bool IsListMenu() const { return IsListKind(m_kind); }

protected:
    // The container "Wmenus" under the root; false without a root container.
    bool MakeMenuContainer();

private:
    struct SCommand;
    static const SCommand kCommands[];

    void Slide();
    void SlidePanel();
    void SlideList();
    // The opening ends without its role widgets: the menu opens as it stands.
    void OpenWithout(const char* missing);
    void EndFade();
    void DragVolume();
    void DrawPanel(bool capture);
    void MakeSurfaces();
    void ReleaseSurfaces();
    void SetAmbience(int volume);
    bool InGame() const;

    // The widget of a command: made, given its item and added to "Wmenus".
    CMenuWidget* AddWidget(const std::string& name, float x, float y, float w, float h, int32_t caption,
        CItem* item, bool visible);
    const char* AddButton(const std::vector<std::string>& t);
    const char* ChangeText(const std::vector<std::string>& t);
    const char* ChangeString(const std::vector<std::string>& t);
    const char* EnableItem(const std::vector<std::string>& t);
    const char* AddSave(const std::vector<std::string>& t);
    const char* AddList(const std::vector<std::string>& t);
    const char* AddText(const std::vector<std::string>& t);
    const char* AddImage(const std::vector<std::string>& t);
    const char* SetMenu(const std::vector<std::string>& t);
    const char* SetBackground(const std::vector<std::string>& t);
    const char* IsMenuReady(const std::vector<std::string>& t);
    const char* AddSprite(const std::vector<std::string>& t);

    CDirectDrawSurface m_panel;
    CDirectDrawSurface m_capture;
    CContainerWidget* m_menus = nullptr;
    CWidget* m_hoveredSprite = nullptr;
    int32_t m_kind = 1;
    int32_t m_panelWidth = 0;
    int32_t m_panelHeight = 0;
    bool m_openingDone = false;
    bool m_dragging = false;
    float m_slide = 0.0f;
    float m_fade = 0.0f;
    float m_volume = 0.0f;
    float m_step = 0.0f;
    bool m_surfacesReady = false;
    // The capture is taken again at the next fade frame (the pictures were made again).
    bool m_recapture = false;
    bool m_closed = false;
    bool m_silenced = false;
};
