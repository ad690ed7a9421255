// KqDescriptor: places one thing in another. Every child link owns one, every Draw is given one
// (DrawInfo), containers make one per child for drawing, and snapping takes one (SnapInfo).
//
// A descriptor holds a 4x4 transformation with its lazily computed inverse (CTransformMatrix),
// a destination and a source clip cube, an attribute bag and four push/pop stacks.
// The system itself uses IKqDescriptorNative; IKqDescriptor is the automation form of the same
// operations for scripting clients. The class refuses aggregation.
//
// Concerns: descriptor.cpp (the class, flags and the bag), descriptor_matrix.cpp (the matrix and
// every transform), descriptor_clip.cpp (clip boxes, stacks, Init, Merge, reconciliation),
// descriptor_dispatch.cpp (the VARIANT forms).
#pragma once

#include "com/dispatch.h"
#include "com/error_info.h"
#include "com/object.h"
#include "core/attribute_group.h"
#include "scene/clip_cube.h"
#include "scene/transform_matrix.h"

#include <wrl/client.h>

#include <memory>
#include <vector>

class CKqDescriptor;

// In-process only, not in the type library: the system's own code asks a descriptor for its
// implementation through QueryInterface with this identifier (CKqDescriptor::FromUnknown),
// to read what no interface slot carries, such as ClippedToNothing.
MIDL_INTERFACE("A55CBBE9-89B7-48DB-B40A-6C142F5B6B75")
IKqDescriptorInternal : public IUnknown{};
__CRT_UUID_DECL(IKqDescriptorInternal, 0xA55CBBE9, 0x89B7, 0x48DB, 0xB4, 0x0A, 0x6C, 0x14, 0x2F, 0x5B, 0x6B, 0x75)

