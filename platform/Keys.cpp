#include "platform/Keys.h"

#include "os/user.h"

#include <cstring>

uint32_t g_VirtualKeyTable[KEY_ID_COUNT];
uint32_t g_DirectInputKeyTable[KEY_ID_COUNT];
uint32_t g_VirtualKeyReverse[256];
uint32_t g_DirectInputKeyReverse[256];
uint32_t g_KeyboardMode = KEYBOARD_MODE_VIRTUAL_KEYS;
const uint32_t* g_KeyTable = g_VirtualKeyTable;
const uint32_t* g_KeyReverse = g_VirtualKeyReverse;
uint8_t g_KeyStates[256];
uint32_t g_LastKey = 0;
std::map<uint32_t, std::string> g_KeyNames;
std::map<std::string, uint32_t> g_KeyIds;

namespace {

struct KeyRecord {
    const char* name;
    uint32_t directInput;
    uint32_t virtualKey;
};

// By key id, from 0.
const KeyRecord kKeys[KEY_ID_COUNT] = { { nullptr, 0, 0 }, { "escape", 1, 27 }, { "one", 2, 49 },
    { "two", 3, 50 }, { "three", 4, 51 }, { "four", 5, 52 }, { "five", 6, 53 }, { "six", 7, 54 },
    { "seven", 8, 55 }, { "eight", 9, 56 }, { "nine", 10, 57 }, { "zero", 11, 48 }, { "minus", 12, 255 },
    { "equals", 13, 255 }, { "backspace", 14, 8 }, { "tab", 15, 9 }, { "q", 16, 81 }, { "w", 17, 87 },
    { "e", 18, 69 }, { "r", 19, 82 }, { "t", 20, 84 }, { "y", 21, 89 }, { "u", 22, 85 }, { "i", 23, 73 },
    { "o", 24, 79 }, { "p", 25, 80 }, { "leftBracket", 26, 255 }, { "rightBracket", 27, 255 },
    { "enter", 28, 13 }, { "leftControl", 29, 162 }, { "a", 30, 65 }, { "s", 31, 83 }, { "d", 32, 68 },
    { "f", 33, 70 }, { "g", 34, 71 }, { "h", 35, 72 }, { "j", 36, 74 }, { "k", 37, 75 }, { "l", 38, 76 },
    { "semicolon", 39, 255 }, { "apostrophe", 40, 255 }, { "grave", 41, 255 }, { "leftShift", 42, 160 },
    { "backslash", 43, 255 }, { "z", 44, 90 }, { "x", 45, 88 }, { "c", 46, 67 }, { "v", 47, 86 },
    { "b", 48, 66 }, { "n", 49, 78 }, { "m", 50, 77 }, { "comma", 51, 255 }, { "period", 52, 255 },
    { "slash", 53, 255 }, { "rightShift", 54, 161 }, { "numpadMultiply", 55, 106 }, { "leftAlt", 56, 164 },
    { "space", 57, 32 }, { "capital", 58, 20 }, { "f1", 59, 112 }, { "f2", 60, 113 }, { "f3", 61, 114 },
    { "f4", 62, 115 }, { "f5", 63, 116 }, { "f6", 64, 117 }, { "f7", 65, 118 }, { "f8", 66, 119 },
    { "f9", 67, 120 }, { "f10", 68, 121 }, { "numLock", 69, 144 }, { "scrollLock", 70, 145 },
    { "numpadSeven", 71, 103 }, { "numpadEight", 72, 104 }, { "numpadNine", 73, 105 },
    { "numpadSubtract", 74, 109 }, { "numpadFour", 75, 100 }, { "numpadFive", 76, 101 },
    { "numpadSix", 77, 102 }, { "numpadAdd", 78, 107 }, { "numpadOne", 79, 97 }, { "numpadTwo", 80, 98 },
    { "numpadThree", 81, 99 }, { "numpadZero", 82, 96 }, { "numapdDecimal", 83, 110 }, { "f11", 87, 122 },
    { "f12", 88, 123 }, { "f13", 100, 124 }, { "f14", 101, 125 }, { "f15", 102, 126 }, { "kana", 112, 255 },
    { "convert", 121, 255 }, { "noConvert", 123, 255 }, { "yen", 125, 255 }, { "numpadEquals", 141, 255 },
    { "circumflex", 144, 255 }, { "at", 145, 255 }, { "colon", 146, 255 }, { "underline", 147, 255 },
    { "kanji", 148, 255 }, { "stop", 149, 255 }, { "ax", 150, 255 }, { "unlabeled", 151, 255 },
    { "numpadEnter", 156, 108 }, { "rightControl", 157, 163 }, { "numpadComma", 179, 110 },
    { "numpadDivide", 181, 111 }, { "sysrq", 183, 255 }, { "rightAlt", 184, 165 }, { "home", 199, 36 },
    { "up", 200, 38 }, { "pageUp", 201, 33 }, { "left", 203, 37 }, { "right", 205, 39 }, { "end", 207, 35 },
    { "down", 208, 40 }, { "pageDown", 209, 34 }, { "insert", 210, 45 }, { "erase", 211, 46 },
    { "leftWindows", 219, 91 }, { "rightWindows", 220, 92 }, { "appMenu", 221, 93 }, { "control", 29, 17 },
    { "alt", 56, 18 }, { "shift", 42, 16 } };

struct KeyTableBuilder {
    KeyTableBuilder() { BuildKeyTables(); }
} g_keyTableBuilder;

} // namespace

