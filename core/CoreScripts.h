// The script manager as the engine core and its scripted objects call it: the
// Lua state opened with the root script, one script per handle, the per-frame
// queue of action notifications. The script layer's manager stands behind it.
#pragma once

#include <cstdint>

constexpr uint32_t SCRIPT_NONE = 0xFFFFFFFFu;

class CCoreScripts {
public:
    virtual ~CCoreScripts() = default;

    // Opens the Lua state and runs the root script; false when the state cannot
    // be opened or the root script cannot be read or run.
    virtual bool Create(const char* rootScript) = 0;
    // Closes every script and the state; Create may follow.
    virtual void Destroy() = 0;

    // The next script handle of the run (never reused).
    virtual uint32_t NewScriptHandle() = 0;
    virtual bool CreateScript(void* owner, uint32_t handle, const char* fileName) = 0;
    virtual bool DestroyScript(uint32_t handle) = 0;
    virtual bool InitializeScript(uint32_t handle) = 0;

    // The queue of action notifications, delivered once per frame.
    virtual void PostActionNotify(
        uint32_t handle, const char* sender, const char* action, uint32_t first, uint32_t second)
        = 0;
    virtual void DispatchActionNotify() = 0;
};
