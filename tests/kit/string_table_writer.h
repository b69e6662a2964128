// String table files for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct KitStringRecord {
    uint32_t id = 0;
    std::string sound; // written as it is (may hold NUL bytes)
    std::string text;
    uint32_t value = 0;
};

// Records in the order given; the strings once per id in ascending id order,
// those of the id's last record.
std::vector<uint8_t> KitWriteStringTable(
    const std::vector<KitStringRecord>& records, uint32_t headerValue = 0);
