// The matrix methods of CKqDescriptor and every transform of points, boxes and lengths.
#include "scene/descriptor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// VARIANT_TRUE is -1, not 1, so a bool converted directly would fail a caller's comparison with
// VARIANT_TRUE.
inline VARIANT_BOOL Bool(bool b) noexcept { return b ? VARIANT_TRUE : VARIANT_FALSE; }

// The bounding box of n points of d coordinates.
void Bounds(const double* p, size_t n, size_t d, double* lo, double* hi) noexcept {
    // The first point seeds both ends, so n must be at least 1. For the points (3, 1) and (-2, 5)
    // with d = 2, lo ends as (-2, 1) and hi as (3, 5).
    for (size_t k = 0; k < d; ++k) lo[k] = hi[k] = p[k];
    for (size_t i = 1; i < n; ++i) {
        for (size_t k = 0; k < d; ++k) {
            lo[k] = std::min(lo[k], p[i * d + k]);
            hi[k] = std::max(hi[k], p[i * d + k]);
        }
    }
}

}  // namespace

STDMETHODIMP CKqDescriptor::LoadIdentity() {
    Transform.LoadIdentity();
    return S_OK;
}

// The answer comes from the flags of Transform, the same ones that make GetScaling and
// GetTranslation refuse a matrix.
STDMETHODIMP CKqDescriptor::IsIdentity(VARIANT_BOOL* Status) {
    RETURN_HR_IF_NULL(E_POINTER, Status);
    *Status = Bool(Transform.Flags().Identity);
    return S_OK;
}

STDMETHODIMP CKqDescriptor::IsRotated(VARIANT_BOOL* Status) {
    RETURN_HR_IF_NULL(E_POINTER, Status);
    *Status = Bool(Transform.Flags().Rotated);
    return S_OK;
}

STDMETHODIMP CKqDescriptor::IsProjected(VARIANT_BOOL* Status) {
    RETURN_HR_IF_NULL(E_POINTER, Status);
    *Status = Bool(Transform.Flags().Projected);
    return S_OK;
}

STDMETHODIMP CKqDescriptor::GetScaling(double* ScalingX, double* ScalingY, double* ScalingZ) {
    // The diagonal holds the scale factors only without rotation or projection. A rotation by 90
    // degrees about Z, for example, makes m[0] and m[5] zero although nothing has shrunk.
    RETURN_HR_IF(E_FAIL, Transform.Flags().Rotated || Transform.Flags().Projected);
    const double* m = Transform.Normal();
    // Each output is optional: a null pointer skips that axis and is no error.
    if (ScalingX) *ScalingX = m[0];
    if (ScalingY) *ScalingY = m[5];
    if (ScalingZ) *ScalingZ = m[10];
    return S_OK;
}

// Takes the last value of each of the first three rows, reading the matrix four to a row. The
// refusal comes before any output is written, and null outputs are skipped as in GetScaling.
STDMETHODIMP CKqDescriptor::GetTranslation(double* TranslationX, double* TranslationY, double* TranslationZ) {
    RETURN_HR_IF(E_FAIL, Transform.Flags().Rotated || Transform.Flags().Projected);
    const double* m = Transform.Normal();
    if (TranslationX) *TranslationX = m[3];
    if (TranslationY) *TranslationY = m[7];
    if (TranslationZ) *TranslationZ = m[11];
    return S_OK;
}

STDMETHODIMP CKqDescriptor::GetMatrix(KQ_MATRIX_TYPE MatrixType, double Matrix[16]) {
    RETURN_HR_IF_NULL(E_POINTER, Matrix);
    const double* m = Transform.Normal();
    // m already points to the normal matrix, and for the other types Inverse redirects it. If that
    // fails, the caller's buffer is left untouched.
    if (!CTransformMatrix::IsNormal(MatrixType)) RETURN_IF_FAILED(Transform.Inverse(&m));
    // memmove, unlike memcpy, stays correct even if the caller's buffer overlaps the source.
    std::memmove(Matrix, m, 16 * sizeof(double));
    return S_OK;
}

