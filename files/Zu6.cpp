/*
 * Reads and writes six-face ZU6 files, on disk or in memory, through one CJpegFile that serves as
 * both byte stream and decoder. Nothing opens until CheckVersion has succeeded. Reading goes Open,
 * then ReadFace, with ReadBlock for the face just read; ReadHeader turns the three layouts into
 * one face table in delivery order, and m_face indexes the next entry. Writing goes Create,
 * WriteBlock with ZU6_JPG to begin a face, further blocks for that face, CloseWrite, then Close.
 * The offsets and sizes in the file are final only once CloseWrite has rewritten the header.
 */
#include "files/Zu6.h"

#include "files/FileManager.h"
#include "files/JpegFile.h"
#include "files/ReaderFiles.h"
#include "log/Log.h"
#include "os/bytes.h"

#include <cstring>
#include <utility>

namespace {

// Four tag bytes, then a little-endian length that counts itself and the data but not the tag: 10
// data bytes give length 14 and 18 bytes in the file.
constexpr uint32_t kChunkHeader = 8;
constexpr uint32_t kOffsetsHeader = 40;

bool TagIs(const uint8_t* tag, const char* name)
{
    // The comparison ends at a zero byte, so "AL" matches whatever follows its terminator, while
    // "JPG" needs a zero fourth byte.
    return strncmp(reinterpret_cast<const char*>(tag), name, 4) == 0;
}

const char* TagOf(uint32_t kind)
{
    switch (kind) {
    case ZU6_JPG:
        return "JPG";
    case ZU6_ZBF:
        return "ZBF";
    case ZU6_ALPHA:
        return "AL";
    default:
        return nullptr;
    }
}

// Alpha runs: pairs (n, v) give n + 1 pixels the alpha v, rows top first. A
// row is started only while pairs are left, so the last run stops at the end
// of its row.
void DecodeAlpha(const uint8_t* runs, size_t size, CPixelBuffer& destination)
{
    const uint8_t* p = runs;
    const uint8_t* end = runs + size;
    // The run state lives outside the row loop because a run may cross rows: at width 4, the pair
    // (5, 200) fills row 0 and two pixels of row 1.
    uint32_t count = 0;
    uint8_t value = 0;
    for (uint32_t y = 0; y < destination.m_height && p < end; ++y) {
        uint8_t* row = destination.Row(y);
        for (uint32_t x = 0; x < destination.m_width; ++x) {
            if (count == 0) {
                if (end - p < 2)
                    return;
                // Widened before adding, since n = 255 means 256 pixels, which a byte cannot hold.
                count = p[0] + 1u;
                value = p[1];
                p += 2;
            }
            row[4 * x + 3] = value;
            --count;
        }
    }
}

void MakeOpaque(CPixelBuffer& destination)
{
    for (uint32_t y = 0; y < destination.m_height; ++y) {
        uint8_t* row = destination.Row(y);
        for (uint32_t x = 0; x < destination.m_width; ++x)
            row[4 * x + 3] = 0xff;
    }
}

bool HasAlphaBytes(const CPixelBuffer& b)
{
    return b.m_data && b.m_format.bpp == 32;
}

} // namespace

void Zu6Header::Parse(const uint8_t p[kSize])
{
    // The fields are packed without padding: 14 bytes, then six entries of 16, make kSize = 110.
    // Store must keep the same order.
    CByteReader in(p, kSize);
    in.Bytes(magic, 4);
    version = in.U32();
    width = in.U16();
    height = in.U16();
    bitsPerPixel = in.U8();
    faceCount = in.U8();
    for (Zu6FaceEntry& face : faces) {
        face.entrySize = in.U32();
        face.offset = in.U32();
        face.size = in.U32();
        face.flags = in.U32();
    }
}

