/*
 * Shows the logo movies, then lets the player pick or name one of five slots. The module counts
 * its logo steps down in Update, and the interface draws nothing until that count is negative. One
 * focus sprite is shared by the slots and moves with the mouse, while names are drawn from
 * separate text items laid over the widget tree. Presses and a typed Enter only notify the
 * interface script, which answers through SendCommand to open the name box, save the name or show
 * a kept one. Names and the sprite's frame are held in members so that a Release and Refresh pair
 * can restore them.
 */
#include "game/screens/Profiles.h"

#include "core/Core.h"
#include "core/Neighbours.h"
#include "game/shell/GameCore.h"
#include "log/Log.h"
#include "script/ScriptManager.h"
#include "ui/ButtonItem.h"
#include "ui/JpegItem.h"
#include "ui/SprItem.h"
#include "ui/TextInputBox.h"
#include "ui/TxtItem.h"
#include "ui/Widget.h"

#include <cstdlib>
#include <string>
#include <strings.h>

namespace {

const char kModuleScript[] = "scp\\Profiles.scp";
const char kInterfaceScript[] = "scp\\ProfilesInterface.scp";
const char kFirstLogo[] = "vid\\vmo.zar";
const char kSecondLogo[] = "vid\\lumvex.zar";
const char kMusic[] = "MusiqueInterface";
const char kMusicFile[] = "OGG\\M_interface.ogg";
const char kBackground[] = "Jpg\\I_mj_fond_01.jpg";
const char kFocus[] = "spr\\I_focus_on_demarrage.SPR";
const char kExit[] = "Spr\\I_PS_Quitter.SPR";
constexpr int32_t kExitCaption = 1307;

constexpr uint32_t kTextColour = 0xFF000000;
constexpr uint32_t kShadowColour = 0xFF808080;
constexpr float kTextHeight = 0.083f;
constexpr float kSlotX = 0.33375f;
constexpr float kSlotTop = 0.21f;
constexpr float kSlotWidth = 0.3325f;
constexpr float kSlotHeight = 0.083f;
// The name box: the slot less a margin, the name typed in black, grey while it waits.
constexpr float kNameMarginX = 0.01f;
constexpr float kNameMarginY = 0.02f;
constexpr uint32_t kNameColour = 0xFF000000;
constexpr uint32_t kNameWaitingColour = 0xFF646464;
// SaveName writes and ShowName reads the name under this key, so changing it loses sight of the
// names already kept in profiles.
const char kNameKey[] = "sName";

// The slot of a command's argument, "1" to "5", as 0 to 4; -1 for anything else.
int32_t SlotOf(const char* argument)
{
    if (!argument)
        return -1;
    char* end = nullptr;
    const long slot = strtol(argument, &end, 10);
    // The whole argument must be a number: "3" gives 2, while "3x", "6" and an empty text give -1.
    // Leading blanks are skipped by strtol, and a number too large for a long comes back as an
    // extreme value that the range check refuses.
    return end != argument && *end == 0 && slot >= 1 && slot <= CProfilesInterface::kPlayers ? int32_t(slot - 1) : -1;
}

// Slot 0 gives "Profile1". Create gives the slot widgets the same names, so a press and an Enter
// reach the script with the same sender for the same slot.
std::string ProfileOf(int32_t slot)
{
    return "Profile" + std::to_string(slot + 1);
}

// Null and empty texts count as blank too; only spaces and tabs are looked for.
bool Blank(const char* text)
{
    for (; text && *text; ++text)
        if (*text != ' ' && *text != '\t')
            return false;
    return true;
}

} // namespace

// ---- the interface ---------------------------------------------------------------------------------

CProfilesInterface* CProfilesInterface::s_naming = nullptr;

CProfilesInterface::CProfilesInterface()
    : CInterface(640, 480)
{
}

CProfilesInterface::~CProfilesInterface()
{
    CProfilesInterface::Close();
}

