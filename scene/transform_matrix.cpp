#include "scene/transform_matrix.h"

#include "com/hr.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A coordinate whose w is 0: the largest value of its type with its sign; 0 (and NaN) stay.
inline double Saturate(double v) noexcept { return v > 0 ? DBL_MAX : (v < 0 ? -DBL_MAX : v); }
inline float Saturate(float v) noexcept { return v > 0 ? FLT_MAX : (v < 0 ? -FLT_MAX : v); }
inline long SaturateToLong(double v) noexcept {
    return v > 0 ? LONG_MAX : (v < 0 ? LONG_MIN : TruncateToLong(v));
}

// The kernels for one point, one instance per flag combination so that the loops (below) carry
// no flag tests.
// F is double, or float for single precision throughout: the matrix rounded to floats and
// every operation in floats.
template <bool Rotated, bool Projected, class F>
inline void MapPoint3(const F* m, const F* in, F* p) noexcept {
    const F x = in[0], y = in[1], z = in[2];
    F X, Y, Z;
    if constexpr (Rotated) {
        X = m[0] * x + m[1] * y + m[2] * z + m[3];
        Y = m[4] * x + m[5] * y + m[6] * z + m[7];
        Z = m[8] * x + m[9] * y + m[10] * z + m[11];
    } else {
        X = m[0] * x + m[3];
        Y = m[5] * y + m[7];
        Z = m[10] * z + m[11];
    }
    if constexpr (Projected) {
        const F w = m[12] * x + m[13] * y + m[14] * z + m[15];
        if (w != 0) {
            X /= w;
            Y /= w;
            Z /= w;
        } else {
            X = Saturate(X);
            Y = Saturate(Y);
            Z = Saturate(Z);
        }
    }
    p[0] = X;
    p[1] = Y;
    p[2] = Z;
}

// 2D forms: z is 0 and z' is never computed. In is double or long; Store converts back.
template <bool Rotated, bool Projected, class T>
void Map2D(const double* m, T* p, size_t n) noexcept {
    for (size_t i = 0; i < n; ++i, p += 2) {
        const double x = static_cast<double>(p[0]), y = static_cast<double>(p[1]);
        double X, Y;
        if constexpr (Rotated) {
            X = m[0] * x + m[1] * y + m[3];
            Y = m[4] * x + m[5] * y + m[7];
        } else {
            X = m[0] * x + m[3];
            Y = m[5] * y + m[7];
        }
        bool saturate = false;
        if constexpr (Projected) {
            const double w = m[12] * x + m[13] * y + m[15];
            if (w != 0) {
                X /= w;
                Y /= w;
            } else {
                saturate = true;
            }
        }
        if constexpr (sizeof(T) == sizeof(double)) {
            p[0] = saturate ? Saturate(X) : X;
            p[1] = saturate ? Saturate(Y) : Y;
        } else {
            p[0] = saturate ? SaturateToLong(X) : TruncateToLong(X);
            p[1] = saturate ? SaturateToLong(Y) : TruncateToLong(Y);
        }
    }
}

// The linear part in floats, widened to double for the given translation t, rounded back.
template <bool Rotated, bool Projected>
inline void MapPoint3FGiven(const float* m, const double* t, const float* in, float* p) noexcept {
    const float x = in[0], y = in[1], z = in[2];
    float X, Y, Z;
    if constexpr (Rotated) {
        X = static_cast<float>(static_cast<double>(m[0] * x + m[1] * y + m[2] * z) + t[0]);
        Y = static_cast<float>(static_cast<double>(m[4] * x + m[5] * y + m[6] * z) + t[1]);
        Z = static_cast<float>(static_cast<double>(m[8] * x + m[9] * y + m[10] * z) + t[2]);
    } else {
        X = static_cast<float>(static_cast<double>(m[0] * x) + t[0]);
        Y = static_cast<float>(static_cast<double>(m[5] * y) + t[1]);
        Z = static_cast<float>(static_cast<double>(m[10] * z) + t[2]);
    }
    if constexpr (Projected) {
        const float w = m[12] * x + m[13] * y + m[14] * z + m[15];
        if (w != 0) {
            X /= w;
            Y /= w;
            Z /= w;
        } else {
            X = Saturate(X);
            Y = Saturate(Y);
            Z = Saturate(Z);
        }
    }
    p[0] = X;
    p[1] = Y;
    p[2] = Z;
}

