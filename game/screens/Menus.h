// The game's menus as a module ("Menus" of the module factory): it runs
// "scp\Menus.scp", puts the menu interface (its script "scp\MenusInterface.scp")
// in place of the current interface while it runs and gives the screen back when
// it ends. It draws nothing itself but a black screen under the menu.
#pragma once

#include "game/screens/ScreenSwap.h"

class CMenuInterface;

class CMenus : public CScreenModule {
public:
    CMenus() = default;
    // Close: the core deletes an ended module without closing it.
    ~CMenus() override;

    // The module's script, the menu interface made current, then the module script's
    // Initialize (the first script whose interface commands reach the menu). False
    // when the script or the interface cannot be made (a log line for the interface).
    bool Start() override;
    // Deletes the menu interface and makes the previous interface current again; once.
    void Close() override;
    void Update(uint32_t) override { }

    CMenuInterface* GetInterface() const { return m_interface; }

    // The module factory's maker of the row.
    static CScriptObject* Make(const char* interfaceScript);

private:
    CMenuInterface* m_interface = nullptr;
};