void Zu6Header::Store(uint8_t p[kSize]) const
{
    CByteWriter out(p, kSize);
    out.Bytes(magic, 4);
    out.U32(version);
    out.U16(width);
    out.U16(height);
    out.U8(bitsPerPixel);
    out.U8(faceCount);
    for (const Zu6FaceEntry& face : faces) {
        out.U32(face.entrySize);
        out.U32(face.offset);
        out.U32(face.size);
        out.U32(face.flags);
    }
}

CZu6Loader::CZu6Loader(CFileManager* files)
    : m_files(files)
{
}

CZu6Loader::~CZu6Loader()
{
    Release();
}

void CZu6Loader::GetErrorText(int code, char* buffer, size_t size)
{
    // The letters after \xe9 are escaped as well where they are hex digits (\x65 is e, \x63 is c),
    // because a hex escape would otherwise swallow them.
    static const char* const kTexts[] = {
        "Erreur de lecture !", // -8101
        "Erreur allocation buffer de lecture !", "Erreur Lecture des donn\xe9s impossible !",
        "Erreur decompression des donn\xe9\x65s impossible !", "Erreur interne !",
        "Erreur Source de donn\xe9 inconnu !", "Erreur Format de couleur inconnu !",
        "Erreur pointeur de fichier null !", "Erreur flux invalide !",
        "Erreur d'\xe9\x63riture !", // -8110
    };
    if (!buffer || size == 0)
        return;
    const char* text = code <= -8101 && code >= -8110 ? kTexts[-8101 - code] : "Erreur inconu !";
    snprintf(buffer, size, "%s", text);
}

bool CZu6Loader::CheckVersion(const char* text)
{
    // A failed check also clears an earlier success, after which even Close does nothing and an
    // open file waits for the destructor.
    m_usable = text && strcmp(text, "v2.00.00") == 0;
    return m_usable;
}

bool CZu6Loader::Open(const char* name)
{
    if (!m_usable || !name)
        return false;
    Release();
    m_face = 0;
    if (!OpenFile(name, "rb"))
        return false;
    return ReadHeader();
}

bool CZu6Loader::OpenMemory(const void* bytes, uint32_t size)
{
    if (!m_usable || !bytes)
        return false;
    Release();
    m_face = 0;
    // m_handle stays 0 for a memory image, so CloseFile has nothing to close.
    m_jpeg = new CJpegFile(bytes, size);
    m_fileSize = m_jpeg->GetFileSize();
    return ReadHeader();
}

bool CZu6Loader::ReadHeader()
{
    m_header = Zu6Header();
    uint8_t word[4];
    // The version is read first because it decides whether the header is 40 or 110 bytes long; the
    // reader then goes back to parse it whole.
    if (!m_jpeg->Seek(4, false) || !m_jpeg->ReadBytes(word, 4) || !m_jpeg->Seek(0, false)) {
        Release();
        return false;
    }
    const uint32_t version = LoadLe32(word);
    if (version == ZU6_VERSION_OFFSETS) {
        uint8_t head[kOffsetsHeader];
        if (!m_jpeg->ReadBytes(head, sizeof head) || memcmp(head, "ZU6", 3) != 0
            || LoadLe32(head + 4) != ZU6_VERSION_OFFSETS) {
            Release();
            return false;
        }
        // This layout yields no dimensions here, so GetWidth and GetHeight return 0 after opening
        // such a file.
        memcpy(m_header.magic, head, 4);
        m_header.version = version;
        static const uint32_t kFlags[6] = { 0x44, 0x48, 0x50, 0x60, 0x41, 0x42 };
        for (int i = 0; i < 6; ++i) {
            uint32_t offset = LoadLe32(head + 16 + 4 * i);
            // A face ends where the next one starts, the last at the end of the file: offsets 40
            // and 1040 give size 1000. Descending offsets wrap to a huge size, which SeekFace
            // refuses.
            uint32_t next = i < 5 ? LoadLe32(head + 20 + 4 * i) : m_fileSize;
            m_header.faces[i] = { 16, offset, next - offset, kFlags[i] };
        }
        // Combined with the shared swaps below, these deliver the file's faces in the order 4, 5,
        // 0, 1, 2, 3, so the flags run 0x41, 0x42, 0x44, 0x48, 0x50, 0x60.
        std::swap(m_header.faces[0], m_header.faces[5]);
        std::swap(m_header.faces[2], m_header.faces[4]);
        std::swap(m_header.faces[3], m_header.faces[4]);
    } else if (version == ZU6_VERSION_PLAIN || version == ZU6_VERSION_CHUNKS) {
        uint8_t head[Zu6Header::kSize];
        if (!m_jpeg->ReadBytes(head, sizeof head) || memcmp(head, "ZU6", 3) != 0) {
            Release();
            return false;
        }
        m_header.Parse(head);
    } else {
        Release();
        return false;
    }
    // Into delivery order.
    std::swap(m_header.faces[0], m_header.faces[2]);
    // The swaps depend on their order; the five together deliver table entries 2, 0, 5, 1, 3, 4.
    std::swap(m_header.faces[1], m_header.faces[2]);
    std::swap(m_header.faces[2], m_header.faces[5]);
    std::swap(m_header.faces[3], m_header.faces[5]);
    std::swap(m_header.faces[4], m_header.faces[5]);
    return true;
}

