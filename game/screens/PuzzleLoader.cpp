#include "game/screens/PuzzleLoader.h"

#include "core/Core.h"

CPuzzleLoader::CPuzzleLoader(std::string file, std::string level, std::string decor, std::string scene, std::string view)
    : m_file(std::move(file))
    , m_level(std::move(level))
    , m_decor(std::move(decor))
    , m_scene(std::move(scene))
    , m_view(std::move(view))
{
}

bool CPuzzleLoader::Start()
{
    CCore* core = CCore::Existing();
    if (!core || !core->PostLoadLevel(m_file.c_str()))
        return false;
    return core->PostSetStateLevel(m_level.c_str(), m_decor.c_str(), m_scene.c_str(), m_view.c_str());
}

void CPuzzleLoader::Update(uint32_t)
{
    // The switch asked for ends the module's frame with the long cross-fade; the module ends with it.
    if (m_stopAsked)
        return;
    m_stopAsked = true;
    if (CCore* core = CCore::Existing())
        core->StopPuzzle();
}