// The sprite object is allocated once and its Create run again on a rebuild, so the pointer held
// by the slot under the mouse stays valid.
bool CProfilesInterface::CreateFocus()
{
    if (!m_focus) {
        m_focus.reset(new CSprItem);
        // The interface keeps the sprite: a slot that shows it only refers to it.
        m_focus->SetOwner(this);
    }
    const bool made = m_focus->Create("UsersFocus", kFocus, -1, 0.0f, 0.0f, 800, 600);
    m_focus->SetLoop(false);
    return made;
}

// A name set by ShowText wins over the string table, which keeps it across a rebuild; without a
// core the text is empty. For i = 2 the string id is 187 + 2 = 189 and the text stands at 0.2125 +
// 0.1 x 2 = 0.4125.
void CProfilesInterface::CreateTexts(uint8_t font, float top)
{
    CCore* core = CCore::Existing();
    for (int32_t i = 0; i < kPlayers; ++i) {
        if (!m_texts[i])
            m_texts[i].reset(new CTxtItem);
        const std::string name = "Player" + std::to_string(i + 1);
        const char* text = m_named[i] ? m_names[i].c_str()
            : core                      ? core->GetStringManager().GetString(uint32_t(kFirstPlayerText + i))
                                        : "";
        m_texts[i]->Create(name.c_str(), text, font, kTextColour, 0.0f, top + kTextStep * float(i), 2, 2, 1.0f, kTextHeight);
        m_texts[i]->SetShadow(true, kShadowColour);
    }
}

bool CProfilesInterface::Create(const char* scriptFile)
{
    if (!CInterface::Create(scriptFile))
        return false;
    CCore* core = CCore::Existing();
    auto* root = dynamic_cast<CContainerWidget*>(m_root);
    if (!core || !root) {
        Log("Erreur ( CProfilesInterface \\ Create ) : Erreur widget racine introuvable !\n");
        return false;
    }
    // Held until the root takes them: a display failure may throw out of their creation.
    std::unique_ptr<CJpegItem> background(new CJpegItem);
    background->Create("FondUsers", kBackground, core->GetDirectDrawWindow(), 0.0f, 0.0f);
    background->SetVisible(true);
    root->SetItem(background.release());
    CreateFocus();
    CreateTexts(0, kTextTop);
    // The slots start without an item, since OnItemEvent lends them the focus sprite. They use the
    // same step as the texts, so slot and name stay side by side: the last slot stands at 0.21 +
    // 0.4 = 0.61, its text at 0.6125.
    for (int32_t i = 0; i < kPlayers; ++i) {
        const std::string name = "Profile" + std::to_string(i + 1);
        m_players[i] = new CWidget(name.c_str(), kSlotX, kSlotTop + kTextStep * float(i), kSlotWidth, kSlotHeight,
            WIDGET_ANCHOR_RELATIVE, -1, true, false);
        root->AddChild(m_players[i]);
    }
    std::unique_ptr<CButtonItem> exit(new CButtonItem);
    // When the sprite cannot be made the item still goes into its widget, but without a script
    // handle or notification.
    if (exit->Create("Exit", kExit, "", 0, 0.0f, 0.0f, 0.0f, 800, 600, 0.0f, 0)) {
        exit->SetScriptHandle(m_scriptHandle);
        exit->SetNotify(true, this);
    }
    m_exit = new CWidget("Exit", 0.93f, 0.92f, -1.0f, -1.0f, WIDGET_ANCHOR_RELATIVE, kExitCaption, true, false);
    m_exit->SetItem(exit.release());
    root->AddChild(m_exit);
    // The script's Initialize may ask this screen (a kept name shown in its slot).
    InitializeOwnScript();
    return true;
}

// The item is taken out only if the holder still shows the focus sprite, so another item put there
// since is left alone. The holder is forgotten in both cases.
void CProfilesInterface::DetachFocus()
{
    if (m_focusHolder && m_focusHolder->GetItem() == m_focus.get())
        m_focusHolder->TakeItem();
    m_focusHolder = nullptr;
}

