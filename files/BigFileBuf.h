// Standard streams over archive entries.
//
// CBigFileBuf reads one entry of a CBigFileManager through its handle. It keeps
// a get area refilled by whole reads of the archive library, so character and
// line operations do not reach the archive; seeks that land inside the get area
// only move within it. It is read-only; seeking from the end counts the offset
// back from the end of the entry, as the archive library does.
//
// Positions are the archive library's: in text mode a CR LF pair counts as two
// bytes of the entry although the stream delivers one character.
#pragma once

#include <istream>
#include <memory>
#include <streambuf>

class CBigFileManager;

class CBigFileBuf : public std::basic_streambuf<char> {
public:
    static constexpr std::streamsize BUFFER_SIZE = 8192;

    explicit CBigFileBuf(CBigFileManager* manager);
    ~CBigFileBuf() override;

    CBigFileBuf* open(const char* name, std::ios_base::openmode mode);
    bool is_open() const { return m_handle != -1; }
    int GetHandle() const { return m_handle; }

protected:
    int_type overflow(int_type c) override;
    int_type pbackfail(int_type c) override;
    int_type underflow() override;
    std::streamsize xsgetn(char* buffer, std::streamsize count) override;
    pos_type seekoff(
        off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
    std::basic_streambuf<char>* setbuf(char* buffer, std::streamsize size) override;
    int sync() override;

private:
    // Entry position of the next character to deliver; -1 on failure.
    long Position();
    // Forgets the get area and leaves the archive library's position where the
    // stream's next character is; false when the library refuses.
    bool Drop();
    // Reads up to count characters from the archive library.
    std::streamsize ReadEntry(char* buffer, std::streamsize count);

    bool m_close = false;
    int m_handle = -1;
    CBigFileManager* m_manager;
    std::unique_ptr<char[]> m_buffer;
    long m_fillStart = 0; // entry position of the get area's first character
    long m_fillEnd = 0; // entry position after the get area's last character
};

// An input stream that owns its CBigFileBuf; destroying it closes the entry.
class CBigFileStream : public std::istream {
public:
    explicit CBigFileStream(CBigFileManager* manager);
    ~CBigFileStream() override;

    CBigFileBuf* open(const char* name, std::ios_base::openmode mode);
    CBigFileBuf* GetBuf() { return &m_buf; }

private:
    CBigFileBuf m_buf;
};
