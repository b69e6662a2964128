/*
 * Keeps the core's font descriptions as plain data, copying the face names and turning a null one
 * into an empty string.
 */
#include "ui/CoreFonts.h"

bool CCoreFontManager::Initialize(const SCoreFontDesc* fonts, int count, uint32_t charset)
{
    if (!fonts || count <= 0)
        return false;
    m_fonts.clear();
    for (int i = 0; i < count; ++i)
        m_fonts.push_back(Font { fonts[i].face ? fonts[i].face : "", fonts[i].height, fonts[i].weight,
            fonts[i].italic });
    m_charset = charset;
    return true;
}

void CCoreFontManager::ReleaseFonts()
{
    m_fonts.clear();
}
