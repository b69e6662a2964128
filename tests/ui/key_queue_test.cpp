// The key queue: codes from the key handlers, the ring's overflow and its move
// to the front, the repeat of the last key pushed, and the handlers it takes
// over and gives back.
#include "os/user.h"
#include "platform/Callback.h"
#include "platform/Input.h"
#include "platform/Keys.h"
#include "ui/KeyQueue.h"
#include "ui/KeyboardReceiverItem.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Drives the key queue through the two global key handlers and compares the popped codes, or the
// ring's indexes and slots, with expected text. A simulated key event fills g_LastKey and then
// calls the handler, which puts a code in the ring; Drain pops the codes back as one string.
// Creating the queue puts its own handlers into the globals and destroying it restores the earlier
// ones, so the queue has to exist before a key is sent to it. Time moves by the UpdateRepeat calls
// alone, which keeps the repeat cases exact.
constexpr uint32_t kLeft = 111, kRight = 112, kEnter = 28, kA = 30, kB = 48, kF1 = 59, kShift = 123;

class KeyQueueTest : public ::testing::Test {
protected:
    // Press and Release copy entries out of g_KeyTable, so the tables have to be built before a
    // test sends its first key.
    void SetUp() override
    {
        OsResetUser();
        BuildKeyTables();
        SetKeyboardMode(KEYBOARD_MODE_DIRECT_INPUT);
        CKeyboardReceiverItem::ResetClass();
    }
    // The handlers, tables and receiver state are global, so they are reset here too and do not
    // carry over into the next test.
    void TearDown() override
    {
        CKeyboardReceiverItem::ResetClass();
        DXInputReset();
        OsResetUser();
        BuildKeyTables();
    }
};

// A key event as the window task dispatches it.
void Press(uint32_t keyId)
{
    // The handler is called with a null argument, so the key reaches it through g_LastKey, which
    // must be set before the call.
    g_LastKey = g_KeyTable[keyId];
    InvokeCallback(g_KeyDownHandler, nullptr);
}
void Release(uint32_t keyId)
{
    g_LastKey = g_KeyTable[keyId];
    InvokeCallback(g_KeyUpHandler, nullptr);
}

// Everything queued, as numbers separated by blanks.
std::string Drain(CKeyQueue& queue)
{
    std::string codes;
    // Pop returns 0 once nothing is unread, and that ends the loop; a queued code of 0 would cut
    // the string short.
    for (uint32_t code = queue.Pop(); code; code = queue.Pop())
        codes += (codes.empty() ? "" : " ") + std::to_string(code);
    return codes;
}

// Updates every 50 ms from `from` to `to`, both included.
void Hold(CKeyQueue& queue, uint32_t from, uint32_t to)
{
    // With this step a delay that needs more than 200 ms is first exceeded at 250, not at 200.
    for (uint32_t t = from; t <= to; t += 50)
        queue.UpdateRepeat(t);
}

