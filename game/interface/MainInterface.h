// The in-game interface: the screen furniture that stays over the panorama for
// the whole run (the engine core keeps it as its main interface), laid out for
// 800 x 600. Over the base interface it holds the tool bar that slides up from
// the bottom edge (inventory, spell bar, command buttons), the zoom zone of the
// magnifying glass with its description, the information zone, the dialogue and
// comment areas, the reply list, the two gauges and the text index of the
// dialogue lines. It owns the eight spells' sprites, the magnifying-glass
// cursor, the frieze over the zoom zone and the gauges' level sprites; the rest
// lives in the widget tree under its root.
#pragma once

#include "core/Interface.h"
#include "game/interface/TextIndex.h"
#include "warp/WarpItem.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CButtonItem;
class CCore;
class CContainerWidget;
class CDialogueWidget;
class CInfoZoneWidget;
class CItem;
class CSpellWidget;
class CSprItem;
class CTextWidget;
class CTxtItem;
class CWidget;
class CZoomZoneWidget;

class CMainInterface : public CInterface {
    friend struct SMainInterfaceCommands;

public:
    static constexpr int32_t kSpells = 8;
    // The inventory's slots, and so the most objects the interface lists.
    static constexpr int32_t kSlots = 16;
    static constexpr const char* kTextIndexFile = "TXT\\miraseIII.idx";
    // The core's cursor item over the interface's buttons.
    static constexpr const char* kMenuCursor = "spr\\c_menu.spr";

    // A spell's five sprites: main, then the states H, M, L1 and L2.
    enum ESpellSprite { SPELL_MAIN, SPELL_H, SPELL_M, SPELL_L1, SPELL_L2, SPELL_SPRITES };

    CMainInterface();
    ~CMainInterface() override;

    // The dialogue line none, the item limit of the inventory and the text index
    // loaded again; also the first step of Create.
    static bool InterfaceInit(CMainInterface* main);
    // The base creation, then the widget tree, the interface's own sprites and
    // the spells; false only when the base creation fails (nothing made then).
    bool Create(const char* scriptFile) override;
    // The base re-creation, then the tool bar hidden below the screen, the scene
    // restored and the replies and the inventory emptied.
    bool Recreate() override;
    // The inventory's objects let go of, the text index and the own sprites freed,
    // then the base Close. Safe to run again and after a failed Create.
    void Close() override;
    // The bands behind the dialogue and comment areas, the tree, the gauges' levels
    // and the frieze.
    void Draw() override;
    // Before and after a display rebuild: the own sprites' data destroyed, then made
    // again (the tool bar's in the new mode's file).
    void Release() override;
    void Refresh() override;

    // Subtitles with the dialogue lines and the videos (game command "ShowSubtitles", profile key bSubtitle).
    bool GetSubtitleSwitch() const override { return m_subtitles; }
    void SetSubtitleSwitch(bool on) { m_subtitles = on; }
    // The inventory scrolls with an animation while set ("EnableInterfaceScrolling").
    void SetAnimatedScrolling(bool on) { m_animatedScrolling = on; }
    bool IsAnimatedScrolling() const { return m_animatedScrolling; }
    // The centre-view option ("SetCenterView"): the tool bar's show and hide switch the core's centre view.
    void SetCenterViewOption(bool on) { m_centerView = on; }
    bool GetCenterViewOption() const { return m_centerView; }

    // The spell table: entry 0 to 7 (null outside), the index of a name (any
    // letter case; -1 when none), and whether an item is a spell's object.
    static const char* GetSpellName(int32_t index);
    static int32_t FindSpell(const char* name);
    static bool IsSpellObject(const CItem* item);

