// CLzssDecoder: the state of one decoding step of CLzss (files/Lzss.h) and its
// loops, each a member that can be called, tested and measured on its own.
//
// The bytes go straight to `out`; a match copies from `out` what was produced
// there and from the ring what came before (a ring position is a distance back
// from the write position). The loops:
//   Copy       one match, wherever its source lies and whatever room is left;
//   FastToken  one literal or near match without a branch on its kind;
//   PairLoop   two tokens per word of input, for data rich in matches;
//   RunLoop    runs of up to five literals at once, for data rich in literals;
//   Token      one token of any kind, the general case;
//   Run        the whole step: a copy left from the step before, then the
//              fast loop chosen and the general one until the count, the end
//              marker or the input's last whole token.
// The members are defined here so that the step compiles into one routine
// whose state stays in registers.
#pragma once

#include "files/Lzss.h"
#include "os/bytes.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

class CLzssDecoder {
public:
    static constexpr int RING = CLzss::RING_SIZE;
    static constexpr int RING_MASK = RING - 1;
    static constexpr int LOOK = CLzss::MAX_MATCH;
    // Room a whole-piece copy needs after the write position.
    static constexpr int kSlack = 40;

    // ---- the state ----
    // The output: out[0, count), of which the first `produced` bytes are written.
    BYTE* out = nullptr;
    int count = 0;
    int produced = 0;
    // The ring position of out[0].
    unsigned ringAtOut = 0;
    // RING + MAX_MATCH bytes: the bytes before out[0] by ring position, the
    // first MAX_MATCH mirrored at the end.
    const BYTE* ring = nullptr;
    // The bits not yet used, from the top of `bits`, and how many there are.
    uint64_t bits = 0;
    int nbits = 0;
    // The input's words not yet taken: `avail` bytes at `in`, in the block
    // that starts at `block` (the run loop reads back into it, never before).
    const BYTE* in = nullptr;
    int avail = 0;
    const BYTE* block = nullptr;
    // A match cut short by the count: its bytes left and where they come from.
    int copyLeft = 0;
    int copyPosition = 0;
    // The end marker was met.
    bool ended = false;

    // ---- the loops ----

    // Copies `length` bytes from ring position p, at most what the count leaves;
    // the rest is left in copyLeft and copyPosition.
    //
    // With room after the match (kSlack), copies go by whole 8- and 16-byte
    // pieces that may write past the match's end: the next token overwrites
    // them. A source at a distance under 8 is first spread into 8 bytes of its
    // pattern, then copied at a multiple of the distance of at least 8.
    void Copy(unsigned p, int length)
    {
        unsigned w = (ringAtOut + unsigned(produced)) & RING_MASK;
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
            // match longer than the distance goes on in this step's output.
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
        copyLeft = length - n;
        copyPosition = int((p + unsigned(n)) & RING_MASK);
    }

    // A token of the fast loops: a literal, or a match in this step's output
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
    int FastToken(const uint64_t b)
    {
        const bool literal = (b >> 63) != 0;
        const unsigned p = unsigned(b >> 53) & RING_MASK;
        const int distance = int((ringAtOut + unsigned(produced) - p) & RING_MASK);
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
    }

    // At least `least` bits held, a new word taken when fewer; false when the input has none.
    bool Refill(int least)
    {
        if (nbits >= least)
            return true;
        if (avail < 4)
            return false;
        bits |= uint64_t(LoadLe32(in)) << (32 - nbits);
        in += 4;
        avail -= 4;
        nbits += 32;
        return true;
    }

