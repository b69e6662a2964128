/*
 * Reads a JPEG from a file manager handle, a caller's memory block or a byte vector, and decodes
 * it with the Intel JPEG Library into a pixel buffer. ReadHeader copies the compressed bytes and
 * gets the dimensions; Decode works from that copy and then frees it, so every decode needs its
 * own ReadHeader first. ScanHeader finds the dimensions and format by walking the markers, without
 * the library. All of them go through one source position, which ReadHeader and ScanHeader move
 * and do not restore.
 */
#include "files/JpegFile.h"

#include "files/FileManager.h"
#include "files/ImageExtent.h"
#include "files/ReaderFiles.h"
#include "log/Log.h"

#include <algorithm>
#include <cstring>
#include <new>

CJpegFile::CJpegFile(int handle)
    : CJpegFile(GetReaderFileManager(), handle)
{
}

CJpegFile::CJpegFile(CFileManager* files, int handle)
    : m_handle(handle)
    , m_files(files)
{
    m_fileSize = GetSize();
}

// The block is not copied, so it must outlive this object. A null pointer gets size 0 whatever the
// caller passed.
CJpegFile::CJpegFile(const void* bytes, uint32_t size)
    : m_memory(static_cast<const uint8_t*>(bytes))
    , m_memorySize(bytes ? size : 0)
{
    m_fileSize = GetSize();
}

CJpegFile::CJpegFile(std::vector<uint8_t>* image)
    : m_image(image)
{
    m_fileSize = GetSize();
}

CJpegFile::~CJpegFile()
{
    FreeState();
}

void CJpegFile::FreeState()
{
    ijlFree(&m_properties);
    delete[] m_fileBytes;
    m_fileBytes = nullptr;
    m_fileBytesSize = 0;
}

int CJpegFile::ReadHeader()
{
    FreeState();
    memset(&m_properties, 0, sizeof m_properties);
    int code = ijlInit(&m_properties);
    if (code != IJL_OK)
        return code;
    // Only the bytes that the file still holds are taken: a size beyond them
    // makes the decoder report a damaged image instead of reading past the end.
    uint32_t size = m_fileSize;
    // Reading starts at the current position: a 1000-byte source at position 200 gives at most 800
    // bytes. A negative position, as from an empty file record, gives 0.
    int32_t at = Tell();
    uint32_t total = GetSize();
    if (at >= 0 && uint32_t(at) <= total)
        size = std::min(size, total - uint32_t(at));
    else
        size = 0;
    if (size == 0)
        return IJL_INVALID_JPEG_PROPERTIES;
    m_fileBytes = new (std::nothrow) uint8_t[size];
    if (!m_fileBytes)
        return IJL_MEMORY_ERROR;
    m_fileBytesSize = size;
    // After a short read the decoder gets zeros rather than a half-filled buffer.
    if (!ReadBytes(m_fileBytes, size))
        memset(m_fileBytes, 0, size);
    m_properties.JPGBytes = m_fileBytes;
    m_properties.JPGSizeBytes = size;
    code = ijlRead(&m_properties, IJL_JBUFF_READPARAMS);
    m_width = uint32_t(std::max(m_properties.JPGWidth, 0));
    m_height = uint32_t(std::max(m_properties.JPGHeight, 0));
    return code;
}

int CJpegFile::Decode(CPixelBuffer& destination)
{
    int code = IJL_OK;
    // Three bytes per pixel, in 64 bits: 65535 x 65535 needs 12,884,508,675 bytes, which would
    // wrap in 32. A bottom-up destination has a forward extent of 0 and is therefore refused
    // below.
    const uint64_t need = uint64_t(m_width) * m_height * 3;
    if (!m_fileBytes || !m_properties.state || need == 0) {
        code = IJL_INVALID_JPEG_PROPERTIES;
    } else if (need > ForwardExtent(destination)) {
        Log("Erreur ( CJpegFile \\ Decode ) : image %u x %u plus grande que la destination %u x %u de %u "
            "bits",
            m_width, m_height, destination.m_width, destination.m_height, destination.m_format.bpp);
        code = IJL_BUFFER_TOO_SMALL;
    } else {
        m_properties.DIBWidth = int32_t(m_width);
        m_properties.DIBHeight = int32_t(m_height);
        m_properties.DIBChannels = 3;
        m_properties.DIBColor = IJL_BGR;
        // No padding puts the rows width * 3 bytes apart, the layout that the size check assumes.
        m_properties.DIBPadBytes = 0;
        m_properties.DIBBytes = destination.m_data;
        m_properties.JPGBytes = m_fileBytes;
        m_properties.JPGSizeBytes = m_fileBytesSize;
        code = ijlRead(&m_properties, IJL_JBUFF_READWHOLEIMAGE);
    }
    if (code != IJL_OK)
        Log("Jpg %d\n", code);
    FreeState();
    return code;
}

