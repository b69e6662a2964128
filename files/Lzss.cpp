#include "files/Lzss.h"

#include "os/bytes.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int RING = CLzss::RING_SIZE;
constexpr int RING_MASK = RING - 1;
constexpr int LOOK = CLzss::MAX_MATCH;
constexpr int ROOT = RING;

// Decoding: room a whole-piece copy needs after the write position.
constexpr int kSlack = 40;
// For a distance d under 8: which of the d bytes before the write position
// stands at each of the next 8, and the multiple of d (at least 8) at which
// the rest of the pattern repeats.
constexpr BYTE kSpread[8][8] = {
    {},
    { 0, 0, 0, 0, 0, 0, 0, 0 },
    { 0, 1, 0, 1, 0, 1, 0, 1 },
    { 0, 1, 2, 0, 1, 2, 0, 1 },
    { 0, 1, 2, 3, 0, 1, 2, 3 },
    { 0, 1, 2, 3, 4, 0, 1, 2 },
    { 0, 1, 2, 3, 4, 5, 0, 1 },
    { 0, 1, 2, 3, 4, 5, 6, 0 },
};
constexpr int kStep[8] = { 0, 8, 8, 9, 8, 10, 12, 14 };
// The same pattern in a register: the d bytes (of a little-endian word, kept
// by the mask) times the multiplier lay copies of them side by side, and the
// word stored at multiples of d from the write position (the step, at most 8)
// repeats it over 18 bytes or more. Row 8 serves any longer distance and a
// literal: the word as it is, stored 8 bytes apart.
constexpr uint64_t kPatternMask[9] = { 0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF, 0xFFFFFFFFFF, 0xFFFFFFFFFFFF,
    0xFFFFFFFFFFFFFF, ~uint64_t(0) };
constexpr uint64_t kPatternMul[9] = { 0, 0x0101010101010101, 0x0001000100010001, 0x0001000001000001,
    0x0000000100000001, 0x0000010000000001, 0x0001000000000001, 0x0100000000000001, 1 };
constexpr int kPatternStep[9] = { 0, 8, 8, 6, 8, 5, 6, 7, 8 };
// The source of a literal's whole-word copies.
constexpr BYTE kZeros[24] = {};
// The flags of the first five 9-bit tokens of a bit window, and a sixth always
// counted as a match: the leading zeros of the flags left clear by the window's
// bits are the bits of the run of literals at its top (at most five).
constexpr int kMaxRun = 5;
constexpr uint64_t kRunFlags = uint64_t(1) << 63 | uint64_t(1) << 54 | uint64_t(1) << 45 | uint64_t(1) << 36 |
    uint64_t(1) << 27;
constexpr uint64_t kRunEnd = uint64_t(1) << (63 - 9 * kMaxRun);

// The 64 bits of the stream from bit `pos` on (bit 0: the top bit of the
// first word at `base`); reads three words.
inline uint64_t BitWindow(const BYTE* base, uint64_t pos)
{
    const BYTE* w = base + 4 * (pos >> 5);
    const unsigned c = unsigned(pos & 31);
    const uint64_t head = uint64_t(LoadLe32(w)) << 32 | LoadLe32(w + 4);
    return (head << c) | (uint64_t(LoadLe32(w + 8)) >> (32 - c));
}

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

