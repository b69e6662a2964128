// Key ids and key names: the engine's own numbers for the keys of the keyboard
// (1 to 123, 0 for none), the two tables that translate them into virtual-key
// codes or DirectInput key codes, their reverse tables, the state of every
// device code and the last key. The tables are built before the program entry;
// creating the DirectInput keyboard switches to the DirectInput tables.
#pragma once

#include <cstdint>
#include <map>
#include <string>

constexpr uint32_t KEY_ID_COUNT = 124;
constexpr uint32_t KEY_NO_CODE = 255; // a key id without a virtual-key code

enum : uint32_t { KEYBOARD_MODE_VIRTUAL_KEYS = 0, KEYBOARD_MODE_DIRECT_INPUT = 1 };

// Key id -> device code, for each mode.
extern uint32_t g_VirtualKeyTable[KEY_ID_COUNT];
extern uint32_t g_DirectInputKeyTable[KEY_ID_COUNT];
// Device code -> key id (0 for a code that no id has).
extern uint32_t g_VirtualKeyReverse[256];
extern uint32_t g_DirectInputKeyReverse[256];
// The tables of the current mode.
extern uint32_t g_KeyboardMode;
extern const uint32_t* g_KeyTable;
extern const uint32_t* g_KeyReverse;
// Non-zero while the key of a device code is down; written by the window task.
extern uint8_t g_KeyStates[256];
// The device code of the last key event.
extern uint32_t g_LastKey;
// Key id <-> name, ids 1 to 123.
extern std::map<uint32_t, std::string> g_KeyNames;
extern std::map<std::string, uint32_t> g_KeyIds;

// Builds everything again (runs once before the program entry; tests call it
// to start from the initial state): key states cleared, virtual-key mode.
void BuildKeyTables();
// 0: virtual-key tables, 1: DirectInput tables; any other value changes nothing.
void SetKeyboardMode(uint32_t mode);
// The character of the last key under the current keyboard state, as a signed
// 8-bit value (128 to 255 come back negative), or 0 for none.
int8_t KeyToChar();

// Whether the key of an id is down in the current mode.
inline bool IsKeyDown(uint32_t id)
{
    return id < KEY_ID_COUNT && g_KeyStates[g_KeyTable[id] & 0xFF] != 0;
}
// The key id of the last key event in the current mode.
inline uint32_t LastKeyId()
{
    return g_KeyReverse[g_LastKey & 0xFF];
}
