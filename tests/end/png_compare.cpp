// Compares two PNG files of the same size over a box for the end-to-end checks:
// the mean and the largest difference of a channel (red, green, blue) between
// the pictures' cells, and how many cells differ in some channel by more than
// a threshold. A cell is a pixel, or with a block size n the average of a
// square of n x n pixels (the box cut into whole squares from its corner), so
// that an edge drawn a pixel aside weighs as much as it shows. Prints
// "<mean> <largest> <cells beyond> <cells>", the mean with two decimals.
// png_compare <a.png> <b.png> <x0>,<y0>,<x1>,<y1> <threshold> [<block size>]
#include "os/png_capture.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 6) {
        fprintf(stderr, "usage: png_compare <a.png> <b.png> <x0>,<y0>,<x1>,<y1> <threshold> [<block size>]\n");
        return 2;
    }
    std::vector<uint32_t> pictures[2];
    int widths[2] = {};
    int heights[2] = {};
    for (int i = 0; i < 2; ++i)
        if (!OsReadPng(argv[1 + i], pictures[i], &widths[i], &heights[i]) || pictures[i].empty()) {
            fprintf(stderr, "png_compare: cannot read %s\n", argv[1 + i]);
            return 1;
        }
    if (widths[0] != widths[1] || heights[0] != heights[1]) {
        fprintf(stderr, "png_compare: %d x %d against %d x %d\n", widths[0], heights[0], widths[1], heights[1]);
        return 1;
    }
    int box[4] = {};
    if (sscanf(argv[3], "%d,%d,%d,%d", &box[0], &box[1], &box[2], &box[3]) != 4 || box[0] < 0 || box[1] < 0
        || box[2] >= widths[0] || box[3] >= heights[0] || box[0] > box[2] || box[1] > box[3]) {
        fprintf(stderr, "png_compare: %s is not a box x0,y0,x1,y1 inside %d x %d\n", argv[3], widths[0], heights[0]);
        return 2;
    }
    const int threshold = atoi(argv[4]);
    const int block = argc == 6 ? atoi(argv[5]) : 1;
    if (block < 1 || block > box[2] - box[0] + 1 || block > box[3] - box[1] + 1) {
        fprintf(stderr, "png_compare: a block of %s does not fit in the box\n", argv[5]);
        return 2;
    }
    double sum = 0.0;
    int largest = 0;
    long beyond = 0;
    long cells = 0;
    for (int y0 = box[1]; y0 + block - 1 <= box[3]; y0 += block)
        for (int x0 = box[0]; x0 + block - 1 <= box[2]; x0 += block) {
            int cellLargest = 0;
            for (int shift : { 16, 8, 0 }) {
                int totals[2] = {};
                for (int y = y0; y < y0 + block; ++y)
                    for (int x = x0; x < x0 + block; ++x)
                        for (int i = 0; i < 2; ++i)
                            totals[i] += int((pictures[i][static_cast<size_t>(y) * widths[0] + x] >> shift) & 0xFF);
                const int area = block * block;
                const int a = (totals[0] + area / 2) / area;
                const int b = (totals[1] + area / 2) / area;
                const int difference = a > b ? a - b : b - a;
                sum += difference;
                if (difference > cellLargest)
                    cellLargest = difference;
            }
            if (cellLargest > largest)
                largest = cellLargest;
            if (cellLargest > threshold)
                ++beyond;
            ++cells;
        }
    printf("%.2f %d %ld %ld\n", sum / (3.0 * double(cells)), largest, beyond, cells);
    return 0;
}
