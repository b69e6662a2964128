// The interface items that take typed input and scroll (key queue, list box,
// text input box, sliders, link text) on the items fixture: the three sprites
// of the script's scroll bar, the class-wide state reset around each test,
// key events as the window task dispatches them, and the queued actions.
#pragma once

#include "items_fixture.h"

#include "platform/Callback.h"
#include "platform/Keys.h"
#include "ui/KeyQueue.h"
#include "ui/KeyboardReceiverItem.h"
#include "ui/SliderItem.h"

#include <string>

namespace uitest {

// Colours of the scroll bar's sprites (5-5-5): the arrows red, the thumb green.
constexpr uint32_t kArrowColour = 0x7C00; // kit::Rgb555(31, 0, 0)
constexpr uint32_t kThumbColour = 0x03E0; // kit::Rgb555(0, 31, 0)

// Three 16 x 16 frames of one colour each (idle, hovered, pressed).
inline kit::Bytes PartSprite(uint32_t colour)
{
    std::vector<kit::Bytes> frames;
    for (int i = 0; i < 3; ++i)
        frames.push_back(kit::RawFrame(kit::SpriteImage(16, 16, 2, colour), {}));
    return kit::SprFile(0x80, frames);
}

class InputItemsFixture : public ItemsFixture {
public:
    // The cases of the tables reach the fixture through a reference.
    using ItemsFixture::Back;
    using ItemsFixture::ClearBack;
    using ItemsFixture::Keep;
    using ItemsFixture::Log;
    using ItemsFixture::m_core;
    using ItemsFixture::m_items;
    using ItemsFixture::Mouse;
    using ItemsFixture::Pixel;
    using ItemsFixture::WriteData;

    void SetUp() override
    {
        ItemsFixture::SetUp();
        CKeyboardReceiverItem::ResetClass();
        CSliderItem::ResetClass();
        SetKeyboardMode(KEYBOARD_MODE_DIRECT_INPUT);
    }
    void TearDown() override
    {
        m_items.clear();
        CKeyboardReceiverItem::ResetClass();
        CSliderItem::ResetClass();
        ItemsFixture::TearDown();
        BuildKeyTables();
    }
    void StartItems(const std::string& options = "")
    {
        Start(options);
        WriteData("Spr/Test_ButtonUp.spr", PartSprite(kArrowColour));
        WriteData("Spr/Test_ButtonDown.spr", PartSprite(kArrowColour));
        WriteData("Spr/Test_Slider.spr", PartSprite(kThumbColour));
    }
    // A key event as the window task dispatches it.
    static void Press(uint32_t keyId)
    {
        g_LastKey = g_KeyTable[keyId];
        InvokeCallback(g_KeyDownHandler, nullptr);
    }
    static void Release(uint32_t keyId)
    {
        g_LastKey = g_KeyTable[keyId];
        InvokeCallback(g_KeyUpHandler, nullptr);
    }
    // Items tell `m_target` through script 7.
    template <class T> T* Notifying(T* item)
    {
        item->SetScriptHandle(7);
        item->SetNotify(true, reinterpret_cast<CScriptObject*>(m_target));
        return item;
    }
    // The actions queued since the last call, as "name value2;".
    std::string Actions()
    {
        std::string text;
        const std::vector<ActionNotifyRec>& queue = m_core->GetScriptManager()->GetActionQueue();
        for (size_t i = m_actionsSeen; i < queue.size(); ++i)
            text += queue[i].action + " " + std::to_string(queue[i].second) + ";";
        m_actionsSeen = queue.size();
        return text;
    }
    // Runs a table's cases, each from a clean state: `run` gives the case's
    // result text, compared with its expected text.
    template <class Case, size_t N, class Run> void RunCases(const Case (&cases)[N], Run run)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(run(c), c.expected);
            Mouse(0, 0, false);
            m_core->ShowCursor(true);
            m_items.clear();
            CKeyboardReceiverItem::ResetClass();
            CSliderItem::ResetClass();
            Actions();
        }
    }
    int m_target[1] = {};
    size_t m_actionsSeen = 0;
};

} // namespace uitest
