// CSaveManager: the save games. A save file holds a header (signature "SAV",
// version, record count, description, date), a thumbnail of the screen and typed
// records: the Lua globals the scripts chose (AddVariable), the names of the main
// interface's inventory items, and the game's own records through the two hooks.
//
// Files: numbered saves "Save.%03d" and numbered temporary saves "Save%03d.tmp" in
// the profile's folder under "..\Users\" beside the file manager's base folder,
// and the quick save "Save.tmp" in the install folder. Every save is written to a temporary file in the target's folder
// and renamed over the target only once all of it is on the disc: a failed save
// leaves the previous one as it was.
//
// The list, a slot's thumbnail and its emptiness read a save's head alone; a load
// reads the file once. A load is all or nothing: the whole file is read and every
// record checked (its fields, the count against the records, the file ending where
// they end, each
// global its root script registers of the type it registers it with, the
// inventory's items, the place the save names; a listed save must hold each place
// global the game registers for saving) before any of it is applied, so a refused
// load leaves the game as it was. A save is data: a load sets only names the
// running game registers, and never a global that holds a function, a table or user
// data. A save the reader would refuse for its size (kMaxFileBytes) is not written.
//
// The game's types: a name keeps the type of its first registration in the run, over
// new games, and the saves write it with that type. A name the game's root script
// registers is known at every moment: a save with a record of another type is
// refused. A name registered later (by a scene's script) is checked record by
// record: one of another type is not taken (a line). A registered name the load does
// not set (the save lacks it, or holds it of another type) takes its start value, the
// value it held when the game registered it, as a new game does (a line tells it).
// A game that registers its inventory gets the save's items alone: the inventory is
// emptied before the first item record, or after the records when the save has none.
// Values the game declares to go together are decided together: a group's names are
// all the save's or all their start values (AddGroup), a tied item and its global are
// made to agree on the item held (TieItem), with a line. A string's start value is
// held in the script state, not copied. A record of a name
// the running game has not registered waits, unset, for its registration, which
// takes it when it is of the game's type (a line when not). A save made meanwhile
// writes it as it was read, so its load keeps the player's value; the next load, a
// new game or a put-back ends the wait, so a record of a name never registered is
// never set. Only regular files are read, and none is waited for: a pipe or a device
// under a save's name is a save that does not read.
//
// A listed save's load then stands or falls with the place it names: what its records
// change (the globals, the inventory, the game's own state, the view) is kept aside as it was
// until the core sees a place shown, or sees that none can be (the level restore
// refused, no scene after the switch): then the game is put back as it was before
// the load, with an error line.
//
// The manager logs an item the inventory refuses after the checks, a load put back, a
// record not taken for its type or for the code its global holds, a registered name
// the load does not set (with the value it keeps), a save refused for its size, a
// value a save must change (once a name) and a name of the last game not registered
// again (once a name): every other failure is its result. Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class CByteReader;
class CDirectDrawSurface;
class CScriptGlobalsKept;
struct lua_State;
class CMemorySurface;

// Record types of a save file.
enum : uint32_t {
    SAVE_RECORD_NUMBER = 1,
    SAVE_RECORD_STRING = 2,
    SAVE_RECORD_FLAG = 3,
    SAVE_RECORD_INVENTORY = 4,
};

// The globals in which the scripts keep where the player stands: the level file, the
// level, the decor and the scene. A save carries those the game registers for saving.
namespace SavedPlace {
constexpr const char* kLevelFile = "CurLevelFile";
constexpr const char* kLevel = "CurLevel";
constexpr const char* kDecor = "CurDecor";
constexpr const char* kScene = "CurScene";
} // namespace SavedPlace

// One record of a save as read and checked, applied only once every record of the
// save was: a global (number, string or flag) or an inventory item by name, or a
// record of the game's own types with what applying it does.
struct SSaveRecord {
    uint32_t type = 0;
    std::string name;
    float number = 0.0f;
    std::string text;
    uint8_t flag = 0;
    std::function<void()> apply;
};

class CSaveManager {
public:
    CSaveManager();
    virtual ~CSaveManager();
    CSaveManager(const CSaveManager&) = delete;
    CSaveManager& operator=(const CSaveManager&) = delete;

