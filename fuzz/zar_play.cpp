// The movie player playing an arbitrary file held in memory: Open with the
// pixel format of the header's unread byte 7, Play into a buffer (enlarged to
// 800 x 600 when bit 3 of that byte is set), then every frame decoded with its
// share of the soundtrack, the pictures going through the MPEG-4 and JPEG
// decoders. The clock stands still, so only these calls decode.
#include "kit/fake_time.h"
#include "zar_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static kit::FakeTime time;
    static kit::UseFakeTime use(time);
    std::vector<uint8_t> bytes(data, data + size); // exactly the input: reads past it are caught
    const uint8_t knob = zar_fuzz::Knob(data, size);
    CZarPlayer p;
    p.Init(CZarPlayer::kVersion, 0, nullptr, nullptr);
    p.SetScreenSize(knob & 8 ? 800 : 0);
    p.SetLoop(knob & 1);
    if (!p.SetMemoryFile(bytes.data(), bytes.size()) || p.Open(nullptr, knob % 4) != ZAR_OK)
        return 0;
    // Small frames only: the buffers are the frame's size.
    if (p.GetWidth() > 256 || p.GetHeight() > 256)
        return 0;
    const size_t pixels = p.GetScreenSize() ? 800 * 600 : size_t(p.GetWidth()) * p.GetHeight();
    std::vector<uint8_t> screen(pixels * 4 + 1);
    if (p.Play(screen.data(), CZarPlayer::OUTPUT_BUFFER, 0, 4) != ZAR_OK)
        return 0;
    std::vector<uint8_t> pcm(4 * 1470 * 2);
    const int frames = p.GetFrameCount();
    for (int step = 0; step < 2 * frames + 2 && p.IsRunning(); ++step)
        if (p.DecodeFrame(p.GetCurrentFrame(), pcm.data(), uint32_t(step ? pcm.size() / 2 : pcm.size())) != ZAR_OK)
            break;
    p.Close();
    return 0;
}
