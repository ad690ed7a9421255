// CVector3DContent: what a 3D vector block holds and how its appends build it, as plain C++:
// the CurrentAttributes3D record, the top-level primitive list, the parts with the open one. It
// is the block's own drawable: its state mask starts as 0xA0140000 and gains the lighting bit
// with the first surface, so that a block of points and lines is never lit; drawing it draws
// the top-level primitives in order. The block's native calls forward here with their results
// unchanged.
//
// Appending: the primitive is built against the record (vector3d_primitive.h); a refusal is
// the result and stores nothing; a success goes to the end of the open part (whose centre is
// recomputed) or, with no part open, of the top-level list. Primitives appended into a part
// still raise the block's extents and counters.
#pragma once

#include "render3d/drawable3d.h"
#include "render3d/gl_state_word.h"
#include "scene3d/current_attributes3d.h"
#include "scene3d/vector3d_part.h"
#include "scene3d/vector3d_primitive.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

class CVector3DContent : public DrawAble3D {
public:
    static constexpr uint32_t kStateMask = 0xA0140000;

    CVector3DContent() noexcept : DrawAble3D(kStateMask) {}
    ~CVector3DContent() = default;

    // glPointSize with the settings' VertexSize, then the block's list for these keys called,
    // or compiled from the top-level primitives; false when compiling it raised a GL error.
    bool Draw(RenderSettings3D& settings, uint32_t state_word) override;

    // Frees the lists of the block and of every part, each in its own context; every change of
    // what they were compiled from does (any append, StartBlock, EndBlock, the SetBlock calls,
    // Update). The drawing of a part notes here that it may have compiled one.
    void FreeLists() noexcept;
    void NoteListsInUse() noexcept { lists_may_exist_ = true; }

    const CurrentAttributes3D& Current() const noexcept { return current_; }
    // Records the EntityCount of an Update.
    void SetEntityCount(long count) noexcept { current_.EntityCount = count; }
    bool IsEmpty() const noexcept { return current_.Extents.Empty(); }
    // Set by the first surface kind appended (also when refused) and by AppendBeginSurface: the
    // lighting bit of the state mask.
    bool HoldsSurface() const noexcept { return (StateMask() & kStateLighting) != 0; }

    const std::vector<Vector3DPtr>& Primitives() const noexcept { return primitives_; }
    size_t PartCount() const noexcept { return parts_.size(); }
    const CPart3D& Part(size_t i) const noexcept { return *parts_[i]; }
    CPart3D& Part(size_t i) noexcept { return *parts_[i]; }

    // --- Appends: the results of the native calls of the same names ---
    HRESULT AppendDrawColor1(long red, long green, long blue);
    HRESULT AppendLayer(long layer);
    HRESULT AppendPen(long pen);
    HRESULT AppendLineStipple(long factor, long pattern);
    HRESULT AppendLineStyle(long style);
    HRESULT AppendLineWidth(double width);
    HRESULT AppendPoint(double x, double y, double z);
    HRESULT AppendLine(double x1, double y1, double z1, double x2, double y2, double z2);
    // A primitive array of an array kind (Points to Polygon).
    template <class T>
    HRESULT AppendPrimitive(Vector3DKind kind, long count, const T* vertices, const T* normals);

    // NURBS brackets: E_FAIL, nothing stored, in the wrong evaluator state.
    HRESULT AppendBeginCurve();
    HRESULT AppendBeginSurface();
    HRESULT AppendBeginTrim();
    HRESULT AppendEndCurve();
    HRESULT AppendEndSurface();
    HRESULT AppendEndTrim();
    // Not checked against the brackets; a curve appended inside a trim is a trimming curve.
    HRESULT AppendNurbsCurve(long no_knots, const float* knots, long stride, long no_control_points,
                             const float* control_points, long order, VARIANT_BOOL rational);
    HRESULT AppendNurbsSurface(long no_knots_u, const float* knots_u, long no_knots_v, const float* knots_v,
                               long stride_u, long stride_v, long no_control_points, const float* control_points,
                               long order_u, long order_v, VARIANT_BOOL rational);

    // --- Parts ---
    // A new open part (an open one is closed); the current colour becomes none.
    HRESULT StartBlock(BSTR name, BSTR source, VARIANT_BOOL visible, VARIANT_BOOL transparent, long default_color);
    // Into the open part's map; nothing without one. S_OK, or E_OUTOFMEMORY.
    HRESULT AppendBlockAttribute(BSTR name, BSTR value);
    HRESULT EndBlock() noexcept;
    // The open part's BIM type; nothing without one.
    HRESULT AppendBlockBIMType(long type) noexcept;

    // The part accessors. A negative or too large Index gives E_INVALIDARG (GetBlockAttribute:
    // a negative Index E_INVALIDARG, one too large or an Attribute out of range E_FAIL); null
    // out pointers E_POINTER, except in GetBlockInfo, where each may be null.
    HRESULT GetNumBlocks(long* count) const noexcept;
    HRESULT GetBlockInfo(long index, BSTR* name, BSTR* source, long* state, long* default_color,
                         long* attributes) const noexcept;
    HRESULT GetBlockState(long index, long* state) const noexcept;
    HRESULT SetBlockState(long index, long state) noexcept;
    HRESULT GetBlockColor(long index, long* color, long* override_on) const noexcept;
    HRESULT SetBlockColor(long index, long color, long override_on) noexcept;
    // Index below 0: every part; beyond the list: S_OK, nothing done.
    HRESULT SetBlockDefaults(long index) noexcept;
    HRESULT GetBlockAttribute(long index, long attribute, BSTR* name, BSTR* value) const noexcept;
    HRESULT GetBlockTransparency(long index, double* transparency) const noexcept;
    HRESULT SetBlockTransparency(long index, double transparency) noexcept;

private:
    // Stores a built primitive where appends go; the room was made before it was built.
    template <class Build>
    HRESULT Store(Build&& build);
    HRESULT Bracket(long required, long after, Vector3DKind marker);
    bool ValidIndex(long index) const noexcept { return index >= 0 && static_cast<size_t>(index) < parts_.size(); }

    CurrentAttributes3D current_;
    std::vector<Vector3DPtr> primitives_;
    std::vector<std::unique_ptr<CPart3D>> parts_;
    CPart3D* open_ = nullptr;
    DisplayListChain lists_;
    bool lists_may_exist_ = false;
};
