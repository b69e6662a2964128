/*
 * Shows a gallery of media that script commands add, either as a three by three grid of thumbnails
 * or as one medium at full size. Adding a medium, turning a page, and opening or closing a medium
 * only change the page, the current index or the mode and raise m_refreshPending. The next Update
 * then swaps the background, rebuilds the widgets' contents from that state and sets the page
 * buttons. A movie that ends takes the same steps at once and goes back to the grid. The module at
 * the end makes the interface current before creating it, and hands the screen back when it
 * closes.
 */
#include "game/screens/MediaViewer.h"

#include "core/Core.h"
#include "core/Neighbours.h"
#include "game/screens/ScreenSwap.h"
#include "log/Log.h"
#include "os/fs.h"
#include "script/ScriptManager.h"
#include "ui/ButtonItem.h"
#include "ui/JpegItem.h"
#include "ui/Widget.h"

#include <cstdio>
#include <strings.h>

namespace {

// The one stream of the gallery's own manager goes by this name, so a new piece replaces the old
// one. The name below is looked up in the core's manager instead, when the gallery closes.
const char kMusic[] = "Musique";
const char kInterfaceMusic[] = "MusiqueInterface";
// The media fields' and script paths' bounds: a longer word is kept whole, with a line.
constexpr size_t kFieldSize = 64;
constexpr size_t kPathSize = 256;

CWidget* NewWidget(const char* name, float x, float y, float w, float h)
{
    return new CWidget(name, x, y, w, h, WIDGET_ANCHOR_RELATIVE, -1, true, false);
}

// The words of a command's argument, at blanks.
std::vector<std::string> Words(const char* argument)
{
    // Runs of blanks give no empty words, and a null argument gives an empty list. There is no
    // quoting: "Video a.avi  b.jpg 12" gives four words, and a file name with a blank in it would
    // count as two.
    std::vector<std::string> words;
    std::string word;
    for (const char* c = argument; c && *c; ++c) {
        if (*c == ' ' || *c == '\t' || *c == '\r' || *c == '\n') {
            if (!word.empty())
                words.push_back(std::move(word));
            // A string that was moved from holds an unspecified value, so it is emptied before the
            // next word is gathered.
            word.clear();
        } else {
            word += *c;
        }
    }
    // The last word has no blank after it to push it.
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

// A word kept whole where the format held `size - 1` characters; says so.
void NoteLong(const char* command, const std::string& word, size_t size)
{
    // The size counts the terminating zero: with 64, a word of 63 characters passes in silence and
    // one of 64 is noted.
    if (word.size() >= size)
        Log("Erreur ( CMediaViewerInterface \\ %s ) : mot de %u caracteres garde entier : %s\n", command,
            unsigned(word.size()), word.c_str());
}

// A JPEG item made from `file`; kept even when the picture cannot be read (it then
// shows what a JPEG item shows after a failed read, and its own line said why).
CJpegItem* NewPicture(const char* name, const std::string& file)
{
    CCore* core = CCore::Existing();
    auto* picture = new CJpegItem;
    picture->Create(name, file.c_str(), core ? core->GetDirectDrawWindow() : nullptr, 0.0f, 0.0f);
    return picture;
}

// Unlike Show with false, this also deletes the widget's item, so the widget needs a new item
// before it is shown again.
void Hide(CWidget* widget)
{
    if (!widget)
        return;
    widget->SetActive(false);
    widget->SetVisible(false);
    widget->DeleteItem();
}

// The item stays, which lets the page buttons come and go at each refresh without being made
// again.
void Show(CWidget* widget, bool shown)
{
    if (!widget)
        return;
    widget->SetActive(shown);
    widget->SetVisible(shown);
}

// The page buttons' names and sprites, in their order.
const struct {
    // OnItemEvent tells the page buttons apart by these widget names, and UpdateButtons takes the
    // first two rows as backward and the last two as forward. A change of name or order here must
    // be made there too.
    const char* widget;
    const char* button;
    const char* sprite;
    float x;
} kPageButtons[4] = {
    { "Start", "BStart", "Spr\\J_J_G_Debut.SPR", 0.0125f },
    { "Previous", "BPrev", "Spr\\J_J_G.SPR", 0.0625f },
    { "Next", "BNext", "Spr\\J_J_D.SPR", 0.8875f },
    { "End", "BEnd", "Spr\\J_J_D_Debut.SPR", 0.9375f },
};

} // namespace

// ---- the interface ---------------------------------------------------------------------------------

CMediaViewerInterface::CMediaViewerInterface()
    : CInterface(640, 480)
{
}

// Covers an interface deleted without a Close; after an explicit one, m_closed keeps the sound and
// cursor part from running twice.
CMediaViewerInterface::~CMediaViewerInterface()
{
    CMediaViewerInterface::Close();
}

bool CMediaViewerInterface::Create(const char* scriptFile)
{
    // Cleared before anything can fail, so that Close also releases what a Create that stopped
    // halfway had made.
    m_closed = false;
    m_leaving = false;
    if (!CInterface::Create(scriptFile))
        return false;
    CCore* core = CCore::Existing();
    auto* root = dynamic_cast<CContainerWidget*>(m_root);
    if (!core || !root) {
        Log("Erreur ( CMediaViewerInterface \\ Create ) : Erreur widget racine introuvable !\n");
        return false;
    }
    core->SetCursor(kCursor);
    m_view = NewWidget("WMediaFullScreen", 0.01875f, 0.0216667f, 0.9625f, 0.876667f);
    m_view->SetActive(false);
    root->AddChild(m_view);
    CreateThumbnails();
    CreateButtons();
    // The gallery plays its music in a manager of its own: the one the base made goes first.
    if (m_soundManager) {
        // The manager is detached from the script and the core before it is deleted, so that the
        // core does not keep a pointer to a freed manager.
        m_soundManager->SetNotifyScript(SCRIPT_NO_HANDLE);
        core->UnRegisterSoundManager(m_soundManager);
        delete m_soundManager;
        m_soundManager = nullptr;
    }
    // Without a sound neighbour the gallery still opens, with no manager, and PlayMusic then does
    // nothing. A neighbour that fails to give a manager makes Create fail.
    if (CCoreSound* sound = CoreGetNeighbours().sound) {
        m_soundManager = sound->NewSoundManager();
        if (!m_soundManager) {
            Log("Erreur ( CMediaViewerInterface \\ Create ) : Erreur creation sound manager !\n");
            return false;
        }
        core->RegisterSoundManager(m_soundManager);
    }
    // The script is initialized last, when the widgets, the buttons and the sound manager are in
    // place.
    if (m_scriptManager && m_scriptHandle != SCRIPT_NO_HANDLE)
        return m_scriptManager->InitializeScript(m_scriptHandle);
    return true;
}

void CMediaViewerInterface::CreateThumbnails()
{
    auto* root = dynamic_cast<CContainerWidget*>(m_root);
    static const float kXs[3] = { 0.09625f, 0.37625f, 0.65625f };
    static const float kYs[3] = { 0.0333333f, 0.315f, 0.596667f };
    for (uint32_t i = 0; i < kPageSize; ++i) {
        char name[16];
        snprintf(name, sizeof name, "WMedia%u", i + 1);
        // Filled row by row: i = 5 gives column 2 and row 1, so x = 0.65625 and y = 0.315, under
        // the name "WMedia6".
        m_thumbnails[i] = NewWidget(name, kXs[i % 3], kYs[i / 3], 0.24875f, 0.25f);
        if (root)
            root->AddChild(m_thumbnails[i]);
    }
}

void CMediaViewerInterface::CreateButtons()
{
    auto* root = dynamic_cast<CContainerWidget*>(m_root);
    // A button that cannot be made is deleted here and comes back as null; its widget is still
    // made, but has no button to show.
    auto button = [](const char* name, const char* sprite) {
        auto* item = new CButtonItem;
        if (!item->Create(name, sprite, "", 1, 0.0f, 0.0f, 0.0f, 640, 480, 0.0f, 3)) {
            delete item;
            return static_cast<CButtonItem*>(nullptr);
        }
        return item;
    };
    for (uint32_t i = 0; i < 4; ++i) {
        m_pageButtons[i] = NewWidget(kPageButtons[i].widget, kPageButtons[i].x, 0.933333f, 0.05f, 0.05f);
        m_pageButtons[i]->SetItem(button(kPageButtons[i].button, kPageButtons[i].sprite));
        if (root)
            root->AddChild(m_pageButtons[i]);
    }
    m_exit = NewWidget("Exit", 0.475f, 0.925f, 0.05f, 0.0666667f);
    if (CButtonItem* exit = button("BExit", "Spr\\I_ps_quitter.SPR")) {
        // The exit's click is also reported to the interface script; the page buttons are not tied
        // to it and act through OnItemEvent alone.
        exit->SetScriptHandle(m_scriptHandle);
        exit->SetNotify(true, this);
        m_exit->SetItem(exit);
    }
    if (root)
        root->AddChild(m_exit);
}

// Picks the file by the current mode, so m_gridMode must be set before the call. "--" as the
// single view's file means no picture and counts as success; the grid's file has no such
// exception. The callers delete the root's old item first, so after a failed read the root is left
// without one.
bool CMediaViewerInterface::PutBackground()
{
    const std::string& file = m_gridMode ? m_gridBackground : m_singleBackground;
    if (!m_root || (!m_gridMode && file == "--"))
        return true;
    CCore* core = CCore::Existing();
    auto* picture = new CJpegItem;
    if (!picture->Create("background", file.c_str(), core ? core->GetDirectDrawWindow() : nullptr, 0.0f, 0.0f)) {
        delete picture;
        return false;
    }
    m_root->SetItem(picture);
    return true;
}

bool CMediaViewerInterface::SetBackground(const char* grid, const char* single)
{
    if (m_root)
        m_root->DeleteItem();
    // One null is enough to clear both names, and RefreshBackground then has nothing to do.
    if (!grid || !single) {
        m_gridBackground.clear();
        m_singleBackground.clear();
        return true;
    }
    m_gridBackground = grid;
    m_singleBackground = single;
    return PutBackground();
}

void CMediaViewerInterface::RefreshBackground()
{
    // With the same file for both modes the picture already in place serves, and it is not read
    // again. With two different files it is read anew at each refresh, even when only the page
    // changed.
    if (m_gridBackground.empty() || m_singleBackground.empty() || m_gridBackground == m_singleBackground)
        return;
    if (m_root)
        m_root->DeleteItem();
    PutBackground();
}

// Command names match in any case, the modes' arguments only exactly. The answer is null for each
// command, known or not.
const char* CMediaViewerInterface::SendCommand(const char* command, const char* argument)
{
    if (!command)
        return nullptr;
    if (strcasecmp(command, "AddMedia") == 0) {
        const std::vector<std::string> words = Words(argument);
        if (words.empty())
            return nullptr;
        // "Sound a.wav a.jpg 12" gives a music medium with its file, its thumbnail and caption 12.
        // A first word other than Video or Sound keeps the default type, and missing words keep
        // the defaults of their fields.
        SMedia media;
        if (strcasecmp(words[0].c_str(), "Video") == 0)
            media.type = MEDIA_MOVIE;
        else if (strcasecmp(words[0].c_str(), "Sound") == 0)
            media.type = MEDIA_MUSIC;
        if (words.size() > 1)
            media.file = words[1];
        if (words.size() > 2)
            media.thumbnail = words[2];
        int32_t caption = -1;
        // Leading digits are enough: "12abc" gives 12, while "abc" gives -1, the same as no fourth
        // word.
        if (words.size() > 3 && sscanf(words[3].c_str(), "%d", &caption) != 1)
            caption = -1;
        media.caption = caption;
        for (size_t i = 0; i < words.size() && i < 3; ++i)
            NoteLong("AddMedia", words[i], kFieldSize);
        m_media.push_back(std::move(media));
        // Media added one after another between two updates cost a single refresh.
        m_refreshPending = true;
    } else if (strcasecmp(command, "SetBackground") == 0) {
        const std::vector<std::string> words = Words(argument);
        if (words.empty())
            return nullptr;
        for (const std::string& word : words)
            NoteLong("SetBackground", word, kPathSize);
        // A single word clears both backgrounds; an argument with no word at all has already
        // returned and changes nothing.
        if (words.size() >= 2)
            SetBackground(words[0].c_str(), words[1].c_str());
        else
            SetBackground(nullptr, nullptr);
    } else if (strcasecmp(command, "FixScreenMode") == 0) {
        // Only the exact text "0" turns the fixed mode off; a null argument turns it on.
        m_fixedMode = !(argument && strcmp(argument, "0") == 0);
    } else if (strcasecmp(command, "SetScreenMode") == 0) {
        // Only the exact text "1" means the grid, and null leaves the mode alone. The mode is just
        // stored: the widgets follow at the next refresh.
        if (argument)
            m_gridMode = strcmp(argument, "1") == 0;
    }
    return nullptr;
}

void CMediaViewerInterface::PlayMusic(const std::string& file)
{
    if (!m_soundManager)
        return;
    // The old stream has to go first, since the new one takes the same name.
    if (m_soundManager->HasSound(kMusic))
        m_soundManager->DestroySound(kMusic);
    if (m_soundManager->CreateStream(kMusic, file.c_str(), 2, 0))
        m_soundManager->PlaySound(kMusic, -1);
}

// Also brings back the cursor that ShowMedia hid when the movie began, so a movie that ends while
// the gallery stays open must end through here.
void CMediaViewerInterface::StopMovie()
{
    m_movie.Destroy();
    m_moviePlaying = false;
    if (CCore* core = CCore::Existing())
        core->ShowCursor(true);
}

void CMediaViewerInterface::ClearThumbnails()
{
    for (CWidget* thumbnail : m_thumbnails)
        Hide(thumbnail);
}

// Rebuilds the screen from m_gridMode, m_page and m_current, after ending whatever played or
// showed before. Music started from the grid therefore stops at the next refresh, for instance
// when a page is turned.
void CMediaViewerInterface::ShowMedia()
{
    if (m_soundManager && m_soundManager->HasSound(kMusic))
        m_soundManager->DestroySound(kMusic);
    if (m_moviePlaying)
        StopMovie();
    ClearThumbnails();
    CCore* core = CCore::Existing();
    if (m_gridMode) {
        Hide(m_view);
        Show(m_exit, true);
        for (uint32_t i = 0; i < kPageSize; ++i) {
            // Page 2 and thumbnail 4 give medium 2 * 9 + 4 = 22, counted from 0; the 64-bit
            // product cannot wrap. Past the end of the list the remaining thumbnails stay hidden,
            // as ClearThumbnails left them.
            const uint64_t k = uint64_t(m_page) * kPageSize + i;
            if (k >= m_media.size())
                break;
            char name[32];
            snprintf(name, sizeof name, "Item%llu", static_cast<unsigned long long>(k));
            m_thumbnails[i]->SetItem(NewPicture(name, m_media[k].thumbnail));
            m_thumbnails[i]->SetCaptionKey(m_media[k].caption);
            Show(m_thumbnails[i], true);
        }
        return;
    }
    if (m_view) {
        m_view->SetActive(true);
        // In the fixed mode the view is active but not drawn.
        m_view->SetVisible(!m_fixedMode);
        m_view->DeleteItem();
    }
    // The single view has no exit: a click on the view, unless the mode is fixed, or the escape
    // key leads back to the grid first.
    Show(m_exit, false);
    if (m_current >= m_media.size())
        return;
    const SMedia& media = m_media[m_current];
    switch (media.type) {
    case MEDIA_MOVIE: {
        m_movie.Destroy();
        if (core)
            core->ShowCursor(false);
        const void* window = core ? static_cast<const void*>(core->GetDirectDrawWindow()) : nullptr;
        if (m_movie.Create("FullScreen", window, media.file.c_str(), -1.0f, -1.0f, 800.0f, 600.0f, true, true)) {
            // Subtitles are loaded only when the game's main interface exists and has them
            // switched on.
            CInterface* game = core ? core->GetMainInterface() : nullptr;
            if (game && game->GetSubtitleSwitch())
                m_movie.LoadSubtitles(("txt\\" + PathBaseName(media.file.c_str()) + ".srt").c_str(), 1);
        }
        // A movie that cannot be opened ends at once: the next update goes back to the grid.
        m_movie.Play();
        m_moviePlaying = true;
        break;
    }
    case MEDIA_MUSIC: {
        // For music the thumbnail doubles as the full-size picture, because the medium's file is
        // the stream. Without a view to take the picture, it is deleted here.
        CJpegItem* picture = NewPicture("FullScreen", media.thumbnail);
        PlayMusic(media.file);
        if (m_view)
            m_view->SetItem(picture);
        else
            delete picture;
        break;
    }
    default:
        if (m_view)
            m_view->SetItem(NewPicture("FullScreen", media.file));
        break;
    }
}

void CMediaViewerInterface::UpdateButtons()
{
    const uint32_t n = uint32_t(m_media.size());
    bool back = false, forward = false;
    // Guards the n - 1 below, which would wrap on an empty list. With 9 media the last page is 8 /
    // 9 = 0 and nothing lies forward; with 10 it is page 1.
    if (n > 0) {
        if (m_gridMode) {
            back = m_page != 0;
            forward = m_page != (n - 1) / kPageSize;
        } else {
            back = m_current != 0;
            forward = m_current != n - 1;
        }
    }
    for (uint32_t i = 0; i < 4; ++i)
        Show(m_pageButtons[i], i < 2 ? back : forward);
}

// One click on the exit can arrive both as a widget press and through the button's own WasClicked,
// so m_leaving lets only the first stop the puzzle. It is set before the call, so that a call back
// into here returns at once.
void CMediaViewerInterface::Leave()
{
    if (m_leaving)
        return;
    if (CCore* core = CCore::Existing()) {
        m_leaving = true;
        core->StopPuzzle();
    }
}

// Goes back one step at a time: an open medium closes to the grid, even in the fixed mode, and
// only an escape in the grid leaves the gallery. The key counts as taken in each case, also while
// leaving.
bool CMediaViewerInterface::TakeEscape()
{
    if (m_leaving)
        return true;
    if (!m_gridMode) {
        Log("Galerie : touche escape, le media ouvert se ferme\n");
        if (m_moviePlaying)
            StopMovie();
        m_gridMode = true;
        m_refreshPending = true;
        return true;
    }
    Log("Galerie : touche escape, la galerie se ferme par sa sortie\n");
    // Told as the exit's own click tells it.
    if (CItem* exit = m_exit ? m_exit->GetItem() : nullptr)
        exit->NotifyScript("Clic", reinterpret_cast<uintptr_t>(exit->GetNotifyTarget()), 0);
    Leave();
    return true;
}

void CMediaViewerInterface::Update(uint32_t time)
{
    CInterface::Update(time);
    // The exit's button takes a click on its face wherever that face is drawn: it
    // leaves as a press on the exit's widget does.
    if (auto* exit = m_exit ? dynamic_cast<CButtonItem*>(m_exit->GetItem()) : nullptr; exit && exit->WasClicked())
        Leave();
    CCore* core = CCore::Existing();
    if (core)
        core->SetCursor(m_cursor);
    if (m_refreshPending) {
        // Lowered before the rebuild, so that a request raised during it is kept for the next
        // update.
        m_refreshPending = false;
        RefreshBackground();
        ShowMedia();
        UpdateButtons();
    }
    if (m_moviePlaying) {
        // A skipped movie is only stopped here; the state test below then handles it like one that
        // ran out or never opened.
        if (core && core->IsVideoSkipRequested("", true))
            m_movie.Stop();
        if (m_movie.GetState() != VIDEO_PLAYING) {
            StopMovie();
            // Set before RefreshBackground, which chooses the picture by mode.
            m_gridMode = true;
            RefreshBackground();
            ShowMedia();
            UpdateButtons();
        } else {
            m_movie.Update(time);
        }
    }
    if (m_scriptManager && m_scriptHandle != SCRIPT_NO_HANDLE)
        m_scriptManager->ScriptUpdate(m_scriptHandle, time);
}

void CMediaViewerInterface::Draw()
{
    CInterface::Draw();
    // Drawn after the interface, so the movie covers the widgets.
    if (m_moviePlaying && m_movie.GetState() == VIDEO_PLAYING)
        m_movie.Draw();
}

void CMediaViewerInterface::OnItemEvent(CWidget* widget, uint32_t event, uintptr_t parameter)
{
    CInterface::OnItemEvent(widget, event, parameter);
    if (!widget)
        return;
    // kPageSize is one past the last index and stands for "not a thumbnail".
    uint32_t thumbnail = kPageSize;
    for (uint32_t i = 0; i < kPageSize; ++i)
        if (widget == m_thumbnails[i])
            thumbnail = i;
    // Only remembered here; Update hands m_cursor to the core on each pass.
    if (event == INTERFACE_EVENT_ENTER && (thumbnail < kPageSize || widget == m_view))
        m_cursor = kCursorOver;
    if (event == INTERFACE_EVENT_LEAVE)
        m_cursor = kCursor;
    if (event != INTERFACE_EVENT_PRESS || parameter != 1)
        return;
    const uint32_t n = uint32_t(m_media.size());
    if (thumbnail < kPageSize) {
        const uint64_t k = uint64_t(m_page) * kPageSize + thumbnail;
        if (k < n) {
            Log("Galerie : la vignette %u ouvre le media %llu\n", thumbnail + 1, static_cast<unsigned long long>(k + 1));
            // Music plays in place and the grid stays, even in the fixed mode, while pictures and
            // movies open the single view and only when the mode is not fixed. The single view
            // shows a music medium when the page buttons reach it.
            if (m_media[k].type == MEDIA_MUSIC) {
                PlayMusic(m_media[k].file);
            } else if (!m_fixedMode) {
                m_gridMode = false;
                m_current = uint32_t(k);
                m_refreshPending = true;
            }
        }
        return;
    }
    if (widget == m_exit) {
        Leave();
        return;
    }
    const std::string& name = widget->GetName();
    const bool start = name == "Start", previous = name == "Previous", next = name == "Next", end = name == "End";
    if (m_gridMode) {
        // The last page is (n - 1) / 9: "Next" stops there (n / 9 would reach an empty page).
        const uint32_t last = n ? (n - 1) / kPageSize : 0;
        if (start)
            m_page = 0;
        else if (previous && m_page > 0)
            --m_page;
        else if (next && m_page < last)
            ++m_page;
        else if (end)
            m_page = last;
        // The refresh is asked for even when the page stayed the same, and it stops any music that
        // a thumbnail started.
        if (start || previous || next || end)
            m_refreshPending = true;
        return;
    }
    if (start || previous || next || end) {
        if (start)
            m_current = 0;
        else if (previous && m_current > 0)
            --m_current;
        else if (next && n > 0 && m_current < n - 1)
            ++m_current;
        else if (end && n > 0)
            m_current = n - 1;
        // Keeps the grid in step with the single view: medium 10 lies on page 1, the page the grid
        // shows on return.
        m_page = m_current / kPageSize;
        m_refreshPending = true;
    } else if (widget == m_view && !m_fixedMode) {
        m_gridMode = true;
        m_refreshPending = true;
    }
}

void CMediaViewerInterface::Close()
{
    // The flag covers only this part; the lines after it run on every call.
    if (!m_closed) {
        m_closed = true;
        CCore* core = CCore::Existing();
        if (m_soundManager) {
            m_soundManager->StopAllSounds();
            m_soundManager->SetNotifyScript(SCRIPT_NO_HANDLE);
            if (core)
                core->UnRegisterSoundManager(m_soundManager);
            // Deleted last, once its sounds are stopped and neither the script nor the core is
            // tied to it.
            delete m_soundManager;
            m_soundManager = nullptr;
        }
        m_movie.Destroy();
        m_moviePlaying = false;
        if (core) {
            core->ReleaseCursor();
            // The interface's music lives in the core's manager, not the gallery's, and is started
            // again only if it exists there and is not already playing.
            if (CCoreSoundManager* sounds = core->GetSoundManager())
                if (sounds->HasSound(kInterfaceMusic) && !sounds->IsSndPlaying(kInterfaceMusic))
                    sounds->PlaySound(kInterfaceMusic, 1);
        }
    }
    // The widgets go with the root.
    for (CWidget*& thumbnail : m_thumbnails)
        thumbnail = nullptr;
    for (CWidget*& button : m_pageButtons)
        button = nullptr;
    m_view = m_exit = nullptr;
    CInterface::Close();
}

// ---- the module --------------------------------------------------------------------------------------

CMediaViewer::CMediaViewer(const char* moduleScript, const char* interfaceScript)
    : m_moduleScript(moduleScript ? moduleScript : "scp\\MediaViewer.scp")
    , m_interfaceScript(interfaceScript ? interfaceScript : "scp\\MediaViewerInterface.scp")
{
    NoteLong("CMediaViewer", m_moduleScript, kPathSize);
    NoteLong("CMediaViewer", m_interfaceScript, kPathSize);
}

// Covers a module that is deleted without having been closed.
CMediaViewer::~CMediaViewer()
{
    CMediaViewer::Close();
}

CScriptObject* CMediaViewer::Make(const char* interfaceScript)
{
    // The null picks the default module script; a null interface script falls back to its own
    // default in the same way.
    return new CMediaViewer(nullptr, interfaceScript);
}

bool CMediaViewer::Start()
{
    if (!Create("MediaViewer", m_moduleScript.c_str(), 100.0f))
        return false;
    CCore* core = CCore::Existing();
    // Must be read before CreateInterface, which replaces the core's current interface; Close
    // needs it to give the screen back.
    m_previous = core ? core->GetCurInterface() : nullptr;
    if (!CreateInterface()) {
        Log("Erreur ( CMediaViewer \\ Start ) : Erreur creation interface %s !\n", m_interfaceScript.c_str());
        return false;
    }
    if (m_scriptManager && m_scriptHandle != SCRIPT_NO_HANDLE)
        return m_scriptManager->InitializeScript(m_scriptHandle);
    return true;
}

bool CMediaViewer::CreateInterface()
{
    // Made current before its Create, so that whatever asks the core for the current interface
    // meanwhile gets this one. If Create fails, it stays in m_interface for Close to deal with.
    m_interface = new CMediaViewerInterface;
    if (CCore* core = CCore::Existing())
        core->SetCurInterface(m_interface);
    return m_interface->Create(m_interfaceScript.c_str());
}

void CMediaViewer::Close()
{
    // The screen goes back to the previous interface before the base closes the module itself.
    GiveScreenBack(m_previous, m_interface);
    CScriptObject::Close();
}
