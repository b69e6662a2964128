#include "os/user.h"
#include "os/window.h"
#include "platform/Keys.h"

#include <gtest/gtest.h>

namespace {

class KeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OsResetUser();
        BuildKeyTables();
    }
    void TearDown() override
    {
        OsResetUser();
        BuildKeyTables();
    }
    static void Key(uint32_t code, bool down)
    {
        OsEvent event { down ? OsEventType::KeyDown : OsEventType::KeyUp };
        event.code = code;
        OsInjectEvent(event);
    }
};

TEST_F(KeysTest, ForwardTablesFollowTheKeyTable)
{
    struct Row {
        uint32_t id;
        const char* name;
        uint32_t directInput;
        uint32_t virtualKey;
    };
    const Row rows[] = { { 1, "escape", 1, 27 }, { 12, "minus", 12, 255 }, { 29, "leftControl", 29, 162 },
        { 62, "f4", 62, 115 }, { 83, "numapdDecimal", 83, 110 }, { 84, "f11", 87, 122 },
        { 89, "kana", 112, 255 }, { 102, "numpadEnter", 156, 108 }, { 107, "rightAlt", 184, 165 },
        { 120, "appMenu", 221, 93 }, { 121, "control", 29, 17 }, { 122, "alt", 56, 18 },
        { 123, "shift", 42, 16 } };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(g_DirectInputKeyTable[row.id], row.directInput);
        EXPECT_EQ(g_VirtualKeyTable[row.id], row.virtualKey);
        EXPECT_EQ(g_KeyNames[row.id], row.name);
        EXPECT_EQ(g_KeyIds[row.name], row.id);
    }
    for (uint32_t id = 1; id <= 83; ++id)
        EXPECT_EQ(g_DirectInputKeyTable[id], id);
    EXPECT_EQ(g_KeyNames.size(), 123u);
    EXPECT_EQ(g_KeyIds.size(), 123u);
    EXPECT_EQ(g_KeyNames.count(0), 0u);
}

TEST_F(KeysTest, ReverseTablesHoldTheHigherIdOfASharedCode)
{
    EXPECT_EQ(g_DirectInputKeyReverse[29], 121u);
    EXPECT_EQ(g_DirectInputKeyReverse[56], 122u);
    EXPECT_EQ(g_DirectInputKeyReverse[42], 123u);
    EXPECT_EQ(g_DirectInputKeyReverse[184], 107u);
    EXPECT_EQ(g_DirectInputKeyReverse[87], 84u);
    EXPECT_EQ(g_DirectInputKeyReverse[84], 0u);
    EXPECT_EQ(g_VirtualKeyReverse[110], 104u);
    const uint32_t sided[][2] = { { 162, 29 }, { 160, 42 }, { 161, 54 }, { 164, 56 }, { 163, 103 },
        { 165, 107 }, { 17, 121 }, { 18, 122 }, { 16, 123 } };
    for (const auto& pair : sided)
        EXPECT_EQ(g_VirtualKeyReverse[pair[0]], pair[1]) << pair[0];
    // Every id without a virtual key shares the code 255; the last of them holds it.
    EXPECT_EQ(g_VirtualKeyReverse[255], 106u);
    for (uint32_t id : { 12u, 13u, 26u, 27u, 39u, 40u, 41u, 43u, 51u, 52u, 53u, 89u, 101u, 106u })
        EXPECT_EQ(g_VirtualKeyTable[id], KEY_NO_CODE) << id;
}

TEST_F(KeysTest, ModeSelectsTheTablesAndIgnoresUnknownModes)
{
    EXPECT_EQ(g_KeyboardMode, KEYBOARD_MODE_VIRTUAL_KEYS);
    EXPECT_EQ(g_KeyTable, g_VirtualKeyTable);
    SetKeyboardMode(KEYBOARD_MODE_DIRECT_INPUT);
    EXPECT_EQ(g_KeyTable, g_DirectInputKeyTable);
    EXPECT_EQ(g_KeyReverse, g_DirectInputKeyReverse);
    SetKeyboardMode(2);
    EXPECT_EQ(g_KeyboardMode, KEYBOARD_MODE_DIRECT_INPUT);
    EXPECT_EQ(g_KeyTable, g_DirectInputKeyTable);

    // Left Alt reports the generic id; the state of "alt" is that of code 56.
    g_LastKey = 56;
    g_KeyStates[56] = 1;
    EXPECT_EQ(LastKeyId(), 122u);
    EXPECT_TRUE(IsKeyDown(122));
    EXPECT_TRUE(IsKeyDown(56));
    g_LastKey = 184;
    EXPECT_EQ(LastKeyId(), 107u);

    SetKeyboardMode(KEYBOARD_MODE_VIRTUAL_KEYS);
    g_LastKey = 110;
    EXPECT_EQ(LastKeyId(), 104u);
}

TEST_F(KeysTest, KeyToCharTranslatesTheLastKeyInBothModes)
{
    struct Case {
        uint32_t mode;
        uint32_t lastKey;
        bool shift;
        int8_t expected;
    };
    const Case cases[] = {
        { KEYBOARD_MODE_DIRECT_INPUT, 30, false, 97 }, // "a"
        { KEYBOARD_MODE_DIRECT_INPUT, 30, true, 65 }, // Shift+"a"
        { KEYBOARD_MODE_DIRECT_INPUT, 1, false, 0 }, // escape: a control character
        { KEYBOARD_MODE_DIRECT_INPUT, 3, true, '@' },
        { KEYBOARD_MODE_DIRECT_INPUT, 200, false, 0 }, // up: no character
        { KEYBOARD_MODE_VIRTUAL_KEYS, 'A', false, 97 },
        { KEYBOARD_MODE_VIRTUAL_KEYS, 'A', true, 65 },
        { KEYBOARD_MODE_VIRTUAL_KEYS, 0x20, false, 32 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastKey);
        OsResetUser();
        if (c.shift)
            Key(0x2A, true);
        SetKeyboardMode(c.mode);
        g_LastKey = c.lastKey;
        EXPECT_EQ(KeyToChar(), c.expected);
    }
}

TEST_F(KeysTest, KeyToCharGivesHighCharactersAsNegativeValues)
{
    OsSetKeyCharacters(0x03, 0xE9, '2'); // a layout whose "2" key gives e-acute
    SetKeyboardMode(KEYBOARD_MODE_DIRECT_INPUT);
    g_LastKey = 3;
    EXPECT_EQ(KeyToChar(), static_cast<int8_t>(0xE9));
    OsSetKeyCharacters(0x03, '2', '@');
}

} // namespace