// Positions the reader at a face whose data lies inside the file.
bool CZu6Loader::SeekFace(const Zu6FaceEntry& face)
{
    // Added in 64 bits so that a large offset plus size cannot wrap round and pass the test.
    if (uint64_t(face.offset) + face.size > m_fileSize) {
        Log("Erreur ( CZu6Loader \\ ReadFace ) : face de %u octets en %u hors du fichier de %u octets",
            face.size, face.offset, m_fileSize);
        return false;
    }
    return face.offset <= 0x7fffffffu && m_jpeg->Seek(int32_t(face.offset), false);
}

bool CZu6Loader::ReadFace(CPixelBuffer& destination)
{
    if (!m_usable || !m_jpeg || m_face >= m_faceCount)
        return false;
    const Zu6FaceEntry& face = m_header.faces[m_face];
    if (!SeekFace(face))
        return false;
    uint32_t size = face.size;
    // The low version bit marks the chunked layout, where the JPEG data sits behind a chunk
    // header. A face of 1008 bytes may hold a JPG length of at most 1004, which leaves 1000 bytes
    // of JPEG.
    if (m_header.version & 1) {
        uint8_t chunk[kChunkHeader];
        if (!m_jpeg->ReadBytes(chunk, sizeof chunk) || !TagIs(chunk, "JPG"))
            return false;
        uint32_t length = LoadLe32(chunk + 4);
        if (length < 4 || uint64_t(length) - 4 + kChunkHeader > face.size) {
            Log("Erreur ( CZu6Loader \\ ReadFace ) : bloc JPG de %u octets hors de la face de %u octets",
                length, face.size);
            return false;
        }
        size = length - 4;
    }
    m_jpeg->SetFileSize(size);
    m_jpeg->ReadHeader();
    int code = m_jpeg->Decode(destination);
    // Counted even when decoding failed, so ReadBlock can serve this face and the next call moves
    // on. The earlier returns leave m_face alone, so a retry meets the same face.
    ++m_face;
    return code == 0;
}