    // Writes the records after the thumbnail, those waiting for their names after the
    // registered ones: their number, or -1 after closing the file.
    virtual int32_t WriteRecords(FILE* file);
    // Reads and checks one record without applying it; false when it is unreadable or
    // refused. A type of 0 is refused; a type above 4 is a record with nothing more read.
    virtual bool ReadRecord(CByteReader& in, SSaveRecord& record);

    // Makes the thumbnail surfaces for the display's size times `scale`. `slots` has
    // no effect. True. ReleaseSurfaces lets only the display's surfaces go: the
    // pictures read and taken stay in memory, and Init shows the one read again.
    virtual bool Init(uint32_t slots, float scale);
    virtual void ReleaseSurfaces();
    // Scales the back buffer down into the thumbnail that the next save stores.
    bool UpdateThumbnail();
    // The date and time now, without seconds, day and month in the order of the
    // keyboard's language; one buffer for the process, overwritten by the next call.
    const char* GetSaveTime();

    // Registers a global to save; false when the name is registered already. The name
    // is saved with the type of its first registration in the run (another type given
    // later is a line). The value the global holds now is the name's start value,
    // which a load that does not set the name gives it. A record of the name waiting
    // since the last load is set then when it is of that type, else not taken (a line).
    bool AddVariable(const char* name, uint32_t type);
    // While the game's root script runs (at the start and for a new game): the names
    // first registered meanwhile are known at every moment, and a save holding one of
    // another type is refused.
    void SetRootScriptRunning(bool running) { m_rootRunning = running; }
    // Forgets every registered global: the next save writes none of them. A load's
    // checks still know each name registered since the program started, with its
    // type (a new game's scripts need not register again before a load). The records
    // waiting for their names are forgotten: they were the last game's.
    void ReInit();
    // Forgets those too, as a program that starts: another game in the same process.
    void ForgetRegistered();

    // Values that only make sense together (a view's parts, say): a load that sets some
    // of the group's registered names and not the others takes none from the save, and
    // each takes its start value, with a line. A group stands until ReInit, as the names.
    void AddGroup(const std::vector<std::string>& names);
    // An inventory item and a number global that say one thing: the item is held exactly
    // when the global holds `held`. After a load's records apply, a pair that disagrees
    // is made whole on the side of the item held, with a line: the item in the inventory
    // sets the global to `held`; the global at `held` puts the item into the inventory.
    // A tie stands until ReInit, as the names.
    void TieItem(const std::string& item, const std::string& global, float held);

    // Slot < -1: "Save%03d.tmp" with -slot; no name: the quick save "Save.tmp" with
    // the description "temporaire"; a listed slot: its file; else "Save.%03d".
    // Slot -1 with a name is refused.
    bool Save(int32_t slot, const char* name);
    // Slot >= 0: a listed slot (a player's save, refused without the place records the
    // game registers for saving); -1: the quick save; < -1: "Save%03d.tmp" with -slot.
    bool Load(int32_t slot);
    // The record of one string global.
    bool WriteRecord(FILE* file, const char* name);

    // Lists a profile's saves: slot 0 always, then the numbered files from 1 up to
    // the first number that has none, each with the description its header holds (a
    // damaged date after it does not matter). False (nothing changed) for a folder
    // name that would leave the Users folder.
    bool ListSlots(const char* profileFolder);
    // A listed slot's description (empty when it has none); null out of the list.
    const char* GetSlotText(uint32_t index);
    // Reads a listed slot's header and thumbnail.
    bool SelectSlot(uint32_t slot);
    // True when the slot holds no readable save header.
    bool IsEmptySlot(int32_t slot);
    // Draws the last thumbnail read or saved: stretched over the whole target when x
    // is 0, else at its own size with its top left corner at (x, y), cut to the target.
    void DrawThumbnail(CDirectDrawSurface* target, int32_t x, int32_t y);

    // A listed save's load whose place is not shown yet: what it changed is kept aside.
    bool IsLoadUnsettled() const { return m_loadKept != nullptr; }
    // True when the unsettled load's records name a place (any of the place records,
    // not left empty).
    bool LoadNamesPlace() const;
    // The load's place is shown: the load stands and what it changed is forgotten.
    void KeepLoad();
    // The load's place cannot be shown: the globals, the inventory and the game's own
    // state go back to what they were before the load, with an error line. False (and
    // nothing done) when no load is unsettled.
    bool PutBackLoad();