int CLzss::Init(int magic)
{
    if (magic != LZSS_VERSION)
        return LZSS_ERR_MAGIC;
    Release();
    m_ring = new (std::nothrow) BYTE[RING + LOOK]();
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
        m_bitWord = uint64_t(LoadLe32(head + 4)) << 32;
        m_bitCount = 32;
        m_input = head + 8;
        m_block = head;
        m_bufferBytes = 0;
        m_ringPosition = 1;
        m_totalLength = length;
    } else {
        m_mode = LZSS_READ_STORED;
        m_input = head + 4;
        m_bufferBytes = 4;
        m_totalLength = ClampToInt(-int64_t(length));
    }
    return m_totalLength;
}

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
// The bytes go straight to `out`; a match copies from `out` what this call
// produced and the `history` bytes before it (the output's last bytes before
// the call, at most RING), and from the ring what came before (a ring position
// is a distance back from the write position). The ring takes the call's last
// bytes at the end.
int CLzss::Decode(BYTE* out, int count, int history)
{
    // the history counts as bytes this call produced
    out -= history;
    count += history;
    const BYTE* ring = m_ring;
    const unsigned w0 = unsigned(m_ringPosition - history) & RING_MASK;
    uint64_t bits = m_bitWord;
    int nbits = m_bitCount;
    const BYTE* in = m_input;
    int avail = m_bufferBytes;
    int produced = history;

    // Copies `length` bytes from ring position p, at most what the count leaves.
    //
    // With room after the match (kSlack), copies go by whole 8- and 16-byte
    // pieces that may write past the match's end: the next token overwrites
    // them. A source at a distance under 8 is first spread into 8 bytes of its
    // pattern, then copied at a multiple of the distance of at least 8.
    auto copy = [&](unsigned p, int length) {
        unsigned w = (w0 + unsigned(produced)) & RING_MASK;
        int distance = int((w - p) & RING_MASK);
        if (distance == 0)
            distance = RING;
        int n = std::min(length, count - produced);
        BYTE* dst = out + produced;
        bool room = count - produced >= kSlack;
        if (distance <= produced) {
            const BYTE* src = dst - distance;
            if (!room) {
                if (distance >= n)
                    memcpy(dst, src, size_t(n));
                else
                    for (int i = 0; i < n; ++i)
                        dst[i] = src[i];
            } else if (distance >= 16) {
                memcpy(dst, src, 16);
                dst[16] = src[16];
            } else if (distance >= 8) {
                memcpy(dst, src, 8);
                memcpy(dst + 8, src + 8, 8);
                dst[16] = src[16];
            } else {
                const BYTE* spread = kSpread[distance];
                for (int i = 0; i < 8; ++i)
                    dst[i] = src[spread[i]];
                int step = kStep[distance];
                memcpy(dst + 8, dst + 8 - step, 8);
                dst[16] = dst[16 - step];
            }
        } else {
            // The first bytes come from the ring, in at most two pieces; a
            // match longer than the distance goes on in this call's output.
            int fromRing = std::min(n, distance - produced);
            int head = std::min(fromRing, RING - int(p));
            if (room) {
                memcpy(dst, ring + p, 16); // the ring has MAX_MATCH bytes to spare
                dst[16] = ring[p + 16];
                if (head < fromRing)
                    memcpy(dst + head, ring, 16);
            } else {
                memcpy(dst, ring + p, size_t(head));
                memcpy(dst + head, ring, size_t(fromRing - head));
            }
            for (int i = fromRing; i < n; ++i)
                dst[i] = out[produced + i - distance];
        }
        produced += n;
        m_copyLeft = length - n;
        m_copyPosition = int((p + unsigned(n)) & RING_MASK);
    };

    // A token of the fast loop: a literal, or a match in this call's output
    // with room after it, without a branch on its kind or its distance. Each
    // stores three words: a first made in a register, then two copied from
    // `step` and twice `step` on. A match at least 8 bytes back copies its
    // source (24 bytes, of which MAX_MATCH count); one under 8 bytes back (runs
    // of one byte or one pixel) makes its pattern in the first word, which the
    // next two repeat at a multiple of the distance; a literal copies zeros,
    // its byte put in the first word, and so never reads the bytes just written
    // (a load across several recent stores waits for them to reach the cache).
    // Takes the token's bits at the top of `b`; returns the bits it used, or 0
    // (nothing consumed) for the other tokens.
    auto fastToken = [&](const uint64_t b) -> int {
        const bool literal = (b >> 63) != 0;
        const unsigned p = unsigned(b >> 53) & RING_MASK;
        const int distance = int((w0 + unsigned(produced) - p) & RING_MASK);
        const bool match = !literal;
        if (match & ((p == 0) | (distance == 0) | (distance > produced)))
            return 0;
        BYTE* dst = out + produced;
        const int kind = literal ? 8 : std::min(distance, 8);
        const int step = kPatternStep[kind];
        const BYTE* first = literal ? kZeros : dst - distance;
        const BYTE* rest = literal ? kZeros + 8 : dst + step - (distance < 8 ? step : distance);
        uint64_t word;
        memcpy(&word, first, 8);
        word = (word & kPatternMask[kind]) * kPatternMul[kind];
        word |= (b >> 55) & (0 - uint64_t(literal)) & 0xFF;
        memcpy(dst, &word, 8);
        // a distance from 8 to 16 reads here what the words before wrote
        memcpy(&word, rest, 8);
        memcpy(dst + step, &word, 8);
        memcpy(&word, rest + step, 8);
        memcpy(dst + 2 * step, &word, 8);
        produced += literal ? 1 : int((b >> 49) & 15) + 2;
        return literal ? 9 : 15;
    };

    if (m_copyLeft > 0)
        copy(unsigned(m_copyPosition), m_copyLeft);

    // At least `least` bits in the word, a new word taken when fewer; false when the buffer has none.
    auto refill = [&](int least) -> bool {
        if (nbits >= least)
            return true;
        if (avail < 4)
            return false;
        bits |= uint64_t(LoadLe32(in)) << (32 - nbits);
        in += 4;
        avail -= 4;
        nbits += 32;
        return true;
    };

    // Two tokens (30 bits at most, 2 x MAX_MATCH bytes) per refill of the bit
    // word, as many pairs as the output's room and the buffer's words allow
    // checked at once. The refill takes the next word whether or not the bits
    // need it, and keeps it only when they do: no branch.
    auto pairLoop = [&] {
        for (;;) {
            int pairs = std::min((count - produced - kSlack) / (2 * LOOK), avail / 4);
            if (pairs <= 0)
                return;
            do {
                const uint64_t word = LoadLe32(in);
                const uint64_t take = nbits < 32 ? 1 : 0;
                bits |= (word << ((32 - nbits) & 63)) & (0 - take);
                in += 4 * take;
                avail -= int(4 * take);
                nbits += int(32 * take);
                for (int i = 0; i < 2; ++i) {
                    const int used = fastToken(bits);
                    if (used == 0)
                        return;
                    bits <<= used;
                    nbits -= used;
                }
            } while (--pairs);
        }
    };

    // For data rich in literals: reads the block by bit position, three words
    // a window, wherever the bits still held come from this block. Each step
    // takes a run of up to five literals at once (their bytes gathered into
    // one word, stored whole) and then one token of any kind: at most 7 + 24
    // bytes stored and 5 x 9 + 15 bits used; room for both in the output and
    // the block is checked once a step.
    auto runLoop = [&] {
        const int held = (nbits + 31) >> 5;
        const BYTE* base = in - 4 * held;
        const BYTE* end = in + avail;
        const int64_t lastPos = int64_t(end - base) * 8 - (3 * 32 + 64); // two windows a step
        const int lastOut = count - kSlack;
        uint64_t pos = uint64_t(32 * held - nbits);
        if (base < m_block || int64_t(pos) > lastPos)
            return;
        uint64_t b = BitWindow(base, pos);
        do {
            // the bits after the window, read while this step decodes
            const uint64_t after = BitWindow(base, pos + 64);
            const int runBits = std::countl_zero((~b & kRunFlags) | kRunEnd);
            uint64_t bytes = 0;
            for (int k = 0; k < kMaxRun; ++k)
                bytes |= ((b >> (55 - 9 * k)) & 0xFF) << (8 * k);
            memcpy(out + produced, &bytes, 8);
            produced += runBits / 9;
            const int used = fastToken(b << runBits);
            if (used == 0) {
                pos += uint64_t(runBits);
                break;
            }
            const int step = runBits + used; // 9 to 60
            pos += uint64_t(step);
            b = (b << step) | (after >> (64 - step));
        } while (int64_t(pos) <= lastPos && produced <= lastOut);
        // back to the word held in the register
        const BYTE* word = base + 4 * (pos >> 5);
        const int consumed = int(pos & 31);
        bits = uint64_t(LoadLe32(word)) << (32 + consumed);
        nbits = 32 - consumed;
        in = word + 4;
        avail = int(end - in);
    };

    while (produced < count) {
        if (produced >= 16 && count - produced >= kSlack) {
            if (m_literalRuns)
                runLoop();
            else
                pairLoop();
        }
        if (!refill(15))
            break;
        if (bits >> 63) {
            out[produced++] = BYTE(bits >> 55);
            bits <<= 9;
            nbits -= 9;
            continue;
        }
        unsigned p = unsigned(bits >> 53) & RING_MASK;
        if (p == 0) {
            bits <<= 11;
            nbits -= 11;
            m_ended = true;
            break;
        }
        int length = int((bits >> 49) & 15) + 2;
        bits <<= 15;
        nbits -= 15;
        // the common match: far enough back in this call's output, with room
        int distance = int((w0 + unsigned(produced) - p) & RING_MASK);
        if (distance >= 16 && distance <= produced && count - produced >= kSlack) {
            BYTE* dst = out + produced;
            memcpy(dst, dst - distance, 16);
            dst[16] = dst[16 - distance];
            produced += length;
            continue;
        }
        copy(p, length);
    }

    // the ring keeps the last bytes written
    int keep = std::min(produced, RING);
    unsigned at = (w0 + unsigned(produced - keep)) & RING_MASK;
    const BYTE* from = out + produced - keep;
    int first = std::min(keep, RING - int(at));
    memcpy(m_ring + at, from, size_t(first));
    memcpy(m_ring, from + first, size_t(keep - first));

    // The next call takes literals by runs where this one's bytes took more
    // than 6 bits each (a literal takes 9, a match at most 7.5 a byte).
    const int64_t used = int64_t(in - m_input) * 8 + m_bitCount - nbits;
    if (produced - history >= 1024)
        m_literalRuns = used > 6 * int64_t(produced - history);
    m_ringPosition = int((w0 + unsigned(produced)) & RING_MASK);
    m_bitWord = bits;
    m_bitCount = nbits;
    m_input = in;
    m_bufferBytes = avail;
    return produced - history;
}

