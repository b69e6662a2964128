// Reads a PNG file back for the end-to-end checks. Prints, a line each, the
// colour of its centre pixel, or of each point given ("<x> <y>"), or the
// brightest pixel of each box given ("<x0>,<y0>,<x1>,<y1>", corners included):
// "<width> <height> <red> <green> <blue>".
#include "os/png_capture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: png_probe <file.png> [<x> <y> | <x0>,<y0>,<x1>,<y1>]...\n");
        return 2;
    }
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    if (!OsReadPng(argv[1], pixels, &width, &height) || pixels.empty()) {
        fprintf(stderr, "png_probe: cannot read %s\n", argv[1]);
        return 1;
    }
    auto brightness = [](uint32_t c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF); };
    int arg = 2;
    do {
        int box[4] = { width / 2, height / 2, width / 2, height / 2 };
        if (arg < argc && strchr(argv[arg], ',')) {
            if (sscanf(argv[arg], "%d,%d,%d,%d", &box[0], &box[1], &box[2], &box[3]) != 4) {
                fprintf(stderr, "png_probe: %s is not a box x0,y0,x1,y1\n", argv[arg]);
                return 2;
            }
            ++arg;
        } else if (arg < argc) {
            if (arg + 1 >= argc) {
                fprintf(stderr, "png_probe: %s has no y\n", argv[arg]);
                return 2;
            }
            box[0] = box[2] = atoi(argv[arg]);
            box[1] = box[3] = atoi(argv[arg + 1]);
            arg += 2;
        }
        if (box[0] < 0 || box[1] < 0 || box[2] >= width || box[3] >= height || box[0] > box[2] || box[1] > box[3]) {
            fprintf(stderr, "png_probe: %d, %d to %d, %d lies outside %d x %d\n", box[0], box[1], box[2], box[3],
                width, height);
            return 1;
        }
        uint32_t colour = pixels[static_cast<size_t>(box[1]) * width + box[0]];
        for (int y = box[1]; y <= box[3]; ++y)
            for (int x = box[0]; x <= box[2]; ++x) {
                const uint32_t c = pixels[static_cast<size_t>(y) * width + x];
                if (brightness(c) > brightness(colour))
                    colour = c;
            }
        printf("%d %d %u %u %u\n", width, height, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
    } while (arg < argc);
    return 0;
}
