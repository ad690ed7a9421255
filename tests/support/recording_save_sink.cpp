/*
 * Stands in for a real save sink: the interface methods turn their arguments into one line of
 * text, pass it to Log and return an HRESULT that a test can preset. A sink and the children it
 * creates share one SaveLog, so the presets in it (fail, refuse_children, end_node, finish) apply
 * to the whole tree. Three paths exist: some methods log and return S_OK, others go through Call,
 * which looks up the method name in log_->fail, and table and cell methods go through Table, which
 * first skips a cell prefix. The lookup reads the name back out of the logged text, so the layout
 * of a line is part of the logic. The small text helpers keep formats uniform, and Args with
 * KQ_CALL builds the lines for the later drawing methods.
 */
#include "tests/support/recording_save_sink.h"

#include "tests/support/com_test.h"

#include <cstdio>
#include <cstring>

namespace test {

// Returns an empty pointer if creation fails, and callers have to check for that. The log is taken
// by value, so a child can be given a copy of its parent's shared_ptr while the last step here
// moves it into the object.
Microsoft::WRL::ComPtr<IKqSaveSink> RecordingSaveSink::Create(std::shared_ptr<SaveLog> log, int depth) {
    Microsoft::WRL::ComPtr<IKqSaveSink> sink;
    RecordingSaveSink* object = nullptr;
    // The extra parentheses are needed because SUCCEEDED is a macro: without them the comma
    // between the template arguments would split the call into two macro arguments. The call
    // yields two views of one object, the interface pointer that sink owns and a raw pointer for
    // setting private fields.
    if (SUCCEEDED((com::CreateInternal<RecordingSaveSink, IKqSaveSink>(sink.GetAddressOf(), &object)))) {
        // These fields are filled in only after creation, so no interface method may run on the
        // sink before this point: the methods that read log_ would dereference a null pointer.
        object->log_ = std::move(log);
        object->depth_ = depth;
    }
    return sink;
}

// Formats by the exact vt tag and only reads the value, so ownership of a BSTR stays with the
// caller. Text is quoted, which keeps the string "5" apart from the number 5 and an empty string
// apart from VT_EMPTY.
std::string RecordingSaveSink::Text(const VARIANT& value) {
    char buffer[64];
    switch (value.vt) {
        case VT_I4: return std::to_string(value.lVal);
        case VT_I2: return std::to_string(value.iVal);
        case VT_UI1: return std::to_string(value.bVal);
        // 17 significant digits are enough to tell any two different doubles apart, and 9 do the
        // same for floats. The price is visible rounding: 0.1 is logged as 0.10000000000000001 as
        // a double and as 0.100000001 as a float.
        case VT_R8: std::snprintf(buffer, sizeof buffer, "%.17g", value.dblVal); return buffer;
        case VT_R4: std::snprintf(buffer, sizeof buffer, "%.9g", value.fltVal); return buffer;
        // Any nonzero boolVal counts as true here, unlike Args::B, which spells out values other
        // than VARIANT_TRUE and VARIANT_FALSE as numbers.
        case VT_BOOL: return value.boolVal ? "true" : "false";
        case VT_BSTR: {
            std::string text(1, '"');
            text += Narrow(value.bstrVal);
            text += '"';
            return text;
        }
        case VT_EMPTY: return "empty";
        // Types without a case, including by-reference ones, show their tag instead of a value. A
        // VT_UI4 is logged as <VT 19>, and a VT_BYREF string as <VT 16392>, since 8 + 16384 has no
        // case of its own.
        default: {
            std::string text = "<VT ";
            text += std::to_string(value.vt);
            text += '>';
            return text;
        }
    }
}

// Does not consult log_->fail, so an entry for PutAttribute there has no effect on the result.
HRESULT STDMETHODCALLTYPE RecordingSaveSink::PutAttribute(BSTR name, VARIANT value) {
    Log("PutAttribute " + Narrow(name) + "=" + Text(value));
    return S_OK;
}

// Hands out a new sink that writes to the same log one level deeper, unless the test listed
// object_id in refuse_children. On success the caller owns the reference returned in child_sink.
HRESULT STDMETHODCALLTYPE RecordingSaveSink::CreateChildSink(long object_id, VARIANT child_index,
                                                             IKqDescriptorNative* link, IUnknown** child_sink) {
    // Logged before any check, so calls that end in E_POINTER or a refusal still leave a line. Of
    // the link only its presence is recorded, not its content.
    Log("CreateChildSink " + std::to_string(object_id) + " " + Text(child_index) + (link ? " link" : " no-link"));
    if (child_sink == nullptr) return E_POINTER;
    *child_sink = nullptr;
    // The output is already null at this point, so a refused caller gets the preset HRESULT
    // together with a null child. The key is the object id alone; child_index plays no part in the
    // choice.
    const auto refused = log_->refuse_children.find(object_id);
    if (refused != log_->refuse_children.end()) return refused->second;
    // Copying log_ rather than moving it keeps this sink usable after the child exists. The local
    // ComPtr drops its own reference on return, so QueryInterface has to add the one that keeps
    // the child alive for the caller.
    auto child = Create(log_, depth_ + 1);
    return child ? child->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(child_sink)) : E_OUTOFMEMORY;
}

