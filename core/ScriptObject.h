// The scripted object as the core holds it: a module, a screen or an interface
// with the handle of its script, which lets go of its surfaces before the
// display is rebuilt and re-creates them after.
#pragma once

#include "script/ScriptHost.h"

#include <cstdint>


class CScriptObject {
public:
    CScriptObject() = default;
    // Destroys the object's script while the script manager holds it.
    virtual ~CScriptObject();
    CScriptObject(const CScriptObject&) = delete;
    CScriptObject& operator=(const CScriptObject&) = delete;

    virtual void Release() { }
    virtual void Refresh() { }

    uint32_t GetScriptHandle() const { return m_scriptHandle; }

protected:
    uint32_t m_scriptHandle = SCRIPT_NO_HANDLE;
};
