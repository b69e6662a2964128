// The program's code page. Game text (data, scripts, the engine's own messages)
// stays in bytes of the game's Windows code page inside the engine; it becomes
// UTF-8 only where it leaves for the host: the log file, the window title, the
// standard error copy of the debugger output.
#pragma once

#include "os/wintypes.h"

#include <cstdint>
#include <string>
#include <string_view>

// The code page of the program's text (Windows' "ANSI" code page): 1252 until set.
UINT GetACP();

// 1252 (Western), 1251 (Russian), 932 (Japanese), 936 (simplified Chinese),
// 949 (Korean) or 950 (traditional Chinese). Any other value is refused and
// changes nothing.
bool OsSetCodePage(UINT codePage);

// Text of the given code page, or of the program's, as UTF-8. A byte or byte
// sequence that the code page does not define becomes U+FFFD.
std::string OsAnsiToUtf8(std::string_view text, UINT codePage);
std::string OsAnsiToUtf8(std::string_view text);

// The Unicode character of one character code of the code page: a single byte,
// or lead * 256 + trail for a double-byte character. 0xFFFD for a code the
// code page does not define.
uint32_t OsCodePageCharacter(UINT codePage, uint32_t code);
