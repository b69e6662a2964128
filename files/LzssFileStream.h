// CLzssFileStream: an LZSS stream read (or written) through a stream of its own
// on an archive file, starting at the archive stream's current position.
#pragma once

#include "files/Lzss.h"
#include "os/wintypes.h"

#include <cstdio>

class CLzssFileStream {
public:
    static constexpr int BUFFER_SIZE = 16384;

    CLzssFileStream();
    ~CLzssFileStream();
    CLzssFileStream(const CLzssFileStream&) = delete;
    CLzssFileStream& operator=(const CLzssFileStream&) = delete;

    int OpenRead(FILE* archive);
    int OpenWrite(FILE* archive);
    // 1 when the codec read; `delivered` receives the bytes really decoded.
    int Read(void* buffer, int count, int* delivered = nullptr);
    int Write(const void* buffer, int count);
    int Seek(int position);
    int Tell() const;
    FILE* GetFile() const { return m_file; }
    DWORD GetMode() const { return m_mode; }
    int Close();

    DWORD GetLength() const;

private:
    int Open(FILE* archive, DWORD mode);
    static BYTE* DataCallback(LONG count, void* context);
    static BYTE* SeekCallback(LONG position, void* context);

    CLzss* m_codec = nullptr;
    BYTE* m_buffer = nullptr;
    DWORD m_start = 0;
    DWORD m_savedPosition = 0;
    FILE* m_file = nullptr;
    FILE* m_archive = nullptr;
    DWORD m_mode = 0;
};