bool CZu6Loader::ReadBlock(CPixelBuffer& destination, uint32_t kind)
{
    if (!m_usable || !m_jpeg || m_face == 0)
        return false;
    const Zu6FaceEntry& face = m_header.faces[m_face - 1];
    // A face without an alpha block makes a 32-bit destination opaque, yet still returns false.
    if (!(face.flags & kind)) {
        if (kind == ZU6_ALPHA && HasAlphaBytes(destination))
            MakeOpaque(destination);
        return false;
    }
    // Seeks back to the start of the face, so the walk does not depend on where decoding or an
    // earlier ReadBlock left the reader.
    if (!(m_header.version & 1) || !SeekFace(face))
        return false;
    if (int32_t(face.size) <= 0)
        return true;
    const char* wanted = TagOf(kind);
    uint64_t walked = 0;
    for (;;) {
        uint8_t chunk[kChunkHeader];
        if (!m_jpeg->ReadBytes(chunk, sizeof chunk) || kind == ZU6_JPG)
            return false;
        uint32_t length = LoadLe32(chunk + 4);
        int32_t at = m_jpeg->Tell();
        if (length < 4 || at < 0 || uint64_t(at) + length - 4 > m_fileSize) {
            Log("Erreur ( CZu6Loader \\ ReadBlock ) : bloc de %u octets hors du fichier", length);
            return false;
        }
        if (kind == ZU6_ALPHA && wanted && TagIs(chunk, wanted)) {
            if (!HasAlphaBytes(destination)) {
                Log("Erreur ( CZu6Loader \\ ReadBlock ) : destination de %u bits sans alpha",
                    destination.m_format.bpp);
                return false;
            }
            // The check above keeps this allocation within the file size.
            std::vector<uint8_t> runs(length - 4);
            if (!m_jpeg->ReadBytes(runs.data(), uint32_t(runs.size())))
                return false;
            DecodeAlpha(runs.data(), runs.size(), destination);
        } else if (!m_jpeg->Seek(int32_t(length - 4), true)) {
            return false;
        }
        // The 4 adds the tag, which the length leaves out. Chunks of lengths 1004 and 24 take 1008
        // + 28 bytes and end a face of 1036.
        walked += uint64_t(length) + 4;
        if (walked >= face.size)
            return true;
    }
}

void CZu6Loader::Close()
{
    // Close does not complete a file being written; CloseWrite has to run first to store the face
    // table.
    if (m_usable && m_jpeg) {
        m_face = 0;
        Release();
    }
}

bool CZu6Loader::OpenFile(const char* name, const char* mode)
{
    CFileManager* files = m_files ? m_files : GetReaderFileManager();
    if (!files)
        return false;
    int handle = 0;
    if (!files->Open(&handle, name, mode)) {
        files->Close(handle); // the failed open's empty record
        return false;
    }
    m_handle = handle;
    // Kept so that the handle is closed by the manager that opened it, whichever of the two was
    // chosen.
    m_openFiles = files;
    m_jpeg = new CJpegFile(files, handle);
    m_fileSize = m_jpeg->GetFileSize();
    return true;
}

void CZu6Loader::CloseFile()
{
    if (m_handle && m_openFiles)
        m_openFiles->Close(m_handle);
    m_handle = 0;
    m_openFiles = nullptr;
}

void CZu6Loader::Release()
{
    // The CJpegFile goes before the handle it was built on. With nothing open, the whole call is
    // harmless.
    delete m_jpeg;
    m_jpeg = nullptr;
    CloseFile();
}

bool CZu6Loader::Create(const char* name, CPixelBuffer& source)
{
    // The source supplies only its format and size; its pixels are not read.
    if (!m_usable || source.m_format.bpp != 24 || !name)
        return false;
    Release();
    if (!OpenFile(name, "wb"))
        return false;
    return StartWrite(source);
}

bool CZu6Loader::CreateMemory(std::vector<uint8_t>* image, CPixelBuffer& source)
{
    if (!m_usable || source.m_format.bpp != 24 || !image)
        return false;
    Release();
    m_jpeg = new CJpegFile(image);
    return StartWrite(source);
}

bool CZu6Loader::StartWrite(CPixelBuffer& source)
{
    m_face = 0;
    m_header = Zu6Header();
    memcpy(m_header.magic, "ZU6", 4);
    m_header.version = ZU6_VERSION_CHUNKS;
    m_header.width = uint16_t(source.m_width);
    m_header.height = uint16_t(source.m_height);
    m_header.bitsPerPixel = 24;
    m_header.faceCount = 6;
    for (uint32_t i = 0; i < 6; ++i)
        m_header.faces[i] = { 16, 0, 0, ZU6_JPG | (1u << i) };
    // Reserves the header's 110 bytes with zero offsets and sizes, so the chunks follow it and
    // CloseWrite can overwrite it in place.
    uint8_t head[Zu6Header::kSize];
    m_header.Store(head);
    if (!m_jpeg->WriteBytes(head, sizeof head)) {
        Release();
        return false;
    }
    return true;
}

