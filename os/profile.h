// Private profile files (INI files) with Windows semantics: "[section]" headers,
// "key=value" lines, ';' comment lines; sections and keys matched without regard
// to letter case; blanks around keys and values ignored, a value in matching
// quotes read without them. A missing file, a folder or a file that cannot be
// read reads as empty. A write keeps every other line of the file as it stands;
// a new file is written with CR LF line ends; a file that is there but cannot be
// read is left alone (the write fails).
#pragma once

#include "os/wintypes.h"

// Copies the value of `key` in `section` (or `defaultValue`, without its trailing
// blanks, when there is none) and returns its length. A null `section` lists the
// section names, a null `key` the keys of the section, each name terminated and
// the list ended by a second terminator. What does not fit is cut: a value then
// returns `size` - 1, a list `size` - 2.
DWORD GetPrivateProfileStringA(
    LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size, LPCSTR fileName);

// The value as a whole number: leading blanks skipped, a sign allowed, decimal
// digits or, after "0x", "0o" or "0b", hexadecimal, octal or binary ones; reading
// stops at the first other character. `defaultValue` when the key is missing or
// its value empty.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName);

// Sets `key` in `section` to `value`, creating the section (at the end of the
// file) and the file when needed. A null `value` removes the key, a null `key`
// the whole section. Returns FALSE when the file cannot be written.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

// Called when a read of `key` in `section` gives its default because the file
// cannot be read: `why` is "missing", "a folder" or the system's reason, `value`
// the default as text. Null: none (the default).
using OsProfileDefaultHook = void (*)(
    LPCSTR fileName, LPCSTR section, LPCSTR key, LPCSTR value, const char* why);
void OsSetProfileDefaultHook(OsProfileDefaultHook hook);