STDMETHODIMP CKqDescriptor::SetMatrix(KQ_MATRIX_TYPE MatrixType, double Matrix[16]) {
    RETURN_HR_IF_NULL(E_POINTER, Matrix);
    // Matrix is then taken as the inverse itself, which is the counterpart of what GetMatrix
    // returns for the same type. This path can fail, while setting the normal matrix answers S_OK.
    if (!CTransformMatrix::IsNormal(MatrixType)) return Transform.SetInverse(Matrix);
    Transform.Set(Matrix);
    return S_OK;
}

STDMETHODIMP CKqDescriptor::MultMatrix(KQ_MATRIX_OPERATION MatrixOperation, double Matrix[16]) {
    RETURN_HR_IF_NULL(E_POINTER, Matrix);
    Transform.Multiply(MatrixOperation, Matrix);
    return S_OK;
}

STDMETHODIMP CKqDescriptor::Rotate(KQ_MATRIX_OPERATION MatrixOperation, double dRotation, double VectorX,
                                   double VectorY, double VectorZ) {
    Transform.Rotate(MatrixOperation, dRotation, VectorX, VectorY, VectorZ);
    return S_OK;
}

STDMETHODIMP CKqDescriptor::Scale(KQ_MATRIX_OPERATION MatrixOperation, double ScaleX, double ScaleY,
                                  double ScaleZ) {
    Transform.Scale(MatrixOperation, ScaleX, ScaleY, ScaleZ);
    return S_OK;
}

// Same operation as Scale under a second name; a change to Scale reaches both.
STDMETHODIMP CKqDescriptor::ScaleVB(KQ_MATRIX_OPERATION MatrixOperation, double ScaleX, double ScaleY,
                                    double ScaleZ) {
    return Scale(MatrixOperation, ScaleX, ScaleY, ScaleZ);
}

STDMETHODIMP CKqDescriptor::Translate(KQ_MATRIX_OPERATION MatrixOperation, double TranslateX, double TranslateY,
                                      double TranslateZ) {
    Transform.Translate(MatrixOperation, TranslateX, TranslateY, TranslateZ);
    return S_OK;
}

// Passes on the result of Transform, so callers have to check it, whereas Rotate, Scale and
// Translate answer S_OK whenever they return.
STDMETHODIMP CKqDescriptor::Project(KQ_MATRIX_OPERATION MatrixOperation, double EyeX, double EyeY, double EyeZ) {
    return Transform.Project(MatrixOperation, EyeX, EyeY, EyeZ);
}

// --- points ---------------------------------------------------------------------------------

STDMETHODIMP CKqDescriptor::TransformPoint2D(KQ_MATRIX_TYPE MatrixType, long* X, long* Y) {
    // Both are required, unlike the outputs of GetScaling, because each mapped coordinate may
    // depend on both inputs.
    RETURN_HR_IF(E_POINTER, X == nullptr || Y == nullptr);
    // Works on a copy, so a failed transform leaves the caller's point as it was.
    long p[2] = {*X, *Y};
    RETURN_IF_FAILED(Transform.TransformPoints2L(MatrixType, p, 1));
    *X = p[0];
    *Y = p[1];
    return S_OK;
}

STDMETHODIMP CKqDescriptor::TransformPoint2D_D(KQ_MATRIX_TYPE MatrixType, double* X, double* Y) {
    RETURN_HR_IF(E_POINTER, X == nullptr || Y == nullptr);
    double p[2] = {*X, *Y};
    RETURN_IF_FAILED(Transform.TransformPoints2D(MatrixType, p, 1));
    *X = p[0];
    *Y = p[1];
    return S_OK;
}

