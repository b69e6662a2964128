/*
 * Turns a light record into a render light by remapping its flag bits, unpacking its colours and
 * placing its frame relative to the world frame.
 */
#include "scene3d/DbLight.h"

#include "math3d/Material.h"

#include <cmath>

namespace {

// The record's flag bits and the render flags each gives; bits 0-4 stay as they are.
struct FlagRule {
    uint32_t source, render;
};
constexpr FlagRule kFlagRules[] = {
    { 0x40, 0x100 },
    { 0x100, 0x1000 },
    { 0x200, 0x3000 },
    { 0x400, 0x5000 },
    { 0x10000000, 0x20000000 },
};

} // namespace

void ConvertDbLight(const CDbLight& source, C3DLight& target)
{
    target.name = source.name;
    target.flags = source.flags & 0x1F;
    // The tests look at the source bits, so a render bit just set cannot trigger another rule:
    // 0x143 keeps 0x03, then gains 0x100 and 0x1000, giving 0x1103.
    for (const FlagRule& rule : kFlagRules)
        if (source.flags & rule.source)
            target.flags |= rule.render;
    target.colour1 = UnpackARGB(source.colourA);
    // Of the three colours, only this one is scaled by the intensity.
    target.colour2 = UnpackARGB(source.colourD) * source.intensity;
    target.colour3 = UnpackARGB(source.colourS);
    if (source.value1 > 0.0f)
        target.value1 = source.value1;
    if (source.value2 >= 0.0f)
        target.value2 = source.value2;
    if (source.value3 >= 0.0f)
        target.value3 = source.value3;
    target.coneAngle = source.coneAngle;
    // The angle is taken in radians, as std::cos expects.
    target.coneCosine = std::cos(source.coneAngle);
    target.exponent = 4.0f;
    target.frame.SetOrientation(g_pWorldFrame, source.orientation);
    target.frame.SetPosition(g_pWorldFrame, source.position);
}
