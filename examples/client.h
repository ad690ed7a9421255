// What the example clients share: checked calls that say what failed, VARIANT values made in
// place, creation through COM, and writing a picture as a PNG through GDI+. They use the
// server only through COM and the type library's header.
#pragma once

#include "morvelane.h"

#include <gdiplus.h>
#include <windows.h>
#include <wrl/client.h>

#include <cstdio>
#include <string>
#include <vector>

namespace client {

using Microsoft::WRL::ComPtr;

// The program's name, which starts its messages.
inline const char* program = "client";

inline bool Check(HRESULT hr, const char* what) {
    if (FAILED(hr)) std::fprintf(stderr, "%s: %s failed: 0x%08lx\n", program, what, static_cast<unsigned long>(hr));
    return SUCCEEDED(hr);
}

inline VARIANT Long(long v) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_I4;
    r.lVal = v;
    return r;
}

inline VARIANT Text(const wchar_t* text) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_BSTR;
    r.bstrVal = SysAllocString(text);
    return r;
}

inline VARIANT Bool(bool v) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_BOOL;
    r.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    return r;
}

inline VARIANT Object(IUnknown* object) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_DISPATCH;
    object->QueryInterface(IID_PPV_ARGS(&r.pdispVal));
    return r;
}

// The attribute name of node as a number; 0 when it is missing or not a number.
inline double Number(IUnknown* node, const wchar_t* name) {
    ComPtr<IKqAttribute> bag;
    VARIANT value, number;
    VariantInit(&value);
    VariantInit(&number);
    BSTR n = SysAllocString(name);
    double result = 0;
    if (SUCCEEDED(node->QueryInterface(IID_PPV_ARGS(&bag))) && SUCCEEDED(bag->GetAttribute(n, nullptr, &value)) &&
        SUCCEEDED(VariantChangeType(&number, &value, 0, VT_R8))) {
        result = number.dblVal;
    }
    SysFreeString(n);
    VariantClear(&value);
    return result;
}

// Puts value, which it clears.
inline void Put(IKqAttribute* bag, const wchar_t* name, VARIANT value) {
    BSTR n = SysAllocString(name);
    bag->PutAttribute(n, value, 0);
    SysFreeString(n);
    VariantClear(&value);
}

template <class I>
inline ComPtr<I> Create(REFCLSID clsid) {
    ComPtr<I> object;
    Check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&object)), "CoCreateInstance");
    return object;
}

inline bool SavePng(HBITMAP bitmap, const std::wstring& path) {
    using namespace Gdiplus;
    UINT count = 0, bytes = 0;
    DllExports::GdipGetImageEncodersSize(&count, &bytes);
    std::vector<BYTE> buffer(bytes);
    auto* codecs = reinterpret_cast<ImageCodecInfo*>(buffer.data());
    DllExports::GdipGetImageEncoders(count, bytes, codecs);
    const CLSID* png = nullptr;
    for (UINT i = 0; i < count; ++i) {
        if (wcscmp(codecs[i].MimeType, L"image/png") == 0) png = &codecs[i].Clsid;
    }
    GpBitmap* image = nullptr;
    if (!png || DllExports::GdipCreateBitmapFromHBITMAP(bitmap, nullptr, &image) != Ok) return false;
    const bool saved = DllExports::GdipSaveImageToFile(image, path.c_str(), png, nullptr) == Ok;
    DllExports::GdipDisposeImage(image);
    return saved;
}

// Saves node as the child key of a new document through the root object, in the save format
// "Listing" (the example filters), opens that file again (its extension .txt chooses them) and
// hands out the reopened document's child key; null when a step failed, which it has said.
inline ComPtr<IDispatch> SaveListingAndReopen(IDispatch* node, const wchar_t* key, const std::wstring& path) {
    auto root = Create<IKqPelk>(CLSID_KqPelk);
    auto document = Create<IKqDocument>(CLSID_KqDocument);
    auto descriptor = Create<IKqAttribute>(CLSID_KqDescriptor);
    if (!root || !document || !descriptor) return nullptr;
    VARIANT child_key = Text(key);
    const bool added = Check(document->AddChild(child_key, node, VARIANT_FALSE, nullptr), "AddChild");
    Put(descriptor.Get(), L"SaveFormat", Text(L"Listing"));
    ComPtr<IDispatch> document_dispatch, descriptor_dispatch;
    document.As(&document_dispatch);
    descriptor.As(&descriptor_dispatch);
    VARIANT name = Text(path.c_str());
    ComPtr<IDispatch> reopened;
    ComPtr<IKqChildCollection> children;
    ComPtr<IDispatch> child;
    const bool found = added &&
                       Check(root->SaveDocument(name, document_dispatch.Get(), descriptor_dispatch.Get()), "SaveDocument") &&
                       Check(root->OpenDocument(name, &reopened), "OpenDocument") &&
                       Check(reopened.As(&children), "QueryInterface(IKqChildCollection)") &&
                       Check(children->GetChild(child_key, nullptr, nullptr, &child), "GetChild");
    VariantClear(&name);
    VariantClear(&child_key);
    if (!found) return nullptr;
    std::printf("%s: saved to %ls and opened again\n", program, path.c_str());
    return child;
}

// Whether a reopened picture equals the original pixel for pixel; says which when not.
inline bool SamePixels(const std::vector<DWORD>& reopened, const std::vector<DWORD>& original) {
    size_t differing = 0;
    for (size_t i = 0; i < reopened.size() && i < original.size(); ++i) differing += reopened[i] != original[i];
    if (differing != 0 || reopened.size() != original.size()) {
        std::fprintf(stderr, "%s: the reopened picture differs from the original in %zu pixels\n", program, differing);
        return false;
    }
    std::printf("%s: the reopened picture equals the original pixel for pixel\n", program);
    return true;
}

// Runs run in a single-threaded apartment with GDI+ started (for the PNG encoder and for the
// blocks' GDI+ output); 1 when COM cannot start, else what run returns.
template <class Run>
int WithComAndGdiplus(Run run) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    const int result = run();
    Gdiplus::GdiplusShutdown(token);
    CoUninitialize();
    return result;
}

}  // namespace client
