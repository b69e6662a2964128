/*
 * Packs 16-bit PCM into four-bit codes behind a small header, and unpacks it again. Each code
 * stands for a difference from a running predictor, scaled by a step that adapts after each
 * sample. Encoder and decoder share Difference and NextStep, so both go through the same
 * predictors and steps; a change to either function or to the tables breaks existing data.
 * AdpcmInit must succeed before encoding or decoding, and a Begin call must fill the state that
 * the Block calls then advance.
 */
#include "sound/Adpcm.h"

#include "os/bytes.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// Shared by the whole process. AdpcmGetErrorText tests it as well, so no message can be fetched
// before AdpcmInit.
std::atomic<bool> g_initialised { false };

constexpr char kMagic[8] = { 'T', 'A', 'R', 'N', '_', 'A', 'P', 'C' };
constexpr char kVersion[4] = { '1', '.', '2', '0' };

// Step sizes, addressed by an index from 0 to 88 that NextStep keeps in range.
constexpr int16_t kSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767,
};
// Addressed by the code without its sign bit: small differences lower the step index by one, large
// ones raise it by up to eight.
constexpr int8_t kIndexSteps[8] = { -1, -1, -1, -1, 2, 4, 6, 8 };
// Replacement codes when a reconstructed sample would leave 16 bits.
constexpr uint8_t kLowering[16] = { 9, 0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15, 15 };
// Mirrors kLowering: negative codes shrink from 15 down to 9, cross to 0 and then grow to 7, where
// the chain stays.
constexpr uint8_t kRaising[16] = { 1, 2, 3, 4, 5, 6, 7, 7, 1, 0, 9, 10, 11, 12, 13, 14 };

// Addressed by the error code itself, so the order has to follow the ADPCM_ERR values.
const char* const kMessages[17] = {
    "The request completed successfully.",
    "Wrong Adpcm library version.",
    "You must call Adpcm_Init() first.",
    "PcmSize parameter must be even (Pcm samples are 16 bits).",
    "PcmSize parameter must not be 0.",
    "PcmSize parameter must not be NULL.",
    "AdpcmBuf parameter must not be NULL.",
    "Frequency parameter must not be NULL.",
    "AdpcmSize parameter must not be 0.",
    "AdpcmSize parameter must not be NULL.",
    "AdpcmBuf parameter must not be NULL.",
    "fStereo parameter must not be NULL.",
    "StreamDatas parameter must not be NULL.",
    "File is not a valid APC file.",
    "Invalid APC file version.",
    "Unknown ErrorCode parameter",
    "szOutStr parameter must not be NULL.",
};

// Turns a code into a signed difference; bit 8 is the sign and the other bits add a whole, half
// and quarter step. The eighth is added for each code. With step 16, code 5 gives 2 + 16 + 4 = 22
// and code 13 gives -22.
inline int32_t Difference(unsigned code, int32_t step)
{
    int32_t v = step >> 3;
    if (code & 4)
        v += step;
    if (code & 2)
        v += step >> 1;
    if (code & 1)
        v += step >> 2;
    return (code & 8) ? -v : v;
}

// Has to run after Difference has used the old step. The index stops at both ends: 87 with code 7
// would be 95 and becomes 88, and 0 with code 0 stays 0.
inline void NextStep(unsigned code, int32_t& index, int32_t& step)
{
    index += kIndexSteps[code & 7];
    index = index < 0 ? 0 : index > 88 ? 88 : index;
    step = kSteps[index];
}

// Takes whole, half and quarter step off the difference in turn. With step 16, a difference of 21
// sets 4, leaves 5, skips the half step of 8 and sets 1, giving code 5. Differences too large for
// the step end as 7 or 15.
unsigned Quantise(int32_t d, int32_t step)
{
    unsigned code = 0;
    if (d < 0) {
        code = 8;
        d = -d;
    }
    if (d >= step) {
        code |= 4;
        d -= step;
    }
    if (d >= step >> 1) {
        code |= 2;
        d -= step >> 1;
    }
    if (d >= step >> 2)
        code |= 1;
    return code;
}

// The predictor becomes the rebuilt value and not the true sample, because the decoder knows only
// the rebuilt one. Each new difference therefore includes the previous rounding error, and errors
// do not pile up.
unsigned EncodeSample(int32_t x, int32_t& predictor, int32_t& index, int32_t& step)
{
    int32_t d = x - predictor;
    d = d < -32768 ? -32768 : d > 32767 ? 32767 : d;
    unsigned code = Quantise(d, step);
    int32_t r = predictor + Difference(code, step);
    // The replacements move toward the range; at most 16 steps reach the end of a chain.
    for (int guard = 0; guard < 16 && (r > 32767 || r < -32768); ++guard) {
        // Example: predictor 32760, step 73 and sample 32767 give code 0, which rebuilds 32769.
        // The table replaces it with 9, and 32760 - 27 = 32733 fits.
        code = r > 32767 ? kLowering[code] : kRaising[code];
        r = predictor + Difference(code, step);
    }
    predictor = r;
    NextStep(code, index, step);
    return code;
}

