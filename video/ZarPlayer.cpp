/*
 * Turns a ZAR movie on disk, in an archive or in memory into frame blocks held in slots, and finds
 * the chunks inside them. The calls build on one another: choose the source, OpenFile, ReadHeader
 * for the frame count, CreateBlockStore, then ReadNextBlock again and again. ReadNextBlock relies
 * on the file standing at the next block's length word, so header, blocks and the loop's rewind
 * share one running position. Blocks belong to the store, and chunk pointers point into a block's
 * body, so they die with the block. Failures inside ReadHeader and ReadNextBlock are logged and
 * kept in m_error.
 */
#include "video/ZarPlayer.h"

#include "files/Davido.h"
#include "log/Log.h"
#include "os/bytes.h"
#include "os/fs.h"
#include "sound/Adpcm.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

namespace {
constexpr uint32_t kBlockLengthMask = 0xFFFFFF;
constexpr uint32_t kChunkHeader = 8;
constexpr int kArchiveBinary = 0x8000;
} // namespace

// Hands the code back so a caller can log, store and return in one statement. ReadHeader also
// calls it without returning, to record an error and carry on.
int CZarPlayer::Fail(int code, const char* method, const char* text, long long value)
{
    Log("Erreur ( CZarPlayer \\ %s ) : %s (%lld)", method, text, value);
    m_error.store(code, std::memory_order_release);
    return code;
}

// The file layer

bool CZarPlayer::SetFileMode(int mode, CBigFileManager* archive)
{
    // The mode is locked while a file is open because reads choose their source by it and
    // CloseFile needs the same m_archive to give the handle back.
    if (IsRunning() || m_fileOpen)
        return false;
    if (mode < FILE_DISK || mode > FILE_MEMORY) {
        m_error.store(ZAR_ERR_ARGUMENT, std::memory_order_release);
        return false;
    }
    if (mode == FILE_ARCHIVE && !archive)
        return false;
    m_fileMode = mode;
    m_archive = mode == FILE_ARCHIVE ? archive : nullptr;
    return true;
}

bool CZarPlayer::SetMemoryFile(const void* data, size_t size)
{
    // Null data is tested first, so a refused call leaves the current mode as it was.
    if (!data || !SetFileMode(FILE_MEMORY))
        return false;
    m_memory = static_cast<const uint8_t*>(data);
    m_memorySize = size;
    return true;
}

bool CZarPlayer::OpenFile(const char* path)
{
    if (m_fileOpen)
        return false;
    m_position = 0;
    m_fileSize = 0;
    switch (m_fileMode) {
    case FILE_DISK: {
        m_disk = OpenWindowsFile(path, "rb");
        if (!m_disk)
            return false;
        // If the end cannot be measured the size stays 0 and the open still succeeds;
        // ReadNextBlock then refuses blocks, since its position lies past that size.
        if (fseek(m_disk, 0, SEEK_END) == 0) {
            long end = ftell(m_disk);
            m_fileSize = end > 0 ? uint64_t(end) : 0;
        }
        if (fseek(m_disk, 0, SEEK_SET) != 0) {
            fclose(m_disk);
            m_disk = nullptr;
            return false;
        }
        break;
    }
    case FILE_ARCHIVE:
        if (!m_archive || !path || !m_archive->OpenFile(path, &m_archiveHandle, kArchiveBinary)) {
            // CloseFile takes any handle other than -1 as open, so a failed open must put -1 back.
            m_archiveHandle = -1;
            return false;
        }
        m_fileSize = m_archive->GetFileSize(m_archiveHandle);
        break;
    default:
        if (!m_memory)
            return false;
        m_fileSize = m_memorySize;
        break;
    }
    m_fileOpen = true;
    return true;
}

bool CZarPlayer::SeekFile(uint64_t offset)
{
    if (!m_fileOpen)
        return false;
    bool done = false;
    switch (m_fileMode) {
    case FILE_DISK:
        // The range test comes before the cast: where long is 32 bits, an offset of 3000000000
        // would turn negative.
        done = offset <= uint64_t(LONG_MAX) && fseek(m_disk, long(offset), SEEK_SET) == 0;
        break;
    case FILE_ARCHIVE:
        done = offset <= uint64_t(LONG_MAX) && m_archive->Seek(m_archiveHandle, long(offset), 0) != 0;
        break;
    default:
        // An offset equal to the size is accepted; only a read of 0 bytes succeeds from there.
        done = offset <= m_memorySize;
        break;
    }
    if (done)
        m_position = offset;
    return done;
}

