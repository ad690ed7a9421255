// CTransformMatrix: the descriptor's 4x4 transformation with its cached type flags and its
// inverse computed on demand. Plain arithmetic without COM, so that it can be tested and
// measured on its own; CKqDescriptor holds one and forwards its matrix methods to it.
//
// Matrices are 16 doubles stored row by row and applied to column vectors (x, y, z, 1):
// x' = m0·x + m1·y + m2·z + m3, ..., w = m12·x + m13·y + m14·z + m15.
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>

// The one conversion of a transformed coordinate to a long: truncation toward zero, and
// -2147483648 for a NaN or a value whose truncation lies outside the long range. A plain cast
// is undefined for those values.
long TruncateToLong(double value) noexcept;

// Type flags of a matrix: each entry is first rounded to single precision, then compared
// exactly.
struct MatrixFlags {
    bool Identity = true;   // all sixteen entries those of the identity
    bool Rotated = false;   // any of m1, m2, m4, m6, m8, m9 non-zero
    bool Projected = false; // any of m12, m13, m14 non-zero, or m15 not 1
};
MatrixFlags ClassifyMatrix(const double m[16]) noexcept;

// R = A × B; a term whose factor from A is exactly 0 is left out, so that 0 times an infinity
// gives no NaN. R may alias neither A nor B.
void MultiplyMatrices(const double a[16], const double b[16], double r[16]) noexcept;
// The adjugate divided by the determinant; false, with nothing written, for a determinant of
// exactly 0.
bool InvertMatrix(const double m[16], double out[16]) noexcept;

class CTransformMatrix {
public:
    CTransformMatrix() noexcept;
    // Copies keep the inverse the source holds; a copy that cannot have the memory for it
    // computes it again when asked.
    CTransformMatrix(const CTransformMatrix& other) noexcept;
    CTransformMatrix& operator=(const CTransformMatrix& other) noexcept;

    // Matrix types: 0 (KQ_MATRIX_NORMAL) maps node to parent, any other value back.
    static bool IsNormal(long type) noexcept { return type == 0; }
    // Operations: 1 (KQ_PRE_MULTIPLY) makes M = G × M, any other value M = M × G.
    static bool IsPre(long operation) noexcept { return operation == 1; }

    const double* Normal() const noexcept { return normal_; }
    const MatrixFlags& Flags() const noexcept { return flags_; }
    bool InverseValid() const noexcept { return inverses_ && inverses_->valid; }

    void LoadIdentity() noexcept;
    void Set(const double m[16]) noexcept;
    // The given matrix is the wanted inverse. E_FAIL, nothing changed, when it is singular.
    HRESULT SetInverse(const double m[16]) noexcept;
    // The inverse, computed now when it is not cached; E_FAIL for a singular matrix.
    HRESULT Inverse(const double** out) noexcept;

    void Multiply(long operation, const double g[16]) noexcept;
    void Scale(long operation, double sx, double sy, double sz) noexcept;
    void Translate(long operation, double tx, double ty, double tz) noexcept;
    // Degrees about an axis through the origin (see transform_matrix.cpp for the forms).
    void Rotate(long operation, double degrees, double vx, double vy, double vz) noexcept;
    // E_INVALIDARG, nothing changed, for an eye below z = 0.
    HRESULT Project(long operation, double eye_x, double eye_y, double eye_z) noexcept;

    // Points in place. The counts are the number of points; callers have checked pointers and
    // counts. An identity matrix leaves the points untouched (no conversion, no rounding). The
    // only failure is E_FAIL for the inverse of a singular matrix, with the points untouched.
    HRESULT TransformPoints2L(long type, long* xy, size_t count) noexcept;
    HRESULT TransformPoints2D(long type, double* xy, size_t count) noexcept;
    HRESULT TransformPoints3D(long type, double* xyz, size_t count) noexcept;
    HRESULT TransformPoints3F(long type, float* xyz, size_t count) noexcept;
    // As TransformPoints3F, but the translation comes from given[12], given[13], given[14] (the
    // translation of a matrix stored column by column), added in double precision. There is no
    // identity short-cut: the given translation is always applied.
    HRESULT TransformPoints3FByGivenMatrix(long type, float* xyz, size_t count, const double given[16]) noexcept;
    // TransformPoints3F (given null) or TransformPoints3FByGivenMatrix, reading the points from in
    // and writing them to out: the same array, or one that does not overlap it.
    HRESULT TransformPoints3FFrom(long type, const float* in, float* out, size_t count,
                                  const double* given) noexcept;

    // 2π (the double that four times the arcsine of 1 gives), for turning degrees into radians.
    static constexpr double TwoPi = 6.283185307179586;

private:
    // The matrix a transform of the given type uses, with the flags that decide its work.
    HRESULT Chosen(long type, const double** m, const MatrixFlags** flags) noexcept;
    void Changed() noexcept;

    // The inverse side, made when an inverse is first asked for or given: most matrices only
    // ever map forward.
    struct InverseState {
        double inverse[16];
        // The flags of inverse, which a projected matrix does not share with normal_: the
        // inverse of a projected matrix without rotation can have off-diagonal terms.
        MatrixFlags flags;
        bool valid = false;
        // The matrix inverse was last computed from, when inverted_known: inverse is its
        // inverse again whenever normal_ equals it.
        double inverted[16];
        bool inverted_known = false;
    };
    // The inverse state, made when missing; null when it cannot be had.
    InverseState* Inverses() noexcept;

    double normal_[16];
    MatrixFlags flags_;
    std::unique_ptr<InverseState> inverses_;
};