inline int32_t DecodeCode(unsigned code, int32_t& predictor, int32_t& index, int32_t& step)
{
    // 32-bit arithmetic without clamping; wraps like the hardware would on bad data.
    predictor = int32_t(uint32_t(predictor) + uint32_t(Difference(code, step)));
    NextStep(code, index, step);
    return predictor;
}

// Mono needs whole 2-byte samples and stereo whole 4-byte frames: 6 bytes pass as mono but not as
// stereo.
bool SizeRuleBroken(uint32_t pcmBytes, int stereo) { return (pcmBytes & 1) || (stereo && (pcmBytes & 3)); }

// The fields fill 32 bytes, little-endian. The sample count is per channel, and left and right are
// the predictors the decoder starts from.
void WriteHeader(uint8_t* out, uint32_t samples, uint32_t rate, int32_t left, int32_t right, int stereo)
{
    std::memcpy(out, kMagic, 8);
    std::memcpy(out + 8, kVersion, 4);
    StoreLe32(out + 12, samples);
    StoreLe32(out + 16, rate);
    StoreLe32(out + 20, uint32_t(left));
    StoreLe32(out + 24, uint32_t(right));
    StoreLe32(out + 28, stereo ? 1u : 0u);
}

// The first code of a pair waits in the high half and the byte is written when the second arrives:
// 5 then 12 gives 0x5C. An odd last code stays pending until AdpcmEncodeBlock flushes it.
void EmitCode(AdpcmEncodeState* s, unsigned code)
{
    if (!s->toggle) {
        s->pending = uint8_t(code << 4);
        s->toggle = 1;
    } else {
        *s->output++ = uint8_t(s->pending | code);
        s->pending = 0;
        s->toggle = 0;
    }
}

int CheckHeader(const uint8_t* data)
{
    if (std::memcmp(data, kMagic, 8) != 0)
        return ADPCM_ERR_NOTAPC;
    if (std::memcmp(data + 8, kVersion, 4) != 0)
        return ADPCM_ERR_FILEVERSION;
    return ADPCM_OK;
}

// Decodes `frames` frames; the toggle and the half-used byte carry over.
void DecodeFrames(AdpcmDecodeState* s, uint8_t* out, uint32_t frames)
{
    // Position and toggle are worked on as local copies and stored back at the end, so the next
    // call continues at the same code. The input must hold the codes for all the frames asked for,
    // as no length is known here.
    const uint8_t* in = s->input;
    uint32_t toggle = s->toggle;
    unsigned pending = s->pending;
    // Gives the high half of a byte first, then the low half, matching EmitCode.
    auto next = [&]() -> unsigned {
        if (toggle) {
            toggle = 0;
            return pending & 15;
        }
        pending = *in++;
        toggle = 1;
        return pending >> 4;
    };
    if (s->stereo) {
        for (uint32_t f = 0; f < frames; ++f) {
            StoreLe16(out, uint16_t(DecodeCode(next(), s->predictor[0], s->index[0], s->step[0])));
            StoreLe16(out + 2, uint16_t(DecodeCode(next(), s->predictor[1], s->index[1], s->step[1])));
            out += 4;
        }
    } else {
        int32_t p = s->predictor[0], i = s->index[0], st = s->step[0];
        uint32_t f = 0;
        // Whole bytes at a time once aligned.
        if (toggle && f < frames) {
            StoreLe16(out, uint16_t(DecodeCode(next(), p, i, st)));
            out += 2;
            ++f;
        }
        // Reads bytes directly and bypasses next(), which is right only with toggle clear; the
        // step above sees to that. Five frames with toggle set take one waiting code and two whole
        // bytes.
        for (; f + 2 <= frames; f += 2) {
            unsigned byte = *in++;
            StoreLe16(out, uint16_t(DecodeCode(byte >> 4, p, i, st)));
            StoreLe16(out + 2, uint16_t(DecodeCode(byte & 15, p, i, st)));
            out += 4;
        }
        // A last single frame uses the high half and leaves the low half waiting for the next
        // call.
        if (f < frames) {
            StoreLe16(out, uint16_t(DecodeCode(next(), p, i, st)));
            out += 2;
        }
        s->predictor[0] = p;
        s->index[0] = i;
        s->step[0] = st;
    }
    s->input = in;
    s->toggle = toggle;
    s->pending = uint8_t(pending);
}

} // namespace

