/*
 * Gives an object its script and takes it back. Create stores the object's data and, if a script
 * file is known, has the core's manager make the script under a new handle; Close and the
 * destructor both end in CloseScript.
 */
#include "core/ScriptObject.h"

#include "core/Core.h"

CScriptObject::~CScriptObject()
{
    CloseScript();
    ScriptObjects::Forget(this);
}

bool CScriptObject::Create(const char* name, const char* scriptFile, float parameter)
{
    if (scriptFile)
        m_scriptFile = scriptFile;
    m_name = name ? name : "";
    m_parameter = parameter;
    CCore* core = GetCore();
    m_screenWidth = core->GetDisplayWidth();
    m_screenHeight = core->GetDisplayHeight();
    m_scriptManager = core->GetScriptManager();
    if (m_scriptFile.empty()) {
        m_scriptHandle = SCRIPT_NO_HANDLE;
        return true;
    }
    m_scriptHandle = CScriptManager::NewScriptHandle();
    return m_scriptManager->CreateScript(this, m_scriptHandle, m_scriptFile.c_str());
}

void CScriptObject::Close()
{
    CloseScript();
}

void CScriptObject::CloseScript()
{
    // The manager may have let go of every script already (the core destroys
    // it before the last interfaces), or gone with its core.
    CCore* core = CCore::Existing();
    // Comparing the pointers first means a manager that is gone is never called. Clearing the
    // pointer afterwards turns a second call into a no-op.
    if (m_scriptManager && core && core->GetScriptManager() == m_scriptManager
        && m_scriptHandle != SCRIPT_NO_HANDLE && m_scriptManager->GetScript(m_scriptHandle))
        m_scriptManager->DestroyScript(m_scriptHandle);
    m_scriptManager = nullptr;
    m_closing = false;
}