    // ---- the inventory: sixteen slots, four rows of four, two rows shown ----
    // An object joins the list and the first free slot (the view scrolls to its
    // row); false when the list refuses it (its name held, sixteen objects).
    bool AddItem(CItem* item) override;
    // The object leaves the list and its slot, the later ones move back a slot;
    // false when no object of that name is held.
    bool RemoveItem(const char* name) override;
    void ClearItems() override;
    // The hand emptied also empties the information zone.
    void SetDraggedItem(CItem* item) override;
    // Scrolls by `delta` rows: one row at a time with the animation while allowed.
    void ScrollInventory(int32_t delta);
    // One step of the scroll animation (each frame while it runs).
    void StepInventoryScroll();
    // The two rows from the first visible one shown, the others hidden, and the
    // scroll buttons shown where there is somewhere to scroll to.
    void RefreshInventoryRows();
    void ShowInventoryRow(int32_t row, bool on);
    void SetInventoryRowTransparency(int32_t row, int32_t level);
    bool IsInventoryRowUsed(int32_t row) const;
    // The slot whose object has that name (any letter case), null when none.
    CWidget* FindInventorySlot(const char* name) const;
    // The slot's object into the hand (shown held in the information zone);
    // false for an empty slot, true also when the object is not active.
    bool TakeFromSlot(CWidget* slot);
    // An object dropped on a slot: the magnifying glass on an object zooms on
    // it; another object (not a spell's) dropped on an empty slot joins the
    // inventory (one already held goes back into a slot).
    void DropOnInventorySlot(CWidget* slot, CItem* dropped);
    // The same on the slot holding `object` (null: an empty slot, or the inventory
    // where no object is drawn, since an empty slot is found nowhere).
    void DropInInventory(CItem* object, CItem* dropped);
    static bool IsInventorySlot(const CWidget* widget);

    // ---- the magnifying glass ----
    void SetMagnifyingGlassMode(bool on);
    bool IsMagnifyingGlass(const CWidget* widget) const;
    bool IsMagnifyingGlassSprite(const CItem* item) const;
    // Picked up from its button: its cursor and the glass mode.
    void PickUpMagnifyingGlass();
    // Dropped back on its button.
    void PutBackMagnifyingGlass();
    // The zoom zone shows `item` (animating or still) with a description.
    void Zoom(CItem* item, bool animating, const std::string& text);
    // A text of the string table ("" for none).
    static std::string GetText(int32_t id);
    // The documentation base's icon blinks in the information zone.
    void DisplayBaseDocIcon();

    // ---- the spells ----
    static bool IsSpellSlot(const CWidget* widget);
    // The available flag of spell `index` (0 to 7).
    uint8_t GetSpellState(int32_t index) const;
    // With display: a spell gained shows in the information zone with the sound "IObjet".
    bool SetSpellActive(const char* name, bool state);
    // Without display (the save games).
    bool SetSpellState(const char* name, bool state);
    // The mouse on a spell's slot: over it, away from it, a left press (the spell
    // taken in hand), something dropped on it.
    void EnterSpell(CWidget* slot);
    void LeaveSpell(CWidget* slot);
    bool PickUpSpell(CWidget* slot);
    void DropOnSpell(CWidget* slot, CItem* dropped);
    // The handkerchief's transfer: the status asked for, and the information
    // zone's stage as text ("0", "1", "2", "-1").
    void SetTransferSpellStatus(int32_t status);
    const char* GetTransferSpellStatus() const;

    // ---- the frame and the mouse ----
    // The base's mouse handling, the tool bar's guard strip and slide, the dialogue
    // skip and deferred start, the inventory scroll, the glass cursor, the help
    // button, the documentation-base button's blink, then the interface script.
    void Update(uint32_t time) override;
    // Enters, leaves, presses, releases and drops routed to the inventory, the
    // spells, the glass and the tool bar; nothing at all while the root does not react.
    void OnItemEvent(CWidget* widget, uint32_t event, uintptr_t parameter) override;

