// KqClipping: up to six user clip planes for 3D drawing, handed to a draw as the DrawInfo key
// "Clipping". The render core puts them into OpenGL before each queued drawable (Process); the
// container's clip-plane drawable shows the visible ones (Visualize). No bag, no tree role.
#pragma once

#include "core/node_bases.h"
#include "morvelane.h"
#include "render3d/clip_plane.h"

class CKqClipping : public DualObject<CKqClipping, IKqClipping, IKqClippingNative> {
public:
    static constexpr bool kAggregatable = true;

    // IKqClipping
    STDMETHOD(get_ClippingEnabled)(VARIANT_BOOL* Enabled) override;
    STDMETHOD(put_ClippingEnabled)(VARIANT_BOOL Enabled) override;
    STDMETHOD(get_MaxPlanes)(long* Count) override;
    STDMETHOD(get_CoordinateSpace)(long Plane, KQ_COORDINATE_SPACE* Space) override;
    STDMETHOD(put_CoordinateSpace)(long Plane, KQ_COORDINATE_SPACE Space) override;
    STDMETHOD(get_Color)(long Plane, long* Color) override;
    STDMETHOD(put_Color)(long Plane, long Color) override;
    STDMETHOD(get_Enabled)(long Plane, VARIANT_BOOL* Enabled) override;
    STDMETHOD(put_Enabled)(long Plane, VARIANT_BOOL Enabled) override;
    STDMETHOD(get_Transparency)(long Plane, double* Transparency) override;
    STDMETHOD(put_Transparency)(long Plane, double Transparency) override;
    STDMETHOD(get_Visible)(long Plane, VARIANT_BOOL* Visible) override;
    STDMETHOD(put_Visible)(long Plane, VARIANT_BOOL Visible) override;
    STDMETHOD(GetPlaneVB)(long Plane, VARIANT* Coefficients) override;
    STDMETHOD(GetPlane)(long Plane, double* A, double* B, double* C, double* D) override;
    STDMETHOD(SetPlane)(long Plane, double A, double B, double C, double D) override;
    STDMETHOD(ResetPlane)(long Plane) override;
    STDMETHOD(ResetClipping)() override;

    // IKqClippingNative
    STDMETHOD(Process)() override;
    STDMETHOD(Visualize)(IKqDescriptorNative* pIDescriptor) override;

private:
    ClippingState state_;
};
