// Compares two PNG files of the same size over a box for the end-to-end checks:
// the mean and the largest difference of a channel (red, green, blue) between
// the pictures' cells, and how many cells differ in some channel by more than
// a threshold. A cell is a pixel, or with a block size n the average of a
// square of n x n pixels (the box cut into whole squares from its corner), so
// that an edge drawn a pixel aside weighs as much as it shows. Prints
// "<mean> <largest> <cells beyond> <cells>", the mean with two decimals.
// png_compare <a.png> <b.png> <x0>,<y0>,<x1>,<y1> <threshold> [<block size>]
//
// With --folders, compares every PNG file of two folders with the one of the same
// name in the other, in one process: files with the same bytes are the same
// picture; the others are read and compared whole. Prints a line for each name
// that is not the same picture in both, "<name>: <figures>" as above with the
// threshold 0, or "<name>: only in <folder>", and exits 1 when there is one.
// png_compare --folders <a> <b>
#include "os/png_capture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

struct Picture {
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
};

bool Read(const std::string& path, Picture& picture)
{
    if (!OsReadPng(path, picture.pixels, &picture.width, &picture.height) || picture.pixels.empty()) {
        fprintf(stderr, "png_compare: cannot read %s\n", path.c_str());
        return false;
    }
    return true;
}

// The figures of two pictures of one size over <box>, as "<mean> <largest> <cells
// beyond> <cells>".
std::string Figures(const Picture (&pictures)[2], const int (&box)[4], int threshold, int block)
{
    double sum = 0.0;
    int largest = 0;
    long beyond = 0;
    long cells = 0;
    const int width = pictures[0].width;
    for (int y0 = box[1]; y0 + block - 1 <= box[3]; y0 += block)
        for (int x0 = box[0]; x0 + block - 1 <= box[2]; x0 += block) {
            int cellLargest = 0;
            for (int shift : { 16, 8, 0 }) {
                int totals[2] = {};
                for (int y = y0; y < y0 + block; ++y)
                    for (int x = x0; x < x0 + block; ++x)
                        for (int i = 0; i < 2; ++i)
                            totals[i] += int((pictures[i].pixels[static_cast<size_t>(y) * width + x] >> shift) & 0xFF);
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
    char line[96];
    snprintf(line, sizeof line, "%.2f %d %ld %ld", sum / (3.0 * double(cells)), largest, beyond, cells);
    return line;
}

bool SameSize(const Picture (&pictures)[2])
{
    if (pictures[0].width == pictures[1].width && pictures[0].height == pictures[1].height)
        return true;
    fprintf(stderr, "png_compare: %d x %d against %d x %d\n", pictures[0].width, pictures[0].height, pictures[1].width,
            pictures[1].height);
    return false;
}

std::string Bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> PngNames(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".png")
            names.insert(entry.path().filename().string());
    return names;
}

int CompareFolders(const std::filesystem::path (&folders)[2])
{
    const std::set<std::string> names[2] = { PngNames(folders[0]), PngNames(folders[1]) };
    std::set<std::string> all = names[0];
    all.insert(names[1].begin(), names[1].end());
    int differing = 0;
    for (const std::string& name : all) {
        std::string figures;
        if (!names[0].count(name) || !names[1].count(name)) {
            figures = "only in " + folders[names[0].count(name) ? 0 : 1].string();
        } else if (Bytes(folders[0] / name) != Bytes(folders[1] / name)) {
            Picture pictures[2];
            if (!Read((folders[0] / name).string(), pictures[0]) || !Read((folders[1] / name).string(), pictures[1])) {
                figures = "unreadable";
            } else if (!SameSize(pictures)) {
                figures = "of another size";
            } else {
                const int box[4] = { 0, 0, pictures[0].width - 1, pictures[0].height - 1 };
                figures = Figures(pictures, box, 0, 1);
                // Other bytes, the same pixels.
                if (figures.compare(0, 9, "0.00 0 0 ") == 0)
                    figures.clear();
            }
        }
        if (!figures.empty()) {
            printf("%s: %s\n", name.c_str(), figures.c_str());
            ++differing;
        }
    }
    return differing == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--folders")
        return CompareFolders({ argv[2], argv[3] });
    if (argc != 5 && argc != 6) {
        fprintf(stderr, "usage: png_compare <a.png> <b.png> <x0>,<y0>,<x1>,<y1> <threshold> [<block size>]\n"
                        "       png_compare --folders <a> <b>\n");
        return 2;
    }
    Picture pictures[2];
    for (int i = 0; i < 2; ++i)
        if (!Read(argv[1 + i], pictures[i]))
            return 1;
    if (!SameSize(pictures))
        return 1;
    const int width = pictures[0].width;
    const int height = pictures[0].height;
    int box[4] = {};
    if (sscanf(argv[3], "%d,%d,%d,%d", &box[0], &box[1], &box[2], &box[3]) != 4 || box[0] < 0 || box[1] < 0
        || box[2] >= width || box[3] >= height || box[0] > box[2] || box[1] > box[3]) {
        fprintf(stderr, "png_compare: %s is not a box x0,y0,x1,y1 inside %d x %d\n", argv[3], width, height);
        return 2;
    }
    const int threshold = atoi(argv[4]);
    const int block = argc == 6 ? atoi(argv[5]) : 1;
    if (block < 1 || block > box[2] - box[0] + 1 || block > box[3] - box[1] + 1) {
        fprintf(stderr, "png_compare: a block of %s does not fit in the box\n", argv[5]);
        return 2;
    }
    printf("%s\n", Figures(pictures, box, threshold, block).c_str());
    return 0;
}