void CProfilesInterface::Close()
{
    // Goes first, because it also clears s_naming: an Enter can then no longer reach a screen that
    // is being taken down.
    CloseNameBox();
    for (auto& text : m_texts)
        text.reset();
    // The slots let go of the focus sprite before it goes, and before the tree does.
    DetachFocus();
    // Catches a slot that still shows the sprite without being the recorded holder. On a second
    // Close the slots are null, so nothing is touched.
    for (CWidget* player : m_players)
        if (player && player->GetItem() == m_focus.get())
            player->TakeItem();
    m_focus.reset();
    for (CWidget*& player : m_players)
        player = nullptr;
    m_exit = nullptr;
    CInterface::Close();
}

void CProfilesInterface::Update(uint32_t time)
{
    CInterface::Update(time);
    if (m_nameBox) {
        // The box is not a child of the root, so the tree's update does not reach it.
        m_nameBox->Update(time);
        ShowTypedName();
    }
    if (m_scriptManager && m_scriptHandle != SCRIPT_NO_HANDLE)
        m_scriptManager->ScriptUpdate(m_scriptHandle, time);
    if (CCore* core = CCore::Existing()) {
        // Set after the script's Update, so a cursor chosen there does not last past this frame.
        core->SetMenuCursor(kCursor);
        core->SetMenuCursorInUse(true);
    }
}

void CProfilesInterface::Draw()
{
    if (m_module && m_module->GetVideoStep() >= 0)
        return;
    CInterface::Draw();
    // The texts are not in the widget tree; drawn after it, they stand over the background and the
    // focus sprite.
    for (auto& text : m_texts)
        if (text)
            text->Draw();
}

void CProfilesInterface::ShowTypedName()
{
    if (!m_nameBox || m_nameSlot < 0 || !m_texts[m_nameSlot])
        return;
    // The name as it is typed, with the caret where the next letter goes.
    std::string typed = m_nameBox->GetTextBuffer();
    const size_t caret = size_t(m_nameBox->GetCaret());
    // With "Ana" and the caret at 1 the slot shows "A|na" in insert mode and "A_na" otherwise; a
    // caret at or past the end is appended. The mark goes into a copy, so it never enters the name
    // that SaveName reads.
    typed.insert(caret < typed.size() ? caret : typed.size(), 1, m_nameBox->GetInsertMode() ? '|' : '_');
    m_texts[m_nameSlot]->SetText(typed.c_str());
}

void CProfilesInterface::Release()
{
    CInterface::Release();
    if (m_focus) {
        // Read before Destroy, so that Refresh can put the remade sprite back in this frame.
        m_focusFrame = m_focus->GetFrame();
        m_focus->Destroy();
    }
    for (auto& text : m_texts)
        if (text)
            text->Destroy();
}

void CProfilesInterface::Refresh()
{
    CInterface::Refresh();
    // Made again as Create made it, in the frame it showed: the slot pressed stays lit.
    if (CreateFocus() && m_focusFrame < m_focus->GetFrameCount())
        m_focus->SetFrame(m_focusFrame);
    // The names as Create made them: the same font, in the same place.
    CreateTexts(0, kTextTop);
}

// The null test matters: after Close the slots are null as well, and a null widget would otherwise
// match slot 0.
int32_t CProfilesInterface::PlayerIndex(const CWidget* widget) const
{
    for (int32_t i = 0; widget && i < kPlayers; ++i)
        if (m_players[i] == widget)
            return i;
    return -1;
}

