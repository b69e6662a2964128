/*
 * Compresses and expands LZSS streams piece by piece, passing data through two callbacks; the
 * functions at the end wrap this for blocks in memory. Calls run Init, SetCallbacks, Open, then
 * Read and Seek or Write, then Close. Reading goes from Deliver through Decode to CLzssDecoder,
 * while the ring, bit position and input pointer stay in the object between calls. Writing keeps a
 * look-ahead in the same ring, finds matches with a binary tree over ring positions and packs
 * tokens into words. The length word goes out as zero and is filled in by Close, so a target must
 * be able to restart.
 */
#include "files/Lzss.h"

#include "files/LzssDecoder.h"
#include "os/bytes.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int RING = CLzss::RING_SIZE;
constexpr int RING_MASK = RING - 1;
constexpr int LOOK = CLzss::MAX_MATCH;
// The root is an extra node just past the ring positions; its child0 link holds the top of the
// tree, 0 when the tree is empty.
constexpr int ROOT = RING;

// A length word of -2147483648 negates to one more than an int can hold, so callers negate in 64
// bits and this brings the result back to 2147483647.
int ClampToInt(int64_t v)
{
    return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

} // namespace

CLzss::CLzss() = default;

CLzss::~CLzss()
{
    Release();
}

// Must succeed before Open, which refuses to run without the ring. Either all five tables exist
// afterwards or none: one failed allocation releases the others. Calling it again drops the
// earlier tables first.
int CLzss::Init(int magic)
{
    if (magic != LZSS_VERSION)
        return LZSS_ERR_MAGIC;
    Release();
    m_ring = new (std::nothrow) BYTE[RING + LOOK]();
    // Needs no zeroing: Deliver copies the history in and Decode adds the rest before bytes are
    // served from it.
    m_window = new (std::nothrow) BYTE[RING + WINDOW];
    m_parent = new (std::nothrow) int16_t[RING + 1]();
    m_child0 = new (std::nothrow) int16_t[RING + 1]();
    m_child1 = new (std::nothrow) int16_t[RING + 1]();
    if (!m_ring || !m_window || !m_parent || !m_child0 || !m_child1) {
        Release();
        return LZSS_ERR_MEMORY;
    }
    return 0;
}

// The pointers go back to null so that a second call, or the destructor after it, deletes nothing
// twice, and so that Open can tell that the tables are gone.
void CLzss::Release()
{
    delete[] m_ring;
    delete[] m_window;
    delete[] m_parent;
    delete[] m_child0;
    delete[] m_child1;
    m_ring = nullptr;
    m_window = nullptr;
    m_parent = m_child0 = m_child1 = nullptr;
}

// A buffer size that is too small is refused before anything is stored, so the earlier callbacks
// stay in force.
int CLzss::SetCallbacks(LzssCallback dataCallback, LzssCallback seekCallback, int bufferSize, void* context)
{
    if (bufferSize < MIN_BUFFER)
        return LZSS_ERR_BUFFER_SIZE;
    m_dataCallback = dataCallback;
    m_seekCallback = seekCallback;
    m_bufferSize = bufferSize;
    m_context = context;
    return 0;
}

// Opening for writing calls no callback yet: whether the stream is stored or compressed depends on
// the size of the first Write. Opening for reading fetches the head at once, since the result is
// the decoded length. Any other mode returns 0 and leaves the codec closed.
int CLzss::Open(int mode)
{
    if (m_open)
        return LZSS_ERR_OPEN;
    if (mode != LZSS_WRITE && mode != LZSS_READ)
        return 0;
    if (!m_dataCallback)
        return LZSS_ERR_CALLBACK;
    if (!m_ring)
        return LZSS_ERR_MEMORY;
    m_open = 1;
    m_position = 0;
    if (mode == LZSS_WRITE) {
        m_mode = LZSS_WRITE;
        m_started = false;
        m_compressedCount = 0;
        m_outputBytes = 0;
        m_output = nullptr;
        return 0;
    }
    m_mode = LZSS_READ;
    return StartReading();
}