// All or nothing: a short read returns false and leaves m_position alone. On disk the stream
// itself may have moved by then, so seek before reading again.
bool CZarPlayer::ReadFile(void* buffer, uint32_t count)
{
    if (!m_fileOpen || (!buffer && count))
        return false;
    bool done = false;
    switch (m_fileMode) {
    case FILE_DISK:
        // One item of `count` bytes is asked for, so 1 means that every byte came. A count of 0 is
        // handled apart because fread returns 0 for it.
        done = count == 0 || fread(buffer, count, 1, m_disk) == 1;
        break;
    case FILE_ARCHIVE: {
        DWORD got = 0;
        done = count == 0 || (m_archive->ReadFile(m_archiveHandle, buffer, count, &got) && got == count);
        break;
    }
    default:
        // Subtracting avoids an overflowing sum: with size 100 and position 96, a count of 8 is
        // refused because only 4 bytes are left.
        done = m_position <= m_memorySize && count <= m_memorySize - m_position;
        if (done && count)
            memcpy(buffer, m_memory + m_position, count);
        break;
    }
    if (done)
        m_position += count;
    return done;
}

// Can be called with nothing open. The mode, archive and memory pointers are kept, so OpenFile can
// be called again without choosing the source anew.
void CZarPlayer::CloseFile()
{
    if (m_disk) {
        fclose(m_disk);
        m_disk = nullptr;
    }
    if (m_archive && m_archiveHandle != -1)
        m_archive->CloseFile(m_archiveHandle);
    m_archiveHandle = -1;
    m_fileOpen = false;
    m_position = 0;
    m_fileSize = 0;
}

// The header

int CZarPlayer::ReadHeader(int format)
{
    m_error.store(ZAR_OK, std::memory_order_release);
    // Reads from the current position, so the file must stand at its start. Success leaves it at
    // offset 64, where the first block begins.
    if (!ReadFile(m_header, kHeaderSize))
        return Fail(ZAR_ERR_READ, "ReadHeader", "en-tete incomplet", static_cast<long long>(m_fileSize));
    // Offsets 0-3, 7, 12-15, 18-23 and 26-63 are not read.
    CByteReader header(m_header, kHeaderSize);
    // Each read advances the cursor, so the order is the layout: colour order at 4, tracks at 5,
    // audio flag at 6, width at 8, height at 10, frame count at 16, period at 24.
    header.Seek(4);
    m_colorOrder = header.U8();
    const uint8_t tracks = header.U8();
    m_audio = header.U8() != 0;
    header.Skip(1);
    m_width = header.U16();
    m_height = header.U16();
    header.Skip(4);
    m_frameCount = header.U16();
    header.Skip(6);
    const uint16_t period = header.U16();
    m_trackCount = 0;
    m_track = 0;
    // The period counts two-hundredths of a second: 8 gives 25 frames per second. A period of 0
    // would divide by zero and takes the default of 15.
    m_rate = period ? 200.0f / float(period) : kDefaultRate;
    if (m_audio) {
        // The soundtrack may be APC: the codec must be ready before any of it is decoded.
        if (int codec = AdpcmInit(kAdpcmMagic); codec != ADPCM_OK) {
            // Not fatal here: the picture's size and format are still set up below, and the audio
            // error stays in m_error unless a format error replaces it.
            m_audio = false;
            Fail(ZAR_ERR_AUDIO, "ReadHeader", "codec APC indisponible, son coupe", codec);
        }
        // The last track is selected at first: 3 tracks give index 2. A count of 0 with the audio
        // flag set means one track, index 0.
        m_trackCount = tracks ? tracks : 1;
        if (tracks)
            m_track = uint8_t(tracks - 1);
    }
    int formatError = SetFormat(format);
    if (formatError != ZAR_OK)
        m_error.store(formatError, std::memory_order_release);
    m_blit.width = m_width;
    m_blit.height = m_height;
    m_blit.left = 0;
    m_blit.top = 0;
    m_blit.rectWidth = m_width;
    m_blit.rectHeight = m_height;
    return m_error.load(std::memory_order_acquire);
}

// The chunks

