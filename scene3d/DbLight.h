// A scene file's light (CDbLight) as a render light (render/Object.h).
#pragma once

#include "math3d/DbRecords.h"
#include "render/Object.h"

// Overwrites the target's name, flags, colours, cone, exponent and placement
// from the record; values 1 to 3 only where the record's are usable (value 1
// above 0, values 2 and 3 at 0 or above), the others and the spare value stay
// as the target had them (a scene converts its lights over one template).
void ConvertDbLight(const CDbLight& source, C3DLight& target);
