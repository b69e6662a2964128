/*
 * Runs the documentation screen as a module. Start creates the script object, notes the current
 * interface and installs its own in its place, while Close hands both pointers to GiveScreenBack
 * before the base class closes.
 */
#include "game/screens/BaseDoc.h"

#include "core/Core.h"
#include "game/screens/BaseDocInterface.h"
#include "game/screens/ScreenSwap.h"
#include "log/Log.h"
#include "script/ScriptManager.h"

CBaseDoc::~CBaseDoc()
{
    CBaseDoc::Close();
}

CScriptObject* CBaseDoc::Make(const char*)
{
    return new CBaseDoc;
}

void CBaseDoc::BaseDocInit()
{
    CCore* core = CCore::Existing();
    m_previous = core ? core->GetCurInterface() : nullptr;
}

bool CBaseDoc::Start()
{
    if (!Create("BaseDoc", "scp\\BaseDoc.scp", 100.0f))
        return false;
    // Has to come before SetCurInterface, or m_previous would hold this screen's own interface.
    BaseDocInit();
    CCore* core = CCore::Existing();
    m_interface = new CBaseDocInterface;
    if (!m_interface->Create("scp\\BaseDocInterface.scp"))
        Log("Erreur ( CBaseDoc \\ Start ) : Erreur creation interface !");
    if (core)
        core->SetCurInterface(m_interface);
    if (m_scriptManager && m_scriptHandle != SCRIPT_NO_HANDLE)
        m_scriptManager->InitializeScript(m_scriptHandle);
    return true;
}

void CBaseDoc::Close()
{
    GiveScreenBack(m_previous, m_interface);
    CScriptObject::Close();
}
