// Frames as PNG files: presented images written for inspection (headless runs,
// end-to-end checks) and read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes 32-bit x8r8g8b8 pixels (pitch in pixels) as an 8-bit RGB PNG file.
// False when the file cannot be written.
bool OsWritePng(const std::string& path, const uint32_t* pixels, int width, int height, int pitch);
// Reads a PNG file into x8r8g8b8 pixels (any bit depth and colour type is
// converted; alpha is dropped). False when the file is missing or not a PNG.
bool OsReadPng(const std::string& path, std::vector<uint32_t>& pixels, int* width, int* height);
