#include "core/ScriptObject.h"

#include "core/Core.h"

CScriptObject::~CScriptObject()
{
    CCore* core = CCore::Existing();
    if (!core || m_scriptHandle == SCRIPT_NO_HANDLE)
        return;
    CScriptManager* scripts = core->GetScriptManager();
    if (scripts->GetScript(m_scriptHandle))
        scripts->DestroyScript(m_scriptHandle);
}
