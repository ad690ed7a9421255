#include "tests/support/recording_save_sink.h"

#include "tests/support/com_test.h"

#include <cstdio>
#include <cstring>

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

namespace {

std::string Quoted(BSTR text) { return text ? "\"" + Narrow(text) + "\"" : "null"; }

std::string Numbers(long count, const long* values) {
    return std::to_string(count) + " [" + Longs(values, count) + "]";
}

std::string Font(long size, const BYTE* bytes) {
    std::string text = std::to_string(size);
    if (bytes == nullptr || size != sizeof(LOGFONTW)) return text;
    LOGFONTW f;
    std::memcpy(&f, bytes, sizeof f);
    return text + " h=" + std::to_string(f.lfHeight) + " w=" + std::to_string(f.lfWidth) + " esc=" +
           std::to_string(f.lfEscapement) + " weight=" + std::to_string(f.lfWeight) + " face=" + Narrow(f.lfFaceName);
}

std::string At(long x, long y) { return std::to_string(x) + "," + std::to_string(y); }

std::string Cell(long column, long row) { return "Cell " + At(column, row) + " "; }

std::string Rgb(long color) {
    char text[16];
    snprintf(text, sizeof text, "%06lx", static_cast<unsigned long>(color));
    return text;
}

}  // namespace

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendStandardText(long x, long y, BSTR text) {
    Log("AppendStandardText " + At(x, y) + " " + Quoted(text));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendSpacedText(long x, long y, BSTR text, long count, long* widths) {
    Log("AppendSpacedText " + At(x, y) + " " + Quoted(text) + " " + Numbers(count, widths));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendTabbedText(long x, long y, BSTR text, long origin, long count,
                                                              long* stops) {
    Log("AppendTabbedText " + At(x, y) + " " + Quoted(text) + " " + std::to_string(origin) + " " +
        Numbers(count, stops));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendFontInfo(long type, VARIANT value) {
    Log("AppendFontInfo " + std::to_string(type) + " " + Text(value));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendLogFont(long size, BYTE* font) {
    Log("AppendLogFont " + Font(size, font));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendTextColor1(long color) {
    Log("AppendTextColor1 " + Rgb(color));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendTextColor2(long red, long green, long blue) {
    Log("AppendTextColor2 " + std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendTextAlignment(long alignment) {
    Log("AppendTextAlignment " + std::to_string(alignment));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendTextJustification(long extra, long count) {
    Log("AppendTextJustification " + std::to_string(extra) + "," + std::to_string(count));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendDrawColor1(long red, long green, long blue) {
    Log("AppendDrawColor1 " + std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendDrawColor2(long color) {
    Log("AppendDrawColor2 " + Rgb(color));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendFillColor1(long red, long green, long blue) {
    Log("AppendFillColor1 " + std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendFillColor2(long color) {
    Log("AppendFillColor2 " + Rgb(color));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendLineStyle(long style) {
    Log("AppendLineStyle " + std::to_string(style));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendLineWidth(long width) {
    Log("AppendLineWidth " + std::to_string(width));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendPoint(long x, long y) {
    Log("AppendPoint " + At(x, y));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendLine(long x1, long y1, long x2, long y2) {
    Log("AppendLine " + At(x1, y1) + " " + At(x2, y2));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendRectangle(long x1, long y1, long x2, long y2, VARIANT_BOOL filled) {
    Log("AppendRectangle " + At(x1, y1) + " " + At(x2, y2) + " filled=" + std::to_string(filled));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendRoundedRectangle(long x1, long y1, long x2, long y2, long rx,
                                                                    long ry, VARIANT_BOOL filled) {
    Log("AppendRoundedRectangle " + At(x1, y1) + " " + At(x2, y2) + " r=" + At(rx, ry) +
        " filled=" + std::to_string(filled));
    return S_OK;
}

HRESULT RecordingSaveSink::AppendFontInfo(long column, long row, long type, VARIANT value) {
    return Table(Cell(column, row) + "AppendFontInfo " + std::to_string(type) + " " + Text(value));
}

HRESULT RecordingSaveSink::AppendLogFont(long column, long row, long size, BYTE* font) {
    return Table(Cell(column, row) + "AppendLogFont " + Font(size, font));
}

HRESULT RecordingSaveSink::AppendTextAlignment(long column, long row, long alignment) {
    return Table(Cell(column, row) + "AppendTextAlignment " + std::to_string(alignment));
}

HRESULT RecordingSaveSink::AppendTextColor1(long column, long row, long color) {
    return Table(Cell(column, row) + "AppendTextColor1 " + Rgb(color));
}

HRESULT RecordingSaveSink::AppendTextJustification(long column, long row, long extra, long count) {
    return Table(Cell(column, row) + "AppendTextJustification " + std::to_string(extra) + "," + std::to_string(count));
}

HRESULT RecordingSaveSink::AppendStandardText(long column, long row, long x, long y, BSTR text) {
    return Table(Cell(column, row) + "AppendStandardText " + At(x, y) + " " + Quoted(text));
}

HRESULT RecordingSaveSink::AppendSpacedText(long column, long row, long x, long y, BSTR text, long count,
                                            long* widths) {
    return Table(Cell(column, row) + "AppendSpacedText " + At(x, y) + " " + Quoted(text) + " " + Numbers(count, widths));
}

HRESULT RecordingSaveSink::AppendTabbedText(long column, long row, long x, long y, BSTR text, long origin, long count,
                                            long* stops) {
    return Table(Cell(column, row) + "AppendTabbedText " + At(x, y) + " " + Quoted(text) + " " + std::to_string(origin) + " " +
        Numbers(count, stops));
}

namespace {

std::string Range(long c1, long r1, long c2, long r2) { return At(c1, r1) + "," + At(c2, r2); }

}  // namespace

HRESULT RecordingSaveSink::Table(const std::string& line) {
    Log(line);
    const std::string& refuse = log_->refuse_table;
    return !refuse.empty() && line.compare(0, refuse.size(), refuse) == 0 ? E_ABORT : S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::CreateTableStorage1(long columns, long width, long rows, long height) {
    return Table("CreateTableStorage1 " + std::to_string(columns) + " " + std::to_string(width) + " " +
                 std::to_string(rows) + " " + std::to_string(height));
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::CreateTableStorage2(long columns, long* widths, long rows,
                                                                 long* heights) {
    return Table("CreateTableStorage2 " + Numbers(columns, widths) + " " + Numbers(rows, heights));
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::HiddenRows(long r1, long r2) { return Table("HiddenRows " + At(r1, r2)); }

HRESULT STDMETHODCALLTYPE RecordingSaveSink::HiddenColumns(long c1, long c2) {
    return Table("HiddenColumns " + At(c1, c2));
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::MergeCells(long c1, long r1, long c2, long r2) {
    return Table("MergeCells " + Range(c1, r1, c2, r2));
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::SetBorder1(long c1, long r1, long c2, long r2, long flags, long style,
                                                        long width, long color) {
    return Table("SetBorder1 " + Range(c1, r1, c2, r2) + " " + std::to_string(flags) + " " + std::to_string(style) +
                 " " + std::to_string(width) + " " + Rgb(color));
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::SetBorder2(long c1, long r1, long c2, long r2, long, long, long, long,
                                                        long, long) {
    return Table("SetBorder2 " + Range(c1, r1, c2, r2));
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::SetBackground1(long c1, long r1, long c2, long r2, long back,
                                                            long pattern_color, long pattern) {
    return Table("SetBackground1 " + Range(c1, r1, c2, r2) + " " + std::to_string(back) + " " +
                 std::to_string(pattern_color) + " " + std::to_string(pattern));
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::SetBackground2(long c1, long r1, long c2, long r2, long, long, long, long,
                                                            long, long, long) {
    return Table("SetBackground2 " + Range(c1, r1, c2, r2));
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::SetLogFont(long c1, long r1, long c2, long r2, long size, BYTE* font) {
    return Table("SetLogFont " + Range(c1, r1, c2, r2) + " " + Font(size, font));
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::SetTextAlignment(long c1, long r1, long c2, long r2, long alignment) {
    return Table("SetTextAlignment " + Range(c1, r1, c2, r2) + " " + std::to_string(alignment));
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::SetTextColor1(long c1, long r1, long c2, long r2, long color) {
    return Table("SetTextColor1 " + Range(c1, r1, c2, r2) + " " + Rgb(color));
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::SetTextColor2(long c1, long r1, long c2, long r2, long red, long green,
                                                           long blue) {
    return Table("SetTextColor2 " + Range(c1, r1, c2, r2) + " " + std::to_string(red) + "," + std::to_string(green) +
                 "," + std::to_string(blue));
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendTextColor2(long column, long row, long red, long green,
                                                              long blue) {
    return Table(Cell(column, row) + "AppendTextColor2 " + std::to_string(red) + "," + std::to_string(green) + "," +
                 std::to_string(blue));
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendMetaData(long column, long row, BSTR tag, VARIANT) {
    return Table(Cell(column, row) + "AppendMetaData " + Quoted(tag));
}

}  // namespace test
