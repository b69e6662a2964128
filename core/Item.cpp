/*
 * Keeps the table of item classes, the map of living items with their states, and the chain of
 * references hanging from each item. ReadRecord looks up a level record's class in the table and
 * lets its loader turn the body into a description, which Destroyer later frees through the same
 * table. Items enter the map in their constructor and leave it in their destructor, which also
 * clears the references to them. Classes must be added before the first record is read, since an
 * empty table counts as a broken read.
 */
#include "core/Item.h"

#include "core/Core.h"
#include "core/LevelFile.h"
#include "log/Log.h"
#include "script/ScriptObjects.h"

#include <vector>

namespace {

// A static inside the function is built at the first call, so classes can be added during static
// initialisation whatever the order of the source files.
std::map<std::string, ITEMLOADER>& Loaders()
{
    static std::map<std::string, ITEMLOADER> loaders;
    return loaders;
}

struct Registry {
    std::map<CItem*, SObjectEntry> entries;
    uint32_t generation = 0;
};

Registry& Objects()
{
    static Registry registry;
    return registry;
}

// Indexed directly by the ITEM_KIND values, so a new kind needs its name at the same place here,
// before ITEM_KIND_ANY.
const char* const kKindNames[] = { "Button", "Flare", "JPEG", "Keyboard Receiver", "Link Text", "List Box",
    "Save", "Scroll", "Slider", "Sprite", "Spw", "Text", "TGA", "Vertical Slider", "Video", "View", "Warp",
    "Zone" };

const char* const kStateNames[] = { "Created", "Destroyed", "PreRefreshed", "Refreshed", "Deleted", "Instable" };

// The value given as any works as a wildcard: wanted ITEM_KIND_ANY accepts every kind, while
// wanted ITEM_KIND_TEXT accepts texts alone.
bool Matches(uint32_t value, uint32_t wanted, uint32_t any)
{
    return wanted == any || value == wanted;
}

} // namespace

CItem::CItem(uint32_t kind)
    : m_kind(kind)
{
    // The name is still empty at this point, so the entry starts without one; SetState copies it
    // in when the item is marked destroyed.
    CObjectRegistry::Register(this);
}

CItem::~CItem()
{
    // Every holder that is not the owner lets go.
    while (m_references)
        m_references->Reset(nullptr);
    // The derived part is already gone, so the base version is the one to run; a class with more
    // to free does it in its own destructor.
    CItem::Destroy();
    CObjectRegistry::Unregister(this);
    ScriptObjects::Forget(this);
}

// Each item heads a doubly linked chain of its references, which lets one leave without a search.
// The item's destructor relies on this: resetting the head moves m_references on until it is null.
void CItemRef::Reset(CItem* item)
{
    if (item == m_item)
        return;
    // The first reference has no previous, so the item's head pointer moves instead. In a chain
    // r1, r2, r3, resetting r2 joins r1 to r3; resetting r1 makes r2 the head.
    if (m_item) {
        (m_previous ? m_previous->m_next : m_item->m_references) = m_next;
        if (m_next)
            m_next->m_previous = m_previous;
        m_previous = m_next = nullptr;
    }
    m_item = item;
    // The newcomer goes in at the head, so its own m_previous rightly stays null.
    if (item) {
        m_next = item->m_references;
        if (m_next)
            m_next->m_previous = this;
        item->m_references = this;
    }
}

bool CItem::Init(const char* name, float x, float y, float width, float height)
{
    m_name = name ? name : "";
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    ComputeRectangle();
    CCore* core = CCore::Existing();
    // With no core the target is null until SetTarget gives one.
    m_target = core ? core->GetBackBuffer() : nullptr;
    return true;
}

void CItem::Destroy()
{
    m_lastUpdate = -1;
    m_elapsed = 0;
    m_width = m_height = m_x = m_y = 0.0f;
}

void CItem::Update(uint32_t time)
{
    // -1 stands for no earlier update. The unsigned subtraction survives the clock's wrap: from
    // 0xFFFFFFF0 to 0x10 gives 32.
    m_elapsed = m_lastUpdate == -1 ? 0 : int32_t(time - uint32_t(m_lastUpdate));
    m_lastUpdate = int32_t(time);
}

