// The JPEG reader: reads a whole JPEG file from a file manager handle (or a
// block of memory) and decodes it into packed rows of blue, green, red bytes.
// It is also the file access object of the panorama codec.
#pragma once

#include "os/ijl.h"
#include "pixel/PixelBuffer.h"

#include <cstdint>
#include <vector>

class CFileManager;

class CJpegFile {
public:
    // Reads through the engine's file manager; the handle stays the caller's.
    explicit CJpegFile(int handle);
    CJpegFile(CFileManager* files, int handle);
    // Reads a file image in memory (not copied; it must outlive the reader).
    CJpegFile(const void* bytes, uint32_t size);
    // Reads and writes a growing file image in memory.
    explicit CJpegFile(std::vector<uint8_t>* image);
    ~CJpegFile();
    CJpegFile(const CJpegFile&) = delete;
    CJpegFile& operator=(const CJpegFile&) = delete;

    // Reads the file size in bytes from the current position and the image
    // size; the library's code (0 = success).
    int ReadHeader();
    // Decodes into the destination's pixel memory as width x height packed
    // pixels of three bytes (blue, green, red), top row first, whatever its
    // pitch; frees the file bytes and the library's state. A destination that
    // cannot hold the image is not written. The library's code (0 = success);
    // a failure is logged.
    int Decode(CPixelBuffer& destination);

    bool ReadBytes(void* buffer, uint32_t count);
    bool WriteBytes(const void* buffer, uint32_t count);
    int32_t Tell();
    bool Seek(int32_t offset, bool relative);
    uint32_t GetSize();

    // Reads markers from the current position up to the start of frame and
    // takes the image size and the pixel format ("r8g8b8" for three
    // components, "l8" for one). False when no frame header is found.
    bool ScanHeader();

    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    const CPixelFormat& GetPixelFormat() const { return m_format; }
    uint32_t GetFileSize() const { return m_fileSize; }
    // The number of bytes that the next ReadHeader takes (the codec of
    // panoramas sets it to the size of one face's image).
    void SetFileSize(uint32_t size) { m_fileSize = size; }

private:
    void FreeState();
    bool HasSource() const { return (m_handle != 0 && m_files) || m_memory || m_image; }

    uint32_t m_width = 0;
    uint32_t m_height = 0;
    CPixelFormat m_format;
    uint32_t m_fileSize = 0;
    uint8_t* m_fileBytes = nullptr;
    uint32_t m_fileBytesSize = 0;
    JPEG_CORE_PROPERTIES m_properties {};
    int m_handle = 0;
    CFileManager* m_files = nullptr;

    const uint8_t* m_memory = nullptr;
    uint32_t m_memorySize = 0;
    std::vector<uint8_t>* m_image = nullptr;
    uint32_t m_memoryPos = 0;
};
