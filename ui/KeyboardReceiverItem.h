// The base of the items that take typed input (the list box and the text input
// box): one keyboard focus shared by all of them, and the key queue kept alive
// while at least one of them is initialised.
#pragma once

#include "core/Item.h"

#include <cstdint>

class CKeyboardReceiverItem : public CItem {
public:
    CKeyboardReceiverItem();
    ~CKeyboardReceiverItem() override;

    // The new item takes the focus; the first one starts the key queue.
    bool Init(const char* name, float x, float y, float width, float height) override;
    // Leaves the focus; the last one ends the key queue.
    void Destroy() override;
    // Nothing while inactive; else the base update, then the keys when focused.
    void Update(uint32_t time) override;

    virtual bool HasFocus() const { return m_hasFocus; }
    // Taking the focus takes it from its holder; giving it up leaves the holder as it is.
    virtual void SetFocus(bool focus);
    // Advances the key queue's repeat.
    virtual void OnKeys(uint32_t time);

    static CKeyboardReceiverItem* GetFocusHolder() { return s_focusHolder; }
    static uint32_t GetInstanceCount() { return s_count; }
    // Tests: no holder, no count, no key queue.
    static void ResetClass();

protected:
    // Empties the key queue (when a receiver takes the focus by the mouse).
    static void ResetKeyQueue();

    bool m_hasFocus = false;

private:
    bool m_counted = false;

    static CKeyboardReceiverItem* s_focusHolder;
    static uint32_t s_count;
};
