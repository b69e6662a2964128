/*
 * Runs the game's menus as a module. Start makes the menu interface current only once it is built,
 * then runs the module script's Initialize, so that the commands this script sends already find
 * the menu in place; Close undoes the swap.
 */
#include "game/screens/Menus.h"

#include "core/Core.h"
#include "game/screens/MenuInterface.h"
#include "game/screens/ScreenSwap.h"
#include "log/Log.h"
#include "script/ScriptManager.h"

CMenus::~CMenus()
{
    CMenus::Close();
}

CScriptObject* CMenus::Make(const char*)
{
    return new CMenus;
}

bool CMenus::Start()
{
    if (!Create("Menus", "scp\\Menus.scp", 100.0f))
        return false;
    CCore* core = CCore::Existing();
    m_previous = core ? core->GetCurInterface() : nullptr;
    m_interface = new CMenuInterface;
    if (!m_interface->Create("scp\\MenusInterface.scp")) {
        Log("Erreur ( CMenus \\ Start ) : Erreur creation interface, le menu s'arrete !\n");
        delete m_interface;
        m_interface = nullptr;
        // With both pointers null, the Close run by the destructor hands GiveScreenBack no
        // interface to put back or delete.
        m_previous = nullptr;
        return false;
    }
    if (core)
        core->SetCurInterface(m_interface);
    if (m_scriptManager && m_scriptHandle != SCRIPT_NO_HANDLE)
        return m_scriptManager->InitializeScript(m_scriptHandle);
    return true;
}

void CMenus::Close()
{
    GiveScreenBack(m_previous, m_interface);
    CScriptObject::Close();
}