void CProfilesInterface::OnItemEvent(CWidget* widget, uint32_t event, uintptr_t parameter)
{
    CInterface::OnItemEvent(widget, event, parameter);
    const int32_t player = PlayerIndex(widget);
    if (player < 0 || !m_focus)
        return;
    switch (event) {
    case INTERFACE_EVENT_ENTER:
        // One slot at a time: the sprite leaves the slot it stood on.
        if (m_focusHolder != widget) {
            // The one sprite must leave its old slot before the next one takes it. If the old
            // slot's leave event arrives after this enter, the holder test below ignores it and
            // the new slot keeps the focus.
            DetachFocus();
            widget->SetItem(m_focus.get());
            m_focusHolder = widget;
        }
        break;
    case INTERFACE_EVENT_LEAVE:
        if (m_focusHolder == widget)
            DetachFocus();
        break;
    case INTERFACE_EVENT_PRESS:
        // Frame 1 is the pressed look. No event here sets frame 0 again, so the sprite stays lit
        // when it moves to another slot.
        if (m_focus->GetFrameCount() > 1)
            m_focus->SetFrame(1);
        if (m_scriptManager && m_scriptHandle != SCRIPT_NO_HANDLE)
            m_scriptManager->PostActionNotify(m_scriptHandle, widget->GetName().c_str(), "Profile", 0, 0);
        break;
    default:
        break;
    }
}

// Only one box is open at a time: an earlier one is closed without saving. The members are set
// once the new box is complete, so a failed creation leaves no box open and the slot's text as it
// was.
bool CProfilesInterface::OpenNameBox(int32_t slot)
{
    CloseNameBox();
    std::unique_ptr<CTextInputBox> box(new CTextInputBox);
    if (!box->Create("ProfileName", kSlotX, kSlotTop + kTextStep * float(slot), kSlotWidth, kSlotHeight, 0, kNameColour,
            kNameWaitingColour, kNameWaitingColour, kLongestName)) {
        Log("Erreur ( CProfilesInterface \\ EditName ) : Erreur creation zone de saisie !\n");
        return false;
    }
    box->SetMargins(kNameMarginX, kNameMarginY, kNameMarginX, kNameMarginY);
    box->SetEnterCallback(OnNameEntered);
    box->SetVisible(true);
    // The box takes the keys and is not drawn: the slot's own text, centred as the
    // others are, shows what is typed (ShowTypedName).
    // The slot's own text gives way to the box.
    ShowText(slot, "");
    m_nameBox = std::move(box);
    m_nameSlot = slot;
    s_naming = this;
    return true;
}

void CProfilesInterface::CloseNameBox()
{
    if (m_nameBox)
        m_nameBox->Destroy();
    m_nameBox.reset();
    m_nameSlot = -1;
    // Another screen may have opened its own box since; its claim on the Enter callback is left
    // alone.
    if (s_naming == this)
        s_naming = nullptr;
}

// The callback carries no object, hence s_naming. Its text is ignored and the box stays open: the
// script is expected to send "SaveName", which reads the box itself.
void CProfilesInterface::OnNameEntered(const char*)
{
    CProfilesInterface* screen = s_naming;
    if (!screen || screen->m_nameSlot < 0 || !screen->m_scriptManager || screen->m_scriptHandle == SCRIPT_NO_HANDLE)
        return;
    screen->m_scriptManager->PostActionNotify(
        screen->m_scriptHandle, ProfileOf(screen->m_nameSlot).c_str(), "Name", 0, 0);
}

// The name is kept as well as shown, because CreateTexts needs it after a rebuild. An empty text
// also counts as set and hides the string table's text.
void CProfilesInterface::ShowText(int32_t slot, const std::string& text)
{
    m_names[slot] = text;
    m_named[slot] = true;
    if (m_texts[slot])
        m_texts[slot]->SetText(text.c_str());
}

