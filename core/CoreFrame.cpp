// The frame function and its phases. One run is one frame: the event queue is
// drained, then the video, the pending switch, the LoadAndSet sequence, the
// interface, the module, menu or level with the message box over it, the
// queued action notifications, the cursor, the frame timer and the transition
// run in this order, and the frame is presented. A phase answering 1 ends the
// frame there, without a flip.
#include "core/Core.h"

#include "core/Decor.h"
#include "core/Interface.h"
#include "core/Item.h"
#include "core/Level.h"
#include "core/Menu.h"
#include "core/MsgBox.h"
#include "core/SaveManager.h"
#include "core/Scene.h"
#include "core/ScriptObject.h"
#include "gfx2d/Transition.h"
#include "log/Log.h"

void CCore::RunFrame()
{
    m_levelPhaseMark = false;
    if (!m_created || !m_window.IsActive() || !m_windowReady)
        return;
    ++m_frameSerial;
    auto end = [this] { OnFrameEnd(false); };
    if (!m_discWaitPause) {
        DrainEvents();
        OnFrameBegin();
        if (m_decorSound)
            if (CDecor* decor = GetCurDecorPtr())
                decor->UpdateSound();
        if (UpdateVideo())
            return end();
        if (m_moduleEnding == 0 && MainLoop())
            return end();
        if (UpdateLoadAndSet())
            return end();
    }
    if (m_currentInterface && !m_menuShown)
        m_currentInterface->Update(uint32_t(UpdateGameTime()));
    if (UpdateScreens())
        return end();
    if (!m_discPrompt && !IsTransitionRunning())
        m_scriptManager.DispatchActionNotify();
    if (UpdateCursor())
        return end();
    double now = ClockNow();
    // Each frame's time counts once: the start moves on while the hook lets frames pass.
    m_frameTimer.elapsed += now - m_frameTimer.start;
    m_frameTimer.start = now;
    if (OnFrameTimer(&m_frameTimer))
        return end();
    m_frameTimer = SFrameTimer();
    m_frameTimer.start = ClockNow();
    if (UpdateTransition())
        return end();
    OnFrameEnd(true);
    if (!Present())
        EndFrame();
}

int32_t CCore::UpdateScreens()
{
    CMsgBox::Update(uint32_t(UpdateGameTime()));
    if (!m_discWaitPause) {
        int32_t ended;
        if (m_moduleStarted && m_runningModule && !m_modulePaused)
            ended = UpdatePuzzle();
        else if (m_menuShown)
            ended = UpdateMenu();
        else
            ended = UpdateLevel();
        if (ended)
            return 1;
    }
    CMsgBox::Draw();
    return 0;
}

int32_t CCore::UpdateVideo()
{
    if (m_videoItem) {
        int8_t state = m_videoItem->GetState();
        if (state == 1)
            m_videoPlaying = true;
        else if (state == 2)
            m_videoStopRequested = true;
    }
    if (!m_videoPlaying)
        return 0;
    if (IsVideoSkipRequested("", true))
        m_videoStopRequested = true;
    if (m_videoStopRequested) {
        PostStopVideo();
        return 1;
    }
    if (!m_videoItem) {
        m_videoPlaying = false;
        return 1;
    }
    int32_t time = UpdateGameTime();
    if (m_ambianceDuringVideo)
        if (CDecor* decor = GetCurDecorPtr())
            decor->UpdateSound();
    m_videoItem->Update(time);
    m_videoItem->Draw();
    if (m_videoItem && m_videoItem->GetState() == 1)
        Present();
    return 1;
}

bool CCore::IsMenuUnusable() const
{
    if (!m_menuShown || m_videoPlaying || m_runningModule)
        return false;
    const CPage* page = m_menu ? m_menu->GetCurrentPage() : nullptr;
    return !page || !page->IsActive();
}

