// The game's save manager: after the engine's records (types 1 to 4) a save holds
// one record per spell of the in-game interface (type 5: the name and whether the
// spell is available) and the journal's record (type 7: the news ids in ascending
// order, the current page and the count of unlocked pages). Type 6 (a text for the
// puzzles, kept in the script global "SavePuzzle") is read; the game writes none.
//
// A record that cannot be written answers -1: the save manager then drops the whole
// save (the previous file stays as it was). A record is read and checked whole, and
// changes the spells, the puzzle text or the journal only once the whole save has
// been read and checked; one that cannot be refuses the load with an error line.
// A load put back (its place not shown) gives the spells, the puzzle text and the
// journal back as they were before it.
#pragma once

#include "core/SaveManager.h"

#include <cstdint>
#include <cstdio>

class CGameSave : public CSaveManager {
public:
    enum : uint8_t {
        SAVE_RECORD_SPELL = 5,
        SAVE_RECORD_PUZZLE = 6,
        SAVE_RECORD_JOURNAL = 7,
    };

    CGameSave() = default;

    // The engine's records, then the spells and the journal: their number, or a
    // negative value (the file is left to the manager).
    int32_t WriteRecords(FILE* file) override;
    // One record read and checked: false (with an error line for the game's records and
    // for types nobody knows) when it is unreadable or refused.
    bool ReadRecord(CByteReader& in, SSaveRecord& record) override;
    // A puzzle text record (type 6): the type, the text's length and the text. The
    // game's own saves hold none; a save made with one reads it back into "SavePuzzle".
    static bool WritePuzzleRecord(FILE* file, const char* text);

protected:
    std::function<void()> KeepOwnState(const std::vector<SSaveRecord>& records, CScriptGlobalsKept& globals) override;

private:
    static bool WriteSpellRecord(FILE* file, const char* name, uint8_t state);
    static bool ReadSpellRecord(CByteReader& in, SSaveRecord& record);
    static bool WriteJournalRecord(FILE* file);
    static bool ReadJournalRecord(CByteReader& in, SSaveRecord& record);
    static bool ReadPuzzleRecord(CByteReader& in, SSaveRecord& record);
};