// Tests the stored edges, not the place and size. A negative width or height puts the edges in
// reverse order, and then no point hits.
bool CItem::HitTest(float x, float y)
{
    return m_visible && m_active && m_left <= x && x <= m_right && m_top <= y && y <= m_bottom;
}

void CItem::SetPosition(float x, float y)
{
    m_x = x;
    m_y = y;
    ComputeRectangle();
}

void CItem::SetSize(float width, float height)
{
    m_width = width;
    m_height = height;
    ComputeRectangle();
}

void CItem::ComputeRectangle()
{
    m_left = m_x;
    m_right = m_x + m_width;
    m_top = m_y;
    m_bottom = m_y + m_height;
}

void CItem::NotifyScript(const char* action, uintptr_t first, uint32_t second)
{
    CCore* core = CCore::Existing();
    if (!m_notify || !core)
        return;
    core->GetScriptManager()->PostActionNotify(m_scriptHandle, m_name.c_str(), action, first, second);
}

bool CItem::AddLoader(
    const char* className, LoaderFn loader, CreaterFn creater, DestroyerFn destroyer, uint32_t descriptionSize)
{
    if (!className)
        return false;
    ITEMLOADER entry;
    entry.loader = loader;
    entry.creater = creater;
    entry.destroyer = destroyer;
    entry.descriptionSize = descriptionSize;
    // emplace leaves an existing entry alone, so the first class registered under a name stays.
    if (!Loaders().emplace(className, entry).second) {
        Log("Erreur( CItem \\ AddLoader ) : Erreur loader item %s existant !\n", className);
        return false;
    }
    return true;
}

bool CItem::HasLoader(const char* className)
{
    return className && Loaders().count(className) != 0;
}

// Dropped and Broken both become false here; a caller that wants to carry on after a skipped
// record needs ReadRecord.
bool CItem::Create(int fileHandle, ITEM* record)
{
    return ReadRecord(fileHandle, record) == ReadResult::Read;
}

CItem::ReadResult CItem::ReadRecord(int fileHandle, ITEM* record)
{
    if (Loaders().empty()) {
        Log("Erreur( CItem \\ Create ) : Aucun loader de disponible !\n");
        return ReadResult::Broken;
    }
    CFileManager& files = GetCore()->GetFileManager();
    CLevelFile file(files, fileHandle);
    // The body size is checked against what is left of the file, so the skips below stay inside
    // it: a size of 50 with 40 bytes left is Broken.
    if (!file.String(record->name) || !file.String(record->className) || !file.U32(record->bodySize)
        || record->bodySize > file.Left()) {
        Log("Erreur( CItem \\ Create ) : Enregistrement d'item invalide (longueur ou taille hors du fichier) !\n");
        return ReadResult::Broken;
    }
    // Marks the start of the body, before a loader moves the file position.
    long position = files.Tell(fileHandle);
    auto found = Loaders().find(record->className);
    if (found == Loaders().end()) {
        Log("Erreur( CItem \\ Create ) : Erreur loader item %s introuvable !", record->className.c_str());
        // Nothing of the body has been read yet, so a relative skip lands on the next record.
        if (!files.Seek(fileHandle, long(record->bodySize), SEEK_CUR))
            return ReadResult::Broken;
        return ReadResult::Dropped;
    }
    // Set before the loader runs, so a dropped record may carry a creater too: go by the result,
    // not by this field.
    record->creater = found->second.creater;
    if (!found->second.loader || !found->second.loader(fileHandle, &record->description)) {
        // The class may have stopped anywhere in its body: the next record starts after it.
        if (!files.Seek(fileHandle, position + long(record->bodySize), SEEK_SET))
            return ReadResult::Broken;
        return ReadResult::Dropped;
    }
    // No seek follows a success, so a loader that returns true must have read its body exactly to
    // the end.
    return ReadResult::Read;
}

void CItem::Destroyer(const char* className, void* description, CScriptObject* owner)
{
    auto found = Loaders().find(className ? className : "");
    if (found == Loaders().end()) {
        Log("Erreur( CItem \\ Destroyer ) : Erreur loader item %s introuvable !", className ? className : "");
        return;
    }
    if (!found->second.destroyer) {
        Log("Erreur( CItem \\ Destroyer ) : Erreur pointeur destroyer item %s invalide !", className);
        return;
    }
    found->second.destroyer(description, owner);
}

