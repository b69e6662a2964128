// The scripts' save games and configuration variables, the engine's access to the
// scripts' globals, and the inventory's entry point for the saves.
#include "core/Core.h"
#include "core/Interface.h"
#include "core/SaveManager.h"
#include "log/Log.h"
#include "script/ScriptGlobals.h"
#include "script/ScriptManager.h"
#include "scriptapi/ScriptFunction.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The manager belongs to the core and is fetched again on each call rather than kept, so no
// pointer here can outlive it. Null without a core or without a manager.
CSaveManager* SaveManager()
{
    CCore* core = CCore::Existing();
    return core ? core->GetSaveManager() : nullptr;
}

lua_State* CoreState()
{
    CCore* core = CCore::Existing();
    return core ? core->GetScriptManager()->GetLuaState() : nullptr;
}

// Two lines: the name as it stands, then the error.
void LogNamed(const char* name, const char* line)
{
    ::Log("%s", name ? name : "");
    ::Log("%s", line);
}

// The text handed back to Lua (which copies it) by the configuration getters.
std::string& MemoText()
{
    // One string shared by all the configuration getters. Being static, it outlives the call and
    // keeps the returned c_str() valid, but the next read may overwrite it: a C++ caller must copy
    // the text before asking for another variable.
    static std::string text;
    return text;
}

// The accented letter is written as its single-byte Latin-1 code, so the message does not depend
// on the encoding of the source. Both getters share this line, so a failed section read is also
// logged under GetMemoVar.
const char* const kMemoReadError = "\nErreur ( CScriptFunction \\ GetMemoVar ) : Erreur lecture variable m\xe9mo !\n";
const char* const kMemoWriteError = "\nErreur ( CScriptFunction \\ SetMemoVar ) : Erreur ecriture variable m\xe9mo !\n";

} // namespace

// ---- saves ----

int CScriptFunction::AddVariableSav(const char* name)
{
    CSaveManager* saves = SaveManager();
    if (!saves) {
        LogNamed(name, "\nErreur ( CScriptFunction \\ AddVariableSav ) : pointeur de sauvegarde invalide !\n");
        return -1;
    }
    // The inventory is the default because it is not a Lua global: the exact name "Inventory"
    // skips the type lookup below. The comparison minds case, so "inventory" is looked up as an
    // ordinary global.
    uint32_t type = SAVE_RECORD_INVENTORY;
    if (!name || strcmp(name, "Inventory") != 0) {
        // The record type is taken from the value the global holds now, so the script must give it
        // a number or a string before registering it. Booleans, tables and undefined globals are
        // refused.
        int luaType = ScriptGlobalType(CoreState(), name);
        if (luaType == LUA_TNUMBER) {
            type = SAVE_RECORD_NUMBER;
        } else if (luaType == LUA_TSTRING) {
            type = SAVE_RECORD_STRING;
        } else {
            LogNamed(name, "\nErreur ( CScriptFunction \\ AddVariableSav ) : type invalide !\n");
            return -1;
        }
    }
    if (!saves->AddVariable(name, type)) {
        LogNamed(name, "\nErreur ( CScriptFunction \\ AddVariableSav ) : Erreur add variable !\n");
        return -1;
    }
    return 0;
}

// Registers a group of names given as one string. The stream splits it at any run of white space,
// so "a  b c" gives three names, and a null string gives none and is refused like an empty one.
int CScriptFunction::AddGroupSav(const char* names)
{
    CSaveManager* saves = SaveManager();
    std::vector<std::string> group;
    std::istringstream words(names ? names : "");
    for (std::string name; words >> name;)
        group.push_back(name);
    // Words are counted as they come, without looking for duplicates: "a a" passes as two names.
    if (!saves || group.size() < 2) {
        LogNamed(names, "\nErreur ( CScriptFunction \\ AddGroupSav ) : il faut au moins deux noms !\n");
        return -1;
    }
    saves->AddGroup(group);
    return 0;
}

int CScriptFunction::TieItemSav(const char* item, const char* global, float held)
{
    CSaveManager* saves = SaveManager();
    // The null tests come before the first characters are read, so neither pointer is followed
    // when null. Empty names are refused as well.
    if (!saves || !item || !*item || !global || !*global) {
        LogNamed(item, "\nErreur ( CScriptFunction \\ TieItemSav ) : objet ou variable invalide !\n");
        return -1;
    }
    saves->TieItem(item, global, held);
    return 0;
}

int CScriptFunction::SaveGameSav(int slot, const char* name)
{
    CSaveManager* saves = SaveManager();
    return saves && saves->Save(slot, name) ? 0 : -1;
}

int CScriptFunction::RestaureGameSav(int slot)
{
    CSaveManager* saves = SaveManager();
    return saves && saves->Load(slot) ? 0 : -1;
}

int CScriptFunction::QuickSaveSav()
{
    return SaveGameSav(0, nullptr);
}

int CScriptFunction::QuickLoadSav()
{
    // The quick save's own file, the one QuickSaveSav writes.
    return RestaureGameSav(-1);
}