    // ---- the tool bar ----
    // Slides up (true) over 500 ms, the objects fading in over the last 200 ms of
    // 900, or away (false) in 500 ms; nothing when it is already so.
    void AnimateToolBar(bool show);
    // Without the slide: as a finished show (on the bottom edge, drawn, found under
    // the mouse, objects opaque, scene suspended) or a finished hide.
    void ShowToolBar(bool show);
    // The carried objects' level: -1 none, -2 opaque, else 31 - trunc(0.155 x value).
    void SetCarriedItemsTransparency(int32_t value);
    // A slide is under way.
    bool IsToolBarMoving() const { return !m_animationFinished; }
    // The documentation base is open to the player: the tool bar opens and its button blinks for 6.2 s.
    void DisplayBaseDocIcon2();
    bool IsBaseDocBlinking() const { return m_baseDocBlinking; }
    // The gauges ("JaugePlayer", "JaugeEnnemi"): shown exactly when the argument
    // begins with '1'; the level read as a whole number (saturating), kept as 100 minus it.
    void DisplayGauge(bool enemy, const char* argument);
    void SetGaugeLevel(bool enemy, const char* argument);
    // The help button is due: chapter 7, quest below 5, help closed, scenes "Warp_8" to "Warp_21".
    bool IsHelpButtonDue() const;
    // Turns the panorama toward the current scene's sprite of that name: smoothly
    // or at once. Nothing for a name the scene does not hold.
    void LookAt(const char* name, bool smooth);
    const CWarpView& GetLookAtView() const { return m_view; }

    // ---- the help pages ----
    // Opens (argument beginning with '1') or closes the help over the scene.
    void ShowHelp(const char* argument);
    void NextHelpPage();
    void PreviousHelpPage();
    bool IsHelpOpen() const;
    int32_t GetHelpPage() const { return m_helpPage; }
    CWidget* GetHelpButton() const { return m_tree.helpButton; }
    CContainerWidget* GetHelp() const { return m_tree.help; }
    CContainerWidget* GetHelpPageWidget(int32_t page) const;

    // ---- the interface commands ----
    // The command table: the name in any letter case; the answer "1", "0", "2" or
    // "-1", or null for none and for a name the table does not hold.
    const char* SendCommand(const char* command, const char* argument) override;
    // The table's names in its order.
    static std::vector<const char*> CommandNames();

    // ---- dialogue lines, comments and replies ----
    // mode below -1: the voice only; -1: a comment at the top; 0 and above: a line
    // with its subtitle at the bottom (started once the tool bar is away). False
    // when the line cannot play (an error line; the interface as StopDialog leaves it).
    bool PlayDialog(
        const char* speaker, int32_t mode, uint32_t line, uint32_t* colour, CCoreSoundManager* sounds) override;
    // Up to four replies (stopping at the first -1) listed as links in the dialogue area.
    bool PlayMultipleChoiceDialog(const char* speaker, int32_t n, int32_t reply1, int32_t reply2, int32_t reply3,
        int32_t reply4, uint32_t* colour1, uint32_t* colour2) override;
    void StopDialog() override;
    // A line that hid the pointer leaves it shown to the screen opened over it, and
    // hides it again once this interface is current while the line still plays.
    void GivePointerToScreen() override;
    // Shows or hides the dragged object with the cursor.
    void ShowDragged(bool shown) override;
    // The reply list: shown for '1' followed by a line number, hidden otherwise.
    void ShowZezidaReplies(const char* argument);
    // The reply text of a multiple choice ("@id[text]\r\n" each, up to the first -1).
    std::string ComposeReplies(const std::array<int32_t, 4>& replies) const;
    // A line's text from the text index and the string table ("" for none).
    std::string GetLineText(int32_t line) const;
    bool IsLineSkipping() const { return m_lineSkipping; }

    // The text index (`kTextIndexFile`): loaded through the core's file manager,
    // replacing the table; a line's string-table id, -1 when there is none.
    bool LoadTextIndex(const char* file);
    int32_t GetTextId(int32_t line) const { return m_textIndex.GetTextId(line); }
    const CTextIndex& GetTextIndex() const { return m_textIndex; }

