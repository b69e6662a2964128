// A software rasteriser that records what the 3D software path asks of it: every
// setter call (name, packed value or state word, floats, pointer) and every
// polygon drawn (its raster records, the cached state word, and whether it came
// through DrawTriangle or the triangle slot). The setters still reach the real
// rasteriser; the triangle slot is the recorder's from every SetState on (Arm()
// sets it without one), and DrawTriangle records instead of drawing.
#pragma once

#include "raster/RasterSetup.h"
#include "raster/SoftRasterizer.h"

#include <string>
#include <vector>

namespace kit {

class RecordingRasterizer : public CSoftRasterizer {
public:
    struct Call {
        std::string name;
        uint32_t value = 0; // the packed colour, key index or state word
        float f[4] = { 0.0f, 0.0f, 0.0f, 0.0f }; // SetLight's values
        const void* pointer = nullptr; // SetTexture's and SetPalette's buffer
    };
    struct Polygon {
        std::vector<CRasterVertex> records;
        uint32_t state = 0; // g_nRasterCachedState when drawn
        bool viaDrawTriangle = false;
    };

    RecordingRasterizer()
    {
        s_current = this;
        Arm();
    }
    ~RecordingRasterizer() override
    {
        if (s_current == this)
            s_current = nullptr;
    }

    void SetColor(CColor colour) override
    {
        Add("SetColor", colour.Value());
        CSoftRasterizer::SetColor(colour);
    }
    void SetColorKey(CColor colour) override
    {
        Add("SetColorKey", colour.Value());
        CSoftRasterizer::SetColorKey(colour);
    }
    void SetColorKeyIndex(uint32_t index) override
    {
        Add("SetColorKeyIndex", index);
        CSoftRasterizer::SetColorKeyIndex(index);
    }
    void SetLight(float r, float g, float b, float a) override
    {
        Call call { "SetLight", 0, { r, g, b, a }, nullptr };
        calls.push_back(call);
        CSoftRasterizer::SetLight(r, g, b, a);
    }
    void SetTexture(CPixelBuffer* texture) override
    {
        Add("SetTexture", 0, texture);
        CSoftRasterizer::SetTexture(texture);
    }
    void SetPalette(CPixelBuffer* palette) override
    {
        Add("SetPalette", 0, palette);
        CSoftRasterizer::SetPalette(palette);
    }
    void SetState(uint32_t state) override
    {
        Add("SetState", state);
        CSoftRasterizer::SetState(state);
        Arm();
    }
    void DrawTriangle() override { Take(true); }

    // The triangle slot records into this rasteriser.
    void Arm() { g_pfnRasterTriangle = &RecordSlot; }
    // The names of the calls, in order.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const Call& call : calls)
            names.push_back(call.name);
        return names;
    }

    std::vector<Call> calls;
    std::vector<Polygon> polygons;

private:
    void Add(const char* name, uint32_t value, const void* pointer = nullptr)
    {
        Call call;
        call.name = name;
        call.value = value;
        call.pointer = pointer;
        calls.push_back(call);
    }
    void Take(bool viaDrawTriangle)
    {
        Polygon polygon;
        polygon.records.assign(g_RasterVertex, g_pRasterVertexEnd);
        polygon.state = g_nRasterCachedState;
        polygon.viaDrawTriangle = viaDrawTriangle;
        polygons.push_back(polygon);
    }
    static void RecordSlot()
    {
        if (s_current)
            s_current->Take(false);
    }

    static inline RecordingRasterizer* s_current = nullptr;
};

} // namespace kit
