#include "math3d/Vector.h"

#include <cmath>

C3DVector C3DVector::Normalize() const
{
    float squared = SquaredLength();
    if (squared == 0.0f)
        return C3DVector();
    return *this * (1.0f / std::sqrt(squared));
}
