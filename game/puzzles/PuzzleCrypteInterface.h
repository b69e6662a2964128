// The crypt's screen: the two eyes and two bars (each a widget whose sprite shows
// only while it is pressed), the hollow where the seal is laid, the wall's five
// animations (the bottom one until the seal lies in the hollow, the four corners
// after it, all in step with the bottom-right one) and the start animation, and
// the voice-overs and sounds. The interface that was current when the puzzle
// started (the in-game one) stays alive underneath: this screen updates and
// draws it and passes it the dialogue lines, so that the tool bar, the
// inventory and the dragged object keep working; while that tool bar is open
// the crypt's own items take no mouse, but the animations go on. A press on the
// background, outside the wall's area, leaves the puzzle through the scene's
// script.
#pragma once

#include "core/Interface.h"

#include <array>
#include <cstdint>

class CPuzzleCrypte;
class CSprItem;
class CWidget;

class CPuzzleCrypteInterface : public CInterface {
public:
    // The display states: waiting for the seal, seal laid, opening, open.
    enum : int32_t { STATE_WAITING = 1, STATE_SEALED = 2, STATE_OPENING = 3, STATE_OPEN = 4 };
    // The five animations, in the order they are made; the first leads the others.
    enum : int32_t { ANIM_BD = 0, ANIM_HD, ANIM_BG, ANIM_HG, ANIM_B, ANIM_COUNT };
    // Drawn frames a pressed button stays pressed.
    static constexpr int32_t kPressFrames = 10;

    // Locks the panorama's camera.
    CPuzzleCrypteInterface();
    // Unlocks the camera, then closes.
    ~CPuzzleCrypteInterface() override;

    // The module it drives and the interface it covers (null: nothing forwarded); before Create.
    void SetModule(CPuzzleCrypte* module, CInterface* main)
    {
        m_module = module;
        m_main = main;
    }

    // The sprites, the buttons, the hollow and the background zone, then the script's
    // Initialize; the state from "bSceauSurCreux"; cursor 8 asked of the scripts.
    bool Create(const char* scriptFile) override;
    void Close() override;
    void Update(uint32_t now) override;
    void Draw() override;
    // Around a display rebuild: the widgets, the animations and the interface underneath,
    // which the core does not reach while this one is current.
    void Release() override;
    void Refresh() override;
    bool PlayDialog(const char* speaker, int32_t mode, uint32_t lineId, uint32_t* colour,
        CCoreSoundManager* sounds) override;
    void StopDialog() override;
    // "ExitPuzzleCrypte" (any letter case) tells the scene's script; always null.
    const char* SendCommand(const char* command, const char* argument) override;
    void OnItemEvent(CWidget* widget, uint32_t event, uintptr_t parameter) override;

    // The tiles are solved: the wall opens and the buttons go.
    void OpenSeal();

    int32_t GetDisplayState() const { return m_displayState; }
    int32_t GetAnimationFrame() const { return m_animationFrame; }
    CWidget* GetButton(int32_t button) const { return m_buttons[size_t(button)]; }
    CSprItem* GetButtonSprite(int32_t button) const { return m_buttonSprites[size_t(button)]; }
    CWidget* GetHollow() const { return m_hollow; }
    CWidget* GetMainWidget() const { return m_mainWidget; }
    CSprItem* GetAnimation(int32_t which) const { return m_animations[size_t(which)]; }
    CSprItem* GetStartAnimation() const { return m_startAnimation; }
    CInterface* GetMain() const { return m_main; }

    // The press counter, one for the program.
    static int32_t GetPressCounter() { return s_pressCounter; }
    // Tests: the counter as the program's launch leaves it.
    static void ResetPressCounter() { s_pressCounter = 0; }

private:
    template <class Work> void ForEachOwnSprite(Work work);
    bool IsSolved() const;
    bool IsSealLaid() const;
    // The in-game interface's tool bar is open (false for any other interface).
    bool IsMainToolBarShown() const;
    CItem* MainDraggedItem() const;
    void VoiceOver(int32_t line);
    void NotifyScene();
    void SelectCursor(int32_t cursor);
    void PressHollow();
    void PressButton(int32_t button);
    int32_t ButtonOf(const CWidget* widget) const;

    CPuzzleCrypte* m_module = nullptr;
    CInterface* m_main = nullptr;
    int32_t m_displayState = STATE_WAITING;
    int32_t m_animationFrame = 0;
    std::array<CWidget*, 4> m_buttons {};
    CWidget* m_hollow = nullptr;
    std::array<CSprItem*, 4> m_buttonSprites {};
    std::array<CSprItem*, ANIM_COUNT> m_animations {};
    CSprItem* m_startAnimation = nullptr;
    CWidget* m_mainWidget = nullptr;
    // The cursor an item event chose, selected again after the base's mouse handling.
    int32_t m_pendingCursor = -1;
    // The exit cursor was selected by the crypt.
    bool m_exitCursorShown = false;

    static inline int32_t s_pressCounter = 0;
};
