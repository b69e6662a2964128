#include "math3d/Material.h"

#include "math3d/DbRecords.h"

C3DVector4 UnpackARGB(uint32_t argb)
{
    const float k = 0.003921569f;
    return C3DVector4(static_cast<float>((argb >> 16) & 0xFF) * k, static_cast<float>((argb >> 8) & 0xFF) * k,
        static_cast<float>(argb & 0xFF) * k, static_cast<float>(argb >> 24) * k);
}

namespace {

uint32_t PackChannel(float value)
{
    const double scaled = double(value * 255.0f);
    // The processor's conversion: toward zero, 0x80000000 for NaN and out of range.
    const int32_t whole = (scaled > -2147483649.0 && scaled < 2147483648.0) ? int32_t(scaled) : INT32_MIN;
    const uint32_t bits = uint32_t(whole);
    return bits > 255 ? 255u : bits;
}

} // namespace

uint32_t PackARGB(float r, float g, float b, float a)
{
    return PackChannel(a) << 24 | PackChannel(r) << 16 | PackChannel(g) << 8 | PackChannel(b);
}

void FillMaterialFromDb(C3DMaterial& material, const CDbMaterial& record)
{
    float opaque = 1.0f - record.transparency;
    material.name = record.texts[0];
    material.color1 = UnpackARGB(record.colours[1]);
    material.color1.w = opaque;
    material.color2 = UnpackARGB(record.colours[3]);
    material.color3 = UnpackARGB(record.colours[0]);
    material.color4 = UnpackARGB(record.colours[2]);
    material.value1 = record.firstValue;
    material.value2 = record.lastValue;
    material.flags = record.flags & 0x8FFFFFFFu;
    // A transparency outside 0..1 (or not a number) in a file keeps the level in range.
    float level = opaque * 127.5f;
    if (!(level >= 0.0f))
        level = 0.0f;
    if (level > 127.0f)
        level = 127.0f;
    material.opacity = static_cast<int32_t>(level);
    material.reserved = 0;
}