// Delivers up to count bytes (never past the stream's length); out may be a
// scratch buffer. Returns the bytes delivered or a negative error.
int CLzss::Deliver(BYTE* out, int count)
{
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
        if (m_aheadBytes > 0) {
            int n = std::min(remaining, m_aheadBytes);
            memcpy(out + done, m_window + m_aheadAt, size_t(n));
            m_aheadAt += n;
            m_aheadBytes -= n;
            done += n;
            m_position += n;
            continue;
        }
        if (m_ended && m_copyLeft == 0)
            break;
        // Short reads decode a window ahead and are served from it, so that
        // each call's fixed costs spread over a whole window.
        int wanted;
        if (remaining >= WINDOW) {
            // the bytes this call delivered before are the output's last ones
            int n = Decode(out + done, remaining, std::min(done, RING));
            done += n;
            m_position += n;
            wanted = remaining - n;
        } else {
            wanted = std::min(WINDOW, m_totalLength - m_position);
            // the ring's bytes in order before the window: the output's last ones
            const int w = m_ringPosition;
            memcpy(m_window, m_ring + w, size_t(RING - w));
            memcpy(m_window + RING - w, m_ring, size_t(w));
            m_aheadAt = RING;
            m_aheadBytes = Decode(m_window + RING, wanted, std::min(m_position, RING));
            wanted -= m_aheadBytes;
        }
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
        target = int64_t(m_totalLength) - offset;
        break;
    default:
        return m_position;
    }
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
    m_ring[position] = value;
    if (position < LOOK)
        m_ring[position + RING] = value;
}

