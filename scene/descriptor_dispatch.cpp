// The automation forms of IKqDescriptor: the native operations with every array, matrix, box
// and flag in a VARIANT. A native failure is the result; after a success the result is that
// of producing the output (so a native S_FALSE comes back as S_OK).
#include "scene/descriptor.h"

#include "scene/number_array.h"

namespace {

// A VARIANT that refers to another one (VT_BYREF | VT_VARIANT) is read and written through the
// reference, so that its owner sees the result.
VARIANT* Referenced(VARIANT* v) noexcept {
    // Follows one level of reference only. The callers have checked v for null, and a null
    // reference gives back v itself, so the result is never null.
    return (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal != nullptr) ? v->pvarVal : v;
}

// The flag forms write type and value without clearing what the VARIANT held.
HRESULT AnswerFlag(VARIANT* out, VARIANT_BOOL flag) noexcept {
    out->vt = VT_BOOL;
    out->boolVal = flag;
    return S_OK;
}

// The Get forms start from VT_EMPTY, so they always answer an array of VARIANTs.
HRESULT AnswerArray(VARIANT* out, const double* values, size_t count) {
    // VariantInit marks the VARIANT empty without reading or freeing what it held, so out may be
    // uninitialised memory. A caller whose VARIANT owns a string, array or object has to clear it
    // beforehand.
    VariantInit(out);
    return WriteNumberArray(out, values, count);
}

}  // namespace

// The argument type picks the overload: &flag is a VARIANT_BOOL*, so the inner call reaches the
// native form instead of recursing. The same holds for the other methods here that call their own
// name.
STDMETHODIMP CKqDescriptor::IsIdentity(VARIANT* Status) {
    RETURN_HR_IF_NULL(E_POINTER, Status);
    // Left unset because it is read only after the native call has succeeded; on failure Status
    // keeps its old content.
    VARIANT_BOOL flag;
    RETURN_IF_FAILED(IsIdentity(&flag));
    return AnswerFlag(Status, flag);
}

STDMETHODIMP CKqDescriptor::IsRotated(VARIANT* Status) {
    RETURN_HR_IF_NULL(E_POINTER, Status);
    VARIANT_BOOL flag;
    RETURN_IF_FAILED(IsRotated(&flag));
    return AnswerFlag(Status, flag);
}

STDMETHODIMP CKqDescriptor::IsProjected(VARIANT* Status) {
    RETURN_HR_IF_NULL(E_POINTER, Status);
    VARIANT_BOOL flag;
    RETURN_IF_FAILED(IsProjected(&flag));
    return AnswerFlag(Status, flag);
}

// Answers X, Y and Z in that order. The native form refuses a rotated or projected matrix with
// E_FAIL, and Scaling is then not touched.
STDMETHODIMP CKqDescriptor::GetScaling(VARIANT* Scaling) {
    RETURN_HR_IF_NULL(E_POINTER, Scaling);
    double v[3];
    RETURN_IF_FAILED(GetScaling(&v[0], &v[1], &v[2]));
    // Building the array may throw, and no exception may cross a COM boundary, so it is turned
    // into an HRESULT here.
    try {
        return AnswerArray(Scaling, v, 3);
    } catch (...) {
        return com::CaughtHr();
    }
}

STDMETHODIMP CKqDescriptor::GetTranslation(VARIANT* Translation) {
    RETURN_HR_IF_NULL(E_POINTER, Translation);
    double v[3];
    RETURN_IF_FAILED(GetTranslation(&v[0], &v[1], &v[2]));
    try {
        return AnswerArray(Translation, v, 3);
    } catch (...) {
        return com::CaughtHr();
    }
}

// The 16 values go out in the order the native form copies them, with the translation at indices
// 3, 7 and 11.
STDMETHODIMP CKqDescriptor::GetMatrix(KQ_MATRIX_TYPE MatrixType, VARIANT* Matrix) {
    RETURN_HR_IF_NULL(E_POINTER, Matrix);
    double m[16];
    RETURN_IF_FAILED(GetMatrix(MatrixType, m));
    try {
        return AnswerArray(Matrix, m, 16);
    } catch (...) {
        return com::CaughtHr();
    }
}