// The single-point form in doubles; GetTransformedLength maps its points through it.
STDMETHODIMP CKqDescriptor::TransformPoint3D(KQ_MATRIX_TYPE MatrixType, double* X, double* Y, double* Z) {
    RETURN_HR_IF(E_POINTER, X == nullptr || Y == nullptr || Z == nullptr);
    double p[3] = {*X, *Y, *Z};
    RETURN_IF_FAILED(Transform.TransformPoints3D(MatrixType, p, 1));
    *X = p[0];
    *Y = p[1];
    *Z = p[2];
    return S_OK;
}

// The array forms: a null array E_POINTER, then a negative count E_INVALIDARG and an empty one
// S_FALSE, before anything else.
#define CHECK_POINT_ARRAY(points, count)            \
    do {                                            \
        RETURN_HR_IF_NULL(E_POINTER, points);       \
        RETURN_HR_IF(E_INVALIDARG, (count) < 0);    \
        RETURN_HR_IF(S_FALSE, (count) == 0);        \
    } while (0)

// The names cross over here: this method takes longs and calls TransformPoints2L, while the
// TransformPoints2D of Transform takes doubles and serves TransformPoints2D_D.
STDMETHODIMP CKqDescriptor::TransformPoints2D(KQ_MATRIX_TYPE MatrixType, long NoPoints, long* Points) {
    // Returns from the method itself when a check fails. The negative test has to precede the cast
    // to size_t, which would turn -1 into a huge count.
    CHECK_POINT_ARRAY(Points, NoPoints);
    return Transform.TransformPoints2L(MatrixType, Points, static_cast<size_t>(NoPoints));
}

STDMETHODIMP CKqDescriptor::TransformPoints2D_D(KQ_MATRIX_TYPE MatrixType, long NoPoints, double* Points) {
    CHECK_POINT_ARRAY(Points, NoPoints);
    return Transform.TransformPoints2D(MatrixType, Points, static_cast<size_t>(NoPoints));
}

// Maps the points in place. TransformRectD and TransformCube send their corners through here, so a
// change in its results moves every box as well.
STDMETHODIMP CKqDescriptor::TransformPoints3D(KQ_MATRIX_TYPE MatrixType, long NoPoints, double* Points) {
    CHECK_POINT_ARRAY(Points, NoPoints);
    return Transform.TransformPoints3D(MatrixType, Points, static_cast<size_t>(NoPoints));
}

STDMETHODIMP CKqDescriptor::TransformPoints3F(KQ_MATRIX_TYPE MatrixType, long NoPoints, float* Points) {
    CHECK_POINT_ARRAY(Points, NoPoints);
    return Transform.TransformPoints3F(MatrixType, Points, static_cast<size_t>(NoPoints));
}

// A null Matrix is E_POINTER, checked with the array.
STDMETHODIMP CKqDescriptor::TransformPoints3FByGivenMarix(KQ_MATRIX_TYPE MatrixType, long NoPoints, float* Points,
                                                          double* Matrix) {
    // Tested before the count, so a null Matrix with zero points answers E_POINTER and not
    // S_FALSE.
    RETURN_HR_IF_NULL(E_POINTER, Matrix);
    CHECK_POINT_ARRAY(Points, NoPoints);
    return Transform.TransformPoints3FByGivenMatrix(MatrixType, Points, static_cast<size_t>(NoPoints), Matrix);
}

// --- boxes and lengths ----------------------------------------------------------------------

