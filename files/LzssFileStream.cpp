#include "files/LzssFileStream.h"

#include "os/fs.h"

#include <cstring>
#include <new>

CLzssFileStream::CLzssFileStream() = default;

CLzssFileStream::~CLzssFileStream()
{
    if (m_codec)
        Close();
}

int CLzssFileStream::OpenRead(FILE* archive)
{
    return Open(archive, LZSS_READ);
}

int CLzssFileStream::OpenWrite(FILE* archive)
{
    return Open(archive, LZSS_WRITE);
}

int CLzssFileStream::Open(FILE* archive, DWORD mode)
{
    if (!archive || m_codec || (mode != LZSS_READ && mode != LZSS_WRITE))
        return 0;
    long start = ftell(archive);
    if (start < 0)
        return 0;
    m_start = DWORD(start);
    // A stream with a position of its own: the archive stream and the other
    // entries' streams move theirs without disturbing this one.
    m_file = ReopenStream(archive, mode == LZSS_READ ? "rb" : "r+b");
    if (!m_file)
        return 0;
    if (fseek(m_file, start, SEEK_SET) != 0) {
        Close();
        return 0;
    }
    m_mode = mode;
    m_codec = new (std::nothrow) CLzss;
    m_buffer = new (std::nothrow) BYTE[BUFFER_SIZE];
    if (!m_codec || !m_buffer || m_codec->Init(LZSS_VERSION) != 0
        || m_codec->SetCallbacks(DataCallback, SeekCallback, BUFFER_SIZE, this) != 0
        || m_codec->Open(int(mode)) < 0) {
        Close();
        return 0;
    }
    m_archive = archive;
    return 1;
}

BYTE* CLzssFileStream::DataCallback(LONG count, void* context)
{
    auto* self = static_cast<CLzssFileStream*>(context);
    if (count > 0 && count <= BUFFER_SIZE) {
        if (self->m_mode == LZSS_READ) {
            size_t got = fread(self->m_buffer, 1, size_t(count), self->m_file);
            // Past the end of the archive the codec sees zeros, which end an LZSS stream.
            memset(self->m_buffer + got, 0, size_t(count) - got);
        } else {
            fwrite(self->m_buffer, size_t(count), 1, self->m_file);
        }
    }
    return self->m_buffer;
}

BYTE* CLzssFileStream::SeekCallback(LONG position, void* context)
{
    auto* self = static_cast<CLzssFileStream*>(context);
    long now = ftell(self->m_file);
    self->m_savedPosition = now < 0 ? 0 : DWORD(now);
    fseek(self->m_file, long(self->m_start) + position, SEEK_SET);
    return self->m_buffer;
}

int CLzssFileStream::Read(void* buffer, int count, int* delivered)
{
    if (delivered)
        *delivered = 0;
    if (!m_codec)
        return 0;
    return m_codec->Read(buffer, count, delivered) == 0 ? 1 : 0;
}

int CLzssFileStream::Write(const void* buffer, int count)
{
    if (!m_codec)
        return 0;
    return m_codec->Write(buffer, count) >= 0 ? 1 : 0;
}

int CLzssFileStream::Seek(int position)
{
    if (!m_codec)
        return 0;
    return m_codec->Seek(position, 0) >= 0 ? 1 : 0;
}

int CLzssFileStream::Tell() const
{
    return m_codec ? m_codec->Tell() : -1;
}

DWORD CLzssFileStream::GetLength() const
{
    return m_codec ? DWORD(m_codec->GetLength()) : 0;
}

int CLzssFileStream::Close()
{
    int result = 0;
    if (m_codec) {
        result = m_codec->Close();
        m_codec->Release();
    }
    delete m_codec;
    m_codec = nullptr;
    delete[] m_buffer;
    m_buffer = nullptr;
    if (m_file) {
        fclose(m_file);
        m_file = nullptr;
    }
    if (m_archive)
        fseek(m_archive, long(m_savedPosition), SEEK_SET);
    m_archive = nullptr;
    return result;
}
