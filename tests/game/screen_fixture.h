// The game's screen modules under test: a game core on the interface items'
// real neighbours with the widget trees, and the module of a factory row made and
// started as the core starts it, kept until the next one or the test's end.
#pragma once

#include "ui/items_fixture.h"

#include "core/Interface.h"
#include "game/shell/GameCore.h"
#include "game/shell/ModuleFactory.h"
#include "script/ScriptManager.h"
#include "script/lua4/Lua4.h"
#include "ui/WidgetTrees.h"

#include <memory>
#include <string>

namespace screentest {

// The scripts' SendCommandInterface as the script API binds it: to the interface
// whose script is starting, else the core's current interface.
inline int LuaSendCommandInterface(lua_State* L)
{
    CCore* core = CCore::Existing();
    CInterface* screen = CInterface::CommandTarget(core ? core->GetCurInterface() : nullptr);
    const char* answer = screen ? screen->SendCommand(lua_tostring(L, 1), lua_tostring(L, 2)) : nullptr;
    if (answer)
        lua_pushstring(L, answer);
    else
        lua_pushnil(L);
    return 1;
}

template <class Module> class ScreenFixture : public uitest::ItemsFixture {
protected:
    void SetUp() override
    {
        ItemsFixture::SetUp();
        SCoreNeighbours n = CoreGetNeighbours();
        n.widgets = &m_widgets;
        CoreSetNeighbours(n);
    }
    void TearDown() override
    {
        m_module.reset();
        ItemsFixture::TearDown();
    }
    CCore* NewCore() override
    {
        CCore* core = new CGameCore;
        CCore::SetInstance(core);
        return core;
    }
    CGameCore* Game() { return static_cast<CGameCore*>(m_core); }

    // The module of the factory row `name` (the last one deleted first), started; null
    // when the row makes none of this class or it does not start.
    Module* StartModule(const char* name)
    {
        m_module.reset();
        const SModuleRow* row = GameFindModule(name);
        EXPECT_NE(row, nullptr) << name;
        if (!row || !row->maker)
            return nullptr;
        m_module.reset(dynamic_cast<Module*>(row->maker(row->interfaceScript)));
        if (!m_module || !m_module->Start())
            return nullptr;
        return m_module.get();
    }

    // A string global of the scripts, "?" when there is none.
    std::string ScriptText(const char* name)
    {
        DWORD type = 0;
        ScriptValue value {};
        if (!m_core->GetScriptManager()->GetValueWithName(name, &type, &value) || type != SCRIPT_VALUE_STRING)
            return "?";
        return value.text;
    }

    CWidgetTrees m_widgets;
    std::unique_ptr<Module> m_module;
};

} // namespace screentest
