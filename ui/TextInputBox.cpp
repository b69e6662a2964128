/*
 * Edits one line of bytes in a fixed buffer from key codes and draws it over an optional
 * background. Update handles the mouse first and then, with the focus, calls OnKeys, which turns
 * queued codes into typing, removals and caret moves. The caret stays between 0 and m_length, and
 * the bytes from m_length on are zero, so m_text is a terminated string after each edit. The inner
 * rectangle in m_frame has to be fitted again whenever the box moves or changes size.
 */
#include "ui/TextInputBox.h"

#include "core/Core.h"
#include "log/Log.h"
#include "platform/Input.h"
#include "ui/FontManager.h"
#include "ui/ItemScreen.h"
#include "ui/KeyQueue.h"

#include <algorithm>
#include <cstring>

CTextInputBox::CTextInputBox() = default;

CTextInputBox::~CTextInputBox()
{
    CTextInputBox::Destroy();
}

bool CTextInputBox::Create(const char* name, float x, float y, float width, float height, uint8_t font,
    uint32_t focusedColour, uint32_t unfocusedColour, uint32_t inactiveColour, int32_t maximumLength, bool)
{
    if (!CKeyboardReceiverItem::Init(name, x, y, width, height))
        return false;
    m_frame.Fit(*this);
    m_font = font;
    m_focusedColour = focusedColour;
    m_unfocusedColour = unfocusedColour;
    m_inactiveColour = inactiveColour;
    // So -1 passes quietly, 5000 is logged and becomes 1023, and -5 is logged and becomes 0, with
    // which nothing can be typed.
    if (maximumLength == -1) {
        maximumLength = kLongestText;
    } else if (maximumLength < 0 || maximumLength > kLongestText) {
        Log("CTextInputBox::Create : Valeur nMaxTextLength invalide\n");
        maximumLength = maximumLength < 0 ? 0 : kLongestText;
    }
    m_maximumLength = maximumLength;
    return true;
}

void CTextInputBox::Destroy()
{
    CKeyboardReceiverItem::Destroy();
    m_frame.DestroyBackground();
}

void CTextInputBox::SetMargins(float left, float top, float right, float bottom)
{
    m_frame.SetMargins(*this, left, top, right, bottom);
}

void CTextInputBox::SetPosition(float x, float y)
{
    // Moves the background by the same distance, before CItem::SetPosition changes m_x and m_y: a
    // box going from 0.2 to 0.5 takes a background at 0.25 to 0.55.
    if (CItem* background = m_frame.background)
        background->SetPosition(background->GetX() + x - m_x, background->GetY() + y - m_y);
    CItem::SetPosition(x, y);
    m_frame.Fit(*this);
}

void CTextInputBox::SetSize(float width, float height)
{
    CItem::SetSize(width, height);
    m_frame.Fit(*this);
}

void CTextInputBox::SetBackground(CItem* background)
{
    m_frame.SetBackground(*this, background);
}

void CTextInputBox::FitToBackground()
{
    if (m_frame.background)
        SetSize(m_frame.background->GetWidth(), m_frame.background->GetHeight());
}

void CTextInputBox::SetText(const char* text)
{
    // The bound is the buffer, not m_maximumLength, which limits typing only. Null gives an empty
    // text.
    const size_t length = text ? strnlen(text, size_t(kLongestText)) : 0;
    memset(m_text, 0, sizeof m_text);
    if (length)
        memcpy(m_text, text, length);
    m_length = m_caret = int32_t(length);
}

size_t CTextInputBox::GetText(char* destination, size_t size) const
{
    if (!destination || size == 0)
        return 0;
    // With a size of 4, "hello" gives "hel" and returns 3. A size of 0 has returned already, so
    // the subtraction cannot wrap.
    const size_t copied = std::min(size - 1, size_t(m_length));
    memcpy(destination, m_text, copied);
    destination[copied] = 0;
    return copied;
}

void CTextInputBox::Update(uint32_t time)
{
    if (!m_active)
        return;
    CItem::Update(time);
    if (m_frame.background)
        m_frame.background->Update(time);
    // Comes before the keys, so that a click taking the focus resets the queue before OnKeys reads
    // it.
    HandleMouse();
    if (m_hasFocus)
        OnKeys(time);
}

