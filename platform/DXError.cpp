#include "platform/DXError.h"

#include "os/dxresult.h"
#include "platform/Exception.h"

#include <cstdio>

#define DX_RESULT_ROW(name, value) { value, #name },

const DXResultName DXDirectDrawResultNames[]
    = { DX_DIRECTDRAW_RESULTS(DX_RESULT_ROW) DX_DIRECT3D_RESULTS(DX_RESULT_ROW) };
const size_t DXDirectDrawResultCount = sizeof DXDirectDrawResultNames / sizeof DXDirectDrawResultNames[0];

const DXResultName DXDirectInputResultNames[] = { DX_DIRECTINPUT_RESULTS(DX_RESULT_ROW) };
const size_t DXDirectInputResultCount = sizeof DXDirectInputResultNames / sizeof DXDirectInputResultNames[0];

#undef DX_RESULT_ROW

namespace {

// The message names the last row that carries the code; empty when none does.
void FormatResult(char (&message)[1024], const DXResultName* table, size_t count, const char* format,
    const char* context, HRESULT result)
{
    message[0] = '\0';
    for (size_t i = 0; i < count; ++i) {
        if (table[i].code == result)
            snprintf(message, sizeof message, format, table[i].name, context ? context : "");
    }
}

} // namespace

void DXCheckDirectDraw(const char* context, HRESULT result)
{
    char message[1024];
    FormatResult(message, DXDirectDrawResultNames, DXDirectDrawResultCount, "Direct Draw (%s) : %s\n",
        context, result);
    throw Morvane::CDirectDrawException(message, result);
}

void DXCheckDirectInput(const char* context, HRESULT result)
{
    char message[1024];
    FormatResult(message, DXDirectInputResultNames, DXDirectInputResultCount, "Direct Input (%s) : %s\n",
        context, result);
    throw Morvane::CDirectInputException(message, result);
}
