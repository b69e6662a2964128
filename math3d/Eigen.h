// Eigenvalues and eigenvectors of a symmetric 3 x 3 matrix (cyclic Jacobi
// rotations), used to find the principal axes of point sets.
#pragma once

#include "math3d/Vector.h"

#include <vector>

// Eigenvalue k belongs to eigenvector k. The values are not sorted; the
// vectors are orthonormal as far as the rotations keep them.
struct C3DEigenSystem {
    std::vector<float> eigenvalues; // three values
    std::vector<C3DVector> eigenvectors; // three vectors
};

// m holds the nine values row by row; only the diagonal and the upper triangle
// are read (a matrix that is not symmetric counts as its upper triangle).
// Stops after 50 sweeps with the values reached so far.
C3DEigenSystem SymmetricEigen(const float m[9]);
