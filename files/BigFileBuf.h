// Standard streams over archive entries.
//
// CBigFileBuf reads one entry of a CBigFileManager through its handle. It keeps
// no buffer of its own: every character operation goes to the archive library.
// It is read-only; seeking from the end counts the offset back from the end
// of the entry, as the archive library does.
#pragma once

#include <istream>
#include <streambuf>

class CBigFileManager;

class CBigFileBuf : public std::basic_streambuf<char> {
public:
    explicit CBigFileBuf(CBigFileManager* manager);
    ~CBigFileBuf() override;

    CBigFileBuf* open(const char* name, std::ios_base::openmode mode);
    bool is_open() const { return m_handle != -1; }
    int GetHandle() const { return m_handle; }
    CBigFileManager* GetManager() const { return m_manager; }

protected:
    int_type overflow(int_type c) override;
    int_type pbackfail(int_type c) override;
    int_type underflow() override;
    int_type uflow() override;
    std::streamsize xsgetn(char* buffer, std::streamsize count) override;
    pos_type seekoff(
        off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
    std::basic_streambuf<char>* setbuf(char* buffer, std::streamsize size) override;
    int sync() override;

private:
    bool m_close = false;
    int m_handle = -1;
    CBigFileManager* m_manager;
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
