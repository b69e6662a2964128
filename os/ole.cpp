#include "os/ole.h"

HRESULT CoInitialize(void*)
{
    return S_OK;
}

void CoUninitialize()
{
}