// ---------------------------------------------------------------- reading

int CLzss::StartReading()
{
    // One request covers the length word and the four bytes after it, which are either the first
    // word of the bit stream or the first stored bytes.
    const BYTE* head = m_dataCallback(8, m_context);
    if (!head)
        return LZSS_ERR_NO_BUFFER;
    int32_t length = int32_t(LoadLe32(head));
    m_position = 0;
    m_ended = false;
    m_copyLeft = 0;
    m_literalRuns = false;
    m_aheadAt = m_aheadBytes = 0;
    if (length >= 0) {
        m_mode = LZSS_READ;
        // Bits are consumed from the top of the 64-bit word, so the first 32 go into its upper
        // half.
        m_bitWord = uint64_t(LoadLe32(head + 4)) << 32;
        m_bitCount = 32;
        m_input = head + 8;
        m_block = head;
        m_bufferBytes = 0;
        // The encoder puts its first byte at ring position 1, and match positions are absolute, so
        // the reader has to start there too.
        m_ringPosition = 1;
        m_totalLength = length;
    } else {
        m_mode = LZSS_READ_STORED;
        m_input = head + 4;
        // Four stored bytes came with the head and are served before the next request, so the
        // source's block must stay readable until then.
        m_bufferBytes = 4;
        m_totalLength = ClampToInt(-int64_t(length));
    }
    return m_totalLength;
}

// The output still wanted serves as the estimate of the input to fetch. Below the buffer size it
// is rounded to whole words with one more on top: 10 gives 12, and 8 gives 12 as well.
int CLzss::RequestInput(int remaining)
{
    int want = remaining < m_bufferSize ? (remaining & ~3) + 4 : m_bufferSize;
    const BYTE* block = m_dataCallback(want, m_context);
    if (!block)
        return LZSS_ERR_NO_BUFFER;
    m_input = block;
    m_block = block;
    m_bufferBytes = want;
    return 0;
}

// Decodes up to count bytes into out. Stops at the count, at the end marker, or
// when a token may need a word that the current buffer does not hold.
//
// A match copies from `out` what this call produced and the `history` bytes
// before it (the output's last bytes before the call, at most RING), and from
// the ring what came before. The ring takes the call's last bytes at the end.
int CLzss::Decode(BYTE* out, int count, int history)
{
    // the history counts as bytes this call produced
    CLzssDecoder d;
    // The decoder's output starts at the history, so a match reaching back into it is copied
    // straight from the output. The caller must have that many valid bytes in front of out.
    d.out = out - history;
    d.count = count + history;
    d.produced = history;
    // The ring position that matches the first history byte; it wraps, so write position 5 with 10
    // bytes of history gives 1019.
    d.ringAtOut = unsigned(m_ringPosition - history) & RING_MASK;
    d.ring = m_ring;
    d.bits = m_bitWord;
    d.nbits = m_bitCount;
    d.in = m_input;
    d.avail = m_bufferBytes;
    d.block = m_block;
    d.copyLeft = m_copyLeft;
    d.copyPosition = m_copyPosition;
    d.Run(m_literalRuns);
    const int produced = d.produced;

    // the ring keeps the last bytes written
    int keep = std::min(produced, RING);
    // Where the first kept byte belongs in the ring. The copy is split in two when it runs over
    // the end: 100 bytes at position 1000 go as 24 and then 76 from position 0.
    unsigned at = (d.ringAtOut + unsigned(produced - keep)) & RING_MASK;
    const BYTE* from = d.out + produced - keep;
    int first = std::min(keep, RING - int(at));
    memcpy(m_ring + at, from, size_t(first));
    memcpy(m_ring, from + first, size_t(keep - first));

    // The next call takes literals by runs where this one's bytes took more
    // than 6 bits each (a literal takes 9, a match at most 7.5 a byte).
    const int64_t used = int64_t(d.in - m_input) * 8 + m_bitCount - d.nbits;
    // Short calls leave the choice alone, as too few bytes say little about the data. For 4096
    // bytes the limit is 24576 bits, or 3072 bytes of input.
    if (produced - history >= 1024)
        m_literalRuns = used > 6 * int64_t(produced - history);
    if (d.ended)
        m_ended = true;
    m_copyLeft = d.copyLeft;
    m_copyPosition = d.copyPosition;
    m_ringPosition = int((d.ringAtOut + unsigned(produced)) & RING_MASK);
    m_bitWord = d.bits;
    m_bitCount = d.nbits;
    m_input = d.in;
    m_bufferBytes = d.avail;
    return produced - history;
}

