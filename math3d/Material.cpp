#include "math3d/Material.h"

#include "math3d/DbRecords.h"

C3DVector4 UnpackARGB(uint32_t argb)
{
    const float k = 0.003921569f;
    return C3DVector4(static_cast<float>((argb >> 16) & 0xFF) * k, static_cast<float>((argb >> 8) & 0xFF) * k,
        static_cast<float>(argb & 0xFF) * k, static_cast<float>(argb >> 24) * k);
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
