// Ogg Vorbis files for tests, encoded by libvorbisenc from 16-bit PCM, and the
// PCM that libvorbisfile alone decodes from such bytes (the reference the
// engine's Ogg source must match).
#pragma once

#include <cstdint>
#include <vector>

namespace kit {

// Interleaved 16-bit samples; quality 0.0 to 1.0 (VBR).
std::vector<uint8_t> OggFile(uint32_t rate, int channels, const std::vector<int16_t>& pcm, float quality = 0.2f);
// A tone of `frames` frames, channels of different pitches.
std::vector<int16_t> OggTone(uint32_t frames, int channels);
// The file with the granule position of its last page (the frames it claims)
// replaced, the page's checksum made again.
std::vector<uint8_t> OggWithLastGranule(std::vector<uint8_t> file, int64_t granule);
// Every sample of the file as 16-bit signed little-endian bytes, read from memory.
std::vector<uint8_t> OggDecode(const std::vector<uint8_t>& file);

} // namespace kit
