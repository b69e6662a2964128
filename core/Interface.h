// The interface of a screen as the core drives it: created in three steps on
// its script, released and refreshed around display rebuilds, the shared
// message box shown over it, its dragged object shown with the cursor.
#pragma once

#include "core/ScriptObject.h"

#include <cstdint>

class CInterface : public CScriptObject {
public:
    using MessageBoxCallback = void (*)(int first, int button, uint32_t user);

    // The three creation steps on the interface's script file. Create loads the
    // script under a new handle and runs its Initialize.
    virtual bool PreCreate(const char* scriptFile);
    virtual bool Create(const char* scriptFile);
    virtual bool PostCreate(const char* scriptFile);

    virtual bool ShowMessageHBox(int first, int kind, uint32_t textId, MessageBoxCallback callback,
        uint32_t user, uint32_t notifyHandle);
    virtual bool ShowMessageTBox(int first, int kind, const char* text, MessageBoxCallback callback,
        uint32_t user, uint32_t notifyHandle);
    virtual void CloseMessageBox();
    virtual void ShowDragged(bool shown);
};
