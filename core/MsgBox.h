// The shared message box: its surfaces go with the display rebuild.
#pragma once

class CMsgBox {
public:
    static void Release();
    static void Refresh();
};
