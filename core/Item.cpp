#include "core/Item.h"

namespace {

std::map<std::string, ITEMLOADER>& Loaders()
{
    static std::map<std::string, ITEMLOADER> loaders;
    return loaders;
}

} // namespace

CItem::CItem(uint32_t kind)
    : m_kind(kind)
{
}

bool CItem::AddLoader(
    const char* className, Loader loader, Creater creater, Destroyer destroyer, uint32_t descriptionSize)
{
    if (!className)
        return false;
    ITEMLOADER entry;
    entry.loader = loader;
    entry.creater = creater;
    entry.destroyer = destroyer;
    entry.descriptionSize = descriptionSize;
    return Loaders().emplace(className, entry).second;
}

bool CItem::HasLoader(const char* className)
{
    return className && Loaders().count(className) != 0;
}

void CItem::ResetLoaders()
{
    Loaders().clear();
}
