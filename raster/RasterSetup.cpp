// The vertex list and the portable triangle set-up and edge walker.
#include "raster/RasterSetup.h"

#include "platform/Log.h"

void RasterClearVertices()
{
    g_pRasterVertexEnd = g_RasterVertex;
}

bool RasterAppendVertex(const CRasterVertex& vertex)
{
    if (RasterVertexCount("RasterAppendVertex") < 0)
        return false;
    if (g_pRasterVertexEnd == g_RasterVertex + RASTER_MAX_VERTICES) {
        Log("Erreur ( RasterAppendVertex ) : plus de %zu sommets", RASTER_MAX_VERTICES);
        return false;
    }
    *g_pRasterVertexEnd++ = vertex;
    return true;
}

ptrdiff_t RasterVertexCount(const char* who)
{
    // Compared as addresses: the end pointer may have been set to anything.
    auto end = reinterpret_cast<uintptr_t>(g_pRasterVertexEnd);
    auto first = reinterpret_cast<uintptr_t>(g_RasterVertex);
    auto last = reinterpret_cast<uintptr_t>(g_RasterVertex + RASTER_MAX_VERTICES);
    if (end < first || end > last || (end - first) % sizeof(CRasterVertex) != 0) {
        Log("Erreur ( %s ) : fin de la liste de sommets hors du tableau", who);
        return -1;
    }
    return ptrdiff_t((end - first) / sizeof(CRasterVertex));
}

void RasterTriangleSetup()
{
}

void RasterEdgeWalker()
{
}
