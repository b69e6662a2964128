// The documentation-base screen as a module ("BaseDoc" of the module factory): it
// runs "scp\BaseDoc.scp", puts its interface in place of the current one while it
// runs and gives the screen back when it ends.
#pragma once

#include "core/ScriptObject.h"

class CBaseDocInterface;
class CInterface;

class CBaseDoc : public CScriptObject {
public:
    CBaseDoc() = default;
    // Close: the core deletes an ended module without closing it.
    ~CBaseDoc() override;

    bool Start() override;
    // Makes the interface that was current at the start current again and deletes its
    // own; a second Close does nothing.
    void Close() override;
    void Update(uint32_t) override { }
    void Draw() override { }
    void Refresh() override { }

    // Keeps the core's current interface as the one to give back.
    void BaseDocInit();

    CBaseDocInterface* GetInterface() const { return m_interface; }
    CInterface* GetPreviousInterface() const { return m_previous; }

    // The module factory's maker of the row.
    static CScriptObject* Make(const char* interfaceScript);

private:
    CInterface* m_previous = nullptr;
    CBaseDocInterface* m_interface = nullptr;
};