const char* CItem::KindName(uint32_t kind)
{
    return kind < ITEM_KIND_ANY ? kKindNames[kind] : "Unknown kind";
}

void CItem::ResetLoaders()
{
    Loaders().clear();
}

void CObjectRegistry::Register(CItem* item)
{
    if (!item)
        return;
    SObjectEntry entry;
    entry.name = item->GetName();
    entry.kind = item->GetKind();
    entry.generation = Objects().generation;
    Objects().entries.emplace(item, entry);
}

void CObjectRegistry::Unregister(CItem* item)
{
    Objects().entries.erase(item);
}

// Looks the address up before touching the item, so an unregistered pointer gives false without
// being dereferenced. Setting the same state again still marks the entry changed and overwrites
// previousState.
bool CObjectRegistry::SetState(CItem* item, uint32_t state)
{
    auto found = Objects().entries.find(item);
    if (found == Objects().entries.end())
        return false;
    SObjectEntry& entry = found->second;
    entry.previousState = entry.state;
    entry.state = state;
    entry.changed = true;
    if (state == OBJECT_DESTROYED)
        entry.name = item->GetName();
    return true;
}

// The list receives pointers into the map. They survive other items coming and going, but die with
// their own item's entry or at Reset. Entries already in the list count in the result.
template <typename Test> static size_t Collect(CObjectRegistry::List& list, Test test)
{
    for (const auto& pair : Objects().entries)
        if (test(pair.second))
            list.push_back(&pair);
    return list.size();
}

size_t CObjectRegistry::Find(List& list, uint32_t state, uint32_t kind)
{
    return Collect(list, [&](const SObjectEntry& e) {
        return Matches(e.state, state, OBJECT_ANY_STATE) && Matches(e.kind, kind, ITEM_KIND_ANY);
    });
}

size_t CObjectRegistry::FindChanged(List& list, uint32_t kind)
{
    return Collect(list, [&](const SObjectEntry& e) { return e.changed && Matches(e.kind, kind, ITEM_KIND_ANY); });
}

size_t CObjectRegistry::FindUnchanged(List& list, uint32_t kind)
{
    return Collect(
        list, [&](const SObjectEntry& e) { return !e.changed && Matches(e.kind, kind, ITEM_KIND_ANY); });
}

// The generation is the one current when the item was registered, bound included: asking for 3
// finds items made in 3, 4 and later.
size_t CObjectRegistry::FindSince(List& list, uint32_t generation, uint32_t kind)
{
    return Collect(list,
        [&](const SObjectEntry& e) { return e.generation >= generation && Matches(e.kind, kind, ITEM_KIND_ANY); });
}

// Clearing the marks makes FindChanged report only changes made after this call; the states
// themselves stay.
void CObjectRegistry::NextGeneration()
{
    ++Objects().generation;
    for (auto& pair : Objects().entries)
        pair.second.changed = false;
}

void CObjectRegistry::ClearChanged(uint32_t state, uint32_t kind)
{
    for (auto& pair : Objects().entries)
        if (Matches(pair.second.state, state, OBJECT_ANY_STATE) && Matches(pair.second.kind, kind, ITEM_KIND_ANY))
            pair.second.changed = false;
}

const char* CObjectRegistry::StateName(uint32_t state)
{
    // 6 is the number of names; OBJECT_ANY_STATE, at 7, falls outside.
    return state < 6 ? kStateNames[state] : "Unknown state";
}

uint32_t CObjectRegistry::GetGeneration()
{
    return Objects().generation;
}

const SObjectEntry* CObjectRegistry::Entry(CItem* item)
{
    auto found = Objects().entries.find(item);
    return found == Objects().entries.end() ? nullptr : &found->second;
}

size_t CObjectRegistry::Count()
{
    return Objects().entries.size();
}

// Items still alive lose their entries, so SetState then answers false for them.
void CObjectRegistry::Reset()
{
    Objects().entries.clear();
    Objects().generation = 0;
}
