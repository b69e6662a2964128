// What the screen modules share when they end: the interface that was current at
// their start is made current again before their own goes, so that the core never
// holds a deleted interface; without one the core is left with none.
#pragma once

#include "core/Core.h"
#include "core/Decor.h"
#include "core/Interface.h"
#include "core/Scene.h"
#include "core/ScriptObject.h"
#include "platform/DirectDrawSurface.h"

// Gives the screen back to `previous` (cleared) and deletes `own` (cleared); a second call does nothing.
template <class T> void GiveScreenBack(CInterface*& previous, T*& own)
{
    CCore* core = CCore::Existing();
    if (previous) {
        if (core)
            core->SetCurInterface(previous);
        previous = nullptr;
    } else if (core && own && core->GetCurInterface() == own) {
        core->SetCurInterface(nullptr);
    }
    delete own;
    own = nullptr;
}

// The level's sounds go on behind a screen: the current decor's and scene's sound
// managers updated, where they exist.
inline void KeepLevelSoundsGoing()
{
    if (CCore* core = CCore::Existing()) {
        if (CDecor* decor = core->GetCurDecorPtr())
            decor->UpdateSound();
        if (CScene* scene = core->GetCurScenePtr())
            scene->UpdateSound();
    }
}

// A module whose own interface stands in place of the current one while it runs
// (the menus, the galleries): it draws a black screen under its interface and
// passes the display's release and refresh to the interface it replaced.
class CScreenModule : public CScriptObject {
public:
    // The back buffer cleared to opaque black.
    void Draw() override
    {
        if (CCore* core = CCore::Existing())
            if (CDirectDrawSurface* back = core->GetBackBuffer())
                Clear(back, CColor(0, 0, 0, 255));
    }
    void Release() override
    {
        if (m_previous)
            m_previous->Release();
    }
    void Refresh() override
    {
        if (m_previous)
            m_previous->Refresh();
    }
    CInterface* GetPreviousInterface() const { return m_previous; }

protected:
    CInterface* m_previous = nullptr;
};
