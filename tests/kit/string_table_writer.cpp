#include "kit/string_table_writer.h"

#include <cstring>
#include <map>

namespace {
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
} // namespace

std::vector<uint8_t> KitWriteStringTable(const std::vector<KitStringRecord>& records, uint32_t headerValue)
{
    std::vector<uint8_t> out(12);
    memcpy(out.data(), "STRv02.00.00", 12);
    Put32(out, headerValue);
    Put32(out, uint32_t(records.size()));
    std::map<uint32_t, const KitStringRecord*> last;
    for (const KitStringRecord& r : records) {
        Put32(out, r.id);
        Put32(out, uint32_t(r.sound.size()));
        Put32(out, uint32_t(r.text.size()));
        Put32(out, r.value);
        last[r.id] = &r;
    }
    for (const auto& [id, r] : last) {
        out.insert(out.end(), r->sound.begin(), r->sound.end());
        out.insert(out.end(), r->text.begin(), r->text.end());
    }
    return out;
}