    // Two tokens (30 bits at most, 2 x MAX_MATCH bytes) per refill of the bit
    // word, as many pairs as the output's room and the input's words allow
    // checked at once. The refill takes the next word whether or not the bits
    // need it, and keeps it only when they do: no branch. Stops at the first
    // token FastToken does not take, or when room or input runs short.
    void PairLoop()
    {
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
                    const int used = FastToken(bits);
                    if (used == 0)
                        return;
                    bits <<= used;
                    nbits -= used;
                }
            } while (--pairs);
        }
    }

    // For data rich in literals: reads the block by bit position, three words
    // a window, wherever the bits still held come from this block. Each step
    // takes a run of up to five literals at once (their bytes gathered into
    // one word, stored whole) and then one token of any kind: at most 7 + 24
    // bytes stored and 5 x 9 + 15 bits used; room for both in the output and
    // the block is checked once a step. Stops at the first token FastToken
    // does not take, or when room or input runs short.
    void RunLoop()
    {
        const int held = (nbits + 31) >> 5;
        const BYTE* base = in - 4 * held;
        const BYTE* end = in + avail;
        const int64_t lastPos = int64_t(end - base) * 8 - (3 * 32 + 64); // two windows a step
        const int lastOut = count - kSlack;
        uint64_t pos = uint64_t(32 * held - nbits);
        if (base < block || int64_t(pos) > lastPos)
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
            const int used = FastToken(b << runBits);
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
    }

    // One token of any kind; false (nothing written) when the input holds no
    // whole token, or at the end marker (then `ended`).
    bool Token()
    {
        if (!Refill(15))
            return false;
        if (bits >> 63) {
            out[produced++] = BYTE(bits >> 55);
            bits <<= 9;
            nbits -= 9;
            return true;
        }
        unsigned p = unsigned(bits >> 53) & RING_MASK;
        if (p == 0) {
            bits <<= 11;
            nbits -= 11;
            ended = true;
            return false;
        }
        int length = int((bits >> 49) & 15) + 2;
        bits <<= 15;
        nbits -= 15;
        // the common match: far enough back in this step's output, with room
        int distance = int((ringAtOut + unsigned(produced) - p) & RING_MASK);
        if (distance >= 16 && distance <= produced && count - produced >= kSlack) {
            BYTE* dst = out + produced;
            memcpy(dst, dst - distance, 16);
            dst[16] = dst[16 - distance];
            produced += length;
            return true;
        }
        Copy(p, length);
        return true;
    }

    // The step: the copy left before, then tokens until the count, the end
    // marker or the input's last whole token; `literalRuns` chooses RunLoop
    // over PairLoop for the stretches with room.
    void Run(bool literalRuns)
    {
        if (copyLeft > 0)
            Copy(unsigned(copyPosition), copyLeft);
        while (produced < count) {
            if (produced >= 16 && count - produced >= kSlack) {
                if (literalRuns)
                    RunLoop();
                else
                    PairLoop();
            }
            if (!Token())
                break;
        }
    }

private:
    // For a distance d under 8: which of the d bytes before the write position
    // stands at each of the next 8, and the multiple of d (at least 8) at which
    // the rest of the pattern repeats.
    static constexpr BYTE kSpread[8][8] = {
        {},
        { 0, 0, 0, 0, 0, 0, 0, 0 },
        { 0, 1, 0, 1, 0, 1, 0, 1 },
        { 0, 1, 2, 0, 1, 2, 0, 1 },
        { 0, 1, 2, 3, 0, 1, 2, 3 },
        { 0, 1, 2, 3, 4, 0, 1, 2 },
        { 0, 1, 2, 3, 4, 5, 0, 1 },
        { 0, 1, 2, 3, 4, 5, 6, 0 },
    };
    static constexpr int kStep[8] = { 0, 8, 8, 9, 8, 10, 12, 14 };
    // The same pattern in a register: the d bytes (of a little-endian word, kept
    // by the mask) times the multiplier lay copies of them side by side, and the
    // word stored at multiples of d from the write position (the step, at most 8)
    // repeats it over 18 bytes or more. Row 8 serves any longer distance and a
    // literal: the word as it is, stored 8 bytes apart.
    static constexpr uint64_t kPatternMask[9] = { 0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF, 0xFFFFFFFFFF,
        0xFFFFFFFFFFFF, 0xFFFFFFFFFFFFFF, ~uint64_t(0) };
    static constexpr uint64_t kPatternMul[9]
        = { 0, 0x0101010101010101, 0x0001000100010001, 0x0001000001000001, 0x0000000100000001,
              0x0000010000000001, 0x0001000000000001, 0x0100000000000001, 1 };
    static constexpr int kPatternStep[9] = { 0, 8, 8, 6, 8, 5, 6, 7, 8 };
    // The source of a literal's whole-word copies.
    static constexpr BYTE kZeros[24] = {};
    // The flags of the first five 9-bit tokens of a bit window, and a sixth always
    // counted as a match: the leading zeros of the flags left clear by the window's
    // bits are the bits of the run of literals at its top (at most five).
    static constexpr int kMaxRun = 5;
    static constexpr uint64_t kRunFlags
        = uint64_t(1) << 63 | uint64_t(1) << 54 | uint64_t(1) << 45 | uint64_t(1) << 36 | uint64_t(1) << 27;
    static constexpr uint64_t kRunEnd = uint64_t(1) << (63 - 9 * kMaxRun);

    // The 64 bits of the input from bit `pos` on (bit 0: the top bit of the
    // first word at `base`); reads three words.
    static uint64_t BitWindow(const BYTE* base, uint64_t pos)
    {
        const BYTE* w = base + 4 * (pos >> 5);
        const unsigned c = unsigned(pos & 31);
        const uint64_t head = uint64_t(LoadLe32(w)) << 32 | LoadLe32(w + 4);
        return (head << c) | (uint64_t(LoadLe32(w + 8)) >> (32 - c));
    }
};