// The result comes from the shared log, so one preset end_node value is returned by every sink of
// the tree, whatever its depth. Finish works the same way with its own field.
HRESULT STDMETHODCALLTYPE RecordingSaveSink::EndNode() {
    Log("EndNode");
    return log_->end_node;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::Finish() {
    Log("Finish");
    return log_->finish;
}

// A null extent is logged as (0,0,0,0), the same as an all-zero rectangle. Only the exact value
// VARIANT_TRUE (-1) gives "emf"; a plain 1 is logged as "wmf".
HRESULT STDMETHODCALLTYPE RecordingSaveSink::CreateMetaStorage(long buffer_size, RECT* extent, long map_mode,
                                                               VARIANT_BOOL enhanced) {
    char line[160];
    snprintf(line, sizeof line, "CreateMetaStorage %ld (%ld,%ld,%ld,%ld) mode=%ld %s", buffer_size,
             extent ? extent->left : 0L, extent ? extent->top : 0L, extent ? extent->right : 0L,
             extent ? extent->bottom : 0L, map_mode, enhanced == VARIANT_TRUE ? "emf" : "wmf");
    return Call(line);
}

// Logs the full size but at most the first four bytes, which keeps lines short for large
// metafiles. Six bytes 01 to 06 give "AppendMetaData 6 01 02 03 04", and null data gives just the
// size.
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendMetaData(long buffer_size, BYTE* data) {
    std::string line = "AppendMetaData " + std::to_string(buffer_size);
    for (long i = 0; data && i < buffer_size && i < 4; ++i) {
        // Exactly fits a blank, two hex digits and the terminator. A BYTE is at most 255, so %02x
        // cannot produce a third digit.
        char hex[4];
        snprintf(hex, sizeof hex, " %02x", data[i]);
        line += hex;
    }
    return Call(line);
}

namespace {

// Two lowercase digits per byte, high half first, with no separators: the bytes 0x0a 0xff become
// "0aff". Null bytes or a count of zero or less give an empty string, so callers that need to see
// null must say so themselves, as Args::Bytes does.
std::string Hex(const BYTE* bytes, long count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (long i = 0; bytes && i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Joins with commas and no blanks. Null gives an empty string here, whereas Args::List writes
// "null", so the two are not interchangeable without changing expected log lines.
std::string Longs(const long* values, long count) {
    std::string text;
    for (long i = 0; values && i < count; ++i) {
        if (i) text += ',';
        text += std::to_string(values[i]);
    }
    return text;
}

}  // namespace

// Quotes a compression string and writes a bare null for a missing one, so that null and an empty
// string can be told apart in the log. It returns S_OK without looking at log_->fail.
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
    // The palette is dumped as raw memory, four bytes per long, so each entry appears in
    // little-endian order: 0x00112233 reads as 33221100. The array must hold no_colors entries
    // unless it is null, in which case the line ends after the count and a blank.
    line += " colors=" + std::to_string(no_colors) + " " + Hex(reinterpret_cast<const BYTE*>(colors), no_colors * 4);
    Log(line);
    return S_OK;
}

// Logs every pixel byte, count * bytes_per_line of them, so the buffer must really be that large.
// Two lines of 4 bytes give 16 hex digits.
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AddScanline1(long type, long start, long count, long bytes_per_line,
                                                          BYTE* lines) {
    Log("AddScanline1 type=" + std::to_string(type) + " line=" + std::to_string(start) + " n=" +
        std::to_string(count) + " " + Hex(lines, count * bytes_per_line));
    return S_OK;
}

// Only the type and the first line number are recorded; a test cannot see the count, the stride or
// the pixels through this call.
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AddScanline2(long type, long start, long, long, BYTE*) {
    Log("AddScanline2 type=" + std::to_string(type) + " line=" + std::to_string(start));
    return S_OK;
}

// A point is two longs, x then y, hence 2 * point_count values: a triangle reads 6 longs from
// points. polygon_counts is read separately with polygon_count entries, and the two counts are not
// compared with each other.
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

// Null becomes a bare null and an empty string becomes two quotes, so expectations can distinguish
// them.
std::string Quoted(BSTR text) { return text ? "\"" + Narrow(text) + "\"" : "null"; }

// The count is written even when the array is null, so three missing widths show as "3 []" and
// three real ones as, say, "3 [5,6,7]".
std::string Numbers(long count, const long* values) {
    return std::to_string(count) + " [" + Longs(values, count) + "]";
}

// Expands the font only when there are bytes and the size is exactly that of LOGFONTW, 92 bytes;
// otherwise the line carries just the size. A structure of another size is therefore never read as
// a LOGFONTW.
std::string Font(long size, const BYTE* bytes) {
    std::string text = std::to_string(size);
    if (bytes == nullptr || size != sizeof(LOGFONTW)) return text;
    LOGFONTW f;
    // Copied rather than cast, because a BYTE pointer carries no promise of the alignment that
    // LOGFONTW needs.
    std::memcpy(&f, bytes, sizeof f);
    return text + " h=" + std::to_string(f.lfHeight) + " w=" + std::to_string(f.lfWidth) + " esc=" +
           std::to_string(f.lfEscapement) + " weight=" + std::to_string(f.lfWeight) + " face=" + Narrow(f.lfFaceName);
}

std::string At(long x, long y) { return std::to_string(x) + "," + std::to_string(y); }

// Table depends on this exact shape: the word Cell, one blank, coordinates without a blank inside,
// one blank. Adding a space after the comma would make Table take the row for the method name.
std::string Cell(long column, long row) { return "Cell " + At(column, row) + " "; }

// Prints the number itself in hex, not red first: RGB(255, 0, 0) is 255 and so reads 0000ff. Six
// digits is a minimum, so -1 gives ffffffff.
std::string Rgb(long color) {
    char text[16];
    snprintf(text, sizeof text, "%06lx", static_cast<unsigned long>(color));
    return text;
}

}  // namespace

// This and most of the neighbouring text methods answer S_OK whatever log_->fail holds. The
// versions that take a column and a row go through Table and do honour it.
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

// Unlike the other text methods around it, this one uses Call, so a test can make it fail with an
// AppendLogFont entry. The same entry also fails the cell version, because Table looks up the same
// name.
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendLogFont(long size, BYTE* font) {
    return Call("AppendLogFont " + Font(size, font));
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
    return Call("AppendDrawColor1 " + std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue));
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendDrawColor2(long color) {
    return Call("AppendDrawColor2 " + Rgb(color));
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendFillColor1(long red, long green, long blue) {
    return Call("AppendFillColor1 " + std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue));
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendFillColor2(long color) {
    return Call("AppendFillColor2 " + Rgb(color));
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendLineStyle(long style) {
    return Call("AppendLineStyle " + std::to_string(style));
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendLineWidth(long width) {
    return Call("AppendLineWidth " + std::to_string(width));
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendPoint(long x, long y) {
    return Call("AppendPoint " + At(x, y));
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendLine(long x1, long y1, long x2, long y2) {
    return Call("AppendLine " + At(x1, y1) + " " + At(x2, y2));
}

// The flag is logged as a number here, so VARIANT_TRUE shows as filled=-1. The overload with
// double coordinates writes true or false and separates values with blanks instead of commas, so
// the log shows which overload was called.
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendRectangle(long x1, long y1, long x2, long y2, VARIANT_BOOL filled) {
    return Call("AppendRectangle " + At(x1, y1) + " " + At(x2, y2) + " filled=" + std::to_string(filled));
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendRoundedRectangle(long x1, long y1, long x2, long y2, long rx,
                                                                    long ry, VARIANT_BOOL filled) {
    return Call("AppendRoundedRectangle " + At(x1, y1) + " " + At(x2, y2) + " r=" + At(rx, ry) +
        " filled=" + std::to_string(filled));
}

// The cell versions put the column and row in front of the method name and otherwise use the same
// argument format as the plain versions. Column comes first in the prefix, as in the parameters.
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

// Corner order is column, row, column, row, so "0,1,2,3" spans columns 0 to 2 and rows 1 to 3.
std::string Range(long c1, long r1, long c2, long r2) { return At(c1, r1) + "," + At(c2, r2); }

}  // namespace

// Like Call, but finds the method name behind an optional cell prefix. Without this step the
// lookup key for each cell call would be the word Cell, and single methods could not be made to
// fail.
HRESULT RecordingSaveSink::Table(const std::string& line) {
    // rfind with position 0 can match only at the start of the line, so the text "Cell " inside a
    // quoted argument does not count as a prefix.
    if (line.rfind("Cell ", 0) != 0) return Call(line);
    Log(line);
    // Position 5 is just past "Cell ", so the next blank ends the coordinates. In "Cell 2,3
    // AppendLogFont 92" that blank is at 8 and the name starts at 9.
    const size_t name = line.find(' ', 5) + 1;
    // The name runs to the next blank, at 22 in that example, giving 13 characters. If no blank
    // follows, find returns npos and substr simply stops at the end of the line.
    const auto failed = log_->fail.find(line.substr(name, line.find(' ', name) - name));
    return failed == log_->fail.end() ? S_OK : failed->second;
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::CreateTableStorage1(long columns, long width, long rows, long height) {
    return Table("CreateTableStorage1 " + std::to_string(columns) + " " + std::to_string(width) + " " +
                 std::to_string(rows) + " " + std::to_string(height));
}

// The column widths and the row heights each carry their own count, so widths must hold columns
// entries and heights must hold rows entries unless the pointer is null.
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

// Only the cell range reaches the log; the border arguments are left unnamed and cannot be checked
// through it. SetBackground2 treats its colours in the same way.
HRESULT STDMETHODCALLTYPE RecordingSaveSink::SetBorder2(long c1, long r1, long c2, long r2, long, long, long, long,
                                                        long, long) {
    return Table("SetBorder2 " + Range(c1, r1, c2, r2));
}

// Both colours are logged in decimal, unlike SetBorder1 and SetTextColor1, which use the hex form
// from Rgb. Expected lines have to follow this difference.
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

// The value is not logged, only the quoted tag. The key for a preset failure is AppendMetaData,
// shared with the overload that takes raw bytes.
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendMetaData(long column, long row, BSTR tag, VARIANT) {
    return Table(Cell(column, row) + "AppendMetaData " + Quoted(tag));
}

namespace {

// One logged 2D sink call: the name, then each argument after a blank.
class Args {
public:
    // The name must contain no blank, because Call takes everything before the first blank as the
    // key for its lookup.
    explicit Args(const char* name) : text_(name) {}

    Args& L(long v) { return Add(Number(v)); }
    Args& D(double v) { return Add(Number(v)); }
    // Separates the two defined values from anything else: -1 gives true, 0 gives false, and a
    // caller that passes 1 is exposed by a literal 1 in the log.
    Args& B(VARIANT_BOOL v) {
        return Add(v == VARIANT_TRUE ? "true" : v == VARIANT_FALSE ? "false" : std::to_string(v));
    }
    Args& S(BSTR v) {
        if (!v) return Add("null");
        std::string text(1, '"');
        text += Narrow(v);
        text += '"';
        return Add(text);
    }
    Args& Bytes(const BYTE* bytes, long count) { return Add(bytes ? Hex(bytes, count) : std::string("null")); }
    template <class T>
    Args& List(const T* values, long count) {
        // A null array is written as null. A non-null array with no entries adds an empty
        // argument, which leaves only the separating blank.
        if (!values) return Add("null");
        std::string text;
        for (long i = 0; i < count; ++i) {
            if (i) text += ',';
            // The overload of Number follows the element type. Floats are promoted to double, so
            // 0.1f shows as 0.10000000149011612, more digits than Text gives for a VT_R4.
            text += Number(values[i]);
        }
        return Add(text);
    }
    // Returns a reference into the object, which is often a temporary. It stays valid until the
    // end of the full expression, long enough for a Call in the same statement but not for keeping
    // in a reference variable.
    const std::string& Text() const { return text_; }

private:
    static std::string Number(long v) { return std::to_string(v); }
    // Whole numbers lose their decimal point: 3.0 is written as 3, just as the long overload
    // writes it. The longest result of this format is 24 characters, so the buffer is large
    // enough.
    static std::string Number(double v) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.17g", v);
        return buffer;
    }
    // The blank goes in front of each value, so a call without arguments has no trailing blank.
    // Returning *this is what allows the chained style used with KQ_CALL.
    Args& Add(const std::string& v) {
        text_ += ' ';
        text_ += v;
        return *this;
    }

    std::string text_;
};

}  // namespace

// Logs first and looks up afterwards, so a call that is made to fail still appears in the log.
// Overloads share one entry, since the key is only the method name.
HRESULT RecordingSaveSink::Call(const std::string& line) {
    Log(line);
    // For a line without arguments find returns npos, and substr then yields the whole line, which
    // is the bare name.
    const auto failed = log_->fail.find(line.substr(0, line.find(' ')));
    return failed == log_->fail.end() ? S_OK : failed->second;
}

// The incoming value has to be logged before it is overwritten with 42; a null pointer is logged
// as -1. The output is written even when a preset failure is returned.
HRESULT STDMETHODCALLTYPE RecordingSaveSink::QueryLong(long* value) {
    const HRESULT hr = Call(Args("QueryLong").L(value ? *value : -1).Text());
    if (value) *value = 42;
    return hr;
}

// Supplies the whole body of a method, including the return. The args parameter is a chain that
// starts with a dot and is pasted onto the Args temporary, and the commas inside its parentheses
// do not split it. The name is turned into a string and becomes the key in log_->fail, so it
// should match the method.
#define KQ_CALL(name, args) return Call(Args(#name) args.Text())

// The comma with nothing after it passes an empty chain, so the line is just the method name.
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendDrawColor3() { KQ_CALL(AppendDrawColor3, ); }
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendFillColor3() { KQ_CALL(AppendFillColor3, ); }
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendDrawColor(long r, long g, long b) {
    KQ_CALL(AppendDrawColor, .L(r).L(g).L(b));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendDrawColorBack() { KQ_CALL(AppendDrawColorBack, ); }
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendFillColor(long r, long g, long b) {
    KQ_CALL(AppendFillColor, .L(r).L(g).L(b));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendFillColorBack() { KQ_CALL(AppendFillColorBack, ); }
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendLayer(long layer) { KQ_CALL(AppendLayer, .L(layer)); }
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendPen(long pen) { KQ_CALL(AppendPen, .L(pen)); }
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendPolyFillMode(long mode) { KQ_CALL(AppendPolyFillMode, .L(mode)); }
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendLineStipple(long factor, long pattern) {
    KQ_CALL(AppendLineStipple, .L(factor).L(pattern));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendLineWidth(double width) { KQ_CALL(AppendLineWidth, .D(width)); }
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendLineWeight(long weight) { KQ_CALL(AppendLineWeight, .L(weight)); }
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendLineAttributes(long attributes) {
    KQ_CALL(AppendLineAttributes, .L(attributes));
}
// The count is logged next to the list, so a null list with a count of 2 reads "AppendLineDash 2
// null". The double overload gives the same text for whole numbers.
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendLineDash(long count, long* list) {
    KQ_CALL(AppendLineDash, .L(count).List(list, count));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendLineDash(long count, double* list) {
    KQ_CALL(AppendLineDash, .L(count).List(list, count));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendDrawMode(long mode) { KQ_CALL(AppendDrawMode, .L(mode)); }
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendMarkupObject(long id) { KQ_CALL(AppendMarkupObject, .L(id)); }
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendEntity(long type, long low, long high) {
    KQ_CALL(AppendEntity, .L(type).L(low).L(high));
}
// Exactly size bytes are dumped in hex; width and height are logged but not used to work out the
// length.
HRESULT STDMETHODCALLTYPE RecordingSaveSink::DefineFillPattern(long index, long width, long height, long size,
                                                               BYTE* pattern) {
    KQ_CALL(DefineFillPattern, .L(index).L(width).L(height).L(size).Bytes(pattern, size));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendFillStyle(long type, long style) {
    KQ_CALL(AppendFillStyle, .L(type).L(style));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendSubBlock(BSTR name, BSTR source, long state, long flags) {
    KQ_CALL(AppendSubBlock, .S(name).S(source).L(state).L(flags));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendSubBlockEnd() { KQ_CALL(AppendSubBlockEnd, ); }
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendSubBlockAttribute(BSTR tag, BSTR value) {
    KQ_CALL(AppendSubBlockAttribute, .S(tag).S(value));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendSubBlockExtraData(BSTR handle, double rotation, double x, double y,
                                                                     double z, double sx, double sy, double sz) {
    KQ_CALL(AppendSubBlockExtraData, .S(handle).D(rotation).D(x).D(y).D(z).D(sx).D(sy).D(sz));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendPoint(double x, double y) { KQ_CALL(AppendPoint, .D(x).D(y)); }
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendLine(double x1, double y1, double x2, double y2) {
    KQ_CALL(AppendLine, .D(x1).D(y1).D(x2).D(y2));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendRectangle(double x1, double y1, double x2, double y2,
                                                             VARIANT_BOOL filled) {
    KQ_CALL(AppendRectangle, .D(x1).D(y1).D(x2).D(y2).B(filled));
}
// This and the double overload give identical lines for whole numbers: 1, 2, 3 and VARIANT_TRUE
// read "AppendCircle 1 2 3 true" from either. A test that must know which one ran needs fractional
// coordinates.
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendCircle(long cx, long cy, long r, VARIANT_BOOL filled) {
    KQ_CALL(AppendCircle, .L(cx).L(cy).L(r).B(filled));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendCircle(double cx, double cy, double r, VARIANT_BOOL filled) {
    KQ_CALL(AppendCircle, .D(cx).D(cy).D(r).B(filled));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendEllipse(long cx, long cy, long rx, long ry, double rotation,
                                                           VARIANT_BOOL filled) {
    KQ_CALL(AppendEllipse, .L(cx).L(cy).L(rx).L(ry).D(rotation).B(filled));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendEllipse(double cx, double cy, double rx, double ry,
                                                           double rotation, VARIANT_BOOL filled) {
    KQ_CALL(AppendEllipse, .D(cx).D(cy).D(rx).D(ry).D(rotation).B(filled));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendArc1(long cx, long cy, long x1, long y1, long x2, long y2) {
    KQ_CALL(AppendArc1, .L(cx).L(cy).L(x1).L(y1).L(x2).L(y2));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendArc2(long x1, long y1, long x2, long y2, long x3, long y3) {
    KQ_CALL(AppendArc2, .L(x1).L(y1).L(x2).L(y2).L(x3).L(y3));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendArc3(long cx, long cy, long rx, long ry, double start, double span,
                                                        double rotation) {
    KQ_CALL(AppendArc3, .L(cx).L(cy).L(rx).L(ry).D(start).D(span).D(rotation));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendArc(double cx, double cy, double rx, double ry, double start,
                                                       double span, double rotation) {
    KQ_CALL(AppendArc, .D(cx).D(cy).D(rx).D(ry).D(start).D(span).D(rotation));
}
// count is in points, and each has two coordinates, so the array is read to 2 * count. The Bezier
// and clip region methods below follow the same rule.
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendPolygon(long count, long* points, VARIANT_BOOL filled) {
    KQ_CALL(AppendPolygon, .L(count).List(points, 2 * count).B(filled));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendPolygon(long count, double* points, VARIANT_BOOL filled) {
    KQ_CALL(AppendPolygon, .L(count).List(points, 2 * count).B(filled));
}
// total is trusted as given and not summed from counts. With 2 polygons of 3 and 4 points the
// caller passes total 7, and 14 coordinates are read.
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendPolyPolygon(long polygons, long* counts, long total, long* points,
                                                               VARIANT_BOOL filled) {
    KQ_CALL(AppendPolyPolygon, .L(polygons).List(counts, polygons).L(total).List(points, 2 * total).B(filled));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendPolyPolygon(long polygons, long* counts, long total,
                                                               double* points, VARIANT_BOOL filled) {
    KQ_CALL(AppendPolyPolygon, .L(polygons).List(counts, polygons).L(total).List(points, 2 * total).B(filled));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendBezier(long count, long* points) {
    KQ_CALL(AppendBezier, .L(count).List(points, 2 * count));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendBezier(long count, double* points) {
    KQ_CALL(AppendBezier, .L(count).List(points, 2 * count));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::StartClipRegion(long count, long* points, long even_odd) {
    KQ_CALL(StartClipRegion, .L(count).List(points, 2 * count).L(even_odd));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::StartClipRegion(long count, double* points, long even_odd) {
    KQ_CALL(StartClipRegion, .L(count).List(points, 2 * count).L(even_odd));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendClipRegion(long count, long* points, long even_odd) {
    KQ_CALL(AppendClipRegion, .L(count).List(points, 2 * count).L(even_odd));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendClipRegion(long count, double* points, long even_odd) {
    KQ_CALL(AppendClipRegion, .L(count).List(points, 2 * count).L(even_odd));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::EndClipRegion() { KQ_CALL(EndClipRegion, ); }
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendTextElement(long x1, long y1, long x2, long y2, double rotation,
                                                               long height, long alignment, BSTR text) {
    KQ_CALL(AppendTextElement, .L(x1).L(y1).L(x2).L(y2).D(rotation).L(height).L(alignment).S(text));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendTextElement(double x1, double y1, double x2, double y2,
                                                               double rotation, double height, long alignment,
                                                               BSTR text) {
    KQ_CALL(AppendTextElement, .D(x1).D(y1).D(x2).D(y2).D(rotation).D(height).L(alignment).S(text));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendDib(long x1, long y1, long x2, long y2, long size, BYTE* dib,
                                                       long rop) {
    KQ_CALL(AppendDib, .L(x1).L(y1).L(x2).L(y2).L(size).Bytes(dib, size).L(rop));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendDib(double x1, double y1, double x2, double y2, long size,
                                                       BYTE* dib, long rop) {
    KQ_CALL(AppendDib, .D(x1).D(y1).D(x2).D(y2).L(size).Bytes(dib, size).L(rop));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendText(long x, long y, BSTR text) {
    KQ_CALL(AppendText, .L(x).L(y).S(text));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendText(double x, double y, BSTR text) {
    KQ_CALL(AppendText, .D(x).D(y).S(text));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendMeta(double x1, double y1, double x2, double y2, long size,
                                                        BYTE* data) {
    KQ_CALL(AppendMeta, .D(x1).D(y1).D(x2).D(y2).L(size).Bytes(data, size));
}

HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendPoint(double x, double y, double z) {
    KQ_CALL(AppendPoint, .D(x).D(y).D(z));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendLine(double x1, double y1, double z1, double x2, double y2,
                                                        double z2) {
    KQ_CALL(AppendLine, .D(x1).D(y1).D(z1).D(x2).D(y2).D(z2));
}
// Three components per vertex: count 2 reads 6 floats from each array. Missing normals show as
// null, while the vertices are still listed.
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendPrimitiveF(KQ_VECTOR_3D type, long count, float* vertices,
                                                              float* normals) {
    KQ_CALL(AppendPrimitiveF, .L(type).L(count).List(vertices, 3 * count).List(normals, 3 * count));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendPrimitiveD(KQ_VECTOR_3D type, long count, double* vertices,
                                                              double* normals) {
    KQ_CALL(AppendPrimitiveD, .L(type).L(count).List(vertices, 3 * count).List(normals, 3 * count));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendBeginCurve() { KQ_CALL(AppendBeginCurve, ); }
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendBeginSurface() { KQ_CALL(AppendBeginSurface, ); }
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendBeginTrim() { KQ_CALL(AppendBeginTrim, ); }
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendEndCurve() { KQ_CALL(AppendEndCurve, ); }
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendEndSurface() { KQ_CALL(AppendEndSurface, ); }
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendEndTrim() { KQ_CALL(AppendEndTrim, ); }
// control_count is used as a number of floats, not of points, and stride is logged without
// affecting how much is read. The surface version below treats its control array the same way.
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendNurbsCurve(long knot_count, float* knots, long stride,
                                                              long control_count, float* controls, long order,
                                                              VARIANT_BOOL rational) {
    KQ_CALL(AppendNurbsCurve, .L(knot_count).List(knots, knot_count).L(stride).L(control_count)
                                  .List(controls, control_count).L(order).B(rational));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendNurbsSurface(long knot_count_u, float* knots_u, long knot_count_v,
                                                                float* knots_v, long stride_u, long stride_v,
                                                                long control_count, float* controls, long order_u,
                                                                long order_v, VARIANT_BOOL rational) {
    KQ_CALL(AppendNurbsSurface, .L(knot_count_u).List(knots_u, knot_count_u).L(knot_count_v)
                                    .List(knots_v, knot_count_v).L(stride_u).L(stride_v).L(control_count)
                                    .List(controls, control_count).L(order_u).L(order_v).B(rational));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::StartBlock(BSTR name, BSTR source, VARIANT_BOOL visible,
                                                        VARIANT_BOOL transparent, long default_color) {
    KQ_CALL(StartBlock, .S(name).S(source).B(visible).B(transparent).L(default_color));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::AppendBlockAttribute(BSTR name, BSTR value) {
    KQ_CALL(AppendBlockAttribute, .S(name).S(value));
}
HRESULT STDMETHODCALLTYPE RecordingSaveSink::EndBlock() { KQ_CALL(EndBlock, ); }

#undef KQ_CALL

}  // namespace test
