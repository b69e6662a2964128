/*
 * Lists the saves of the current profile and shows the chosen one's name and thumbnail. Start puts
 * an interface with OK and Cancel in place, makes the shared text box and list, and fills the list
 * from the folder. Each Update copies the selected line to the text box and turns it into a slot
 * number; a change of slot makes the save manager select it for the preview. The interface answers
 * GetSlot with that number. Close gives the screen back and frees the shared items.
 */
#include "game/screens/LoadScreen.h"

#include "core/Core.h"
#include "core/SaveManager.h"
#include "game/screens/ScreenSwap.h"
#include "log/Log.h"
#include "os/crtfind.h"
#include "pixel/PixelFormat.h"
#include "pixel/SoftBlit.h"
#include "platform/DirectDrawSurface.h"
#include "ui/ButtonItem.h"
#include "ui/ItemScreen.h"
#include "ui/JpegItem.h"
#include "ui/LstBoxItem.h"
#include "ui/SaveItem.h"
#include "ui/SprItem.h"
#include "ui/TextInputBox.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

namespace {

const char kModuleScript[] = "scp\\LoadScreen.scp";
const char kInterfaceScript[] = "scp\\LoadScreenInterface.scp";
const char kBackground[] = "Jpg\\P_CrypteFond.jpg";
const char kTextBar[] = "Spr\\P_TextBar.spr";
const char kListPicture[] = "Spr\\Test_Pano.Spr";
const char kButton[] = "Spr\\I_Bouton.SPR";
constexpr uint32_t kOkCaption = 185;
constexpr uint32_t kCancelCaption = 186;
const char kPattern[] = "*.*";
// The chosen save's thumbnail, right of the list; a save that does not read shows
// a dark red field of the thumbnail's size there.
constexpr float kPreviewX = 0.42f;
constexpr float kPreviewY = 0.25f;
const CColor kUnusable(128, 24, 24, 255);

// The list: yellow, red and grey lines under a picture, a scroll bar at its right.
const CLstBoxItem::SLook kListLook = { 0.0333f, 0xFFFFFF00, 0xFFFA0000, 0xFF969696, 0.1f, 0.1f, 0.0312891f,
    0.033389f, 0.068836f, 0.033389f, 0.680726f, 0.223372f, 0.0275344f, 0.45409f, "Spr\\Test_ButtonUp.spr",
    "Spr\\Test_ButtonDown.spr", "Spr\\Test_Slider.spr", "TESTLISTSPR", "TESTSLIDER" };

// The text box takes Enter without doing anything with it.
void IgnoreEnter(const char*) { }

// The slot a file name is the save of ("Save.%03d", as the save manager names
// it, of a slot it has), else -1.
int32_t SlotOfName(CSaveManager* saves, const char* line)
{
    if (!saves || !line || strncmp(line, "Save.", 5) != 0)
        return -1;
    char* end = nullptr;
    const long slot = strtol(line + 5, &end, 10);
    // strtol also accepts leading blanks and a sign, so the first character is required to be a
    // digit. A number too large for it comes back as the largest long and is refused by the slot
    // count.
    if (line[5] < '0' || line[5] > '9' || *end != '\0' || slot < 0 || size_t(slot) >= saves->GetSlotCount())
        return -1;
    char name[32];
    // Writing the name anew refuses other spellings of a slot: Save.007 matches itself, while
    // Save.7 also reads as 7 but is rebuilt as Save.007 and gives -1.
    snprintf(name, sizeof name, "Save.%03ld", slot);
    return strcmp(name, line) == 0 ? int32_t(slot) : -1;
}

// A click on a line shows it in the text box at once.
void OnListLine(CLstBoxItem*, const char* text)
{
    if (CTextInputBox* box = CLoadScreen::GetTextBox())
        box->SetText(text);
}

// Makes one button of the row at 0.93 of the height. The caller owns it; the interface deletes its
// two in Close.
CButtonItem* NewButton(const char* name, uint32_t caption, float x, uint32_t script, CScriptObject* notify)
{
    CCore* core = CCore::Existing();
    // Held until the interface takes it: a display failure may throw out of its creation.
    std::unique_ptr<CButtonItem> button(new CButtonItem);
    button->Create(name, kButton, core ? core->GetStringManager().GetString(caption) : "", 1, 0.0f, x, 0.93f, 640,
        480, 0.0f, BUTTON_CAPTION_RIGHT);
    button->SetScriptHandle(script);
    button->SetNotify(true, notify);
    return button.release();
}

} // namespace

