// Example load filter for Windows metafiles: an enhanced metafile (.emf), a Windows metafile
// with the placeable header (.wmf, as drawing programs write them), or a plain Windows metafile
// without it. The filter reads the data object's stream whole and builds one container,
// "Metafile", holding one meta block, "Picture", whose extent is the picture's frame:
//   EMF             the header's rclFrame, in hundredths of a millimetre, played in MM_TEXT
//   placeable WMF   the header's bounding box, in the header's units per inch, MM_ANISOTROPIC
//   plain WMF       the window its first SetWindowOrg and SetWindowExt records give, or a
//                   window at (0, 0) of one unit when it has none, MM_ANISOTROPIC
// The meta block takes its extent as inclusive (a width of right - left + 1), so the frame of a
// WMF, a size, ends one unit before origin + size; an EMF's rclFrame is inclusive already.
//
// A file whose signature does not fit (no EMF header with its signature, no placeable key
// with the right checksum, no WMF header) is refused with HRESULT_FROM_WIN32(ERROR_INVALID_DATA)
// before anything is put into the document, so that the next filter is tried. A file whose
// signature fits is opened whatever its records are: the meta block checks them itself and
// draws nothing when they are not sound.
#include "com/hr.h"
#include "com/object.h"
#include "morvelane.h"

#include <windows.h>
#include <wrl/client.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Microsoft::WRL::ComPtr;

const HRESULT kNotAMetafile = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);

