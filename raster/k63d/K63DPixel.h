// The K6-3D spans' pixel arithmetic: the lane forms of the MMX code, one pixel at a
// time. A 15/16-bit pixel works in its spread form (the pixel in both 16-bit halves of
// a word, masked with the target's split mask: red and blue in the low half, green in
// the high half); products and sums are taken modulo 2^16 per lane, saturating sums per
// byte or per half where the blends say so. Every function gives the same bits as the
// MMX lanes, also for factors and multipliers beyond their ranges (they wrap).
#pragma once

#include <bit>
#include <cstdint>

namespace k63d {

// The spread form of a 15/16-bit pixel under the split mask.
inline uint32_t Spread(uint32_t p, uint32_t split) { return ((p & 0xFFFF) * 0x10001u) & split; }

// A 16-bit lane as a signed value.
inline int32_t Lane(uint32_t x) { return int16_t(uint16_t(x)); }
// Signed 16-bit addition saturating at 0x7FFF and -0x8000.
inline int32_t AddSaturate16(int32_t a, int32_t b)
{
    const int32_t s = Lane(uint32_t(a)) + Lane(uint32_t(b));
    return s > 0x7FFF ? 0x7FFF : s < -0x8000 ? -0x8000 : s;
}
// The multiplier of an intensity lane: its top six bits; a lane below 0 gives 0.
inline uint32_t Multiplier(int32_t lane) { return lane < 0 ? 0 : uint32_t(lane) >> 10; }

// Unsigned saturating sums and differences of the two bytes, or of the one half, of a 16-bit value.
inline uint32_t AddBytes(uint32_t a, uint32_t b)
{
    uint32_t r = 0;
    for (int s = 0; s < 16; s += 8) {
        const uint32_t t = ((a >> s) & 0xFF) + ((b >> s) & 0xFF);
        r |= (t > 0xFF ? 0xFF : t) << s;
    }
    return r;
}
inline uint32_t SubBytes(uint32_t a, uint32_t b)
{
    uint32_t r = 0;
    for (int s = 0; s < 16; s += 8) {
        const uint32_t x = (a >> s) & 0xFF, y = (b >> s) & 0xFF;
        r |= (x > y ? x - y : 0) << s;
    }
    return r;
}
inline uint32_t AddHalf(uint32_t a, uint32_t b)
{
    const uint32_t t = (a & 0xFFFF) + (b & 0xFFFF);
    return t > 0xFFFF ? 0xFFFF : t;
}
inline uint32_t SubHalf(uint32_t a, uint32_t b)
{
    const uint32_t x = a & 0xFFFF, y = b & 0xFFFF;
    return x > y ? x - y : 0;
}

// The 16-bit texel p times m/32 per channel: green in the high half, red and blue shifted
// left by 5 (red alone at the bottom of the high half, blue times 32 in the low one), each
// half times m, shifted back. On 555 red loses its lowest bit (it lies in bit 15 of the
// shifted low half).
inline uint32_t Lit16(uint32_t p, uint32_t m, uint32_t split)
{
    const uint32_t s = Spread(p, split);
    const uint32_t green = (((s >> 16) * m & 0xFFFF) >> 5) & (split >> 16);
    const uint32_t t = s << 5;
    const uint32_t rb = (((t >> 16) * m & 0xFFFF) << 16 | ((t & 0xFFFF) * m & 0xFFFF)) >> 10;
    return (rb & split & 0xFFFF) | green;
}

// The factors of the variable modes (the light colour times 32), one per channel.
struct SFactors {
    uint32_t r, g, b;
};

// The blend of the lit texel l over the destination d: d + (l - d) x a / 32, rounded down,
// per channel, on the spread forms shifted left by 5 (signed lane products, arithmetic
// shifts). On 555, red's lowest bit comes from the low half's bit 15.
inline uint32_t VarBlend16(uint32_t l, uint32_t d, const SFactors& a, uint32_t split)
{
    const uint32_t sl = Spread(l, split), sd = Spread(d, split);
    const uint32_t sl5 = sl << 5, sd5 = sd << 5;
    const uint32_t green
        = uint32_t(Lane(((sl >> 16) - (sd >> 16)) * a.g + (sd5 >> 16)) >> 5) & (split >> 16);
    const uint32_t lo = uint32_t((Lane(((sl5 & 0xFFFF) - (sd5 & 0xFFFF)) * a.b) >> 5) + Lane(sd5)) & 0xFFFF;
    const uint32_t hi = uint32_t((Lane(((sl5 >> 16) - (sd5 >> 16)) * a.r) >> 5) + Lane(sd5 >> 16)) & 0xFFFF;
    return (((hi << 16 | lo) >> 5) & split & 0xFFFF) | green;
}

// The weighted blend of the shaded texel s over the destination d with each channel its
// own lane: d + (s - d) x a / 32 rounded down, a signed 16-bit product shifted right by 5,
// the channel's field of the split mask (red and blue from the low half, green from the
// high one) taken down to bit 0. Every channel is exact on both targets, 555 red included.
inline uint32_t WeightedBlend16(uint32_t s, uint32_t d, const SFactors& a, uint32_t split)
{
    const uint32_t fields[3] = { split & 0xFFE0, split >> 16 & 0xFFFF, split & 0x1F };
    const uint32_t factors[3] = { a.r, a.g, a.b };
    uint32_t r = 0;
    for (int c = 0; c < 3; ++c) {
        const uint32_t field = fields[c];
        if (!field)
            continue;
        const int shift = std::countr_zero(field);
        const uint32_t cs = (s & field) >> shift, cd = (d & field) >> shift;
        const uint32_t blended = cd + uint32_t(Lane((cs - cd) * factors[c]) >> 5);
        r |= (blended << shift) & field;
    }
    return r;
}

// The scaled texel of the variable add and subtractions: green times 2 x aG / 32 (one bit
// of fraction kept below it), red and blue times a / 32 and doubled with byte saturation.
struct SScaled {
    uint32_t green; // the high half's lane
    uint32_t rb; // the low half
};
inline SScaled Scale16(uint32_t p, const SFactors& a, uint32_t split)
{
    const uint32_t s = Spread(p, split);
    const uint32_t t = s << 5;
    const uint32_t rb = ((((t >> 16) * a.r & 0xFFFF) << 16 | ((t & 0xFFFF) * a.b & 0xFFFF)) >> 10) & split & 0xFFFF;
    return { ((s >> 16) * a.g & 0xFFFF) >> 4, AddBytes(rb, rb) };
}
// The scaled texel clamped at each channel's maximum, as a spread form.
inline uint32_t ScaledSpread(const SScaled& s, uint32_t split, uint32_t fill)
{
    return (AddHalf(s.green, fill >> 16) & (split >> 16)) << 16 | (AddBytes(s.rb, fill) & split & 0xFFFF);
}

// The variable add and subtractions of the scaled texel (state bits Add, SrcSubDest,
// DestSubSrc): green from the half, red and blue from the bytes. AddOverPixel is the add
// onto the whole destination pixel under the fill (not masked first): in the green lane
// the pixel's own green and blue lie under the scaled green's fraction, so a blue of 16 or
// more (with the fraction) may carry one more step into green; red and blue are Add's.
enum class EScaled { Add, AddOverPixel, SrcSubDest, DestSubSrc };
template <EScaled Op>
inline uint32_t ScaledBlend16(uint32_t p, uint32_t d, const SFactors& a, uint32_t split, uint32_t fill)
{
    const SScaled s = Scale16(p, a, split);
    if constexpr (Op == EScaled::Add || Op == EScaled::AddOverPixel) {
        // The fill bits on the destination's side; with Add only the destination's green
        // meets the lane.
        const uint32_t dd = (Op == EScaled::Add ? Spread(d, split) : (d & 0xFFFF) * 0x10001u) | fill;
        return (AddHalf(s.green, dd >> 16) & (split >> 16)) | (AddBytes(s.rb, dd) & split & 0xFFFF);
    } else {
        const uint32_t ss = ScaledSpread(s, split, fill), sd = Spread(d, split);
        const uint32_t x = Op == EScaled::SrcSubDest ? ss : sd, y = Op == EScaled::SrcSubDest ? sd : ss;
        return (SubHalf(x >> 16, y >> 16) & (split >> 16)) | (SubBytes(x, y) & split & 0xFFFF);
    }
}

} // namespace k63d