// These belong to the class and not to one screen: the list's callback is a plain function with no
// screen at hand and finds the text box through them.
CTextInputBox* CLoadScreen::s_textBox = nullptr;
CLstBoxItem* CLoadScreen::s_list = nullptr;

// ---- the interface ---------------------------------------------------------------------------------

CLoadScreenInterface::CLoadScreenInterface()
    : CInterface(800, 600)
{
}

CLoadScreenInterface::~CLoadScreenInterface()
{
    CLoadScreenInterface::Close();
}

bool CLoadScreenInterface::Create(const char* scriptFile)
{
    if (!CInterface::Create(scriptFile))
        return false;
    // The buttons are kept in members and not added to the widget tree, so this class has to
    // update, draw and free them itself.
    m_cancel = NewButton("Cancel", kCancelCaption, 0.5f, m_scriptHandle, this);
    m_ok = NewButton("OK", kOkCaption, 0.2f, m_scriptHandle, this);
    return true;
}

void CLoadScreenInterface::Close()
{
    // Goes through the addresses of the members so that each is set to null after its delete; a
    // second Close, such as the destructor's, then finds nothing to free.
    for (CButtonItem** button : { &m_cancel, &m_ok }) {
        if (*button)
            (*button)->Destroy();
        delete *button;
        *button = nullptr;
    }
    CInterface::Close();
}

const char* CLoadScreenInterface::SendCommand(const char* command, const char*)
{
    if (!command || strcasecmp(command, "GetSlot") != 0)
        return nullptr;
    // Kept in a member because the caller receives a pointer into it, which holds until the next
    // GetSlot. Slot 7 gives the text 7; no chosen save, or no screen, gives -1.
    m_answer = std::to_string(m_screen ? m_screen->GetSelectedSlot() : -1);
    return m_answer.c_str();
}

void CLoadScreenInterface::Update(uint32_t time)
{
    CInterface::Update(time);
    for (CButtonItem* button : { m_cancel, m_ok })
        if (button)
            button->Update(time);
}

void CLoadScreenInterface::Draw()
{
    CInterface::Draw();
    for (CButtonItem* button : { m_cancel, m_ok })
        if (button)
            button->Draw();
}

// ---- the module ----------------------------------------------------------------------------------

CLoadScreen::~CLoadScreen()
{
    CLoadScreen::Close();
}

CScriptObject* CLoadScreen::Make(const char*)
{
    return new CLoadScreen;
}

// Sets both pointers to null after the delete, because the list's callback and the frame methods
// test them before use.
void CLoadScreen::ResetClass()
{
    delete s_textBox;
    s_textBox = nullptr;
    delete s_list;
    s_list = nullptr;
}

void CLoadScreen::CreateTextBox()
{
    delete s_textBox;
    s_textBox = new CTextInputBox;
    s_textBox->Create("BOX_TESTTEXT", 0.0125f, 0.0167f, 0.2f, 0.1f, 1, 0xFF960000, 0xFF646464, 0xFF969696, -1, true);
    std::unique_ptr<CSprItem> bar(new CSprItem);
    bar->Create("SPR_LOADNAMETEXTBOX", kTextBar, -1, 0.0f, 0.0f, 800, 600);
    bar->SetVisible(true);
    // From here the text box holds the bar. This has to come before FitToBackground, which needs
    // the picture to fit to.
    s_textBox->SetBackground(bar.release());
    s_textBox->FitToBackground();
    // About 5 pixels each at 800 by 600: 0.00626 of the width and 0.00835 of the height.
    s_textBox->SetMargins(0.00626f, 0.00835f, 0.00626f, 0.00835f);
    s_textBox->SetEnterCallback(IgnoreEnter);
    s_textBox->SetVisible(false);
}

