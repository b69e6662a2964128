#include "math3d/Eigen.h"

#include <cmath>

namespace {

// x' = x - s (y + x tau), y' = y + s (x - y tau), both from the old values.
inline void Rotate(float& x, float& y, float s, float tau)
{
    const float g = x;
    const float h = y;
    x = g - s * (h + g * tau);
    y = h + s * (g - h * tau);
}

} // namespace

C3DEigenSystem SymmetricEigen(const float m[9])
{
    float a[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            a[r][c] = m[r * 3 + c];
    // v[j][k]: component j of eigenvector k.
    float v[3][3] = { { 1.0f, 0.0f, 0.0f }, { 0.0f, 1.0f, 0.0f }, { 0.0f, 0.0f, 1.0f } };
    float b[3], d[3], z[3];
    for (int i = 0; i < 3; ++i) {
        b[i] = d[i] = a[i][i];
        z[i] = 0.0f;
    }

    static const int kPairs[3][2] = { { 0, 1 }, { 0, 2 }, { 1, 2 } };
    for (int sweep = 1; sweep <= 50; ++sweep) {
        const float sm = std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]);
        if (sm == 0.0f)
            break;
        const float tresh = sweep < 4 ? sm * 0.022222223f : 0.0f;
        for (const auto& pair : kPairs) {
            const int p = pair[0];
            const int q = pair[1];
            const float g = 100.0f * std::fabs(a[p][q]);
            if (sweep > 4 && std::fabs(d[p]) + g == std::fabs(d[p])
                && std::fabs(d[q]) + g == std::fabs(d[q])) {
                a[p][q] = 0.0f;
                continue;
            }
            if (!(std::fabs(a[p][q]) > tresh))
                continue;
            float h = d[q] - d[p];
            float t;
            if (std::fabs(h) + g == std::fabs(h)) {
                t = a[p][q] / h;
            } else {
                const float theta = 0.5f * h / a[p][q];
                t = 1.0f / (std::fabs(theta) + std::sqrt(1.0f + theta * theta));
                if (theta < 0.0f)
                    t = -t;
            }
            const float c = 1.0f / std::sqrt(1.0f + t * t);
            const float s = t * c;
            const float tau = s / (1.0f + c);
            h = t * a[p][q];
            z[p] -= h;
            z[q] += h;
            d[p] -= h;
            d[q] += h;
            a[p][q] = 0.0f;
            for (int j = 0; j < p; ++j)
                Rotate(a[j][p], a[j][q], s, tau);
            for (int j = p + 1; j < q; ++j)
                Rotate(a[p][j], a[j][q], s, tau);
            for (int j = q + 1; j < 3; ++j)
                Rotate(a[p][j], a[q][j], s, tau);
            for (int j = 0; j < 3; ++j)
                Rotate(v[j][p], v[j][q], s, tau);
        }
        for (int i = 0; i < 3; ++i) {
            b[i] += z[i];
            d[i] = b[i];
            z[i] = 0.0f;
        }
    }

    C3DEigenSystem result;
    result.eigenvalues.assign(d, d + 3);
    for (int k = 0; k < 3; ++k)
        result.eigenvectors.emplace_back(v[0][k], v[1][k], v[2][k]);
    return result;
}
