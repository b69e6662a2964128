// The median-cut colour quantiser of the palette sprite encoder: a histogram of
// 15-bit colours, boxes split on their widest channel, a palette of box means,
// and every colour mapped to its nearest entry. Global state, one run at a time.
#pragma once

#include <cstdint>

constexpr int QUANT_CELLS = 32768;
constexpr int QUANT_MAX_BOXES = 256;

struct SQuantBox {
    int32_t first, last; // positions in the colour list, inclusive
    uint32_t count;
    int32_t depth;
    uint8_t minB, maxB, minG, maxG, minR, maxR;
};

// The quantiser's state (tests read it).
struct SQuantState {
    uint32_t histogram[QUANT_CELLS];
    int32_t colours[QUANT_CELLS];
    int32_t colourCount;
    SQuantBox boxes[QUANT_MAX_BOXES];
    int32_t boxCount;
    int32_t axis; // 0 blue, 1 green, 2 red
    uint8_t palette[QUANT_MAX_BOXES * 3]; // {blue, green, red}
    int32_t indexBase;
};
SQuantState& QuantState();

// The counter of a colour (its top five bits per channel), increased by one.
uint32_t* Quant_Add(uint8_t blue, uint8_t green, uint8_t red);
// Splits the histogram's colours into at most maxColours boxes, fills the
// palette ({blue, green, red} per entry) and replaces every non-empty histogram
// cell by its palette index. Returns the number of colours.
int32_t Quant_MedianCut(int32_t maxColours, uint32_t* histogram, uint8_t* palette);
void Quant_BoxBounds(SQuantBox* box);
void Quant_Finish(uint32_t* histogram, uint8_t* palette, int32_t boxCount);
// Orders two histogram indices by the channel of the split axis (qsort order).
int Quant_CompareAxis(const void* a, const void* b);
