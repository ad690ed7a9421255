// KqMaterial: the material of lit 3D drawing, front and back, handed to a draw as the DrawInfo
// key "Material". The render core puts it into OpenGL before each queued drawable drawn with
// lit shading (Process). No bag, no tree role.
#pragma once

#include "core/node_bases.h"
#include "morvelane.h"
#include "render3d/face_material.h"

class CKqMaterial : public DualObject<CKqMaterial, IKqMaterial, IKqMaterialNative> {
public:
    static constexpr bool kAggregatable = true;
    // Default faces, then ResetMaterial.
    HRESULT FinalConstruct() { return ResetMaterial(); }

    // IKqMaterial
    STDMETHOD(get_MaterialEnabled)(VARIANT_BOOL* Enabled) override;
    STDMETHOD(put_MaterialEnabled)(VARIANT_BOOL Enabled) override;
    STDMETHOD(get_Transparency)(double* Transparency) override;
    STDMETHOD(put_Transparency)(double Transparency) override;
    STDMETHOD(GetColorTracking)(KQ_MATERIAL_FACE Face, VARIANT_BOOL* Enabled) override;
    STDMETHOD(SetColorTracking)(long FaceMask, VARIANT_BOOL Enabled) override;
    STDMETHOD(GetEmission)(KQ_MATERIAL_FACE Face, long* Color) override;
    STDMETHOD(SetEmission)(long FaceMask, long Color) override;
    STDMETHOD(GetReflectance)(KQ_MATERIAL_FACE Face, KQ_MATERIAL_COMPONENT Component, long* Color) override;
    STDMETHOD(SetReflectance)(long FaceMask, long ComponentMask, long Color) override;
    STDMETHOD(GetShininess)(KQ_MATERIAL_FACE Face, double* Shininess) override;
    STDMETHOD(SetShininess)(long FaceMask, double Shininess) override;
    STDMETHOD(ResetMaterial)() override;

    // IKqMaterialNative
    STDMETHOD(Process)() override;

private:
    // The face of a getter's argument, or null.
    const FaceMaterial* Face(KQ_MATERIAL_FACE face) const noexcept;
    // Runs set on each face of the mask; S_FALSE and nothing done for a mask without a face.
    template <class Set>
    HRESULT SetFaces(long mask, Set set) noexcept;

    bool enabled_ = true;
    float transparency_ = 0;
    FaceMaterial front_;
    FaceMaterial back_;
};
