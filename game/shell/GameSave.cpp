/*
 * Adds the spells, the puzzle text and the journal to the engine's save records. Writing goes
 * straight from the live state to the file and stops at the first failure. Reading changes nothing
 * by itself: a record is decoded and checked, and its effect is stored in the record as a function
 * to be run later. Before that, KeepOwnState copies the state the records would change and returns
 * a function that restores it. The class holds no data of its own; the interface is looked up anew
 * whenever a stored function runs.
 */
#include "game/shell/GameSave.h"

#include "core/Core.h"
#include "game/interface/MainInterface.h"
#include "game/screens/Journal.h"
#include "game/shell/JournalState.h"
#include "log/Log.h"
#include "os/bytes.h"
#include "script/ScriptGlobals.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Null when there is no core or its main interface is of another class, so callers test the
// result.
CMainInterface* InGameInterface()
{
    CCore* core = CCore::Existing();
    return core ? dynamic_cast<CMainInterface*>(core->GetMainInterface()) : nullptr;
}

} // namespace

// ---- writing ----

int32_t CGameSave::WriteRecords(FILE* file)
{
    int32_t count = CSaveManager::WriteRecords(file);
    // The engine's failure code is passed on unchanged, and none of the game's records are then
    // written.
    if (count < 0)
        return count;
    CMainInterface* main = InGameInterface();
    if (!main)
        Log("Erreur( CGameSave \\ WriteRecords ) : pas d'interface de jeu, les sorts sont sauves inactifs !\n");
    // The loop runs even without an interface, with state 0 for each spell, so the save keeps its
    // usual set of records. Indexes without a name are skipped and not counted.
    for (int32_t i = 0; i < CMainInterface::kSpells; ++i) {
        const char* name = CMainInterface::GetSpellName(i);
        if (!name)
            continue;
        if (!WriteSpellRecord(file, name, main && main->GetSpellState(i) ? 1 : 0))
            return -1;
        ++count;
    }
    if (!WriteJournalRecord(file))
        return -1;
    // The one added is the journal's record; the spells were counted in the loop.
    return count + 1;
}

bool CGameSave::WriteSpellRecord(FILE* file, const char* name, uint8_t state)
{
    return WriteU8(file, SAVE_RECORD_SPELL) && WriteText(file, name) && WriteU8(file, state);
}

bool CGameSave::WritePuzzleRecord(FILE* file, const char* text)
{
    // The last argument matches the one ReadPuzzleRecord gives to ReadText; the two must stay
    // alike for the text to be read back.
    return WriteU8(file, SAVE_RECORD_PUZZLE) && WriteText(file, text ? text : "", true);
}

bool CGameSave::WriteJournalRecord(FILE* file)
{
    // Only the keys of the news are stored, since the reader uses each id as both key and value.
    // With three news the record takes 25 bytes: 1 for the type, 4 for the count, 12 for the ids
    // and 8 for the two page numbers.
    const CJournalState& journal = CJournalState::Get();
    bool ok = WriteU8(file, SAVE_RECORD_JOURNAL) && WriteU32(file, uint32_t(journal.m_news.size()));
    for (auto it = journal.m_news.begin(); ok && it != journal.m_news.end(); ++it)
        ok = WriteU32(file, uint32_t(it->first));
    return ok && WriteU32(file, uint32_t(journal.m_currentPage)) && WriteU32(file, uint32_t(journal.m_unlockedPages));
}

// ---- reading ----

bool CGameSave::ReadRecord(CByteReader& in, SSaveRecord& record)
{
    const size_t start = in.Position();
    const uint8_t type = in.U8();
    if (!in.Failed() && type >= SAVE_RECORD_NUMBER && type <= SAVE_RECORD_INVENTORY) {
        // The type byte was read only to choose a reader. The engine's reader expects to find it,
        // so the position goes back; the game's own readers below start just after it.
        in.Seek(start);
        return CSaveManager::ReadRecord(in, record);
    }
    record.type = type;
    switch (type) {
    case SAVE_RECORD_SPELL:
        return ReadSpellRecord(in, record);
    case SAVE_RECORD_PUZZLE:
        return ReadPuzzleRecord(in, record);
    case SAVE_RECORD_JOURNAL:
        return ReadJournalRecord(in, record);
    default:
        if (!in.Failed())
            Log("Erreur( CGameSave \\ ReadRecord ) : type d'enregistrement inconnu (%d) !\n", int(type));
        return false;
    }
}

// The copies are taken during this call, so it must come before the records' apply functions run.
// Only the kinds of record present in the save are kept.
std::function<void()> CGameSave::KeepOwnState(const std::vector<SSaveRecord>& records, CScriptGlobalsKept& globals)
{
    std::vector<std::function<void()>> putBack;
    bool spells = false, journal = false;
    for (const SSaveRecord& record : records) {
        spells = spells || record.type == SAVE_RECORD_SPELL;
        journal = journal || record.type == SAVE_RECORD_JOURNAL;
        // The puzzle text is a script global, so it is handed to the keeper of globals and needs
        // no function of its own here.
        if (record.type == SAVE_RECORD_PUZZLE)
            globals.Keep(ScriptState(), "SavePuzzle");
    }
    if (CMainInterface* main = InGameInterface(); spells && main) {
        std::vector<std::pair<std::string, bool>> states;
        for (int32_t i = 0; i < CMainInterface::kSpells; ++i)
            if (const char* name = CMainInterface::GetSpellName(i))
                states.emplace_back(name, main->GetSpellState(i) != 0);
        // States are put back by spell name, on the interface that exists at that moment; if there
        // is none, nothing is done.
        putBack.push_back([states = std::move(states)] {
            if (CMainInterface* now = InGameInterface())
                for (const auto& [name, state] : states)
                    now->SetSpellState(name.c_str(), state);
        });
    }
    if (journal) {
        putBack.push_back([was = CJournalState::Get()] { CJournalState::Get() = was; });
    }
    // An empty function tells the caller that neither spells nor journal need putting back.
    if (putBack.empty())
        return {};
    return [putBack = std::move(putBack)] {
        for (const auto& one : putBack)
            one();
    };
}