// Delivers up to count bytes (never past the stream's length); out may be a
// scratch buffer. Returns the bytes delivered or a negative error.
int CLzss::Deliver(BYTE* out, int count)
{
    // Cutting the count to the stream's length here keeps the loop below from running past it,
    // whatever the caller asks for.
    count = std::min(count, m_totalLength - m_position);
    int done = 0;
    while (done < count) {
        int remaining = count - done;
        if (m_mode == LZSS_READ_STORED) {
            if (m_bufferBytes <= 0) {
                int rc = RequestInput(remaining);
                if (rc < 0)
                    return rc;
            }
            int n = std::min(remaining, m_bufferBytes);
            memcpy(out + done, m_input, size_t(n));
            m_input += n;
            m_bufferBytes -= n;
            done += n;
            m_position += n;
            continue;
        }
        // Bytes decoded ahead go out first. Only they advance m_position here; the ring and the
        // bit position already stand at the end of the window, so nothing new may be decoded until
        // it is drained.
        if (m_aheadBytes > 0) {
            int n = std::min(remaining, m_aheadBytes);
            memcpy(out + done, m_window + m_aheadAt, size_t(n));
            m_aheadAt += n;
            m_aheadBytes -= n;
            done += n;
            m_position += n;
            continue;
        }
        // An end marker before the stated length gives a short delivery, not an error.
        if (m_ended && m_copyLeft == 0)
            break;
        // Short reads decode a window ahead and are served from it, so that
        // each call's fixed costs spread over a whole window.
        int wanted;
        // Large reads decode straight into the caller's buffer and skip the copy through the
        // window.
        if (remaining >= WINDOW) {
            // the bytes this call delivered before are the output's last ones
            int n = Decode(out + done, remaining, std::min(done, RING));
            done += n;
            m_position += n;
            wanted = remaining - n;
        } else {
            // Limited by the stream's length, so the window holds no bytes beyond it.
            wanted = std::min(WINDOW, m_totalLength - m_position);
            // the ring's bytes in order before the window: the output's last ones
            const int w = m_ringPosition;
            // The write position is also the oldest byte. With w = 5, ring bytes 5 to 1023 come
            // first and 0 to 4 last, so the newest byte ends up directly before the decoded ones.
            memcpy(m_window, m_ring + w, size_t(RING - w));
            memcpy(m_window + RING - w, m_ring, size_t(w));
            m_aheadAt = RING;
            // Near the start of the stream fewer than RING bytes have been written, and only those
            // count as history.
            m_aheadBytes = Decode(m_window + RING, wanted, std::min(m_position, RING));
            wanted -= m_aheadBytes;
        }
        // New input is fetched only when the decoder is stuck: fewer bits than the longest token
        // of 15 and no whole word left to refill from. Asking earlier would replace a block that
        // still has unread words.
        if (wanted > 0 && !m_ended && m_copyLeft == 0 && m_bitCount < 15 && m_bufferBytes < 4) {
            int rc = RequestInput(std::max(wanted, count - done));
            if (rc < 0)
                return rc;
        }
    }
    return done;
}

// 0 when a read or a seek may go on, else its error.
int CLzss::CheckReading() const
{
    if (!m_open)
        return LZSS_ERR_OPEN;
    if (m_mode == LZSS_WRITE || m_mode == LZSS_WRITE_STORED)
        return LZSS_ERR_WRITING;
    if (!m_dataCallback)
        return LZSS_ERR_CALLBACK;
    return 0;
}

