#include "scene3d/DbFile.h"

#include "platform/Log.h"

bool LoadDbFile(const char* name, std::vector<CSceneDbNode>& nodes)
{
    nodes.clear();
    Log("Erreur( LoadDbFile ) : base de scene %s non lisible dans cette version !\n", name ? name : "");
    return false;
}