bool CJpegFile::ReadBytes(void* buffer, uint32_t count)
{
    if (count == 0)
        return true;
    if (!buffer || !HasSource())
        return false;
    if (m_memory || m_image) {
        const uint8_t* bytes = m_memory ? m_memory : m_image->data();
        uint32_t size = m_memory ? m_memorySize : uint32_t(m_image->size());
        // A short read still copies what is left and moves the position: 4 bytes asked at position
        // 8 of 10 copies 2, stops at 10 and returns false.
        uint32_t n = m_memoryPos < size ? std::min(count, size - m_memoryPos) : 0;
        if (n)
            memcpy(buffer, bytes + m_memoryPos, n);
        m_memoryPos += n;
        return n == count;
    }
    return m_files->Read(m_handle, buffer, count) == count;
}

bool CJpegFile::WriteBytes(const void* buffer, uint32_t count)
{
    if (!HasSource() || !buffer)
        return false;
    if (m_image) {
        uint64_t end = uint64_t(m_memoryPos) + count;
        // Positions are reported as int32_t, so the vector may not grow past that range.
        if (end > 0x7fffffff)
            return false;
        // Writing after a seek beyond the end fills the gap with zeros: size 10, position 20 and 4
        // bytes give size 24.
        if (m_image->size() < end)
            m_image->resize(size_t(end));
        if (count)
            memcpy(m_image->data() + m_memoryPos, buffer, count);
        m_memoryPos = uint32_t(end);
        return true;
    }
    if (m_memory)
        return false;
    return m_files->Write(m_handle, buffer, count) == int(count);
}

int32_t CJpegFile::Tell()
{
    if (!HasSource())
        return 0;
    if (m_memory || m_image)
        return int32_t(m_memoryPos);
    return int32_t(m_files->Tell(m_handle));
}

bool CJpegFile::Seek(int32_t offset, bool relative)
{
    if (!HasSource())
        return false;
    if (m_memory || m_image) {
        int64_t to = (relative ? int64_t(m_memoryPos) : 0) + offset;
        // A memory block can be sought up to its end; a vector can go further, since a later write
        // extends it.
        uint32_t size = m_memory ? m_memorySize : 0x7fffffffu;
        if (to < 0 || to > int64_t(size))
            return false;
        m_memoryPos = uint32_t(to);
        return true;
    }
    return m_files->Seek(m_handle, offset, relative ? SEEK_CUR : SEEK_SET);
}

uint32_t CJpegFile::GetSize()
{
    if (m_memory)
        return m_memorySize;
    if (m_image)
        return uint32_t(m_image->size());
    return HasSource() ? m_files->GetFileSize(m_handle) : 0;
}

bool CJpegFile::ScanHeader()
{
    uint8_t marker[2];
    for (;;) {
        if (!ReadBytes(marker, 2))
            return false;
        if (marker[0] != 0xff) {
            // Not at a marker: resynchronise on the next byte.
            if (!Seek(-1, true))
                return false;
            continue;
        }
        uint8_t code = marker[1];
        // A marker may be preceded by extra 0xff fill bytes; the second one may start the real
        // marker.
        if (code == 0xff) {
            if (!Seek(-1, true))
                return false;
            continue;
        }
        // Start-of-frame codes; 0xc4, 0xc8 and 0xcc lie in the same range but are not frames.
        bool frame = (code >= 0xc0 && code <= 0xc3) || (code >= 0xc5 && code <= 0xc7)
            || (code >= 0xc9 && code <= 0xcb) || (code >= 0xcd && code <= 0xcf);
        if (frame) {
            uint8_t sof[8];
            if (!ReadBytes(sof, sizeof sof))
                return false;
            // After two length bytes and the precision come height, width (both big-endian) and
            // the component count: 01 E0 is 480. Any count other than 1 or 3 leaves m_format
            // unchanged and still succeeds.
            m_height = uint32_t(sof[3] << 8 | sof[4]);
            m_width = uint32_t(sof[5] << 8 | sof[6]);
            if (sof[7] == 3)
                m_format.FromId(PFID_R8G8B8);
            else if (sof[7] == 1)
                m_format.FromId(PFID_L8);
            return true;
        }
        bool segment = code == 0xc4 || code == 0xcc || code == 0xd0 || code == 0xd9 || code == 0xda
            || code == 0xdb || (code >= 0xe0 && code <= 0xef) || code == 0xfe;
        if (segment) {
            uint8_t length[2];
            if (!ReadBytes(length, 2))
                return false;
            // The stored length includes its own two bytes, so 16 skips 14; a value below 2 is
            // malformed and ends the scan.
            int32_t skip = int32_t(length[0] << 8 | length[1]) - 2;
            if (skip < 0 || !Seek(skip, true))
                return false;
        }
        // Other markers (start of image, restarts) have no segment.
    }
}
