// The profile screen ("Profiles" of the module factory), the game's first
// screen: the publisher's and the studio's logo movies, then the interface music
// and five player slots over a picture, with an exit button. A press on a slot
// tells the screen's interface script which profile was chosen; the scripts make
// it current ("SetProfile") and go on.
#pragma once

#include "core/Interface.h"
#include "game/screens/ScreenSwap.h"

#include <cstdint>
#include <memory>
#include <string>

class CProfiles;
class CSprItem;
class CTextInputBox;
class CTxtItem;
class CWidget;

class CProfilesInterface : public CInterface {
public:
    // A screen over the game: the game's dialogue lines go to the game's interface.
    bool ShowsDialogue() const override { return false; }
    static constexpr int32_t kPlayers = 5;
    // The cursor shown over the screen, every frame.
    static constexpr uint32_t kCursor = 14;
    // The player texts' first string id ("Player1"), font, top and step.
    static constexpr int32_t kFirstPlayerText = 187;
    static constexpr float kTextTop = 0.2125f;
    static constexpr float kTextStep = 0.1f;

    CProfilesInterface();
    ~CProfilesInterface() override;

    // The background, the focus sprite, the player texts, the five slots and the
    // exit, then the script's Initialize; false when the base cannot be made.
    bool Create(const char* scriptFile) override;
    // The texts and the focus sprite go, the slots let go of it first; once.
    void Close() override;
    // The base's update, the script's Update, then the screen's cursor forced.
    void Update(uint32_t time) override;
    // Nothing while its module still plays the logos; then the tree and the texts.
    void Draw() override;
    void Release() override;
    // The focus sprite and the texts made again, the texts in font 1 a little higher.
    void Refresh() override;
    // Enter and leave move the focus sprite; a press tells the script ("Profile").
    void OnItemEvent(CWidget* widget, uint32_t event, uintptr_t parameter) override;
    // The player names, for the scripts (the slot "1" to "5" as argument):
    //   "EditName": a text box over the slot takes the keyboard for a new name; Enter
    //               tells the script (sender "Profile<n>", action "Name");
    //   "SaveName": the typed name becomes the slot's player name (sName of its profile,
    //               the profile made first when it is missing), shown in the slot; the
    //               box closes; "0" and the box stays while nothing but blanks is typed;
    //   "ShowName": the slot shows its profile's player name; "0" when it has none (an
    //               empty slot, its string text kept).
    // Answers "1" or "0"; null for another command or slot.
    const char* SendCommand(const char* command, const char* argument) override;

    // The module whose logos the interface waits for (not owned; none: it draws at once).
    void SetModule(CProfiles* module) { m_module = module; }
    CWidget* GetPlayer(int32_t i) const { return i >= 0 && i < kPlayers ? m_players[i] : nullptr; }
    CTxtItem* GetPlayerText(int32_t i) const { return i >= 0 && i < kPlayers ? m_texts[i].get() : nullptr; }
    CSprItem* GetFocus() const { return m_focus.get(); }
    CWidget* GetExit() const { return m_exit; }
    // The slot that shows the focus sprite, or null.
    CWidget* GetFocusHolder() const { return m_focusHolder; }
    // The box a new name is typed in, and its slot (0 to 4); null and -1 when none is open.
    CTextInputBox* GetNameBox() const { return m_nameBox.get(); }
    int32_t GetNameSlot() const { return m_nameSlot; }
    // The longest player name, in bytes.
    static constexpr int32_t kLongestName = 24;

private:
    bool CreateFocus();
    void CreateTexts(uint8_t font, float top);
    int32_t PlayerIndex(const CWidget* widget) const;
    void DetachFocus();
    bool OpenNameBox(int32_t slot);
    void CloseNameBox();
    bool SaveName(int32_t slot);
    bool ShowName(int32_t slot);
    void ShowText(int32_t slot, const std::string& text);
    // The open box's text and caret in its slot's text, each frame.
    void ShowTypedName();
    // The box's Enter: told to the script of the interface that has the box open.
    static void OnNameEntered(const char* text);

    CProfiles* m_module = nullptr;
    CWidget* m_players[kPlayers] = {};
    CWidget* m_exit = nullptr;
    std::unique_ptr<CTxtItem> m_texts[kPlayers];
    std::unique_ptr<CSprItem> m_focus;
    CWidget* m_focusHolder = nullptr;
    // The focus's frame (lit once a slot was pressed) across a display rebuild.
    int32_t m_focusFrame = 0;
    std::unique_ptr<CTextInputBox> m_nameBox;
    int32_t m_nameSlot = -1;
    // A slot's player name, shown in place of its string text once set.
    std::string m_names[kPlayers];
    bool m_named[kPlayers] = {};
    static CProfilesInterface* s_naming;
};

class CProfiles : public CScreenModule {
public:
    static constexpr int32_t kFirstVideoStep = 2;

    CProfiles() = default;
    // Close: the core deletes an ended module without closing it.
    ~CProfiles() override;

    // The module's script, the interface made current and the cursor hidden; false
    // when the script or the interface cannot be made (a line for the interface).
    bool Start() override;
    // Deletes the interface and makes the previous one current again; once.
    void Close() override;
    // The first logo, the second once it ended, then the music and the cursor.
    void Update(uint32_t time) override;

    // The interface current at the start becomes the one to give the screen back to.
    void ProfilesInit();
    // 2, 1, 0 while the logos play, then negative.
    int32_t GetVideoStep() const { return m_videoStep; }
    CProfilesInterface* GetInterface() const { return m_interface; }

    // The module factory's maker of the row.
    static CScriptObject* Make(const char* interfaceScript);

private:
    int32_t m_videoStep = kFirstVideoStep;
    CProfilesInterface* m_interface = nullptr;
};