class CKqDescriptor : public com::ObjectRoot,
                      public com::SupportErrorInfoImpl<IKqDescriptor>,
                      public PrimaryAttributeGroup<com::DispatchImpl<IKqDescriptor>, CKqDescriptor>,
                      public PrimaryAttributeGroup<IKqDescriptorNative, CKqDescriptor>,
                      public AttributeInterface<CKqDescriptor>,
                      public IKqDescriptorInternal,
                      public IKqAttributeBagInternal,
                      public CAttribute {
public:
    using Interfaces = com::InterfaceList<IKqDescriptor, IKqDescriptorNative, IKqAttribute, ISupportErrorInfo,
                                          IKqDescriptorInternal, IKqAttributeBagInternal>;
    static constexpr bool kAggregatable = false;

    HRESULT FinalConstruct();
    void FinalRelease();

    // The implementation behind a descriptor of this module, or null for any other object. No
    // reference is taken: the pointer is valid while the caller holds `object`.
    static CKqDescriptor* FromUnknown(IUnknown* object) noexcept;

    // The descriptor's own bag, for the readers of other bags (descriptors are never aggregated).
    const CAttribute& STDMETHODCALLTYPE AttributeBag() const noexcept override { return *this; }

    // Clipped to nothing: an intersection of two non-empty clip boxes in Merge or a
    // reconciliation came out empty. The boxes then hold EmptyCube, which alone would read as
    // "no clip"; whoever draws through the descriptor draws nothing while this is set. Later
    // compositions keep it and pass it on (Merge, Init of a clip box); Reset and Init of a clip
    // box clear it; Push and Pop of a clip box save and restore it.
    bool ClippedToNothing() const noexcept { return ClippedOut; }

    const CTransformMatrix& Matrix() const noexcept { return Transform; }
    CTransformMatrix& Matrix() noexcept { return Transform; }

    // --- shared by both interfaces (same arguments) ---
    STDMETHOD(Init)(IDispatch* Descriptor, long Target) override;
    STDMETHOD(Merge)(IDispatch* pIDescriptor) override;
    STDMETHOD(Pop)(long Target) override;
    STDMETHOD(Push)(long Target) override;
    STDMETHOD(Reset)(long Target) override;
    STDMETHOD(LoadIdentity)() override;
    STDMETHOD(Rotate)(KQ_MATRIX_OPERATION MatrixOperation, double dRotation, double VectorX, double VectorY,
                      double VectorZ) override;
    STDMETHOD(Scale)(KQ_MATRIX_OPERATION MatrixOperation, double ScaleX, double ScaleY, double ScaleZ) override;
    STDMETHOD(Translate)(KQ_MATRIX_OPERATION MatrixOperation, double TranslateX, double TranslateY,
                         double TranslateZ) override;
    STDMETHOD(ReconcileClipRects)(IDispatch* TargetObject) override;
    STDMETHOD(ReconcileClipCubes)(IDispatch* TargetObject) override;
    STDMETHOD(Project)(KQ_MATRIX_OPERATION MatrixOperation, double EyeX, double EyeY, double EyeZ) override;

    // --- IKqDescriptorNative ---
    STDMETHOD(IsIdentity)(VARIANT_BOOL* Status) override;
    STDMETHOD(IsRotated)(VARIANT_BOOL* Status) override;
    STDMETHOD(GetScaling)(double* ScalingX, double* ScalingY, double* ScalingZ) override;
    STDMETHOD(GetTranslation)(double* TranslationX, double* TranslationY, double* TranslationZ) override;
    STDMETHOD(GetMatrix)(KQ_MATRIX_TYPE MatrixType, double Matrix[16]) override;
    STDMETHOD(SetMatrix)(KQ_MATRIX_TYPE MatrixType, double Matrix[16]) override;
    STDMETHOD(MultMatrix)(KQ_MATRIX_OPERATION MatrixOperation, double Matrix[16]) override;
    STDMETHOD(TransformPoint2D)(KQ_MATRIX_TYPE MatrixType, long* X, long* Y) override;
    STDMETHOD(TransformPoints2D)(KQ_MATRIX_TYPE MatrixType, long NoPoints, long* Points) override;
    STDMETHOD(TransformPoint3D)(KQ_MATRIX_TYPE MatrixType, double* X, double* Y, double* Z) override;
    STDMETHOD(TransformPoints3D)(KQ_MATRIX_TYPE MatrixType, long NoPoints, double* Points) override;
    STDMETHOD(TransformRect)(KQ_MATRIX_TYPE MatrixType, RECT* Rectangle) override;
    STDMETHOD(TransformRectD)(KQ_MATRIX_TYPE MatrixType, RECTD* Rectangle) override;
    STDMETHOD(TransformCube)(KQ_MATRIX_TYPE MatrixType, CUBE* Cube) override;
    STDMETHOD(GetTransformedLength)(KQ_MATRIX_TYPE MatrixType, double VectorX, double VectorY, double VectorZ,
                                    double* Length) override;
    STDMETHOD(GetClipRect)(KQ_RECT_TYPE RectType, RECT* ClipRect) override;
    STDMETHOD(SetClipRect)(KQ_RECT_TYPE RectType, RECT* ClipRect) override;
    STDMETHOD(GetClipRectD)(KQ_RECT_TYPE RectType, RECTD* ClipRect) override;
    STDMETHOD(SetClipRectD)(KQ_RECT_TYPE RectType, RECTD* ClipRect) override;
    STDMETHOD(GetClipCube)(KQ_CUBE_TYPE CubeType, CUBE* ClipCube) override;
    STDMETHOD(SetClipCube)(KQ_CUBE_TYPE CubeType, CUBE* ClipCube) override;
    STDMETHOD(IsProjected)(VARIANT_BOOL* Status) override;
    STDMETHOD(TransformPoints3F)(KQ_MATRIX_TYPE MatrixType, long NoPoints, float* Points) override;
    STDMETHOD(TransformPoint2D_D)(KQ_MATRIX_TYPE MatrixType, double* X, double* Y) override;
    STDMETHOD(TransformPoints2D_D)(KQ_MATRIX_TYPE MatrixType, long NoPoints, double* Points) override;
    STDMETHOD(TransformPoints3FByGivenMarix)(KQ_MATRIX_TYPE MatrixType, long NoPoints, float* Points,
                                             double* Matrix) override;

    // --- IKqDescriptor: the VARIANT forms ---
    STDMETHOD(IsIdentity)(VARIANT* Status) override;
    STDMETHOD(IsRotated)(VARIANT* Status) override;
    STDMETHOD(GetScaling)(VARIANT* Scaling) override;
    STDMETHOD(GetTranslation)(VARIANT* Translation) override;
    STDMETHOD(GetMatrix)(KQ_MATRIX_TYPE MatrixType, VARIANT* Matrix) override;
    STDMETHOD(SetMatrix)(KQ_MATRIX_TYPE MatrixType, VARIANT* Matrix) override;
    STDMETHOD(MultMatrix)(KQ_MATRIX_OPERATION MatrixOperation, VARIANT* Matrix) override;
    STDMETHOD(ScaleVB)(KQ_MATRIX_OPERATION MatrixOperation, double ScaleX, double ScaleY, double ScaleZ) override;
    STDMETHOD(TransformPoints2D)(KQ_MATRIX_TYPE MatrixType, VARIANT* Points) override;
    STDMETHOD(TransformPoints3D)(KQ_MATRIX_TYPE MatrixType, VARIANT* Points) override;
    STDMETHOD(TransformRect)(KQ_MATRIX_TYPE MatrixType, VARIANT* Rectangle) override;
    STDMETHOD(TransformCube)(KQ_MATRIX_TYPE MatrixType, VARIANT* Cube) override;
    STDMETHOD(GetTransformedLength)(KQ_MATRIX_TYPE MatrixType, double VectorX, double VectorY, double VectorZ,
                                    VARIANT* Length) override;
    STDMETHOD(GetClipRect)(KQ_RECT_TYPE RectType, VARIANT* ClipRect) override;
    STDMETHOD(SetClipRect)(KQ_RECT_TYPE RectType, VARIANT* ClipRect) override;
    STDMETHOD(GetClipCube)(KQ_CUBE_TYPE CubeType, VARIANT* ClipCube) override;
    STDMETHOD(SetClipCube)(KQ_CUBE_TYPE CubeType, VARIANT* ClipCube) override;
    STDMETHOD(IsProjected)(VARIANT* Status) override;

private:
    // One saved clip box with the clipped-to-nothing state that went with it.
    struct SavedCube {
        CUBE Cube;
        bool ClippedOut;
    };
    struct SavedMatrix {
        double M[16];
    };

    // The destination and source clip boxes, made by the first store of anything but
    // EmptyCube: most descriptors never clip, and until then both boxes read as EmptyCube.
    struct ClipBoxes {
        CUBE Dest = EmptyCube;
        CUBE Source = EmptyCube;
    };
    const CUBE& CubeOf(long type) const noexcept {
        if (!Clip) return EmptyCube;
        return type == KQ_CUBE_SOURCE ? Clip->Source : Clip->Dest;
    }
    // The boxes to write, made when missing; null when they cannot be made.
    ClipBoxes* Boxes() noexcept;
    // Stores value as the box of a type; E_OUTOFMEMORY when the boxes cannot be made.
    HRESULT StoreCube(long type, const CUBE& value) noexcept;
    // The intersection of a box with another, both non-empty: sets ClippedOut when it is empty.
    void Narrow(CUBE& box, const CUBE& other, bool rect_only) noexcept;
    HRESULT Reconcile(IDispatch* target, bool rects);

    std::unique_ptr<ClipBoxes> Clip;
    CTransformMatrix Transform;
    struct Stacks {
        std::vector<SavedCube> Dest;
        std::vector<SavedCube> Source;
        std::vector<SavedMatrix> Matrix;
        // Each a KqAttribute holding a copy of every entry of the bag, hidden ones included,
        // with its type word.
        std::vector<Microsoft::WRL::ComPtr<IKqAttribute>> Attributes;
    };
    // Made by the first Push: most descriptors never push.
    std::unique_ptr<Stacks> Saved;
    bool ClippedOut = false;
};