    // The panorama's edge turning, sprites and zones switched off for the
    // interface, and back on; each does nothing when the scene is already so.
    void SuspendScene();
    void RestoreScene();
    bool IsSceneSuspended() const { return m_sceneSuspended; }
    // A translucent rectangle through the 3D device (pixels, ARGB); nothing without a device.
    static void FillTranslucentRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour);

    bool IsToolBarShown() const { return m_toolBarShown; }
    bool IsMultipleChoiceOpen() const { return m_multipleChoiceOpen; }
    int32_t GetPendingLine() const { return m_pending.line; }
    int32_t GetPlayerGauge() const { return m_playerGauge; }
    int32_t GetEnemyGauge() const { return m_enemyGauge; }
    bool AreRepliesShown() const { return m_repliesShown; }
    bool IsMagnifyingGlassMode() const { return m_magnifyingGlass; }
    double GetScrollStartTime() const { return m_scroll.start; }
    int32_t GetFirstVisibleRow() const { return m_firstRow; }
    int32_t GetLastUsedRow() const { return m_lastUsedRow; }
    bool IsScrolling() const { return m_scroll.running; }
    CItem* GetLastTaken() const { return m_lastTaken; }
    int32_t GetTransferSpellStatusValue() const { return m_transferSpellStatus; }

    // The widgets and the interface's own items (null until made).
    CWidget* GetToolBar() const;
    CSpellWidget* GetSpellWidget(int32_t index) const;
    CSprItem* GetSpellSprite(int32_t index, ESpellSprite which) const;
    CSprItem* GetGlassCursor() const { return m_glassCursor; }
    CSprItem* GetFrieze() const { return m_frieze; }
    CSprItem* GetPlayerLevel() const { return m_playerLevel; }
    CSprItem* GetEnemyLevel() const { return m_enemyLevel; }
    CSprItem* GetToolBarSprite() const { return m_tree.toolBarSprite; }
    CDialogueWidget* GetDialogueWidget() const;
    CWidget* GetCommentWidget() const { return m_tree.comment; }
    CTextWidget* GetReplies() const { return m_tree.replies; }
    CInfoZoneWidget* GetInfoZone() const { return m_tree.infoZone; }
    CWidget* GetInventorySlot(int32_t index) const;
    CContainerWidget* GetInventory() const { return m_tree.inventory; }
    CWidget* GetScrollUp() const { return m_tree.scrollUp; }
    CWidget* GetScrollDown() const { return m_tree.scrollDown; }
    CWidget* GetMagnifyingGlass() const { return m_tree.glass; }
    CZoomZoneWidget* GetZoom() const { return m_tree.zoom; }
    CContainerWidget* GetZoomZone() const { return m_tree.zoomZone; }
    CWidget* GetDescription() const { return m_tree.description; }
    CTxtItem* GetDescriptionText() const { return m_tree.descriptionText; }

