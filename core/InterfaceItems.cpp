// The interface's named items, its pending action and its dialogue lines.
#include "core/Core.h"
#include "core/Interface.h"
#include "core/Item.h"
#include "core/Neighbours.h"
#include "log/Log.h"

#include <string>

namespace {

// The enumeration's position, one for every interface.
size_t g_enumPosition = 0;

} // namespace

// The position is shared, so resetting it through one interface also restarts an enumeration under
// way on another.
void CInterface::ResetEnumeration()
{
    g_enumPosition = 0;
}

// Drops the references whose item has been deleted, which CItemRef turns to null, so loops over
// the result can dereference every entry. The erasing can shift indexes and invalidate iterators
// into m_items: call it before taking either.
const std::vector<CItemRef>& CInterface::Items()
{
    std::erase_if(m_items, [](const CItemRef& item) { return !item; });
    return m_items;
}

void CInterface::Release()
{
    if (CCoreWidgets* widgets = CoreGetNeighbours().widgets)
        widgets->ReleaseItems(m_root);
    for (CItem* item : Items())
        item->Release();
}

void CInterface::Refresh()
{
    if (CCoreWidgets* widgets = CoreGetNeighbours().widgets)
        widgets->RefreshItems(m_root);
    for (CItem* item : Items())
        item->Refresh();
    if (m_pendingArmed)
        SetPendingAction(m_pendingFirst, m_pendingSecond);
}

bool CInterface::AddItemByName(const char* name)
{
    return AddItem(GetCore()->FindItem(name));
}

bool CInterface::AddItem(CItem* item)
{
    // Null is tested first because the name is read next. Items() purges before counting, so
    // deleted items take up no room: with m_maxItems at 2 and one of two listed items deleted, a
    // new one still fits.
    if (!item || FindItem(item->GetName().c_str()) || Items().size() >= m_maxItems)
        return false;
    m_items.push_back(item);
    return true;
}

bool CInterface::RemoveItem(const char* name)
{
    // Purged up front, since the loop dereferences each entry without testing it.
    Items();
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
        if (name && (*it)->GetName() == name) {
            // The erase invalidates the iterator, hence the immediate return. Only the reference
            // goes; the item itself is not deleted.
            m_items.erase(it);
            return true;
        }
    return false;
}

CItem* CInterface::FindItem(const char* name)
{
    if (!name)
        return nullptr;
    for (CItem* item : Items())
        if (item->GetName() == name)
            return item;
    return nullptr;
}

// Pass true for the first name, then false until null comes back. With two items, the calls true,
// false, false give the first name, the second, then null. The pointer is into the item's own
// string, so copy it if the item may be renamed or deleted.
const char* CInterface::EnumItemNames(bool restart)
{
    if (restart)
        g_enumPosition = 0;
    // Items() has purged the list here, which lets the next line index m_items directly.
    if (g_enumPosition >= Items().size())
        return nullptr;
    return m_items[g_enumPosition++]->GetName().c_str();
}

// Compares addresses, not names; null is never found.
bool CInterface::HasItem(CItem* item)
{
    for (CItem* listed : Items())
        if (item && listed == item)
            return true;
    return false;
}

bool CInterface::SetPendingAction(int32_t first, int32_t second)
{
    m_pendingFirst = first;
    m_pendingSecond = second;
    m_pendingArmed = true;
    return true;
}

bool CInterface::UpdatePendingAction(uint32_t)
{
    return true;
}

bool CInterface::DrawPendingAction()
{
    return true;
}

bool CInterface::ClearPendingAction()
{
    m_pendingArmed = false;
    return true;
}

bool CInterface::PlayDialog(const char*, int32_t, uint32_t lineId, uint32_t*, CCoreSoundManager* sounds)
{
    // The flag and the cursor change before anything can fail, so after a false return StopDialog
    // is still what puts both back.
    m_dialogPlaying = true;
    CCore* core = GetCore();
    core->ShowCursor(false);
    std::string text;
    std::string file;
    if (!core->GetStringManager().GetStringAndSound(lineId, text, file)) {
        Log("Error ( CInterface \\ PlayDialog ) : Invalide handle (%d) !", int(lineId));
        return false;
    }
    if (!sounds) {
        Log("Erreur ( CInterface \\ PlayDialog ) : Erreur soundmanager de %d invalide !", int(lineId));
        return false;
    }
    m_dialogSoundName = std::to_string(lineId);
    if (file == "Fichtest")
        file = "wav\\Fichtest.wav";
    if (!sounds->CreateSound(m_dialogSoundName.c_str(), file.c_str(), 1, 1, 1)) {
        Log("Erreur ( CInterface \\ PlayDialog ) : Erreur cr\xE9"
            "ation son %s pour r\xE9plique %d !",
            file.c_str(), int(lineId));
        return false;
    }
    if (!sounds->PlaySound(m_dialogSoundName.c_str(), 1)) {
        Log("Erreur ( CInterface \\ PlayDialog ) : Erreur lecture son %s pour r\xE9plique %d  !",
            file.c_str(), int(lineId));
        return false;
    }
    return true;
}

bool CInterface::PlayMultipleChoiceDialog(
    const char*, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t*, uint32_t*)
{
    // While the player chooses, the panorama's zones and sprites leave the mouse alone.
    if (CCorePanorama* panorama = CoreGetNeighbours().panorama)
        panorama->EnableSpritesAndZones(false);
    GetCore()->ShowCursor(true);
    return true;
}

// Ends both kinds of dialogue: it lowers the flag PlayDialog raised and gives back the zones and
// sprites PlayMultipleChoiceDialog turned off.
void CInterface::StopDialog()
{
    m_dialogPlaying = false;
    if (CCorePanorama* panorama = CoreGetNeighbours().panorama)
        panorama->EnableSpritesAndZones(true);
    GetCore()->ShowCursor(true);
}
