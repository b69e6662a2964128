/*
 * Lays the eyes, the bars and the hollow over the module's wall and passes updates, drawing and
 * dialogue on to the interface underneath. OnItemEvent sorts the presses: the hollow takes the
 * dragged seal, a button goes to the module, and the background asks the scene to leave.
 * m_displayState tells which animations Draw shows and whether Update loops them or lets them run
 * out. The buttons, their sprites and the hollow belong to the root, while the animations and the
 * main widget are deleted by Close.
 */
#include "game/puzzles/PuzzleCrypteInterface.h"

#include "core/Core.h"
#include "core/Scene.h"
#include "game/interface/MainInterface.h"
#include "game/puzzles/PuzzleCrypte.h"
#include "game/puzzles/PuzzleSound.h"
#include "game/screens/ScreenSwap.h"
#include "gfx2d/Sprite.h"
#include "log/Log.h"
#include "script/ScriptGlobals.h"
#include "script/ScriptManager.h"
#include "ui/SprItem.h"
#include "ui/Widget.h"
#include "warp/WarpItem.h"

#include <cstring>
#include <strings.h>

namespace {

// The period given to a sprite item: the animations get one, while the buttons get 0 because their
// frames are set by hand.
constexpr int32_t kAnimated = 66;
constexpr int32_t kStill = 0;
// The animations loop over frames 6 to 22 until the wall opens, which ends after frame 26.
constexpr int32_t kLoopFirst = 6;
constexpr int32_t kLoopLast = 22;
constexpr int32_t kOpenLast = 26;
constexpr int32_t kNormalCursor = 8;
constexpr int32_t kActiveCursor = 12;
constexpr int32_t kExitCursor = 15;
const char kExitCursorFile[] = "Spr\\C_ExitZoom.SPR";
const char kSealFlag[] = "bSceauSurCreux";
const char kSeal[] = "Sceau_Pharaon";
const char kEye[] = "Oeil";
const char kExit[] = "ExitPuzzleCrypte";
// The voice-overs: a wrong object held, the eye held, the seal still missing.
constexpr int32_t kVoiceWrongObject = 170;
constexpr int32_t kVoiceEye = 176;
constexpr int32_t kVoiceNoSeal = 1091;

struct SButtonRow {
    const char* widget;
    const char* sprite;
    const char* file;
    float x, y;
    const char* sound;
    const char* soundFile;
};
// The row number is the button number: ButtonOf returns it and the module reads it as
// BUTTON_LEFT_EYE to BUTTON_RIGHT_BAR, so the order left eye, right eye, left bar, right bar must
// stay.
constexpr SButtonRow kButtons[4] = {
    { "OEILGAUCHE", "SPR_OEILGAUCHE", "Spr\\P_OG.spr", 0.22375f, 0.0966667f, "N_Bouton1",
        "wav\\N_Bouton1.wav" },
    { "OEILDROIT", "SPR_OEILDROIT", "Spr\\P_OD.spr", 0.7075f, 0.09f, "N_Bouton2", "wav\\N_Bouton2.wav" },
    { "BARREGAUCHE", "SPR_BARREGAUCHE", "Spr\\P_BG.spr", 0.20625f, 0.7283333f, "N_Bouton3",
        "wav\\N_Bouton3.wav" },
    { "BARREDROITE", "SPR_BARREDROITE", "Spr\\P_BD.spr", 0.6225f, 0.7316667f, "N_Bouton4",
        "wav\\N_Bouton4.wav" },
};
struct SSpriteRow {
    const char* name;
    const char* file;
};
// Update and Draw pick animations by the ANIM_ constants, so the rows must keep the order of those
// constants.
constexpr SSpriteRow kAnimations[CPuzzleCrypteInterface::ANIM_COUNT] = {
    { "SPR_ANIMBD", "Spr\\P_anim_BD.spr" },
    { "SPR_ANIMHD", "Spr\\P_anim_HD.spr" },
    { "SPR_ANIMBG", "Spr\\P_anim_BG.spr" },
    { "SPR_ANIMHG", "Spr\\P_anim_HG.spr" },
    { "SPR_ANIMB", "Spr\\P_anim_Bas.spr" },
};
constexpr SSpriteRow kStartAnimation = { "SPR_ANIMB", "Spr\\P_anim_Start.spr" };

// The crypt's sprites are drawn with point sampling.
void PointSampled(CSprItem* sprite)
{
    // An item whose file could not be read has no sprite inside, and then there is nothing to set.
    if (CSprite* loaded = sprite ? sprite->GetSprite() : nullptr)
        loaded->SetFiltering(false);
}

// A sprite item at the screen's corner; a file that cannot be read leaves it empty (its
// own line says so).
CSprItem* NewSprite(const char* name, const char* file, int32_t period)
{
    // The item is returned even when its file failed, so Create can call methods on it without a
    // null test.
    auto* sprite = new CSprItem;
    sprite->Create(name, file, period, 0.0f, 0.0f, 800, 600);
    PointSampled(sprite);
    return sprite;
}

void Hide(CWidget* widget)
{
    if (widget) {
        // Both switches are needed: the first stops the drawing, the second the reaction to the
        // mouse.
        widget->SetActive(false);
        widget->SetVisible(false);
    }
}

bool Named(const CItem* item, const char* name)
{
    // The comparison respects letter case, and no item at all matches no name.
    return item && std::strcmp(item->GetName().c_str(), name) == 0;
}

} // namespace

