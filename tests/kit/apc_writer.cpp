#include "kit/apc_writer.h"

#include "os/bytes.h"

namespace kit {

std::vector<uint8_t> ApcFile(const ApcFields& fields, const std::vector<uint8_t>& codes)
{
    std::vector<uint8_t> out;
    CByteWriter w(out);
    std::string magic = fields.magic, version = fields.version;
    magic.resize(8, '_');
    version.resize(4, '0');
    w.Bytes(magic.data(), 8);
    w.Bytes(version.data(), 4);
    w.U32(fields.samples);
    w.U32(fields.rate);
    w.U32(uint32_t(fields.left));
    w.U32(uint32_t(fields.right));
    w.U32(fields.stereo);
    for (size_t i = 0; i < codes.size(); i += 2)
        out.push_back(uint8_t((codes[i] & 15) << 4 | (i + 1 < codes.size() ? codes[i + 1] & 15 : 0)));
    return out;
}

} // namespace kit
