/*
 * Receivers share one focus and one key queue through static members. Init takes the focus and
 * counts the item, Destroy undoes both, and the count decides when the queue is made and deleted.
 * Each update of the active, focused item advances the queue's repeat; reading the codes is left
 * to derived classes.
 */
#include "ui/KeyboardReceiverItem.h"

#include "ui/KeyQueue.h"

CKeyboardReceiverItem* CKeyboardReceiverItem::s_focusHolder = nullptr;
uint32_t CKeyboardReceiverItem::s_count = 0;

CKeyboardReceiverItem::CKeyboardReceiverItem()
    : CItem(ITEM_KIND_KEYBOARD_RECEIVER)
{
}

CKeyboardReceiverItem::~CKeyboardReceiverItem()
{
    CKeyboardReceiverItem::Destroy();
}

bool CKeyboardReceiverItem::Init(const char* name, float x, float y, float width, float height)
{
    if (!CItem::Init(name, x, y, width, height))
        return false;
    SetFocus(true);
    // An item initialised again counts once.
    if (!m_counted) {
        if (s_count == 0)
            CKeyQueue::GetInstance();
        ++s_count;
        m_counted = true;
    }
    return true;
}

void CKeyboardReceiverItem::Destroy()
{
    CItem::Destroy();
    if (s_focusHolder == this)
        s_focusHolder = nullptr;
    // Cleared even when another item is the holder.
    m_hasFocus = false;
    // Destroyed again (by the destructor after an explicit Destroy) it counts once.
    if (m_counted) {
        m_counted = false;
        if (s_count > 0 && --s_count == 0)
            CKeyQueue::DestroyInstance();
    }
}

void CKeyboardReceiverItem::Update(uint32_t time)
{
    if (!m_active)
        return;
    CItem::Update(time);
    if (m_hasFocus)
        OnKeys(time);
}

void CKeyboardReceiverItem::SetFocus(bool focus)
{
    if (focus) {
        // The old holder's flag is written directly, so an override of SetFocus in its class is
        // not called.
        if (s_focusHolder && s_focusHolder != this)
            s_focusHolder->m_hasFocus = false;
        s_focusHolder = this;
    }
    m_hasFocus = focus;
}

void CKeyboardReceiverItem::OnKeys(uint32_t time)
{
    // Existing is used rather than GetInstance, so that an update cannot create a queue that no
    // count would delete.
    if (CKeyQueue* queue = CKeyQueue::Existing())
        queue->UpdateRepeat(time);
}

void CKeyboardReceiverItem::ResetKeyQueue()
{
    if (CKeyQueue* queue = CKeyQueue::Existing())
        queue->Reset();
}

void CKeyboardReceiverItem::ResetClass()
{
    s_focusHolder = nullptr;
    s_count = 0;
    CKeyQueue::ResetClass();
}
