// The little-endian reads of a level file through the core's file manager,
// each checked against what the file still holds. Strings are a 32-bit signed
// length (0 or less: empty, nothing follows) and their bytes; a string must
// fit the 65,536-byte scratch buffer with its terminator.
#pragma once

#include "files/FileManager.h"

#include <cstdint>
#include <cstring>
#include <string>

class CLevelFile {
public:
    CLevelFile(CFileManager& files, int handle)
        : m_files(files)
        , m_handle(handle)
    {
    }

    // Bytes between the handle's position and the end of the file.
    uint64_t Left() const
    {
        long position = m_files.Tell(m_handle);
        uint64_t size = m_files.GetFileSize(m_handle);
        return position < 0 || uint64_t(position) > size ? 0 : size - uint64_t(position);
    }
    bool Byte(uint8_t& value) { return Bytes(&value, 1); }
    bool U32(uint32_t& value)
    {
        uint8_t b[4];
        if (!Bytes(b, 4))
            return false;
        value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    bool I32(int32_t& value)
    {
        uint32_t bits = 0;
        bool read = U32(bits);
        value = int32_t(bits);
        return read;
    }
    bool F32(float& value)
    {
        uint32_t bits = 0;
        bool read = U32(bits);
        std::memcpy(&value, &bits, 4);
        return read;
    }
    bool String(std::string& value)
    {
        int32_t length = 0;
        if (!I32(length))
            return false;
        value.clear();
        if (length <= 0)
            return true;
        if (uint32_t(length) >= 65536u || uint64_t(length) > Left())
            return false;
        value.resize(size_t(length));
        return Bytes(value.data(), uint32_t(length));
    }
    // A count of records of at least `least` bytes each that the file can hold.
    bool Count(uint32_t& count, uint32_t least)
    {
        return U32(count) && uint64_t(count) * least <= Left();
    }

    int Handle() const { return m_handle; }

private:
    bool Bytes(void* out, uint32_t size) { return m_files.Read(m_handle, out, size) == size; }

    CFileManager& m_files;
    int m_handle;
};
