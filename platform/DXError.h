// DirectX failures turned into exceptions whose text names the failing operation
// and the result code.
#pragma once

#include "os/wintypes.h"

#include <cstddef>

struct DXResultName {
    HRESULT code;
    const char* name;
};

// DD_OK and the DirectDraw results by name, then the Direct3D results by code.
extern const DXResultName DXDirectDrawResultNames[];
extern const size_t DXDirectDrawResultCount;
// The DirectInput results; where several names share a code, the last row's
// name is the one reported.
extern const DXResultName DXDirectInputResultNames[];
extern const size_t DXDirectInputResultCount;

// Throw Morvane::CDirectDrawException / CDirectInputException with the text
// "Direct Draw (<name>) : <context>\n" ("Direct Input (...)"), or an empty text
// for a code no row names, and the result code.
[[noreturn]] void DXCheckDirectDraw(const char* context, HRESULT result);
[[noreturn]] void DXCheckDirectInput(const char* context, HRESULT result);