int CLzss::Read(void* buffer, int count, int* delivered)
{
    if (delivered)
        *delivered = 0;
    if (int rc = CheckReading())
        return rc;
    if (count <= 0 || !buffer)
        return 0;
    int n = Deliver(static_cast<BYTE*>(buffer), count);
    if (n < 0)
        return n;
    if (delivered)
        *delivered = n;
    return 0;
}

// The stream decodes only forwards, so going back even one byte restarts the source and decodes
// again from the beginning. Forward seeks decode and discard. An unknown origin just reports the
// position.
int CLzss::Seek(int offset, int origin)
{
    if (int rc = CheckReading())
        return rc;
    int64_t target;
    switch (origin) {
    case 0:
        target = offset;
        break;
    case 1:
        target = int64_t(m_position) + offset;
        break;
    case 2:
        // The offset counts back from the end: length 100 and offset 10 give 90.
        target = int64_t(m_totalLength) - offset;
        break;
    default:
        return m_position;
    }
    // The sum is formed in 64 bits, so large offsets cannot overflow before they are clamped to
    // the stream.
    target = std::clamp<int64_t>(target, 0, m_totalLength);
    if (target < m_position) {
        if (!m_seekCallback)
            return LZSS_ERR_CALLBACK;
        m_seekCallback(0, m_context);
        int rc = StartReading();
        if (rc < 0)
            return rc;
    }
    BYTE scratch[4096];
    while (m_position < target) {
        // A last piece shorter than the window leaves the rest of that window ready for the next
        // Read.
        int n = Deliver(scratch, int(std::min<int64_t>(target - m_position, sizeof scratch)));
        if (n < 0)
            return n;
        if (n == 0)
            break; // the stream ended before its length
    }
    return m_position;
}

int CLzss::Tell() const
{
    if (!m_open)
        return LZSS_ERR_OPEN;
    return m_position;
}

// ---------------------------------------------------------------- writing

void CLzss::PutRing(int position, BYTE value)
{
    // The first LOOK bytes are repeated past the end, so InsertNode can compare 17 bytes from any
    // position without wrapping.
    m_ring[position] = value;
    if (position < LOOK)
        m_ring[position + RING] = value;
}

// Hands over the filled bytes and takes the next buffer. With nothing filled, as at the start, it
// only obtains the first buffer. On failure the old buffer and count stay.
bool CLzss::FlushOutput()
{
    BYTE* next = m_dataCallback(m_outputBytes, m_context);
    if (!next)
        return false;
    m_output = next;
    m_outputBytes = 0;
    return true;
}

// Does not check for room; callers make sure that four bytes are free.
void CLzss::StoreWord(uint32_t word)
{
    StoreLe32(m_output + m_outputBytes, word);
    m_outputBytes += 4;
    m_compressedCount += 4;
}

void CLzss::PutBits(uint32_t value, int count)
{
    // m_bitCount: free bits of the accumulator; m_bitWord: the accumulator
    uint32_t acc = uint32_t(m_bitWord);
    int free = m_bitCount;
    // Stray upper bits would be ORed into bits that are already placed.
    value &= (uint32_t(1) << count) - 1;
    if (count < free) {
        acc |= value << (free - count);
        free -= count;
    } else {
        // The token fills the word. With 5 bits free and 9 to put, the top 5 finish this word and
        // the other 4 start the next one at bit 31, leaving 28 free.
        int rest = count - free;
        acc |= value >> rest;
        StoreWord(acc);
        // An exact fit leaves nothing over, and a shift by 32 would be undefined.
        acc = rest ? value << (32 - rest) : 0;
        free = 32 - rest;
    }
    m_bitWord = acc;
    m_bitCount = free;
}