int CScriptFunction::SelectGameSav(int slot)
{
    CSaveManager* saves = SaveManager();
    if (!saves)
        return -1;
    // The slot number is not range-checked here; a negative one reaches the manager as a large
    // unsigned number, -1 as 4294967295.
    saves->SelectSlot(static_cast<uint32_t>(slot));
    return 0;
}

int CScriptFunction::IsEmptySav(int slot)
{
    CSaveManager* saves = SaveManager();
    if (!saves)
        return -1;
    // Three answers: 1 for an empty slot, 0 for a used one and -1 without a manager. A caller that
    // only tests for non-zero would take the missing manager for an empty slot.
    return saves->IsEmptySlot(slot) ? 1 : 0;
}

int CScriptFunction::UpdateGameSav()
{
    CSaveManager* saves = SaveManager();
    return saves && saves->UpdateThumbnail() ? 0 : -1;
}

int CScriptFunction::UpdateTextSav(const char* profileFolder)
{
    CSaveManager* saves = SaveManager();
    return saves && saves->ListSlots(profileFolder) ? 0 : -1;
}

const char* CScriptFunction::GetTextSav(int index)
{
    CSaveManager* saves = SaveManager();
    return saves ? saves->GetSlotText(static_cast<uint32_t>(index)) : nullptr;
}

const char* CScriptFunction::GetSaveTime()
{
    CSaveManager* saves = SaveManager();
    return saves ? saves->GetSaveTime() : nullptr;
}

// ---- configuration ----

const char* CScriptFunction::GetMemoVar(const char* key)
{
    CCore* core = CCore::Existing();
    // The core fills the shared string during the test, so c_str() is taken only after the text is
    // in place. A failure is logged with the key and gives null, which a caller can tell from a
    // variable that is present but empty.
    if (core && key && core->GetMemoVar(key, MemoText()))
        return MemoText().c_str();
    LogNamed(key, kMemoReadError);
    return nullptr;
}

const char* CScriptFunction::GetSectionMemoVar(const char* section, const char* key)
{
    CCore* core = CCore::Existing();
    // Uses the same shared string as GetMemoVar, so a result from either getter lasts only until
    // the next read by either.
    if (core && section && key && core->GetSectionMemoVar(section, key, MemoText()))
        return MemoText().c_str();
    LogNamed(key, kMemoReadError);
    return nullptr;
}

int CScriptFunction::SetMemoVar(const char* key, const char* value)
{
    CCore* core = CCore::Existing();
    // Only the key is checked here; the value goes to the core as it came, null included.
    if (core && key && core->SetMemoVar(key, value))
        return 0;
    LogNamed(key, kMemoWriteError);
    return -1;
}

int CScriptFunction::SetSectionMemoVar(const char* section, const char* key, const char* value)
{
    CCore* core = CCore::Existing();
    if (core && section && key && core->SetSectionMemoVar(section, key, value))
        return 0;
    LogNamed(key, kMemoWriteError);
    return -1;
}

// The last argument is accepted but not used, and the result is 1 even when there is no core to
// update.
int CScriptFunction::GfxEngineUpdate(int hardware, int sprites32, int screen32, int resolution, int)
{
    CCore* core = CCore::Existing();
    if (core)
        core->GfxEngineUpdate(hardware, sprites32, screen32, resolution);
    return 1;
}

// ---- inventory ----

int CScriptFunction::AddInventoryItem(const char* item)
{
    CCore* core = CCore::Existing();
    // The main interface can be missing while the core exists, so both are tested before the item
    // is added.
    CInterface* main = core ? core->GetMainInterface() : nullptr;
    return main && main->AddItemByName(item) ? 0 : -1;
}

// ---- the scripts' globals ----

bool CScriptFunction::GetGlobalBool(const char* name, uint8_t* flag)
{
    // The value comes back through the pointer and the return value tells whether the read
    // succeeded, so the caller should test it before using the flag. The number and string getters
    // work the same way.
    return ScriptGetGlobalBool(CoreState(), name, flag);
}

bool CScriptFunction::GetGlobalNumber(const char* name, float* value)
{
    return ScriptGetGlobalNumber(CoreState(), name, value);
}

bool CScriptFunction::GetGlobalString(const char* name, std::string* value)
{
    return ScriptGetGlobalString(CoreState(), name, value);
}

bool CScriptFunction::SetGlobalBool(const char* name, uint8_t flag)
{
    // Any non-zero byte is stored as true, so 2 and 1 give the same global.
    return ScriptSetGlobalBool(CoreState(), name, flag != 0);
}

bool CScriptFunction::SetGlobalNumber(const char* name, float value)
{
    return ScriptSetGlobalNumber(CoreState(), name, value);
}

bool CScriptFunction::SetGlobalString(const char* name, const char* value)
{
    // A null text is stored as an empty string, so the global still receives a string.
    return ScriptSetGlobalString(CoreState(), name, value ? value : "");
}
