// Reads a WAV file back for the end-to-end checks (16-bit or 32-bit float
// samples, the forms OpenAL's wave writer gives). Prints
// "<channels> <rate> <bits> <frames> <peak>", the peak from 0 to 1.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Builds a little-endian number from its highest byte down: the bytes 0x10, 0x27 give 0x2710,
// which is 10000. Nothing is checked here, so the caller must know that the bytes lie within b.
uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | b[at + size_t(i)];
    return v;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: wav_probe <file.wav>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || memcmp(b.data(), "RIFF", 4) != 0 || memcmp(b.data() + 8, "WAVE", 4) != 0) {
        fprintf(stderr, "wav_probe: %s is not a WAV file\n", argv[1]);
        return 1;
    }
    uint32_t channels = 0, rate = 0, bits = 0, tag = 0;
    size_t at = 12;
    while (at + 8 <= b.size()) {
        uint32_t size = Le(b, at + 4, 4);
        size_t body = at + 8;
        size_t end = body + size;
        // The size test covers the last plain field, two bytes at offset 14, and the end test
        // keeps the reads inside the file.
        if (memcmp(&b[at], "fmt ", 4) == 0 && size >= 16 && end <= b.size()) {
            tag = Le(b, body, 2);
            channels = Le(b, body + 2, 2);
            rate = Le(b, body + 4, 4);
            bits = Le(b, body + 14, 2);
            if (tag == 0xFFFE && size >= 26)
                tag = Le(b, body + 24, 2); // the sub-format's first word
        } else if (memcmp(&b[at], "data", 4) == 0 && channels && (bits == 16 || (bits == 32 && tag == 3))) {
            // A size that runs past the file is cut to what is there. The format must come first:
            // with channels still 0 a data chunk is skipped, which also keeps the frame division
            // from a zero.
            end = std::min(end, b.size());
            double peak = 0;
            size_t step = bits / 8;
            for (size_t p = body; p + step <= end; p += step) {
                double v;
                if (bits == 16) {
                    v = int16_t(Le(b, p, 2)) / 32768.0;
                } else {
                    uint32_t word = Le(b, p, 4);
                    float f;
                    memcpy(&f, &word, 4);
                    v = f;
                }
                peak = std::max(peak, std::fabs(v));
            }
            // Bytes to samples to frames: 400 bytes of 16-bit stereo are 400 / 2 / 2 = 100 frames.
            printf("%u %u %u %zu %.4f\n", channels, rate, bits, (end - body) / step / channels, peak);
            return 0;
        }
        // RIFF pads an odd chunk to an even length, so one of 5 bytes moves on by 8 + 5 + 1 = 14.
        at = end + (size & 1);
    }
    fprintf(stderr, "wav_probe: %s holds no sound this probe reads\n", argv[1]);
    return 1;
}
