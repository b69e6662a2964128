// Prints the size of a PNG file and the colour of its centre pixel, or of each
// point given, a line each: "<width> <height> <red> <green> <blue>". Used by the
// end-to-end checks.
#include "os/png_capture.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 2 || argc % 2 != 0) {
        fprintf(stderr, "usage: png_probe <file.png> [<x> <y>]...\n");
        return 2;
    }
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    if (!OsReadPng(argv[1], pixels, &width, &height) || pixels.empty()) {
        fprintf(stderr, "png_probe: cannot read %s\n", argv[1]);
        return 1;
    }
    for (int arg = 2; arg == 2 || arg < argc; arg += 2) {
        const int x = arg < argc ? atoi(argv[arg]) : width / 2;
        const int y = arg < argc ? atoi(argv[arg + 1]) : height / 2;
        if (x < 0 || y < 0 || x >= width || y >= height) {
            fprintf(stderr, "png_probe: %d, %d lies outside %d x %d\n", x, y, width, height);
            return 1;
        }
        const uint32_t colour = pixels[static_cast<size_t>(y) * width + x];
        printf("%d %d %u %u %u\n", width, height, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
    }
    return 0;
}
