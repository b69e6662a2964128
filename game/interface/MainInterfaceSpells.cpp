// The in-game interface's spells: their states with and without display, the
// mouse on the spell bar's slots, and the handkerchief's transfer status.
#include "core/Core.h"
#include "core/Item.h"
#include "core/Neighbours.h"
#include "game/interface/InterfaceWidgets.h"
#include "game/interface/MainInterface.h"
#include "log/Log.h"
#include "ui/SprItem.h"
#include "ui/Widget.h"

#include <cstdio>
#include <strings.h>

namespace {

constexpr const char* kTakeCursor = "spr\\c_take.spr";
constexpr const char* kGainedSound = "IObjet";

} // namespace

// Turns a slot's name into an index from 0, or -1 for a null or badly named slot. The second
// argument only names the caller in the log.
int32_t CMainInterface::SpellOfSlot(const CWidget* slot, const char* where) const
{
    if (!slot)
        return -1;
    int number = 0;
    char rest = 0;
    const char* name = slot->GetName().c_str();
    // The extra %c catches anything after the number: "Spl3" yields one value and gives index 2,
    // while "Spl3b" yields two and is refused.
    if (sscanf(name, "Spl%d%c", &number, &rest) != 1 || number < 1 || number > kSpells) {
        Log("Erreur( CMainInterface \\ %s ) : Emplacement de sort invalide (%s) !\n", where, name);
        return -1;
    }
    return number - 1;
}

// A number out of range is logged and gives 0; a spell without a widget also gives 0, but
// silently.
uint8_t CMainInterface::GetSpellState(int32_t index) const
{
    if (index < 0 || index >= kSpells) {
        Log("Erreur( CMainInterface \\ GetSpellState ) : Numero de sort invalide (%d) !\n", int(index));
        return 0;
    }
    const CSpellWidget* spell = m_tree.spells[size_t(index)];
    return spell ? spell->IsAvailable() : 0;
}

// The quiet way to set a state, without sound or corner display. False means an unknown name; a
// known spell that has no widget still gives true.
bool CMainInterface::SetSpellState(const char* name, bool state)
{
    const int32_t i = FindSpell(name);
    if (i < 0)
        return false;
    CSpellWidget* spell = m_tree.spells[size_t(i)];
    if (!spell)
        return true;
    spell->SetAvailable(state);
    spell->SetDraggable(state, spell->GivesItemAway());
    CSprItem* main = m_spellSprites[size_t(i)][SPELL_MAIN];
    spell->SetCaptionKey(state && main ? main->GetLocationText() : -1);
    return true;
}

// The same change as SetSpellState, but a spell gained is also announced to the player.
bool CMainInterface::SetSpellActive(const char* name, bool state)
{
    const int32_t i = FindSpell(name);
    if (i < 0)
        return false;
    CSpellWidget* spell = m_tree.spells[size_t(i)];
    // A spell already in the wanted state stops here, so repeating the call does not replay the
    // sound or the display.
    if (!spell || (spell->IsAvailable() != 0) == state)
        return true;
    spell->SetAvailable(state);
    spell->SetDraggable(state, spell->GivesItemAway());
    if (!state) {
        spell->SetCaptionKey(-1);
        return true;
    }
    // A spell gained: shown in the corner for four seconds, with its sound.
    CItem* attached = spell->GetItem() ? spell->GetItem() : m_spellSprites[size_t(i)][SPELL_MAIN];
    spell->SetCaptionKey(attached ? attached->GetLocationText() : -1);
    // The hand is emptied before the corner is filled, because SetDraggedItem clears the corner
    // when it is given null.
    UndoDrag();
    if (m_tree.infoZone)
        m_tree.infoZone->ShowItem(m_spellSprites[size_t(i)][SPELL_M], false);
    CCore* core = CCore::Existing();
    if (CCoreSoundManager* sounds = core ? core->GetSoundManager() : nullptr)
        sounds->PlaySound(kGainedSound, 1);
    return true;
}

