#include "document/kq_pelk.h"

#include "com/hr.h"
#include "com/module.h"

#include <cwchar>
#include <vector>

#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace {

struct ProductVersion {
    unsigned parts[4] = {};
};

// The product version of the module's own file; zeros when it has none.
ProductVersion ReadProductVersion() {
    ProductVersion version;
    wchar_t path[MAX_PATH + 1] = {};
    if (GetModuleFileNameW(com::Module::Instance(), path, MAX_PATH) == 0) return version;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0) return version;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(path, 0, size, block.data())) return version;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    // info points into block rather than to a copy, so its fields must be read while block is
    // alive.
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) || info == nullptr ||
        length < sizeof(VS_FIXEDFILEINFO)) {
        return version;
    }
    // Each DWORD packs two parts, high word first: 0x00020005 and 0x0001000C give 2, 5, 1 and 12.
    version.parts[0] = HIWORD(info->dwProductVersionMS);
    version.parts[1] = LOWORD(info->dwProductVersionMS);
    version.parts[2] = HIWORD(info->dwProductVersionLS);
    version.parts[3] = LOWORD(info->dwProductVersionLS);
    return version;
}

}  // namespace

HRESULT CKqPelk::FinalConstruct() {
    RETURN_IF_FAILED(PutObjectIdentity(*this, KQ_PELK, L"KqPelk"));
    RETURN_IF_FAILED(PutVersionAttributes());

    ComPtr<IDispatch> filters;
    if (SUCCEEDED(com::Module::CreateOwnInstance(CLSID_KqFilters, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&filters)))) {
        com::UniqueVariant key = com::UniqueVariant::FromString(L"Filters");
        if (key.Type() != VT_BSTR) return E_OUTOFMEMORY;
        CCollection::AddChild(&key.Get(), filters.Get(), VARIANT_TRUE, nullptr, false);
        filters_ = std::move(filters);
    }
    gdiplus_ = HoldGdiplus();
    return S_OK;
}

void CKqPelk::FinalRelease() {
    gdiplus_.Reset();
    filters_.Reset();
    RootNode::FinalRelease();
}

HRESULT CKqPelk::PutVersionAttributes() {
    const ProductVersion version = ReadProductVersion();
    static const wchar_t* const names[4] = {L"ProductVersion", L"MainRevision", L"SubRevision", L"BuildNumber"};
    for (int i = 0; i < 4; ++i) {
        const com::UniqueVariant value = com::UniqueVariant::FromLong(static_cast<LONG>(version.parts[i]));
        RETURN_IF_FAILED(CAttribute::PutAttribute(names[i], &value.Get(), KQ_PROTECTED, false));
    }
    // The longest text, 65535.65535.65535.65535, has 23 characters, so 24 leaves room for the
    // terminator.
    wchar_t text[24] = {};
    swprintf(text, 24, L"%u.%u.%u.%u", version.parts[0], version.parts[1], version.parts[2], version.parts[3]);
    const com::UniqueVariant value = com::UniqueVariant::FromString(text);
    if (value.Type() != VT_BSTR) return E_OUTOFMEMORY;
    return CAttribute::PutAttribute(L"Version", &value.Get(), KQ_PROTECTED, false);
}

STDMETHODIMP CKqPelk::OpenDocument(VARIANT source, IDispatch** document) try {
    if (document) *document = nullptr;
    if (!filters_) return E_OUTOFMEMORY;
    ComPtr<IKqDocument> opened;
    RETURN_IF_FAILED(com::Module::CreateOwnInstance(CLSID_KqDocument, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&opened)));
    const HRESULT hr = opened->Open(&source, filters_.Get());
    if (SUCCEEDED(hr) && document) {
        ComPtr<IDispatch> dispatch;
        if (SUCCEEDED(opened.As(&dispatch))) *document = dispatch.Detach();
    }
    return hr;
} catch (...) {
    return E_FAIL;
}

STDMETHODIMP CKqPelk::SaveDocument(VARIANT target, IDispatch* document, IDispatch* descriptor) try {
    if (document == nullptr || descriptor == nullptr) return E_POINTER;
    ComPtr<IKqDocument> saved;
    if (FAILED(document->QueryInterface(IID_PPV_ARGS(&saved)))) return E_INVALIDARG;
    if (!filters_) return E_OUTOFMEMORY;
    return saved->SaveDocument(&target, filters_.Get(), descriptor);
} catch (...) {
    return E_FAIL;
}
