/*
 * Keeps the documentation as maps of chapters and cards keyed by handle, with separate order
 * vectors that remember the sequence of additions for index lookups and listings. Create() empties
 * the base and runs a script to fill it, and the add calls must go top down because a sub-chapter
 * needs its chapter and a listed card needs its sub-chapter. Readers then look things up by handle
 * or index, move a shared cursor (chapter, its sub-chapter, card), or ask for link texts. Titles
 * and names are stored as string ids and turned into text on request through the core's string
 * table.
 */
#include "game/DataBase.h"

#include "core/Core.h"
#include "log/Log.h"
#include "script/ScriptManager.h"

#include <algorithm>
#include <new>

// Destroy() is virtual, but a call from a destructor runs this class's own version, even for a
// derived object.
CDataBase::~CDataBase()
{
    Destroy();
}

const char* CDataBase::Text(int32_t id)
{
    // The core is looked up at each call and checked, so names can be asked for while no core
    // exists; the answer is then an empty string, not null.
    CCore* core = CCore::Existing();
    return core ? core->GetStringManager().GetString(static_cast<uint32_t>(id)) : "";
}

// Emptying comes first, so even a failed Create leaves the old content gone. True means the script
// was created and destroyed again; what its Initialize added is not checked here.
bool CDataBase::Create(const char* scriptFile)
{
    Destroy();
    CCore* core = CCore::Existing();
    CScriptManager* scripts = core ? core->GetScriptManager() : nullptr;
    DWORD handle = CScriptManager::NewScriptHandle();
    // The tests run left to right: a missing core or file name stops the chain before CreateScript
    // is called.
    if (!scripts || !scriptFile || !scripts->CreateScript(nullptr, handle, scriptFile)) {
        Log("Erreur ( CDataBase \\ Create ) : Erreur cr\xe9"
            "ation script !");
        return false;
    }
    scripts->InitializeScript(handle);
    // The base is already filled at this point, so a failure here returns false but leaves the
    // added chapters and cards in place.
    if (!scripts->DestroyScript(handle)) {
        Log("Erreur ( CDataBase \\ Create ) : Erreur destruction script !");
        return false;
    }
    return true;
}

// Chapters and cards are erased nowhere else, so pointers handed out by the getters stay valid
// until this call and dangle after it. m_curChapter keeps its old value, which counts for nothing
// while m_hasCurChapter is false.
void CDataBase::Destroy()
{
    m_cards.clear();
    m_chapters.clear();
    m_order.clear();
    m_hasCurChapter = false;
}

// A repeated handle keeps its first name and its sub-chapters, but loses its current sub-chapter
// and gets a second place in the order list.
bool CDataBase::AddChapter(int32_t chapter, int32_t name)
{
    // Handles are stored unsigned and cast back on the way out, so -1 is kept as 4294967295 and
    // returns as -1.
    uint32_t key = static_cast<uint32_t>(chapter);
    auto inserted = m_chapters.try_emplace(key);
    if (inserted.second)
        inserted.first->second.name = name;
    inserted.first->second.hasCurrent = false;
    m_order.push_back(key);
    // The first chapter added to an empty base becomes the current one; later ones leave the
    // cursor alone.
    if (m_order.size() == 1) {
        m_hasCurChapter = true;
        m_curChapter = key;
    }
    return true;
}

// The chapter must have been added before. As with chapters, a repeated handle keeps the first
// name and is listed again.
bool CDataBase::AddSubChapter(int32_t chapter, int32_t subChapter, int32_t name)
{
    auto it = m_chapters.find(static_cast<uint32_t>(chapter));
    if (it == m_chapters.end()) {
        Log("Erreur ( CDataBase \\ AddSubChapter ) : Erreur chapitre introuvable !");
        return false;
    }
    CChapter& owner = it->second;
    uint32_t key = static_cast<uint32_t>(subChapter);
    auto inserted = owner.subChapters.try_emplace(key);
    if (inserted.second)
        inserted.first->second.name = name;
    owner.order.push_back(key);
    // The first sub-chapter becomes the chapter's current one, which is what makes
    // GetChapterByHandle accept the chapter.
    if (owner.order.size() == 1) {
        owner.hasCurrent = true;
        owner.current = key;
    }
    return true;
}