void CLoadScreen::CreateList()
{
    delete s_list;
    s_list = CLstBoxItem::CreateWithLook("TESTLIST", kListPicture, 1, 0.1f, 0.2f, 0.3f, 0.2f, kListLook);
    // A missing list does not stop the screen: it runs without lines, and the later uses of s_list
    // test it for null.
    if (!s_list) {
        Log("Erreur ( CLoadScreen \\ Start ) : Erreur creation liste !\n");
        return;
    }
    s_list->SetLineCallback(OnListLine);
}

bool CLoadScreen::Start()
{
    if (!Create("LoadScreen", kModuleScript, 100.0f))
        return false;
    // Close does this class's cleanup only when this is set and m_closed is not; clearing m_closed
    // lets the same object be started again after a Close.
    m_started = true;
    m_closed = false;
    CCore* core = CCore::Existing();
    // Taken before the new interface becomes current, since this is the one that Close gives back.
    m_previous = core ? core->GetCurInterface() : nullptr;
    m_interface = new CLoadScreenInterface;
    // Set before the creation, so that a GetSlot sent while the interface is being made already
    // reaches this screen.
    m_interface->SetScreen(this);
    m_interface->Create(kInterfaceScript);
    if (core)
        core->SetCurInterface(m_interface);
    delete m_background;
    m_background = new CJpegItem;
    m_background->Create("JPG_LOADSCREENFOND", kBackground, core ? core->GetDirectDrawWindow() : nullptr, 0.0f, 0.0f);
    m_background->SetVisible(true);
    CreateTextBox();
    CreateList();
    // The saves as the folder holds them now, for the slots the lines name.
    CSaveManager* saves = core ? core->GetSaveManager() : nullptr;
    if (saves && !saves->GetProfileFolder().empty())
        saves->ListSlots(saves->GetProfileFolder().c_str());
    delete m_thumbnail;
    m_thumbnail = new CSaveItem;
    // Without the thumbnail item DrawPreview draws nothing, and the list works as before.
    if (!m_thumbnail->Create("SAV_LOADSCREEN", kPreviewX, kPreviewY)) {
        delete m_thumbnail;
        m_thumbnail = nullptr;
    }
    m_preview = EPreview::None;
    // No choice is also -1, so the first real choice counts as a change in UpdatePreview.
    m_previewSlot = -1;
    // Last, because it adds lines to the list made above and checks the names against the save
    // manager's slots.
    return InitSaveList();
}

bool CLoadScreen::InitSaveList()
{
    CCore* core = CCore::Existing();
    CSaveManager* saves = core ? core->GetSaveManager() : nullptr;
    // The saves are in the current profile's folder; without a profile nothing matches.
    _finddata_t entry;
    intptr_t search = -1;
    // Stays as it is when there is no save manager or no profile, so that case is logged as a
    // pattern that matched nothing.
    int error = ENOENT;
    if (saves && !saves->GetProfileFolder().empty()) {
        const std::string pattern = saves->UsersFolder() + "\\" + kPattern;
        search = _findfirst(pattern.c_str(), &entry);
        // Copied at once, because later library calls may change errno.
        error = errno;
    }
    if (search == -1) {
        if (error == ENOENT)
            Log("Erreur Init Savegames List : File pattern that could not be matched !\n");
        else if (error == EINVAL)
            Log("Erreur Init Savegames List : Invalid filename pattern !\n");
        // Finding nothing is no failure: the screen opens with an empty list.
        return true;
    }
    // Only the saves: not the folder's own entries, the profile's settings or a
    // save left half written.
    do {
        // _findfirst has already filled in the first entry, so the loop tests at its end. With
        // slot 3 in range Save.003 is added, while Save.003.tmp is refused for the text after its
        // number.
        if (s_list && SlotOfName(saves, entry.name) >= 0)
            s_list->AddLine(entry.name);
    } while (_findnext(search, &entry) == 0);
    _findclose(search);
    return true;
}

