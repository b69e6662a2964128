/*
 * Presents one archive entry as a standard input stream. Reads come through a get area that
 * underflow fills, or go straight to the caller's memory when the request is large. While a get
 * area exists, the manager's position for the entry stands at the area's end, ahead of the
 * stream's own. Position works out the stream's place from the two fill marks, and Drop brings the
 * manager back to it before the area is given up. CBigFileStream only joins such a buffer to an
 * istream.
 */
#include "files/BigFileBuf.h"

#include "files/Davido.h"

#include <algorithm>
#include <cstring>

CBigFileBuf::CBigFileBuf(CBigFileManager* manager)
    : m_manager(manager)
{
}

CBigFileBuf::~CBigFileBuf()
{
    // Only a handle that open obtained is closed, so the manager must still be alive when an
    // opened buffer is destroyed.
    if (m_close && m_handle > 0 && m_manager)
        m_manager->CloseFile(m_handle);
}

CBigFileBuf* CBigFileBuf::open(const char* name, std::ios_base::openmode mode)
{
    // Nothing sets the handle back to -1, so one buffer serves one entry and a second successful
    // open is impossible.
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
    // Inside the get area a step back is enough. At its start the area is dropped, the manager
    // goes back one byte and the next underflow reads from there.
    if (eback() < gptr()) {
        // the entry's own character comes back, whatever the caller puts back
        gbump(-1);
        return traits_type::not_eof(c);
    }
    if (m_handle == -1 || !Drop() || !m_manager->Seek(m_handle, -1, 1))
        return traits_type::eof();
    return traits_type::not_eof(c);
}

std::streamsize CBigFileBuf::ReadEntry(char* buffer, std::streamsize count)
{
    DWORD got = 0;
    m_manager->ReadFile(m_handle, buffer, DWORD(std::min<std::streamsize>(count, 0x7FFFFFFF)), &got);
    return std::streamsize(got);
}

CBigFileBuf::int_type CBigFileBuf::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (m_handle == -1)
        return traits_type::eof();
    if (!m_buffer)
        m_buffer.reset(new char[size_t(BUFFER_SIZE)]);
    // Tell on both sides of the read gives the span in entry bytes. In text mode it can exceed the
    // number of characters, which is how Position notices translated line ends.
    long start = m_manager->Tell(m_handle);
    std::streamsize got = ReadEntry(m_buffer.get(), BUFFER_SIZE);
    if (got <= 0 || start < 0)
        return traits_type::eof(); // the spent get area stays for putting back
    m_fillStart = start;
    m_fillEnd = m_manager->Tell(m_handle);
    setg(m_buffer.get(), m_buffer.get(), m_buffer.get() + got);
    return traits_type::to_int_type(*gptr());
}

std::streamsize CBigFileBuf::xsgetn(char* buffer, std::streamsize count)
{
    if (m_handle == -1 || count <= 0)
        return 0;
    std::streamsize done = 0;
    while (done < count) {
        std::streamsize n = std::min<std::streamsize>(egptr() - gptr(), count - done);
        if (n > 0) {
            memcpy(buffer + done, gptr(), size_t(n));
            gbump(int(n));
            done += n;
            continue;
        }
        // With 500 characters buffered and 10000 asked for, 500 are copied and the other 9500 are
        // read directly. With 5000 asked for, the remaining 4500 are below 8192 and come through a
        // refill.
        if (count - done >= BUFFER_SIZE) {
            // the get area is spent: the library stands where the stream does
            setg(nullptr, nullptr, nullptr);
            done += ReadEntry(buffer + done, count - done);
            break;
        }
        if (traits_type::eq_int_type(underflow(), traits_type::eof()))
            break;
    }
    return done;
}

long CBigFileBuf::Position()
{
    if (!eback())
        return m_manager->Tell(m_handle);
    if (gptr() == egptr())
        return m_fillEnd;
    long delivered = long(gptr() - eback());
    // Equal byte and character counts mean nothing was translated, so plain addition gives the
    // position.
    if (m_fillEnd - m_fillStart == long(egptr() - eback()))
        return m_fillStart + delivered;
    // Text read with line ends translated: read the delivered characters again
    // to learn how many bytes of the entry they took.
    char scratch[BUFFER_SIZE];
    // For an entry starting "ab", CR, LF, three delivered characters took four bytes, so the
    // position is 4 and not 3. The count never exceeds the get area, so it fits scratch.
    if (!m_manager->Seek(m_handle, m_fillStart, 0) || ReadEntry(scratch, delivered) != delivered)
        return -1;
    long position = m_manager->Tell(m_handle);
    // The manager returns to the end of the area, where the next refill has to continue.
    if (!m_manager->Seek(m_handle, m_fillEnd, 0))
        return -1;
    return position;
}

bool CBigFileBuf::Drop()
{
    if (!eback())
        return true;
    // Position needs the get area, so it is asked before the area is cleared. On failure the area
    // stays in place.
    long position = Position();
    if (position < 0 || (position != m_fillEnd && !m_manager->Seek(m_handle, position, 0)))
        return false;
    setg(nullptr, nullptr, nullptr);
    return true;
}

CBigFileBuf::pos_type CBigFileBuf::seekoff(
    off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode)
{
    if (m_handle == -1)
        return pos_type(off_type(-1));
    if (direction == std::ios_base::end) {
        if (!m_manager->Seek(m_handle, long(offset), 2))
            return pos_type(off_type(-1));
        setg(nullptr, nullptr, nullptr);
        return pos_type(off_type(m_manager->Tell(m_handle)));
    }
    if (direction != std::ios_base::beg && direction != std::ios_base::cur)
        return pos_type(off_type(-1));
    off_type target = offset;
    if (direction == std::ios_base::cur) {
        long now = Position();
        if (now < 0)
            return pos_type(off_type(-1));
        // A plain query of the position is answered without giving up the buffered characters.
        if (offset == 0)
            return pos_type(off_type(now));
        target += now;
    }
    // With an untranslated area over bytes 8192 to 16384, target 9000 becomes index 808. A target
    // equal to the end is allowed too: the area is then spent and the next read refills from
    // there.
    if (eback() && m_fillEnd - m_fillStart == long(egptr() - eback()) && target >= m_fillStart
        && target <= m_fillEnd) {
        setg(eback(), eback() + (target - m_fillStart), egptr());
        return pos_type(target);
    }
    if (target < 0 || target > 0x7FFFFFFF || !m_manager->Seek(m_handle, long(target), 0))
        return pos_type(off_type(-1));
    setg(nullptr, nullptr, nullptr);
    return pos_type(off_type(m_manager->Tell(m_handle)));
}

CBigFileBuf::pos_type CBigFileBuf::seekpos(pos_type position, std::ios_base::openmode which)
{
    pos_type result = seekoff(off_type(position), std::ios_base::beg, which);
    if (result != pos_type(off_type(-1)))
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
    // The base is constructed before m_buf, so it first receives null, which sets badbit. init
    // attaches the finished buffer and clears the state.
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
