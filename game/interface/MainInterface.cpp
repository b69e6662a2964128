#include "game/interface/MainInterface.h"

#include "core/Item.h"

#include <strings.h>

namespace {

const char* const kSpellNames[CMainInterface::kSpells] = { "Oeil", "Vase", "Mouchoir", "Cobra", "Oriflamme",
    "Abeille", "Filet", "Pluie" };

} // namespace

CMainInterface::CMainInterface()
    : CInterface(800, 600)
{
}

const char* CMainInterface::GetSpellName(int32_t index)
{
    return index >= 0 && index < kSpells ? kSpellNames[index] : nullptr;
}

int32_t CMainInterface::FindSpell(const char* name)
{
    if (!name)
        return -1;
    for (int32_t i = 0; i < kSpells; ++i)
        if (strcasecmp(kSpellNames[i], name) == 0)
            return i;
    return -1;
}

bool CMainInterface::IsSpellObject(const CItem* item)
{
    return item && FindSpell(item->GetName().c_str()) >= 0;
}
