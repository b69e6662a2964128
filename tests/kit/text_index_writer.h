// Text index files ("TXT\miraseIII.idx") for tests and the sample game.
#pragma once

#include <cstdint>
#include <vector>

struct KitTextIndexRecord {
    int32_t textId = 0;
    int32_t line = 0;
};

// The highest line N, the record count M as given (it may announce more records
// than follow, or be negative), then the records in order.
std::vector<uint8_t> KitWriteTextIndex(int32_t highest, int32_t count, const std::vector<KitTextIndexRecord>& records);
// M the number of records.
std::vector<uint8_t> KitWriteTextIndex(int32_t highest, const std::vector<KitTextIndexRecord>& records);
