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
#include <string>

class CButtonItem;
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
public:
    static constexpr int32_t kSpells = 8;
    // The inventory's slots, and so the most objects the interface lists.
    static constexpr int32_t kSlots = 16;
    static constexpr const char* kTextIndexFile = "TXT\\miraseIII.idx";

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

    // The widgets and the interface's own items (null until made).
    CWidget* GetToolBar() const;
    CSpellWidget* GetSpellWidget(int32_t index) const;
    CSprItem* GetSpellSprite(int32_t index, ESpellSprite which) const;
    CSprItem* GetGlassCursor() const { return m_glassCursor; }
    CSprItem* GetFrieze() const { return m_frieze; }
    CSprItem* GetPlayerLevel() const { return m_playerLevel; }
    CSprItem* GetEnemyLevel() const { return m_enemyLevel; }
    CSprItem* GetToolBarSprite() const { return m_tree.toolBarSprite; }
    CWidget* GetDialogueWidget() const;
    CWidget* GetCommentWidget() const { return m_tree.comment; }
    CTextWidget* GetReplies() const { return m_tree.replies; }
    CInfoZoneWidget* GetInfoZone() const { return m_tree.infoZone; }

protected:
    // The tool-bar container hidden just below the screen, not drawn.
    void HideToolBarBelow();
    // The help button and pages under the root.
    void CreateHelpPages();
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
    CItem* m_lastTaken = nullptr;
    bool m_magnifyingGlass = false;

    // Dialogue.
    struct SPendingLine {
        int32_t line = -1;
        std::array<int32_t, 3> replies { -1, -1, -1 };
        uint32_t colours[2] = { 0xFF000000, 0xFF000000 };
        CCoreSoundManager* sounds = nullptr;
        std::string speaker;
    } m_pending;
    bool m_multipleChoiceOpen = false;
    bool m_multipleChoiceShown = false;
    int32_t m_savedCursorX = 0;
    int32_t m_savedCursorY = 0;
    bool m_cursorShown = true;
    bool m_rightPressPending = false;
    bool m_lineSkipping = false;
    bool m_skipLatch = false;
    CCoreSoundManager* m_lineSounds = nullptr;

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
