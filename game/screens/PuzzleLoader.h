// The chapter loading screen, which only the game command "LoadAndSet" makes:
// it loads a level file and then asks for the switch to a level, decor, scene
// and view. Its progress screen comes with the chapter loading screen; until
// then the module asks for the load and the switch and ends.
#pragma once

#include "core/ScriptObject.h"

#include <string>

class CPuzzleLoader : public CScriptObject {
public:
    CPuzzleLoader(std::string file, std::string level, std::string decor, std::string scene, std::string view);
    bool Start() override;
    void Update(uint32_t time) override;

    const std::string m_file, m_level, m_decor, m_scene, m_view;

private:
    bool m_stopAsked = false;
};