template <typename Visit> void CZarPlayer::WalkChunks(ZarBlock* block, const char* method, Visit visit)
{
    // `visit` gets the chunk's start, its payload and the payload length without padding, and
    // returns true to end the walk.
    if (!block || !block->body)
        return;
    uint8_t* body = block->body.get();
    CByteReader reader(body, block->length);
    while (reader.Left() > 0) {
        const size_t at = reader.Position(), left = reader.Left();
        const uint32_t size = reader.U32();
        // A size of 0 would keep the walk on the same chunk for ever, and one under 8 would make
        // the payload length wrap. Past this test the 8 header bytes lie inside the body.
        if (reader.Failed() || size < kChunkHeader || size > left) {
            Log("Erreur ( CZarPlayer \\ %s ) : morceau de taille %u hors du bloc de la frame %d (%zu octets "
                "restants)",
                method, size, block->frame, left);
            return;
        }
        uint8_t* chunk = body + at;
        const uint32_t aligned = (size + 3) & ~3u; // size <= left < 2^32: no overflow below 2^32 - 3
        uint32_t pad;
        // Size 13 rounds up to 16 with pad 3, so the payload is 16 - 3 - 8 = 5 bytes. Size 16 with
        // a pad byte of 2 has a payload of 6. The size field is left alone, so walking the block
        // again gives the same lengths.
        if (size & 3) {
            pad = aligned - size;
            chunk[7] = uint8_t(pad);
        } else {
            pad = chunk[7] & 3u;
            if (pad > aligned - kChunkHeader)
                pad = aligned - kChunkHeader; // a bare header with a pad: an empty payload
        }
        if (visit(chunk, chunk + kChunkHeader, aligned - pad - kChunkHeader))
            return;
        // The last chunk may be padded past the body's end.
        if (aligned >= left)
            return;
        // Counted from the chunk's start, since the reader has only passed the size field.
        reader.Seek(at + aligned);
    }
}

// `length` is written only on a match, so a caller must test the pointer first. The payload is not
// copied and is valid until its block is freed.
const uint8_t* CZarPlayer::FindChunk(ZarBlock* block, const char* tag, uint32_t* length, uint8_t subId)
{
    const uint8_t* found = nullptr;
    if (!tag)
        return nullptr;
    WalkChunks(block, "FindChunk", [&](const uint8_t* chunk, const uint8_t* payload, uint32_t size) {
        if (chunk[4] != uint8_t(tag[0]) || chunk[5] != uint8_t(tag[1]) || chunk[6] != subId)
            return false;
        if (length)
            *length = size;
        found = payload;
        return true;
    });
    return found;
}

void CZarPlayer::EnumChunks(ZarBlock* block)
{
    if (!m_chunkCallback)
        return;
    WalkChunks(block, "EnumChunks", [&](const uint8_t* chunk, const uint8_t* payload, uint32_t size) {
        const char a = char(chunk[4]), b = char(chunk[5]);
        if (!((a == 'I' && b == 'X') || (a == 'A' && b == 'A') || (a == 'B' && b == 'B')))
            m_chunkCallback(chunk + 4, payload, size, m_user);
        // Returning false keeps the walk going to the last chunk.
        return false;
    });
}

bool CZarPlayer::SetChunkCallback(ChunkCallback callback, void* user)
{
    if (IsRunning())
        return false;
    m_chunkCallback = callback;
    // The other callbacks share this value, so setting it here changes what they receive too.
    m_user = user;
    return true;
}

bool CZarPlayer::SetLoop(bool loop)
{
    if (IsRunning())
        return false;
    m_loop = loop ? 1 : 0;
    return true;
}

// The block store

int CZarPlayer::CreateBlockStore(int blockCount)
{
    // Must come before the lock below: DeleteBlocks takes the same mutex, which is not recursive.
    // It also leaves the store empty if the allocation fails.
    DeleteBlocks();
    // Needs ReadHeader's frame count: 30 slots asked for a 12-frame movie give 12. A negative
    // count gives none, and ReadNextBlock then has nothing to fill.
    int count = blockCount < m_frameCount ? blockCount : m_frameCount;
    if (count < 0)
        count = 0;
    std::lock_guard<std::mutex> lock(m_storeLock);
    try {
        m_slots.assign(size_t(count), nullptr);
    } catch (const std::bad_alloc&) {
        m_error.store(ZAR_ERR_MEMORY, std::memory_order_release);
        return ZAR_ERR_MEMORY;
    }
    m_slotCount = count;
    // Only the counters go back to 0. The file is not moved, so it must already stand at the first
    // block.
    m_readPosition.store(0, std::memory_order_release);
    m_currentFrame.store(0, std::memory_order_release);
    return ZAR_OK;
}

void CZarPlayer::DeleteBlocks()
{
    std::lock_guard<std::mutex> lock(m_storeLock);
    for (ZarBlock*& block : m_slots) {
        delete block;
        block = nullptr;
    }
    m_slots.clear();
    m_slotCount = 0;
}

// Takes no lock itself because its callers hold it. A slot's index says nothing about its frame,
// hence the search.
ZarBlock* CZarPlayer::FindBlock(int frame)
{
    for (ZarBlock* block : m_slots)
        if (block && block->frame == frame)
            return block;
    return nullptr;
}