void BuildKeyTables()
{
    std::memset(g_KeyStates, 0, sizeof g_KeyStates);
    g_LastKey = 0;
    std::memset(g_VirtualKeyReverse, 0, sizeof g_VirtualKeyReverse);
    std::memset(g_DirectInputKeyReverse, 0, sizeof g_DirectInputKeyReverse);
    for (uint32_t id = 0; id < KEY_ID_COUNT; ++id) {
        g_VirtualKeyTable[id] = kKeys[id].virtualKey;
        g_DirectInputKeyTable[id] = kKeys[id].directInput;
    }
    for (uint32_t id = 0; id < KEY_ID_COUNT; ++id) {
        g_VirtualKeyReverse[g_VirtualKeyTable[id] & 0xFF] = id;
        g_DirectInputKeyReverse[g_DirectInputKeyTable[id] & 0xFF] = id;
    }
    SetKeyboardMode(KEYBOARD_MODE_VIRTUAL_KEYS);
    g_KeyNames.clear();
    g_KeyIds.clear();
    for (uint32_t id = 1; id < KEY_ID_COUNT; ++id)
        g_KeyNames[id] = kKeys[id].name;
    for (const auto& [id, name] : g_KeyNames)
        g_KeyIds[name] = id;
}

void SetKeyboardMode(uint32_t mode)
{
    if (mode == KEYBOARD_MODE_VIRTUAL_KEYS) {
        g_KeyTable = g_VirtualKeyTable;
        g_KeyReverse = g_VirtualKeyReverse;
    } else if (mode == KEYBOARD_MODE_DIRECT_INPUT) {
        g_KeyTable = g_DirectInputKeyTable;
        g_KeyReverse = g_DirectInputKeyReverse;
    } else {
        return;
    }
    g_KeyboardMode = mode;
}

int8_t KeyToChar()
{
    BYTE state[256];
    GetKeyboardState(state);
    WORD character = 0;
    UINT key = g_LastKey & 0xFF;
    if (g_KeyboardMode == KEYBOARD_MODE_VIRTUAL_KEYS)
        ToAscii(key, MapVirtualKeyA(key, MAPVK_VK_TO_VSC), state, &character, 0);
    else
        ToAscii(MapVirtualKeyA(key, MAPVK_VSC_TO_VK), key, state, &character, 0);
    if (character < 32 || character > 255)
        return 0;
    return static_cast<int8_t>(static_cast<uint8_t>(character));
}
