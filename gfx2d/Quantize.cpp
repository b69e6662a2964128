#include "gfx2d/Quantize.h"

#include "log/Log.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {
SQuantState g_quant;

uint32_t Channel(int32_t cell, int axis)
{
    switch (axis) {
    case 0:
        return cell & 31;
    case 1:
        return (cell >> 5) & 31;
    default:
        return (cell >> 10) & 31;
    }
}

// Progress marks go to the log as one line per pass, not to the error stream.
void LogDots(const std::string& dots)
{
    if (!dots.empty())
        Log("%s", dots.c_str());
}
} // namespace

SQuantState& QuantState()
{
    return g_quant;
}

uint32_t* Quant_Add(uint8_t blue, uint8_t green, uint8_t red)
{
    uint32_t* cell = &g_quant.histogram[(red & 0xf8) << 7 | (green & 0xf8) << 2 | blue >> 3];
    ++*cell;
    return cell;
}

void Quant_BoxBounds(SQuantBox* box)
{
    uint8_t mins[3] = { 255, 255, 255 }, maxs[3] = { 0, 0, 0 };
    for (int32_t i = box->first; i <= box->last; ++i) {
        int32_t cell = g_quant.colours[i];
        for (int axis = 0; axis < 3; ++axis) {
            uint8_t v = uint8_t(Channel(cell, axis) * 8);
            if (v < mins[axis])
                mins[axis] = v;
            if (v > maxs[axis])
                maxs[axis] = v;
        }
    }
    box->minB = mins[0], box->maxB = maxs[0];
    box->minG = mins[1], box->maxG = maxs[1];
    box->minR = mins[2], box->maxR = maxs[2];
}

int Quant_CompareAxis(const void* a, const void* b)
{
    uint32_t va = Channel(*static_cast<const int32_t*>(a), g_quant.axis);
    uint32_t vb = Channel(*static_cast<const int32_t*>(b), g_quant.axis);
    return va < vb ? -1 : va > vb ? 1 : 0;
}

void Quant_Finish(uint32_t* histogram, uint8_t* palette, int32_t boxCount)
{
    for (int32_t j = 0; j < boxCount; ++j) {
        const SQuantBox& box = g_quant.boxes[j];
        // The mean by an exact division: a sum times the rounded reciprocal of the
        // count falls one short of whole means (a colour of 49 pixels lost a step).
        uint64_t sums[3] = {};
        for (int32_t i = box.first; i <= box.last; ++i) {
            int32_t cell = g_quant.colours[i];
            for (int axis = 0; axis < 3; ++axis)
                sums[axis] += uint64_t(histogram[cell]) * (Channel(cell, axis) * 8);
        }
        for (int axis = 0; axis < 3; ++axis)
            palette[j * 3 + axis] = uint8_t(box.count ? sums[axis] / box.count : 0);
    }
    std::string dots;
    for (int32_t j = 0; j < boxCount; ++j) {
        const SQuantBox& box = g_quant.boxes[j];
        for (int32_t i = box.first; i <= box.last; ++i) {
            int32_t cell = g_quant.colours[i];
            int32_t best = 0;
            double bestDistance = 0;
            for (int32_t e = 0; e < boxCount; ++e) {
                double d = 0;
                for (int axis = 0; axis < 3; ++axis) {
                    double diff = double(Channel(cell, axis) * 8) - double(palette[e * 3 + axis]);
                    d += diff * diff;
                }
                if (e == 0 || d < bestDistance) {
                    best = e;
                    bestDistance = d;
                }
                if (d == 0)
                    break;
            }
            histogram[cell] = uint32_t(g_quant.indexBase + best);
        }
        if (j % 10 == 0)
            dots += '.';
    }
    LogDots(dots);
}

int32_t Quant_MedianCut(int32_t maxColours, uint32_t* histogram, uint8_t* palette)
{
    SQuantState& q = g_quant;
    q.colourCount = 0;
    uint32_t total = 0;
    for (int32_t cell = 0; cell < QUANT_CELLS; ++cell) {
        if (histogram[cell]) {
            q.colours[q.colourCount++] = cell;
            total += histogram[cell];
        }
    }
    if (q.colourCount == 0) {
        q.boxCount = 0;
        return 0;
    }
    if (maxColours > QUANT_MAX_BOXES)
        maxColours = QUANT_MAX_BOXES;
    q.boxes[0] = SQuantBox { 0, q.colourCount - 1, total, 0, 0, 0, 0, 0, 0, 0 };
    Quant_BoxBounds(&q.boxes[0]);
    q.boxCount = 1;
    std::string dots;
    while (maxColours > 1 && q.boxCount < maxColours) {
        int32_t pick = -1;
        for (int32_t b = 0; b < q.boxCount; ++b)
            if (q.boxes[b].first != q.boxes[b].last && (pick < 0 || q.boxes[b].depth < q.boxes[pick].depth))
                pick = b;
        if (pick < 0)
            break;
        SQuantBox& box = q.boxes[pick];
        int eb = box.maxB - box.minB, eg = box.maxG - box.minG, er = box.maxR - box.minR;
        int axis = 0;
        if (eg >= eb && eg >= er)
            axis = 1;
        if (er >= eb && er >= eg)
            axis = 2;
        q.axis = axis;
        qsort(&q.colours[box.first], size_t(box.last - box.first + 1), sizeof(int32_t), Quant_CompareAxis);
        uint32_t half = box.count / 2, sum = 0;
        int32_t i = box.first;
        while (i < box.last && sum < half)
            sum += histogram[q.colours[i++]];
        SQuantBox upper { i, box.last, box.count - sum, box.depth + 1, 0, 0, 0, 0, 0, 0 };
        box = SQuantBox { box.first, i - 1, sum, box.depth + 1, 0, 0, 0, 0, 0, 0 };
        Quant_BoxBounds(&box);
        Quant_BoxBounds(&upper);
        q.boxes[q.boxCount++] = upper;
        if (q.boxCount % 10 == 0)
            dots += '.';
    }
    LogDots(dots);
    Quant_Finish(histogram, palette, q.boxCount);
    return q.boxCount;
}