int32_t CCore::UpdateMenu()
{
    // A menu without a page it could build leaves the player nothing to click:
    // said once, and Escape ends the game (OnKeyUp), as closing the window does.
    const bool unusable = IsMenuUnusable();
    if (unusable && !m_menuUnusableSaid)
        Log("Erreur( CCore \\ UpdateMenu ) : Erreur le menu n'a pas de page active : Echap ou la fermeture de la "
            "fenetre quitte le jeu !\n");
    m_menuUnusableSaid = unusable;
    uint32_t time = uint32_t(UpdateGameTime());
    if (m_menu && !(m_currentInterface && m_currentInterface->IsMessageBoxShown()))
        m_menu->Update(time);
    if (!m_menu || m_videoPlaying)
        return 1;
    m_menu->Draw();
    return m_pendingSwitch || m_loadAndSetActive || m_videoPlaying ? 1 : 0;
}

void CCore::DrawInterface()
{
    OnPreDrawInterface();
    if (m_currentInterface)
        m_currentInterface->Draw();
    OnPostDrawInterface();
}

int32_t CCore::UpdateLevel()
{
    CLevel* level = GetCurLevel();
    if (!level) {
        m_window.Clear(CColor(0, 0, 0, 0), false);
        DrawInterface();
        return 0;
    }
    m_levelPhaseMark = true;
    if (m_moduleStarted) {
        // A module took over the screen: the world goes, the scripts keep where it stood.
        level->SaveWarpState();
        if (m_saveManager)
            m_saveManager->UpdateThumbnail();
        DestroyLevels();
        m_levelReleased = true;
        return 1;
    }
    if (!IsTransitionRunning()) {
        uint32_t time = uint32_t(UpdateGameTime());
        // The panorama turns only for the time it has been shown: not for the
        // frames a screen was over it, nor for the time its scene was left; and a
        // pointer that a closing screen left in an edge band turns it only once it
        // moves.
        CScene* shown = level->PeekCurScene();
        if (shown && (shown != m_updatedScene.Get() || m_sceneUpdateFrame + 1 != m_frameSerial))
            if (CItem* panorama = shown->GetPanorama()) {
                panorama->RestartClock();
                if (CCorePanorama* view = CoreGetNeighbours().panorama)
                    view->HoldEdgeTurning();
            }
        m_updatedScene = shown;
        m_sceneUpdateFrame = m_frameSerial;
        if (CDecor* decor = level->GetCurDecorPtr())
            decor->Update(time);
        if (m_pendingSwitch || m_loadAndSetActive || m_videoPlaying)
            return 1;
    }
    OnPreDrawScene();
    if (CScene* scene = level->PeekCurScene())
        scene->Draw();
    OnPostDrawScene();
    if (m_mask)
        m_mask->Draw();
    DrawInterface();
    return 0;
}

int32_t CCore::UpdateTransition()
{
    if (!m_transition)
        return 0;
    m_transition->Update(UpdateGameTime());
    if (m_transition->Draw())
        EndTransition();
    return 0;
}

int32_t CCore::Present()
{
    uint32_t time = uint32_t(UpdateGameTime());
    if (m_soundManager)
        m_soundManager->Update(time);
    if (m_flipSkip == 0)
        Flip();
    else
        --m_flipSkip;
    return 0;
}

int32_t CCore::EndFrame()
{
    if (m_levelPhaseMark)
        if (CLevel* level = GetCurLevel())
            if (CScene* scene = level->PeekCurScene())
                scene->Refresh();
    if (m_menu && m_menu->IsClosing()) {
        StartTransition(15);
        m_menu->Close();
        delete m_menu;
        m_menu = nullptr;
    }
    if (m_spritesAndZonesReenable) {
        if (!m_currentInterface)
            if (CCorePanorama* panorama = CoreGetNeighbours().panorama)
                panorama->EnableSpritesAndZones(true);
        m_spritesAndZonesReenable = false;
    }
    return 0;
}