protected:
    // The tool-bar container hidden just below the screen, not drawn.
    void HideToolBarBelow();
    // The help button and pages under the root, closed.
    void CreateHelpPages();
    // The help shows `page` (held within 0 and 1), its turning buttons as it allows.
    void TurnHelpPage(int32_t page);
    // A button of the 800 x 600 frame from a sprite file, notifying the interface's script.
    CButtonItem* NewButton(const char* name, const char* file);
    // The band behind the dialogue or comment area, rows `top` to `bottom` of the 800 x 600 frame.
    void DrawBand(int32_t top, int32_t bottom);
    // The gauge's level sprite clipped to the level and drawn while the gauge is shown.
    void DrawGauge(CWidget* gauge, CSprItem* level, int32_t value);
    // The tool bar's sprite file of the display mode.
    const char* ToolBarFile() const;
    void CreateOwnSprites();
    void CreateSpellSprites();
    void ReleaseOwnSprites();
    void DeleteOwnSprites();
    // A slot's index (0 to 15), and the slot of an object; -1 for none.
    int32_t SlotIndex(const CWidget* slot) const;
    int32_t SlotOf(const CItem* item) const;
    // An object into a slot, and out of one (the slot never owns it).
    void PutInSlot(int32_t index, CItem* item);
    CItem* TakeOutOfSlot(int32_t index, bool keepCaption);
    // An object of the list into the first free slot, the view scrolled to its row; false when none is free.
    bool PlaceInFreeSlot(CItem* item);
    // The spell of a slot from its name ("Spl1" to "Spl8"): 0 to 7, -1 (with an error line) otherwise.
    int32_t SpellOfSlot(const CWidget* slot, const char* where) const;

    // The line's start: the root stops answering, the voice plays and, for a line
    // (mode 0 and above), the subtitle shows in the speaker's colours.
    bool StartDialogLine(const char* speaker, int32_t mode, int32_t line, CCoreSoundManager* sounds);
    // The line's voice: "OGG\" + its sound name + ".ogg" ("wav\Fichtest.wav" for "Fichtest").
    bool PlayDialogSound(int32_t line, CCoreSoundManager* sounds);
    bool StartMultipleChoice(const char* speaker, int32_t n, const std::array<int32_t, 4>& replies,
        uint32_t colour1, uint32_t colour2);
    // Stops the current line's voice (the manager tells the scripts it ended).
    void SkipDialogLine();
    // Ends the dialogue whose line's sound manager is gone.
    void StepLostLine();
    // A line that cannot play: the error line, then the interface as StopDialog leaves it.
    bool FailLine(int32_t line, const std::string& what);
    // The comment area shows the line's text (subtitles on).
    void ShowComment(int32_t line);
    // The frame's steps.
    void StepSkip(CCore* core);
    void StepToolBar(int32_t time);
    // A line or a comment plays (a dialogue without a multiple choice open).
    bool IsLinePlaying() const;
    void FinishToolBarShow();
    // The end of a hide; `whole` also makes the bar inactive and the objects transparent.
    void FinishToolBarHide(bool whole);
    void StepDeferredLine();
    // What a talk does to the pointer: hidden for a line (its place kept), shown on the
    // menu cursor for the replies, put at the screen's centre by the end of a talk that
    // offered replies. Done at once while this interface is the current one; under a
    // screen the screen keeps its pointer, and it is done when this comes back.
    enum class TalkPointer { None, Line, Replies, Centre };
    void TakePointer(TalkPointer what);
    void StepHeldPointer();
    // The game's talk under a screen that shows this interface (the crypt, the serpent)
    // but did not ask for the talk: held there, its band and replies neither drawn nor
    // answering, given back whole when this interface is current again.
    bool IsTalkHeld() const;
    // Notes whether the talk asked for now is the screen on top's, passed here.
    void NoteTalkAsker();
    // Runs `step` with the talk's areas put out of play while the talk is held.
    void WithTalkHeld(const std::function<void()>& step);
    void DrawShown();
    void StepHelpButton();
    void StepBaseDocBlink();
    // The object in hand (transparent) back where it came from, the information
    // zone emptied; false when the hand is empty.
    bool PutBackDragged();
    // The mouse's cases.
    void RightPress();
    void LeftPress(CWidget* widget);
    void Enter(CWidget* widget);
    void Leave(CWidget* widget);
    void Drop(CWidget* widget, CItem* dropped);
    // The scroll buttons scroll by a row while no line plays and no scroll runs; false for another widget.
    bool ScrollButton(CWidget* widget);

    // Tool bar.
    bool m_toolBarShown = false;
    int32_t m_animationLeft = 0;
    int32_t m_lastFrameTime = 0;
    bool m_animationFinished = true;
    bool m_centerView = false;
    bool m_sceneSuspended = false;

    // The widgets of the tree (owned by the root) and the items of theirs that the
    // interface keeps; all null until made and again after Close.
    struct STree {
        CContainerWidget* toolBar = nullptr;
        CSprItem* toolBarSprite = nullptr;
        CContainerWidget* inventory = nullptr;
        std::array<CWidget*, kSlots> slots {};
        CWidget* scrollUp = nullptr;
        CWidget* scrollDown = nullptr;
        CContainerWidget* spellBar = nullptr;
        std::array<CSpellWidget*, kSpells> spells {};
        CContainerWidget* commands = nullptr;
        CWidget* glass = nullptr;
        CSprItem* glassSprite = nullptr;
        CButtonItem* baseDocButton = nullptr;
        CContainerWidget* zoomZone = nullptr;
        CSprItem* zoomZoneSprite = nullptr;
        CZoomZoneWidget* zoom = nullptr;
        CWidget* description = nullptr;
        CTxtItem* descriptionText = nullptr;
        CInfoZoneWidget* infoZone = nullptr;
        CDialogueWidget* dialogue = nullptr;
        CWidget* comment = nullptr;
        CWidget* playerGauge = nullptr;
        CWidget* enemyGauge = nullptr;
        CTextWidget* replies = nullptr;
        CWidget* helpButton = nullptr;
        CContainerWidget* help = nullptr;
        std::array<CContainerWidget*, 2> helpPages {};
        CWidget* helpNext = nullptr;
        CWidget* helpPrevious = nullptr;
        CWidget* helpClose = nullptr;
    } m_tree;
    int32_t m_helpPage = 0;

    // Owned by the interface: the spells' sprites, the cursor of the magnifying
    // glass, the frieze over the zoom zone and the gauges' level sprites.
    std::array<std::array<CSprItem*, SPELL_SPRITES>, kSpells> m_spellSprites {};
    CSprItem* m_glassCursor = nullptr;
    CSprItem* m_frieze = nullptr;
    CSprItem* m_playerLevel = nullptr;
    CSprItem* m_enemyLevel = nullptr;

    // Inventory.
    int32_t m_firstRow = 0;
    int32_t m_lastUsedRow = -1;
    struct SScroll {
        bool running = false;
        double start = 0.0; // seconds of the engine clock
        int32_t direction = 1;
        int32_t incoming = 0;
        int32_t outgoing = 0;
    } m_scroll;
    bool m_animatedScrolling = true;
    CItemRef m_lastTaken;
    bool m_magnifyingGlass = false;
    // The glass was picked up by the left press still held: released over a slot, it drops there.
    bool m_glassHeldDown = false;

    // Dialogue.
    struct SPendingLine {
        int32_t line = -1;
        std::array<int32_t, 3> replies { -1, -1, -1 };
        uint32_t colours[2] = { 0xFF000000, 0xFF000000 };
        CSoundManagerHandle sounds;
        std::string speaker;
    } m_pending;
    bool m_multipleChoiceOpen = false;
    bool m_multipleChoiceShown = false;
    int32_t m_savedCursorX = 0;
    int32_t m_savedCursorY = 0;
    TalkPointer m_heldPointer = TalkPointer::None;
    // The talk was passed here by the screen on top, which shows it as its own.
    bool m_screensTalk = false;
    bool m_cursorShown = true;
    bool m_rightPressPending = false;
    bool m_lineSkipping = false;
    bool m_skipLatch = false;
    // The manager the line plays in (a decor's, which a load or a change of place frees).
    CSoundManagerHandle m_lineSounds;

    // The rest.
    bool m_subtitles = true;
    int32_t m_transferSpellStatus = 0;
    bool m_repliesShown = false;
    int32_t m_playerGauge = 0; // 100 minus the level given
    int32_t m_enemyGauge = 0;
    bool m_baseDocBlinking = false;
    uint32_t m_baseDocBlinkStart = 0;
    uint32_t m_lastUpdate = 0;
    CTextIndex m_textIndex;
    // The view LookAt turns to.
    CWarpView m_view;
};