bool CLzss::FlushOutput()
{
    BYTE* next = m_dataCallback(m_outputBytes, m_context);
    if (!next)
        return false;
    m_output = next;
    m_outputBytes = 0;
    return true;
}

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
    value &= (uint32_t(1) << count) - 1;
    if (count < free) {
        acc |= value << (free - count);
        free -= count;
    } else {
        int rest = count - free;
        acc |= value >> rest;
        StoreWord(acc);
        acc = rest ? value << (32 - rest) : 0;
        free = 32 - rest;
    }
    m_bitWord = acc;
    m_bitCount = free;
}

void CLzss::InsertNode(int r)
{
    m_matchLength = 0;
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
        int16_t* child = (BYTE(key[i] - other[i]) & 0x80) ? m_child1 : m_child0;
        if (child[p] == 0) {
            child[p] = int16_t(r);
            m_parent[r] = int16_t(p);
            return;
        }
        p = child[p];
    }
}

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
    int last = (m_ringPosition + LOOK) & RING_MASK;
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
    if (m_outputBytes + 4 > m_bufferSize && !FlushOutput())
        return false;
    int n = std::min(m_matchLength, m_lookAhead);
    if (n <= 1) {
        PutBits(0x100u | m_ring[m_ringPosition], 9);
        m_advanceCount = 1;
    } else {
        PutBits(uint32_t(m_matchPosition) << 4 | uint32_t(n - 2), 15);
        m_advanceCount = n;
    }
    return true;
}

