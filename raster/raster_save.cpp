// The save of a raster block into a save filter's IKqRasterBlockSaveSink, in the order a load
// filter fills a block: attributes, clip regions, the storage, the lines, Finish.
#include "raster/kq_raster_block.h"

#include "com/unique_variant.h"
#include "core/save_attributes.h"

#include <wrl/client.h>

#include <string>
#include <utility>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// The lists are handed over in place, not copied: the const is cast away because the sink takes
// long*, and the reinterpret_cast relies on long having 32 bits, as it does on Windows. An empty
// list becomes null.
long* Longs(const std::vector<int32_t>& v) {
    return v.empty() ? nullptr : reinterpret_cast<long*>(const_cast<int32_t*>(v.data()));
}

// The first region opens the clip and the later ones are appended, so three regions give one
// StartPolyClipRegion and two AppendPolyClipRegion calls. A clip in use with no regions makes no
// call.
HRESULT SaveRegions(const PolyClipRegions& clip, IKqRasterBlockSaveSink* sink) {
    if (!clip.InUse()) return S_OK;
    const std::vector<PolyClipRegion>& regions = clip.Regions();
    for (size_t i = 0; i < regions.size(); ++i) {
        const PolyClipRegion& r = regions[i];
        const HRESULT hr = i == 0 ? sink->StartPolyClipRegion(r.PointCount(), Longs(r.points), r.PolygonCount(),
                                                              Longs(r.polygon_counts), r.even_odd ? 1 : 0)
                                  : sink->AppendPolyClipRegion(r.PointCount(), Longs(r.points), r.PolygonCount(),
                                                               Longs(r.polygon_counts), r.even_odd ? 1 : 0);
        RETURN_IF_FAILED(hr);
    }
    return S_OK;
}

HRESULT SaveLines(const RasterStorage& storage, IKqRasterBlockSaveSink* sink) {
    const int32_t type = storage.LineDataType();
    if (storage.Kind() == RasterStorageKind::Dib) {
        const size_t pitch = storage.Pitch();
        for (int32_t r = 0; r < storage.Height(); ++r) {
            // r counts from the top while the buffer begins with the bottom row: with a height of
            // 3, r = 0 reads stored row 2 and r = 2 reads row 0. Pixels() must not be null here,
            // so the caller unpacks first.
            BYTE* row = const_cast<BYTE*>(storage.Pixels()) + static_cast<size_t>(storage.Height() - 1 - r) * pitch;
            RETURN_IF_FAILED(sink->AddScanline1(type, r, 1, static_cast<long>(pitch), row));
        }
        return S_OK;
    }
    const std::vector<RunLineBytes>& lines = storage.Runs().lines;
    for (size_t y = 0; y < lines.size(); ++y) {
        // A line without runs is skipped, but the others keep their own y, so the sink can see
        // gaps in the line numbers.
        if (lines[y].empty()) continue;
        RETURN_IF_FAILED(sink->AddScanline1(type, static_cast<long>(y), 1, static_cast<long>(lines[y].size()),
                                            const_cast<BYTE*>(lines[y].data())));
    }
    return S_OK;
}

}  // namespace

HRESULT STDMETHODCALLTYPE CKqRasterBlock::Save(IUnknown* SaveObject) {
    ComPtr<IKqRasterBlockSaveSink> sink;
    const HRESULT opened = OpenBlockSave(*this, SaveObject, sink);
    // Compared with S_OK rather than tested for failure, so a success code such as S_FALSE also
    // ends the save and reaches the caller.
    if (opened != S_OK) return opened;
    try {
        if (storage_.Empty()) return S_FALSE;
        PutVisibleAttributes(*this, sink.Get());

        // Has to be read before Unpack, which fills the pixels and so hides that only the packed
        // copy existed.
        const bool was_packed = storage_.IsPacked() && !storage_.Pixels();
        if (storage_.Kind() == RasterStorageKind::Dib) RETURN_IF_FAILED(RasterHr(storage_.Unpack()));
        // The lambda catches the early returns of RETURN_IF_FAILED, so the unpacked copy is
        // released below after a failed sink call too.
        const HRESULT hr = [&]() -> HRESULT {
            RETURN_IF_FAILED(SaveRegions(clip_, sink.Get()));
            // The sink is told the DIB's colour table in full: the colours given, then zeros.
            std::vector<uint32_t> table = storage_.DibColorTable();
            RETURN_IF_FAILED(sink->CreateRasterStorage(storage_.Width(), storage_.Height(), storage_.BitsPerPixel(),
                                                       storage_.DpiX(), storage_.DpiY(), compression_.Get(),
                                                       static_cast<long>(table.size()),
                                                       table.empty() ? nullptr : reinterpret_cast<long*>(table.data())));
            RETURN_IF_FAILED(SaveLines(storage_, sink.Get()));
            return sink->Finish();
        }();
        if (was_packed) storage_.ReleaseUnpacked();
        return hr;
    } catch (...) {
        // was_packed is out of scope here. Dropping the pixels loses nothing while a packed copy
        // exists, since Unpack can restore them.
        if (storage_.IsPacked()) storage_.ReleaseUnpacked();
        return com::CaughtHr();
    }
}
