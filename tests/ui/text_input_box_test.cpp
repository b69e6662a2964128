// The text input box: editing from the key queue in insert and overwrite mode,
// the maximum length, Enter and the codes behind it, the bounds of Create,
// SetText and GetText, and the mouse taking the focus.
#include "input_items_fixture.h"

#include "ui/TextInputBox.h"

#include <functional>

using namespace uitest;

namespace {

// Global because the callback receives nothing but the text. It outlives each test, so SetUp and
// the case loop both empty it.
std::string g_entered;
void Entered(const char* text)
{
    // The brackets keep calls apart: two Enters on ab would give [ab][ab], so the expected string
    // also checks how often the box called back.
    g_entered += std::string("[") + text + "]";
}

// The helpers are public because the case lambdas reach them through a TextInputBoxTest reference.
// TEST_F bodies belong to a derived class, and C++ does not let those use protected members
// through a base reference.
class TextInputBoxTest : public InputItemsFixture {
public:
    void SetUp() override
    {
        InputItemsFixture::SetUp();
        StartItems();
        g_entered.clear();
    }
    // At (0.25, 0.5), 0.5 x 0.1 of the screen, focused.
    CTextInputBox* Box(int32_t maximum = -1)
    {
        auto* box = Keep(new CTextInputBox);
        // Create must succeed for a maximum out of range too: the bounds test passes 2000 and -2
        // through here and then asks which limit was kept.
        EXPECT_TRUE(box->Create("BOX_TESTTEXT", 0.25f, 0.5f, 0.5f, 0.1f, 1, 0xFF960000, 0xFF646464, 0xFF969696, maximum));
        box->SetEnterCallback(Entered);
        return box;
    }
    // Queues the codes ("\x07" left, ...) and runs one update.
    std::string Type(CTextInputBox* box, const std::string& codes, uint32_t time = 0)
    {
        // All codes are queued before the single Update, so one frame sees the whole string. What
        // that frame leaves in the queue is still there for the next Type call.
        for (unsigned char c : codes)
            CKeyQueue::Existing()->Push(c);
        box->Update(time);
        return State(box);
    }
    static std::string State(CTextInputBox* box)
    {
        // Gives text, length and caret, as in "aXbc 4 2". An empty box gives " 0 0", with the
        // space in front.
        return std::string(box->GetTextBuffer()) + " " + std::to_string(box->GetTextLength()) + " "
            + std::to_string(box->GetCaret());
    }
};

// Each case types into a new box and compares the state string. As the cases use them, code 1 is
// backspace, 2 erase, 3 Enter, 4 home, 5 end, 6 numpad Enter, 7 left, 8 right and 11 insert.
TEST_F(TextInputBoxTest, Editing)
{
    struct Case {
        const char* name;
        std::function<std::string(TextInputBoxTest&, CTextInputBox*)> run;
        std::string expected;
    };
    const Case cases[] = {
        { "a, b, c, left, left, X inserts", [](TextInputBoxTest& t, CTextInputBox* b) { return t.Type(b, "abc\x07\x07X"); },
            "aXbc 4 2" },
        { "the same in overwrite mode",
            [](TextInputBoxTest& t, CTextInputBox* b) {
                // After abc and two lefts the caret is at 1, so X replaces b and the caret moves
                // to 2. Typing abc itself appends, because in this mode there is nothing to
                // replace at the end.
                b->SetInsertMode(false);
                return t.Type(b, "abc\x07\x07X");
            },
            "aXc 3 2" },
        { "insert toggles the mode", [](TextInputBoxTest& t, CTextInputBox* b) { return t.Type(b, "abc\x04\x0bX"); },
            "Xbc 3 1" },
        { "backspace at 0 and erase at the end do nothing",
            [](TextInputBoxTest& t, CTextInputBox* b) { return t.Type(b, "ab\x04\x01\x05\x02"); }, "ab 2 2" },
        { "backspace and erase in the middle",
            [](TextInputBoxTest& t, CTextInputBox* b) { return t.Type(b, "abcd\x07\x07\x01\x02"); }, "ad 2 1" },
        { "left at 0 and right at the end stay",
            [](TextInputBoxTest& t, CTextInputBox* b) { return t.Type(b, "ab\x08\x04\x07"); }, "ab 2 0" },
        { "codes below 32 without a meaning are ignored",
            [](TextInputBoxTest& t, CTextInputBox* b) { return t.Type(b, "a\x09\x0a\x0c\x0d\x0e\x0f" "b"); },
            "ab 2 2" },
        { "maximum 3: insert adds nothing to abc",
            [](TextInputBoxTest& t, CTextInputBox* b) {
                // The text already fills the box, so X is refused at 0 and the caret does not
                // move.
                b->SetText("abc");
                return t.Type(b, "\x04X");
            },
            "abc 3 0" },
        { "maximum 3: overwrite at 1 gives aXc, and stops at the maximum",
            [](TextInputBoxTest& t, CTextInputBox* b) {
                b->SetText("abc");
                b->SetInsertMode(false);
                // Home and right put the caret at 1, and X replaces b without making the text
                // longer, so the maximum does not matter. In the next call the caret is at 3,
                // where Y and Z would have to append, and both are refused.
                std::string out = t.Type(b, "\x04\x08X");
                return out + " / " + t.Type(b, "\x05YZ");
            },
            "aXc 3 2 / aXc 3 3" },
        { "Enter calls back once; the codes behind it wait for the next frame",
            [](TextInputBoxTest& t, CTextInputBox* b) {
                // Update stops at the Enter code and leaves x and y queued. The second call pushes
                // nothing and only runs another frame, which takes them; g_entered still holds one
                // [ab].
                std::string out = t.Type(b, "ab\x03xy");
                out += " " + g_entered + " / " + t.Type(b, "", 16);
                return out + " " + g_entered;
            },
            "ab 2 2 [ab] / abxy 4 4 [ab]" },
        { "numpad Enter without a callback also stops the frame",
            [](TextInputBoxTest& t, CTextInputBox* b) {
                b->SetEnterCallback(nullptr);
                // The literal is split because a hex escape takes every hex digit that follows:
                // "\x06b" would be one character, not code 6 and the letter b.
                std::string out = t.Type(b, "a\x06" "b");
                return out + " / " + t.Type(b, "");
            },
            "a 1 1 / ab 2 2" },
        { "a box without the focus takes no codes",
            [](TextInputBoxTest& t, CTextInputBox* b) {
                b->SetFocus(false);
                std::string out = t.Type(b, "ab");
                // Pop returns 97, the letter a, which was queued first: without the focus, Update
                // leaves the queue as it was.
                return out + " " + std::to_string(CKeyQueue::Existing()->Pop());
            },
            " 0 0 97" },
        { "keys pressed reach the box through the queue",
            [](TextInputBoxTest& t, CTextInputBox* b) {
                // Type gets an empty string here, so the codes can only have come from these key
                // presses.
                t.Press(30);
                t.Release(30);
                t.Press(48);
                t.Press(111);
                return t.Type(b, "");
            },
            "ab 2 1" },
        { "a press inside takes the focus, empties the queue and puts the caret at the end",
            [](TextInputBoxTest& t, CTextInputBox* b) {
                b->SetText("abc");
                b->SetMargins(0.05f, 0.0f, 0.0f, 0.0f);
                b->SetFocus(false);
                // These two codes are waiting when the click comes. Had the box read them, the
                // text would contain a z; the expected "abc 3 3" shows that they were dropped.
                CKeyQueue::Existing()->Push('z');
                CKeyQueue::Existing()->Push(KEY_CODE_HOME);
                t.Mouse(400, 250, true);
                std::string out = t.Type(b, "");
                out += b->HasFocus() ? " focus" : " none";
                // Left of the inner edge: the caret goes to 0.
                t.Mouse(165, 250, true);
                return out + " / " + t.Type(b, "");
            },
            "abc 3 3 focus / abc 3 0" },
    };
    RunCases(cases, [&](const Case& c) {
        // Without this an Enter from an earlier case would show up in the next one's result.
        g_entered.clear();
        // The limit comes from the case's name: names starting with "maximum 3" get a box of three
        // characters, the others the default. Renaming such a case changes what it tests.
        return c.run(*this, Box(std::string(c.name).find("maximum 3") == 0 ? 3 : -1));
    });
}

TEST_F(TextInputBoxTest, BoundsOfCreateSetTextAndGetText)
{
    struct Case {
        int32_t maximum;
        int32_t kept;
        bool logged;
    };
    // -1 asks for the longest text, 1023, and is not logged. 1024 is the first value too large; it
    // is cut to 1023 and logged. 0 is valid and gives a box that holds nothing, while -2 becomes 0
    // and is logged.
    const Case cases[] = { { -1, 1023, false }, { 2000, 1023, true }, { 1024, 1023, true }, { 1023, 1023, false },
        { 0, 0, false }, { -2, 0, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maximum);
        // The log keeps growing, so the search starts where this case began; otherwise the message
        // of an earlier case would be found again.
        const size_t logStart = Log().size();
        CTextInputBox* box = Box(c.maximum);
        EXPECT_EQ(box->GetMaximumLength(), c.kept);
        EXPECT_EQ(Log().find("CTextInputBox::Create : Valeur nMaxTextLength invalide", logStart) != std::string::npos,
            c.logged);
        m_items.clear();
    }
    CTextInputBox* box = Box();
    box->SetText(std::string(2000, 'q').c_str());
    EXPECT_EQ(box->GetTextLength(), 1023);
    EXPECT_EQ(box->GetCaret(), 1023);
    box->SetText("hello");
    // Filled with x and no terminator, so the comparison with "hel" holds only if GetText ends the
    // string itself. Four bytes take three characters and the terminator, and the result counts
    // the characters alone.
    char small[4] = { 'x', 'x', 'x', 'x' };
    EXPECT_EQ(box->GetText(small, sizeof small), 3u);
    EXPECT_STREQ(small, "hel");
    char large[16];
    EXPECT_EQ(box->GetText(large, sizeof large), 5u);
    EXPECT_STREQ(large, "hello");
    EXPECT_EQ(box->GetText(nullptr, 8), 0u);
    box->SetText(nullptr);
    EXPECT_EQ(box->GetTextLength(), 0);
    EXPECT_FLOAT_EQ(box->GetScroll(), 0.0f);
}

TEST_F(TextInputBoxTest, DrawsTheCaretOnlyWhenFocusedAndActive)
{
    CTextInputBox* box = Box();
    box->SetText("ab");
    // Counts the pixels that are not black inside the box, 160 to 480 by 240 to 288. The back
    // buffer is cleared first, or a caret from the previous drawing would still be counted.
    auto drawn = [&] {
        ClearBack();
        box->Draw();
        int count = 0;
        for (int y = 240; y < 288; ++y)
            for (int x = 160; x < 480; ++x)
                count += Pixel(x, y) != 0;
        return count;
    };
    const int withCaret = drawn();
    box->SetFocus(false);
    const int unfocused = drawn();
    // The focus is given back first, so in the last drawing only the inactive state can hide the
    // caret.
    box->SetFocus(true);
    box->SetActive(false);
    const int inactive = drawn();
    EXPECT_GT(withCaret, unfocused);
    EXPECT_EQ(unfocused, inactive);
    // Guards the comparison above, which would also hold if both drawings were empty.
    EXPECT_GT(unfocused, 0);
}

} // namespace
