/*
 * Keeps the results of a layout: a flat list of line rectangles, and link rectangles grouped by
 * line number. Links are registered first, a layout then clears the old rectangles and adds new
 * ones, and the caller reads them back with FirstRect followed by NextRect. That reading position
 * is stored in the object, so only one walk can be under way at a time.
 */
#include "ui/TextLinks.h"

#include "os/mbcs.h"

void CLineRects::AddLineRect(int32_t x, int32_t y, int32_t width, int32_t height, uintptr_t value)
{
    m_records.push_back({ x, y, x + width, y + height, value });
}

bool CLineRects::GetLineRect(size_t index, Record* rect) const
{
    if (!rect || index >= m_records.size())
        return false;
    *rect = m_records[index];
    return true;
}

bool CLineRects::GetLineValue(size_t index, uintptr_t* value) const
{
    if (!value || index >= m_records.size())
        return false;
    *value = m_records[index].value;
    return true;
}

const char* TextLinkEnd(const char* start, uint32_t count)
{
    // A link lies inside a terminated text: the walk stops at the terminator.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(start);
    for (uint32_t i = 0; i < count && *p; ++i)
        p = _mbsinc(p);
    return reinterpret_cast<const char*>(p);
}

bool CTextLinks::AddLink(const char* start, uint32_t count, uintptr_t value)
{
    if (!start)
        return false;
    const char* end = TextLinkEnd(start, count);
    for (const Link& link : m_links) {
        const char* linkEnd = TextLinkEnd(link.start, link.count);
        bool startInside = start >= link.start && start <= linkEnd;
        bool endInside = end >= link.start && end <= linkEnd;
        if (startInside || endInside)
            return false;
    }
    // Only the pointer is kept, and every later AddLink walks the text behind it again, so that
    // text has to stay alive and unmoved.
    m_links.push_back({ start, count, value });
    return true;
}

void CTextLinks::AddRect(const Rect& rect)
{
    // Lines without links are left as empty rows, which NextRect steps over.
    if (m_lines.size() <= rect.line)
        m_lines.resize(size_t(rect.line) + 1);
    m_lines[rect.line].push_back(rect);
}

const CTextLinks::Rect* CTextLinks::FirstRect()
{
    m_line = 0;
    m_index = 0;
    return NextRect();
}

const CTextLinks::Rect* CTextLinks::NextRect()
{
    while (m_line < m_lines.size()) {
        // The returned pointer goes into the vector, so it is valid only until AddRect or
        // ClearRects changes the rows.
        if (m_index < m_lines[m_line].size())
            return &m_lines[m_line][m_index++];
        ++m_line;
        m_index = 0;
    }
    return nullptr;
}

void CTextLinks::ClearRects()
{
    m_lines.clear();
    m_line = 0;
    m_index = 0;
}