TEST_F(KeyQueueTest, CodesRingAndRepeat)
{
    struct Case {
        const char* name;
        std::function<std::string(CKeyQueue&)> run;
        std::string expected;
    };
    const Case cases[] = {
        { "characters and editing keys",
            [](CKeyQueue& q) {
                // The letters give their lower-case character codes; the other four keys give the
                // small codes 7, 3, 15 and 2 in the order pressed.
                Press(kA), Press(kB), Press(kLeft), Press(kEnter), Press(1), Press(117);
                return Drain(q);
            },
            "97 98 7 3 15 2" },
        { "a key with neither character nor code queues nothing and keeps the held key",
            [](CKeyQueue& q) {
                Press(kA);
                Press(kF1);
                Press(kShift);
                return Drain(q) + " held " + std::to_string(q.GetHeldKey());
            },
            "97 held 30" },
        { "pop on an empty queue", [](CKeyQueue& q) { return std::to_string(q.Pop()); }, "0" },
        { "the 257th push is dropped",
            [](CKeyQueue& q) {
                // The values never reach 0. Slot 255 receives 32 + 55 = 87 and the 257th push
                // carries 88, so an overwritten last slot would show in the result.
                for (uint32_t i = 0; i < 257; ++i)
                    q.Push(32 + i % 200);
                return std::to_string(q.GetWriteIndex()) + " last " + std::to_string(q.GetSlot(255));
            },
            "256 last " + std::to_string(32 + 255 % 200) },
        { "after 10 pops a push moves the 246 unread codes to the front",
            [](CKeyQueue& q) {
                for (uint32_t i = 0; i < 256; ++i)
                    q.Push(1000 + i);
                for (int i = 0; i < 10; ++i)
                    q.Pop();
                // The write index stands at 256 here. The push first shifts codes 1010 to 1255
                // into slots 0 to 245, then stores 5000 in slot 246, which leaves the indexes at 0
                // and 247.
                q.Push(5000);
                return std::to_string(q.GetReadIndex()) + " " + std::to_string(q.GetWriteIndex()) + " "
                    + std::to_string(q.GetSlot(0)) + " " + std::to_string(q.GetSlot(245)) + " "
                    + std::to_string(q.GetSlot(246)) + " " + std::to_string(q.GetSlot(247));
            },
            "0 247 1010 1255 5000 0" },
        { "left held 1 s at 50 ms: once at the press, four repeats",
            [](CKeyQueue& q) {
                // A press carries no time of its own, so this call gives the queue its starting
                // time.
                q.UpdateRepeat(0);
                Press(kLeft);
                // Each repeat needs more than 200 ms since the one before, so with 50 ms steps
                // they fall at 250, 500, 750 and 1000.
                Hold(q, 50, 1000);
                return Drain(q);
            },
            "7 7 7 7 7" },
        { "releasing left keeps a later right repeating",
            [](CKeyQueue& q) {
                q.UpdateRepeat(0);
                Press(kLeft);
                Press(kRight);
                // Right was pressed last and is the key being repeated, so letting go of left must
                // not stop it; its one repeat comes at 250.
                Release(kLeft);
                Hold(q, 50, 300);
                return Drain(q);
            },
            "7 8 8" },
        { "releasing the held key stops the repeat",
            [](CKeyQueue& q) {
                q.UpdateRepeat(0);
                Press(kRight);
                Release(kRight);
                Hold(q, 50, 1000);
                return Drain(q);
            },
            "8" },
        { "the repeat waits for more than 200 ms",
            [](CKeyQueue& q) {
                q.UpdateRepeat(1000);
                Press(kA);
                // Exactly 200 ms after the press nothing is added yet; one millisecond more brings
                // the repeat.
                q.UpdateRepeat(1200);
                std::string early = Drain(q);
                q.UpdateRepeat(1201);
                return early + " / " + Drain(q);
            },
            "97 / 97" },
        { "a disabled queue ignores keys and does not repeat",
            [](CKeyQueue& q) {
                q.UpdateRepeat(0);
                Press(kA);
                // A is still down when the queue is disabled, so this covers both the new press of
                // B and the repeat that A would have had by 250.
                q.SetEnabled(false);
                Press(kB);
                Hold(q, 50, 500);
                return Drain(q);
            },
            "97" },
        { "reset empties the ring",
            [](CKeyQueue& q) {
                Press(kA), Press(kB);
                q.Reset();
                return std::to_string(q.Pop()) + " " + std::to_string(q.GetWriteIndex());
            },
            "0 0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The queue is a single shared instance; resetting it on both sides of a case keeps codes,
        // held key and time from reaching the next one.
        CKeyQueue::ResetClass();
        CKeyQueue* queue = CKeyQueue::GetInstance();
        ASSERT_NE(queue, nullptr);
        EXPECT_EQ(c.run(*queue), c.expected);
        CKeyQueue::ResetClass();
    }
}

// The two handlers below are plain functions without context, so they report through this string.
std::string g_handled;
void OldDown(void*)
{
    g_handled += "down;";
}
void OldUp(void*)
{
    g_handled += "up;";
}

TEST_F(KeyQueueTest, ReceiversStartAndEndTheQueueAndGiveTheHandlersBack)
{
    CFunctionCallback<void*> down(OldDown), up(OldUp);
    StoreCallback<void*>(g_KeyDownHandler, &down);
    StoreCallback<void*>(g_KeyUpHandler, &up);
    g_handled.clear();
    {
        CKeyboardReceiverItem first, second;
        // The first receiver brings the queue into being; the second one has to find that same
        // queue and only raise the count.
        ASSERT_TRUE(first.Init("first", 0, 0, 0.1f, 0.1f));
        CKeyQueue* queue = CKeyQueue::Existing();
        ASSERT_NE(queue, nullptr);
        ASSERT_TRUE(second.Init("second", 0, 0, 0.1f, 0.1f));
        EXPECT_EQ(CKeyQueue::Existing(), queue);
        EXPECT_EQ(CKeyboardReceiverItem::GetInstanceCount(), 2u);
        // While the queue exists the old handlers do not run.
        Press(kA);
        Release(kA);
        EXPECT_EQ(g_handled, "");
        EXPECT_EQ(queue->Pop(), 97u);
        first.Destroy();
        first.Destroy(); // counts once
        EXPECT_EQ(CKeyboardReceiverItem::GetInstanceCount(), 1u);
        EXPECT_EQ(CKeyQueue::Existing(), queue);
    }
    // The closing brace destroyed second, the last receiver alive, which ended the queue. The
    // destructor of first ran as well, after its two Destroy calls, and did not count again.
    EXPECT_EQ(CKeyboardReceiverItem::GetInstanceCount(), 0u);
    EXPECT_EQ(CKeyQueue::Existing(), nullptr);
    Press(kA);
    Release(kA);
    EXPECT_EQ(g_handled, "down;up;");
}

TEST_F(KeyQueueTest, NoHandlersBeforeMeansNoneAfter)
{
    StoreCallback<void*>(g_KeyDownHandler, static_cast<const CKeyCallback*>(nullptr));
    StoreCallback<void*>(g_KeyUpHandler, static_cast<const CKeyCallback*>(nullptr));
    CKeyQueue::GetInstance();
    // The globals were empty, so a handler found here can only be the one the queue installed.
    EXPECT_NE(g_KeyDownHandler, nullptr);
    CKeyQueue::DestroyInstance();
    EXPECT_EQ(g_KeyDownHandler, nullptr);
    EXPECT_EQ(g_KeyUpHandler, nullptr);
}

} // namespace
