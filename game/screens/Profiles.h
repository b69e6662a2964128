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

class CProfiles;
class CSprItem;
class CTxtItem;
class CWidget;

class CProfilesInterface : public CInterface {
public:
    static constexpr int32_t kPlayers = 5;
    // The cursor shown over the screen, every frame.
    static constexpr uint32_t kCursor = 14;
    // The player texts' first string id ("Player1"), font, top and step.
    static constexpr int32_t kFirstPlayerText = 187;
    static constexpr float kTextTop = 0.2125f;
    static constexpr float kRebuiltTextTop = 0.21f;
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

    // The module whose logos the interface waits for (not owned; none: it draws at once).
    void SetModule(CProfiles* module) { m_module = module; }
    CProfiles* GetModule() const { return m_module; }
    CWidget* GetPlayer(int32_t i) const { return i >= 0 && i < kPlayers ? m_players[i] : nullptr; }
    CTxtItem* GetPlayerText(int32_t i) const { return i >= 0 && i < kPlayers ? m_texts[i].get() : nullptr; }
    CSprItem* GetFocus() const { return m_focus.get(); }
    CWidget* GetExit() const { return m_exit; }
    // The slot that shows the focus sprite, or null.
    CWidget* GetFocusHolder() const { return m_focusHolder; }

private:
    bool CreateFocus();
    void CreateTexts(uint8_t font, float top);
    int32_t PlayerIndex(const CWidget* widget) const;
    void DetachFocus();

    CProfiles* m_module = nullptr;
    CWidget* m_players[kPlayers] = {};
    CWidget* m_exit = nullptr;
    std::unique_ptr<CTxtItem> m_texts[kPlayers];
    std::unique_ptr<CSprItem> m_focus;
    CWidget* m_focusHolder = nullptr;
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
