// The core's event queue: requests posted wherever they are made and carried
// out at the start of the next frame, before any phase; events posted while
// the queue drains are handled in the same drain. A video that starts stops
// the drain: what was posted behind it waits for the next frame.
#include "core/Core.h"

#include "core/Interface.h"
#include "core/Item.h"
#include "core/Level.h"
#include "core/Menu.h"
#include "core/SaveManager.h"
#include "core/Scene.h"
#include "core/ScriptObject.h"
#include "log/Log.h"
#include "platform/Input.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

// Each request becomes a CCoreEvent whose arguments are texts, which the handlers read back by
// position with Text and Number. The posting methods append to m_events, DrainEvents walks it with
// m_drainPosition, and HandleEvent picks the handler. Levels are loaded and made current within
// the drain, but decor, scene and view are only recorded for MainLoop, and a level's destruction
// for DestroyLevels. The video handlers share m_videoItem, m_videoPlaying and m_levelReleased,
// which UpdateVideo and MainLoop read later in the frame.
int32_t CCoreEvent::Number(size_t index) const
{
    const std::string& text = Text(index);
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t value = 0;
    // Reading ends at the first character that is not a digit: "12px" gives 12, and a text without
    // digits gives 0.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // One past INT32_MAX is let through because the sign is applied later: "-2147483648" needs
        // 2147483648 here, while the same digits without a minus are turned to 0 by the last line.
        // Leaving at once also keeps a long run of digits from overflowing the 64-bit value.
        if (value > int64_t(INT32_MAX) + 1)
            return 0;
    }
    value = negative ? -value : value;
    return value < INT32_MIN || value > INT32_MAX ? 0 : int32_t(value);
}

// ---- posting ----------------------------------------------------------------------------

bool CCore::PostPlayVideo(const char* file, int x, int y, int width, int height, const char* subtitles)
{
    std::string numbers[4] = { std::to_string(x), std::to_string(y), std::to_string(width), std::to_string(height) };
    CCoreEvent event(CORE_EVENT_PLAY_VIDEO,
        { file, numbers[0].c_str(), numbers[1].c_str(), numbers[2].c_str(), numbers[3].c_str(), subtitles });
    // The script asking goes with the request: by the drain no script runs. The
    // engine's own code adds none.
    const uint32_t asker = m_scriptManager.GetRunningScript();
    // The handle becomes argument 6, after the subtitles; StartVideo reads an empty text there as
    // no asker.
    if (asker != SCRIPT_NO_HANDLE)
        event.Append(std::to_string(asker));
    m_events.push_back(event);
    return true;
}

bool CCore::PostStopVideo()
{
    m_events.emplace_back(CORE_EVENT_STOP_VIDEO);
    return true;
}

// The level cannot be found by name until the drain has read it, so its load must be posted before
// the event that makes it current.
bool CCore::PostLoadLevel(const char* file)
{
    m_events.push_back(CCoreEvent(CORE_EVENT_LOAD_LEVEL, { file }));
    return true;
}

bool CCore::PostSetStateLevel(const char* level, const char* decor, const char* scene, const char* view)
{
    m_events.push_back(CCoreEvent(CORE_EVENT_SET_LEVEL, { level, decor, scene, view }));
    return true;
}

// The interface gets its command at once, while the switch waits for the drain and then for
// MainLoop.
bool CCore::SetStateLevel(const char* level, const char* decor, const char* scene, const char* view)
{
    if (m_currentInterface)
        m_currentInterface->SendCommand("SetHandleIsolatedZone", "1");
    return PostSetStateLevel(level, decor, scene, view);
}

bool CCore::PostDestroyLevel(const char* level)
{
    m_events.push_back(CCoreEvent(CORE_EVENT_DESTROY_LEVEL, { level }));
    return true;
}

bool CCore::PostDestroyAllLevels()
{
    m_events.emplace_back(CORE_EVENT_DESTROY_ALL_LEVELS);
    return true;
}

// ---- the drain --------------------------------------------------------------------------