// Copies the card, so the caller keeps its own. The chapter and sub-chapter are checked before
// anything is stored, so a refused card changes nothing. A handle already in use has its card
// replaced and is listed once more.
bool CDataBase::AddCard(int32_t handle, const CCard* card)
{
    if (!card) {
        Log("Erreur ( CDataBase \\ AddCard ) : Erreur pointeur de fiche invalide !");
        return false;
    }
    uint32_t key = static_cast<uint32_t>(handle);
    // Handle 0 is stored without a look at its chapter and joins no sub-chapter list, so
    // GetCardByHandle finds it but link texts, next/previous steps and chapter printing do not
    // reach it.
    if (handle == 0) {
        m_cards[key] = *card;
        return true;
    }
    auto chapter = m_chapters.find(static_cast<uint32_t>(card->chapter));
    CSubChapter* sub = nullptr;
    if (chapter != m_chapters.end()) {
        auto found = chapter->second.subChapters.find(static_cast<uint32_t>(card->subChapter));
        if (found != chapter->second.subChapters.end())
            sub = &found->second;
    }
    if (!sub) {
        Log("Erreur ( CDataBase \\ AddCard ) : Erreur chapitre introuvable !");
        return false;
    }
    m_cards[key] = *card;
    sub->cards.push_back(key);
    return true;
}

// A chapter that exists but has no current sub-chapter is reported as missing too. The pointer
// leads into the map, whose nodes do not move when others are added.
CChapter* CDataBase::GetChapterByHandle(int32_t chapter)
{
    auto it = m_chapters.find(static_cast<uint32_t>(chapter));
    if (it == m_chapters.end() || !it->second.hasCurrent) {
        Log("Erreur ( CDataBase \\ GetChapterByHandle ) : Erreur chapitre introuvable !");
        return nullptr;
    }
    return &it->second;
}

// An unknown handle also clears the current chapter, unlike SetCurChapterByIndex, which leaves the
// cursor as it was.
bool CDataBase::SetCurChapterByHandle(int32_t chapter)
{
    uint32_t key = static_cast<uint32_t>(chapter);
    if (m_chapters.count(key) == 0) {
        m_hasCurChapter = false;
        Log("Erreur ( CDataBase \\ SetCurChapterByHandle ) : Erreur chapitre introuvable !");
        return false;
    }
    m_hasCurChapter = true;
    m_curChapter = key;
    return true;
}

int32_t CDataBase::SetCurChapterByIndex(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_order.size()) {
        Log("Erreur ( CDataBase \\ SetCurChapterByIndex ) : Erreur chapitre introuvable !");
        return -1;
    }
    m_hasCurChapter = true;
    m_curChapter = m_order[static_cast<size_t>(index)];
    return static_cast<int32_t>(m_curChapter);
}

// The inverse of SetCurChapterByIndex, without moving the cursor or logging; a handle listed twice
// gives its first place.
int32_t CDataBase::GetChapterIndex(int32_t chapter) const
{
    auto it = std::find(m_order.begin(), m_order.end(), static_cast<uint32_t>(chapter));
    return it == m_order.end() ? -1 : static_cast<int32_t>(it - m_order.begin());
}

// Null means an unknown chapter. A known one goes through Text() and needs no current sub-chapter.
const char* CDataBase::GetChapterName(int32_t chapter)
{
    auto it = m_chapters.find(static_cast<uint32_t>(chapter));
    if (it == m_chapters.end()) {
        Log("Erreur ( CDataBase \\ GetChapterName ) : Erreur chapitre introuvable !");
        return nullptr;
    }
    return Text(it->second.name);
}

bool CDataBase::SetCurSubChapterByHandle(int32_t, int32_t subChapter)
{
    if (!m_hasCurChapter) {
        Log("Erreur ( CDataBase \\ SetCurSubChapterByHandle ) : Erreur iterateur de chapitre invalide !");
        return false;
    }
    // operator[] would insert a missing key, but m_hasCurChapter is set only for handles found in
    // m_chapters, and Destroy() clears both together.
    CChapter& chapter = m_chapters[m_curChapter];
    uint32_t key = static_cast<uint32_t>(subChapter);
    if (chapter.subChapters.count(key) == 0) {
        Log("Erreur ( CDataBase \\ SetCurSubChapterByHandle ) : Erreur sous-chapitre invalide !");
        return false;
    }
    chapter.hasCurrent = true;
    chapter.current = key;
    return true;
}

// Failure gives 0 here, not the -1 used by the index lookups.
int32_t CDataBase::GetCurSubChapterHandle()
{
    if (!m_hasCurChapter) {
        Log("Erreur ( CDataBase \\ GetCurSubChapterHandle ) : Erreur iterateur de chapitre invalide !");
        return 0;
    }
    const CChapter& chapter = m_chapters[m_curChapter];
    if (!chapter.hasCurrent) {
        Log("Erreur ( CDataBase \\ GetCurSubChapterHandle ) : Erreur sous-chapitre invalide !");
        return 0;
    }
    return static_cast<int32_t>(chapter.current);
}