    // What puts an item into the main interface's inventory by name (negative: refused).
    // Filled by the script interface at start-up; without it the main interface
    // takes the core's script-created item of that name.
    using InventoryAdder = int (*)(const char* name);
    static void SetInventoryAdder(InventoryAdder adder);

    uint32_t GetThumbnailWidth() const { return m_thumbnailWidth; }
    uint32_t GetThumbnailHeight() const { return m_thumbnailHeight; }
    bool IsThumbnailLoaded() const { return m_thumbnailLoaded; }
    bool HasSlotZero() const { return m_slotZero; }
    const std::map<std::string, uint32_t>& GetVariables() const { return m_variables; }
    // True when the last load holds a record of the name and the game has not
    // registered it yet.
    bool IsWaiting(const std::string& name) const { return m_waiting.count(name) != 0; }
    const std::string& GetProfileFolder() const { return m_profileFolder; }
    // The players' folder beside the data: the file manager's base folder and
    // "..\Users\" (the profiles' folders are in it).
    static std::string UsersRoot();
    // The current profile's folder in it (the Users folder itself while there is none).
    std::string UsersFolder() const;
    size_t GetSlotCount() const { return m_slotPaths.size(); }

    // File paths, the Windows way.
    std::string NumberedPath(int32_t slot) const;
    std::string NumberedTemporaryPath(int64_t number) const;
    static std::string QuickSavePath();

    // The largest save file read, and written (a thumbnail of the largest display is
    // 320 KiB): a save that would be larger is refused before anything is written.
    static constexpr size_t kMaxFileBytes = 16u << 20;

protected:
    // Little-endian fields and texts (a u32 length and the bytes, of any length the
    // file holds; a text is never empty unless `empty` allows it). False on a short
    // write or read.
    static bool WriteBytes(FILE* file, const void* bytes, size_t size);
    static bool WriteU8(FILE* file, uint8_t value);
    static bool WriteU32(FILE* file, uint32_t value);
    static bool WriteF32(FILE* file, float value);
    static bool WriteText(FILE* file, std::string_view text, bool empty = false);
    static bool ReadText(CByteReader& in, std::string* text, bool empty = false);
    // The script manager's state, where the saved globals live (null without a core).
    static lua_State* ScriptState();
    // Before a listed save's records apply: keeps what applying the game's own record
    // types changes. The globals they set go into `globals`; the function returned puts
    // back the rest (none: nothing else to put back). Nothing by default.
    virtual std::function<void()> KeepOwnState(const std::vector<SSaveRecord>& records, CScriptGlobalsKept& globals);
    // True when a load may set the global: it holds nil, a number or a string, never a
    // function, a table or user data (a save is data, never the game's code); else a line.
    static bool MayTake(const std::string& name);

private:
    // Writes the save whole or leaves the file as it was; a failure is a log line.
    bool WriteFile(const std::string& path, const char* description);
    // The whole save into `file` (in memory) but its record count, which `count`
    // gives (negative when the records' writer failed and closed the file); false
    // when a part cannot be written.
    bool WriteWhole(FILE* file, const char* description, int32_t& count);
    // `placeNeeded`: a player's save, refused without the place records the game registers.
    bool LoadFile(const std::string& path, bool placeNeeded);
    // The whole file, at most kMaxFileBytes; false when it cannot be read or is larger.
    // With `most` below the bound, its first `most` bytes at most, and `whole` tells
    // whether the file ended there.
    static bool ReadFile(
        const std::string& path, std::vector<uint8_t>& bytes, size_t most = kMaxFileBytes, bool* whole = nullptr);
    // Reads a file's head of `head` bytes with `read`, and the whole file only when
    // the head is not enough: the list, the thumbnail and the emptiness of a slot
    // read a save's start, never the whole of it. False as `read` answers.
    static bool ReadHead(const std::string& path, size_t head, const std::function<bool(CByteReader&)>& read);
    static bool FileExists(const std::string& path);
    // The header up to the description (the save list reads no further), and the whole header.
    static bool ReadDescription(CByteReader& in, uint32_t* count, std::string* description);
    static bool ReadHeader(CByteReader& in, uint32_t* count, std::string* description);
    bool WriteThumbnail(FILE* file);
    bool ReadThumbnail(CByteReader& in);
    // The checks that need the game: each global its root script registers of the
    // game's type, each inventory item exists once, a player's save holds the place
    // records the game registers, and the place the save names can be shown (the level
    // file reads, holds the level, the decor and the scene). The level file is read as
    // records alone: no script of its scenes runs. The names registered are those
    // registered since the program started (see ReInit).
    bool CheckRecords(const std::vector<SSaveRecord>& records, bool placeNeeded) const;
    // True when the records hold a global of each place name registered for saving. A
    // game that keeps its place in none of them requires none.
    bool HoldsRegisteredPlace(const std::vector<SSaveRecord>& records) const;
    static bool CheckPlace(const std::vector<SSaveRecord>& records);
    void ApplyRecords(const std::vector<SSaveRecord>& records);
    // After a load's records: a group given in part takes none from the save (its names
    // leave `taken`), said in one line; the names of the groups so said are returned.
    std::set<std::string> KeepGroupsWhole(std::set<std::string>& taken) const;
    // After a load's records: each tied item and its global made to say one thing.
    void KeepTiesWhole() const;
    // Sets the global from its record when the record is of the name's game type and
    // the global holds no function, table or user data; else a line. True when set.
    bool TakeGlobal(const SSaveRecord& record, uint32_t type) const;
    // Keeps aside what applying a listed save's records changes (see IsLoadUnsettled);
    // a second load before the first settles adds only what the first did not change.
    void KeepBeforeLoad(const std::vector<SSaveRecord>& records);
    std::string DateText(bool seconds) const;
    // Says a line once for a name (and kind of line) in the run.
    void TellOnce(const std::string& key, const char* format, const std::string& name);
    // Before a save: a value the record must change (another type, a number beyond a
    // 32-bit float), and a name of the last game not registered in this one.
    void TellWhatTheSaveChanges();
    // Whether the game registered its inventory, so that a save holds its items.
    bool SavesInventory() const;

