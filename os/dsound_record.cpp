#include "os/dsound_state.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace dsound_detail;

namespace {

// The mix of the most recently made replay device, written as it is made into
// the file MORVANE_SOUND_OUT names: 16-bit stereo PCM at the mix rate, its sizes
// set after every piece, so that the file is whole whenever the program ends.
class CMixRecorder {
public:
    void Append(const float* samples, size_t frames, DWORD rate)
    {
        // The rate counts only on the call that opens the file; later pieces are appended under
        // the header already written.
        if (!Open(rate))
            return;
        m_pcm.resize(frames * 2 * 2);
        for (size_t i = 0; i < frames * 2; ++i) {
            // Clamping keeps loud mixes from wrapping round: 1.5 becomes 32767, and 0.5 becomes
            // 16384, stored low byte first as 00 40.
            const long v = std::lrintf(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f);
            m_pcm[i * 2] = BYTE(v & 0xFF);
            m_pcm[i * 2 + 1] = BYTE((v >> 8) & 0xFF);
        }
        // WriteSizes leaves the file position just after the header, so without this seek the
        // piece would overwrite the first samples.
        std::fseek(m_file, 0, SEEK_END);
        if (std::fwrite(m_pcm.data(), 1, m_pcm.size(), m_file) != m_pcm.size()) {
            Fail("write");
            return;
        }
        m_bytes += uint32_t(m_pcm.size());
        WriteSizes();
    }
    // Frames written so far; -1 before the file is open or once it failed.
    long long Frames() const { return m_file ? static_cast<long long>(m_bytes / 4) : -1; }

private:
    bool Open(DWORD rate)
    {
        if (m_file || m_failed)
            return m_file != nullptr;
        const char* out = std::getenv("MORVANE_SOUND_OUT");
        // With no file named, recording is turned off silently and the variable is not read again.
        if (!out || !*out) {
            m_failed = true;
            return false;
        }
        m_file = std::fopen(out, "wb");
        if (!m_file) {
            Fail("open");
            return false;
        }
        BYTE header[44] = { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                            1, 0, 2, 0 };
        const DWORD bytesPerSecond = rate * 4;
        for (int i = 0; i < 4; ++i) {
            header[24 + i] = BYTE(rate >> (8 * i));
            header[28 + i] = BYTE(bytesPerSecond >> (8 * i));
        }
        header[32] = 4;
        header[34] = 16;
        std::memcpy(header + 36, "data", 4);
        if (std::fwrite(header, 1, sizeof header, m_file) != sizeof header) {
            Fail("write");
            return false;
        }
        WriteSizes();
        return true;
    }
    void WriteSizes()
    {
        // The first size leaves out the 8 bytes before its count ends: 44 header bytes less 8 is
        // 36.
        const uint32_t sizes[2] = { 36 + m_bytes, m_bytes };
        const long at[2] = { 4, 40 };
        for (int k = 0; k < 2; ++k) {
            BYTE le[4];
            for (int i = 0; i < 4; ++i)
                le[i] = BYTE(sizes[k] >> (8 * i));
            std::fseek(m_file, at[k], SEEK_SET);
            std::fwrite(le, 1, 4, m_file);
        }
        std::fflush(m_file);
    }
    void Fail(const char* what)
    {
        std::fprintf(stderr, "morvane: cannot %s the sound recording MORVANE_SOUND_OUT: %s\n", what,
                     std::strerror(errno));
        if (m_file)
            std::fclose(m_file);
        m_file = nullptr;
        m_failed = true;
    }

    FILE* m_file = nullptr;
    bool m_failed = false;
    uint32_t m_bytes = 0;
    std::vector<BYTE> m_pcm;
};

CMixRecorder& Recorder()
{
    static auto* recorder = new CMixRecorder;
    return *recorder;
}

} // namespace

long long dsstandin::RecordedFrames()
{
    Hold hold(StandInLock());
    return Recorder().Frames();
}

// Takes no lock itself; MixReplayTime already holds it.
void dsound_detail::RecordMix(const float* samples, size_t frames, DWORD rate)
{
    Recorder().Append(samples, frames, rate);
}