// Both arguments are places in the order lists, not handles. Every handle in m_order also has an
// entry in m_chapters, since AddChapter writes both, so the lookup inserts nothing.
int32_t CDataBase::GetSubChapterHandle(int32_t chapterIndex, int32_t subChapterIndex)
{
    if (chapterIndex < 0 || static_cast<size_t>(chapterIndex) >= m_order.size()) {
        Log("Erreur ( CDataBase \\ GetSubChapterHandle ) : Erreur chapitre introuvable !");
        return -1;
    }
    const CChapter& chapter = m_chapters[m_order[static_cast<size_t>(chapterIndex)]];
    if (subChapterIndex < 0 || static_cast<size_t>(subChapterIndex) >= chapter.order.size()) {
        Log("Erreur ( CDataBase \\ GetSubChapterHandle ) : Erreur sous-chapitre introuvable !");
        return -1;
    }
    return static_cast<int32_t>(chapter.order[static_cast<size_t>(subChapterIndex)]);
}

// Takes handles and gives a place in the chapter's order list, the opposite direction to
// GetSubChapterHandle; an absent chapter or sub-chapter gives -1 without a log line.
int32_t CDataBase::GetSubChapterIndex(int32_t chapter, int32_t subChapter) const
{
    auto it = m_chapters.find(static_cast<uint32_t>(chapter));
    if (it == m_chapters.end())
        return -1;
    const std::vector<uint32_t>& order = it->second.order;
    auto at = std::find(order.begin(), order.end(), static_cast<uint32_t>(subChapter));
    return at == order.end() ? -1 : static_cast<int32_t>(at - order.begin());
}

// Ignores the cursor and the current flags, so it also finds sub-chapters of a chapter that
// GetChapterByHandle refuses.
CSubChapter* CDataBase::FindSubChapter(const char* function, int32_t chapter, int32_t subChapter)
{
    auto it = m_chapters.find(static_cast<uint32_t>(chapter));
    if (it == m_chapters.end()) {
        Log("Erreur ( CDataBase \\ %s ) : Erreur chapitre introuvable !", function);
        return nullptr;
    }
    auto sub = it->second.subChapters.find(static_cast<uint32_t>(subChapter));
    if (sub == it->second.subChapters.end()) {
        Log("Erreur ( CDataBase \\ %s ) : Erreur sous-chapitre introuvable !", function);
        return nullptr;
    }
    return &sub->second;
}

const char* CDataBase::GetSubChapterName(int32_t chapter, int32_t subChapter)
{
    CSubChapter* sub = FindSubChapter("GetSubChapterName", chapter, subChapter);
    return sub ? Text(sub->name) : nullptr;
}

CCard* CDataBase::GetCardByHandle(int32_t handle)
{
    auto it = m_cards.find(static_cast<uint32_t>(handle));
    if (it == m_cards.end()) {
        Log("Erreur ( CDataBase \\ GetCardByHandle ) : Erreur card introuvable !");
        return nullptr;
    }
    return &it->second;
}

// Moves the cursor in steps, so a false return can leave it partly moved: the card is current once
// it is found, and the chapter once that is found. A missing chapter clears the current chapter; a
// missing sub-chapter leaves the chapter's previous one.
bool CDataBase::SetCurCardByHandle(int32_t handle)
{
    auto it = m_cards.find(static_cast<uint32_t>(handle));
    if (it == m_cards.end()) {
        Log("Erreur ( CDataBase \\ SetCurCardByHandle ) : Erreur Card introuvable !");
        return false;
    }
    m_curCard = handle;
    auto chapter = m_chapters.find(static_cast<uint32_t>(it->second.chapter));
    if (chapter == m_chapters.end()) {
        m_hasCurChapter = false;
        Log("Erreur ( CDataBase \\ SetCurCardByHandle ) : Erreur chapitre introuvable !");
        return false;
    }
    m_hasCurChapter = true;
    m_curChapter = chapter->first;
    uint32_t sub = static_cast<uint32_t>(it->second.subChapter);
    if (chapter->second.subChapters.count(sub) == 0) {
        Log("Erreur ( CDataBase \\ SetCurCardByHandle ) : Erreur souschapitre introuvable !");
        return false;
    }
    chapter->second.hasCurrent = true;
    chapter->second.current = sub;
    return true;
}

