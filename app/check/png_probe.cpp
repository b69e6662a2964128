// Prints the size of a PNG file and the colour of its centre pixel:
// "<width> <height> <red> <green> <blue>". Used by the end-to-end checks.
#include "os/png_capture.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: png_probe <file.png>\n");
        return 2;
    }
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    if (!OsReadPng(argv[1], pixels, &width, &height) || pixels.empty()) {
        fprintf(stderr, "png_probe: cannot read %s\n", argv[1]);
        return 1;
    }
    uint32_t centre = pixels[static_cast<size_t>(height / 2) * width + width / 2];
    printf("%d %d %u %u %u\n", width, height, (centre >> 16) & 0xFF, (centre >> 8) & 0xFF, centre & 0xFF);
    return 0;
}