// The lock covers the search only; the pointer stays good until FreeBlock or DeleteBlocks removes
// that block.
ZarBlock* CZarPlayer::GetBlock(int frame)
{
    std::lock_guard<std::mutex> lock(m_storeLock);
    return FindBlock(frame);
}

bool CZarPlayer::HasBlock(int frame)
{
    return GetBlock(frame) != nullptr;
}

// Empties the slot without releasing the slot semaphore; waking a worker that waits on it is left
// to the caller.
bool CZarPlayer::FreeBlock(int frame)
{
    std::lock_guard<std::mutex> lock(m_storeLock);
    for (ZarBlock*& block : m_slots) {
        if (block && block->frame == frame) {
            delete block;
            block = nullptr;
            return true;
        }
    }
    return false;
}

int CZarPlayer::GetBufferedFrames() const
{
    int read = GetReadPosition(), current = GetCurrentFrame();
    // When looping, the reader may have wrapped ahead of the decoder: of 100 frames, read 3 and
    // current 98 give 3 - 98 + 100 = 5, frames 98, 99, 0, 1 and 2.
    return read - current + (read < current ? m_frameCount : 0);
}

int CZarPlayer::ReadNextBlock()
{
    if (!IsRunning())
        return ZAR_OK;
    const int frame = GetReadPosition();
    size_t slot = 0;
    {
        // Held only to choose a slot, then dropped so that the decoder can take blocks during the
        // slow file read. Both early returns leave the file untouched, so a later call reads the
        // same frame.
        std::lock_guard<std::mutex> lock(m_storeLock);
        if (FindBlock(frame))
            return ZAR_OK;
        while (slot < m_slots.size() && m_slots[slot])
            ++slot;
        if (slot == m_slots.size())
            return ZAR_OK;
    }
    uint8_t word[4];
    if (!ReadFile(word, sizeof word))
        return Fail(ZAR_ERR_READ, "ReadNextBlock", "mot de bloc illisible, frame", frame);
    // The top byte is dropped: 0x02000104 gives 260, a body of 256 bytes. A length of 0 is an
    // empty block only without looping; with it, the range test below reports a read error.
    const uint32_t length = LoadLe32(word) & kBlockLengthMask;
    if (length == 0 && !m_loop)
        return Fail(ZAR_ERR_EMPTY_BLOCK, "ReadNextBlock", "bloc vide, frame", frame);
    // The length comes from the file: a block shorter than its word, or longer than what the
    // file still holds, is a read error before anything is allocated for it.
    if (length < sizeof word || m_position > m_fileSize || length - sizeof word > m_fileSize - m_position)
        return Fail(ZAR_ERR_READ, "ReadNextBlock", "longueur de bloc hors du fichier", length);
    auto* block = new (std::nothrow) ZarBlock;
    if (block) {
        block->length = length - uint32_t(sizeof word);
        block->frame = frame;
        // A length of 4 is a valid block with an empty body: one byte is still allocated, and
        // WalkChunks finds no chunk in it.
        block->body.reset(new (std::nothrow) uint8_t[block->length ? block->length : 1]);
    }
    if (!block || !block->body) {
        // Covers both failures, as deleting null does nothing. The length word is already
        // consumed, so calling again without a seek would read body bytes as a length.
        delete block;
        return Fail(ZAR_ERR_MEMORY, "ReadNextBlock", "memoire insuffisante pour le bloc", length);
    }
    if (!ReadFile(block->body.get(), block->length)) {
        delete block;
        return Fail(ZAR_ERR_READ, "ReadNextBlock", "bloc incomplet, frame", frame);
    }
    {
        std::lock_guard<std::mutex> lock(m_storeLock);
        // Only this thread fills slots, so the one found empty is still empty, unless the store
        // was deleted meanwhile.
        if (slot >= m_slots.size() || m_slots[slot]) {
            delete block;
            return ZAR_OK;
        }
        // The body is whole: the flag is cleared before the block is seen in its slot, and never
        // touched by this thread again, so the decoder may free the block as soon as it finds it.
        block->loading.store(false, std::memory_order_release);
        m_slots[slot] = block;
    }
    // Uses the local `frame`, since the decoder may already have freed the block. Looping over 100
    // frames, 99 is followed by 0 and the file returns to offset 64; without looping the position
    // goes on to 100.
    int next = frame + 1;
    if (m_loop && next >= m_frameCount) {
        next = 0;
        SeekFile(kHeaderSize);
    }
    // Published after the block is in its slot, so whoever sees the new position can count on the
    // earlier frame having been stored.
    m_readPosition.store(next, std::memory_order_release);
    return ZAR_OK;
}