STDMETHODIMP CKqDescriptor::SetMatrix(KQ_MATRIX_TYPE MatrixType, VARIANT* Matrix) {
    RETURN_HR_IF_NULL(E_POINTER, Matrix);
    try {
        std::vector<double> m;
        // The native form takes a bare pointer and expects 16 values behind it, so the count has
        // to be settled here, before m.data() is passed on.
        RETURN_IF_FAILED(ReadNumberArray(Referenced(Matrix), 16, &m));
        return SetMatrix(MatrixType, m.data());
    } catch (...) {
        return com::CaughtHr();
    }
}

// Matrix is input only: the product stays in the descriptor, and the caller's array is not
// written.
STDMETHODIMP CKqDescriptor::MultMatrix(KQ_MATRIX_OPERATION MatrixOperation, VARIANT* Matrix) {
    RETURN_HR_IF_NULL(E_POINTER, Matrix);
    try {
        std::vector<double> m;
        RETURN_IF_FAILED(ReadNumberArray(Referenced(Matrix), 16, &m));
        return MultMatrix(MatrixOperation, m.data());
    } catch (...) {
        return com::CaughtHr();
    }
}

// Reads the coordinates as long and uses the integer native form, so fractions do not survive;
// TransformPoints3D works in doubles.
STDMETHODIMP CKqDescriptor::TransformPoints2D(KQ_MATRIX_TYPE MatrixType, VARIANT* Points) {
    RETURN_HR_IF_NULL(E_POINTER, Points);
    try {
        VARIANT* v = Referenced(Points);
        std::vector<long> p;
        // The 0 stands in place of a fixed count, since the number of points is open; the next
        // check looks at the shape instead.
        RETURN_IF_FAILED(ReadNumberArray(v, 0, &p));
        // Values come in x, y pairs. Five values are refused before the transform, so the caller's
        // array stays as it was.
        RETURN_HR_IF(E_INVALIDARG, p.size() % 2 != 0);
        // An empty array still gets a valid pointer: the native form answers S_FALSE for it.
        long none[2] = {};
        // The native count is in points, not values: six values make three points. S_FALSE is no
        // failure, so an empty array goes on to the write below.
        RETURN_IF_FAILED(TransformPoints2D(MatrixType, static_cast<long>(p.size() / 2), p.empty() ? none : p.data()));
        // Writes to the same v that was read, so a caller who passed a reference finds the mapped
        // points in its own variable.
        return WriteNumberArray(v, p.data(), p.size());
    } catch (...) {
        return com::CaughtHr();
    }
}

STDMETHODIMP CKqDescriptor::TransformPoints3D(KQ_MATRIX_TYPE MatrixType, VARIANT* Points) {
    RETURN_HR_IF_NULL(E_POINTER, Points);
    try {
        VARIANT* v = Referenced(Points);
        std::vector<double> p;
        RETURN_IF_FAILED(ReadNumberArray(v, 0, &p));
        // Values come in x, y, z triples: nine make three points, seven are refused.
        RETURN_HR_IF(E_INVALIDARG, p.size() % 3 != 0);
        double none[3] = {};
        RETURN_IF_FAILED(TransformPoints3D(MatrixType, static_cast<long>(p.size() / 3), p.empty() ? none : p.data()));
        return WriteNumberArray(v, p.data(), p.size());
    } catch (...) {
        return com::CaughtHr();
    }
}

// Goes through the RECTD form, so the box keeps its fractions, unlike the native form that takes a
// RECT of longs.
STDMETHODIMP CKqDescriptor::TransformRect(KQ_MATRIX_TYPE MatrixType, VARIANT* Rectangle) {
    RETURN_HR_IF_NULL(E_POINTER, Rectangle);
    try {
        VARIANT* v = Referenced(Rectangle);
        std::vector<double> p;
        RETURN_IF_FAILED(ReadNumberArray(v, 4, &p));
        RECTD r{p[0], p[1], p[2], p[3]};
        RETURN_IF_FAILED(TransformRectD(MatrixType, &r));
        // The native form has replaced r by the box around the mapped corners, so left and top are
        // now the smaller values even if the input had them swapped.
        const double out[4] = {r.left, r.top, r.right, r.bottom};
        return WriteNumberArray(v, out, 4);
    } catch (...) {
        return com::CaughtHr();
    }
}

