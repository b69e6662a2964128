// The scripts' inventory, the dragged object, dialogue lines, the interfaces' commands and
// the localised texts. The inventory is the main interface's, a talk the interface whose
// talk it is (CCore::TalkOwner); the rest goes to the current interface.
#include "core/Core.h"
#include "core/Interface.h"
#include "core/Item.h"
#include "core/Neighbours.h"
#include "core/Scene.h"
#include "script/ScriptManager.h"
#include "scriptapi/ScriptFunction.h"

#include <string>
#include <strings.h>

namespace {

// The inventory functions use this one while the dragged item belongs to the current interface, so
// the two lookups cannot be swapped.
CInterface* MainInterface()
{
    CCore* core = CCore::Existing();
    return core ? core->GetMainInterface() : nullptr;
}

CInterface* CurrentInterface()
{
    CCore* core = CCore::Existing();
    return core ? core->GetCurInterface() : nullptr;
}

CItem* ScriptItem(const char* name)
{
    CCore* core = CCore::Existing();
    return core ? core->FindItem(name) : nullptr;
}

// An opaque colour of three bytes: 0xFFrrggbb.
uint32_t Colour(uint8_t r, uint8_t g, uint8_t b)
{
    // For example, 255, 128, 0 gives 0xFFFF8000.
    return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}

} // namespace

int CScriptFunction::SupInventoryItem(const char* item)
{
    CInterface* main = MainInterface();
    return main && main->RemoveItem(item) ? 0 : -1;
}

// Three answers: 1 held, 0 not held, -1 no main interface. Lua counts every number as true, so a
// script must compare with 1.
int CScriptFunction::IsItemInInventory(const char* item)
{
    CInterface* main = MainInterface();
    if (!main)
        return -1;
    return main->FindItem(item) ? 1 : 0;
}

int CScriptFunction::SetDraggedItem(const char* item)
{
    CInterface* current = CurrentInterface();
    if (!current)
        return -1;
    // A name that is not found gives null, which leaves nothing dragged, just as RemDraggedItem
    // does, and still returns 0.
    current->SetDraggedItem(ScriptItem(item));
    return 0;
}

// The name is ignored: whatever is being dragged is let go.
int CScriptFunction::RemDraggedItem(const char*)
{
    CInterface* current = CurrentInterface();
    if (!current)
        return -1;
    current->SetDraggedItem(nullptr);
    return 0;
}

int CScriptFunction::IsDraggedItem(const char* item)
{
    CInterface* current = CurrentInterface();
    if (!current)
        return -1;
    CItem* dragged = current->GetDraggedItem();
    // Names match regardless of case, and a null name is compared as an empty one.
    return dragged && strcasecmp(dragged->GetName().c_str(), item ? item : "") == 0 ? 1 : 0;
}

int CScriptFunction::HasDraggedItem()
{
    CInterface* current = CurrentInterface();
    if (!current)
        return -1;
    return current->GetDraggedItem() ? 1 : 0;
}

const char* CScriptFunction::GetDraggedItemName()
{
    CInterface* current = CurrentInterface();
    CItem* dragged = current ? current->GetDraggedItem() : nullptr;
    // The caller gets a pointer, not a copy, so it must be used while the item still exists.
    return dragged ? dragged->GetName().c_str() : nullptr;
}

void CScriptFunction::UndoDrag()
{
    if (CInterface* current = CurrentInterface())
        current->UndoDrag();
}

int CScriptFunction::PlayDialog(const char* speaker, int mode, int line, uint8_t r, uint8_t g, uint8_t b)
{
    CCore* core = CCore::Existing();
    return core && core->PlayDialog(speaker, mode, line, Colour(r, g, b)) ? 0 : -1;
}

int CScriptFunction::PlayMultipleChoiceDialog(const char* speaker, int count, int first, int second,
    int third, int fourth, uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2, uint8_t g2, uint8_t b2)
{
    CCore* core = CCore::Existing();
    // All four ids are passed on whatever the count says.
    const int32_t replies[4] = { first, second, third, fourth };
    return core && core->PlayMultipleChoiceDialog(speaker, count, replies, Colour(r1, g1, b1), Colour(r2, g2, b2))
        ? 0
        : -1;
}

int CScriptFunction::StopDialog()
{
    CCore* core = CCore::Existing();
    // The core stops the talk, but without a current interface the call is refused with -1.
    if (!core || !core->GetCurInterface())
        return -1;
    core->StopDialog();
    return 0;
}

const char* CScriptFunction::SendCommandInterface(const char* command, const char* argument)
{
    // CommandTarget chooses the receiver and may be handed null here, so its own result is tested
    // as well.
    CInterface* target = CInterface::CommandTarget(CurrentInterface());
    return target ? target->SendCommand(command, argument) : nullptr;
}

const char* CScriptFunction::GetString(int id)
{
    CCore* core = CCore::Existing();
    // No id is special here: -1 is looked up as 4294967295. Without a core the text is empty, not
    // null.
    return core ? core->GetStringManager().GetString(static_cast<uint32_t>(id)) : "";
}