// A little-endian value at p, which need not be aligned.
template <class T>
T At(const BYTE* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
constexpr auto U16 = At<uint16_t>;
constexpr auto I16 = At<int16_t>;
constexpr auto U32 = At<uint32_t>;
constexpr auto I32 = At<int32_t>;

// What the filter hands the meta block: the metafile's bytes (from offset on), its kind, its
// frame and the mapping mode it plays in.
struct Picture {
    bool enhanced = false;
    size_t offset = 0;
    RECT frame{0, 0, 0, 0};
    long map_mode = MM_TEXT;
};

// ENHMETAHEADER: iType 1 at 0, rclFrame at 24, dSignature " EMF" at 40.
bool ReadEmf(const std::vector<BYTE>& bytes, Picture* picture) {
    constexpr uint32_t kSignature = 0x464D4520;
    if (bytes.size() < 44 || U32(bytes.data()) != EMR_HEADER || U32(bytes.data() + 40) != kSignature) return false;
    const BYTE* frame = bytes.data() + 24;
    picture->enhanced = true;
    picture->frame = RECT{I32(frame), I32(frame + 4), I32(frame + 8), I32(frame + 12)};
    picture->map_mode = MM_TEXT;
    return true;
}

// The 9-word METAHEADER: type 1 (memory) or 2 (disk), header size 9, version 0x100 or 0x300.
bool IsWmfHeader(const BYTE* p, size_t size) {
    if (size < 18) return false;
    const uint16_t type = U16(p), words = U16(p + 2), version = U16(p + 4);
    return (type == 1 || type == 2) && words == 9 && (version == 0x100 || version == 0x300);
}

// The placeable header: the key, a handle word, the bounding box (four 16-bit values), the
// units per inch, a reserved double word and the checksum, the exclusive-or of the ten words
// before it. A wrong checksum is no placeable header.
bool ReadPlaceableWmf(const std::vector<BYTE>& bytes, Picture* picture) {
    constexpr uint32_t kKey = 0x9AC6CDD7;
    constexpr size_t kHeader = 22;
    if (bytes.size() < kHeader || U32(bytes.data()) != kKey) return false;
    uint16_t sum = 0;
    for (size_t i = 0; i < 20; i += 2) sum ^= U16(bytes.data() + i);
    if (sum != U16(bytes.data() + 20)) return false;
    const BYTE* box = bytes.data() + 6;
    const long left = I16(box), top = I16(box + 2), right = I16(box + 4), bottom = I16(box + 6);
    picture->enhanced = false;
    picture->offset = kHeader;
    picture->frame = RECT{left, top, right - 1, bottom - 1};
    picture->map_mode = MM_ANISOTROPIC;
    return true;
}

// A plain WMF's frame from its first window records (META_SETWINDOWORG, META_SETWINDOWEXT:
// y before x). The walk stops at the end record or at the first record that does not fit.
bool ReadPlainWmf(const std::vector<BYTE>& bytes, Picture* picture) {
    if (!IsWmfHeader(bytes.data(), bytes.size())) return false;
    constexpr uint16_t kSetWindowOrg = 0x020B, kSetWindowExt = 0x020C;
    long x = 0, y = 0, width = 1, height = 1;
    bool have_org = false, have_ext = false;
    const size_t size = bytes.size();
    size_t at = 18;
    while (size - at >= 6 && !(have_org && have_ext)) {
        const size_t words = U32(bytes.data() + at);
        if (words < 3 || words > (size - at) / 2) break;
        const uint16_t function = U16(bytes.data() + at + 4);
        if (function == 0) break;
        if (words >= 5 && (function == kSetWindowOrg || function == kSetWindowExt)) {
            const long second = I16(bytes.data() + at + 6), first = I16(bytes.data() + at + 8);
            if (function == kSetWindowOrg && !have_org) {
                x = first, y = second, have_org = true;
            } else if (function == kSetWindowExt && !have_ext) {
                width = first, height = second, have_ext = true;
            }
        }
        at += words * 2;
    }
    // The inclusive end of a size: one unit back towards the origin, either way.
    const auto end = [](long origin, long size) { return origin + (size > 0 ? size - 1 : size < 0 ? size + 1 : 0); };
    picture->enhanced = false;
    picture->offset = 0;
    picture->frame = RECT{x, y, end(x, width), end(y, height)};
    picture->map_mode = MM_ANISOTROPIC;
    return true;
}

HRESULT ReadStream(IKqDataObject* data, std::vector<BYTE>* bytes) {
    ComPtr<IUnknown> storage;
    ComPtr<IStream> stream;
    RETURN_IF_FAILED(data->Storage(&storage));
    if (!storage || FAILED(storage.As(&stream))) return E_FAIL;
    BYTE buffer[65536];
    for (;;) {
        ULONG read = 0;
        const HRESULT hr = stream->Read(buffer, sizeof buffer, &read);
        RETURN_IF_FAILED(hr);
        // The meta block counts its bytes in a long.
        if (read > static_cast<size_t>(LONG_MAX) - bytes->size()) return kNotAMetafile;
        bytes->insert(bytes->end(), buffer, buffer + read);
        if (read == 0 || hr == S_FALSE) break;
    }
    return S_OK;
}

// A child of kind type under parent, by key.
HRESULT CreateChild(IUnknown* parent, const wchar_t* key, long type, IDispatch** child) {
    ComPtr<IKqChildCollection> children;
    RETURN_IF_FAILED(parent->QueryInterface(IID_PPV_ARGS(&children)));
    VARIANT name;
    name.vt = VT_BSTR;
    name.bstrVal = SysAllocString(key);
    RETURN_IF_NULL_ALLOC(name.bstrVal);
    VARIANT kind;
    kind.vt = VT_I4;
    kind.lVal = type;
    const HRESULT hr = children->CreateChild(name, kind, VARIANT_FALSE, nullptr, child);
    VariantClear(&name);
    RETURN_IF_FAILED(hr);
    return *child ? S_OK : E_FAIL;
}

// The container and its meta block. The block is updated once it holds every byte, so that its
// crop box (the frame) reaches the container. A placeable header without a metafile behind it
// leaves the block empty.
HRESULT Build(IKqDocument* document, const std::vector<BYTE>& bytes, const Picture& picture) {
    ComPtr<IDispatch> container, block;
    RETURN_IF_FAILED(CreateChild(document, L"Metafile", KQ_CONTAINER, &container));
    RETURN_IF_FAILED(CreateChild(container.Get(), L"Picture", KQ_META_BLOCK, &block));
    ComPtr<IKqMetaBlockNative> meta;
    RETURN_IF_FAILED(block.As(&meta));
    const long size = static_cast<long>(bytes.size() - picture.offset);
    if (size > 0) {
        RECT frame = picture.frame;
        RETURN_IF_FAILED(meta->CreateMetaStorage(size, &frame, picture.map_mode,
                                                 picture.enhanced ? VARIANT_TRUE : VARIANT_FALSE));
        RETURN_IF_FAILED(meta->AppendMetaData(size, const_cast<BYTE*>(bytes.data() + picture.offset)));
    }
    return meta->Update();
}

class CMetafileFilter : public com::ObjectRoot, public IKqLoadFilter {
public:
    using Interfaces = com::InterfaceList<IKqLoadFilter>;
    static constexpr bool kAggregatable = false;

    STDMETHODIMP Load(IKqDataObject* data, IKqDocument* document, IKqFilters*) override try {
        if (data == nullptr || document == nullptr) return E_POINTER;
        std::vector<BYTE> bytes;
        RETURN_IF_FAILED(ReadStream(data, &bytes));
        Picture picture;
        if (!ReadEmf(bytes, &picture) && !ReadPlaceableWmf(bytes, &picture) && !ReadPlainWmf(bytes, &picture)) {
            return kNotAMetafile;
        }
        return Build(document, bytes, picture);
    } catch (...) {
        return com::CaughtHr();
    }
    // The whole tree is built by Load: there are no nodes to load later.
    STDMETHODIMP LoadNode(VARIANT*, VARIANT_BOOL, IDispatch** node) override {
        if (node) *node = nullptr;
        return E_NOTIMPL;
    }
};

}  // namespace

HRESULT CreateMetafileFilter(IUnknown* outer, REFIID iid, void** out) {
    return com::CreateInstance<CMetafileFilter>(outer, iid, out);
}
