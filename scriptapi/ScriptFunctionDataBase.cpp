// The scripts' documentation base (filled by a script, browsed through link texts), the
// documentation screen's pending action, and printing.
#include "core/Core.h"
#include "core/Interface.h"
#include "core/Neighbours.h"
#include "game/DataBase.h"
#include "game/PrintManager.h"
#include "scriptapi/ScriptFunction.h"

#include <cstring>
#include <string>

namespace {

// Looks the database up afresh for each call. The cast gives null both when none is set and when
// the object is of another class, so every caller tests the result before using it.
CDataBase* DataBase()
{
    return dynamic_cast<CDataBase*>(CoreGetNeighbours().dataBase);
}

// Null without a core, without a print manager or with one of another class; the printing
// functions turn that into -1.
CPrintManager* Printer()
{
    CCore* core = CCore::Existing();
    return core ? dynamic_cast<CPrintManager*>(core->GetPrintManager()) : nullptr;
}

// The string-table text of an id. Without a core it is an empty string rather than null.
const char* Text(int32_t id)
{
    CCore* core = CCore::Existing();
    return core ? core->GetStringManager().GetString(static_cast<uint32_t>(id)) : "";
}

// The raw functions read their arguments from the top of the stack: the last one given is
// the last one read. Fewer than `count` arguments: the single result -1.
bool RawArguments(lua_State* L, int count, int32_t* values)
{
    // With three arguments on the stack and a count of 2, slots 2 and 3 are read and slot 1 is
    // ignored. On failure the -1 is already pushed, so the caller must only return 1, the number
    // of results, and push nothing more.
    int top = lua_gettop(L);
    if (top < count) {
        lua_pushnumber(L, -1);
        return false;
    }
    for (int i = 0; i < count; ++i)
        values[i] = ScriptWhole(lua_tonumber(L, top - count + 1 + i));
    return true;
}

// Returns the number of results, not the failure code: the script receives the -1 pushed here.
int RawFailure(lua_State* L)
{
    lua_pushnumber(L, -1);
    return 1;
}

// The documentation screen's places, as the scripts name them (with regard to case).
constexpr const char* kDocModes[] = { "INDEX", "CHAPTER", "SUBCHAPTER", "CARD" };

// The printer's resolution settings by the scripts' quality 0 to 3.
constexpr int32_t kQualities[]
    = { PRINT_QUALITY_HIGH, PRINT_QUALITY_MEDIUM, PRINT_QUALITY_LOW, PRINT_QUALITY_DRAFT };

} // namespace

// ---- the database ----

int CScriptFunction::CreateDatabase(const char* scriptFile)
{
    CDataBase* base = DataBase();
    return base && base->Create(scriptFile) ? 0 : -1;
}

int CScriptFunction::DestroyDatabase()
{
    if (CDataBase* base = DataBase())
        base->Destroy();
    return 0;
}

int CScriptFunction::AddChapter(int chapter, int name)
{
    CDataBase* base = DataBase();
    return base && base->AddChapter(chapter, name) ? 0 : -1;
}

int CScriptFunction::AddSubChapter(int chapter, int subChapter, int name)
{
    CDataBase* base = DataBase();
    return base && base->AddSubChapter(chapter, subChapter, name) ? 0 : -1;
}

int CScriptFunction::AddCard(int chapter, int subChapter, int handle, int title, int text,
    const char* picture, int legend, int copyright)
{
    CDataBase* base = DataBase();
    if (!base)
        return -1;
    // The card lives only for this call, so the base must not keep its address. A null picture
    // becomes an empty string because a std::string cannot be assigned from null.
    CCard card;
    card.chapter = chapter;
    card.subChapter = subChapter;
    card.title = title;
    card.text = text;
    card.legend = legend;
    card.copyright = copyright;
    card.picture = picture ? picture : "";
    return base->AddCard(handle, &card) ? 0 : -1;
}

int CScriptFunction::SetCard(int handle)
{
    CDataBase* base = DataBase();
    return base && base->SetCurCardByHandle(handle) ? 0 : -1;
}

uint32_t CScriptFunction::GetNextCard()
{
    CDataBase* base = DataBase();
    // The unsigned result carries -1 as 4294967295, which is what a script gets without a
    // database.
    return static_cast<uint32_t>(base ? base->GetNextCardByHandle() : -1);
}

uint32_t CScriptFunction::GetPrevCard()
{
    CDataBase* base = DataBase();
    return static_cast<uint32_t>(base ? base->GetPrevCardByHandle() : -1);
}

// Selects a chapter by index. Success gives three results: the value from SetCurChapterByIndex,
// the subchapters' link text and the current subchapter's handle. Failure gives the single result
// -1.
int CScriptFunction::SetCurChapter(lua_State* L)
{
    int32_t index;
    CDataBase* base = DataBase();
    if (!RawArguments(L, 1, &index))
        return 1;
    int32_t chapter = base ? base->SetCurChapterByIndex(index) : -1;
    std::string links;
    // Without a database the chapter is -1, so the || stops before base is used. The chapter has
    // already been selected when the link text is built, and a failure there does not undo that.
    if (chapter == -1 || !base->BuildSubChapterLinkText(index, links))
        return RawFailure(L);
    lua_pushnumber(L, chapter);
    lua_pushstring(L, links.c_str());
    lua_pushnumber(L, base->GetCurSubChapterHandle());
    return 3;
}

