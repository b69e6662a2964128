// The sample's pictures: flat colours with block letters, and the movies' frames
// coded from such pictures. Shared by the sample's data makers.
#pragma once

#include "kit/mpeg4_writer.h"
#include "kit/zar_writer.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The width of a face of the manor's panoramas, in pixels: the size the cube's
// face camera is built for in both renderers. Sprites on these faces are placed
// in face pixels.
constexpr int kPanoramaFace = 768;

struct Rgb {
    uint8_t r, g, b;
};

// Letters of 5 x 7 cells, one row of five a string ('#' set).
inline const std::map<char, std::array<const char*, 7>>& Glyphs()
{
    static const std::map<char, std::array<const char*, 7>> glyphs = {
        { 'A', { " ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #" } },
        { 'B', { "#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### " } },
        { 'C', { " ####", "#    ", "#    ", "#    ", "#    ", "#    ", " ####" } },
        { 'D', { "#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### " } },
        { 'E', { "#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####" } },
        { 'F', { "#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    " } },
        { 'G', { " ####", "#    ", "#    ", "#  ##", "#   #", "#   #", " ####" } },
        { 'H', { "#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #" } },
        { 'I', { "#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "#####" } },
        { 'J', { "    #", "    #", "    #", "    #", "    #", "#   #", " ### " } },
        { 'K', { "#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #" } },
        { 'L', { "#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####" } },
        { 'M', { "#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #" } },
        { 'N', { "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #" } },
        { 'O', { " ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### " } },
        { 'P', { "#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    " } },
        { 'R', { "#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #" } },
        { 'S', { " ####", "#    ", "#    ", " ### ", "    #", "    #", "#### " } },
        { 'T', { "#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  " } },
        { 'U', { "#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### " } },
        { 'V', { "#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  " } },
        { 'W', { "#   #", "#   #", "#   #", "# # #", "# # #", "## ##", "#   #" } },
        { 'Y', { "#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  " } },
        { 'Z', { "#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####" } },
        { '0', { " ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### " } },
        { '1', { "  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### " } },
        { '2', { " ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####" } },
        { '3', { "#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### " } },
        { '4', { "   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # " } },
        { '5', { "#####", "#    ", "#### ", "    #", "    #", "#   #", " ### " } },
        { '6', { "  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### " } },
        { '7', { "#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   " } },
        { '8', { " ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### " } },
        { '9', { " ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  " } },
    };
    return glyphs;
}

// An RGB picture of one colour.
struct Picture {
    uint32_t width, height;
    std::vector<uint8_t> rgb;
    Picture(uint32_t w, uint32_t h, Rgb fill)
        : width(w)
        , height(h)
        , rgb(size_t(w) * h * 3)
    {
        Fill(0, 0, w, h, fill);
    }
    void Fill(uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, Rgb colour)
    {
        for (uint32_t y = y0; y < y0 + h && y < height; ++y)
            for (uint32_t x = x0; x < x0 + w && x < width; ++x) {
                uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
                p[0] = colour.r, p[1] = colour.g, p[2] = colour.b;
            }
    }
    // Block letters of `cell` pixels a dot, centred on x, top at y.
    void Text(const std::string& text, uint32_t centreX, uint32_t y, uint32_t cell, Rgb colour)
    {
        uint32_t advance = 6 * cell;
        uint32_t x = centreX - uint32_t(text.size()) * advance / 2;
        for (char c : text) {
            auto glyph = Glyphs().find(c);
            if (glyph != Glyphs().end())
                for (uint32_t row = 0; row < 7; ++row)
                    for (uint32_t col = 0; col < 5; ++col)
                        if (glyph->second[row][col] == '#')
                            Fill(x + col * cell, y + row * cell, cell, cell, colour);
            x += advance;
        }
    }
};

// The movie's frames from pictures of its size (red, green, blue a pixel), MPEG-4 coded.
inline void AddMpeg4Frames(kit::ZarMovie& movie, const std::vector<std::vector<uint8_t>>& pictures)
{
    const size_t pixels = size_t(movie.width) * movie.height;
    std::vector<std::vector<uint8_t>> bgrx;
    for (const std::vector<uint8_t>& rgb : pictures) {
        // The encoder takes blue, green, red and an unused byte a pixel.
        std::vector<uint8_t> frame(pixels * 4);
        for (size_t i = 0; i < pixels; ++i) {
            frame[i * 4] = rgb[i * 3 + 2];
            frame[i * 4 + 1] = rgb[i * 3 + 1];
            frame[i * 4 + 2] = rgb[i * 3];
        }
        bgrx.push_back(std::move(frame));
    }
    for (std::vector<uint8_t>& coded : kit::EncodeMpeg4(bgrx, int(movie.width), int(movie.height)))
        movie.frames.push_back({ { { "XV", 0, std::move(coded), {}, {} } }, 0, {} });
}
