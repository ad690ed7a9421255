/*
 * Subscribes the listener to a source's connection point and ends that subscription; Advise keeps
 * the point and the cookie that Unadvise needs.
 */
#include "tests/support/recording_listener.h"

#include <ocidl.h>
#include <wrl/client.h>

namespace test {

HRESULT RecordingListener::Advise(IUnknown* source) {
    Microsoft::WRL::ComPtr<IConnectionPointContainer> container;
    HRESULT hr = source->QueryInterface(IID_PPV_ARGS(&container));
    if (FAILED(hr)) return hr;
    if (point) point->Release();
    point = nullptr;
    hr = container->FindConnectionPoint(IID__IKqPelkEvents, &point);
    if (FAILED(hr)) return hr;
    return point->Advise(static_cast<_IKqPelkEvents*>(this), &cookie);
}

HRESULT RecordingListener::Unadvise() {
    // No point is held before Advise or after an earlier Unadvise.
    if (!point) return S_FALSE;
    const HRESULT hr = point->Unadvise(cookie);
    point->Release();
    point = nullptr;
    return hr;
}

}  // namespace test
