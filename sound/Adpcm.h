// The APC codec: 16-bit PCM, mono or stereo, coded at 4 bits per sample with
// the IMA ADPCM step and index tables, behind a 32-byte header:
//
//   0  8  "TARN_APC"             12 4  u32 samples per channel
//   8  4  "1.20"                 16 4  u32 sample rate
//   20 4  i32 first left sample  24 4  i32 first right sample (0 for mono)
//   28 4  u32 stereo flag (bit 0)
//   32 .. codes, two per byte, high nibble first; a stereo frame is the left
//         code then the right one; an odd count ends with a low nibble of 0
//
// A C-style library: every operation answers 0 on success or an error code
// (1 to 16, texts through AdpcmGetErrorText); every operation but AdpcmInit
// answers 2 until AdpcmInit(kAdpcmMagic) has run. Decoded samples are written
// little-endian. The decoders trust the header's sample count: callers check
// it against the bytes they hold first (AdpcmCodeBytes).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kAdpcmMagic = 182;
constexpr size_t kApcHeaderSize = 32;

enum : int {
    ADPCM_OK = 0,
    ADPCM_ERR_VERSION = 1,
    ADPCM_ERR_NOTINIT = 2,
    ADPCM_ERR_ODDSIZE = 3,
    ADPCM_ERR_ZEROSIZE = 4,
    ADPCM_ERR_NULLPCMSIZE = 5,
    ADPCM_ERR_NULLPCM = 6,
    ADPCM_ERR_NULLRATE = 7,
    ADPCM_ERR_BADSIZE = 8,
    ADPCM_ERR_NULLSIZE = 9,
    ADPCM_ERR_NULLBUFFER = 10,
    ADPCM_ERR_NULLSTEREO = 11,
    ADPCM_ERR_NULLSTATE = 12,
    ADPCM_ERR_NOTAPC = 13,
    ADPCM_ERR_FILEVERSION = 14,
    ADPCM_ERR_UNKNOWNCODE = 15,
    ADPCM_ERR_NULLTEXT = 16,
};

struct AdpcmEncodeState {
    uint32_t stereo;
    uint8_t* output; // the next byte to write
    uint32_t toggle; // 1: the pending byte holds a high nibble
    uint32_t rate;
    uint32_t remaining; // frames
    int32_t predictor[2];
    int32_t index[2];
    int32_t step[2];
    uint8_t lastCode[2];
    uint8_t pending;
};

struct AdpcmDecodeState {
    uint32_t stereo;
    const uint8_t* input; // the next byte to read
    uint32_t toggle;      // 1: the low nibble of `pending` is still to be used
    uint32_t rate;
    uint32_t frames;    // in the file
    uint32_t remaining; // still to decode
    int32_t predictor[2];
    int32_t index[2];
    int32_t step[2];
    uint8_t pending;
};

int AdpcmInit(int magic);
// Tests: the codec as the program starts, not initialised.
void AdpcmReset();

int AdpcmGetEncodedSize(uint32_t pcmBytes, uint32_t* size, int stereo);
int AdpcmEncode(const int16_t* pcm, uint32_t pcmBytes, uint8_t* output, uint32_t outputSize, uint32_t rate,
                int stereo);
int AdpcmEncodeBegin(AdpcmEncodeState* state, const int16_t* pcm, uint32_t pcmBytes, uint8_t* output, uint32_t rate,
                     int stereo);
// Codes every frame still remaining from `pcm`, then writes a half-filled byte.
int AdpcmEncodeBlock(AdpcmEncodeState* state, const int16_t* pcm);

// Reads the 32-byte header. A sample count whose PCM bytes pass 32 bits is
// refused as not an APC file.
int AdpcmReadHeader(const uint8_t* data, uint32_t* pcmBytes, uint32_t* rate, int* stereo);
// The bytes of codes after the header that `samples` per channel need.
uint64_t AdpcmCodeBytes(uint32_t samples, bool stereo);

// Decodes every frame of a whole file (header included) into `pcm`.
int AdpcmDecode(const uint8_t* data, uint8_t* pcm);
int AdpcmDecodeBegin(const uint8_t* data, AdpcmDecodeState* state);
// Decodes min(frames, remaining) frames at *output and advances it; the
// shortfall is frames - remaining when fewer remain, else 0. Blocks may end in
// the middle of a byte.
int AdpcmDecodeBlock(uint8_t** output, AdpcmDecodeState* state, uint32_t frames, uint32_t* shortfall);

// "Adpcm Error : <message>" into text (at most size bytes, terminated).
int AdpcmGetErrorText(int code, char* text, size_t size);
