// CScript: one loaded script file and the protocol through which the engine talks to it.
//
// Every script file defines one global table named after the file: its last path
// component, upper-cased, without its last four characters ("scp\PuzzleSerpent.scp"
// defines PUZZLESERPENT). The engine sets the table's field `this` to the script object
// before it calls `Initialize`, calls `UnInitialize` when the object goes, and sends the
// notifications `Update`, `ZoneClicNotify`, `SoundNotify`, `SpriteAnimNotify`,
// `SpriteNotify`, `ActionNotify` and `WidgetNotify`, each optional. Flags are the numbers
// 1 and 0. A failing script function is logged and the caller gets a fixed default result;
// nothing thrown inside the script layer leaves a script object.
#pragma once

#include "os/wintypes.h"

#include <cstdint>
#include <string>

struct lua_State;
class CItem;
class CScriptManager;

class CScript {
public:
    explicit CScript(CScriptManager& manager);
    virtual ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    // Derives the table name, loads and runs the file and records which notifications the
    // table has. The root path must not be null; it is not used otherwise.
    bool Create(void* owner, const char* fileName, const char* rootPath);
    // Runs UnInitialize and forgets the table.
    void Destroy();

    bool Initialize();
    bool UnInitialize();

    bool Update(DWORD time);
    bool ZoneClicNotify(const char* zone, bool over, bool clicked);
    void SoundNotify(const char* sound, bool looped, bool ended, BYTE soundClass);
    void SpriteAnimNotify(const char* sprite, const char* animation, bool first, bool second, bool third);
    void SpriteNotify(const char* sprite, bool over, bool clicked);
    bool ActionNotify(const char* sender, const char* action, uintptr_t first, DWORD second);
    void WidgetNotify(const char* name, const char* event, CItem* item, const char* text);

    void* GetOwner() const { return m_owner; }
    const std::string& GetTableName() const { return m_tableName; }
    const std::string& GetFileName() const { return m_fileName; }

    // The table name of a script file name: the last component (after a backslash or a
    // slash), upper-cased, without its last four characters. False when the component has
    // four characters or fewer.
    static bool TableNameOf(const char* fileName, std::string& tableName);

private:
    enum Notification { NOTE_ZONECLIC, NOTE_SOUND, NOTE_SPRITEANIM, NOTE_SPRITE, NOTE_ACTION, NOTE_WIDGET, NOTE_COUNT };

    bool Load(const std::string& upperName);
    bool RunTableFunction(const char* function);
    // Pushes the table's field `function` and returns the stack top below it, or -1 (stack
    // cleared) when the field is not a function.
    int PushFunction(const char* function);
    // Calls the function pushed by PushFunction with `nargs` arguments, bracketed by the
    // debugger server. Returns the stack index of the first result, or 0 when there is none.
    int CallPushed(int base, int nargs, int nresults);
    void LogException(const char* function);
    template <typename Result, typename Push, typename Convert>
    Result Notify(const char* function, Result fallback, Result missing, int nargs, int nresults, Push push,
        Convert convert);

    CScriptManager& m_manager;
    std::string m_tableName;
    std::string m_fileName;
    bool m_has[NOTE_COUNT] = {};
    void* m_owner = nullptr;
};
