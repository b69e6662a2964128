// The keyboard text-entry queue: key presses turned into codes for the items
// that take typed input. Printable characters enter as their character codes
// (32 to 255, in the active code page), the editing and navigation keys as the
// small codes below; the last key pushed repeats while it is held. The queue
// exists only while a keyboard receiver item exists: it puts its own key
// handlers in place of the window's and gives the previous ones back when it goes.
#pragma once

#include "platform/Input.h"

#include <cstdint>

enum : uint32_t {
    KEY_CODE_NONE = 0,
    KEY_CODE_BACKSPACE = 1,
    KEY_CODE_ERASE = 2,
    KEY_CODE_ENTER = 3,
    KEY_CODE_HOME = 4,
    KEY_CODE_END = 5,
    KEY_CODE_NUMPAD_ENTER = 6,
    KEY_CODE_LEFT = 7,
    KEY_CODE_RIGHT = 8,
    KEY_CODE_UP = 9,
    KEY_CODE_DOWN = 10,
    KEY_CODE_INSERT = 11,
    KEY_CODE_PAGE_UP = 12,
    KEY_CODE_PAGE_DOWN = 13,
    KEY_CODE_TAB = 14,
    KEY_CODE_ESCAPE = 15,
    KEY_CODE_FIRST_CHARACTER = 32,
};

class CKeyQueue {
public:
    static constexpr uint32_t kSize = 256;
    // A held key is pushed again once more than this many milliseconds went by.
    static constexpr uint32_t kRepeatDelay = 200;

    // The queue, made on first use: it keeps clones of the key handlers
    // installed before and installs its own.
    static CKeyQueue* GetInstance();
    // The queue when there is one, else null.
    static CKeyQueue* Existing() { return s_instance; }
    // Puts clones of the saved handlers back (nothing where none was saved) and
    // deletes the queue.
    static void DestroyInstance();
    // Tests: no queue, and the repeat's clock starts again at its next update.
    static void ResetClass();

    // Empties the ring.
    void Reset();
    // Queues a code (0 is never queued); it becomes the code that repeats.
    void Push(uint32_t code);
    // The oldest code, 0 when empty.
    uint32_t Pop();
    // Stops the repeat when the key is the one that produced the last push.
    void ReleaseKey(uint32_t keyId);
    // Pushes the repeating code again once more than the delay went by.
    void UpdateRepeat(uint32_t now);

    void SetEnabled(bool enabled) { m_enabled = enabled; }
    uint32_t GetHeldKey() const { return m_heldKey; }
    uint32_t GetWriteIndex() const { return m_write; }
    uint32_t GetReadIndex() const { return m_read; }
    uint32_t GetSlot(uint32_t index) const { return index < kSize ? m_ring[index] : 0; }

    // The code of a key id from the editing-key table, 0 for any other key.
    static uint32_t EditingCode(uint32_t keyId);

    // The installed key handlers (the argument is not used).
    static void OnKeyDown(void*);
    static void OnKeyUp(void*);

private:
    CKeyQueue();
    ~CKeyQueue();
    CKeyQueue(const CKeyQueue&) = delete;
    CKeyQueue& operator=(const CKeyQueue&) = delete;

    bool m_enabled = true;
    uint32_t m_write = 0;
    uint32_t m_read = 0;
    uint32_t m_repeatCode = 0;
    uint32_t m_heldKey = 0;
    uint32_t m_repeatTime = 0;
    uint32_t m_ring[kSize] = {};
    CKeyCallback* m_previousDown = nullptr;
    CKeyCallback* m_previousUp = nullptr;

    static CKeyQueue* s_instance;
    static bool s_repeatClockStarted;
    static uint32_t s_previousTime;
};
