// The menu screen as the core builds it: a screen created on its script.
#pragma once

#include "core/ScriptObject.h"

class CMenu : public CScriptObject {
public:
    // Loads the screen's script under a new handle; false when it cannot be loaded.
    virtual bool Create(const char* name, const char* scriptFile, const char* music, float parameter);
    // A sound of the screen paused and resumed by name (the music while a video plays).
    virtual void PauseSound(const char* name) { (void)name; }
    virtual void ResumeSound(const char* name) { (void)name; }
};