// The loops: in place, and from one array into another that does not overlap it (so that both
// can be vectorised).
template <bool Rotated, bool Projected, class F>
void Map3(const F* m, F* p, size_t n) noexcept {
    for (size_t i = 0; i < n; ++i, p += 3) MapPoint3<Rotated, Projected>(m, p, p);
}
template <bool Rotated, bool Projected, class F>
void Map3From(const F* m, const F* __restrict in, F* __restrict out, size_t n) noexcept {
    for (size_t i = 0; i < n; ++i) MapPoint3<Rotated, Projected>(m, in + 3 * i, out + 3 * i);
}
template <bool Rotated, bool Projected>
void Map3FGiven(const float* m, const double* t, float* p, size_t n) noexcept {
    for (size_t i = 0; i < n; ++i, p += 3) MapPoint3FGiven<Rotated, Projected>(m, t, p, p);
}
template <bool Rotated, bool Projected>
void Map3FGivenFrom(const float* m, const double* t, const float* __restrict in, float* __restrict out,
                    size_t n) noexcept {
    for (size_t i = 0; i < n; ++i) MapPoint3FGiven<Rotated, Projected>(m, t, in + 3 * i, out + 3 * i);
}

// Calls Kernel<Rotated, Projected> for the flags.
#define DISPATCH_FLAGS(flags, kernel, ...)                                   \
    do {                                                                     \
        if ((flags).Rotated) {                                               \
            if ((flags).Projected) kernel<true, true>(__VA_ARGS__);          \
            else kernel<true, false>(__VA_ARGS__);                           \
        } else {                                                             \
            if ((flags).Projected) kernel<false, true>(__VA_ARGS__);         \
            else kernel<false, false>(__VA_ARGS__);                          \
        }                                                                    \
    } while (0)

void ToFloats(const double* m, float* f) noexcept {
    for (int i = 0; i < 16; ++i) f[i] = static_cast<float>(m[i]);
}

}  // namespace

long TruncateToLong(double value) noexcept {
    // Inside these bounds the truncated value is a long, so the cast is defined.
    if (value > -2147483649.0 && value < 2147483648.0) return static_cast<long>(value);
    return LONG_MIN;
}

MatrixFlags ClassifyMatrix(const double m[16]) noexcept {
    float f[16];
    ToFloats(m, f);
    MatrixFlags flags;
    for (int i = 0; i < 16; ++i) {
        if (f[i] != static_cast<float>(kIdentity[i])) flags.Identity = false;
    }
    flags.Rotated = f[1] != 0 || f[2] != 0 || f[4] != 0 || f[6] != 0 || f[8] != 0 || f[9] != 0;
    flags.Projected = f[12] != 0 || f[13] != 0 || f[14] != 0 || f[15] != 1;
    return flags;
}

void MultiplyMatrices(const double a[16], const double b[16], double r[16]) noexcept {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            bool any = false;
            for (int k = 0; k < 4; ++k) {
                const double factor = a[4 * i + k];
                if (factor == 0) continue;
                const double term = factor * b[4 * k + j];
                sum = any ? sum + term : term;
                any = true;
            }
            r[4 * i + j] = sum;
        }
    }
}

