#include "core/Interface.h"

#include "core/Core.h"

bool CInterface::PreCreate(const char*)
{
    return true;
}

bool CInterface::Create(const char* scriptFile)
{
    CCoreScripts* scripts = GetCore()->GetScriptManager();
    if (!scripts)
        return false;
    uint32_t handle = scripts->NewScriptHandle();
    if (!scripts->CreateScript(this, handle, scriptFile))
        return false;
    m_scriptHandle = handle;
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