void CTextInputBox::HandleMouse()
{
    CCore* core = CCore::Existing();
    if (core && !core->IsCursorVisible())
        return;
    const SItemScreen screen = SItemScreen::Current();
    const float cx = screen.CursorX();
    if (!HitTest(cx, screen.CursorY()) || !(g_MouseButtons & 1))
        return;
    if (!m_hasFocus) {
        SetFocus(true);
        ResetKeyQueue();
    }
    // This repeats at each update while the button is held over the box. Left of the inner
    // rectangle, in the margin, the caret goes to the start; anywhere else it goes to the end.
    m_caret = cx < m_frame.innerLeft ? 0 : m_length;
}

// Needs an index from 0 to m_length - 1, which both callers check. Removing index 1 of "abcd"
// moves "cd" one place left and zeroes the last byte, giving "acd".
void CTextInputBox::RemoveAt(int32_t index)
{
    memmove(m_text + index, m_text + index + 1, size_t(m_length - index - 1));
    m_text[--m_length] = 0;
}

void CTextInputBox::Type(uint32_t character)
{
    if (m_insert) {
        if (m_length >= m_maximumLength)
            return;
        // Typing X into "abc" at caret 1 shifts "bc" right and gives "aXbc" with the caret at 2.
        // The byte behind the new end is zero already, so the terminator need not move.
        memmove(m_text + m_caret + 1, m_text + m_caret, size_t(m_length - m_caret));
        m_text[m_caret++] = char(character);
        ++m_length;
        return;
    }
    if (m_caret >= m_maximumLength)
        return;
    m_text[m_caret] = char(character);
    if (m_caret == m_length)
        ++m_length;
    ++m_caret;
}

void CTextInputBox::OnKeys(uint32_t time)
{
    CKeyQueue* queue = CKeyQueue::Existing();
    if (!queue)
        return;
    queue->UpdateRepeat(time);
    for (uint32_t code = queue->Pop(); code != KEY_CODE_NONE; code = queue->Pop()) {
        switch (code) {
        case KEY_CODE_BACKSPACE:
            if (m_caret > 0)
                RemoveAt(--m_caret);
            break;
        case KEY_CODE_ERASE:
            if (m_caret < m_length)
                RemoveAt(m_caret);
            break;
        case KEY_CODE_ENTER:
        case KEY_CODE_NUMPAD_ENTER:
            // The codes behind Enter wait for the next frame.
            if (m_enter)
                m_enter(m_text);
            return;
        case KEY_CODE_HOME: m_caret = 0; break;
        case KEY_CODE_END: m_caret = m_length; break;
        case KEY_CODE_LEFT:
            if (m_caret > 0)
                --m_caret;
            break;
        case KEY_CODE_RIGHT:
            if (m_caret < m_length)
                ++m_caret;
            break;
        case KEY_CODE_INSERT: m_insert = !m_insert; break;
        default:
            if (code >= KEY_CODE_FIRST_CHARACTER)
                Type(code);
            break;
        }
    }
}

void CTextInputBox::Draw()
{
    if (!m_visible)
        return;
    if (m_frame.background)
        m_frame.background->Draw();
    CFontManager* fonts = CFontManager::FromCore();
    if (!fonts)
        return;
    const uint32_t colour = !m_active ? m_inactiveColour : m_hasFocus ? m_focusedColour : m_unfocusedColour;
    const SItemScreen screen = SItemScreen::Current();
    const int32_t x = int32_t(screen.width * m_frame.innerLeft);
    const int32_t y = int32_t(screen.height * m_frame.innerTop);
    const int32_t width = int32_t(screen.width * m_frame.InnerWidth());
    const int32_t height = int32_t(screen.height * m_frame.InnerHeight());
    if (m_caretShown && m_active && m_hasFocus) {
        // Holds up to 1023 bytes, the caret mark and the zero. The text before the caret is drawn
        // with the mark behind it, then the whole text from the same origin, which puts the mark
        // at the caret without measuring characters.
        char withCaret[kTextCapacity + 1];
        memcpy(withCaret, m_text, size_t(m_caret));
        withCaret[m_caret] = m_insert ? '|' : '_';
        withCaret[m_caret + 1] = 0;
        fonts->DrawText(m_target, withCaret, m_font, colour, x, y, width, height, 4, 0, false);
    }
    fonts->DrawText(m_target, m_text, m_font, colour, x, y, width, height, 4, 0, false);
}