// Adds the string at ring position r to the tree and, on the way down, records the longest match
// met for EmitToken. A string already present in full is replaced, so the tree holds no
// duplicates.
void CLzss::InsertNode(int r)
{
    m_matchLength = 0;
    // Position 0 stays out of the tree: 0 means "no node" in the links, and a match at position 0
    // would read as the end marker. The byte there therefore goes out as a literal.
    if (r == 0)
        return;
    const BYTE* key = m_ring + r;
    m_child0[r] = m_child1[r] = 0;
    int p = m_child0[ROOT];
    if (p == 0) {
        m_child0[ROOT] = int16_t(r);
        m_parent[r] = int16_t(ROOT);
        return;
    }
    for (;;) {
        const BYTE* other = m_ring + p;
        int i = 0;
        while (i < LOOK && key[i] == other[i])
            ++i;
        // With equal lengths, the node met last on the way down wins.
        if (i >= m_matchLength) {
            m_matchLength = i;
            m_matchPosition = p;
        }
        if (i == LOOK) {
            // r takes p's place; p leaves the tree
            int parent = m_parent[p];
            m_parent[r] = int16_t(parent);
            m_child0[r] = m_child0[p];
            m_child1[r] = m_child1[p];
            if (m_child0[r])
                m_parent[m_child0[r]] = int16_t(r);
            if (m_child1[r])
                m_parent[m_child1[r]] = int16_t(r);
            if (m_child0[parent] == p)
                m_child0[parent] = int16_t(r);
            else
                m_child1[parent] = int16_t(r);
            m_parent[p] = 0;
            return;
        }
        // The side is bit 7 of the 8-bit difference: 5 against 10 gives 251 and goes to child1, 10
        // against 5 gives 5 and goes to child0. DeleteNode relies on the same layout, and another
        // rule would find other matches and change the output.
        int16_t* child = (BYTE(key[i] - other[i]) & 0x80) ? m_child1 : m_child0;
        if (child[p] == 0) {
            child[p] = int16_t(r);
            m_parent[r] = int16_t(p);
            return;
        }
        p = child[p];
    }
}

// A parent of 0 marks a position that is not in the tree, so positions not yet used can be passed
// in freely.
void CLzss::DeleteNode(int p)
{
    if (p == 0 || m_parent[p] == 0)
        return;
    int q;
    if (m_child0[p] == 0) {
        q = m_child1[p];
    } else if (m_child1[p] == 0) {
        q = m_child0[p];
    } else {
        // With two children, the leftmost node below child1 takes p's place, which keeps the
        // order. It has no child0, so its child1 can move up into the gap it leaves.
        q = m_child1[p];
        while (m_child0[q])
            q = m_child0[q];
        if (q != m_child1[p]) {
            int qp = m_parent[q];
            m_child0[qp] = m_child1[q];
            if (m_child1[q])
                m_parent[m_child1[q]] = int16_t(qp);
            m_child1[q] = m_child1[p];
            m_parent[m_child1[p]] = int16_t(q);
        }
        m_child0[q] = m_child0[p];
        m_parent[m_child0[p]] = int16_t(q);
    }
    int parent = m_parent[p];
    // Skipped for a leaf, so that entry 0 of the parent table stays 0.
    if (q)
        m_parent[q] = int16_t(parent);
    if (m_child0[parent] == p)
        m_child0[parent] = int16_t(q);
    else
        m_child1[parent] = int16_t(q);
    m_parent[p] = 0;
}

// Moves the look-ahead on by one byte, taking `in` as its new last byte (null: none).
void CLzss::Advance(const BYTE* in)
{
    // The slot just after the look-ahead, which is also the oldest in the ring: position 1 gives
    // 18, position 1010 wraps to 3.
    int last = (m_ringPosition + LOOK) & RING_MASK;
    // Must come before the byte is overwritten, as the node's place in the tree depends on the
    // string that starts there.
    DeleteNode(last);
    if (in)
        PutRing(last, *in);
    else
        --m_lookAhead;
    m_ringPosition = (m_ringPosition + 1) & RING_MASK;
    if (m_lookAhead > 0)
        InsertNode(m_ringPosition);
}

