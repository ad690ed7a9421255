// Stand-ins for the clipping, lighting and material objects the render core calls: each writes
// one line per call into the recording table in use ("clipping Process", "lighting Visualize"),
// so the log shows where the core called them among its own OpenGL calls.
#pragma once

#include "gl/recording_table.h"
#include "render3d/face_material.h"
#include "morvelane.h"

#include <string>

namespace test {

class NativeDouble : public IKqClippingNative, public IKqLightingNative, public IKqMaterialNative {
public:
    // name: how the log names the object; kinds: the interfaces it answers.
    enum Kind { kClipping = 1, kLighting = 2, kMaterial = 4 };
    NativeDouble(const char* name, int kinds) : name_(name), kinds_(kinds) {}

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override {
        *out = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || ((kinds_ & kClipping) && IsEqualIID(iid, IID_IKqClippingNative))) {
            *out = static_cast<IKqClippingNative*>(this);
        } else if ((kinds_ & kLighting) && IsEqualIID(iid, IID_IKqLightingNative)) {
            *out = static_cast<IKqLightingNative*>(this);
        } else if ((kinds_ & kMaterial) && IsEqualIID(iid, IID_IKqMaterialNative)) {
            *out = static_cast<IKqMaterialNative*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
    STDMETHOD_(ULONG, Release)() override { return --refs_; }
    // A material's Process names the pass alpha in force, when there is one.
    STDMETHOD(Process)() override {
        const std::optional<float> alpha = PassAlphaScope::Current();
        return Write(alpha ? "Process alpha=" + std::to_string(static_cast<int>(*alpha * 255 + 0.5f)) : "Process");
    }
    STDMETHOD(Visualize)(IKqDescriptorNative* descriptor) override {
        return Write(descriptor ? "Visualize" : "Visualize null");
    }

    ULONG Refs() const { return refs_; }

private:
    HRESULT Write(const std::string& call) {
        gl::RecordingTable::Note(name_ + " " + call);
        return S_OK;
    }

    std::string name_;
    int kinds_;
    ULONG refs_ = 1;
};

}  // namespace test