bool CZu6Loader::BeginChunk(const char* tag)
{
    // At most three characters, so the stored four-byte tag keeps the zero that TagIs expects
    // after "JPG".
    if (!m_usable || !m_jpeg || !tag || strlen(tag) > 3)
        return false;
    memset(m_chunkTag, 0, sizeof m_chunkTag);
    memcpy(m_chunkTag, tag, strlen(tag));
    int32_t at = m_jpeg->Tell();
    if (at < 0)
        return false;
    m_chunkStart = uint32_t(at);
    uint8_t chunk[kChunkHeader];
    memcpy(chunk, m_chunkTag, 4);
    // A placeholder until EndChunk writes the length. There is one m_chunkStart, so chunks cannot
    // be nested.
    StoreLe32(chunk + 4, m_chunkStart);
    return m_jpeg->WriteBytes(chunk, sizeof chunk);
}

bool CZu6Loader::EndChunk()
{
    if (!m_usable || !m_jpeg)
        return false;
    int32_t at = m_jpeg->Tell();
    if (at < 0 || uint32_t(at) < m_chunkStart + 4)
        return false;
    uint8_t length[4];
    // For a chunk begun at 110 with 10 data bytes, the position is 128 and the length 128 - 110 -
    // 4 = 14. The reader then returns to 128 so that later writes append.
    StoreLe32(length, uint32_t(at) - m_chunkStart - 4);
    return m_jpeg->Seek(int32_t(m_chunkStart + 4), false) && m_jpeg->WriteBytes(length, 4)
        && m_jpeg->Seek(at, false);
}

bool CZu6Loader::WriteBlock(uint32_t kind, const void* data, uint32_t size)
{
    if (!m_usable || !m_jpeg)
        return false;
    // Begins the next face with an empty JPG chunk of length 4, ignoring data and size, and
    // records where the face starts.
    if (kind == ZU6_JPG) {
        if (m_face >= m_faceCount)
            return false;
        int32_t at = m_jpeg->Tell();
        if (at < 0)
            return false;
        Zu6FaceEntry& face = m_header.faces[m_face];
        face.flags |= ZU6_JPG;
        face.offset = uint32_t(at);
        if (!BeginChunk("JPG") || !EndChunk())
            return false;
        ++m_face;
        return true;
    }
    if (kind != ZU6_ZBF && kind != ZU6_ALPHA)
        return false;
    // Depth and alpha blocks belong to the face begun last, so one must exist.
    if (!data || size == 0 || m_face == 0)
        return false;
    m_header.faces[m_face - 1].flags |= kind;
    return BeginChunk(TagOf(kind)) && m_jpeg->WriteBytes(data, size) && EndChunk();
}

bool CZu6Loader::CloseWrite()
{
    if (!m_usable || !m_jpeg)
        return false;
    int32_t end = m_jpeg->Tell();
    if (end < 0)
        return false;
    // Sizes from consecutive offsets, the last face to the end; faces never
    // begun keep size 0.
    for (uint32_t i = 0; i < m_face; ++i) {
        // Faces at 110 and 200 with the end at 260 get sizes 90 and 60, which include their depth
        // and alpha chunks.
        uint32_t next = i + 1 < m_face ? m_header.faces[i + 1].offset : uint32_t(end);
        m_header.faces[i].size = next - m_header.faces[i].offset;
    }
    uint8_t head[Zu6Header::kSize];
    m_header.Store(head);
    if (!m_jpeg->Seek(0, false) || !m_jpeg->WriteBytes(head, sizeof head)) {
        Release();
        return false;
    }
    return m_jpeg->Seek(end, false);
}
