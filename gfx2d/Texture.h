// A texture of the 3D world: a texture surface whose Direct3D texture interface
// the hardware paths set on a stage, with the name of its image and a memory
// image (which the engine leaves empty: loading converts through a surface of
// its own). The core's sprite scratch textures are textures too, so that a
// material can name either.
#pragma once

#include "pixel/PixelBuffer.h"
#include "platform/DirectDrawSurface.h"

#include <string>

class CTexture : public CDirectDrawSurface {
public:
    CTexture() = default;
    // The same name, no surface and no memory image: a surface is never shared
    // or duplicated (the 3D world loads the image into the record it keeps).
    CTexture(const CTexture& other)
        : CDirectDrawSurface()
        , name(other.name)
    {
    }
    CTexture& operator=(const CTexture&) = delete;

    std::string name;
    CMemorySurface memoryImage;
};
