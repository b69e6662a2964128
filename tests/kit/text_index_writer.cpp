#include "kit/text_index_writer.h"

#include "os/bytes.h"

std::vector<uint8_t> KitWriteTextIndex(int32_t highest, int32_t count, const std::vector<KitTextIndexRecord>& records)
{
    std::vector<uint8_t> out;
    CByteWriter w(out);
    w.U32(uint32_t(highest));
    w.U32(uint32_t(count));
    for (const KitTextIndexRecord& r : records) {
        w.U32(uint32_t(r.textId));
        w.U32(uint32_t(r.line));
    }
    return out;
}

std::vector<uint8_t> KitWriteTextIndex(int32_t highest, const std::vector<KitTextIndexRecord>& records)
{
    return KitWriteTextIndex(highest, int32_t(records.size()), records);
}
