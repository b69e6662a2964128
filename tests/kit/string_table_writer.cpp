#include "kit/string_table_writer.h"

#include "os/bytes.h"

#include <cstring>
#include <map>

std::vector<uint8_t> KitWriteStringTable(const std::vector<KitStringRecord>& records, uint32_t headerValue)
{
    std::vector<uint8_t> out(12);
    memcpy(out.data(), "STRv02.00.00", 12);
    CByteWriter w(out);
    w.U32(headerValue);
    w.U32(uint32_t(records.size()));
    std::map<uint32_t, const KitStringRecord*> last;
    for (const KitStringRecord& r : records) {
        w.U32(r.id);
        w.U32(uint32_t(r.sound.size()));
        w.U32(uint32_t(r.text.size()));
        w.U32(r.value);
        last[r.id] = &r;
    }
    for (const auto& [id, r] : last) {
        w.Bytes(r->sound.data(), r->sound.size());
        w.Bytes(r->text.data(), r->text.size());
    }
    return out;
}
