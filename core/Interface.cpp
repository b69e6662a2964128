#include "core/Interface.h"

#include "core/Core.h"

bool CInterface::PreCreate(const char*)
{
    return true;
}

bool CInterface::Create(const char* scriptFile)
{
    CScriptManager* scripts = GetCore()->GetScriptManager();
    uint32_t handle = CScriptManager::NewScriptHandle();
    if (!scripts->CreateScript(this, handle, scriptFile))
        return false;
    m_scriptHandle = handle;
    m_scriptManager = scripts;
    return scripts->InitializeScript(handle);
}

bool CInterface::PostCreate(const char*)
{
    return true;
}

bool CInterface::ShowMessageHBox(int, int, uint32_t, MessageBoxCallback, uint32_t, uint32_t)
{
    return true;
}

bool CInterface::ShowMessageTBox(int, int, const char*, MessageBoxCallback, uint32_t, uint32_t)
{
    return true;
}

void CInterface::CloseMessageBox() { }

void CInterface::ShowDragged(bool) { }