// Emits the next token; false when the output buffer could not be renewed.
bool CLzss::EmitToken()
{
    // A token has at most 15 bits, so it completes one word at most.
    if (m_outputBytes + 4 > m_bufferSize && !FlushOutput())
        return false;
    // While closing, the ring bytes past the look-ahead are old data, and a match found there must
    // be cut short.
    int n = std::min(m_matchLength, m_lookAhead);
    // Two bytes cost 15 bits as a match and 18 as literals, so a match pays from length 2.
    if (n <= 1) {
        PutBits(0x100u | m_ring[m_ringPosition], 9);
        m_advanceCount = 1;
    } else {
        // A position below 1024 leaves the top bit of the 15 at 0, the match flag. Position 5 with
        // length 3 gives 5 * 16 + 1 = 81.
        PutBits(uint32_t(m_matchPosition) << 4 | uint32_t(n - 2), 15);
        m_advanceCount = n;
    }
    return true;
}

// Settles the form of the whole stream from the first write. Fewer than 17 bytes, even none,
// select stored mode for later writes as well. Otherwise 17 bytes fill the look-ahead, and in and
// left move past them for Write to go on.
int CLzss::StartWriting(const BYTE*& in, int& left)
{
    m_started = true;
    m_outputBytes = 0;
    if (!FlushOutput())
        return LZSS_ERR_NO_BUFFER;
    // Holds the place of the length word, which is known only at Close.
    memset(m_output, 0, 4);
    m_outputBytes = 4;
    m_compressedCount = 4;
    if (left < LOOK) {
        m_mode = LZSS_WRITE_STORED;
        return 0;
    }
    m_mode = LZSS_WRITE;
    std::fill_n(m_parent, RING + 1, int16_t(0));
    std::fill_n(m_child0, RING + 1, int16_t(0));
    std::fill_n(m_child1, RING + 1, int16_t(0));
    for (int i = 0; i < LOOK; ++i)
        PutRing(1 + i, in[i]);
    in += LOOK;
    left -= LOOK;
    m_lookAhead = LOOK;
    m_ringPosition = 1;
    // The first string is linked by hand, as there is nothing to compare it with. Its match length
    // of 0 makes the first token a literal.
    m_child0[ROOT] = 1;
    m_parent[1] = int16_t(ROOT);
    m_matchLength = 0;
    m_bitWord = 0;
    m_bitCount = 32;
    m_advanceCount = 0;
    return 0;
}

// Returns the compressed bytes so far, length word included, or 0 in stored mode. Up to 17 bytes
// of look-ahead stay behind for the next Write or Close.
int CLzss::Write(const void* buffer, int count)
{
    if (!m_open)
        return LZSS_ERR_OPEN;
    if (m_mode == LZSS_READ || m_mode == LZSS_READ_STORED)
        return LZSS_ERR_READING;
    if (!m_dataCallback)
        return LZSS_ERR_CALLBACK;
    if (count < 0 || (count > 0 && !buffer))
        count = 0;
    const BYTE* in = static_cast<const BYTE*>(buffer);
    int left = count;
    if (!m_started) {
        int rc = StartWriting(in, left);
        if (rc < 0)
            return rc;
    }
    if (m_mode == LZSS_WRITE_STORED) {
        while (left > 0) {
            if (m_outputBytes >= m_bufferSize && !FlushOutput())
                return LZSS_ERR_NO_BUFFER;
            int n = std::min(left, m_bufferSize - m_outputBytes);
            memcpy(m_output + m_outputBytes, in, size_t(n));
            m_outputBytes += n;
            in += n;
            left -= n;
        }
        m_position += count;
        return 0;
    }
    for (;;) {
        // The ring moves on by the length of the last token, taking in one new byte per step, so
        // each token here is chosen with a full look-ahead.
        while (m_advanceCount > 0 && left > 0) {
            Advance(in++);
            --left;
            --m_advanceCount;
        }
        if (m_advanceCount > 0)
            break; // resumed by the next write
        if (!EmitToken())
            return LZSS_ERR_NO_BUFFER;
    }
    m_position += count;
    return m_compressedCount;
}

