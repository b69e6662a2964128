// 3 x 3 rotation matrices, stored row by row, acting on column vectors:
// M v = (m00 x + m01 y + m02 z, m10 x + m11 y + m12 z, m20 x + m21 y + m22 z).
#pragma once

#include "math3d/Vector.h"

struct CQuaternion;

struct C3DMatrix {
    float m[3][3]; // m[row][column]

    C3DMatrix();
    C3DMatrix(
        float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22);

    // The three vectors become the columns.
    C3DMatrix& SetColumns(const C3DVector& c0, const C3DVector& c1, const C3DVector& c2);
    // Rotation by the full angle about the axis (normalised; a zero axis gives the identity).
    C3DMatrix& SetAxisAngle(const C3DVector& axis, float angle);
    // Rz(az) Ry(ay) Rx(ax).
    C3DMatrix& SetEulerAngles(float ax, float ay, float az);
    // The matrix with M v = q v q^-1.
    C3DMatrix& SetQuaternion(const CQuaternion& q);
    // Local +z along direction, +x along direction x up, +y along z x x.
    C3DMatrix& SetLookAt(const C3DVector& direction, const C3DVector& up);

    C3DVector operator*(const C3DVector& v) const;
    // M^T v: the inverse rotation of a rotation matrix.
    C3DVector TransposeMultiply(const C3DVector& v) const;
    // M^T b.
    C3DMatrix TransposeMultiply(const C3DMatrix& b) const;
};
