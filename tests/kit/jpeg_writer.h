// JPEG test images made with libjpeg-turbo: three-channel and grey files, the
// four-channel colour-plus-alpha streams of sprite frames, and a direct decode
// used as the reference.
#pragma once

#include <cstdint>
#include <vector>

// A smooth test picture of red, green, blue bytes, different for each seed.
std::vector<uint8_t> KitPicture(uint32_t width, uint32_t height, uint32_t seed);

// Encodes red, green, blue pixels (components 3) or grey bytes (components 1).
std::vector<uint8_t> KitEncodeJpeg(
    const uint8_t* pixels, uint32_t width, uint32_t height, int components, int quality = 90);
// Encodes red, green, blue, alpha pixels as four components without
// subsampling: Y, Cb, Cr from the colour and the alpha as it is.
std::vector<uint8_t> KitEncodeJpegYccA(
    const uint8_t* rgba, uint32_t width, uint32_t height, int quality = 95);
// Encodes Y, Cb, Cr samples (components 3) or Y, Cb, Cr, alpha samples
// (components 4) as they are, without subsampling, with the colour image's
// quantisation tables (luminance for Y, chrominance for Cb and Cr): the first
// three components of both forms code alike.
std::vector<uint8_t> KitEncodeJpegPlanes(
    const uint8_t* samples, uint32_t width, uint32_t height, int components, int quality = 75);

// Decodes with libjpeg-turbo alone into packed blue, green, red rows; false when it fails.
bool KitDecodeJpegBgr(
    const std::vector<uint8_t>& jpeg, std::vector<uint8_t>* bgr, uint32_t* width, uint32_t* height);