void CCore::DrainEvents()
{
    // The length is read again at every turn: a handler may post more. An
    // event is copied out first, as posting may move the queue.
    while (m_drainPosition < m_events.size()) {
        CCoreEvent event = m_events[m_drainPosition];
        bool stop = false;
        HandleEvent(event, stop);
        // The position moves on before the stop is looked at, so a started video is not handled
        // twice. With three events and the video second, it stays at 2 and the next drain begins
        // with the third.
        ++m_drainPosition;
        if (stop)
            break;
    }
    // SettleLoad takes a queue that is not empty for work still waiting, so handled events are
    // cleared once the end is reached.
    if (m_drainPosition >= m_events.size()) {
        m_events.clear();
        m_drainPosition = 0;
    }
}

void CCore::HandleEvent(const CCoreEvent& event, bool& stop)
{
    switch (event.GetType()) {
    case CORE_EVENT_START_MODULE:
        StartModule(event);
        break;
    case CORE_EVENT_END_MODULE:
        EndPuzzle();
        break;
    case CORE_EVENT_PLAY_VIDEO:
        stop = StartVideo(event);
        break;
    case CORE_EVENT_STOP_VIDEO:
        StopVideo();
        break;
    case CORE_EVENT_LOAD_LEVEL:
        LoadLevel(event.Text(0));
        break;
    case CORE_EVENT_SET_LEVEL:
        SetLevelEvent(event);
        break;
    case CORE_EVENT_DESTROY_LEVEL:
        DestroyLevelEvent(event.Text(0));
        break;
    case CORE_EVENT_DESTROY_ALL_LEVELS:
        // An empty name is what makes DestroyLevels take every level; nothing is destroyed at this
        // point.
        m_levelDestruction.clear();
        break;
    case CORE_EVENT_REBUILD_DISPLAY:
        RebuildDisplay();
        break;
    default:
        break;
    }
}

// ---- video ------------------------------------------------------------------------------

bool CCore::StartVideo(const CCoreEvent& event)
{
    OnPlayVideo();
    int32_t x = event.Number(1);
    int32_t y = event.Number(2);
    int32_t width = event.Number(3);
    int32_t height = event.Number(4);
    // The video already playing goes on, and the false answer lets the drain continue behind the
    // refused request.
    if (m_videoPlaying) {
        Log("Erreur( CCore \\ PlayVideo ) : Erreur une video est d\xe9ja en lecture. !\n");
        return false;
    }
    // A movie the level or the game asks for under a screen is theirs: it ends the
    // game's talk and its end is heard by the script that asked, not the screen's.
    const std::string& askerText = event.Text(6);
    const uint32_t asker
        = askerText.empty() ? SCRIPT_NO_HANDLE : uint32_t(std::strtoul(askerText.c_str(), nullptr, 10));
    const bool levelsUnderScreen = m_runningModule && !IsScreenScript(asker);
    if (levelsUnderScreen)
        StopGameDialog();
    else if (m_currentInterface)
        m_currentInterface->StopDialog();
    // The place is saved while the level is still current. The level itself stays loaded; the
    // raised flag makes the choice below prefer its scene's script.
    if (CLevel* level = GetCurLevel(); level && !m_runningModule) {
        level->SaveWarpState();
        if (m_saveManager)
            m_saveManager->UpdateThumbnail();
        m_levelDestruction.clear();
        m_levelReleased = true;
    }
    m_videoPlaying = true;
    m_videoStopRequested = false;
    // Only the sizes have a default. LoadAndSet posts -1 four times: on a 640 by 480 display the
    // item gets 640 by 480, with x and y still -1.
    if (width == -1)
        width = m_displayWidth;
    if (height == -1)
        height = m_displayHeight;
    auto make = CoreGetNeighbours().newVideoItem;
    m_videoItem = make ? make() : nullptr;
    if (!m_videoItem) {
        Log("Erreur( CCore \\ PlayVideo ) : Erreur allocation objet video. !\n");
        m_videoPlaying = false;
        return false;
    }
    // This script receives the "End" notification from DeleteVideoItem. Without a level's request
    // under a screen or a scene of a released level, it is the current interface's.
    uint32_t script = SCRIPT_NO_HANDLE;
    if (levelsUnderScreen)
        script = asker;
    else if (CScene* scene = m_levelReleased ? GetCurrentScene() : nullptr)
        script = scene->GetScriptHandle();
    else if (m_currentInterface)
        script = m_currentInterface->GetScriptHandle();
    m_videoItem->SetScriptHandle(script);
    std::string file = event.Text(0);
    for (char& c : file)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    std::string subtitles = event.Text(5);
    // While a video plays, UpdateVideo ends the frame before UpdateTransition, so a running
    // transition could not finish by itself.
    EndTransition();
    if (!m_videoItem->Create(file.c_str(), m_windowHandle, file.c_str(), float(x), float(y), float(width),
            float(height), true, true)) {
        Log("Erreur( CCore \\ PlayVideo ) : Erreur creation objet video. !\n");
        m_videoPlaying = false;
        delete m_videoItem;
        m_videoItem = nullptr;
        return false;
    }
    if (!subtitles.empty() && m_mainInterface && m_mainInterface->GetSubtitleSwitch())
        m_videoItem->LoadSubtitles(subtitles.c_str(), 1);
    // The flag records that the music was paused here, so that StopVideo resumes it only in that
    // case.
    if (m_menu) {
        m_menuMusicPaused = true;
        m_menu->PauseSound("Music");
    } else {
        m_menuMusicPaused = false;
    }
    // The answer is true whatever Play returns, so the drain stops here either way.
    m_videoPlaying = m_videoItem->Play();
    return true;
}