    struct SGameType {
        uint32_t type = 0;
        // First registered while the root script ran: known at every moment.
        bool root = false;
    };
    std::map<std::string, uint32_t> m_variables;
    // Every name registered since the start, with the type of its first registration.
    std::map<std::string, SGameType> m_types;
    // The names the last game registered (before the last ReInit).
    std::set<std::string> m_lastGame;
    // The last load's records of names the game has not registered (yet), unset.
    std::map<std::string, SSaveRecord> m_waiting;
    // The value a name held as the game registered it (its start value): a number as
    // the save's 32-bit float, a flag, a string in the script state's references (no
    // copy of its bytes), or the text of a number a string name held.
    struct SStartValue {
        SSaveRecord record;
        int text = -2; // the string's reference (LUA_NOREF: none)
        lua_State* state = nullptr;
    };
    std::map<std::string, SStartValue> m_startValues;
    void KeepStartValue(const std::string& name, uint32_t type, int held);
    void ForgetStartValue(const std::string& name);
    // Sets the global to its start value; false when it has none or it is not set.
    bool TakeStartValue(const std::string& name, uint32_t type) const;
    // The global as a record of the type.
    static SSaveRecord ReadGlobal(const std::string& name, uint32_t type);
    // A global's record as it stands (a number, a string or a flag); false for another type.
    static bool WriteGlobal(FILE* file, const SSaveRecord& record);
    std::set<std::string> m_told;
    std::vector<std::vector<std::string>> m_groups;
    struct STiedItem {
        std::string item;
        std::string global;
        float held = 0.0f;
    };
    std::vector<STiedItem> m_ties;
    bool m_rootRunning = false;
    uint32_t m_thumbnailWidth = 0;
    uint32_t m_thumbnailHeight = 0;
    CDirectDrawSurface* m_displayThumbnail = nullptr;
    CDirectDrawSurface* m_captureThumbnail = nullptr;
    // In memory, so that a display rebuild keeps them: the picture last read (shown
    // through m_displayThumbnail) and the one last taken (written by the next save).
    CMemorySurface* m_thumbnail32 = nullptr;
    CMemorySurface* m_capture32 = nullptr;
    std::string m_profileFolder;
    bool m_thumbnailLoaded = false;
    bool m_slotZero = false;
    std::vector<std::string> m_slotTexts;
    std::vector<std::string> m_slotPaths;
    float m_scale = 0.25f;
    struct SLoadKept;
    std::unique_ptr<SLoadKept> m_loadKept;
};
