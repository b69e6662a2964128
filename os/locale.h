// The C runtime's locale as the program selects it. The name is recorded and
// reported back, but the host's C locale is never changed: numbers are read and
// written in the "C" form whatever the game's language.
#pragma once

// Records `name` for every category and returns it; null only reads. "C" until set.
const char* OsSetLocale(const char* name);
const char* OsGetLocale();
// Tests: back to "C".
void OsResetLocale();
