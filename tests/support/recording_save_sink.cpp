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

}  // namespace test