// Selects a subchapter by two handles. Unlike SetCurChapter, it does not fail when the link text
// cannot be built: the script then gets 0 and nil, so a nil second result still means that the
// selection was made.
int CScriptFunction::SetCurSubChapter(lua_State* L)
{
    int32_t handles[2];
    CDataBase* base = DataBase();
    if (!RawArguments(L, 2, handles))
        return 1;
    if (!base || !base->SetCurSubChapterByHandle(handles[0], handles[1]))
        return RawFailure(L);
    std::string links;
    lua_pushnumber(L, 0);
    if (base->BuildCardLinkText(handles[0], handles[1], links))
        lua_pushstring(L, links.c_str());
    else
        lua_pushnil(L);
    return 2;
}

int CScriptFunction::GetCard(lua_State* L)
{
    int32_t handle;
    CDataBase* base = DataBase();
    if (!RawArguments(L, 1, &handle))
        return 1;
    const CCard* card = base ? base->GetCardByHandle(handle) : nullptr;
    if (!card)
        return RawFailure(L);
    lua_pushnumber(L, 0);
    lua_pushstring(L, Text(card->text));
    lua_pushstring(L, Text(card->title));
    lua_pushstring(L, card->picture.c_str());
    lua_pushstring(L, Text(card->legend));
    lua_pushstring(L, Text(card->copyright));
    return 6;
}

// ---- the documentation screen ----

int CScriptFunction::ShowBaseDoc(const char* mode, int handle)
{
    CCore* core = CCore::Existing();
    CInterface* current = core ? core->GetCurInterface() : nullptr;
    if (!current || !mode)
        return -1;
    // The position in kDocModes is the action's kind, so "CARD" is passed on as 3. The bound 4
    // must match the table's length; an unlisted name ends in -1.
    for (int32_t kind = 0; kind < 4; ++kind)
        if (std::strcmp(mode, kDocModes[kind]) == 0)
            return current->SetPendingAction(kind, handle) ? 0 : -1;
    return -1;
}

int CScriptFunction::CloseBaseDoc()
{
    CCore* core = CCore::Existing();
    CInterface* current = core ? core->GetCurInterface() : nullptr;
    return current && current->ClearPendingAction() ? 0 : -1;
}

// ---- printing ----

int CScriptFunction::CreatePrintManager()
{
    CCore* core = CCore::Existing();
    return core && core->BuildPrintManager() ? 0 : -1;
}

int CScriptFunction::DestroyPrintManager()
{
    if (CCore* core = CCore::Existing())
        core->DestroyPrintManager();
    return 0;
}

int CScriptFunction::PrintCard(int handle, int part)
{
    CPrintManager* printer = Printer();
    CDataBase* base = DataBase();
    // A missing printer or database also leaves the card null, so the one test below covers all
    // three.
    const CCard* card = printer && base ? base->GetCardByHandle(handle) : nullptr;
    if (!card)
        return -1;
    // Part 0 is the text page, part 1 the picture page, any other both.
    const bool text = part != 1;
    const bool picture = part != 0;
    const char* chapterName = text ? base->GetChapterName(card->chapter) : nullptr;
    const char* subChapterName = text ? base->GetSubChapterName(card->chapter, card->subChapter) : nullptr;
    bool printed = printer->PrintCard(chapterName, subChapterName, text ? Text(card->title) : nullptr,
        text ? Text(card->text) : nullptr, picture ? Text(card->legend) : nullptr,
        picture ? Text(card->copyright) : nullptr, picture ? card->picture.c_str() : nullptr);
    return printed ? 0 : -1;
}

int CScriptFunction::PrintChapter(int chapter, int pictures)
{
    CPrintManager* printer = Printer();
    return printer && printer->PrintChapter(chapter, pictures != 0) ? 0 : -1;
}

int CScriptFunction::PrintDatabase(int pictures)
{
    CPrintManager* printer = Printer();
    return printer && printer->PrintDatabase(pictures != 0) ? 0 : -1;
}

int CScriptFunction::PrintScreenshot()
{
    CPrintManager* printer = Printer();
    return printer && printer->PrintScreenshot() ? 0 : -1;
}

int CScriptFunction::SetGreyscale(int grey)
{
    CPrintManager* printer = Printer();
    if (!printer)
        return -1;
    // The setting is stored in the print manager itself, so a manager must exist first, and the
    // setting goes when that manager does.
    printer->m_grey = grey != 0 ? 1 : 0;
    return 0;
}

int CScriptFunction::GetGreyscale()
{
    CPrintManager* printer = Printer();
    return printer ? printer->m_grey : -1;
}

int CScriptFunction::SetQuality(int quality)
{
    CPrintManager* printer = Printer();
    if (!printer)
        return -1;
    // Quality 3 needs no lookup because its table entry is the draft setting, which any value
    // outside 0 to 2 also gets: 1 gives medium, 7 gives draft.
    printer->m_quality = quality >= 0 && quality < 3 ? kQualities[quality] : PRINT_QUALITY_DRAFT;
    return 0;
}

int CScriptFunction::GetQuality()
{
    CPrintManager* printer = Printer();
    if (!printer)
        return -1;
    // Reverses SetQuality's lookup. A stored setting that is not in the table is reported as 0,
    // the same answer as for high quality.
    for (int value = 0; value < 4; ++value)
        if (printer->m_quality == kQualities[value])
            return value;
    return 0;
}