STDMETHODIMP CKqDescriptor::TransformRect(KQ_MATRIX_TYPE MatrixType, RECT* Rectangle) {
    RETURN_HR_IF_NULL(E_POINTER, Rectangle);
    // All four corners are needed, since a rotation can put any of them on the edge. If (x, y)
    // maps to (-y, x), the box 0, 0, 2, 1 has the corners (0, 0), (0, 1), (2, 1), (2, 0), which
    // become (0, 0), (-1, 0), (-1, 2), (0, 2), and the result is -1, 0, 0, 2.
    long p[8] = {Rectangle->left,  Rectangle->top,    Rectangle->left,  Rectangle->bottom,
                 Rectangle->right, Rectangle->bottom, Rectangle->right, Rectangle->top};
    const HRESULT hr = TransformPoints2D(MatrixType, 4, p);
    RETURN_IF_FAILED(hr);
    // Even indices hold x and odd ones y. Taking minimum and maximum afresh keeps left <= right
    // and top <= bottom even when the mapping mirrors the box.
    Rectangle->left = std::min({p[0], p[2], p[4], p[6]});
    Rectangle->top = std::min({p[1], p[3], p[5], p[7]});
    Rectangle->right = std::max({p[0], p[2], p[4], p[6]});
    Rectangle->bottom = std::max({p[1], p[3], p[5], p[7]});
    return hr;
}

STDMETHODIMP CKqDescriptor::TransformRectD(KQ_MATRIX_TYPE MatrixType, RECTD* Rectangle) {
    RETURN_HR_IF_NULL(E_POINTER, Rectangle);
    // The corners enter the 3D transform with z = 0, which avoids the rounding to long of the RECT
    // form.
    double p[12] = {Rectangle->left,  Rectangle->top,    0, Rectangle->left,  Rectangle->bottom, 0,
                    Rectangle->right, Rectangle->bottom, 0, Rectangle->right, Rectangle->top,    0};
    const HRESULT hr = TransformPoints3D(MatrixType, 4, p);
    RETURN_IF_FAILED(hr);
    double lo[3], hi[3];
    // The stride is 3 because each corner carries a z; only the x and y bounds go back into the
    // rectangle.
    Bounds(p, 4, 3, lo, hi);
    *Rectangle = RECTD{lo[0], lo[1], hi[0], hi[1]};
    return hr;
}

STDMETHODIMP CKqDescriptor::TransformCube(KQ_MATRIX_TYPE MatrixType, CUBE* Cube) {
    RETURN_HR_IF_NULL(E_POINTER, Cube);
    double p[24];
    // The three low bits of i choose minimum or maximum for x, y and z, which gives each corner
    // once. For i = 5, binary 101, p[15] to p[17] receive maxX, minY and maxZ.
    for (int i = 0; i < 8; ++i) {
        p[3 * i] = (i & 1) ? Cube->maxX : Cube->minX;
        p[3 * i + 1] = (i & 2) ? Cube->maxY : Cube->minY;
        p[3 * i + 2] = (i & 4) ? Cube->maxZ : Cube->minZ;
    }
    const HRESULT hr = TransformPoints3D(MatrixType, 8, p);
    RETURN_IF_FAILED(hr);
    double lo[3], hi[3];
    // lo and hi are kept per axis and then interleaved, because CUBE stores each minimum next to
    // its maximum.
    Bounds(p, 8, 3, lo, hi);
    *Cube = CUBE{lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]};
    return hr;
}

STDMETHODIMP CKqDescriptor::GetTransformedLength(KQ_MATRIX_TYPE MatrixType, double VectorX, double VectorY,
                                                 double VectorZ, double* Length) {
    RETURN_HR_IF_NULL(E_POINTER, Length);
    double ox = 0, oy = 0, oz = 0;
    // The origin is mapped first, and if that fails Length is not written.
    const HRESULT hr = TransformPoint3D(MatrixType, &ox, &oy, &oz);
    RETURN_IF_FAILED(hr);
    TransformPoint3D(MatrixType, &VectorX, &VectorY, &VectorZ);
    // Subtracting the mapped origin removes the translation, which must not count towards a
    // length. With scale 2 and a shift of 10 in x, (3, 4, 0) maps to (16, 8, 0) and the origin to
    // (10, 0, 0); the difference (6, 8, 0) has length 10.
    const double dx = VectorX - ox, dy = VectorY - oy, dz = VectorZ - oz;
    *Length = std::sqrt(dx * dx + dy * dy + dz * dz);
    return hr;
}
