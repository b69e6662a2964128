#include "app/RootScripts.h"

#include "core/Core.h"
#include "platform/Log.h"
#include "script/lua4/Lua4.h"

#include <cctype>
#include <cstring>

CRootScripts::~CRootScripts()
{
    Destroy();
}

bool CRootScripts::RunFile(const char* fileName)
{
    CFileManager& files = GetCore()->GetFileManager();
    int handle = 0;
    if (!files.Open(&handle, fileName, "rb"))
        return false;
    DWORD size = files.GetFileSize(handle);
    std::string chunk(size, '\0');
    DWORD read = size ? files.Read(handle, chunk.data(), size) : 0;
    files.Close(handle);
    return read == size && lua_dobuffer(m_state, chunk.data(), chunk.size(), nullptr) == 0;
}

bool CRootScripts::Create(const char* rootScript)
{
    Destroy();
    m_state = lua_open(1024);
    if (!m_state)
        return false;
    lua_baselibopen(m_state);
    lua_iolibopen(m_state);
    lua_strlibopen(m_state);
    lua_mathlibopen(m_state);
    lua_dblibopen(m_state);
    if (!rootScript)
        return true;
    if (!RunFile(rootScript)) {
        Log("%s", rootScript);
        Log("Erreur ( CScriptManager \\ Create ) : Cr\xe9" "ation de table de script impossible !\n");
        return false;
    }
    return true;
}

void CRootScripts::Destroy()
{
    m_tables.clear();
    m_actions.clear();
    if (m_state) {
        lua_close(m_state);
        m_state = nullptr;
    }
}

bool CRootScripts::CreateScript(void*, uint32_t handle, const char* fileName)
{
    if (!m_state || !fileName || m_tables.count(handle))
        return false;
    const char* name = fileName;
    for (const char* p = fileName; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    size_t length = strlen(name);
    if (length <= 4 || !RunFile(fileName)) {
        Log("Erreur ( CScriptManager \\ CreateScript ) : Erreur de chargement du script '%s' !\n", fileName);
        return false;
    }
    std::string table(name, length - 4);
    for (char& c : table)
        c = char(toupper(static_cast<unsigned char>(c)));
    m_tables[handle] = table;
    return true;
}

bool CRootScripts::DestroyScript(uint32_t handle)
{
    return m_tables.erase(handle) != 0;
}

bool CRootScripts::InitializeScript(uint32_t handle)
{
    auto found = m_tables.find(handle);
    if (found == m_tables.end() || !m_state)
        return false;
    lua_getglobal(m_state, found->second.c_str());
    if (!lua_istable(m_state, -1)) {
        lua_pop(m_state, 1);
        return false;
    }
    lua_pushstring(m_state, "Initialize");
    lua_gettable(m_state, -2);
    bool ok = true;
    if (lua_isfunction(m_state, -1))
        ok = lua_call(m_state, 0, 0) == 0;
    else
        lua_pop(m_state, 1);
    lua_pop(m_state, 1);
    return ok;
}

void CRootScripts::PostActionNotify(
    uint32_t handle, const char* sender, const char* action, uint32_t first, uint32_t second)
{
    m_actions.push_back(Action { handle, sender ? sender : "", action ? action : "", first, second });
}

void CRootScripts::DispatchActionNotify()
{
    for (size_t i = 0; i < m_actions.size(); ++i) {
        Action action = m_actions[i];
        GetCore()->OnAction(
            action.handle, action.sender.c_str(), action.action.c_str(), action.first, action.second);
    }
    m_actions.clear();
}
