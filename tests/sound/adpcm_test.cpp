// The APC codec: initialisation, sizes, header checks, a vector worked out by
// hand, encoding at full scale and block decoding against whole decoding.
#include "kit/apc_writer.h"
#include "os/bytes.h"
#include "sound/Adpcm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The codec's calls answer 2 until AdpcmInit has been given kAdpcmMagic, so the fixture
// initialises before a test body runs and resets afterwards, which keeps one test's initialised
// state out of the next. A failed ASSERT in SetUp makes gtest skip the body.
class AdpcmTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(AdpcmInit(kAdpcmMagic), 0); }
    void TearDown() override { AdpcmReset(); }
};

// Joins byte pairs low byte first, so the result does not depend on the host's byte order. An odd
// last byte would be dropped by the division.
std::vector<int16_t> Samples(const std::vector<uint8_t>& pcm)
{
    std::vector<int16_t> out(pcm.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(LoadLe16(&pcm[i * 2]));
    return out;
}

// Sizes the output by the codec's own answer, so the capacity handed to AdpcmEncode is exactly
// what it asked for. Stereo input is interleaved, left first. EXPECT is used because gtest's
// ASSERT macros cannot stand in a function that returns a value.
std::vector<uint8_t> Encode(const std::vector<int16_t>& pcm, int stereo, uint32_t rate = 22050)
{
    uint32_t bytes = uint32_t(pcm.size() * 2), size = 0;
    EXPECT_EQ(AdpcmGetEncodedSize(bytes, &size, stereo), 0);
    std::vector<uint8_t> apc(size);
    EXPECT_EQ(AdpcmEncode(pcm.data(), bytes, apc.data(), size, rate, stereo), 0);
    return apc;
}

// AdpcmDecode is given no output size, so the header has to be read first and the buffer made as
// large as the PCM byte count found there.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& apc)
{
    uint32_t bytes = 0, rate = 0;
    int stereo = 0;
    EXPECT_EQ(AdpcmReadHeader(apc.data(), &bytes, &rate, &stereo), 0);
    std::vector<uint8_t> pcm(bytes);
    EXPECT_EQ(AdpcmDecode(apc.data(), pcm.data()), 0);
    return pcm;
}

// A tone of two channels with different pitches.
std::vector<int16_t> Tone(size_t frames, int channels)
{
    // Frames are interleaved. The second channel advances 0.08 radians a frame against 0.05 and
    // sits 300 higher, so swapped channels would show. The peak stays within 12300, well inside 16
    // bits.
    std::vector<int16_t> pcm;
    for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            pcm.push_back(int16_t(12000 * std::sin(double(f) * (0.05 + 0.03 * c)) + 300 * c));
    return pcm;
}

// A plain TEST, since the fixture would already have initialised the codec.
TEST(AdpcmInitTest, OnlyTheLibraryMagicInitialises)
{
    AdpcmReset();
    EXPECT_EQ(AdpcmInit(181), 1);
    uint32_t size = 0, rate = 0;
    int stereo = 0;
    uint8_t header[32] = {};
    char text[64];
    AdpcmDecodeState decoder;
    EXPECT_EQ(AdpcmGetEncodedSize(4, &size, 0), 2);
    // The header is all zeros and would fail the magic check with 13; the answer 2 shows that the
    // initialisation is checked first.
    EXPECT_EQ(AdpcmReadHeader(header, &size, &rate, &stereo), 2);
    EXPECT_EQ(AdpcmDecodeBegin(header, &decoder), 2);
    EXPECT_EQ(AdpcmGetErrorText(0, text, sizeof text), 2);
    EXPECT_EQ(AdpcmInit(kAdpcmMagic), 0);
    EXPECT_EQ(AdpcmGetEncodedSize(4, &size, 0), 0);
    // There is no TearDown here, so the state has to be dropped by hand.
    AdpcmReset();
}

TEST_F(AdpcmTest, EncodedSizesAndArgumentChecks)
{
    uint32_t size = 0;
    // A stereo frame takes 4 bytes and 44102 leaves a remainder of 2, so the size is refused. Mono
    // needs an even count only: 44102 / 4 = 11025, plus 33 gives 11058.
    EXPECT_EQ(AdpcmGetEncodedSize(44102, &size, 1), 3);
    EXPECT_EQ(AdpcmGetEncodedSize(44102, &size, 0), 0);
    EXPECT_EQ(size, 11058u);
    EXPECT_EQ(AdpcmGetEncodedSize(44101, &size, 0), 3);
    EXPECT_EQ(AdpcmGetEncodedSize(0, &size, 0), 4);
    EXPECT_EQ(AdpcmGetEncodedSize(4, nullptr, 0), 9);

    int16_t pcm[4] = {};
    // One byte short of the 35 needed. The calls that claim 35 pass a null pointer and must be
    // refused before anything is written.
    uint8_t out[34];
    EXPECT_EQ(AdpcmEncode(nullptr, 8, out, 35, 22050, 0), 6);
    EXPECT_EQ(AdpcmEncode(pcm, 8, out, 34, 22050, 0), 8); // 8 / 4 + 33 = 35
    EXPECT_EQ(AdpcmEncode(pcm, 8, nullptr, 35, 22050, 0), 10);

    char text[80];
    EXPECT_EQ(AdpcmGetErrorText(13, text, sizeof text), 0);
    EXPECT_STREQ(text, "Adpcm Error : File is not a valid APC file.");
    // An error number without a text gives 15, above the range as well as below it, while a
    // missing buffer gives 16.
    EXPECT_EQ(AdpcmGetErrorText(17, text, sizeof text), 15);
    EXPECT_EQ(AdpcmGetErrorText(-1, text, sizeof text), 15);
    EXPECT_EQ(AdpcmGetErrorText(0, nullptr, 0), 16);
}

TEST_F(AdpcmTest, HeaderMagicVersionAndSizes)
{
    kit::ApcFields fields;
    fields.samples = 3;
    fields.rate = 44100;
    fields.stereo = 3; // bit 0 counts
    uint32_t bytes = 0, rate = 0;
    int stereo = 0;
    std::vector<uint8_t> apc = kit::ApcFile(fields, { 0, 0, 0, 0, 0, 0 });
    ASSERT_EQ(AdpcmReadHeader(apc.data(), &bytes, &rate, &stereo), 0);
    // 3 frames of 2 channels at 2 bytes a sample make 12. The stereo field holds 3 but is reported
    // as 1.
    EXPECT_EQ(bytes, 12u);
    EXPECT_EQ(rate, 44100u);
    EXPECT_EQ(stereo, 1);
    EXPECT_EQ(AdpcmReadHeader(apc.data(), nullptr, &rate, &stereo), 5);
    EXPECT_EQ(AdpcmReadHeader(apc.data(), &bytes, nullptr, &stereo), 7);
    EXPECT_EQ(AdpcmReadHeader(apc.data(), &bytes, &rate, nullptr), 11);

    // Changes one bit in one of the first eight bytes at a time. Both ways of opening a file must
    // notice it, so a comparison that stops early would fail at the index printed.
    for (int at = 0; at < 8; ++at) {
        std::vector<uint8_t> bad = apc;
        bad[size_t(at)] ^= 0x20;
        AdpcmDecodeState decoder;
        EXPECT_EQ(AdpcmReadHeader(bad.data(), &bytes, &rate, &stereo), 13) << at;
        EXPECT_EQ(AdpcmDecodeBegin(bad.data(), &decoder), 13) << at;
    }
    fields.version = "1.50";
    std::vector<uint8_t> newer = kit::ApcFile(fields, {});
    // A good magic with another version has its own code, 14, so the two refusals can be told
    // apart.
    EXPECT_EQ(AdpcmReadHeader(newer.data(), &bytes, &rate, &stereo), 14);

    // PCM bytes that pass 32 bits are refused.
    fields.version = "1.20";
    // With stereo still set this is 0x40000000 * 4 = 2^32 bytes, one more than a 32-bit count can
    // hold. The same number of mono frames needs 0x80000000 bytes, which still fits.
    fields.samples = 0x40000000;
    std::vector<uint8_t> huge = kit::ApcFile(fields, {});
    EXPECT_EQ(AdpcmReadHeader(huge.data(), &bytes, &rate, &stereo), 13);
    fields.stereo = 0;
    huge = kit::ApcFile(fields, {});
    EXPECT_EQ(AdpcmReadHeader(huge.data(), &bytes, &rate, &stereo), 0);
    EXPECT_EQ(bytes, 0x80000000u);
    // Mono packs two 4-bit codes into a byte and rounds up, so 5 frames take 3 bytes; a stereo
    // frame fills a byte of its own.
    EXPECT_EQ(AdpcmCodeBytes(5, false), 3u);
    EXPECT_EQ(AdpcmCodeBytes(5, true), 5u);
}

TEST_F(AdpcmTest, HandVector)
{
    // Mono, predictor 1000, index 0, step 7:
    //   7 (0111): 7>>3 + 7 + 7>>1 + 7>>2 = 0+7+3+1 = 11  -> 1011, index 8, step 16
    //   7:        2 + 16 + 8 + 4 = 30                     -> 1041, index 16, step 34
    //   8 (1000): -(34>>3) = -4                            -> 1037, index 15, step 31
    //   3 (0011): 3 + 15 + 7 = 25                          -> 1062, index 14, step 28
    //   C (1100): -(3 + 28) = -31                          -> 1031, index 16
    kit::ApcFields fields;
    fields.samples = 5;
    fields.left = 1000;
    std::vector<uint8_t> apc = kit::ApcFile(fields, { 7, 7, 8, 3, 12 });
    ASSERT_EQ(apc.size(), 35u);
    // The earlier code of a pair sits in the high nibble. The fifth code, C, has no partner, so
    // the last byte is C0 with an empty low half: 32 header bytes plus 77 83 C0 make 35.
    EXPECT_EQ(apc[34], 0xC0);
    EXPECT_EQ(Samples(Decode(apc)), (std::vector<int16_t> { 1011, 1041, 1037, 1062, 1031 }));

    // Stereo: each channel its own predictor and step; right starts at -200.
    //   left 4 (0100): 0 + 7 = 7 -> 1007;  right 9 (1001): -(0 + 1) = -1 -> -201
    fields.samples = 1;
    fields.right = -200;
    fields.stereo = 1;
    EXPECT_EQ(Samples(Decode(kit::ApcFile(fields, { 4, 9 }))), (std::vector<int16_t> { 1007, -201 }));
}

TEST_F(AdpcmTest, FirstSampleOfEachChannelIsExact)
{
    for (int channels = 1; channels <= 2; ++channels) {
        std::vector<int16_t> pcm = Tone(1001 + channels, channels);
        // Far from the tone's next value, so the opening sample can come out exact only if it is
        // carried as the starting predictor instead of being approached in steps.
        pcm[0] = -12345;
        if (channels == 2)
            pcm[1] = 23456;
        std::vector<int16_t> out = Samples(Decode(Encode(pcm, channels == 2)));
        ASSERT_EQ(out.size(), pcm.size());
        for (int c = 0; c < channels; ++c)
            EXPECT_EQ(out[size_t(c)], pcm[size_t(c)]);
        double error = 0;
        // The index counts samples, not frames, so in stereo the first 100 frames are passed over.
        for (size_t i = 200; i < pcm.size(); ++i) // once the step has caught up with the jump
            error = std::max(error, std::fabs(double(out[i]) - pcm[i]));
        EXPECT_LT(error, 2000) << "the tone is followed";
    }
}

// Neighbouring samples lie 65535 apart, the largest swing 16 bits allow, which drives the step up
// and makes an unclamped predictor leave the range.
TEST_F(AdpcmTest, FullScaleSquareWaveNeverWraps)
{
    std::vector<int16_t> pcm;
    for (int i = 0; i < 4000; ++i)
        pcm.push_back(i & 1 ? 32767 : -32768);
    std::vector<uint8_t> apc = Encode(pcm, 0);
    // Decode by hand in 32 bits: no reconstructed value leaves 16 bits.
    AdpcmDecodeState decoder;
    ASSERT_EQ(AdpcmDecodeBegin(apc.data(), &decoder), 0);
    std::vector<uint8_t> pcmOut(pcm.size() * 2);
    for (size_t i = 0; i < pcm.size(); ++i) {
        uint8_t* at = &pcmOut[i * 2];
        // Decoding a single frame per call lets the predictor be checked after each sample. The
        // call moves the pointer it is given, hence a fresh one for each turn.
        ASSERT_EQ(AdpcmDecodeBlock(&at, &decoder, 1, nullptr), 0);
        ASSERT_GE(decoder.predictor[0], -32768) << i;
        ASSERT_LE(decoder.predictor[0], 32767) << i;
    }
    EXPECT_EQ(pcmOut, Decode(apc));
    // The wave reaches its extremes with the right sign once the step has grown.
    std::vector<int16_t> out = Samples(pcmOut);
    // Odd samples were 32767 and even ones -32768, so a wrapped value would show as a wrong sign.
    for (size_t i = 200; i < out.size(); ++i)
        EXPECT_EQ(out[i] > 0, (i & 1) != 0) << i;
}

TEST_F(AdpcmTest, BlocksSplitAnywhereDecodeLikeTheWhole)
{
    for (int stereo = 0; stereo <= 1; ++stereo) {
        std::vector<int16_t> pcm = Tone(301, stereo ? 2 : 1);
        std::vector<uint8_t> apc = Encode(pcm, stereo);
        std::vector<uint8_t> whole = Decode(apc);
        uint32_t frames = uint32_t(pcm.size() / (stereo ? 2 : 1));
        // Every split point: nibble boundaries for mono, byte boundaries for stereo.
        for (uint32_t split = 0; split <= frames; ++split) {
            AdpcmDecodeState decoder;
            ASSERT_EQ(AdpcmDecodeBegin(apc.data(), &decoder), 0);
            std::vector<uint8_t> out(whole.size());
            uint8_t* at = out.data();
            // Starts at 1 so that the 0 expected below has to come from the call.
            uint32_t shortfall = 1;
            ASSERT_EQ(AdpcmDecodeBlock(&at, &decoder, split, &shortfall), 0);
            EXPECT_EQ(shortfall, 0u);
            ASSERT_EQ(AdpcmDecodeBlock(&at, &decoder, frames - split, &shortfall), 0);
            EXPECT_EQ(at, out.data() + out.size());
            ASSERT_EQ(out, whole) << "stereo " << stereo << " split " << split;
        }
        // Blocks of 1, 2, 3... frames.
        AdpcmDecodeState decoder;
        ASSERT_EQ(AdpcmDecodeBegin(apc.data(), &decoder), 0);
        std::vector<uint8_t> out(whole.size());
        uint8_t* at = out.data();
        // The minimum keeps the last request within what is left: for 301 frames, blocks of 1 to
        // 24 cover 300 and the next one is cut from 25 to 1.
        for (uint32_t n = 1; decoder.remaining; ++n)
            ASSERT_EQ(AdpcmDecodeBlock(&at, &decoder, std::min(n, decoder.remaining), nullptr), 0);
        EXPECT_EQ(out, whole);
    }
}

TEST_F(AdpcmTest, ShortfallWhenFewerFramesRemain)
{
    std::vector<int16_t> pcm = Tone(60, 1);
    std::vector<uint8_t> apc = Encode(pcm, 0);
    AdpcmDecodeState decoder;
    ASSERT_EQ(AdpcmDecodeBegin(apc.data(), &decoder), 0);
    // The filling shows where writing stopped: 60 frames take 120 bytes, and byte 120 must still
    // be 0xEE after a request for 100.
    std::vector<uint8_t> out(400, 0xEE);
    uint8_t* at = out.data();
    uint32_t shortfall = 0;
    ASSERT_EQ(AdpcmDecodeBlock(&at, &decoder, 100, &shortfall), 0);
    EXPECT_EQ(shortfall, 40u);
    EXPECT_EQ(at, out.data() + 120);
    EXPECT_EQ(out[120], 0xEE);
    // Nothing remains: nothing decoded.
    ASSERT_EQ(AdpcmDecodeBlock(&at, &decoder, 10, &shortfall), 0);
    EXPECT_EQ(shortfall, 10u);
    EXPECT_EQ(at, out.data() + 120);
    // Missing arguments are errors even with nothing left to decode, unlike the request before,
    // which succeeds with a shortfall.
    EXPECT_EQ(AdpcmDecodeBlock(nullptr, &decoder, 10, &shortfall), 4);
    EXPECT_EQ(AdpcmDecodeBlock(&at, nullptr, 10, &shortfall), 10);
}

TEST_F(AdpcmTest, EncodingInBlocksMatchesTheWhole)
{
    std::vector<int16_t> pcm = Tone(99, 1);
    std::vector<uint8_t> whole = Encode(pcm, 0);
    std::vector<uint8_t> begun(whole.size(), 0);
    AdpcmEncodeState encoder;
    // The byte count is given here and the block call takes none, so the length and the output
    // position must travel in the state.
    ASSERT_EQ(AdpcmEncodeBegin(&encoder, pcm.data(), uint32_t(pcm.size() * 2), begun.data(), 22050, 0), 0);
    ASSERT_EQ(AdpcmEncodeBlock(&encoder, pcm.data()), 0);
    EXPECT_EQ(begun, whole);
    // The odd last code still moves the output past its half-filled byte. 32 + 50 = 82 is also the
    // encoded size: 198 / 4 = 49, plus 33.
    EXPECT_EQ(encoder.output, begun.data() + 32 + 50); // 99 codes: 49 bytes and a half
}

} // namespace
