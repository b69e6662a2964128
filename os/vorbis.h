// Ogg Vorbis decoding through caller-supplied I/O callbacks (vorbisfile):
// open, the whole length, the stream's rate and channels, reads of 16-bit
// signed little-endian samples, raw seeks and clear.
#pragma once

#include <cstddef>
#include <cstdint>

struct OsVorbisCallbacks {
    // size x count bytes wanted; whole items read (errno cleared at the end, else set).
    size_t (*read)(void* buffer, size_t size, size_t count, void* source);
    // 0 on success, -1 on failure.
    int (*seek)(void* source, int64_t offset, int whence);
    int (*close)(void* source);
    long (*tell)(void* source);
};

struct OsVorbisFile;

// The decoder's result (negative on failure); *file is null on failure, and the
// source was not closed.
int OsVorbisOpen(void* source, const OsVorbisCallbacks& callbacks, OsVorbisFile** file);
// Frames of the whole file (all links); negative on failure.
int64_t OsVorbisPcmTotal(OsVorbisFile* file);
// Rate and channels of the whole file's stream information; false when there is none.
bool OsVorbisInfo(OsVorbisFile* file, long* rate, int* channels);
// Up to `bytes` bytes of interleaved 16-bit signed little-endian samples:
// bytes delivered, 0 at the end, negative on a hole or a bad packet.
long OsVorbisRead(OsVorbisFile* file, void* buffer, int bytes);
// 0 on success.
int OsVorbisRawSeek(OsVorbisFile* file, int64_t offset);
// Clears the decoder (its close callback closes the source) and frees it.
void OsVorbisClear(OsVorbisFile* file);
