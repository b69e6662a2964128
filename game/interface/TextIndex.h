// The text index: which string-table text each dialogue line shows (and, through
// the string table, which sound it plays). The file "TXT\miraseIII.idx" holds, as
// 32-bit little-endian signed integers, the highest line number N, the record
// count M, then M records {text id, line}. Lines 0 to N have an entry; a record
// for a line outside them is skipped and a later record for a line replaces an
// earlier one.
//
// N is a bound, not a size: the table keeps only the lines that records set, so
// what it holds follows the records the file really has, whatever N and M say.
// A negative N is refused; records that M announces beyond the end of the file
// are not there and leave their lines without a text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CFileManager;

class CTextIndex {
public:
    // Reads the file through the file manager ("rb"). False, with an error line,
    // when it cannot be opened or its header is refused; the table is then absent.
    bool Load(CFileManager& files, const char* name);
    // The same from the file's bytes; `name` is for the log.
    bool Load(const uint8_t* data, size_t size, const char* name);
    // No table: every line reads -1.
    void Clear();

    bool IsLoaded() const { return m_loaded; }
    // N, the highest line (-1 without a table).
    int32_t GetHighest() const { return m_highest; }
    // The text id of a line; -1 without a table, outside 0 to N or for a line no record set.
    int32_t GetTextId(int32_t line) const;
    // The lines that records set.
    size_t CountLines() const { return m_lines.size(); }

private:
    bool m_loaded = false;
    int32_t m_highest = -1;
    // {line, text id}, ascending by line, one entry per line.
    std::vector<std::pair<int32_t, int32_t>> m_lines;
};