int AdpcmInit(int magic)
{
    if (magic != kAdpcmMagic)
        return ADPCM_ERR_VERSION;
    g_initialised = true;
    return ADPCM_OK;
}

void AdpcmReset() { g_initialised = false; }

// Two bytes of PCM become half a byte of code, so a quarter of the size plus 32 for the header.
// The extra byte covers an odd sample count: 6 mono bytes are 3 codes in 2 bytes, and 6 / 4 + 33 =
// 34.
int AdpcmGetEncodedSize(uint32_t pcmBytes, uint32_t* size, int stereo)
{
    if (!g_initialised)
        return ADPCM_ERR_NOTINIT;
    if (pcmBytes == 0)
        return ADPCM_ERR_ZEROSIZE;
    if (SizeRuleBroken(pcmBytes, stereo))
        return ADPCM_ERR_ODDSIZE;
    if (!size)
        return ADPCM_ERR_NULLSIZE;
    *size = pcmBytes / 4 + 33;
    return ADPCM_OK;
}

// Reads the first frame of pcm as the starting predictors and writes the header at once, so the
// first difference encoded is 0. remaining counts frames: 8 stereo bytes make 2.
int AdpcmEncodeBegin(AdpcmEncodeState* state, const int16_t* pcm, uint32_t pcmBytes, uint8_t* output, uint32_t rate,
                     int stereo)
{
    if (!g_initialised)
        return ADPCM_ERR_NOTINIT;
    if (!state)
        return ADPCM_ERR_NULLSTATE;
    if (!pcm)
        return ADPCM_ERR_NULLPCM;
    if (pcmBytes == 0)
        return ADPCM_ERR_ZEROSIZE;
    if (!output)
        return ADPCM_ERR_NULLBUFFER;
    if (SizeRuleBroken(pcmBytes, stereo))
        return ADPCM_ERR_ODDSIZE;
    std::memset(state, 0, sizeof *state);
    state->stereo = stereo ? 1 : 0;
    state->rate = rate;
    state->remaining = pcmBytes / (stereo ? 4 : 2);
    state->predictor[0] = pcm[0];
    state->predictor[1] = stereo ? pcm[1] : 0;
    state->step[0] = state->step[1] = kSteps[0];
    WriteHeader(output, state->remaining, rate, state->predictor[0], state->predictor[1], stereo);
    state->output = output + kApcHeaderSize;
    return ADPCM_OK;
}

// Encodes everything that remains in one call, so pcm must hold the whole sound, including the
// first frame already used for the header. A second call finds nothing remaining and writes
// nothing.
int AdpcmEncodeBlock(AdpcmEncodeState* state, const int16_t* pcm)
{
    if (!g_initialised)
        return ADPCM_ERR_NOTINIT;
    if (!state)
        return ADPCM_ERR_NULLSTATE;
    if (!pcm)
        return ADPCM_ERR_NULLPCM;
    const int channels = state->stereo ? 2 : 1;
    for (; state->remaining > 0; --state->remaining)
        for (int c = 0; c < channels; ++c) {
            unsigned code = EncodeSample(*pcm++, state->predictor[c], state->index[c], state->step[c]);
            state->lastCode[c] = uint8_t(code);
            EmitCode(state, code);
        }
    // An odd number of codes leaves a half byte; it is written with its low half zero.
    if (state->toggle) {
        *state->output++ = state->pending;
        state->pending = 0;
        state->toggle = 0;
    }
    return ADPCM_OK;
}

int AdpcmEncode(const int16_t* pcm, uint32_t pcmBytes, uint8_t* output, uint32_t outputSize, uint32_t rate, int stereo)
{
    if (!g_initialised)
        return ADPCM_ERR_NOTINIT;
    if (!pcm)
        return ADPCM_ERR_NULLPCM;
    if (pcmBytes == 0)
        return ADPCM_ERR_ZEROSIZE;
    if (!output)
        return ADPCM_ERR_NULLBUFFER;
    // The size must equal what AdpcmGetEncodedSize gives; a larger buffer is refused too.
    if (outputSize == 0 || outputSize != pcmBytes / 4 + 33)
        return ADPCM_ERR_BADSIZE;
    if (SizeRuleBroken(pcmBytes, stereo))
        return ADPCM_ERR_ODDSIZE;
    // With an even number of codes the last byte is never written, so clearing gives it a fixed
    // value.
    std::memset(output, 0, outputSize);
    AdpcmEncodeState state;
    int result = AdpcmEncodeBegin(&state, pcm, pcmBytes, output, rate, stereo);
    return result != ADPCM_OK ? result : AdpcmEncodeBlock(&state, pcm);
}

