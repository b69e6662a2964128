// A texture of the 3D world: a texture surface whose Direct3D texture interface
// the hardware paths set on a stage. The core's sprite scratch textures are
// textures too, so that a material can name either.
#pragma once

#include "platform/DirectDrawSurface.h"

class CTexture : public CDirectDrawSurface {
public:
    using CDirectDrawSurface::CDirectDrawSurface;
};