bool InvertMatrix(const double m[16], double out[16]) noexcept {
    const double a00 = m[0], a01 = m[1], a02 = m[2], a03 = m[3];
    const double a10 = m[4], a11 = m[5], a12 = m[6], a13 = m[7];
    const double a20 = m[8], a21 = m[9], a22 = m[10], a23 = m[11];
    const double a30 = m[12], a31 = m[13], a32 = m[14], a33 = m[15];
    // 2x2 minors of the upper two rows (s) and of the lower two rows (c).
    const double s0 = a00 * a11 - a10 * a01;
    const double s1 = a00 * a12 - a10 * a02;
    const double s2 = a00 * a13 - a10 * a03;
    const double s3 = a01 * a12 - a11 * a02;
    const double s4 = a01 * a13 - a11 * a03;
    const double s5 = a02 * a13 - a12 * a03;
    const double c5 = a22 * a33 - a32 * a23;
    const double c4 = a21 * a33 - a31 * a23;
    const double c3 = a21 * a32 - a31 * a22;
    const double c2 = a20 * a33 - a30 * a23;
    const double c1 = a20 * a32 - a30 * a22;
    const double c0 = a20 * a31 - a30 * a21;
    const double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    if (det == 0.0) return false;
    out[0] = (a11 * c5 - a12 * c4 + a13 * c3) / det;
    out[1] = (-a01 * c5 + a02 * c4 - a03 * c3) / det;
    out[2] = (a31 * s5 - a32 * s4 + a33 * s3) / det;
    out[3] = (-a21 * s5 + a22 * s4 - a23 * s3) / det;
    out[4] = (-a10 * c5 + a12 * c2 - a13 * c1) / det;
    out[5] = (a00 * c5 - a02 * c2 + a03 * c1) / det;
    out[6] = (-a30 * s5 + a32 * s2 - a33 * s1) / det;
    out[7] = (a20 * s5 - a22 * s2 + a23 * s1) / det;
    out[8] = (a10 * c4 - a11 * c2 + a13 * c0) / det;
    out[9] = (-a00 * c4 + a01 * c2 - a03 * c0) / det;
    out[10] = (a30 * s4 - a31 * s2 + a33 * s0) / det;
    out[11] = (-a20 * s4 + a21 * s2 - a23 * s0) / det;
    out[12] = (-a10 * c3 + a11 * c1 - a12 * c0) / det;
    out[13] = (a00 * c3 - a01 * c1 + a02 * c0) / det;
    out[14] = (-a30 * s3 + a31 * s1 - a32 * s0) / det;
    out[15] = (a20 * s3 - a21 * s1 + a22 * s0) / det;
    return true;
}

CTransformMatrix::CTransformMatrix() noexcept { std::memcpy(normal_, kIdentity, sizeof(normal_)); }

CTransformMatrix::CTransformMatrix(const CTransformMatrix& other) noexcept { *this = other; }

CTransformMatrix& CTransformMatrix::operator=(const CTransformMatrix& other) noexcept {
    if (this == &other) return *this;
    std::memcpy(normal_, other.normal_, sizeof(normal_));
    flags_ = other.flags_;
    if (!other.inverses_) {
        inverses_.reset();
    } else if (InverseState* mine = Inverses()) {
        *mine = *other.inverses_;
    }
    return *this;
}

CTransformMatrix::InverseState* CTransformMatrix::Inverses() noexcept {
    if (!inverses_) inverses_.reset(new (std::nothrow) InverseState);
    return inverses_.get();
}

void CTransformMatrix::Changed() noexcept {
    flags_ = ClassifyMatrix(normal_);
    if (inverses_) inverses_->valid = false;
}

void CTransformMatrix::LoadIdentity() noexcept {
    std::memcpy(normal_, kIdentity, sizeof(normal_));
    Changed();
}

void CTransformMatrix::Set(const double m[16]) noexcept {
    std::memmove(normal_, m, sizeof(normal_));
    Changed();
}

HRESULT CTransformMatrix::SetInverse(const double m[16]) noexcept {
    double normal[16];
    if (!InvertMatrix(m, normal)) return E_FAIL;
    InverseState* inv = Inverses();
    if (inv == nullptr) return E_OUTOFMEMORY;
    std::memmove(inv->inverse, m, sizeof(inv->inverse));
    std::memcpy(normal_, normal, sizeof(normal_));
    Changed();
    inv->flags = ClassifyMatrix(inv->inverse);
    inv->valid = true;
    // The inverse given need not be, to the bit, what inverting this matrix gives.
    inv->inverted_known = false;
    return S_OK;
}

