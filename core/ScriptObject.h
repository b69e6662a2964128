// The scripted object: everything that owns a script of its own and takes part
// in the frame (modules, interfaces, scenes, the menu screen). It holds the
// object's name, its script file and the handle of the script the script
// manager made for it, a free parameter, the screen size and a sound manager
// slot, and fixes the operations through which the core drives such objects.
#pragma once

#include "script/ScriptHost.h"
#include "script/ScriptObjects.h"

#include <cstdint>
#include <string>

class CCoreSoundManager;
class CScriptManager;

class CScriptObject {
public:
    CScriptObject() = default;
    // Runs the base Close (not an override).
    virtual ~CScriptObject();
    CScriptObject(const CScriptObject&) = delete;
    CScriptObject& operator=(const CScriptObject&) = delete;

    // Starts a module; the base cannot run.
    virtual bool Start() { return false; }
    // Stores the name, the script file (null keeps the stored one) and the
    // parameter, takes the screen size and the script manager from the core and
    // loads the script under a new handle. False only when the script cannot be
    // made; an empty script file makes an object without a script.
    virtual bool Create(const char* name, const char* scriptFile, float parameter);
    // Destroys the script once; a second Close does nothing.
    virtual void Close();
    virtual void Update(uint32_t time) { (void)time; }
    virtual void Draw() { }
    virtual void Release() { }
    virtual void Refresh() { }
    virtual void ReCreate() { }
    virtual bool PlayAnimSprite(const char* sprite, const char* animation, int start)
    {
        return (void)sprite, (void)animation, (void)start, false;
    }
    virtual int32_t StopAnimSprite(const char* sprite) { return (void)sprite, 0; }
    virtual bool PauseAnimSprite(const char* sprite, bool pause) { return (void)sprite, (void)pause, false; }

    void SetClosing() { m_closing = true; }
    bool IsClosing() const { return m_closing; }
    // The name a module was asked for by (the module factory's); empty for an object
    // made otherwise. The core starts no module under a name that one alive holds.
    void SetModuleName(const std::string& name) { m_moduleName = name; }
    const std::string& GetModuleName() const { return m_moduleName; }

    uint32_t GetScriptHandle() const { return m_scriptHandle; }
    const std::string& GetName() const { return m_name; }
    const std::string& GetScriptFile() const { return m_scriptFile; }
    float GetParameter() const { return m_parameter; }
    CCoreSoundManager* GetSoundManager() const { return m_soundManager; }
    uint16_t GetScreenWidth() const { return m_screenWidth; }
    uint16_t GetScreenHeight() const { return m_screenHeight; }
    CScriptManager* GetScriptManager() const { return m_scriptManager; }

protected:
    void CloseScript();

    CScriptManager* m_scriptManager = nullptr;
    uint32_t m_scriptHandle = SCRIPT_NO_HANDLE;
    std::string m_scriptFile;
    bool m_closing = false;
    std::string m_name;
    std::string m_moduleName;
    float m_parameter = 100.0f;
    CCoreSoundManager* m_soundManager = nullptr;
    uint16_t m_screenWidth = 640;
    uint16_t m_screenHeight = 480;
};

// A scripted object kept by one that does not own it (a scene, an interface, a module):
// null once the object is gone.
using CScriptObjectHandle = CObjectHandle<CScriptObject, SCRIPT_OBJECT_TAG_SCRIPTED>;
