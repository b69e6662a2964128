/*
 * Loads the views of a scene in two stages: Loader parses one body record into a heap-allocated
 * description, and Creater builds an item that points at that same description. RegisterLoader
 * hands both to CItem together with Free, which deletes the description. Items only borrow it, so
 * Free must come after their last use of it.
 */
#include "ui/ViewItem.h"

#include "core/Core.h"
#include "core/LevelFile.h"
#include "log/Log.h"

#include <cstring>
#include <new>

CViewItem::CViewItem()
    : CItem(ITEM_KIND_VIEW)
{
}

CViewItem::~CViewItem()
{
    m_description = nullptr;
}

bool CViewItem::Create(const char* name, SViewDescription* description)
{
    if (!CItem::Init(name, 0.0f, 0.0f, 0.0f, 0.0f))
        return false;
    m_description = description;
    return true;
}

bool CViewItem::RegisterLoader()
{
    return CItem::AddLoader("CViewItem", Loader, Creater, Free, 48);
}

bool CViewItem::Loader(int fileHandle, void** description)
{
    auto* desc = new (std::nothrow) SViewDescription;
    if (!desc) {
        Log("Erreur( CViewItem \\ Loader ) : Erreur allocation description !\n");
        return false;
    }
    CLevelFile body(GetCore()->GetFileManager(), fileHandle);
    uint32_t length = 0;
    // A failed read is not reported here: `read` stays false, skips the steps below and reaches
    // the common error exit.
    bool read = body.U32(length);
    // The name and the 32 bytes after it must lie in the file, the name in the scratch buffer.
    if (read && (length >= ITEM_SCRATCH_SIZE || uint64_t(length) + 32 > body.Left())) {
        Log("Erreur( CViewItem \\ Loader ) : Erreur longueur du nom de vue invalide (%u) !\n", length);
        delete desc;
        return false;
    }
    if (read && length > 0) {
        desc->name.resize(length);
        // All N bytes are consumed even when a zero cuts the name short: for N = 6 and "cam", 0,
        // "xx", the name becomes "cam" and the floats still start after the sixth byte.
        read = GetCore()->GetFileManager().Read(fileHandle, desc->name.data(), length) == length;
        // The name ends at its first zero, as a terminated string would.
        desc->name.resize(strnlen(desc->name.c_str(), length));
    }
    // The list follows the record's field order; after one failure the && stops further reads.
    for (float* value : { &desc->orientation.x, &desc->orientation.y, &desc->orientation.z, &desc->orientation.w,
             &desc->position.x, &desc->position.y, &desc->position.z, &desc->fieldOfView })
        read = read && body.F32(*value);
    if (!read) {
        Log("Erreur( CViewItem \\ Loader ) : Erreur lecture description de vue !\n");
        delete desc;
        return false;
    }
    *description = desc;
    return true;
}

CItem* CViewItem::Creater(void* description, CScriptObject*)
{
    auto* desc = static_cast<SViewDescription*>(description);
    if (!desc)
        return nullptr;
    auto* item = new (std::nothrow) CViewItem;
    if (!item)
        return nullptr;
    // On failure only the item is deleted; the description is left for Free.
    if (!item->Create(desc->name.c_str(), desc)) {
        delete item;
        return nullptr;
    }
    return item;
}

void CViewItem::Free(void* description, CScriptObject*)
{
    delete static_cast<SViewDescription*>(description);
}