void CCore::DeleteVideoItem()
{
    if (!m_videoItem)
        return;
    m_videoItem->Stop();
    // The handle is read from the item, so the notification must be posted before the delete.
    m_scriptManager.PostActionNotify(m_videoItem->GetScriptHandle(), "", "End", 0, 0);
    delete m_videoItem;
    m_videoItem = nullptr;
}

void CCore::StopVideo()
{
    if (!m_videoPlaying)
        return;
    m_videoPlaying = false;
    if (m_videoItem) {
        DeleteVideoItem();
        g_CursorX = m_displayWidth / 2;
        g_CursorY = m_displayHeight / 2;
    }
    // StartVideo unloaded no level, and with the flag down MainLoop does not run
    // restaureWarpState.
    m_levelReleased = false;
    if (m_menu && m_menuMusicPaused) {
        m_menuMusicPaused = false;
        m_menu->ResumeSound("Music");
    }
    OnStopVideo();
}

// ---- levels -----------------------------------------------------------------------------

void CCore::LoadLevel(const std::string& file)
{
    std::string name;
    CLevel* level = nullptr;
    if (!CLevel::Create(file.c_str(), name, &level)) {
        // The level handed out is not kept.
        delete level;
        Log("Erreur( CCore \\ LoadLevel ) : Erreur lecture level %s. !", file.c_str());
        return;
    }
    // The key is the name filled in by CLevel::Create, not the file; m_levels owns the level from
    // here.
    AddLevel(name.c_str(), level);
}

void CCore::AddLevel(const char* name, CLevel* level)
{
    std::string key = name ? name : "";
    if (m_levels.count(key)) {
        // The older level of that name is destroyed before its entry is overwritten, or its
        // pointer would be lost. If it was current, no level is current afterwards.
        m_levelDestruction = key;
        DestroyLevels();
    }
    m_levels[key] = level;
}

void CCore::SetLevelEvent(const CCoreEvent& event)
{
    // An unknown level leaves the pending names untouched, and m_placeLost lets
    // ReturnToMenuIfNowhere fall back to the menu when no scene is left.
    if (!SetCurLevel(event.Text(0).c_str())) {
        m_placeLost = true;
        return;
    }
    // With two such events in one drain, the later one's names replace the earlier one's.
    m_pendingSwitch = true;
    m_pendingDecor = event.Text(1);
    m_pendingScene = event.Text(2);
    m_pendingView = event.Text(3);
}

void CCore::DestroyLevelEvent(const std::string& name)
{
    if (!m_levels.count(name)) {
        Log("Erreur( CCore \\ DestroyLevel ) : Erreur Level %s introuvable !\n", name.c_str());
        return;
    }
    // One name is held at a time, so a later request replaces an earlier one not yet carried out.
    m_levelDestruction = name;
}
