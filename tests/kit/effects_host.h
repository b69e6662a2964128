// What the screen effects read of the engine core, through the sprite
// library's host record: the screen's size and format, the hardware flag, the
// back buffer (a system-memory surface of the screen's size), the quad batch
// and the script notifications they post. Used with a kit::RecordingDevice alive.
#pragma once

#include "gfx2d/QuadBatch.h"
#include "gfx2d/SprLib.h"
#include "platform/DirectDrawSurface.h"

#include <cstring>
#include <string>
#include <vector>

namespace kit {

class EffectsHost {
public:
    struct Notification {
        int32_t script;
        std::string sender, action;
        uint32_t value1, value2;
    };

    EffectsHost(uint32_t w, uint32_t h, uint32_t formatId)
        : width(w)
        , height(h)
        , format(PixelFormatFromId(formatId))
    {
        s_self = this;
        SSprLibHost host;
        host.screenFormat = [] { return s_self->format; };
        host.hardware = [] { return s_self->hardware; };
        host.screenSize = [](uint32_t* w, uint32_t* h) {
            *w = s_self->width;
            *h = s_self->height;
        };
        host.backBuffer = [] { return &s_self->back; };
        host.quadBatch = [] { return &s_self->batch; };
        host.postActionNotify = [](int32_t script, const char* sender, const char* action, uint32_t v1, uint32_t v2) {
            s_self->posted.push_back({ script, sender, action, v1, v2 });
        };
        SetSprLibHost(host);
        back.Initialize(width, height, format, DDS_SYSTEMMEMORY);
    }
    ~EffectsHost()
    {
        back.Release();
        SetSprLibHost(SSprLibHost {});
        s_self = nullptr;
    }
    EffectsHost(const EffectsHost&) = delete;
    EffectsHost& operator=(const EffectsHost&) = delete;

    uint32_t Bytes() const { return format.bpp / 8; }
    // Every pixel of the back buffer, row by row without padding.
    std::vector<uint32_t> Pixels()
    {
        CPixelBufferLock lock(&back, PB_LOCK_READ);
        std::vector<uint32_t> p(size_t(width) * height);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                memcpy(&p[y * width + x], back.PixelAt(x, y), Bytes());
        return p;
    }
    void SetPixels(const std::vector<uint32_t>& p)
    {
        CPixelBufferLock lock(&back, PB_LOCK_WRITE);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                memcpy(back.PixelAt(x, y), &p[y * width + x], Bytes());
    }
    void Fill(uint32_t value) { SetPixels(std::vector<uint32_t>(size_t(width) * height, value)); }

    uint32_t width, height;
    CPixelFormat format;
    bool hardware = false;
    CDirectDrawSurface back;
    CQuadBatch batch;
    std::vector<Notification> posted;

private:
    inline static EffectsHost* s_self = nullptr;
};

} // namespace kit
