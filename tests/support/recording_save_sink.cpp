#include "tests/support/recording_save_sink.h"

#include "tests/support/com_test.h"

#include <cstdio>

namespace test {

Microsoft::WRL::ComPtr<IKqSaveSink> RecordingSaveSink::Create(std::shared_ptr<SaveLog> log, int depth) {
    Microsoft::WRL::ComPtr<IKqSaveSink> sink;
    RecordingSaveSink* object = nullptr;
    if (SUCCEEDED((com::CreateInternal<RecordingSaveSink, IKqSaveSink>(sink.GetAddressOf(), &object)))) {
        object->log_ = std::move(log);
        object->depth_ = depth;
    }
    return sink;
}

std::string RecordingSaveSink::Text(const VARIANT& value) {
    char buffer[64];
    switch (value.vt) {
        case VT_I4: return std::to_string(value.lVal);
        case VT_I2: return std::to_string(value.iVal);
        case VT_UI1: return std::to_string(value.bVal);
        case VT_R8: std::snprintf(buffer, sizeof buffer, "%.17g", value.dblVal); return buffer;
        case VT_R4: std::snprintf(buffer, sizeof buffer, "%.9g", value.fltVal); return buffer;
        case VT_BOOL: return value.boolVal ? "true" : "false";
        case VT_BSTR: {
            std::string text(1, '"');
            text += Narrow(value.bstrVal);
            text += '"';
            return text;
        }
        case VT_EMPTY: return "empty";
        default: {
            std::string text = "<VT ";
            text += std::to_string(value.vt);
            text += '>';
            return text;
        }
    }
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::PutAttribute(BSTR name, VARIANT value) {
    Log("PutAttribute " + Narrow(name) + "=" + Text(value));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::CreateChildSink(long object_id, VARIANT child_index,
                                                             IKqDescriptorNative* link, IUnknown** child_sink) {
    Log("CreateChildSink " + std::to_string(object_id) + " " + Text(child_index) + (link ? " link" : " no-link"));
    if (child_sink == nullptr) return E_POINTER;
    *child_sink = nullptr;
    const auto refused = log_->refuse_children.find(object_id);
    if (refused != log_->refuse_children.end()) return refused->second;
    auto child = Create(log_, depth_ + 1);
    return child ? child->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(child_sink)) : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::EndNode() {
    Log("EndNode");
    return log_->end_node;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::Finish() {
    Log("Finish");
    return log_->finish;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::CreateMetaStorage(long buffer_size, RECT* extent, long map_mode,
                                                               VARIANT_BOOL enhanced) {
    char line[160];
    snprintf(line, sizeof line, "CreateMetaStorage %ld (%ld,%ld,%ld,%ld) mode=%ld %s", buffer_size,
             extent ? extent->left : 0L, extent ? extent->top : 0L, extent ? extent->right : 0L,
             extent ? extent->bottom : 0L, map_mode, enhanced == VARIANT_TRUE ? "emf" : "wmf");
    Log(line);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendMetaData(long buffer_size, BYTE* data) {
    std::string line = "AppendMetaData " + std::to_string(buffer_size);
    for (long i = 0; data && i < buffer_size && i < 4; ++i) {
        char hex[4];
        snprintf(hex, sizeof hex, " %02x", data[i]);
        line += hex;
    }
    Log(line);
    return S_OK;
}

namespace {

std::string Hex(const BYTE* bytes, long count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (long i = 0; bytes && i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string Longs(const long* values, long count) {
    std::string text;
    for (long i = 0; values && i < count; ++i) {
        if (i) text += ',';
        text += std::to_string(values[i]);
    }
    return text;
}

}  // namespace

HRESULT STDMETHODCALLTYPE RecordingSaveSink::CreateRasterStorage(long width, long height, long bpp, long dpi_x,
                                                                 long dpi_y, BSTR compression, long no_colors,
                                                                 long* colors) {
    std::string line = "CreateRasterStorage " + std::to_string(width) + "x" + std::to_string(height);
    line += " bpp=" + std::to_string(bpp) + " dpi=" + std::to_string(dpi_x) + "," + std::to_string(dpi_y);
    line += " compression=";
    if (compression) {
        line += '"';
        line += Narrow(compression);
        line += '"';
    } else {
        line += "null";
    }
    line += " colors=" + std::to_string(no_colors) + " " + Hex(reinterpret_cast<const BYTE*>(colors), no_colors * 4);
    Log(line);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AddScanline1(long type, long start, long count, long bytes_per_line,
                                                          BYTE* lines) {
    Log("AddScanline1 type=" + std::to_string(type) + " line=" + std::to_string(start) + " n=" +
        std::to_string(count) + " " + Hex(lines, count * bytes_per_line));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AddScanline2(long type, long start, long, long, BYTE*) {
    Log("AddScanline2 type=" + std::to_string(type) + " line=" + std::to_string(start));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::StartPolyClipRegion(long point_count, long* points, long polygon_count,
                                                                 long* polygon_counts, long even_odd) {
    Log("StartPolyClipRegion " + Longs(points, 2 * point_count) + " polygons=" +
        Longs(polygon_counts, polygon_count) + " even-odd=" + std::to_string(even_odd));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendPolyClipRegion(long point_count, long* points, long polygon_count,
                                                                  long* polygon_counts, long even_odd) {
    Log("AppendPolyClipRegion " + Longs(points, 2 * point_count) + " polygons=" +
        Longs(polygon_counts, polygon_count) + " even-odd=" + std::to_string(even_odd));
    return S_OK;
}

}  // namespace test