bool CGameSave::ReadSpellRecord(CByteReader& in, SSaveRecord& record)
{
    // The state byte is read only after a readable name; otherwise 0 stands in and the test below
    // refuses the record.
    const uint8_t state = ReadText(in, &record.name) ? in.U8() : 0;
    if (in.Failed() || record.name.empty()) {
        Log("Erreur( CGameSave \\ ReadSpellRecord ) : enregistrement de sort illisible !\n");
        return false;
    }
    const std::string& name = record.name;
    // An unknown spell refuses the record here, while nothing has been changed yet.
    if (CMainInterface::FindSpell(name.c_str()) < 0) {
        Log("Erreur( CGameSave \\ ReadSpellRecord ) : sort inconnu '%s' !\n", name.c_str());
        return false;
    }
    if (!InGameInterface()) {
        Log("Erreur( CGameSave \\ ReadSpellRecord ) : pas d'interface de jeu pour le sort '%s' !\n", name.c_str());
        return false;
    }
    record.flag = state;
    // Name and state are captured as copies, so the function does not depend on the record's
    // lifetime. Only a state of 1 makes the spell available; any other byte makes it unavailable.
    record.apply = [name, state] {
        if (CMainInterface* main = InGameInterface())
            main->SetSpellState(name.c_str(), state == 1);
    };
    return true;
}

bool CGameSave::ReadPuzzleRecord(CByteReader& in, SSaveRecord& record)
{
    if (!ReadText(in, &record.text, true)) {
        Log("Erreur( CGameSave \\ ReadPuzzleRecord ) : texte d'enigme illisible !\n");
        return false;
    }
    // Checked while reading, so that the load is refused early instead of losing the text when the
    // record is applied.
    if (!ScriptState()) {
        Log("Erreur( CGameSave \\ ReadPuzzleRecord ) : SavePuzzle ne peut etre ecrit !\n");
        return false;
    }
    const std::string text = record.text;
    // As every global of a save: data, never over the game's code.
    record.apply = [text] {
        if (MayTake("SavePuzzle"))
            ScriptSetGlobalString(ScriptState(), "SavePuzzle", text);
    };
    return true;
}

bool CGameSave::ReadJournalRecord(CByteReader& in, SSaveRecord& record)
{
    // The count is checked against the bytes left before any memory is taken for it: 3 news need 3
    // * 4 + 8 = 20 bytes. The product is made in 64 bits because in 32 bits a count of 4294967295
    // would wrap round to a need of only 4.
    const uint32_t count = in.U32();
    if (in.Failed()) {
        Log("Erreur( CGameSave \\ ReadJournalRecord ) : journal illisible !\n");
        return false;
    }
    // The ids, the page and the unlocked count must all be in the file.
    if (uint64_t(in.Left()) < uint64_t(count) * 4 + 8) {
        Log("Erreur( CGameSave \\ ReadJournalRecord ) : %u nouvelles annoncees, le fichier n'en a pas autant !\n",
            unsigned(count));
        return false;
    }
    std::vector<int32_t> ids(count);
    for (int32_t& id : ids)
        id = in.I32();
    int32_t current = in.I32();
    int32_t open = in.I32();
    if (in.Failed()) {
        Log("Erreur( CGameSave \\ ReadJournalRecord ) : journal illisible !\n");
        return false;
    }
    // Page numbers out of range are corrected with an error line instead of refusing the save: the
    // current page goes back to 1, and the unlocked count to the nearer limit, so -3 becomes 0.
    if (current < 1 || current > CJournalState::kPages) {
        Log("Erreur( CGameSave \\ ReadJournalRecord ) : page %d hors du journal, page 1 !\n", int(current));
        current = 1;
    }
    if (open < 0 || open > CJournalState::kPages) {
        const int32_t held = open < 0 ? 0 : CJournalState::kPages;
        Log("Erreur( CGameSave \\ ReadJournalRecord ) : %d pages ouvertes, ramene a %d !\n", int(open), int(held));
        open = held;
    }
    record.apply = [ids = std::move(ids), current, open] {
        CJournalState& journal = CJournalState::Get();
        // The saved news replace the present ones, so the list is emptied first. The page fields
        // are set before the calls to CJournal, which then work on the loaded state.
        journal.m_news.clear();
        for (int32_t id : ids)
            journal.m_news[id] = id;
        journal.m_currentPage = current;
        journal.m_unlockedPages = open;
        CJournal::BuildPages();
        // With news but no unlocked page, the journal is sent to the last id of the file, which is
        // the highest since they are written in ascending order.
        if (open == 0 && !ids.empty())
            CJournal::GotoNews(ids.back());
    };
    return true;
}