HRESULT CTransformMatrix::Inverse(const double** out) noexcept {
    InverseState* inv = Inverses();
    if (inv == nullptr) return E_OUTOFMEMORY;
    // A descriptor set again to the matrix it last inverted (the children of one container
    // often share their composed matrix) keeps that inverse instead of computing it again.
    if (!inv->valid && inv->inverted_known && std::memcmp(inv->inverted, normal_, sizeof(normal_)) == 0) {
        inv->valid = true;
    }
    if (!inv->valid) {
        if (!InvertMatrix(normal_, inv->inverse)) {
            inv->inverted_known = false;
            return E_FAIL;
        }
        inv->flags = ClassifyMatrix(inv->inverse);
        inv->valid = true;
        std::memcpy(inv->inverted, normal_, sizeof(inv->inverted));
        inv->inverted_known = true;
    }
    *out = inv->inverse;
    return S_OK;
}

void CTransformMatrix::Multiply(long operation, const double g[16]) noexcept {
    double r[16];
    if (IsPre(operation)) {
        MultiplyMatrices(g, normal_, r);
    } else {
        MultiplyMatrices(normal_, g, r);
    }
    std::memcpy(normal_, r, sizeof(normal_));
    Changed();
}

void CTransformMatrix::Scale(long operation, double sx, double sy, double sz) noexcept {
    const double s[3] = {sx, sy, sz};
    if (IsPre(operation)) {
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 4; ++j) normal_[4 * i + j] *= s[i];
        }
    } else {
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 3; ++j) normal_[4 * i + j] *= s[j];
        }
    }
    Changed();
}

void CTransformMatrix::Translate(long operation, double tx, double ty, double tz) noexcept {
    if (IsPre(operation)) {
        const double t[3] = {tx, ty, tz};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 4; ++j) normal_[4 * i + j] = normal_[4 * i + j] + t[i] * normal_[12 + j];
        }
    } else {
        for (int i = 0; i < 4; ++i) {
            double* row = normal_ + 4 * i;
            row[3] = row[3] + (row[0] * tx + row[1] * ty + row[2] * tz);
        }
    }
    Changed();
}

// The single-axis forms, chosen by which components are zero (their sign and length do not
// count), with c = cos a and s = sin a:
//   X: rows (1, 0, 0), (0, c, s), (0, -s, c)
//   Y: rows (c, 0, s), (0, 1, 0), (-s, 0, c)
//   Z: rows (c, s, 0), (-s, c, 0), (0, 0, 1)
// Read in a right-handed frame, X and Z turn by -a and Y by +a. Any other axis turns by -a
// about the normalised axis u (the transpose of the right-handed rotation matrix
// cI + s[u]x + (1 - c)uu^T), which meets the X and Z forms for u = (1, 0, 0) and (0, 0, 1);
// it cannot also meet the Y form, whose sense is the other one.
void CTransformMatrix::Rotate(long operation, double degrees, double vx, double vy, double vz) noexcept {
    const double angle = degrees * TwoPi / 360.0;
    if (angle == 0.0) return;
    const double c = std::cos(angle), s = std::sin(angle);
    double g[16];
    std::memcpy(g, kIdentity, sizeof(g));
    if (vy == 0 && vz == 0) {
        g[5] = c, g[6] = s, g[9] = -s, g[10] = c;
    } else if (vx == 0 && vz == 0) {
        g[0] = c, g[2] = s, g[8] = -s, g[10] = c;
    } else if (vx == 0 && vy == 0) {
        g[0] = c, g[1] = s, g[4] = -s, g[5] = c;
    } else {
        const double length = std::hypot(std::hypot(vx, vy), vz);
        const double ux = vx / length, uy = vy / length, uz = vz / length;
        const double t = 1.0 - c;
        g[0] = c + t * ux * ux;
        g[1] = t * ux * uy + s * uz;
        g[2] = t * ux * uz - s * uy;
        g[4] = t * ux * uy - s * uz;
        g[5] = c + t * uy * uy;
        g[6] = t * uy * uz + s * ux;
        g[8] = t * ux * uz + s * uy;
        g[9] = t * uy * uz - s * ux;
        g[10] = c + t * uz * uz;
    }
    Multiply(operation, g);
}