// Flushes the remaining data, then restarts the target and writes four bytes over the placeholder.
// The length is put in the buffer before the seek, so the final data call must write from that
// same buffer.
int CLzss::WriteLengthWord(int32_t length)
{
    BYTE* fresh = m_dataCallback(m_outputBytes, m_context);
    if (!fresh)
        return LZSS_ERR_NO_BUFFER;
    m_output = fresh;
    m_outputBytes = 0;
    StoreLe32(fresh, uint32_t(length));
    if (!m_seekCallback)
        return LZSS_ERR_CALLBACK;
    m_seekCallback(0, m_context);
    if (!m_dataCallback(4, m_context))
        return LZSS_ERR_NO_BUFFER;
    return 0;
}

// Drains the look-ahead without new input, starting with any steps the last Write could not
// finish, then adds the end marker and the length.
int CLzss::CloseCompressed()
{
    for (;;) {
        while (m_advanceCount > 0 && m_lookAhead > 0) {
            Advance(nullptr);
            --m_advanceCount;
        }
        if (m_lookAhead <= 0)
            break;
        if (!EmitToken())
            return LZSS_ERR_NO_BUFFER;
    }
    // Room for two words: the padded last one and perhaps a whole zero word.
    if (m_outputBytes + 8 > m_bufferSize && !FlushOutput())
        return LZSS_ERR_NO_BUFFER;
    // The end marker is eleven 0 bits; the last word is padded with 0 bits.
    int free = m_bitCount;
    if (free < 32)
        PutBits(0, free);
    // With 12 to 31 bits free, the padding already contains the marker. With none pending or at
    // most 11 free, a further zero word supplies it.
    if (free == 32 || free <= 11)
        StoreWord(0);
    int rc = WriteLengthWord(m_position);
    return rc < 0 ? rc : m_compressedCount;
}

// The negative length marks the stream as stored. The result counts only the data, not the length
// word.
int CLzss::CloseStored()
{
    int rc = WriteLengthWord(-m_position);
    return rc < 0 ? rc : m_position;
}

// The codec counts as closed from here on, even when finishing the output fails.
int CLzss::Close()
{
    if (!m_open)
        return LZSS_ERR_OPEN;
    m_open = 0;
    if (m_mode == LZSS_READ || m_mode == LZSS_READ_STORED)
        return 0;
    if (!m_dataCallback)
        return LZSS_ERR_CALLBACK;
    // Nothing was written, so an empty stored stream is made; its length word is 0.
    if (!m_started) {
        const BYTE* none = nullptr;
        int left = 0;
        int rc = StartWriting(none, left);
        if (rc < 0)
            return rc;
    }
    return m_mode == LZSS_WRITE_STORED ? CloseStored() : CloseCompressed();
}

// ---------------------------------------------------------------- memory

