// KqLighting: the lighting of 3D drawing, handed to a draw as the DrawInfo key "Lighting": a
// global ambient colour, two-sided lighting and eight lights. The render core puts it into
// OpenGL before each queued drawable drawn with lighting (Process); Visualize shows the visible
// positional lights and spotlights. No bag, no tree role.
#pragma once

#include "core/node_bases.h"
#include "morvelane.h"
#include "render3d/light_source.h"

class CKqLighting : public DualObject<CKqLighting, IKqLighting, IKqLightingNative> {
public:
    static constexpr bool kAggregatable = true;
    // Eight default lights, then ResetLighting: light 0 on.
    HRESULT FinalConstruct() { return ResetLighting(); }

    // IKqLighting
    STDMETHOD(get_LightingEnabled)(VARIANT_BOOL* Enabled) override;
    STDMETHOD(put_LightingEnabled)(VARIANT_BOOL Enabled) override;
    STDMETHOD(get_GlobalAmbient)(long* Color) override;
    STDMETHOD(put_GlobalAmbient)(long Color) override;
    STDMETHOD(get_MaxLights)(long* Count) override;
    STDMETHOD(get_TwoSided)(VARIANT_BOOL* TwoSided) override;
    STDMETHOD(put_TwoSided)(VARIANT_BOOL TwoSided) override;
    STDMETHOD(get_CoordinateSpace)(long Light, KQ_COORDINATE_SPACE* Space) override;
    STDMETHOD(put_CoordinateSpace)(long Light, KQ_COORDINATE_SPACE Space) override;
    STDMETHOD(get_Enabled)(long Light, VARIANT_BOOL* Enabled) override;
    STDMETHOD(put_Enabled)(long Light, VARIANT_BOOL Enabled) override;
    STDMETHOD(get_Size)(long Light, double* Size) override;
    STDMETHOD(put_Size)(long Light, double Size) override;
    STDMETHOD(get_Type)(long Light, KQ_LIGHT_TYPE* Type) override;
    STDMETHOD(put_Type)(long Light, KQ_LIGHT_TYPE Type) override;
    STDMETHOD(get_Visible)(long Light, VARIANT_BOOL* Visible) override;
    STDMETHOD(put_Visible)(long Light, VARIANT_BOOL Visible) override;
    STDMETHOD(GetAttenuation)(long Light, double* Constant, double* Linear, double* Quadratic) override;
    STDMETHOD(GetAttenuationVB)(long Light, VARIANT* Attenuation) override;
    STDMETHOD(SetAttenuation)(long Light, double Constant, double Linear, double Quadratic) override;
    STDMETHOD(GetColor)(long Light, KQ_LIGHT_COMPONENT Component, long* Color) override;
    STDMETHOD(SetColor)(long Light, long Component, long Color) override;
    STDMETHOD(GetPosition)(long Light, double* X, double* Y, double* Z) override;
    STDMETHOD(GetPositionVB)(long Light, VARIANT* Position) override;
    STDMETHOD(SetPosition)(long Light, double X, double Y, double Z) override;
    STDMETHOD(GetSpotCutoff)(long Light, double* Cutoff) override;
    STDMETHOD(SetSpotCutoff)(long Light, double Cutoff) override;
    STDMETHOD(GetSpotDirection)(long Light, double* X, double* Y, double* Z) override;
    STDMETHOD(GetSpotDirectionVB)(long Light, VARIANT* Direction) override;
    STDMETHOD(SetSpotDirection)(long Light, double X, double Y, double Z) override;
    STDMETHOD(GetSpotExponent)(long Light, double* Exponent) override;
    STDMETHOD(SetSpotExponent)(long Light, double Exponent) override;
    STDMETHOD(ResetLight)(long Light) override;
    STDMETHOD(ResetLighting)() override;

    // IKqLightingNative
    STDMETHOD(Process)() override;
    STDMETHOD(Visualize)(IKqDescriptorNative* pIDescriptor) override;

private:
    LightingState state_;
};
