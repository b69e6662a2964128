// What the program runs its scripts with until the script manager lands: one
// Lua 4.0 state in which the root script runs as a plain chunk and each script
// file defines its table (the file's last name, upper-cased, without its last
// four characters), whose Initialize runs when the script is initialised.
// Action notifications reach the core's action hook once per frame.
#pragma once

#include "core/CoreScripts.h"

#include <map>
#include <string>
#include <vector>

struct lua_State;

class CRootScripts : public CCoreScripts {
public:
    ~CRootScripts() override;
    bool Create(const char* rootScript) override;
    void Destroy() override;
    uint32_t NewScriptHandle() override { return m_nextHandle++; }
    bool CreateScript(void* owner, uint32_t handle, const char* fileName) override;
    bool DestroyScript(uint32_t handle) override;
    bool InitializeScript(uint32_t handle) override;
    void PostActionNotify(
        uint32_t handle, const char* sender, const char* action, uint32_t first, uint32_t second) override;
    void DispatchActionNotify() override;

private:
    struct Action {
        uint32_t handle;
        std::string sender;
        std::string action;
        uint32_t first;
        uint32_t second;
    };
    bool RunFile(const char* fileName);

    lua_State* m_state = nullptr;
    std::map<uint32_t, std::string> m_tables;
    std::vector<Action> m_actions;
    uint32_t m_nextHandle = 0;
};
