#include "ui/ViewItem.h"

#include "core/Item.h"
#include "platform/Log.h"

namespace {

bool Loader(int, void**)
{
    Log("Erreur( CViewItem \\ Loader ) : classe non disponible !\n");
    return false;
}

CItem* Creater(void*, CScriptObject*)
{
    return nullptr;
}

void Destroyer(void*, CScriptObject*) { }

} // namespace

bool CViewItem::InitLoader()
{
    return CItem::AddLoader("CViewItem", Loader, Creater, Destroyer, 48);
}