// Only computes the neighbour's handle; the caller has to pass it to SetCurCardByHandle to move
// on. Without a current card it gives -1 and no log line.
int32_t CDataBase::Neighbour(const char* function, int step)
{
    if (m_curCard == -1)
        return -1;
    if (!m_hasCurChapter) {
        Log("Erreur ( CDataBase \\ %s ) : Erreur iterateur de chapitre invalide !", function);
        return -1;
    }
    CChapter& chapter = m_chapters[m_curChapter];
    if (!chapter.hasCurrent) {
        Log("Erreur ( CDataBase \\ %s ) : Erreur sous-chapitre invalide !", function);
        return -1;
    }
    const std::vector<uint32_t>& cards = chapter.subChapters[chapter.current].cards;
    // The search fails when the current sub-chapter was changed after the card was chosen, or when
    // the card is in no list, as with handle 0.
    auto at = std::find(cards.begin(), cards.end(), static_cast<uint32_t>(m_curCard));
    if (at == cards.end()) {
        Log("Erreur ( CDataBase \\ %s ) : Erreur sous-chapitre suivant introuvable !", function);
        return -1;
    }
    size_t count = cards.size();
    // Adding count first keeps a step of -1 from going below zero: with three cards and the first
    // one current, (0 + 3 - 1) % 3 is 2, the last. The search succeeded, so count is at least 1
    // and the division is defined.
    size_t place = (static_cast<size_t>(at - cards.begin()) + count + static_cast<size_t>(step)) % count;
    return static_cast<int32_t>(cards[place]);
}

int32_t CDataBase::GetNextCardByHandle()
{
    return Neighbour("GetNextCardByHandle", 1);
}

int32_t CDataBase::GetPrevCardByHandle()
{
    return Neighbour("GetPrevCardByHandle", -1);
}

namespace {

// One entry of a link text, "@handle[name]" and a line end, always whole: the link text
// item bounds what it shows of a long name itself.
void AppendLink(std::string& text, uint32_t handle, const char* name)
{
    text += '@';
    // The handle is written signed, as callers know it: 4294967295 appears as -1.
    text += std::to_string(static_cast<int32_t>(handle));
    text += '[';
    text += name ? name : "";
    text += "]\r\n";
}

} // namespace

// The text grows in a local string and is swapped in at the end, so the caller's string holds its
// old content until the whole list is ready.
template <class Fill> bool CDataBase::BuildLinks(const char* function, std::string& text, Fill fill)
{
    try {
        std::string built;
        fill(built);
        text.swap(built);
        return true;
    } catch (const std::bad_alloc&) {
        text.clear();
        Log("Erreur ( CDataBase \\ %s ) : Erreur allocation liste texte !", function);
        return false;
    }
}

// The handles in `order` are all keys of subChapters, because AddSubChapter writes both, so at()
// finds each of them. A sub-chapter 7 named Temple becomes "@7[Temple]" and a line end.
bool CDataBase::AppendSubChapters(const CChapter& chapter, std::string& text)
{
    return BuildLinks("BuildSubChapterLinkText", text, [&](std::string& built) {
        for (uint32_t handle : chapter.order)
            AppendLink(built, handle, Text(chapter.subChapters.at(handle).name));
    });
}

bool CDataBase::BuildSubChapterLinkText(int32_t chapterIndex, std::string& text)
{
    if (chapterIndex < 0 || static_cast<size_t>(chapterIndex) >= m_order.size()) {
        Log("Erreur ( CDataBase \\ BuildSubChapterLinkText ) : Erreur chapitre introuvable !");
        return false;
    }
    return AppendSubChapters(m_chapters[m_order[static_cast<size_t>(chapterIndex)]], text);
}

bool CDataBase::BuildSubChapterLinkTextByHandle(int32_t chapter, std::string& text)
{
    auto it = m_chapters.find(static_cast<uint32_t>(chapter));
    if (it == m_chapters.end()) {
        Log("Erreur ( CDataBase \\ BuildSubChapterLinkTextByHandle ) : Le chapitre %d n'existe pas !",
            chapter);
        return false;
    }
    return AppendSubChapters(it->second, text);
}

bool CDataBase::BuildCardLinkText(int32_t chapter, int32_t subChapter, std::string& text)
{
    CSubChapter* sub = FindSubChapter("BuildCardLinkText", chapter, subChapter);
    if (!sub)
        return false;
    return BuildLinks("BuildCardLinkText", text, [&](std::string& built) {
        for (uint32_t handle : sub->cards) {
            // A listed handle without a card still gets its line, with an empty name, so the list
            // keeps one line per listed handle.
            auto card = m_cards.find(handle);
            AppendLink(built, handle, card == m_cards.end() ? "" : Text(card->second.title));
        }
    });
}

// Counts the order list, so a sub-chapter added twice counts twice, in step with the indices
// GetSubChapterHandle accepts.
int32_t CDataBase::GetSubChapterCount(int32_t chapterIndex) const
{
    if (chapterIndex < 0 || static_cast<size_t>(chapterIndex) >= m_order.size())
        return 0;
    auto it = m_chapters.find(m_order[static_cast<size_t>(chapterIndex)]);
    return it == m_chapters.end() ? 0 : static_cast<int32_t>(it->second.order.size());
}

// The cast also gives null when no base is installed, so callers need one test only.
CDataBase* CDataBase::FromCore()
{
    return dynamic_cast<CDataBase*>(CoreGetNeighbours().dataBase);
}