bool CProfilesInterface::SaveName(int32_t slot)
{
    CGameCore* game = GetGameCore();
    if (!m_nameBox || slot != m_nameSlot || !game || Blank(m_nameBox->GetTextBuffer()))
        return false;
    const std::string profile = ProfileOf(slot);
    // Copied before CloseNameBox destroys the box that holds the buffer. Blanks around the name
    // are kept as typed.
    const std::string name = m_nameBox->GetTextBuffer();
    // A profile lost since the start is made again before it takes the name.
    game->CreateProfile(profile.c_str());
    game->SetProfileVar(profile.c_str(), kNameKey, name.c_str());
    // The box closes before the name is shown, or the next Update would write the typed text and
    // its caret over it.
    CloseNameBox();
    ShowText(slot, name);
    return true;
}

// On failure the slot's text is left untouched.
bool CProfilesInterface::ShowName(int32_t slot)
{
    CGameCore* game = GetGameCore();
    std::string name;
    if (!game || !game->GetProfileVar(ProfileOf(slot).c_str(), kNameKey, name) || Blank(name.c_str()))
        return false;
    ShowText(slot, name);
    return true;
}

const char* CProfilesInterface::SendCommand(const char* command, const char* argument)
{
    // The slot is checked before the command's name, so "EditName" with the argument "6" answers
    // null, not "0". Command names match in any letter case.
    const int32_t slot = SlotOf(argument);
    if (!command || slot < 0)
        return nullptr;
    bool done = false;
    if (strcasecmp(command, "EditName") == 0)
        done = OpenNameBox(slot);
    else if (strcasecmp(command, "SaveName") == 0)
        done = SaveName(slot);
    else if (strcasecmp(command, "ShowName") == 0)
        done = ShowName(slot);
    else
        return nullptr;
    return done ? "1" : "0";
}

// ---- the module ----------------------------------------------------------------------------------

CProfiles::~CProfiles()
{
    CProfiles::Close();
}

CScriptObject* CProfiles::Make(const char*)
{
    return new CProfiles;
}

void CProfiles::ProfilesInit()
{
    CCore* core = CCore::Existing();
    m_previous = core ? core->GetCurInterface() : nullptr;
}

bool CProfiles::Start()
{
    if (!Create("Profiles", kModuleScript, 100.0f))
        return false;
    ProfilesInit();
    m_interface = new CProfilesInterface;
    // Set before the interface can be drawn, so that its first Draw already waits for the logos.
    m_interface->SetModule(this);
    if (!m_interface->Create(kInterfaceScript)) {
        Log("Erreur ( CProfiles \\ Start ) : Erreur creation interface, l'ecran des profils s'arrete !\n");
        delete m_interface;
        m_interface = nullptr;
        m_previous = nullptr;
        return false;
    }
    if (CCore* core = CCore::Existing()) {
        core->SetCurInterface(m_interface);
        core->ShowCursor(false);
    }
    return true;
}

void CProfiles::Update(uint32_t)
{
    if (m_videoStep < 0)
        return;
    // Without a core the step is not counted down, and the same step is tried again at the next
    // update.
    CCore* core = CCore::Existing();
    if (!core)
        return;
    if (m_videoStep == 2)
        core->PostPlayVideo(kFirstLogo, -1, -1, -1, -1, "");
    else if (m_videoStep == 1)
        core->PostPlayVideo(kSecondLogo, -1, -1, 640, 480, "");
    // From 2, the first update posts the first logo and leaves 1, the second posts the second logo
    // and leaves 0, and the third posts nothing, reaches -1 and goes on to the music and the
    // cursor. Later updates return at the top.
    if (--m_videoStep >= 0)
        return;
    if (CCoreSoundManager* sounds = core->GetSoundManager()) {
        sounds->CreateStream(kMusic, kMusicFile, 0, 0);
        sounds->PlaySound(kMusic, -1);
    }
    core->ShowCursor(true);
}

void CProfiles::Close()
{
    // The interface's Draw asks its module for the video step, so the link is cut before the
    // module goes.
    if (m_interface)
        m_interface->SetModule(nullptr);
    GiveScreenBack(m_previous, m_interface);
    CScriptObject::Close();
}