CPuzzleCrypteInterface::CPuzzleCrypteInterface()
    : CInterface(800, 600)
{
    s_pressCounter = 0;
    // The lock lasts as long as the object, not from Create to Close, so the destructor also lifts
    // it after a failed Create.
    CWarpItem::LockSceneCamera(true);
}

CPuzzleCrypteInterface::~CPuzzleCrypteInterface()
{
    CWarpItem::LockSceneCamera(false);
    CPuzzleCrypteInterface::Close();
}

bool CPuzzleCrypteInterface::Create(const char* scriptFile)
{
    if (!CInterface::Create(scriptFile))
        return false;
    auto* root = dynamic_cast<CContainerWidget*>(m_root);
    if (!root) {
        Log("Erreur ( CPuzzleCrypteInterface \\ Create ) : Erreur widget racine introuvable !\n");
        return false;
    }
    for (size_t i = 0; i < 4; ++i)
        m_buttonSprites[i] = NewSprite(kButtons[i].sprite, kButtons[i].file, kStill);
    for (size_t i = 0; i < ANIM_COUNT; ++i)
        m_animations[i] = NewSprite(kAnimations[i].name, kAnimations[i].file, kAnimated);
    m_startAnimation = NewSprite(kStartAnimation.name, kStartAnimation.file, kAnimated);

    for (size_t i = 0; i < 4; ++i) {
        const SButtonRow& b = kButtons[i];
        auto* widget = new CWidget(b.widget, b.x, b.y, -1.0f, -1.0f, WIDGET_ANCHOR_RELATIVE, -1, true, false);
        widget->SetItem(m_buttonSprites[i]);
        widget->SetItemAlignment(WIDGET_ITEM_DEFAULT);
        root->AddChild(widget);
        widget->SetActive(true);
        // The sprite stays switched off until the first press of its button, when PressButton
        // turns it on.
        m_buttonSprites[i]->SetVisible(false);
        m_buttons[i] = widget;
    }
    // The hollow has no sprite. It is a bare area, which is why its size is given here while the
    // buttons pass -1.
    m_hollow = new CWidget(
        "SCEAU", 0.45875f, 0.7033333f, 0.065f, 0.0833333f, WIDGET_ANCHOR_RELATIVE, -1, true, false);
    root->AddChild(m_hollow);
    // The wall's area, centred: a press there is nobody's; outside it is the background.
    m_mainWidget = new CWidget("MainWidget", 0.0f, 0.0f, 0.9f, 0.9f, WIDGET_ANCHOR_CENTRE, -1, true, false);
    // At 0.9 of the screen and centred, it leaves a border of 0.05 on each side, where a press
    // reaches the root and leaves the puzzle.
    root->AddChild(m_mainWidget);

    if (!CInterface::PostCreate(scriptFile))
        return false;
    m_displayState = STATE_WAITING;
    m_animationFrame = 0;
    // The seal may have been laid on an earlier visit. The script flag outlives this screen, so
    // the state is taken from it and the hollow no longer takes presses.
    if (IsSealLaid()) {
        m_displayState = STATE_SEALED;
        Hide(m_hollow);
    }
    if (CCore* core = CCore::Existing())
        core->ChangeCursor(kNormalCursor);
    return true;
}

void CPuzzleCrypteInterface::Close()
{
    delete m_startAnimation;
    m_startAnimation = nullptr;
    for (CSprItem*& animation : m_animations) {
        delete animation;
        animation = nullptr;
    }
    // Taken out of the root before it is deleted, and before the base Close frees the tree;
    // otherwise the root would still hold it and delete it a second time.
    if (auto* root = dynamic_cast<CContainerWidget*>(m_root); root && m_mainWidget) {
        root->RemoveChild(m_mainWidget);
        delete m_mainWidget;
    }
    m_mainWidget = nullptr;
    CInterface::Close();
    // The root took the buttons, their sprites and the hollow with it.
    m_buttons.fill(nullptr);
    m_buttonSprites.fill(nullptr);
    m_hollow = nullptr;
    m_pendingCursor = -1;
    // The level's cursors take over from the exit cursor.
    if (CCore* core = CCore::Existing(); core && m_exitCursorShown)
        core->ReleaseCursor();
    m_exitCursorShown = false;
}

