#include "core/Menu.h"

#include "core/Core.h"

bool CMenu::Create(const char*, const char* scriptFile, const char*, float)
{
    CCoreScripts* scripts = GetCore()->GetScriptManager();
    if (!scripts)
        return false;
    uint32_t handle = scripts->NewScriptHandle();
    if (!scripts->CreateScript(this, handle, scriptFile))
        return false;
    m_scriptHandle = handle;
    return true;
}
