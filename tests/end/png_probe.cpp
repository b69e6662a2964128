// Reads a PNG file back for the end-to-end checks. Prints, a line each, the
// colour of its centre pixel, or of each point given ("<x> <y>"), or the
// brightest pixel of each box given ("<x0>,<y0>,<x1>,<y1>", corners included):
// "<width> <height> <red> <green> <blue>".
// With "face <x> <y> <colours>" it prints the drawn extent of the face that holds
// the point instead: "<x0> <y0> <x1> <y1>" (both corners included), found along
// the point's row and column as far as no pixel is within 12 in each channel of
// one of the colours around it ("<red> <green> <blue>", several parted by "/").
#include "os/png_capture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The colours of "r g b/r g b...", or none when one is not three numbers.
std::vector<uint32_t> ReadColours(const char* text)
{
    std::vector<uint32_t> colours;
    std::istringstream all(text);
    std::string one;
    while (std::getline(all, one, '/')) {
        unsigned r, g, b;
        char rest;
        if (sscanf(one.c_str(), "%u %u %u %c", &r, &g, &b, &rest) != 3 || r > 255 || g > 255 || b > 255)
            return {};
        colours.push_back(r << 16 | g << 8 | b);
    }
    return colours;
}

bool Near(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift <= 16; shift += 8) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > 12 || d < -12)
            return false;
    }
    return true;
}

// The face's extent through (x, y): see the header.
int Face(const std::vector<uint32_t>& pixels, int width, int height, int x, int y, const char* around)
{
    const std::vector<uint32_t> colours = ReadColours(around);
    if (colours.empty()) {
        fprintf(stderr, "png_probe: \"%s\" is not a list of colours r g b/r g b\n", around);
        return 2;
    }
    auto face = [&](int px, int py) {
        if (px < 0 || py < 0 || px >= width || py >= height)
            return false;
        const uint32_t c = pixels[static_cast<size_t>(py) * width + px] & 0xFFFFFF;
        for (uint32_t colour : colours)
            if (Near(c, colour))
                return false;
        return true;
    };
    if (!face(x, y)) {
        fprintf(stderr, "png_probe: no face at %d, %d\n", x, y);
        return 1;
    }
    int x0 = x, x1 = x, y0 = y, y1 = y;
    while (face(x0 - 1, y))
        --x0;
    while (face(x1 + 1, y))
        ++x1;
    while (face(x, y0 - 1))
        --y0;
    while (face(x, y1 + 1))
        ++y1;
    printf("%d %d %d %d\n", x0, y0, x1, y1);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: png_probe <file.png> [<x> <y> | <x0>,<y0>,<x1>,<y1>]... | face <x> <y> <colours>\n");
        return 2;
    }
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    if (!OsReadPng(argv[1], pixels, &width, &height) || pixels.empty()) {
        fprintf(stderr, "png_probe: cannot read %s\n", argv[1]);
        return 1;
    }
    if (argc == 6 && strcmp(argv[2], "face") == 0)
        return Face(pixels, width, height, atoi(argv[3]), atoi(argv[4]), argv[5]);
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
