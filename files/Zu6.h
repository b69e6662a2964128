// The panorama codec: six square JPEG faces of a cube in one file, with an
// optional alpha block and depth block per face in the chunked layout.
#pragma once

#include "pixel/PixelBuffer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CFileManager;
class CJpegFile;

enum : uint32_t {
    ZU6_VERSION_OFFSETS = 0x10000, // six offsets, no face size
    ZU6_VERSION_PLAIN = 0x20000, // face entries, each face a JPEG file
    ZU6_VERSION_CHUNKS = 0x20001, // face entries, each face a run of chunks
};

// Face entry flags and the kinds of ReadBlock and WriteBlock.
enum : uint32_t {
    ZU6_JPG = 0x40,
    ZU6_ZBF = 0x80,
    ZU6_ALPHA = 0x100,
};

struct Zu6FaceEntry {
    uint32_t entrySize = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t flags = 0;
};

struct Zu6Header {
    char magic[4] = {};
    uint32_t version = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t bitsPerPixel = 0;
    uint8_t faceCount = 0;
    Zu6FaceEntry faces[6];

    static constexpr size_t kSize = 110;
    void Parse(const uint8_t bytes[kSize]);
    void Store(uint8_t bytes[kSize]) const;
};

class CZu6Loader {
public:
    // Files are opened through the given file manager, or the engine's when null.
    explicit CZu6Loader(CFileManager* files = nullptr);
    virtual ~CZu6Loader();
    CZu6Loader(const CZu6Loader&) = delete;
    CZu6Loader& operator=(const CZu6Loader&) = delete;

    // Copies the message of an error code (-8110 to -8101) into the buffer, cut to its size.
    virtual void GetErrorText(int code, char* buffer, size_t size);
    // True only for "v2.00.00"; every other operation fails until it has succeeded.
    virtual bool CheckVersion(const char* text);
    // Writer of the chunked layout (the faces' images are left empty).
    virtual bool Create(const char* name, CPixelBuffer& source);
    virtual bool WriteBlock(uint32_t kind, const void* data, uint32_t size);
    virtual bool CloseWrite();
    // Reader.
    virtual bool Open(const char* name);
    // Decodes the next face as packed blue, green, red pixels. False when the
    // face cannot be found or does not decode (the face still counts as read
    // when it was decoded with errors).
    virtual bool ReadFace(CPixelBuffer& destination);
    // The alpha block (ZU6_ALPHA, into the fourth byte of the destination's
    // 32-bit pixels) or depth block (ZU6_ZBF, passed over) of the face just read.
    virtual bool ReadBlock(CPixelBuffer& destination, uint32_t kind);
    virtual void Close();
    virtual bool BeginChunk(const char* tag);
    virtual bool EndChunk();

    // The same over file images in memory (the image must outlive the loader).
    bool OpenMemory(const void* bytes, uint32_t size);
    bool CreateMemory(std::vector<uint8_t>* image, CPixelBuffer& source);

    uint16_t GetWidth() const { return m_header.width; }
    uint16_t GetHeight() const { return m_header.height; }
    const Zu6Header& GetHeader() const { return m_header; }
    uint32_t GetFileSize() const { return m_fileSize; }

private:
    bool OpenFile(const char* name, const char* mode);
    void CloseFile();
    bool ReadHeader();
    bool StartWrite(CPixelBuffer& source);
    void Release();
    bool SeekFace(const Zu6FaceEntry& face);

    Zu6Header m_header;
    uint32_t m_faceCount = 6;
    uint32_t m_face = 0;
    char m_chunkTag[4] = {};
    uint32_t m_chunkStart = 0;
    uint32_t m_fileSize = 0;
    int m_handle = 0;
    bool m_usable = false;
    CJpegFile* m_jpeg = nullptr;
    CFileManager* m_files = nullptr;
    CFileManager* m_openFiles = nullptr; // the one that opened the handle
};