// Visits the animations this class owns. The button sprites are left out because they belong to
// the widget tree, which the base handles.
template <class Work> void CPuzzleCrypteInterface::ForEachOwnSprite(Work work)
{
    for (CSprItem* animation : m_animations)
        if (animation)
            work(animation);
    if (m_startAnimation)
        work(m_startAnimation);
}

void CPuzzleCrypteInterface::Release()
{
    CInterface::Release();
    ForEachOwnSprite([](CSprItem* sprite) { sprite->Release(); });
    // The interface underneath is not the current one while the puzzle runs, so its pictures are
    // handled from here.
    if (m_main)
        m_main->Release();
}

void CPuzzleCrypteInterface::Refresh()
{
    CInterface::Refresh();
    // Point sampling is set again once the pictures are back. The button sprites are refreshed
    // with their widgets by the base, so below they only need the filtering.
    ForEachOwnSprite([](CSprItem* sprite) {
        sprite->Refresh();
        PointSampled(sprite);
    });
    for (CSprItem* sprite : m_buttonSprites)
        PointSampled(sprite);
    if (m_main)
        m_main->Refresh();
}

// ---- what the screen reads -----------------------------------------------------------------

bool CPuzzleCrypteInterface::IsSolved() const
{
    return m_module && m_module->HasBeenSolved();
}

bool CPuzzleCrypteInterface::IsSealLaid() const
{
    CCore* core = CCore::Existing();
    // Starts at 0, so without a core the seal counts as missing.
    uint8_t laid = 0;
    if (core)
        ScriptGetGlobalBool(core->GetScriptManager()->GetLuaState(), kSealFlag, &laid);
    return laid != 0;
}

bool CPuzzleCrypteInterface::IsMainToolBarShown() const
{
    // With no interface underneath, or one that is not the game's, the tool bar counts as closed
    // and the puzzle runs normally.
    auto* main = dynamic_cast<CMainInterface*>(m_main);
    return main && main->IsToolBarShown();
}

CItem* CPuzzleCrypteInterface::MainDraggedItem() const
{
    return m_main ? m_main->GetDraggedItem() : nullptr;
}

void CPuzzleCrypteInterface::VoiceOver(int32_t line)
{
    // The sound is left to the script, which receives the line's number as the last argument.
    // Without a script nothing is heard.
    if (m_scriptManager && m_scriptHandle != SCRIPT_NO_HANDLE)
        m_scriptManager->ActionNotifyScript(m_scriptHandle, "PUZZLECRYPTE", "StartVoixOff", 0, DWORD(line));
}

void CPuzzleCrypteInterface::NotifyScene()
{
    CCore* core = CCore::Existing();
    CScene* scene = core ? core->GetCurScenePtr() : nullptr;
    if (!scene || scene->GetScriptHandle() == SCRIPT_NO_HANDLE) {
        Log("Erreur( CPuzzleCrypteInterface \\ %s ) : aucune scene courante pour quitter le puzzle !\n",
            kExit);
        return;
    }
    // This only tells the scene's script that the player wants to leave; nothing is closed here.
    core->GetScriptManager()->ActionNotifyScript(scene->GetScriptHandle(), kExit, kExit, 0, 0);
}

void CPuzzleCrypteInterface::SelectCursor(int32_t cursor)
{
    CCore* core = CCore::Existing();
    if (!core)
        return;
    // The exit cursor stands in the dragged object's slot, which holds whatever is selected
    // there until it is released: the crypt lets its own go.
    if (cursor != kExitCursor && m_exitCursorShown && !MainDraggedItem())
        core->ReleaseCursor();
    // Noted after the release test above, which needs to know the cursor shown until now. That
    // test also spares a dragged object, since releasing the slot would let the object go.
    m_exitCursorShown = cursor == kExitCursor;
    core->SetCursor(cursor);
    // Remembered so that Update can select the cursor once more after the base has chosen its own.
    m_pendingCursor = cursor;
}

// ---- the frame -----------------------------------------------------------------------------