void CLoadScreen::Update(uint32_t time)
{
    if (s_textBox)
        s_textBox->Update(time);
    if (s_list)
        s_list->Update(time);
    // After the list's update, so that the box shows this frame's choice. The text is set again on
    // every Update, so the box follows the list whatever was typed.
    if (s_textBox)
        s_textBox->SetText(s_list ? s_list->GetSelectedLine() : "");
    UpdatePreview();
}

int32_t CLoadScreen::GetSelectedSlot() const
{
    CCore* core = CCore::Existing();
    CSaveManager* saves = core ? core->GetSaveManager() : nullptr;
    return SlotOfName(saves, s_list ? s_list->GetSelectedLine() : nullptr);
}

// The save manager is asked to select a save only when the slot changes. The slot is noted before
// the result is known, so a save that cannot be selected is not tried again on every frame.
void CLoadScreen::UpdatePreview()
{
    const int32_t slot = GetSelectedSlot();
    if (slot == m_previewSlot)
        return;
    m_previewSlot = slot;
    CCore* core = CCore::Existing();
    CSaveManager* saves = core ? core->GetSaveManager() : nullptr;
    if (slot < 0 || !saves)
        m_preview = EPreview::None;
    else
        m_preview = saves->SelectSlot(uint32_t(slot)) ? EPreview::Thumbnail : EPreview::Unusable;
}

void CLoadScreen::DrawPreview()
{
    if (!m_thumbnail)
        return;
    if (m_preview == EPreview::Thumbnail) {
        m_thumbnail->Draw();
    } else if (m_preview == EPreview::Unusable) {
        CDirectDrawSurface* target = m_thumbnail->GetTarget();
        CCore* core = CCore::Existing();
        CSaveManager* saves = core ? core->GetSaveManager() : nullptr;
        if (!target || !saves)
            return;
        // Where the thumbnail stands.
        const SItemScreen screen = SItemScreen::Current();
        const int32_t left = screen.PixelX(m_thumbnail->GetX());
        const int32_t top = screen.PixelY(m_thumbnail->GetY());
        // The edges are inclusive and cut at the target's size. From a left of 336, a width of 160
        // ends at 495; on a target only 400 wide it ends at 399.
        const int32_t right = std::min<int32_t>(left + int32_t(saves->GetThumbnailWidth()), int32_t(target->m_width)) - 1;
        const int32_t bottom
            = std::min<int32_t>(top + int32_t(saves->GetThumbnailHeight()), int32_t(target->m_height)) - 1;
        // Fails when the thumbnail's place begins past the right or bottom edge; there is then
        // nothing to fill.
        if (right >= left && bottom >= top)
            ClearRect(target, CScreenRect(left, top, right, bottom), kUnusable);
    }
}

void CLoadScreen::Draw()
{
    if (m_background)
        m_background->Draw();
    if (s_textBox)
        s_textBox->Draw();
    if (s_list)
        s_list->Draw();
    DrawPreview();
}

void CLoadScreen::Close()
{
    // Once, and only after a start: the shared items may be another screen's by now.
    if (m_started && !m_closed) {
        m_closed = true;
        if (m_interface) {
            // Cut loose first, so that a GetSlot sent while the interface goes down is answered
            // with -1 and does not reach into this screen.
            m_interface->SetScreen(nullptr);
            GiveScreenBack(m_previous, m_interface);
        }
        m_previous = nullptr;
        delete m_background;
        m_background = nullptr;
        delete m_thumbnail;
        m_thumbnail = nullptr;
        m_preview = EPreview::None;
        m_previewSlot = -1;
        ResetClass();
    }
    // The base part runs on every call, also for a screen that was never started and again from
    // the destructor.
    CScriptObject::Close();
}
