// What a layout collects besides drawing: one rectangle per drawn line, and the
// rectangles covered by registered character ranges of the text (links).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CLineRects {
public:
    struct Record {
        int32_t left, top, right, bottom;
        uintptr_t value; // the line's source position in the text
    };

    void AddLineRect(int32_t x, int32_t y, int32_t width, int32_t height, uintptr_t value);
    bool GetLineRect(size_t index, Record* rect) const;
    bool GetLineValue(size_t index, uintptr_t* value) const;
    size_t Count() const { return m_records.size(); }
    void Clear() { m_records.clear(); }

private:
    std::vector<Record> m_records;
};

class CTextLinks {
public:
    struct Link {
        const char* start;
        uint32_t count; // characters
        uintptr_t value;
    };
    struct Rect {
        int32_t left, top, right, bottom;
        uint32_t line;
        const char* text; // the piece's first character in the laid-out text
        uint32_t count; // characters of the piece
        uintptr_t value;
    };

    // Refused when the new start or end lies within an existing link, both ends included.
    bool AddLink(const char* start, uint32_t count, uintptr_t value);
    const std::vector<Link>& Links() const { return m_links; }

    void AddRect(const Rect& rect);
    // All rectangles, line by line, within a line in the order they were made.
    const Rect* FirstRect();
    const Rect* NextRect();
    // Forgets the rectangles and keeps the links.
    void ClearRects();

private:
    std::vector<Link> m_links;
    std::vector<std::vector<Rect>> m_lines;
    size_t m_line = 0;
    size_t m_index = 0;
};

// The end of a link: `count` characters after `start`.
const char* TextLinkEnd(const char* start, uint32_t count);