void CPuzzleCrypteInterface::Update(uint32_t now)
{
    KeepLevelSoundsGoing();
    // While the in-game tool bar is open the crypt's items and script rest.
    const bool toolBar = IsMainToolBarShown();
    if (!toolBar) {
        CInterface::Update(now);
        // The base's mouse handling selects its default cursor after an item's "Enter".
        if (m_pendingCursor >= 0) {
            // SelectCursor stores its argument in m_pendingCursor again, so the reset to -1 has to
            // come after the call. A reset before it would be undone and the cursor selected anew
            // in each Update.
            const int32_t cursor = m_pendingCursor;
            SelectCursor(cursor);
            m_pendingCursor = -1;
        }
    }
    // The animations run on even while the tool bar is open; only the widgets and the script rest.
    for (CSprItem* animation : m_animations)
        if (animation)
            animation->Update(now);
    if (CSprItem* lead = m_animations[ANIM_BD]) {
        // One animation serves as the clock for the others, so the corners stay in step. While
        // waiting or sealed, frame 23 is turned back to 6.
        m_animationFrame = lead->GetFrame();
        if (m_animationFrame > kLoopLast
            && (m_displayState == STATE_WAITING || m_displayState == STATE_SEALED))
            m_animationFrame = kLoopFirst;
        // While opening, the turn back at 22 no longer applies, so the loop runs on from wherever
        // it is. The first frame beyond 26 marks the wall as open and stops the animations.
        if (m_animationFrame > kOpenLast && m_displayState == STATE_OPENING) {
            m_displayState = STATE_OPEN;
            for (CSprItem* animation : m_animations)
                if (animation)
                    animation->EnableAnim(false);
        }
    }
    // An animation with too few frames for the common number keeps the frame it has.
    for (CSprItem* animation : m_animations)
        if (animation && animation->GetFrameCount() > m_animationFrame)
            animation->SetFrame(m_animationFrame);
    // Updated even while its tool bar is open, since the tool bar is part of that interface and
    // must be able to close again.
    if (m_main)
        m_main->Update(now);
    if (!toolBar && m_scriptManager && m_scriptHandle != SCRIPT_NO_HANDLE)
        m_scriptManager->ScriptUpdate(m_scriptHandle, now);
}

void CPuzzleCrypteInterface::Draw()
{
    CInterface::Draw();
    // Drawn after the base, so the in-game interface lies over the eyes and bars, and the
    // animations below lie over both.
    if (m_main)
        m_main->Draw();
    // Before the seal is laid only the bottom animation shows, then the four corners until the
    // wall is open. Once open, none of the five is drawn.
    if (m_displayState == STATE_WAITING) {
        if (m_animations[ANIM_B])
            m_animations[ANIM_B]->Draw();
    } else if (m_displayState == STATE_SEALED || m_displayState == STATE_OPENING) {
        for (int32_t corner : { ANIM_BD, ANIM_HD, ANIM_BG, ANIM_HG })
            if (m_animations[size_t(corner)])
                m_animations[size_t(corner)]->Draw();
    }
    // Relies on the order of the states: those after waiting must have higher values.
    if (m_displayState > STATE_WAITING && m_startAnimation)
        m_startAnimation->Draw();
    // The counter counts drawn frames, not time. From 2, two Draws count it down, and the third
    // still draws the pressed picture through the base before setting frame 0 here.
    if (s_pressCounter == 0) {
        for (CSprItem* sprite : m_buttonSprites)
            if (sprite && sprite->GetFrameCount() > 0)
                sprite->SetFrame(0);
    } else {
        --s_pressCounter;
    }
}

bool CPuzzleCrypteInterface::PlayDialog(
    const char* speaker, int32_t mode, uint32_t lineId, uint32_t* colour, CCoreSoundManager* sounds)
{
    return m_main && m_main->PlayDialog(speaker, mode, lineId, colour, sounds);
}

void CPuzzleCrypteInterface::StopDialog()
{
    if (m_main)
        m_main->StopDialog();
}

const char* CPuzzleCrypteInterface::SendCommand(const char* command, const char* argument)
{
    (void)argument;
    if (command && strcasecmp(command, kExit) == 0)
        NotifyScene();
    // No command returns a value, and one that is not the exit command is ignored.
    return nullptr;
}

void CPuzzleCrypteInterface::OpenSeal()
{
    // Called by the module when the tiles are solved. The new state lets Update run the animations
    // past their loop, and hiding the buttons ends further presses.
    m_displayState = STATE_OPENING;
    if (m_scriptManager && m_scriptHandle != SCRIPT_NO_HANDLE)
        m_scriptManager->ActionNotifyScript(m_scriptHandle, "PUZZLECRYPTE", "SoundOpen", 0, 0);
    for (CWidget* button : m_buttons)
        Hide(button);
}