// G = T(ex, ey, 0) × P × T(-ex, -ey, 0) with P rows (d,0,0,0), (0,d,0,0), (0,0,d,0), (0,0,-1,d):
// after the division by w = d - z a point lands where the line from the eye through it meets
// z = 0, and z becomes d·z / (d - z).
HRESULT CTransformMatrix::Project(long operation, double eye_x, double eye_y, double eye_z) noexcept {
    if (eye_z < 0) return E_INVALIDARG;
    const double d = eye_z;
    const double g[16] = {d, 0, -eye_x, 0, 0, d, -eye_y, 0, 0, 0, d, 0, 0, 0, -1, d};
    Multiply(operation, g);
    return S_OK;
}

HRESULT CTransformMatrix::Chosen(long type, const double** m, const MatrixFlags** flags) noexcept {
    if (IsNormal(type)) {
        *m = normal_;
        *flags = &flags_;
        return S_OK;
    }
    if (FAILED(Inverse(m))) return E_FAIL;
    *flags = &inverses_->flags;
    return S_OK;
}

HRESULT CTransformMatrix::TransformPoints2L(long type, long* xy, size_t count) noexcept {
    if (flags_.Identity) return S_OK;
    const double* m;
    const MatrixFlags* flags;
    RETURN_IF_FAILED(Chosen(type, &m, &flags));
    DISPATCH_FLAGS(*flags, Map2D, m, xy, count);
    return S_OK;
}

HRESULT CTransformMatrix::TransformPoints2D(long type, double* xy, size_t count) noexcept {
    if (flags_.Identity) return S_OK;
    const double* m;
    const MatrixFlags* flags;
    RETURN_IF_FAILED(Chosen(type, &m, &flags));
    DISPATCH_FLAGS(*flags, Map2D, m, xy, count);
    return S_OK;
}

HRESULT CTransformMatrix::TransformPoints3D(long type, double* xyz, size_t count) noexcept {
    if (flags_.Identity) return S_OK;
    const double* m;
    const MatrixFlags* flags;
    RETURN_IF_FAILED(Chosen(type, &m, &flags));
    DISPATCH_FLAGS(*flags, Map3, m, xyz, count);
    return S_OK;
}

HRESULT CTransformMatrix::TransformPoints3F(long type, float* xyz, size_t count) noexcept {
    if (flags_.Identity) return S_OK;
    const double* m;
    const MatrixFlags* flags;
    RETURN_IF_FAILED(Chosen(type, &m, &flags));
    float f[16];
    ToFloats(m, f);
    DISPATCH_FLAGS(*flags, Map3, f, xyz, count);
    return S_OK;
}

HRESULT CTransformMatrix::TransformPoints3FByGivenMatrix(long type, float* xyz, size_t count,
                                                         const double given[16]) noexcept {
    const double* m;
    const MatrixFlags* flags;
    RETURN_IF_FAILED(Chosen(type, &m, &flags));
    float f[16];
    ToFloats(m, f);
    DISPATCH_FLAGS(*flags, Map3FGiven, f, given + 12, xyz, count);
    return S_OK;
}

HRESULT CTransformMatrix::TransformPoints3FFrom(long type, const float* in, float* out, size_t count,
                                               const double* given) noexcept {
    if (in == out) return given ? TransformPoints3FByGivenMatrix(type, out, count, given) : TransformPoints3F(type, out, count);
    if (given == nullptr && flags_.Identity) {
        std::copy(in, in + 3 * count, out);
        return S_OK;
    }
    const double* m;
    const MatrixFlags* flags;
    RETURN_IF_FAILED(Chosen(type, &m, &flags));
    float f[16];
    ToFloats(m, f);
    if (given) {
        DISPATCH_FLAGS(*flags, Map3FGivenFrom, f, given + 12, in, out, count);
    } else {
        DISPATCH_FLAGS(*flags, Map3From, f, in, out, count);
    }
    return S_OK;
}