namespace {

struct MemorySource {
    const BYTE* data;
    size_t size;
    size_t offset;
    BYTE pad[1 << 16];
};

// Hands out consecutive pieces of the block; a piece that runs past its end is
// copied and padded with zeros (which read as the end marker).
BYTE* MemoryRead(LONG count, void* context)
{
    auto* s = static_cast<MemorySource*>(context);
    // A request must fit the pad, in case it has to be served from there.
    if (count < 0 || size_t(count) > sizeof s->pad)
        return nullptr;
    size_t n = size_t(count);
    BYTE* result;
    if (s->offset + n <= s->size) {
        result = const_cast<BYTE*>(s->data + s->offset);
    } else {
        size_t have = s->offset < s->size ? s->size - s->offset : 0;
        memcpy(s->pad, s->data + s->offset, have);
        memset(s->pad + have, 0, n - have);
        result = s->pad;
    }
    // Moves on even past the end, so later requests get zeros only.
    s->offset += n;
    return result;
}

BYTE* MemoryRestart(LONG position, void* context)
{
    static_cast<MemorySource*>(context)->offset = size_t(position);
    // The codec tests the result only for null; the data comes from the next read.
    return static_cast<MemorySource*>(context)->pad;
}

struct MemoryTarget {
    BYTE* data;
    size_t capacity;
    size_t offset;
    size_t end;
    BYTE buffer[16384];
};

// The codec fills the one buffer again and again, and each call copies it out. A piece that
// exceeds the capacity is refused before any of it is copied.
BYTE* MemoryWrite(LONG count, void* context)
{
    auto* t = static_cast<MemoryTarget*>(context);
    size_t n = size_t(count);
    if (t->offset + n > t->capacity)
        return nullptr;
    memcpy(t->data + t->offset, t->buffer, n);
    t->offset += n;
    // The length word is written last, at offset 0, so the offset then stands at 4; end keeps the
    // real size of the stream.
    t->end = std::max(t->end, t->offset);
    return t->buffer;
}

BYTE* MemorySeek(LONG position, void* context)
{
    auto* t = static_cast<MemoryTarget*>(context);
    t->offset = size_t(position);
    return t->buffer;
}

} // namespace

int LzssGetLength(const void* stream, size_t streamSize)
{
    if (!stream || streamSize < 4)
        return -1;
    int64_t length = int32_t(LoadLe32(static_cast<const BYTE*>(stream)));
    return ClampToInt(length < 0 ? -length : length);
}

// An output that is too small is not an error: decoding stops at its capacity and the result is
// the number of bytes delivered.
int LzssDecodeMemory(const void* stream, size_t streamSize, void* out, size_t outCapacity)
{
    if (!stream || (!out && outCapacity))
        return LZSS_ERR_NO_BUFFER;
    auto source = std::make_unique_for_overwrite<MemorySource>();
    source->data = static_cast<const BYTE*>(stream);
    source->size = streamSize;
    source->offset = 0;
    CLzss codec;
    int rc = codec.Init(LZSS_VERSION);
    if (rc < 0)
        return rc;
    // The buffer size equals the pad, the largest piece MemoryRead hands out.
    codec.SetCallbacks(MemoryRead, MemoryRestart, sizeof source->pad, source.get());
    int length = codec.Open(LZSS_READ);
    if (length < 0)
        return length;
    int want = int(std::min<size_t>(size_t(length), std::min<size_t>(outCapacity, INT_MAX)));
    int delivered = 0;
    rc = codec.Read(out, want, &delivered);
    codec.Close();
    return rc < 0 ? rc : delivered;
}

int LzssEncodeMemory(const void* data, int size, void* out, size_t outCapacity)
{
    if (size < 0 || (!data && size) || !out)
        return LZSS_ERR_NO_BUFFER;
    auto target = std::make_unique_for_overwrite<MemoryTarget>();
    target->data = static_cast<BYTE*>(out);
    target->capacity = outCapacity;
    target->offset = target->end = 0;
    CLzss codec;
    int rc = codec.Init(LZSS_VERSION);
    if (rc < 0)
        return rc;
    codec.SetCallbacks(MemoryWrite, MemorySeek, sizeof target->buffer, target.get());
    codec.Open(LZSS_WRITE);
    rc = codec.Write(data, size);
    // Close runs even after a failed write, but the error of the write is the one reported.
    int closed = codec.Close();
    if (rc < 0)
        return rc;
    if (closed < 0)
        return closed;
    // Close's result leaves out the length word for a stored stream, so the size is taken from the
    // target.
    return int(target->end);
}

// For 100 bytes this is 4 + 113 + 8 = 125. Matches cost less per byte than literals, so they
// cannot exceed it.
size_t LzssEncodeBound(size_t size)
{
    // 9 bits per literal at worst, the length word and two words of end marker.
    return 4 + (size * 9 + 7) / 8 + 8;
}
