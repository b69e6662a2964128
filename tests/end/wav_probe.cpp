// Reads a WAV file back for the end-to-end checks (16-bit or 32-bit float
// samples, the forms OpenAL's wave writer gives). Prints
// "<channels> <rate> <bits> <frames> <peak>", the peak from 0 to 1. With
// "first", it tells the first sound instead: "<start> <hertz>", when the first
// sample above a twentieth of full scale comes (in seconds) and the pitch of
// the first channel over the quarter of a second after it, from its crossings
// of zero. With "tone <hertz>", it tells whether that pitch sounds on its own
// somewhere: "<ratio> <start> <held>", the highest ratio, over windows of a
// twentieth of a second each starting half a window after the one before, of
// the power at that pitch to the stronger of the powers at 0.8 and 1.2 times it
// (Goertzel filters over the channels' mean; windows where the pitch stays
// below a thousandth of full scale count 0), when that window starts in
// seconds, and how long the pitch is held: the longest run of windows in a row
// with a ratio of 4 or more, in seconds (half a window each); "tone <hertz>
// <from>" looks only at the windows that start at <from> seconds or later. A
// bell at the pitch gives tens; a click, whose spectrum is broad, about one,
// though a window that catches only the tail of one may give more: a tone that
// is held tells itself from that. With "level <hertz> <seconds>", how loud that
// pitch sounds over the last <seconds> of the file: the highest amplitude (as
// of a sine, in millionths of full scale) at that pitch over the same windows,
// the loudest moment of a repeated sound, whenever it came. With "peak <from>
// <to>", the loudest sample of either channel in the frames from <from> to
// before <to>, in millionths of full scale (silence: 0). With "starts <from>
// <to>", each sound that starts in those frames, one a line: "<frame> <peak>",
// the frame where either channel first goes above a 256th of full scale after
// at least 1000 frames at or below it, and the loudest sample over the 20
// frames from there, in millionths (the same short sound played at two levels
// gives their ratio).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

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
    const bool first = argc == 3 && strcmp(argv[2], "first") == 0;
    const bool tone = (argc == 4 || argc == 5) && strcmp(argv[2], "tone") == 0 && atof(argv[3]) > 0;
    const bool level = argc == 5 && strcmp(argv[2], "level") == 0 && atof(argv[3]) > 0 && atof(argv[4]) > 0;
    const bool span = argc == 5 && (strcmp(argv[2], "peak") == 0 || strcmp(argv[2], "starts") == 0);
    if (argc != 2 && !first && !tone && !level && !span) {
        fprintf(stderr, "usage: wav_probe <file.wav> [first | tone <hertz> [<from seconds>] | level <hertz> <seconds>"
                        " | peak <from> <to> | starts <from> <to>]\n");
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
        if (memcmp(&b[at], "fmt ", 4) == 0 && size >= 16 && end <= b.size()) {
            tag = Le(b, body, 2);
            channels = Le(b, body + 2, 2);
            rate = Le(b, body + 4, 4);
            bits = Le(b, body + 14, 2);
            if (tag == 0xFFFE && size >= 26)
                tag = Le(b, body + 24, 2); // the sub-format's first word
        } else if (memcmp(&b[at], "data", 4) == 0 && channels && (bits == 16 || (bits == 32 && tag == 3))) {
            end = std::min(end, b.size());
            const size_t step = bits / 8;
            auto sample = [&](size_t p) {
                if (bits == 16)
                    return int16_t(Le(b, p, 2)) / 32768.0;
                uint32_t word = Le(b, p, 4);
                float f;
                memcpy(&f, &word, 4);
                return double(f);
            };
            const size_t frames = (end - body) / step / channels;
            if (span) {
                // The loudest channel at frame `f`.
                auto loudest = [&](size_t f) {
                    double m = 0;
                    for (uint32_t c = 0; c < channels; ++c)
                        m = std::max(m, std::fabs(sample(body + (f * channels + c) * step)));
                    return m;
                };
                // The loudest sample of the frames from `a` to before `b`.
                auto peak = [&](size_t a, size_t b) {
                    double m = 0;
                    for (size_t f = a; f < std::min(b, frames); ++f)
                        m = std::max(m, loudest(f));
                    return m;
                };
                const size_t from = std::min<size_t>(strtoull(argv[3], nullptr, 10), frames);
                const size_t to = std::min<size_t>(strtoull(argv[4], nullptr, 10), frames);
                if (strcmp(argv[2], "peak") == 0) {
                    printf("%.0f\n", 1e6 * peak(from, to));
                    return 0;
                }
                constexpr double kAbove = 1.0 / 256;
                constexpr size_t kQuiet = 1000, kSpan = 20;
                size_t quiet = 0;
                for (size_t f = from > kQuiet ? from - kQuiet : 0; f < to; ++f) {
                    if (loudest(f) <= kAbove) {
                        ++quiet;
                        continue;
                    }
                    if (quiet >= kQuiet && f >= from)
                        printf("%zu %.0f\n", f, 1e6 * peak(f, f + kSpan));
                    quiet = 0;
                }
                return 0;
            }
            if (tone || level) {
                const double hertz = atof(argv[3]);
                const size_t window = rate / 20;
                if (window == 0 || frames < window) {
                    fprintf(stderr, "wav_probe: %s has no twentieth of a second of sound\n", argv[1]);
                    return 1;
                }
                // The power at `f` of the window from frame `from` (Goertzel), per sample squared.
                auto power = [&](size_t from, double f) {
                    const double k = 2.0 * std::cos(2.0 * M_PI * f / rate);
                    double s1 = 0, s2 = 0;
                    for (size_t i = 0; i < window; ++i) {
                        double x = 0;
                        for (uint32_t c = 0; c < channels; ++c)
                            x += sample(body + ((from + i) * channels + c) * step);
                        const double s0 = x / channels + k * s1 - s2;
                        s2 = s1;
                        s1 = s0;
                    }
                    return (s1 * s1 + s2 * s2 - k * s1 * s2) / (double(window) * window);
                };
                double best = 0, bestAt = 0;
                // The first window on the grid of half windows that starts at <from> or later.
                const size_t half = std::max<size_t>(window / 2, 1);
                if (level) {
                    const double last = atof(argv[4]) * rate;
                    const size_t from = last < double(frames) ? frames - size_t(last) : 0;
                    double loudest = 0;
                    for (size_t at = from; at + window <= frames; at += half)
                        loudest = std::max(loudest, power(at, hertz));
                    printf("%.0f\n", 2e6 * std::sqrt(loudest));
                    return 0;
                }
                const double since = argc == 5 ? std::max(0.0, atof(argv[4])) : 0.0;
                const size_t start = (size_t(std::ceil(since * rate)) + half - 1) / half * half;
                size_t run = 0, longest = 0;
                for (size_t from = start; from + window <= frames; from += half) {
                    const double at = power(from, hertz);
                    double ratio = 0;
                    if (at >= 0.25e-6) { // a sine of amplitude A gives A * A / 4: a thousandth of full scale
                        const double around = std::max(power(from, hertz * 0.8), power(from, hertz * 1.2));
                        ratio = around > 0 ? at / around : 1e9;
                    }
                    if (ratio > best) {
                        best = ratio;
                        bestAt = double(from) / rate;
                    }
                    run = ratio >= 4 ? run + 1 : 0;
                    longest = std::max(longest, run);
                }
                printf("%.1f %.3f %.3f\n", std::min(best, 1e6), bestAt, double(longest * half) / rate);
                return 0;
            }
            if (first) {
                size_t at = 0;
                while (at < frames && std::fabs(sample(body + at * channels * step)) <= 0.05)
                    ++at;
                const size_t span = rate / 4;
                if (at + span > frames || rate == 0) {
                    fprintf(stderr, "wav_probe: %s has no quarter of a second of sound\n", argv[1]);
                    return 1;
                }
                size_t crossings = 0;
                bool above = sample(body + at * channels * step) > 0;
                for (size_t f = at + 1; f < at + span; ++f) {
                    bool now = sample(body + f * channels * step) > 0;
                    crossings += now != above;
                    above = now;
                }
                printf("%.3f %.0f\n", double(at) / rate, crossings * 2.0);
                return 0;
            }
            double peak = 0;
            for (size_t p = body; p + step <= end; p += step)
                peak = std::max(peak, std::fabs(sample(p)));
            printf("%u %u %u %zu %.4f\n", channels, rate, bits, frames, peak);
            return 0;
        }
        at = end + (size & 1);
    }
    fprintf(stderr, "wav_probe: %s holds no sound this probe reads\n", argv[1]);
    return 1;
}
