#include "files/BigFileBuf.h"

#include "files/Davido.h"

#include <algorithm>

CBigFileBuf::CBigFileBuf(CBigFileManager* manager)
    : m_manager(manager)
{
}

CBigFileBuf::~CBigFileBuf()
{
    if (m_close && m_handle > 0 && m_manager)
        m_manager->CloseFile(m_handle);
}

CBigFileBuf* CBigFileBuf::open(const char* name, std::ios_base::openmode mode)
{
    if (m_handle != -1 || !m_manager)
        return nullptr;
    int handle = 0;
    int archiveMode = (mode & std::ios_base::binary) ? DAVIDO_MODE_BINARY : DAVIDO_MODE_TEXT;
    if (!m_manager->OpenFile(name, &handle, archiveMode))
        return nullptr;
    m_handle = handle;
    m_close = true;
    return this;
}

CBigFileBuf::int_type CBigFileBuf::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    if (m_handle != -1) {
        char byte = traits_type::to_char_type(c);
        DWORD written = 0;
        if (m_manager->WriteFile(m_handle, &byte, 1, &written) && written == 1)
            return c;
    }
    return traits_type::eof();
}

CBigFileBuf::int_type CBigFileBuf::pbackfail(int_type c)
{
    if (eback() < gptr()
        && (traits_type::eq_int_type(c, traits_type::eof())
            || traits_type::eq(traits_type::to_char_type(c), gptr()[-1]))) {
        gbump(-1);
        return traits_type::not_eof(c);
    }
    if (m_handle == -1 || traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::eof();
    return m_manager->Seek(m_handle, -1, 1) ? c : traits_type::eof();
}

CBigFileBuf::int_type CBigFileBuf::uflow()
{
    if (m_handle == -1)
        return traits_type::eof();
    unsigned char byte = 0;
    DWORD got = 0;
    m_manager->ReadFile(m_handle, &byte, 1, &got);
    if (got == 0 || m_manager->Eof(m_handle))
        return traits_type::eof();
    return traits_type::to_int_type(char(byte));
}

CBigFileBuf::int_type CBigFileBuf::underflow()
{
    int_type c = uflow();
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return c;
    return pbackfail(c);
}

std::streamsize CBigFileBuf::xsgetn(char* buffer, std::streamsize count)
{
    if (m_handle == -1 || count <= 0)
        return 0;
    DWORD got = 0;
    m_manager->ReadFile(m_handle, buffer, DWORD(std::min<std::streamsize>(count, 0x7FFFFFFF)), &got);
    return std::streamsize(got);
}

CBigFileBuf::pos_type CBigFileBuf::seekoff(
    off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode)
{
    int origin;
    if (direction == std::ios_base::beg)
        origin = 0;
    else if (direction == std::ios_base::cur)
        origin = 1;
    else if (direction == std::ios_base::end)
        origin = 2;
    else
        return pos_type(off_type(-1));
    if (m_handle == -1 || !m_manager->Seek(m_handle, long(offset), origin))
        return pos_type(off_type(-1));
    return pos_type(off_type(m_manager->Tell(m_handle)));
}

CBigFileBuf::pos_type CBigFileBuf::seekpos(pos_type position, std::ios_base::openmode)
{
    if (m_handle == -1 || !m_manager->Seek(m_handle, long(off_type(position)), 0))
        return pos_type(off_type(-1));
    pos_type result(off_type(m_manager->Tell(m_handle)));
    result.state(position.state());
    return result;
}

// The archive stream is shared by every entry and every thread that reads the
// archive: a caller's buffer is never handed to it.
std::basic_streambuf<char>* CBigFileBuf::setbuf(char*, std::streamsize)
{
    if (!m_manager || !m_manager->GetArchiveStream())
        return nullptr;
    return this;
}

int CBigFileBuf::sync()
{
    FILE* archive = m_manager ? m_manager->GetArchiveStream() : nullptr;
    if (!archive)
        return 0;
    return fflush(archive) == 0 ? 0 : -1;
}

CBigFileStream::CBigFileStream(CBigFileManager* manager)
    : std::istream(nullptr)
    , m_buf(manager)
{
    init(&m_buf);
}

CBigFileStream::~CBigFileStream() = default;

CBigFileBuf* CBigFileStream::open(const char* name, std::ios_base::openmode mode)
{
    CBigFileBuf* result = m_buf.open(name, mode);
    if (!result)
        setstate(std::ios_base::failbit);
    return result;
}
