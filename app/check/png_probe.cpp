// Reads a PNG file back for the end-to-end checks. Prints its size, then the
// colour of each point asked ("x,y"), or the brightest pixel of each box asked
// ("x0,y0,x1,y1", corners included), or, with nothing asked, of its centre:
// "<width> <height> <red> <green> <blue> [<red> <green> <blue>]...".
#include "os/png_capture.h"

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: png_probe <file.png> [x,y | x0,y0,x1,y1]...\n");
        return 2;
    }
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    if (!OsReadPng(argv[1], pixels, &width, &height) || pixels.empty()) {
        fprintf(stderr, "png_probe: cannot read %s\n", argv[1]);
        return 1;
    }
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; };
    auto brightness = [](uint32_t c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF); };
    printf("%d %d", width, height);
    std::vector<std::string> asked(argv + 2, argv + argc);
    if (asked.empty())
        asked.push_back(std::to_string(width / 2) + "," + std::to_string(height / 2));
    for (const std::string& what : asked) {
        int v[4];
        int n = sscanf(what.c_str(), "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]);
        if (n == 2)
            v[2] = v[0], v[3] = v[1];
        else if (n != 4) {
            fprintf(stderr, "\npng_probe: \"%s\" is neither x,y nor x0,y0,x1,y1\n", what.c_str());
            return 2;
        }
        if (v[0] < 0 || v[1] < 0 || v[2] >= width || v[3] >= height || v[0] > v[2] || v[1] > v[3]) {
            fprintf(stderr, "\npng_probe: \"%s\" lies outside the %d x %d picture\n", what.c_str(), width, height);
            return 2;
        }
        uint32_t best = at(v[0], v[1]);
        for (int y = v[1]; y <= v[3]; ++y)
            for (int x = v[0]; x <= v[2]; ++x)
                if (brightness(at(x, y)) > brightness(best))
                    best = at(x, y);
        printf(" %u %u %u", (best >> 16) & 0xFF, (best >> 8) & 0xFF, best & 0xFF);
    }
    printf("\n");
    return 0;
}