STDMETHODIMP CKqDescriptor::TransformCube(KQ_MATRIX_TYPE MatrixType, VARIANT* Cube) {
    RETURN_HR_IF_NULL(E_POINTER, Cube);
    try {
        VARIANT* v = Referenced(Cube);
        std::vector<double> p;
        RETURN_IF_FAILED(ReadNumberArray(v, 6, &p));
        // A cube is laid out axis by axis, minX, maxX, minY, maxY, minZ, maxZ, whereas a rectangle
        // gives one corner and then the other. Mixing up the two orders would still compile.
        CUBE c{p[0], p[1], p[2], p[3], p[4], p[5]};
        RETURN_IF_FAILED(TransformCube(MatrixType, &c));
        const double out[6] = {c.minX, c.maxX, c.minY, c.maxY, c.minZ, c.maxZ};
        return WriteNumberArray(v, out, 6);
    } catch (...) {
        return com::CaughtHr();
    }
}

// Writes type and value without clearing, and nothing when the mapping of the origin fails.
STDMETHODIMP CKqDescriptor::GetTransformedLength(KQ_MATRIX_TYPE MatrixType, double VectorX, double VectorY,
                                                 double VectorZ, VARIANT* Length) {
    RETURN_HR_IF_NULL(E_POINTER, Length);
    double length;
    // Has to succeed before length is used, as the native form sets it only at its end.
    RETURN_IF_FAILED(GetTransformedLength(MatrixType, VectorX, VectorY, VectorZ, &length));
    Length->vt = VT_R8;
    Length->dblVal = length;
    return S_OK;
}

// Doubles, not truncated: minX, minY, maxX, maxY.
STDMETHODIMP CKqDescriptor::GetClipRect(KQ_RECT_TYPE RectType, VARIANT* ClipRect) {
    RETURN_HR_IF_NULL(E_POINTER, ClipRect);
    RECTD r;
    RETURN_IF_FAILED(GetClipRectD(RectType, &r));
    const double out[4] = {r.left, r.top, r.right, r.bottom};
    try {
        return AnswerArray(ClipRect, out, 4);
    } catch (...) {
        return com::CaughtHr();
    }
}

STDMETHODIMP CKqDescriptor::SetClipRect(KQ_RECT_TYPE RectType, VARIANT* ClipRect) {
    RETURN_HR_IF_NULL(E_POINTER, ClipRect);
    try {
        std::vector<double> p;
        RETURN_IF_FAILED(ReadNumberArray(Referenced(ClipRect), 4, &p));
        RECTD r{p[0], p[1], p[2], p[3]};
        // The clip form takes the box from a local copy, and nothing is written back to ClipRect.
        return SetClipRectD(RectType, &r);
    } catch (...) {
        return com::CaughtHr();
    }
}

STDMETHODIMP CKqDescriptor::GetClipCube(KQ_CUBE_TYPE CubeType, VARIANT* ClipCube) {
    RETURN_HR_IF_NULL(E_POINTER, ClipCube);
    CUBE c;
    RETURN_IF_FAILED(GetClipCube(CubeType, &c));
    // Flattened in the same order that SetClipCube reads, so an array obtained here can be handed
    // back to it unchanged.
    const double out[6] = {c.minX, c.maxX, c.minY, c.maxY, c.minZ, c.maxZ};
    try {
        return AnswerArray(ClipCube, out, 6);
    } catch (...) {
        return com::CaughtHr();
    }
}

STDMETHODIMP CKqDescriptor::SetClipCube(KQ_CUBE_TYPE CubeType, VARIANT* ClipCube) {
    RETURN_HR_IF_NULL(E_POINTER, ClipCube);
    try {
        std::vector<double> p;
        RETURN_IF_FAILED(ReadNumberArray(Referenced(ClipCube), 6, &p));
        CUBE c{p[0], p[1], p[2], p[3], p[4], p[5]};
        return SetClipCube(CubeType, &c);
    } catch (...) {
        return com::CaughtHr();
    }
}