int CLzss::StartWriting(const BYTE*& in, int& left)
{
    m_started = true;
    m_outputBytes = 0;
    if (!FlushOutput())
        return LZSS_ERR_NO_BUFFER;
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
    m_child0[ROOT] = 1;
    m_parent[1] = int16_t(ROOT);
    m_matchLength = 0;
    m_bitWord = 0;
    m_bitCount = 32;
    m_advanceCount = 0;
    return 0;
}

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
    if (m_outputBytes + 8 > m_bufferSize && !FlushOutput())
        return LZSS_ERR_NO_BUFFER;
    // The end marker is eleven 0 bits; the last word is padded with 0 bits.
    int free = m_bitCount;
    if (free < 32)
        PutBits(0, free);
    if (free == 32 || free <= 11)
        StoreWord(0);
    int rc = WriteLengthWord(m_position);
    return rc < 0 ? rc : m_compressedCount;
}

int CLzss::CloseStored()
{
    int rc = WriteLengthWord(-m_position);
    return rc < 0 ? rc : m_position;
}

int CLzss::Close()
{
    if (!m_open)
        return LZSS_ERR_OPEN;
    m_open = 0;
    if (m_mode == LZSS_READ || m_mode == LZSS_READ_STORED)
        return 0;
    if (!m_dataCallback)
        return LZSS_ERR_CALLBACK;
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
    s->offset += n;
    return result;
}

BYTE* MemoryRestart(LONG position, void* context)
{
    static_cast<MemorySource*>(context)->offset = size_t(position);
    return static_cast<MemorySource*>(context)->pad;
}

struct MemoryTarget {
    BYTE* data;
    size_t capacity;
    size_t offset;
    size_t end;
    BYTE buffer[16384];
};

BYTE* MemoryWrite(LONG count, void* context)
{
    auto* t = static_cast<MemoryTarget*>(context);
    size_t n = size_t(count);
    if (t->offset + n > t->capacity)
        return nullptr;
    memcpy(t->data + t->offset, t->buffer, n);
    t->offset += n;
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
    int closed = codec.Close();
    if (rc < 0)
        return rc;
    if (closed < 0)
        return closed;
    return int(target->end);
}

size_t LzssEncodeBound(size_t size)
{
    // 9 bits per literal at worst, the length word and two words of end marker.
    return 4 + (size * 9 + 7) / 8 + 8;
}