int AdpcmReadHeader(const uint8_t* data, uint32_t* pcmBytes, uint32_t* rate, int* stereo)
{
    if (!g_initialised)
        return ADPCM_ERR_NOTINIT;
    if (!data)
        return ADPCM_ERR_NULLBUFFER;
    if (!pcmBytes)
        return ADPCM_ERR_NULLPCMSIZE;
    if (!rate)
        return ADPCM_ERR_NULLRATE;
    if (!stereo)
        return ADPCM_ERR_NULLSTEREO;
    if (int result = CheckHeader(data); result != ADPCM_OK)
        return result;
    CByteReader reader(data, kApcHeaderSize);
    reader.Seek(12);
    uint32_t samples = reader.U32();
    uint32_t frequency = reader.U32();
    // Passes over the two starting predictors to reach the stereo flag.
    reader.Skip(8);
    bool isStereo = reader.U32() & 1;
    // Worked out in 64 bits, since 0x80000000 mono samples need 4 GiB, which does not fit
    // pcmBytes. The results are stored only after this test, so a failure leaves them untouched.
    uint64_t bytes = uint64_t(samples) * (isStereo ? 4 : 2);
    if (reader.Failed() || bytes > 0xFFFFFFFFull)
        return ADPCM_ERR_NOTAPC;
    *stereo = isStereo ? 1 : 0;
    *pcmBytes = uint32_t(bytes);
    *rate = frequency;
    return ADPCM_OK;
}

// Rounds up to whole bytes: 3 mono samples take 2 bytes, 3 stereo frames take 3.
uint64_t AdpcmCodeBytes(uint32_t samples, bool stereo)
{
    uint64_t codes = uint64_t(samples) * (stereo ? 2 : 1);
    return (codes + 1) / 2;
}

// The state keeps a pointer into data, so the buffer has to outlive the decoding. The reads follow
// the field order of WriteHeader.
int AdpcmDecodeBegin(const uint8_t* data, AdpcmDecodeState* state)
{
    if (!g_initialised)
        return ADPCM_ERR_NOTINIT;
    if (!data)
        return ADPCM_ERR_NULLBUFFER;
    if (!state)
        return ADPCM_ERR_NULLSTATE;
    if (int result = CheckHeader(data); result != ADPCM_OK)
        return result;
    CByteReader reader(data, kApcHeaderSize);
    reader.Seek(12);
    std::memset(state, 0, sizeof *state);
    state->frames = state->remaining = reader.U32();
    state->rate = reader.U32();
    state->predictor[0] = reader.I32();
    state->predictor[1] = reader.I32();
    state->stereo = reader.U32() & 1;
    state->step[0] = state->step[1] = kSteps[0];
    state->input = data + kApcHeaderSize;
    return ADPCM_OK;
}

int AdpcmDecodeBlock(uint8_t** output, AdpcmDecodeState* state, uint32_t frames, uint32_t* shortfall)
{
    if (!g_initialised)
        return ADPCM_ERR_NOTINIT;
    if (!output)
        return ADPCM_ERR_ZEROSIZE;
    if (!state)
        return ADPCM_ERR_NULLBUFFER;
    uint32_t count = frames < state->remaining ? frames : state->remaining;
    // Set before the early return, so a caller at the end of the sound still learns how much is
    // missing. Asking for 100 frames with 30 left decodes 30 and reports 70.
    if (shortfall)
        *shortfall = frames > state->remaining ? frames - state->remaining : 0;
    if (count == 0)
        return ADPCM_OK;
    DecodeFrames(state, *output, count);
    state->remaining -= count;
    *output += size_t(count) * (state->stereo ? 4 : 2);
    return ADPCM_OK;
}

// Decodes the whole sound in one go; pcm must have room for the byte count that AdpcmReadHeader
// reports.
int AdpcmDecode(const uint8_t* data, uint8_t* pcm)
{
    if (!g_initialised)
        return ADPCM_ERR_NOTINIT;
    // Input whose first four bytes are zero counts as empty and is turned away before the header
    // check.
    if (!data || LoadLe32(data) == 0)
        return ADPCM_ERR_ZEROSIZE;
    if (!pcm)
        return ADPCM_ERR_NULLBUFFER;
    AdpcmDecodeState state;
    if (int result = AdpcmDecodeBegin(data, &state); result != ADPCM_OK)
        return result;
    DecodeFrames(&state, pcm, state.remaining);
    return ADPCM_OK;
}

int AdpcmGetErrorText(int code, char* text, size_t size)
{
    if (!g_initialised)
        return ADPCM_ERR_NOTINIT;
    if (code < 0 || code > 16)
        return ADPCM_ERR_UNKNOWNCODE;
    if (!text || size == 0)
        return ADPCM_ERR_NULLTEXT;
    // snprintf cuts a message that is too long and still ends it with a zero.
    std::snprintf(text, size, "Adpcm Error : %s", kMessages[code]);
    return ADPCM_OK;
}
