/*
 * Key events arrive through the two installed handlers, become one code each and wait in a linear
 * buffer until a reader pops them in order of arrival. Both indices return to 0 whenever the
 * buffer runs empty, so it seldom has to be compacted. The repeat is not driven by key events: a
 * caller has to pass the current time regularly to UpdateRepeat, which pushes the last code again.
 */
#include "ui/KeyQueue.h"

#include "platform/Callback.h"
#include "platform/Keys.h"

#include <new>

CKeyQueue* CKeyQueue::s_instance = nullptr;
bool CKeyQueue::s_repeatClockStarted = false;
uint32_t CKeyQueue::s_previousTime = 0;

namespace {

struct SEditingKey {
    uint32_t keyId;
    uint32_t code;
};
// Key ids of the keyboard layer ("backspace", "erase", ...) and their codes.
constexpr SEditingKey kEditingKeys[] = {
    { 14, KEY_CODE_BACKSPACE },
    { 117, KEY_CODE_ERASE },
    { 28, KEY_CODE_ENTER },
    { 108, KEY_CODE_HOME },
    { 113, KEY_CODE_END },
    { 102, KEY_CODE_NUMPAD_ENTER },
    { 111, KEY_CODE_LEFT },
    { 112, KEY_CODE_RIGHT },
    { 109, KEY_CODE_UP },
    { 114, KEY_CODE_DOWN },
    { 116, KEY_CODE_INSERT },
    { 110, KEY_CODE_PAGE_UP },
    { 115, KEY_CODE_PAGE_DOWN },
    { 15, KEY_CODE_TAB },
    { 1, KEY_CODE_ESCAPE },
};

} // namespace

uint32_t CKeyQueue::EditingCode(uint32_t keyId)
{
    for (const SEditingKey& key : kEditingKeys)
        if (key.keyId == keyId)
            return key.code;
    return KEY_CODE_NONE;
}

// The handlers found are cloned before the queue's own are stored; the other way round there would
// be nothing to give back in the destructor.
CKeyQueue::CKeyQueue()
{
    m_previousDown = g_KeyDownHandler ? g_KeyDownHandler->Clone() : nullptr;
    m_previousUp = g_KeyUpHandler ? g_KeyUpHandler->Clone() : nullptr;
    CFunctionCallback<void*> down(OnKeyDown);
    CFunctionCallback<void*> up(OnKeyUp);
    StoreCallback<void*>(g_KeyDownHandler, &down);
    StoreCallback<void*>(g_KeyUpHandler, &up);
    Reset();
}

CKeyQueue::~CKeyQueue()
{
    StoreCallback<void*>(g_KeyDownHandler, m_previousDown);
    StoreCallback<void*>(g_KeyUpHandler, m_previousUp);
    delete m_previousDown;
    delete m_previousUp;
}

// Null when the allocation fails; the next call then tries again.
CKeyQueue* CKeyQueue::GetInstance()
{
    if (!s_instance)
        s_instance = new (std::nothrow) CKeyQueue;
    return s_instance;
}

void CKeyQueue::DestroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

void CKeyQueue::ResetClass()
{
    DestroyInstance();
    s_repeatClockStarted = false;
    s_previousTime = 0;
}

void CKeyQueue::Reset()
{
    m_write = m_read = 0;
    for (uint32_t& slot : m_ring)
        slot = 0;
}

void CKeyQueue::Push(uint32_t code)
{
    if (code == KEY_CODE_NONE)
        return;
    if (m_write == kSize) {
        // Full up to the end: the unread codes move to the front, or with
        // nothing read the code is lost.
        if (m_read == 0)
            return;
        // With 10 codes read and the end reached, 246 unread codes move to slots 0 to 245 and the
        // new code goes into slot 246.
        const uint32_t unread = kSize - m_read;
        for (uint32_t i = 0; i < unread; ++i)
            m_ring[i] = m_ring[m_read + i];
        for (uint32_t i = unread; i < kSize; ++i)
            m_ring[i] = 0;
        m_write = unread;
        m_read = 0;
    }
    m_ring[m_write++] = code;
    m_repeatCode = code;
    // A repeated push also comes through here, so the delay starts over after each repeat.
    m_repeatTime = 0;
}

uint32_t CKeyQueue::Pop()
{
    if (m_read == m_write)
        return KEY_CODE_NONE;
    const uint32_t code = m_ring[m_read];
    m_ring[m_read++] = 0;
    if (m_read == m_write)
        m_read = m_write = 0;
    return code;
}

void CKeyQueue::ReleaseKey(uint32_t keyId)
{
    if (keyId == m_heldKey) {
        m_repeatCode = 0;
        m_heldKey = 0;
    }
}

void CKeyQueue::UpdateRepeat(uint32_t now)
{
    if (!m_enabled)
        return;
    // The first update only sets the clock, so the time before it does not count as holding time.
    if (!s_repeatClockStarted) {
        s_repeatClockStarted = true;
        s_previousTime = now;
    }
    if (m_repeatCode != KEY_CODE_NONE) {
        m_repeatTime += now - s_previousTime;
        // With updates 16 ms apart, the thirteenth after a push reaches 208 ms and repeats the
        // code.
        if (m_repeatTime > kRepeatDelay)
            Push(m_repeatCode);
    }
    s_previousTime = now;
}

void CKeyQueue::OnKeyDown(void*)
{
    CKeyQueue* queue = s_instance;
    if (!queue || !queue->m_enabled)
        return;
    const uint32_t character = uint8_t(KeyToChar());
    const uint32_t keyId = LastKeyId();
    const uint32_t editing = EditingCode(keyId);
    // The table wins over the character, so Enter is queued as 3 whatever character the key gives.
    const uint32_t code = editing != KEY_CODE_NONE ? editing : character;
    if (code == KEY_CODE_NONE)
        return;
    // Only the latest key is remembered: with A held and B pressed after it, releasing A leaves B
    // repeating.
    queue->m_heldKey = keyId;
    queue->Push(code);
}

void CKeyQueue::OnKeyUp(void*)
{
    CKeyQueue* queue = s_instance;
    if (queue && queue->m_enabled)
        queue->ReleaseKey(LastKeyId());
}