// ---- the mouse -----------------------------------------------------------------------------

int32_t CPuzzleCrypteInterface::ButtonOf(const CWidget* widget) const
{
    // The null test keeps a null widget from matching buttons that do not exist yet or are already
    // gone.
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (widget && widget == m_buttons[i])
            return int32_t(i);
    return -1;
}

void CPuzzleCrypteInterface::PressHollow()
{
    CItem* dragged = MainDraggedItem();
    if (Named(dragged, kEye)) {
        VoiceOver(kVoiceEye);
    } else if (Named(dragged, kSeal)) {
        // m_main cannot be null here, since the dragged item came from it. The drag ends before
        // the object is removed, so the interface is not left dragging something it no longer has.
        m_main->SetDraggedItem(nullptr);
        m_main->RemoveItem(kSeal);
        Hide(m_hollow);
        if (CCore* core = CCore::Existing())
            ScriptSetGlobalBool(core->GetScriptManager()->GetLuaState(), kSealFlag, true);
        m_displayState = STATE_SEALED;
        PlayPuzzleSound("N_Sceau", "wav\\N_Sceau.wav");
    } else if (!IsSealLaid()) {
        VoiceOver(dragged ? kVoiceWrongObject : kVoiceNoSeal);
    }
}

void CPuzzleCrypteInterface::PressButton(int32_t button)
{
    // The tests go from hand to hollow to wall: an object held is refused first, then the missing
    // seal is named, and a solved wall stays silent. The module sees a press only when all three
    // pass.
    if (CItem* dragged = MainDraggedItem()) {
        VoiceOver(Named(dragged, kEye) ? kVoiceEye : kVoiceWrongObject);
        return;
    }
    if (!IsSealLaid()) {
        VoiceOver(kVoiceNoSeal);
        return;
    }
    if (IsSolved())
        return;
    if (CSprItem* sprite = m_buttonSprites[size_t(button)]) {
        sprite->SetVisible(true);
        if (sprite->GetFrameCount() > 1)
            sprite->SetFrame(1);
    }
    // Keeps the pressed picture for a number of Draws; a new press starts the count again for
    // whichever button was pressed.
    s_pressCounter = kPressFrames;
    // This can solve the puzzle, and then the module calls OpenSeal and the buttons are already
    // hidden when the call returns. The click is still heard.
    if (m_module)
        m_module->PressButton(button);
    PlayPuzzleSound(kButtons[button].sound, kButtons[button].soundFile);
}

void CPuzzleCrypteInterface::OnItemEvent(CWidget* widget, uint32_t event, uintptr_t parameter)
{
    // The root stands for everything outside the main widget. The null tests keep a missing widget
    // from matching a null member.
    const bool background = widget && widget == m_root;
    const bool zone = widget && widget == m_mainWidget;
    switch (event) {
    case INTERFACE_EVENT_ENTER:
        if (!background && !zone) {
            SelectCursor(kActiveCursor);
        } else if (background && !IsSolved()) {
            // The exit cursor has its own picture, given to the core under its number before that
            // number is selected. Once the wall is solved the background no longer offers the
            // exit.
            if (CCore* core = CCore::Existing())
                core->Cursor(kExitCursor, kExitCursorFile);
            SelectCursor(kExitCursor);
        }
        break;
    case INTERFACE_EVENT_LEAVE:
        // The base tells the widget entered before the one left: the entered one's cursor stays.
        if (((!background && !zone) || (background && !IsSolved())) && m_pendingCursor < 0)
            SelectCursor(kNormalCursor);
        break;
    case INTERFACE_EVENT_PRESS:
        // Only presses with parameter 1 count, and those on the wall itself do nothing.
        if (parameter != 1 || zone)
            break;
        if (background) {
            // The wall opens as the player leaves.
            m_displayState = STATE_OPENING;
            // On a solved wall the scene is not told again; a press on the background then only
            // sets the state.
            if (!IsSolved())
                NotifyScene();
        } else if (widget && widget == m_hollow) {
            PressHollow();
        } else if (const int32_t button = ButtonOf(widget); button >= 0) {
            PressButton(button);
        }
        break;
    case INTERFACE_EVENT_RELEASE:
        // Letting go brings back the normal picture, even if the count in Draw has not run out.
        // The cast skips widgets whose item is not a sprite.
        if (widget && !background && !zone && widget != m_hollow)
            if (auto* sprite = dynamic_cast<CSprItem*>(widget->GetItem());
                sprite && sprite->GetFrameCount() > 0)
                sprite->SetFrame(0);
        break;
    default:
        // A drop: the crypt's own widgets never carry an object.
        break;
    }
}
