// CLzss: the LZSS stream codec.
//
// A stream starts with a signed 32-bit little-endian length word L. L < 0: the
// -L bytes follow as they are (stored). L >= 0: a bit stream that decodes to L
// bytes follows, packed in 32-bit little-endian words read from bit 31 down:
//   1 + 8 bits            literal byte
//   0 + 10 bits P + 4 K   copy K + 2 bytes from ring position P (P = 1..1023)
//   0 + 10 zero bits      end of stream
// The ring holds 1024 bytes; the write position starts at 1.
//
// The codec reads and writes through two callbacks and a context, so one object
// serves files, memory or anything else; reads are incremental and seekable.
#pragma once

#include "os/wintypes.h"

#include <cstddef>
#include <cstdint>

#define LZSS_VERSION 10000

// Data callback (count, context): reading: deliver the next count bytes of the
// source and return them; writing: write the first count bytes of the buffer
// that the previous call returned, then return the buffer to fill next (of the
// buffer size). Seek callback (position, context): restart the source or the
// target at `position` (always 0). Null means failure.
using LzssCallback = BYTE* (*)(LONG count, void* context);

enum LzssMode {
    LZSS_WRITE = 0,
    LZSS_READ = 1,
    LZSS_READ_STORED = 2,
    LZSS_WRITE_STORED = 3,
};

enum LzssError {
    LZSS_ERR_MAGIC = -1,
    LZSS_ERR_MEMORY = -2,
    LZSS_ERR_CALLBACK = -3,
    LZSS_ERR_WRITING = -4,
    LZSS_ERR_READING = -5,
    LZSS_ERR_OPEN = -6,
    LZSS_ERR_BUFFER_SIZE = -7,
    LZSS_ERR_NO_BUFFER = -8,
};

class CLzss {
public:
    static constexpr int RING_SIZE = 1024;
    static constexpr int MAX_MATCH = 17;
    static constexpr int MIN_BUFFER = 17;
    static constexpr int WINDOW = 4096; // reading: bytes decoded ahead for short reads

    CLzss();
    ~CLzss();
    CLzss(const CLzss&) = delete;
    CLzss& operator=(const CLzss&) = delete;

    int Init(int magic);
    void Release();
    int SetCallbacks(LzssCallback dataCallback, LzssCallback seekCallback, int bufferSize, void* context);

    // 0: open for writing (result 0); 1: open for reading (result: the decoded length).
    int Open(int mode);
    // 0 on success. Never delivers more than the stream holds: `delivered`
    // receives the bytes really decoded, fewer than count when the stream ends
    // (its length or its end marker) or its data runs out.
    int Read(void* buffer, int count, int* delivered = nullptr);
    // Origin 0: to offset; 1: by offset; 2: to L - offset. Result: the new position.
    int Seek(int offset, int origin);
    int Tell() const;
    int Write(const void* buffer, int count);
    int Close();

    bool IsOpen() const { return m_open != 0; }
    int GetMode() const { return m_mode; }
    int GetLength() const { return m_totalLength; }

private:
    int CheckReading() const;
    int StartReading();
    int Deliver(BYTE* out, int count);
    int Decode(BYTE* out, int count, int history);
    int RequestInput(int remaining);

    int StartWriting(const BYTE*& in, int& left);
    bool FlushOutput();
    void PutBits(uint32_t value, int count);
    void StoreWord(uint32_t word);
    bool EmitToken();
    void Advance(const BYTE* in);
    void InsertNode(int r);
    void DeleteNode(int p);
    void PutRing(int position, BYTE value);
    int CloseCompressed();
    int CloseStored();
    int WriteLengthWord(int32_t length);

    // bit reader / writer
    int m_bitCount = 0;
    uint64_t m_bitWord = 0;
    int m_ringPosition = 0;
    const BYTE* m_input = nullptr;
    const BYTE* m_block = nullptr; // reading: the start of the source's current block
    BYTE* m_output = nullptr;
    BYTE* m_ring = nullptr; // RING_SIZE + MAX_MATCH bytes: the first MAX_MATCH mirrored at the end
    int m_lookAhead = 0;
    int m_compressedCount = 0;
    int m_matchLength = 0;
    int m_matchPosition = 0;
    // the encoder's search tree, nodes 0 to RING_SIZE (the root)
    int16_t* m_parent = nullptr;
    int16_t* m_child0 = nullptr;
    int16_t* m_child1 = nullptr;
    int m_advanceCount = 0;
    int m_copyLeft = 0; // reading: bytes left of an interrupted match copy
    int m_copyPosition = 0;
    BYTE* m_window = nullptr; // reading: RING bytes of history, then bytes decoded ahead of the position
    int m_aheadAt = 0;
    int m_aheadBytes = 0;
    int m_bufferBytes = 0;
    int m_mode = LZSS_WRITE;
    LzssCallback m_dataCallback = nullptr;
    LzssCallback m_seekCallback = nullptr;
    void* m_context = nullptr;
    BYTE m_open = 0;
    bool m_started = false; // writing: the first write has been made
    bool m_ended = false; // reading: the end marker was met
    bool m_literalRuns = false; // reading: the fast loop takes literals by runs
    int m_totalLength = 0;
    int m_outputBytes = 0;
    int m_bufferSize = 0;
    int m_position = 0;
};

// The stored length of a stream in memory: the absolute value of its length word (-1: too short).
int LzssGetLength(const void* stream, size_t streamSize);
// Decodes a stream in memory into `out`; returns the bytes decoded (the stream's
// length for a sound stream that fits), or a negative error.
int LzssDecodeMemory(const void* stream, size_t streamSize, void* out, size_t outCapacity);
// Encodes `size` bytes into a stream in memory; returns its size, length word
// included, or a negative error when it does not fit in outCapacity.
int LzssEncodeMemory(const void* data, int size, void* out, size_t outCapacity);
// A capacity that always holds the stream of `size` bytes.
size_t LzssEncodeBound(size_t size);
