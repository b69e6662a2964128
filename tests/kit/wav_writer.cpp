#include "kit/wav_writer.h"

namespace kit {
namespace {

void U16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void U32(std::vector<uint8_t>& out, uint32_t v)
{
    U16(out, v & 0xFFFF);
    U16(out, v >> 16);
}
void Tag(std::vector<uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(tag[i]));
}

} // namespace

std::vector<uint8_t> WavFile(uint32_t rate, uint16_t bits, uint16_t channels, const std::vector<uint8_t>& pcm,
                             const WavOptions& options)
{
    std::vector<uint8_t> body;
    Tag(body, "WAVE");
    uint32_t fmtSize = options.fmtSize ? options.fmtSize : 16 + options.fmtExtra;
    Tag(body, "fmt ");
    U32(body, fmtSize);
    std::vector<uint8_t> fmt;
    U16(fmt, 1);
    U16(fmt, channels);
    U32(fmt, rate);
    U32(fmt, rate * channels * (bits / 8));
    U16(fmt, channels * (bits / 8));
    U16(fmt, bits);
    fmt.resize(fmtSize, 0xEE);
    body.insert(body.end(), fmt.begin(), fmt.end());
    if (fmtSize & 1)
        body.push_back(0);
    if (options.chunkBeforeData) {
        Tag(body, "LIST");
        U32(body, 5);
        Tag(body, "INFO");
        body.push_back('x');
        body.push_back(0); // pad
    }
    Tag(body, "data");
    U32(body, uint32_t(int64_t(pcm.size()) + options.dataSizeDelta));
    body.insert(body.end(), pcm.begin(), pcm.end());
    std::vector<uint8_t> file;
    Tag(file, "RIFF");
    U32(file, uint32_t(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

} // namespace kit