void CMainInterface::EnterSpell(CWidget* slot)
{
    auto* spell = dynamic_cast<CSpellWidget*>(slot);
    // The cast is tested first, so a widget that is not a spell leaves quietly instead of being
    // logged as an invalid slot.
    const int32_t i = spell ? SpellOfSlot(slot, "EnterSpell") : -1;
    if (i < 0 || !spell->IsAvailable())
        return;
    if (CCore* core = CCore::Existing())
        core->SetObjectCursor(core->FindItem(kTakeCursor));
    // LeaveSpell undoes this by setting L1 again in place of L2; the main sprite is the same in
    // both.
    spell->SetDisplaySprites(m_spellSprites[size_t(i)][SPELL_MAIN], m_spellSprites[size_t(i)][SPELL_L2]);
}

void CMainInterface::LeaveSpell(CWidget* slot)
{
    auto* spell = dynamic_cast<CSpellWidget*>(slot);
    const int32_t i = spell ? SpellOfSlot(slot, "LeaveSpell") : -1;
    if (i < 0 || !spell->IsAvailable())
        return;
    spell->SetDisplaySprites(m_spellSprites[size_t(i)][SPELL_MAIN], m_spellSprites[size_t(i)][SPELL_L1]);
}

bool CMainInterface::PickUpSpell(CWidget* slot)
{
    auto* spell = dynamic_cast<CSpellWidget*>(slot);
    const int32_t i = spell ? SpellOfSlot(slot, "PickUpSpell") : -1;
    CItem* attached = i >= 0 ? spell->GetItem() : nullptr;
    // The spell must be available and its item active. A refusal returns false before the hand,
    // the corner or the tool bar has changed.
    if (!attached || !spell->IsAvailable() || !attached->IsActive())
        return false;
    // The animated icon named like the spell goes into the hand, and shows held in the corner.
    SetDraggedItem(m_spellSprites[size_t(i)][SPELL_L2]);
    if (m_tree.infoZone)
        m_tree.infoZone->ShowItem(m_spellSprites[size_t(i)][SPELL_M], true);
    // The slot is marked in use and recorded as the drag's source, so that the drag can be traced
    // back to it.
    spell->SetInUse(true);
    SetDragSource(spell);
    AnimateToolBar(false);
    return true;
}

void CMainInterface::DropOnSpell(CWidget* slot, CItem* dropped)
{
    auto* spell = dynamic_cast<CSpellWidget*>(slot);
    const int32_t i = spell && dropped ? SpellOfSlot(slot, "DropOnSpell") : -1;
    if (i < 0)
        return;
    if (IsMagnifyingGlassSprite(dropped)) {
        // The spell's enlarged view, running, with its description.
        if (spell->IsAvailable()) {
            CItem* attached = spell->GetItem() ? spell->GetItem() : m_spellSprites[size_t(i)][SPELL_MAIN];
            Zoom(m_spellSprites[size_t(i)][SPELL_H], true, GetText(attached ? attached->GetDescriptionText() : -1));
        }
        return;
    }
    // A spell dropped on its own slot goes back. The match is by name, ignoring case, so any other
    // object leaves both the hand and the slot as they were.
    if (strcasecmp(dropped->GetName().c_str(), GetSpellName(i)) == 0) {
        UndoDrag();
        if (CSprItem* main = m_spellSprites[size_t(i)][SPELL_MAIN])
            main->SetVisible(true);
    }
}

void CMainInterface::SetTransferSpellStatus(int32_t status)
{
    // The status is remembered even when there is no corner zone to pass the request to.
    m_transferSpellStatus = status;
    if (m_tree.infoZone)
        m_tree.infoZone->RequestTransfer(status);
}

// Reports the stage the corner zone has reached, not the status last requested. Without a zone the
// answer is "0", and a stage outside 0 to 2 gives "-1". The results are literals, so the caller
// has nothing to free.
const char* CMainInterface::GetTransferSpellStatus() const
{
    switch (m_tree.infoZone ? m_tree.infoZone->GetTransferStage() : 0) {
    case 0: return "0";
    case 1: return "1";
    case 2: return "2";
    default: return "-1";
    }
}
