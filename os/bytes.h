// Little-endian bytes: the one reader and writer of the engine's file formats.
// Every format is read and written through these, whatever the host's order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Loads and stores of one little-endian value at `p`, for code that has already
// checked that the bytes are there (the hot loops of the decoders).
inline uint16_t LoadLe16(const void* p)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return uint16_t(b[0] | b[1] << 8);
}
inline uint32_t LoadLe24(const void* p)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16;
}
inline uint32_t LoadLe32(const void* p)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
// A value of 1 to 4 bytes (a pixel of that many bytes).
inline uint32_t LoadLeN(const void* p, int bytes)
{
    switch (bytes) {
    case 1:
        return *static_cast<const uint8_t*>(p);
    case 2:
        return LoadLe16(p);
    case 3:
        return LoadLe24(p);
    default:
        return LoadLe32(p);
    }
}
inline void StoreLe16(void* p, uint16_t v)
{
    auto* b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
}
inline void StoreLe24(void* p, uint32_t v)
{
    auto* b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v >> 16);
}
inline void StoreLe32(void* p, uint32_t v)
{
    auto* b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v >> 16);
    b[3] = uint8_t(v >> 24);
}

// Reads little-endian values from `size` bytes at `data`, in order. A read that
// would pass the end reads nothing, returns 0 (or false, or null) and marks the
// reader failed; the mark stays, and every later read fails too, so a reader of a
// record may read all its fields and check Failed() once.
class CByteReader {
public:
    CByteReader(const void* data, size_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(data ? size : 0)
    {
    }

    size_t Position() const { return m_position; }
    size_t Size() const { return m_size; }
    size_t Left() const { return m_size - m_position; }
    bool Failed() const { return m_failed; }
    // Moves to `position` (at most Size()); false and failed past the end.
    bool Seek(size_t position)
    {
        if (m_failed || position > m_size)
            return Fail();
        m_position = position;
        return true;
    }
    bool Skip(size_t count) { return count <= Left() ? Seek(m_position + count) : Fail(); }

    uint8_t U8() { return Have(1) ? m_data[m_position++] : 0; }
    uint16_t U16() { return Have(2) ? LoadLe16(Advance(2)) : 0; }
    uint32_t U24() { return Have(3) ? LoadLe24(Advance(3)) : 0; }
    uint32_t U32() { return Have(4) ? LoadLe32(Advance(4)) : 0; }
    int8_t I8() { return int8_t(U8()); }
    int16_t I16() { return int16_t(U16()); }
    int32_t I32() { return int32_t(U32()); }
    float F32()
    {
        uint32_t bits = U32();
        float v;
        memcpy(&v, &bits, sizeof v);
        return v;
    }
    // Copies `count` bytes to `out` (zeros on failure).
    bool Bytes(void* out, size_t count)
    {
        if (!Have(count)) {
            if (count)
                memset(out, 0, count);
            return false;
        }
        if (count)
            memcpy(out, Advance(count), count);
        return true;
    }
    // The next `count` bytes in place, read past; null on failure.
    const uint8_t* Take(size_t count) { return Have(count) ? Advance(count) : nullptr; }

private:
    bool Have(size_t count)
    {
        if (!m_failed && count <= m_size - m_position)
            return true;
        return Fail();
    }
    const uint8_t* Advance(size_t count)
    {
        const uint8_t* at = m_data + m_position;
        m_position += count;
        return at;
    }
    bool Fail()
    {
        m_failed = true;
        return false;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
    bool m_failed = false;
};

// Writes little-endian values in order, either into `size` bytes at `data` (a
// write that would pass the end writes nothing and marks the writer failed, for
// good) or at the end of a byte vector that grows.
class CByteWriter {
public:
    CByteWriter(void* data, size_t size) : m_data(static_cast<uint8_t*>(data)), m_size(data ? size : 0) { }
    explicit CByteWriter(std::vector<uint8_t>& out) : m_vector(&out), m_position(out.size()) { }

    size_t Position() const { return m_position; }
    bool Failed() const { return m_failed; }
    // Moves to `position`: at most the end of the bytes (a vector: of what is written).
    bool Seek(size_t position)
    {
        if (m_failed || position > Limit())
            return Fail();
        m_position = position;
        return true;
    }

    bool U8(uint8_t v) { return Put(&v, 1); }
    bool U16(uint16_t v)
    {
        uint8_t b[2];
        StoreLe16(b, v);
        return Put(b, 2);
    }
    bool U32(uint32_t v)
    {
        uint8_t b[4];
        StoreLe32(b, v);
        return Put(b, 4);
    }
    // The low `bytes` bytes of `v` (1 to 4: a pixel or a colour of that size).
    bool UN(uint32_t v, int bytes)
    {
        uint8_t b[4];
        StoreLe32(b, v);
        return bytes >= 1 && bytes <= 4 ? Put(b, size_t(bytes)) : Fail();
    }
    bool I16(int16_t v) { return U16(uint16_t(v)); }
    bool I32(int32_t v) { return U32(uint32_t(v)); }
    bool F32(float v)
    {
        uint32_t bits;
        memcpy(&bits, &v, sizeof bits);
        return U32(bits);
    }
    bool Bytes(const void* data, size_t count) { return Put(data, count); }
    // `count` copies of `value`.
    bool Fill(uint8_t value, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            if (!U8(value))
                return false;
        return true;
    }

private:
    size_t Limit() const { return m_vector ? m_vector->size() : m_size; }
    bool Put(const void* bytes, size_t count)
    {
        if (m_failed)
            return false;
        if (m_vector) {
            if (m_position + count > m_vector->size())
                m_vector->resize(m_position + count);
            if (count)
                memcpy(m_vector->data() + m_position, bytes, count);
        } else {
            if (count > m_size - m_position)
                return Fail();
            if (count)
                memcpy(m_data + m_position, bytes, count);
        }
        m_position += count;
        return true;
    }
    bool Fail()
    {
        m_failed = true;
        return false;
    }

    std::vector<uint8_t>* m_vector = nullptr;
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_position = 0;
    bool m_failed = false;
};
