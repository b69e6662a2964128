// What the in-game interface's inventory slots hold: the items' names in slot
// order, "-" for an empty slot.
#pragma once

#include "core/Item.h"
#include "game/interface/MainInterface.h"
#include "ui/Widget.h"

#include <string>

namespace kit {

inline std::string InventorySlots(CMainInterface& main)
{
    std::string out;
    for (int32_t i = 0; i < CMainInterface::kSlots; ++i) {
        CItem* item = main.GetInventorySlot(i)->GetItem();
        out += (i ? " " : "") + (item ? item->GetName() : std::string("-"));
    }
    return out;
}

} // namespace kit
