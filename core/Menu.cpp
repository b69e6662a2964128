#include "core/Menu.h"

#include "core/Core.h"

bool CMenu::Create(const char*, const char* scriptFile, const char*, float)
{
    CScriptManager* scripts = GetCore()->GetScriptManager();
    uint32_t handle = CScriptManager::NewScriptHandle();
    if (!scripts->CreateScript(this, handle, scriptFile))
        return false;
    m_scriptHandle = handle;
    m_scriptManager = scripts;
    return true;
}
