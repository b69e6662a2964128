// COM's per-thread initialisation, as the game's start and end call it. Nothing
// here needs COM: both succeed and do nothing.
#pragma once

#include "os/dxresult.h"

HRESULT CoInitialize(void* reserved);
void CoUninitialize();
