// Example filters: one filter class that saves a document's tree as a plain-text listing, one
// line per sink call, and loads such a listing back through the nodes' native calls. A filter
// author reads this first.
//
// The listing: UTF-8 text, one call per line, indented by two spaces per tree level. A line is
// the call's name followed by its arguments, separated by single spaces:
//   long     decimal                      double   %.17g
//   BOOL     0 or -1                      RECT     left top right bottom
//   text     "..." with \" \\ \n \r and NUL (\0) escaped
//   VARIANT  its type number and its text form: 3 "42", 8 "Arial", 5 "0.30000000000000004";
//            floating values and dates (7) as the numbers they are, with every digit
//   arrays   their element count, then the elements; binary data (DIBs, fill patterns,
//            LOGFONTs, scan lines, metafile bits) as the byte count and one hex word, "-" for none
// A node starts with "CreateChildSink type index", carries its link as "Link" and sixteen matrix
// numbers, and ends with "EndNode" (containers) or "Finish" (blocks). Each call of a 2D vector,
// text, table, raster, meta or 3D block's sink is listed by its name with its arguments, and loads
// back through the block's native method of the same name:
//   CreateChildSink 1200 8 "Title"
//     Link 1 0 0 370 0 1 0 545 0 0 1 0 0 0 0 1
//     PutAttribute "Unicode" 11 "-1"
//     AppendFontInfo 0 3 "24"
//     AppendStandardText 12 30 "Floor plan"
//     Finish
// A 3D block's arrays are listed in the precision of the call (floats with 9 digits), without
// their vertex counts; an empty array stands for a null one:
//   AppendPrimitiveF 4 9 0 0 0 1 0 0 0 1 0 9 0 0 1 0 0 1 0 0 1
// Attribute values without a text form (objects such as the layer and pen tables, arrays) are
// left out. A line that
// cannot be read (a bad number, an unknown call, short hex, a missing or extra argument) fails
// the load with HRESULT_FROM_WIN32(ERROR_INVALID_DATA).
#include "com/hr.h"
#include "com/module.h"
#include "com/object.h"
#include "morvelane.h"

#include <windows.h>
#include <wrl/client.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Microsoft::WRL::ComPtr;

// The UTF-8 form of length characters of text, embedded NULs included.
std::string Utf8(const wchar_t* text, size_t length) {
    if (text == nullptr || length == 0) return std::string();
    const int count = static_cast<int>(length);
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, count, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, count, out.data(), size, nullptr, nullptr);
    return out;
}

// A BSTR's UTF-8 form, its whole length.
std::string Utf8(BSTR text) { return Utf8(text, text ? SysStringLen(text) : 0); }

// One listing line being written: the name, then one argument per call. A VARIANT without a
// text form takes the whole line back out, and End fails.
class Line {
public:
    Line(std::string& out, int depth, const char* name) : out_(out), start_(out.size()) {
        out_.append(static_cast<size_t>(depth) * 2, ' ');
        out_ += name;
    }
    Line& L(long value) { return Word(std::to_string(value)); }
    Line& D(double value) {
        char text[40];
        snprintf(text, sizeof text, "%.17g", value);
        return Word(text);
    }
    // The whole text, an embedded NUL written as \0.
    Line& S(BSTR value) {
        std::string text = "\"";
        for (char c : Utf8(value)) {
            if (c == '"' || c == '\\') text += '\\';
            text += c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\0' ? "\\0" : std::string(1, c);
        }
        return Word(text + "\"");
    }
    Line& V(const VARIANT& value) {
        L(value.vt);
        // Floating values and dates keep every digit, written as the numbers they are; their
        // system text form would round them (a date's to whole seconds).
        char digits[40];
        if (value.vt == VT_R8 || value.vt == VT_R4 || value.vt == VT_DATE) {
            snprintf(digits, sizeof digits, value.vt == VT_R4 ? "%.9g" : "%.17g",
                     value.vt == VT_R8 ? value.dblVal : value.vt == VT_DATE ? value.date
                                                                            : static_cast<double>(value.fltVal));
            std::string word(1, '"');
            word += digits;
            word += '"';
            return Word(word);
        }
        VARIANT text;
        VariantInit(&text);
        const HRESULT hr = VariantChangeTypeEx(&text, const_cast<VARIANT*>(&value), LOCALE_INVARIANT, 0, VT_BSTR);
        if (SUCCEEDED(hr)) {
            S(text.bstrVal);
        } else {
            failed_ = hr;
        }
        VariantClear(&text);
        return *this;
    }
    // A list without elements (a null pointer, a count below 1) is listed as empty.
    Line& Longs(long count, const long* values) {
        if (values == nullptr || count < 0) count = 0;
        L(count);
        for (long i = 0; i < count; ++i) L(values[i]);
        return *this;
    }
    Line& Doubles(long count, const double* values) {
        if (values == nullptr || count < 0) count = 0;
        L(count);
        for (long i = 0; i < count; ++i) D(values[i]);
        return *this;
    }
    // Floats keep every digit with 9 of them.
    Line& Floats(long count, const float* values) {
        if (values == nullptr || count < 0) count = 0;
        L(count);
        char text[40];
        for (long i = 0; i < count; ++i) {
            snprintf(text, sizeof text, "%.9g", static_cast<double>(values[i]));
            Word(text);
        }
        return *this;
    }
    Line& Bytes(long count, const BYTE* bytes) {
        if (bytes == nullptr || count < 0) count = 0;
        L(count);
        std::string hex = count > 0 ? "" : "-";
        static const char kDigits[] = "0123456789abcdef";
        for (long i = 0; i < count; ++i) {
            hex += kDigits[bytes[i] >> 4];
            hex += kDigits[bytes[i] & 15];
        }
        return Word(hex);
    }
    HRESULT End() {
        if (FAILED(failed_)) {
            out_.resize(start_);
            return failed_;
        }
        out_ += '\n';
        return S_OK;
    }

private:
    // The space goes before the word, so a call without arguments is just its name and a line does
    // not end in a space.
    Line& Word(const std::string& word) {
        out_ += ' ';
        out_ += word;
        return *this;
    }
    std::string& out_;
    // An offset and not a pointer, because the string may move its buffer as it grows.
    size_t start_;
    // Set by V when a conversion fails. A later argument that succeeds does not reset it, so one
    // bad VARIANT is enough to drop the line.
    HRESULT failed_ = S_OK;
};

// The sink of every node: a container's tree sink and every block kind's sink in one object,
// since each call only becomes a line. Calls with the same name and arguments in several sinks
// (PutAttribute, Finish, the long block's colours and shapes that the text block shares) share
// one method.
class CListingSink : public com::ObjectRoot,
                     public IKqSaveSink,
                     public IKqVectorBlockSaveSink,
                     public IKqVectorBlockDSaveSink,
                     public IKqTextBlockSaveSink,
                     public IKqTableBlockSaveSink,
                     public IKqRasterBlockSaveSink,
                     public IKqMetaBlockSaveSink,
                     public IKqVectorBlock3DSaveSink {
public:
    using Interfaces = com::InterfaceList<IKqSaveSink, IKqVectorBlockSaveSink, IKqVectorBlockDSaveSink,
                                          IKqTextBlockSaveSink, IKqTableBlockSaveSink, IKqRasterBlockSaveSink,
                                          IKqMetaBlockSaveSink, IKqVectorBlock3DSaveSink>;
    static constexpr bool kAggregatable = false;

    // Must run before the first call reaches the sink, as CreateSink sees to: out_ starts as null
    // and Call dereferences it. The string is borrowed from the filter, and depth is the level of
    // the lines this sink writes, 0 for those of the document itself.
    void Init(std::string* out, int depth) {
        out_ = out;
        depth_ = depth;
    }
    // Starts a line at the sink's depth. The Line is a temporary that lives to the end of the
    // statement, so a method chains its arguments onto it and finishes with End in one expression.
    Line Call(const char* name) { return Line(*out_, depth_, name); }

    // The tree sink.
    // Values without a text form (objects such as a layers table or a pen table, arrays) are
    // left out of the listing.
    STDMETHODIMP PutAttribute(BSTR name, VARIANT value) override {
        // Objects are turned away before the conversion, which could otherwise fetch an object's
        // default property and list that as if it were the value.
        if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) return S_OK;
        // The result of End is dropped on purpose. An array fails the conversion in V, End takes
        // the line out again, and the S_OK below lets the save go on with the next attribute.
        Call("PutAttribute").S(name).V(value).End();
        return S_OK;
    }
    STDMETHODIMP CreateChildSink(long object_id, VARIANT index, IKqDescriptorNative* link, IUnknown** child) override;
    // The load needs no action for this line: RunLine accepts it, and the node is closed by the
    // smaller indentation of whatever follows.
    STDMETHODIMP EndNode() override { return Call("EndNode").End(); }

    // Both block sinks.
    STDMETHODIMP Finish() override { return Call("Finish").End(); }
    // The sink has to answer this call, and it answers 0. The line is listed too, but RunLine
    // accepts it without calling the block, so it changes nothing on load.
    STDMETHODIMP QueryLong(long* value) override {
        if (value) *value = 0;
        return Call("QueryLong").End();
    }
    // The order of the arguments in a chain is the order in which the lambda of the same name
    // reads them further down. A change on one side needs the same change on the other, or the
    // load puts numbers in the wrong places or finds one missing or left over.
    STDMETHODIMP AppendLayer(long n) override { return Call("AppendLayer").L(n).End(); }
    STDMETHODIMP AppendPen(long n) override { return Call("AppendPen").L(n).End(); }
    STDMETHODIMP AppendPolyFillMode(long n) override { return Call("AppendPolyFillMode").L(n).End(); }
    STDMETHODIMP AppendLineStipple(long f, long p) override { return Call("AppendLineStipple").L(f).L(p).End(); }
    STDMETHODIMP AppendLineStyle(long n) override { return Call("AppendLineStyle").L(n).End(); }
    STDMETHODIMP AppendLineWeight(long n) override { return Call("AppendLineWeight").L(n).End(); }
    STDMETHODIMP AppendLineAttributes(long n) override { return Call("AppendLineAttributes").L(n).End(); }
    STDMETHODIMP AppendDrawMode(long n) override { return Call("AppendDrawMode").L(n).End(); }
    STDMETHODIMP AppendMarkupObject(long n) override { return Call("AppendMarkupObject").L(n).End(); }
    STDMETHODIMP AppendFillStyle(long t, long s) override { return Call("AppendFillStyle").L(t).L(s).End(); }
    STDMETHODIMP AppendEntity(long t, long lo, long hi) override { return Call("AppendEntity").L(t).L(lo).L(hi).End(); }
    STDMETHODIMP AppendLogFont(long size, BYTE* font) override { return Call("AppendLogFont").Bytes(size, font).End(); }
    // The length of the pattern comes from size and is not worked out from w and h. The load
    // passes on the number of bytes it has read, so the two agree after a round trip.
    STDMETHODIMP DefineFillPattern(long i, long w, long h, long size, BYTE* bits) override {
        return Call("DefineFillPattern").L(i).L(w).L(h).Bytes(size, bits).End();
    }
    STDMETHODIMP AppendSubBlock(BSTR name, BSTR source, long stat, long flags) override {
        return Call("AppendSubBlock").S(name).S(source).L(stat).L(flags).End();
    }
    STDMETHODIMP AppendSubBlockEnd() override { return Call("AppendSubBlockEnd").End(); }
    STDMETHODIMP AppendSubBlockAttribute(BSTR tag, BSTR value) override {
        return Call("AppendSubBlockAttribute").S(tag).S(value).End();
    }
    // The seven doubles are listed as r, x, y, z, sx, sy, sz; SharedCalls reads them into d[0] to
    // d[6] in that order.
    STDMETHODIMP AppendSubBlockExtraData(BSTR handle, double r, double x, double y, double z, double sx, double sy,
                                         double sz) override {
        return Call("AppendSubBlockExtraData").S(handle).D(r).D(x).D(y).D(z).D(sx).D(sy).D(sz).End();
    }
    STDMETHODIMP EndClipRegion() override { return Call("EndClipRegion").End(); }

    // The long block's sink.
    STDMETHODIMP AppendDrawColor1(long r, long g, long b) override { return Call("AppendDrawColor1").L(r).L(g).L(b).End(); }
    STDMETHODIMP AppendDrawColor2(long c) override { return Call("AppendDrawColor2").L(c).End(); }
    STDMETHODIMP AppendDrawColor3() override { return Call("AppendDrawColor3").End(); }
    STDMETHODIMP AppendFillColor1(long r, long g, long b) override { return Call("AppendFillColor1").L(r).L(g).L(b).End(); }
    STDMETHODIMP AppendFillColor2(long c) override { return Call("AppendFillColor2").L(c).End(); }
    STDMETHODIMP AppendFillColor3() override { return Call("AppendFillColor3").End(); }
    STDMETHODIMP AppendLineWidth(long w) override { return Call("AppendLineWidth").L(w).End(); }
    STDMETHODIMP AppendPoint(long x, long y) override { return Call("AppendPoint").L(x).L(y).End(); }
    STDMETHODIMP AppendLine(long a, long b, long c, long d) override { return Call("AppendLine").L(a).L(b).L(c).L(d).End(); }
    // The flag is listed last, as -1 or 0. Args::B reads 0 as false and other numbers as true, so
    // a hand-written 1 also works.
    STDMETHODIMP AppendRectangle(long a, long b, long c, long d, VARIANT_BOOL f) override {
        return Call("AppendRectangle").L(a).L(b).L(c).L(d).L(f).End();
    }
    STDMETHODIMP AppendRoundedRectangle(long a, long b, long c, long d, long rx, long ry, VARIANT_BOOL f) override {
        return Call("AppendRoundedRectangle").L(a).L(b).L(c).L(d).L(rx).L(ry).L(f).End();
    }
    STDMETHODIMP AppendCircle(long x, long y, long r, VARIANT_BOOL f) override {
        return Call("AppendCircle").L(x).L(y).L(r).L(f).End();
    }
    STDMETHODIMP AppendEllipse(long x, long y, long rx, long ry, double rot, VARIANT_BOOL f) override {
        return Call("AppendEllipse").L(x).L(y).L(rx).L(ry).D(rot).L(f).End();
    }
    STDMETHODIMP AppendArc1(long cx, long cy, long a, long b, long c, long d) override {
        return Call("AppendArc1").L(cx).L(cy).L(a).L(b).L(c).L(d).End();
    }
    STDMETHODIMP AppendArc2(long a, long b, long c, long d, long e, long f) override {
        return Call("AppendArc2").L(a).L(b).L(c).L(d).L(e).L(f).End();
    }
    STDMETHODIMP AppendArc3(long cx, long cy, long rx, long ry, double start, double span, double rot) override {
        return Call("AppendArc3").L(cx).L(cy).L(rx).L(ry).D(start).D(span).D(rot).End();
    }
    // n counts points while the array holds an x and a y for each, hence 2 * n. A triangle is
    // listed as AppendPolygon 6, six coordinates and the flag; on load LongPairs insists on an
    // even count and the call halves it again.
    STDMETHODIMP AppendPolygon(long n, long* points, VARIANT_BOOL f) override {
        return Call("AppendPolygon").Longs(2 * n, points).L(f).End();
    }
    // Two lists, each with its own count: the points per polygon, then the coordinates. A triangle
    // and a square arrive as n 2, counts 3 and 4 and total 7, and are listed as 2 3 4 14, fourteen
    // coordinates and the flag.
    STDMETHODIMP AppendPolyPolygon(long n, long* counts, long total, long* points, VARIANT_BOOL f) override {
        return Call("AppendPolyPolygon").Longs(n, counts).Longs(2 * total, points).L(f).End();
    }
    STDMETHODIMP AppendBezier(long n, long* points) override { return Call("AppendBezier").Longs(2 * n, points).End(); }
    // The listing has one name for the clip call; LongCalls maps it to StartClipRegion2, the
    // native call that takes the even-odd word as well.
    STDMETHODIMP StartClipRegion(long n, long* points, long even_odd) override {
        return Call("StartClipRegion").Longs(2 * n, points).L(even_odd).End();
    }
    STDMETHODIMP AppendClipRegion(long n, long* points, long even_odd) override {
        return Call("AppendClipRegion").Longs(2 * n, points).L(even_odd).End();
    }
    STDMETHODIMP AppendTextElement(long a, long b, long c, long d, double rot, long h, long align, BSTR text) override {
        return Call("AppendTextElement").L(a).L(b).L(c).L(d).D(rot).L(h).L(align).S(text).End();
    }
    // rop comes after the bytes, so the loading lambda has to read the hex word before it can
    // reach it.
    STDMETHODIMP AppendDib(long a, long b, long c, long d, long size, BYTE* dib, long rop) override {
        return Call("AppendDib").L(a).L(b).L(c).L(d).Bytes(size, dib).L(rop).End();
    }
    STDMETHODIMP AppendText(long x, long y, BSTR text) override { return Call("AppendText").L(x).L(y).S(text).End(); }
    STDMETHODIMP AppendLineDash(long n, long* dashes) override { return Call("AppendLineDash").Longs(n, dashes).End(); }

    // The double block's sink.
    STDMETHODIMP AppendDrawColor(long r, long g, long b) override { return Call("AppendDrawColor").L(r).L(g).L(b).End(); }
    STDMETHODIMP AppendDrawColorBack() override { return Call("AppendDrawColorBack").End(); }
    STDMETHODIMP AppendFillColor(long r, long g, long b) override { return Call("AppendFillColor").L(r).L(g).L(b).End(); }
    STDMETHODIMP AppendFillColorBack() override { return Call("AppendFillColorBack").End(); }
    STDMETHODIMP AppendLineWidth(double w) override { return Call("AppendLineWidth").D(w).End(); }
    STDMETHODIMP AppendLineDash(long n, double* dashes) override { return Call("AppendLineDash").Doubles(n, dashes).End(); }
    // The listing does not show which overload wrote a line: both vector blocks list AppendPoint.
    // The type in the CreateChildSink line decides which table reads it, and a line such as
    // AppendPoint 1.5 2 under the long block fails, because Args::L stops at the decimal point.
    STDMETHODIMP AppendPoint(double x, double y) override { return Call("AppendPoint").D(x).D(y).End(); }
    STDMETHODIMP AppendLine(double a, double b, double c, double d) override {
        return Call("AppendLine").D(a).D(b).D(c).D(d).End();
    }
    STDMETHODIMP AppendRectangle(double a, double b, double c, double d, VARIANT_BOOL f) override {
        return Call("AppendRectangle").D(a).D(b).D(c).D(d).L(f).End();
    }
    STDMETHODIMP AppendCircle(double x, double y, double r, VARIANT_BOOL f) override {
        return Call("AppendCircle").D(x).D(y).D(r).L(f).End();
    }
    STDMETHODIMP AppendEllipse(double x, double y, double rx, double ry, double rot, VARIANT_BOOL f) override {
        return Call("AppendEllipse").D(x).D(y).D(rx).D(ry).D(rot).L(f).End();
    }
    STDMETHODIMP AppendArc(double x, double y, double rx, double ry, double start, double span, double rot) override {
        return Call("AppendArc").D(x).D(y).D(rx).D(ry).D(start).D(span).D(rot).End();
    }
    STDMETHODIMP AppendPolygon(long n, double* points, VARIANT_BOOL f) override {
        return Call("AppendPolygon").Doubles(2 * n, points).L(f).End();
    }
    // The counts stay longs here; only the coordinates are listed as doubles, which is why
    // DoubleCalls reads this line with Longs followed by DoublePairs.
    STDMETHODIMP AppendPolyPolygon(long n, long* counts, long total, double* points, VARIANT_BOOL f) override {
        return Call("AppendPolyPolygon").Longs(n, counts).Doubles(2 * total, points).L(f).End();
    }
    STDMETHODIMP AppendBezier(long n, double* points) override { return Call("AppendBezier").Doubles(2 * n, points).End(); }
    STDMETHODIMP AppendDib(double a, double b, double c, double d, long size, BYTE* dib, long rop) override {
        return Call("AppendDib").D(a).D(b).D(c).D(d).Bytes(size, dib).L(rop).End();
    }
    STDMETHODIMP AppendText(double x, double y, BSTR text) override { return Call("AppendText").D(x).D(y).S(text).End(); }
    STDMETHODIMP AppendMeta(double a, double b, double c, double d, long size, BYTE* data) override {
        return Call("AppendMeta").D(a).D(b).D(c).D(d).Bytes(size, data).End();
    }
    STDMETHODIMP AppendTextElement(double a, double b, double c, double d, double rot, double h, long align,
                                   BSTR text) override {
        return Call("AppendTextElement").D(a).D(b).D(c).D(d).D(rot).D(h).L(align).S(text).End();
    }
    // The even-odd word is listed although the double block's native call has no argument for it.
    // The line so has the same layout for both vector blocks, and DoubleCalls reads the word and
    // drops it.
    STDMETHODIMP StartClipRegion(long n, double* points, long even_odd) override {
        return Call("StartClipRegion").Doubles(2 * n, points).L(even_odd).End();
    }
    STDMETHODIMP AppendClipRegion(long n, double* points, long even_odd) override {
        return Call("AppendClipRegion").Doubles(2 * n, points).L(even_odd).End();
    }

    // The 3D block's sink, besides the calls above: arrays are listed without their counts of
    // vertices, which the loader takes from the arrays; a null array is listed as empty.
    STDMETHODIMP AppendPoint(double x, double y, double z) override {
        return Call("AppendPoint").D(x).D(y).D(z).End();
    }
    STDMETHODIMP AppendLine(double a, double b, double c, double d, double e, double f) override {
        return Call("AppendLine").D(a).D(b).D(c).D(d).D(e).D(f).End();
    }
    STDMETHODIMP AppendPrimitiveF(KQ_VECTOR_3D type, long n, float* vertices, float* normals) override {
        return Call("AppendPrimitiveF").L(type).Floats(3 * n, vertices).Floats(3 * n, normals).End();
    }
    STDMETHODIMP AppendPrimitiveD(KQ_VECTOR_3D type, long n, double* vertices, double* normals) override {
        return Call("AppendPrimitiveD").L(type).Doubles(3 * n, vertices).Doubles(3 * n, normals).End();
    }
    STDMETHODIMP AppendBeginCurve() override { return Call("AppendBeginCurve").End(); }
    STDMETHODIMP AppendBeginSurface() override { return Call("AppendBeginSurface").End(); }
    STDMETHODIMP AppendBeginTrim() override { return Call("AppendBeginTrim").End(); }
    STDMETHODIMP AppendEndCurve() override { return Call("AppendEndCurve").End(); }
    STDMETHODIMP AppendEndSurface() override { return Call("AppendEndSurface").End(); }
    STDMETHODIMP AppendEndTrim() override { return Call("AppendEndTrim").End(); }
    STDMETHODIMP AppendNurbsCurve(long nk, float* knots, long stride, long nc, float* controls, long order,
                                  VARIANT_BOOL rational) override {
        return Call("AppendNurbsCurve").Floats(nk, knots).L(stride).Floats(nc, controls).L(order).L(rational).End();
    }
    STDMETHODIMP AppendNurbsSurface(long nu, float* knots_u, long nv, float* knots_v, long stride_u, long stride_v,
                                    long nc, float* controls, long order_u, long order_v,
                                    VARIANT_BOOL rational) override {
        return Call("AppendNurbsSurface")
            .Floats(nu, knots_u)
            .Floats(nv, knots_v)
            .L(stride_u)
            .L(stride_v)
            .Floats(nc, controls)
            .L(order_u)
            .L(order_v)
            .L(rational)
            .End();
    }
    STDMETHODIMP StartBlock(BSTR name, BSTR source, VARIANT_BOOL visible, VARIANT_BOOL transparent,
                            long color) override {
        return Call("StartBlock").S(name).S(source).L(visible).L(transparent).L(color).End();
    }
    STDMETHODIMP AppendBlockAttribute(BSTR name, BSTR value) override {
        return Call("AppendBlockAttribute").S(name).S(value).End();
    }
    STDMETHODIMP EndBlock() override { return Call("EndBlock").End(); }

    // The text block's sink, besides the calls above.
    STDMETHODIMP AppendStandardText(long x, long y, BSTR text) override {
        return Call("AppendStandardText").L(x).L(y).S(text).End();
    }
    // The widths follow the text as a counted list. Their number is taken from n alone; nothing
    // here compares it with the length of the text.
    STDMETHODIMP AppendSpacedText(long x, long y, BSTR text, long n, long* widths) override {
        return Call("AppendSpacedText").L(x).L(y).S(text).Longs(n, widths).End();
    }
    // origin stands between the text and the tab stops, outside the counted list, so a line
    // without stops still carries it: the text, the origin and then 0.
    STDMETHODIMP AppendTabbedText(long x, long y, BSTR text, long origin, long n, long* stops) override {
        return Call("AppendTabbedText").L(x).L(y).S(text).L(origin).Longs(n, stops).End();
    }
    // Unlike PutAttribute, this hands the result of End on. A value without a text form is left
    // out of the listing and the caller is told of the failure.
    STDMETHODIMP AppendFontInfo(long type, VARIANT value) override { return Call("AppendFontInfo").L(type).V(value).End(); }
    STDMETHODIMP AppendTextColor1(long c) override { return Call("AppendTextColor1").L(c).End(); }
    STDMETHODIMP AppendTextColor2(long r, long g, long b) override { return Call("AppendTextColor2").L(r).L(g).L(b).End(); }
    STDMETHODIMP AppendTextAlignment(long a) override { return Call("AppendTextAlignment").L(a).End(); }
    STDMETHODIMP AppendTextJustification(long extra, long count) override {
        return Call("AppendTextJustification").L(extra).L(count).End();
    }

    // The table block's sink: ranges and cells are column first.
    STDMETHODIMP CreateTableStorage1(long columns, long width, long rows, long height) override {
        return Call("CreateTableStorage1").L(columns).L(width).L(rows).L(height).End();
    }
    // The numbers of columns and rows appear as the counts of the two lists. Three columns and two
    // rows give 3, three widths, 2 and two heights, and the load takes both numbers from the sizes
    // of the lists it has read.
    STDMETHODIMP CreateTableStorage2(long columns, long* widths, long rows, long* heights) override {
        return Call("CreateTableStorage2").Longs(columns, widths).Longs(rows, heights).End();
    }
    STDMETHODIMP HiddenRows(long r1, long r2) override { return Call("HiddenRows").L(r1).L(r2).End(); }
    STDMETHODIMP HiddenColumns(long c1, long c2) override { return Call("HiddenColumns").L(c1).L(c2).End(); }
    STDMETHODIMP MergeCells(long c1, long r1, long c2, long r2) override {
        return Call("MergeCells").L(c1).L(r1).L(c2).L(r2).End();
    }
    STDMETHODIMP SetBorder1(long c1, long r1, long c2, long r2, long border, long style, long width, long color) override {
        return Call("SetBorder1").L(c1).L(r1).L(c2).L(r2).L(border).L(style).L(width).L(color).End();
    }
    // The same as SetBorder1 with the colour split into three numbers, which makes ten arguments
    // in place of eight. They have separate names in the listing, so the load does not have to
    // count words to tell them apart.
    STDMETHODIMP SetBorder2(long c1, long r1, long c2, long r2, long border, long style, long width, long red,
                            long green, long blue) override {
        return Call("SetBorder2").L(c1).L(r1).L(c2).L(r2).L(border).L(style).L(width).L(red).L(green).L(blue).End();
    }
    STDMETHODIMP SetBackground1(long c1, long r1, long c2, long r2, long back, long pattern_color, long pattern) override {
        return Call("SetBackground1").L(c1).L(r1).L(c2).L(r2).L(back).L(pattern_color).L(pattern).End();
    }
    // Eleven numbers: the range, three for the background colour, three for the pattern colour and
    // the pattern last.
    STDMETHODIMP SetBackground2(long c1, long r1, long c2, long r2, long br, long bg, long bb, long pr, long pg, long pb,
                                long pattern) override {
        return Call("SetBackground2").L(c1).L(r1).L(c2).L(r2).L(br).L(bg).L(bb).L(pr).L(pg).L(pb).L(pattern).End();
    }
    STDMETHODIMP SetLogFont(long c1, long r1, long c2, long r2, long size, BYTE* font) override {
        return Call("SetLogFont").L(c1).L(r1).L(c2).L(r2).Bytes(size, font).End();
    }
    STDMETHODIMP SetTextAlignment(long c1, long r1, long c2, long r2, long alignment) override {
        return Call("SetTextAlignment").L(c1).L(r1).L(c2).L(r2).L(alignment).End();
    }
    STDMETHODIMP SetTextColor1(long c1, long r1, long c2, long r2, long color) override {
        return Call("SetTextColor1").L(c1).L(r1).L(c2).L(r2).L(color).End();
    }
    STDMETHODIMP SetTextColor2(long c1, long r1, long c2, long r2, long red, long green, long blue) override {
        return Call("SetTextColor2").L(c1).L(r1).L(c2).L(r2).L(red).L(green).L(blue).End();
    }
    // The table's cell calls share their names with the text block's calls and differ by the
    // leading c and r. C++ picks the overload by its arguments, but on load the kind of the block
    // decides: TableCalls reads two more numbers from such a line than TextCalls does.
    STDMETHODIMP AppendFontInfo(long c, long r, long type, VARIANT value) override {
        return Call("AppendFontInfo").L(c).L(r).L(type).V(value).End();
    }
    STDMETHODIMP AppendLogFont(long c, long r, long size, BYTE* font) override {
        return Call("AppendLogFont").L(c).L(r).Bytes(size, font).End();
    }
    STDMETHODIMP AppendTextAlignment(long c, long r, long a) override {
        return Call("AppendTextAlignment").L(c).L(r).L(a).End();
    }
    STDMETHODIMP AppendTextColor1(long c, long r, long color) override {
        return Call("AppendTextColor1").L(c).L(r).L(color).End();
    }
    STDMETHODIMP AppendTextColor2(long c, long r, long red, long green, long blue) override {
        return Call("AppendTextColor2").L(c).L(r).L(red).L(green).L(blue).End();
    }
    STDMETHODIMP AppendTextJustification(long c, long r, long extra, long count) override {
        return Call("AppendTextJustification").L(c).L(r).L(extra).L(count).End();
    }
    // A value without a text form fails this call after its line has been removed, as in
    // AppendFontInfo. The meta block has a call of the same name that carries bytes; the two are
    // kept apart by the tables of their kinds.
    STDMETHODIMP AppendMetaData(long c, long r, BSTR tag, VARIANT data) override {
        return Call("AppendMetaData").L(c).L(r).S(tag).V(data).End();
    }
    STDMETHODIMP AppendStandardText(long c, long r, long x, long y, BSTR text) override {
        return Call("AppendStandardText").L(c).L(r).L(x).L(y).S(text).End();
    }
    STDMETHODIMP AppendSpacedText(long c, long r, long x, long y, BSTR text, long n, long* widths) override {
        return Call("AppendSpacedText").L(c).L(r).L(x).L(y).S(text).Longs(n, widths).End();
    }
    STDMETHODIMP AppendTabbedText(long c, long r, long x, long y, BSTR text, long origin, long n, long* stops) override {
        return Call("AppendTabbedText").L(c).L(r).L(x).L(y).S(text).L(origin).Longs(n, stops).End();
    }

    // The raster block's sink: a scan line call carries NoLines lines of BytesPerLine bytes each.
    STDMETHODIMP CreateRasterStorage(long w, long h, long bpp, long dpi_x, long dpi_y, BSTR compression, long n,
                                     long* colors) override {
        // An image without a colour list is listed with a count of 0, which RasterCalls turns back
        // into a null pointer.
        return Call("CreateRasterStorage").L(w).L(h).L(bpp).L(dpi_x).L(dpi_y).S(compression).Longs(n, colors).End();
    }
    // Both scan line calls have the same arguments and the same size rule, so they share Scanlines
    // and differ in the name they list.
    STDMETHODIMP AddScanline1(long type, long start, long lines, long bpl, BYTE* data) override {
        return Scanlines("AddScanline1", type, start, lines, bpl, data);
    }
    STDMETHODIMP AddScanline2(long type, long start, long lines, long bpl, BYTE* data) override {
        return Scanlines("AddScanline2", type, start, lines, bpl, data);
    }
    // The points come before the counts here, the reverse of AppendPolyPolygon, and the lambdas in
    // RasterCalls follow this order. Two contours of 3 and 4 points give 14, fourteen coordinates,
    // 2 3 4 and the even-odd word.
    STDMETHODIMP StartPolyClipRegion(long n, long* points, long polys, long* counts, long even_odd) override {
        return Call("StartPolyClipRegion").Longs(2 * n, points).Longs(polys, counts).L(even_odd).End();
    }
    STDMETHODIMP AppendPolyClipRegion(long n, long* points, long polys, long* counts, long even_odd) override {
        return Call("AppendPolyClipRegion").Longs(2 * n, points).Longs(polys, counts).L(even_odd).End();
    }

    // The meta block's sink.
    STDMETHODIMP CreateMetaStorage(long size, RECT* extent, long map_mode, VARIANT_BOOL enhanced) override {
        // Tested before Call starts a line; a return after that point would leave an unfinished
        // line in the listing.
        if (extent == nullptr) return E_POINTER;
        // The rectangle is spread out as left, top, right, bottom, the field order of RECT, so the
        // load can fill a RECT from four numbers in a row.
        return Call("CreateMetaStorage").L(size).L(extent->left).L(extent->top).L(extent->right).L(extent->bottom)
            .L(map_mode).L(enhanced).End();
    }
    STDMETHODIMP AppendMetaData(long size, BYTE* data) override { return Call("AppendMetaData").Bytes(size, data).End(); }

private:
    // Works out the byte count that the raster calls imply but do not pass: 100 lines of 52 bytes
    // are listed with 5200 bytes. The listing carries that count next to lines and bpl, and the
    // load checks the one against the others.
    HRESULT Scanlines(const char* name, long type, long start, long lines, long bpl, BYTE* data) {
        // Multiplied in 64 bits because long has 32 on Windows: 70000 lines of 70000 bytes make
        // 4900000000, which would wrap around in a long but is seen and refused here.
        const long long size = static_cast<long long>(lines) * bpl;
        // Also tested before a line is started, so a refused call leaves no trace in the listing.
        if (lines < 0 || bpl < 0 || size > LONG_MAX) return E_INVALIDARG;
        return Call(name).L(type).L(start).L(lines).L(bpl).Bytes(static_cast<long>(size), data).End();
    }

    // The filter's listing, shared by the sinks of one save. They all append to its end, so the
    // lines stand in the order in which the calls arrive.
    std::string* out_ = nullptr;
    int depth_ = 0;
};

// Makes a sink and ties it to the listing at the given depth. On failure *sink is left untouched,
// so callers set it to null beforehand. The pointer is passed on just as CreateInternal handed it
// out, with no further AddRef.
HRESULT CreateSink(std::string* out, int depth, IUnknown** sink) {
    CListingSink* object = nullptr;
    IKqSaveSink* held = nullptr;
    RETURN_IF_FAILED((com::CreateInternal<CListingSink, IKqSaveSink>(&held, &object)));
    *sink = held;
    // object and held are the same sink; the class pointer is needed because Init belongs to no
    // interface.
    object->Init(out, depth);
    return S_OK;
}

// Lists the start of a child node and its link, then hands out a new sink one level deeper for the
// child's own calls. A child made from a sink at depth 1 has its CreateChildSink line at
// four-space level minus two, that is two spaces, and its own lines at four.
STDMETHODIMP CListingSink::CreateChildSink(long object_id, VARIANT index, IKqDescriptorNative* link,
                                           IUnknown** child) try {
    if (child == nullptr) return E_POINTER;
    *child = nullptr;
    // The index has to have a text form, since the load needs it as the key of the child. If it
    // has none, the line is removed and the call fails before a sink is made.
    RETURN_IF_FAILED(Call("CreateChildSink").L(object_id).V(index).End());
    // Starts as the identity matrix, so a child without a link still gets a complete Link line and
    // the load does not need a special case.
    double matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (link) RETURN_IF_FAILED(link->GetMatrix(KQ_MATRIX_NORMAL, matrix));
    // One level deeper than the line above because the link belongs to the child: on load the
    // frame for the child is already on the stack when this line is read.
    Line line(*out_, depth_ + 1, "Link");
    for (double value : matrix) line.D(value);
    line.End();
    return CreateSink(out_, depth_ + 1, child);
} catch (...) {
    // The strings in the listing can throw when memory runs out, and an exception must not cross a
    // COM call.
    return E_OUTOFMEMORY;
}

// What the load returns for a line it cannot read.
constexpr HRESULT kBadListing = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);

// Reads the arguments of one listing line, in the order of the call's arguments. A missing,
// malformed or out-of-range argument leaves ok() false, and Done() is false as well when an
// argument is left over: either fails the load.
class Args {
public:
    explicit Args(const std::string& rest) : in_(rest) {}
    bool ok() const { return ok_; }
    bool Done() {
        while (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
        return ok_ && pos_ == in_.size();
    }
    long L() {
        const std::string word = Next();
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(word.c_str(), &end, 10);
        if (word.empty() || *end != 0 || errno == ERANGE) Fail();
        return value;
    }
    double D() {
        const std::string word = Next();
        char* end = nullptr;
        errno = 0;
        const double value = std::strtod(word.c_str(), &end);
        if (word.empty() || *end != 0 || (errno == ERANGE && (value == HUGE_VAL || value == -HUGE_VAL))) Fail();
        return value;
    }
    VARIANT_BOOL B() { return L() ? VARIANT_TRUE : VARIANT_FALSE; }
    BSTR S() {  // owned by the Args object
        const std::string word = Next();
        if (word.size() < 2 || word.front() != '"' || word.back() != '"') return Fail();
        std::string text;
        for (size_t i = 1; i + 1 < word.size(); ++i) {
            if (word[i] == '\\') {
                const char c = word[++i];
                text += c == 'n' ? '\n' : c == 'r' ? '\r' : c == '0' ? '\0' : c;
            } else {
                text += word[i];
            }
        }
        const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
        std::wstring wide(static_cast<size_t>(size), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), wide.data(), size);
        strings_.emplace_back(SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size())), &SysFreeString);
        return strings_.back().get();
    }
    // A counted list of longs or doubles, or of bytes as one hex word.
    std::vector<long> Longs() {
        std::vector<long> values(Count());
        for (long& v : values) v = L();
        return values;
    }
    std::vector<double> Doubles() {
        std::vector<double> values(Count());
        for (double& v : values) v = D();
        return values;
    }
    std::vector<float> Floats() {
        std::vector<float> values(Count());
        for (float& v : values) v = static_cast<float>(D());
        return values;
    }
    // The vertices (and normals) of a 3D primitive array: x, y, z triples, so a count that is
    // not a multiple of 3 fails.
    template <class T>
    std::vector<T> Triples(std::vector<T> values) {
        if (values.size() % 3) Fail();
        return values;
    }
    // The points of a shape or region: x, y pairs, so an odd count fails.
    std::vector<long> LongPairs() {
        std::vector<long> values = Longs();
        if (values.size() % 2) Fail();
        return values;
    }
    std::vector<double> DoublePairs() {
        std::vector<double> values = Doubles();
        if (values.size() % 2) Fail();
        return values;
    }
    std::vector<BYTE> Bytes() {
        const size_t count = Count();
        const std::string hex = Next();
        std::vector<BYTE> bytes;
        if (!ok_ || (count == 0 ? hex != "-" : hex.size() != 2 * count)) return Fail(), bytes;
        bytes.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const int high = Hex(hex[2 * i]), low = Hex(hex[2 * i + 1]);
            if (high < 0 || low < 0) return Fail(), std::vector<BYTE>();
            bytes[i] = static_cast<BYTE>(high << 4 | low);
        }
        return bytes;
    }
    VARIANT V() {  // owned by the Args object
        const long type = L();
        BSTR text = S();
        VARIANT source;
        source.vt = VT_BSTR;
        source.bstrVal = text;
        values_.emplace_back();
        VariantInit(&values_.back().v);
        // A plain type only: no array or reference flags. Floating values and dates are read as
        // the numbers written.
        VARIANT& value = values_.back().v;
        if (!ok_ || type < 0 || type > VT_TYPEMASK) {
            Fail();
        } else if (type == VT_R8 || type == VT_R4 || type == VT_DATE) {
            Args digits(Utf8(text));
            const double number = digits.D();
            if (!digits.Done()) Fail();
            value.vt = static_cast<VARTYPE>(type);
            if (type == VT_R4) {
                value.fltVal = static_cast<float>(number);
            } else if (type == VT_DATE) {
                value.date = number;
            } else {
                value.dblVal = number;
            }
        } else if (FAILED(VariantChangeTypeEx(&value, &source, LOCALE_INVARIANT, 0, static_cast<VARTYPE>(type)))) {
            Fail();
        }
        return value;
    }

private:
    struct Owned {
        VARIANT v;
        // Clears the value with the list that holds it. A copy of an Owned would clear the same
        // contents a second time, so the values must stay in place.
        ~Owned() { VariantClear(&v); }
    };
    // Returns a null pointer so that S can write return Fail(); elsewhere the comma operator
    // follows it with the value to return. Nothing sets ok_ back to true, so the first failure of
    // a line decides its fate.
    std::nullptr_t Fail() {
        ok_ = false;
        return nullptr;
    }
    // Gives -1 for a character that is no hex digit, which Bytes tests before it puts the two
    // halves together.
    static int Hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    size_t Count() {
        const long count = L();
        // The limit, 16777216 elements, is applied before a vector is sized, so a wrong number in
        // a listing cannot ask for a huge allocation. It holds for numbers and for bytes alike.
        if (!ok_ || count < 0 || count > (1 << 24)) return Fail(), 0;
        return static_cast<size_t>(count);
    }
    // The next word; a quoted word runs to its closing quote, which must end the word.
    std::string Next() {
        while (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
        // Once a word has failed, no further ones are given out. The remaining reads of a line
        // then return quickly with 0 or null instead of picking up words from the wrong place.
        if (!ok_ || pos_ >= in_.size()) return Fail(), std::string();
        size_t end = pos_;
        if (in_[pos_] == '"') {
            for (++end; end < in_.size() && in_[end] != '"'; ++end) {
                // Skips the character after a backslash, so the quote in "6\" pipe" does not end
                // the word. A backslash at the very end moves end beyond the text, which the >=
                // below also catches.
                if (in_[end] == '\\') ++end;
            }
            if (end >= in_.size()) return Fail(), std::string();
            ++end;
            // A closing quote followed directly by other text, as in "a"b, is refused rather than
            // split into two words.
            if (end < in_.size() && in_[end] != ' ') return Fail(), std::string();
        } else {
            while (end < in_.size() && in_[end] != ' ') ++end;
        }
        // The quotes and escapes are left in the word; S checks and removes them.
        std::string word = in_.substr(pos_, end - pos_);
        pos_ = end;
        return word;
    }
    // A copy of the text, so the reader does not depend on the string it was made from.
    std::string in_;
    size_t pos_ = 0;
    bool ok_ = true;
    // Owns the strings that S returns, each freed with SysFreeString when the Args object goes.
    std::vector<std::unique_ptr<OLECHAR, void (*)(BSTR)>> strings_;
    // A list and not a vector: its nodes do not move as it grows, so no Owned is copied and no
    // value is cleared twice.
    std::list<Owned> values_;
};

// The rebuilding calls of each block kind, by listing name: the native call that takes the
// listed arguments. The clip calls take the even-odd word through the native calls that have it.
template <class Native>
using Calls = std::map<std::string, std::function<HRESULT(Native*, Args&)>>;

// The calls both block kinds take with the same arguments, in one table for either.
template <class N>
Calls<N> SharedCalls() {
    // The template parameter is the native interface, so the same lambdas serve both vector blocks
    // though the interfaces are separate. An entry here must name a method that both have with
    // matching arguments, or one of the two instances does not compile.
    return {
        {"AppendMarkupObject", [](N* n, Args& a) { return n->AppendMarkupObject(a.L()); }},
        {"AppendEntity", [](N* n, Args& a) { long t = a.L(), lo = a.L(), hi = a.L(); return n->AppendEntity(t, lo, hi); }},
        {"AppendLayer", [](N* n, Args& a) { return n->AppendLayer(a.L()); }},
        {"AppendPen", [](N* n, Args& a) { return n->AppendPen(a.L()); }},
        {"AppendPolyFillMode", [](N* n, Args& a) { return n->AppendPolyFillMode(a.L()); }},
        {"AppendLineStipple", [](N* n, Args& a) { long f = a.L(), p = a.L(); return n->AppendLineStipple(f, p); }},
        {"AppendLineStyle", [](N* n, Args& a) { return n->AppendLineStyle(a.L()); }},
        {"AppendLineWeight", [](N* n, Args& a) { return n->AppendLineWeight(a.L()); }},
        {"AppendLineAttributes", [](N* n, Args& a) { return n->AppendLineAttributes(a.L()); }},
        {"DefineFillPattern", [](N* n, Args& a) {
             // The order of evaluation of function arguments is not fixed in C++, so two reads
             // inside one call could swap their values. The lambdas therefore read into variables
             // first; declarators separated by commas are worked out from left to right.
             long i = a.L(), w = a.L(), h = a.L();
             auto bits = a.Bytes();
             return n->DefineFillPattern(i, w, h, static_cast<long>(bits.size()), bits.data());
         }},
        {"AppendFillStyle", [](N* n, Args& a) { long t = a.L(), s = a.L(); return n->AppendFillStyle(t, s); }},
        {"AppendDrawMode", [](N* n, Args& a) { return n->AppendDrawMode(a.L()); }},
        {"AppendSubBlock", [](N* n, Args& a) {
             // The strings belong to the Args object and outlive the call. The last number may be
             // read in the call itself, since it is the one read left there.
             BSTR name = a.S(), source = a.S();
             long stat = a.L();
             return n->AppendSubBlock(name, source, stat, a.L());
         }},
        {"AppendSubBlockEnd", [](N* n, Args&) { return n->AppendSubBlockEnd(); }},
        {"AppendSubBlockAttribute", [](N* n, Args& a) { BSTR tag = a.S(); return n->AppendSubBlockAttribute(tag, a.S()); }},
        {"AppendSubBlockExtraData", [](N* n, Args& a) {
             BSTR handle = a.S();
             // A braced list is evaluated from left to right, unlike function arguments, so the
             // seven values land in the order in which the line gives them.
             double d[7] = {a.D(), a.D(), a.D(), a.D(), a.D(), a.D(), a.D()};
             return n->AppendSubBlockExtraData(handle, d[0], d[1], d[2], d[3], d[4], d[5], d[6]);
         }},
        {"AppendLogFont", [](N* n, Args& a) { auto f = a.Bytes(); return n->AppendLogFont(static_cast<long>(f.size()), f.data()); }},
        {"EndClipRegion", [](N* n, Args&) { return n->EndClipRegion(); }},
    };
}

const Calls<IKqVectorBlockNative>& LongCalls() {
    using N = IKqVectorBlockNative;
    // Built on first use and kept for the rest of the run; the initialisation of a static local is
    // done once even if several threads load at the same time.
    static const Calls<N> calls = [] {
        Calls<N> all = SharedCalls<N>();
        // insert keeps an entry that is already there, so a name that is also in SharedCalls would
        // go on using the shared call. A call with different arguments in the two blocks therefore
        // has to stay out of the shared table.
        all.insert({
        {"AppendDrawColor1", [](N* n, Args& a) { long r = a.L(), g = a.L(), b = a.L(); return n->AppendDrawColor1(r, g, b); }},
        {"AppendDrawColor2", [](N* n, Args& a) { return n->AppendDrawColor2(a.L()); }},
        {"AppendDrawColor3", [](N* n, Args&) { return n->AppendDrawColor3(); }},
        {"AppendFillColor1", [](N* n, Args& a) { long r = a.L(), g = a.L(), b = a.L(); return n->AppendFillColor1(r, g, b); }},
        {"AppendFillColor2", [](N* n, Args& a) { return n->AppendFillColor2(a.L()); }},
        {"AppendFillColor3", [](N* n, Args&) { return n->AppendFillColor3(); }},
        {"AppendLineWidth", [](N* n, Args& a) { return n->AppendLineWidth(a.L()); }},
        {"AppendPoint", [](N* n, Args& a) { long x = a.L(), y = a.L(); return n->AppendPoint(x, y); }},
        {"AppendLine", [](N* n, Args& a) { long p[4] = {a.L(), a.L(), a.L(), a.L()}; return n->AppendLine(p[0], p[1], p[2], p[3]); }},
        {"AppendRectangle", [](N* n, Args& a) {
             // Reads the four corners first and the flag in the call, matching the sink's order a,
             // b, c, d, f.
             long p[4] = {a.L(), a.L(), a.L(), a.L()};
             return n->AppendRectangle(p[0], p[1], p[2], p[3], a.B());
         }},
        {"AppendRoundedRectangle", [](N* n, Args& a) {
             long p[6] = {a.L(), a.L(), a.L(), a.L(), a.L(), a.L()};
             return n->AppendRoundedRectangle(p[0], p[1], p[2], p[3], p[4], p[5], a.B());
         }},
        {"AppendCircle", [](N* n, Args& a) { long x = a.L(), y = a.L(), r = a.L(); return n->AppendCircle(x, y, r, a.B()); }},
        {"AppendEllipse", [](N* n, Args& a) {
             // rot is read with D between the longs and the flag, because the long block takes its
             // angle as a double.
             long p[4] = {a.L(), a.L(), a.L(), a.L()};
             double rot = a.D();
             return n->AppendEllipse(p[0], p[1], p[2], p[3], rot, a.B());
         }},
        {"AppendArc1", [](N* n, Args& a) {
             long p[6] = {a.L(), a.L(), a.L(), a.L(), a.L(), a.L()};
             return n->AppendArc1(p[0], p[1], p[2], p[3], p[4], p[5]);
         }},
        {"AppendArc2", [](N* n, Args& a) {
             long p[6] = {a.L(), a.L(), a.L(), a.L(), a.L(), a.L()};
             return n->AppendArc2(p[0], p[1], p[2], p[3], p[4], p[5]);
         }},
        {"AppendArc3", [](N* n, Args& a) {
             // The centre and radii are longs and the three angles doubles, so the line is read in
             // two groups, in the order in which the sink lists them.
             long p[4] = {a.L(), a.L(), a.L(), a.L()};
             double d[3] = {a.D(), a.D(), a.D()};
             return n->AppendArc3(p[0], p[1], p[2], p[3], d[0], d[1], d[2]);
         }},
        {"AppendPolygon", [](N* n, Args& a) {
             // The point count is half the numbers read: 6 numbers give 3 points. It comes from
             // the vector itself, so it fits the buffer that is passed.
             auto p = a.LongPairs();
             return n->AppendPolygon(static_cast<long>(p.size() / 2), p.data(), a.B());
         }},
        {"AppendPolyPolygon", [](N* n, Args& a) {
             // Counts first and coordinates second, as the sink lists them; the total passed on is
             // again half the numbers read.
             auto counts = a.Longs();
             auto p = a.LongPairs();
             return n->AppendPolyPolygon(static_cast<long>(counts.size()), counts.data(), static_cast<long>(p.size() / 2),
                                         p.data(), a.B());
         }},
        {"AppendBezier", [](N* n, Args& a) { auto p = a.LongPairs(); return n->AppendBezier(static_cast<long>(p.size() / 2), p.data()); }},
        {"StartClipRegion", [](N* n, Args& a) {
             // The second native form is used because it takes the even-odd word, which the sink
             // has listed after the points.
             auto p = a.LongPairs();
             return n->StartClipRegion2(static_cast<long>(p.size() / 2), p.data(), a.L());
         }},
        {"AppendClipRegion", [](N* n, Args& a) {
             auto p = a.LongPairs();
             return n->AppendClipRegion2(static_cast<long>(p.size() / 2), p.data(), a.L());
         }},
        {"AppendTextElement", [](N* n, Args& a) {
             // Position, angle, height, alignment and text must be read in this order; only the
             // text is left for the call.
             long p[4] = {a.L(), a.L(), a.L(), a.L()};
             double rot = a.D();
             long h = a.L(), align = a.L();
             return n->AppendTextElement(p[0], p[1], p[2], p[3], rot, h, align, a.S());
         }},
        {"AppendDib", [](N* n, Args& a) {
             long p[4] = {a.L(), a.L(), a.L(), a.L()};
             // The vector lives until the lambda returns, so the bytes are valid for the length of
             // the native call.
             auto dib = a.Bytes();
             return n->AppendDib(p[0], p[1], p[2], p[3], static_cast<long>(dib.size()), dib.data(), a.L());
         }},
        {"AppendText", [](N* n, Args& a) { long x = a.L(), y = a.L(); return n->AppendText(x, y, a.S()); }},
        {"AppendLineDash", [](N* n, Args& a) { auto d = a.Longs(); return n->AppendLineDash(static_cast<long>(d.size()), d.data()); }},
        });
        return all;
    }();
    return calls;
}

const Calls<IKqVectorBlockDNative>& DoubleCalls() {
    using N = IKqVectorBlockDNative;
    // The same construction as in LongCalls. The names overlap with that table, but these lambdas
    // read coordinates and line widths with D.
    static const Calls<N> calls = [] {
        Calls<N> all = SharedCalls<N>();
        all.insert({
        {"AppendDrawColor", [](N* n, Args& a) { long r = a.L(), g = a.L(), b = a.L(); return n->AppendDrawColor(r, g, b); }},
        {"AppendDrawColorBack", [](N* n, Args&) { return n->AppendDrawColorBack(); }},
        {"AppendFillColor", [](N* n, Args& a) { long r = a.L(), g = a.L(), b = a.L(); return n->AppendFillColor(r, g, b); }},
        {"AppendFillColorBack", [](N* n, Args&) { return n->AppendFillColorBack(); }},
        {"AppendLineWidth", [](N* n, Args& a) { return n->AppendLineWidth(a.D()); }},
        {"AppendLineDash", [](N* n, Args& a) { auto d = a.Doubles(); return n->AppendLineDash(static_cast<long>(d.size()), d.data()); }},
        {"AppendPoint", [](N* n, Args& a) { double x = a.D(), y = a.D(); return n->AppendPoint(x, y); }},
        {"AppendLine", [](N* n, Args& a) { double p[4] = {a.D(), a.D(), a.D(), a.D()}; return n->AppendLine(p[0], p[1], p[2], p[3]); }},
        {"AppendRectangle", [](N* n, Args& a) {
             double p[4] = {a.D(), a.D(), a.D(), a.D()};
             return n->AppendRectangle(p[0], p[1], p[2], p[3], a.B());
         }},
        {"AppendCircle", [](N* n, Args& a) { double x = a.D(), y = a.D(), r = a.D(); return n->AppendCircle(x, y, r, a.B()); }},
        {"AppendEllipse", [](N* n, Args& a) {
             double p[5] = {a.D(), a.D(), a.D(), a.D(), a.D()};
             return n->AppendEllipse(p[0], p[1], p[2], p[3], p[4], a.B());
         }},
        {"AppendArc", [](N* n, Args& a) {
             double p[7] = {a.D(), a.D(), a.D(), a.D(), a.D(), a.D(), a.D()};
             return n->AppendArc(p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
         }},
        {"AppendPolygon", [](N* n, Args& a) {
             auto p = a.DoublePairs();
             return n->AppendPolygon(static_cast<long>(p.size() / 2), p.data(), a.B());
         }},
        {"AppendPolyPolygon", [](N* n, Args& a) {
             auto counts = a.Longs();
             // The polygon counts were read as whole numbers above; from here the line holds
             // doubles.
             auto p = a.DoublePairs();
             return n->AppendPolyPolygon(static_cast<long>(counts.size()), counts.data(), static_cast<long>(p.size() / 2),
                                         p.data(), a.B());
         }},
        {"AppendBezier", [](N* n, Args& a) { auto p = a.DoublePairs(); return n->AppendBezier(static_cast<long>(p.size() / 2), p.data()); }},
        {"AppendDib", [](N* n, Args& a) {
             double p[4] = {a.D(), a.D(), a.D(), a.D()};
             auto dib = a.Bytes();
             return n->AppendDib(p[0], p[1], p[2], p[3], static_cast<long>(dib.size()), dib.data(), a.L());
         }},
        {"AppendText", [](N* n, Args& a) { double x = a.D(), y = a.D(); return n->AppendText(x, y, a.S()); }},
        {"AppendMeta", [](N* n, Args& a) {
             double p[4] = {a.D(), a.D(), a.D(), a.D()};
             auto data = a.Bytes();
             return n->AppendMeta(p[0], p[1], p[2], p[3], static_cast<long>(data.size()), data.data());
         }},
        {"AppendTextElement", [](N* n, Args& a) {
             // Six doubles in a row: the four of the position, the angle and the height, which the
             // long block reads as a long.
             double p[6] = {a.D(), a.D(), a.D(), a.D(), a.D(), a.D()};
             long align = a.L();
             return n->AppendTextElement(p[0], p[1], p[2], p[3], p[4], p[5], align, a.S());
         }},
        {"StartClipRegion", [](N* n, Args& a) {
             auto p = a.DoublePairs();
             a.L();  // the double block's clip records carry no even-odd word
             return n->StartClipRegion(static_cast<long>(p.size() / 2), p.data());
         }},
        {"AppendClipRegion", [](N* n, Args& a) {
             auto p = a.DoublePairs();
             // The word must be read even though it is not used, or Done would find an argument
             // left over and fail the load.
             a.L();
             return n->AppendClipRegion(static_cast<long>(p.size() / 2), p.data());
         }},
        });
        return all;
    }();
    return calls;
}

// The text block's calls. Its colours and shapes take the long block's arguments.
const Calls<IKqTextBlockNative>& TextCalls() {
    using N = IKqTextBlockNative;
    // This table is complete in itself and does not start from SharedCalls. A call that is missing
    // here, such as AppendLayer, is refused under a text block although the vector blocks take it.
    static const Calls<N> calls = {
        {"AppendStandardText", [](N* n, Args& a) { long x = a.L(), y = a.L(); return n->AppendStandardText(x, y, a.S()); }},
        {"AppendSpacedText", [](N* n, Args& a) {
             // The widths are read after the text, and their count goes to the call from the list
             // and not from the length of the text.
             long x = a.L(), y = a.L();
             BSTR text = a.S();
             auto w = a.Longs();
             return n->AppendSpacedText(x, y, text, static_cast<long>(w.size()), w.data());
         }},
        {"AppendTabbedText", [](N* n, Args& a) {
             // origin has to be read before the stops, since it stands between the text and the
             // count of the list.
             long x = a.L(), y = a.L();
             BSTR text = a.S();
             long origin = a.L();
             auto stops = a.Longs();
             return n->AppendTabbedText(x, y, text, origin, static_cast<long>(stops.size()), stops.data());
         }},
        {"AppendFontInfo", [](N* n, Args& a) { long type = a.L(); return n->AppendFontInfo(type, a.V()); }},
        {"AppendLogFont", [](N* n, Args& a) { auto f = a.Bytes(); return n->AppendLogFont(static_cast<long>(f.size()), f.data()); }},
        {"AppendTextColor1", [](N* n, Args& a) { return n->AppendTextColor1(a.L()); }},
        {"AppendTextColor2", [](N* n, Args& a) { long r = a.L(), g = a.L(); return n->AppendTextColor2(r, g, a.L()); }},
        {"AppendTextAlignment", [](N* n, Args& a) { return n->AppendTextAlignment(a.L()); }},
        {"AppendTextJustification", [](N* n, Args& a) { long e = a.L(); return n->AppendTextJustification(e, a.L()); }},
        {"AppendDrawColor1", [](N* n, Args& a) { long r = a.L(), g = a.L(); return n->AppendDrawColor1(r, g, a.L()); }},
        {"AppendDrawColor2", [](N* n, Args& a) { return n->AppendDrawColor2(a.L()); }},
        {"AppendFillColor1", [](N* n, Args& a) { long r = a.L(), g = a.L(); return n->AppendFillColor1(r, g, a.L()); }},
        {"AppendFillColor2", [](N* n, Args& a) { return n->AppendFillColor2(a.L()); }},
        {"AppendLineStyle", [](N* n, Args& a) { return n->AppendLineStyle(a.L()); }},
        {"AppendLineWidth", [](N* n, Args& a) { return n->AppendLineWidth(a.L()); }},
        {"AppendPoint", [](N* n, Args& a) { long x = a.L(); return n->AppendPoint(x, a.L()); }},
        {"AppendLine", [](N* n, Args& a) { long p[3] = {a.L(), a.L(), a.L()}; return n->AppendLine(p[0], p[1], p[2], a.L()); }},
        {"AppendRectangle", [](N* n, Args& a) {
             long p[4] = {a.L(), a.L(), a.L(), a.L()};
             return n->AppendRectangle(p[0], p[1], p[2], p[3], a.B());
         }},
        {"AppendRoundedRectangle", [](N* n, Args& a) {
             long p[6] = {a.L(), a.L(), a.L(), a.L(), a.L(), a.L()};
             return n->AppendRoundedRectangle(p[0], p[1], p[2], p[3], p[4], p[5], a.B());
         }},
    };
    return calls;
}

// The table block's calls: a range is four longs (c1 r1 c2 r2), a cell two (c r).
const Calls<IKqTableBlockNative>& TableCalls() {
    using N = IKqTableBlockNative;
    // Names that the text block has too, such as AppendStandardText, have their own entries here,
    // because the cell's c and r come first.
    static const Calls<N> calls = {
        {"CreateTableStorage1", [](N* n, Args& a) {
             long p[3] = {a.L(), a.L(), a.L()};
             return n->CreateTableStorage1(p[0], p[1], p[2], a.L());
         }},
        {"CreateTableStorage2", [](N* n, Args& a) {
             // The first list gives the columns and the second the rows; swapping the two reads
             // would turn the table on its side without an error.
             auto w = a.Longs();
             auto h = a.Longs();
             return n->CreateTableStorage2(static_cast<long>(w.size()), w.data(), static_cast<long>(h.size()), h.data());
         }},
        {"HiddenRows", [](N* n, Args& a) { long r = a.L(); return n->HiddenRows(r, a.L()); }},
        {"HiddenColumns", [](N* n, Args& a) { long c = a.L(); return n->HiddenColumns(c, a.L()); }},
        {"MergeCells", [](N* n, Args& a) { long p[3] = {a.L(), a.L(), a.L()}; return n->MergeCells(p[0], p[1], p[2], a.L()); }},
        {"SetBorder1", [](N* n, Args& a) {
             // The first four numbers are the range and the next three the border, its style and
             // its width. The eighth, the colour, is read in the call.
             long p[7] = {a.L(), a.L(), a.L(), a.L(), a.L(), a.L(), a.L()};
             return n->SetBorder1(p[0], p[1], p[2], p[3], p[4], p[5], p[6], a.L());
         }},
        {"SetBorder2", [](N* n, Args& a) {
             // Nine numbers are read ahead and the tenth, blue, in the call: four for the range,
             // three for the border and three for the colour.
             long p[9] = {a.L(), a.L(), a.L(), a.L(), a.L(), a.L(), a.L(), a.L(), a.L()};
             return n->SetBorder2(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], a.L());
         }},
        {"SetBackground1", [](N* n, Args& a) {
             long p[6] = {a.L(), a.L(), a.L(), a.L(), a.L(), a.L()};
             return n->SetBackground1(p[0], p[1], p[2], p[3], p[4], p[5], a.L());
         }},
        {"SetBackground2", [](N* n, Args& a) {
             // Ten read ahead and one in the call, eleven in all, as SetBackground2 of the sink
             // lists them.
             long p[10] = {a.L(), a.L(), a.L(), a.L(), a.L(), a.L(), a.L(), a.L(), a.L(), a.L()};
             return n->SetBackground2(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], a.L());
         }},
        {"SetLogFont", [](N* n, Args& a) {
             // The range comes before the byte count, so it has to be read before Bytes looks for
             // its two words.
             long p[4] = {a.L(), a.L(), a.L(), a.L()};
             auto f = a.Bytes();
             return n->SetLogFont(p[0], p[1], p[2], p[3], static_cast<long>(f.size()), f.data());
         }},
        {"SetTextAlignment", [](N* n, Args& a) {
             long p[4] = {a.L(), a.L(), a.L(), a.L()};
             return n->SetTextAlignment(p[0], p[1], p[2], p[3], a.L());
         }},
        {"SetTextColor1", [](N* n, Args& a) {
             long p[4] = {a.L(), a.L(), a.L(), a.L()};
             return n->SetTextColor1(p[0], p[1], p[2], p[3], a.L());
         }},
        {"SetTextColor2", [](N* n, Args& a) {
             long p[6] = {a.L(), a.L(), a.L(), a.L(), a.L(), a.L()};
             return n->SetTextColor2(p[0], p[1], p[2], p[3], p[4], p[5], a.L());
         }},
        {"AppendFontInfo", [](N* n, Args& a) { long p[3] = {a.L(), a.L(), a.L()}; return n->AppendFontInfo(p[0], p[1], p[2], a.V()); }},
        {"AppendLogFont", [](N* n, Args& a) {
             long c = a.L(), r = a.L();
             auto f = a.Bytes();
             return n->AppendLogFont(c, r, static_cast<long>(f.size()), f.data());
         }},
        {"AppendTextAlignment", [](N* n, Args& a) { long c = a.L(), r = a.L(); return n->AppendTextAlignment(c, r, a.L()); }},
        {"AppendTextColor1", [](N* n, Args& a) { long c = a.L(), r = a.L(); return n->AppendTextColor1(c, r, a.L()); }},
        {"AppendTextColor2", [](N* n, Args& a) {
             long p[4] = {a.L(), a.L(), a.L(), a.L()};
             return n->AppendTextColor2(p[0], p[1], p[2], p[3], a.L());
         }},
        {"AppendTextJustification", [](N* n, Args& a) {
             long p[3] = {a.L(), a.L(), a.L()};
             return n->AppendTextJustification(p[0], p[1], p[2], a.L());
         }},
        {"AppendMetaData", [](N* n, Args& a) {
             // The tag and the value stay owned by args, so neither is freed here after the call.
             long c = a.L(), r = a.L();
             BSTR tag = a.S();
             return n->AppendMetaData(c, r, tag, a.V());
         }},
        {"AppendStandardText", [](N* n, Args& a) {
             long p[4] = {a.L(), a.L(), a.L(), a.L()};
             return n->AppendStandardText(p[0], p[1], p[2], p[3], a.S());
         }},
        {"AppendSpacedText", [](N* n, Args& a) {
             long p[4] = {a.L(), a.L(), a.L(), a.L()};
             BSTR text = a.S();
             auto w = a.Longs();
             return n->AppendSpacedText(p[0], p[1], p[2], p[3], text, static_cast<long>(w.size()), w.data());
         }},
        {"AppendTabbedText", [](N* n, Args& a) {
             // The cell, the position, the text, the origin and the stops, in the order of the
             // sink's chain.
             long p[4] = {a.L(), a.L(), a.L(), a.L()};
             BSTR text = a.S();
             long origin = a.L();
             auto stops = a.Longs();
             return n->AppendTabbedText(p[0], p[1], p[2], p[3], text, origin, static_cast<long>(stops.size()), stops.data());
         }},
    };
    return calls;
}

// The raster block's calls. A scan line call's bytes must be exactly its lines times its
// bytes per line: the block reads that many.
HRESULT Scanlines(Args& a, HRESULT (STDMETHODCALLTYPE IKqRasterBlockNative::*add)(long, long, long, long, BYTE*),
                  IKqRasterBlockNative* n) {
    long p[4] = {a.L(), a.L(), a.L(), a.L()};
    auto data = a.Bytes();
    // ok() is asked before the call because a failed line can leave zeros and no bytes, and 0
    // times 0 would then match the empty buffer. Otherwise 2 lines of 4 bytes need exactly 8; the
    // product is taken in 64 bits so that a large pair cannot wrap around to a fitting size.
    if (!a.ok() || p[2] < 0 || p[3] < 0 || static_cast<long long>(p[2]) * p[3] != static_cast<long long>(data.size())) {
        return kBadListing;
    }
    return (n->*add)(p[0], p[1], p[2], p[3], data.data());
}

const Calls<IKqRasterBlockNative>& RasterCalls() {
    using N = IKqRasterBlockNative;
    static const Calls<N> calls = {
        {"CreateRasterStorage", [](N* n, Args& a) {
             // Width, height, bits per pixel and the two resolutions are read in one go; an empty
             // colour list then becomes a null pointer, since data() of an empty vector need not
             // be null.
             long p[5] = {a.L(), a.L(), a.L(), a.L(), a.L()};
             BSTR compression = a.S();
             auto colors = a.Longs();
             return n->CreateRasterStorage(p[0], p[1], p[2], p[3], p[4], compression, static_cast<long>(colors.size()),
                                           colors.empty() ? nullptr : colors.data());
         }},
        {"AddScanline1", [](N* n, Args& a) { return Scanlines(a, &N::AddScanline1, n); }},
        {"AddScanline2", [](N* n, Args& a) { return Scanlines(a, &N::AddScanline2, n); }},
        {"StartPolyClipRegion", [](N* n, Args& a) {
             // Points first and counts second, the order of this block's sink and the reverse of
             // the vector blocks' AppendPolyPolygon.
             auto p = a.LongPairs();
             auto counts = a.Longs();
             return n->StartPolyClipRegion(static_cast<long>(p.size() / 2), p.data(), static_cast<long>(counts.size()),
                                           counts.data(), a.L());
         }},
        {"AppendPolyClipRegion", [](N* n, Args& a) {
             auto p = a.LongPairs();
             auto counts = a.Longs();
             return n->AppendPolyClipRegion(static_cast<long>(p.size() / 2), p.data(), static_cast<long>(counts.size()),
                                            counts.data(), a.L());
         }},
    };
    return calls;
}

// The meta block's calls: the extent is a RECT of four longs.
const Calls<IKqMetaBlockNative>& MetaCalls() {
    using N = IKqMetaBlockNative;
    static const Calls<N> calls = {
        {"CreateMetaStorage", [](N* n, Args& a) {
             long size = a.L();
             // Fills left, top, right and bottom in that order, since both the braces and the
             // fields of RECT run from first to last.
             RECT extent = {a.L(), a.L(), a.L(), a.L()};
             long map_mode = a.L();
             return n->CreateMetaStorage(size, &extent, map_mode, a.B());
         }},
        {"AppendMetaData", [](N* n, Args& a) { auto d = a.Bytes(); return n->AppendMetaData(static_cast<long>(d.size()), d.data()); }},
    };
    return calls;
}

// A 3D block's arrays: a listed empty array is a null one.
template <class T>
T* OrNull(std::vector<T>& values) {
    return values.empty() ? nullptr : values.data();
}

const Calls<IKqVectorBlock3DNative>& Vector3DCalls() {
    using N = IKqVectorBlock3DNative;
    static const Calls<N> calls = {
        {"AppendDrawColor1", [](N* n, Args& a) { long r = a.L(), g = a.L(); return n->AppendDrawColor1(r, g, a.L()); }},
        {"AppendLayer", [](N* n, Args& a) { return n->AppendLayer(a.L()); }},
        {"AppendPen", [](N* n, Args& a) { return n->AppendPen(a.L()); }},
        {"AppendLineStipple", [](N* n, Args& a) { long f = a.L(); return n->AppendLineStipple(f, a.L()); }},
        {"AppendLineStyle", [](N* n, Args& a) { return n->AppendLineStyle(a.L()); }},
        {"AppendLineWidth", [](N* n, Args& a) { return n->AppendLineWidth(a.D()); }},
        {"AppendPoint", [](N* n, Args& a) { double x = a.D(), y = a.D(); return n->AppendPoint(x, y, a.D()); }},
        {"AppendLine", [](N* n, Args& a) {
             double p[5] = {a.D(), a.D(), a.D(), a.D(), a.D()};
             return n->AppendLine(p[0], p[1], p[2], p[3], p[4], a.D());
         }},
        {"AppendPrimitiveF", [](N* n, Args& a) {
             const auto type = static_cast<KQ_VECTOR_3D>(a.L());
             auto v = a.Triples(a.Floats()), normals = a.Triples(a.Floats());
             if (!normals.empty() && normals.size() != v.size()) return kBadListing;
             return n->AppendPrimitiveF(type, static_cast<long>(v.size() / 3), OrNull(v), OrNull(normals));
         }},
        {"AppendPrimitiveD", [](N* n, Args& a) {
             const auto type = static_cast<KQ_VECTOR_3D>(a.L());
             auto v = a.Triples(a.Doubles()), normals = a.Triples(a.Doubles());
             if (!normals.empty() && normals.size() != v.size()) return kBadListing;
             return n->AppendPrimitiveD(type, static_cast<long>(v.size() / 3), OrNull(v), OrNull(normals));
         }},
        {"AppendBeginCurve", [](N* n, Args&) { return n->AppendBeginCurve(); }},
        {"AppendBeginSurface", [](N* n, Args&) { return n->AppendBeginSurface(); }},
        {"AppendBeginTrim", [](N* n, Args&) { return n->AppendBeginTrim(); }},
        {"AppendEndCurve", [](N* n, Args&) { return n->AppendEndCurve(); }},
        {"AppendEndSurface", [](N* n, Args&) { return n->AppendEndSurface(); }},
        {"AppendEndTrim", [](N* n, Args&) { return n->AppendEndTrim(); }},
        {"AppendNurbsCurve", [](N* n, Args& a) {
             auto knots = a.Floats();
             const long stride = a.L();
             auto controls = a.Floats();
             const long order = a.L();
             return n->AppendNurbsCurve(static_cast<long>(knots.size()), OrNull(knots), stride,
                                        static_cast<long>(controls.size()), OrNull(controls), order, a.B());
         }},
        {"AppendNurbsSurface", [](N* n, Args& a) {
             auto knots_u = a.Floats(), knots_v = a.Floats();
             const long stride_u = a.L(), stride_v = a.L();
             auto controls = a.Floats();
             const long order_u = a.L(), order_v = a.L();
             return n->AppendNurbsSurface(static_cast<long>(knots_u.size()), OrNull(knots_u),
                                          static_cast<long>(knots_v.size()), OrNull(knots_v), stride_u, stride_v,
                                          static_cast<long>(controls.size()), OrNull(controls), order_u, order_v,
                                          a.B());
         }},
        {"StartBlock", [](N* n, Args& a) {
             BSTR name = a.S(), source = a.S();
             const VARIANT_BOOL visible = a.B(), transparent = a.B();
             return n->StartBlock(name, source, visible, transparent, a.L());
         }},
        {"AppendBlockAttribute", [](N* n, Args& a) { BSTR name = a.S(); return n->AppendBlockAttribute(name, a.S()); }},
        {"EndBlock", [](N* n, Args&) { return n->EndBlock(); }},
    };
    return calls;
}

// Runs the listed call on a block of kind Native: the table of its kind finds it by name, and
// its arguments must all have been read. A call that is not in the table, or a line whose
// arguments do not read, fails the load with kBadListing whatever the call returned; array
// and byte arguments reach the call with the counts of what was read, so a short list never
// makes a call read past its buffer.
template <class Native, const Calls<Native>& (*Table)()>
HRESULT RunCall(IUnknown* node, const std::string& name, Args& args) {
    // Table is a template argument, so the function for each kind has its call table built in and
    // still fits the plain function pointer in BlockKind.
    const auto found = Table().find(name);
    if (found == Table().end()) return kBadListing;
    ComPtr<Native> native;
    // A node that does not have the interface of its kind fails here, before an argument is read,
    // with the result of the query.
    RETURN_IF_FAILED(node->QueryInterface(IID_PPV_ARGS(&native)));
    // The lambda reads the arguments and makes the call in one go, so Done can only be asked
    // afterwards. By then the call has been made, even for a line that is refused.
    const HRESULT hr = found->second(native.Get(), args);
    return args.Done() ? hr : kBadListing;
}

// A filter updates a block once it is filled: its extents reach the containers.
template <class Native>
HRESULT UpdateBlock(IUnknown* node) {
    // Reached from the Finish line of a block through BlockKind::update, after the block's other
    // calls have been replayed.
    ComPtr<Native> native;
    RETURN_IF_FAILED(node->QueryInterface(IID_PPV_ARGS(&native)));
    return native->Update();
}

// The block kinds the listing carries, by their CreateChildSink type.
struct BlockKind {
    long kind;
    // Replays one listed call on the node through the native interface of the kind.
    HRESULT (*run)(IUnknown* node, const std::string& name, Args& args);
    HRESULT (*update)(IUnknown* node);
};
const BlockKind kBlockKinds[] = {
    {KQ_VECTOR_BLOCK, &RunCall<IKqVectorBlockNative, LongCalls>, &UpdateBlock<IKqVectorBlockNative>},
    {KQ_VECTOR_BLOCKD, &RunCall<IKqVectorBlockDNative, DoubleCalls>, &UpdateBlock<IKqVectorBlockDNative>},
    {KQ_TEXT_BLOCK, &RunCall<IKqTextBlockNative, TextCalls>, &UpdateBlock<IKqTextBlockNative>},
    {KQ_TABLE_BLOCK, &RunCall<IKqTableBlockNative, TableCalls>, &UpdateBlock<IKqTableBlockNative>},
    {KQ_RASTER_BLOCK, &RunCall<IKqRasterBlockNative, RasterCalls>, &UpdateBlock<IKqRasterBlockNative>},
    {KQ_META_BLOCK, &RunCall<IKqMetaBlockNative, MetaCalls>, &UpdateBlock<IKqMetaBlockNative>},
    {KQ_VECTOR_BLOCK_3D, &RunCall<IKqVectorBlock3DNative, Vector3DCalls>, &UpdateBlock<IKqVectorBlock3DNative>},
};

// Null is a normal answer: containers have no row, and a frame with a null block accepts the
// tree's own lines only.
const BlockKind* FindBlockKind(long kind) {
    for (const BlockKind& k : kBlockKinds) {
        if (k.kind == kind) return &k;
    }
    return nullptr;
}

// One node of the tree being rebuilt: the node's object and its kind (null for a container).
struct Frame {
    ComPtr<IUnknown> node;
    // Points into kBlockKinds, which lasts for the whole run, so nothing has to be freed.
    const BlockKind* block = nullptr;
    ComPtr<IKqDescriptorNative> link;  // of the node, for its "Link" line
    // Kept per node, because the opening word is skipped once for each text or table block.
    bool unicode_seen = false;
};

// The text and table blocks open their saves with "Unicode" TRUE, which tells a filter that
// their texts are UTF-16 and is no attribute of theirs: the first one is not put back, or the
// next save would list it twice.
bool IsUnicodeWord(Frame& frame, BSTR attribute) {
    // The document and the containers have no BlockKind, so they count as containers here and
    // their Unicode attributes are put like others.
    const long kind = frame.block ? frame.block->kind : static_cast<long>(KQ_CONTAINER);
    // wcscmp needs a real string, so the caller tests args.Done() first; after a failed read the
    // attribute would be null.
    if (frame.unicode_seen || (kind != KQ_TEXT_BLOCK && kind != KQ_TABLE_BLOCK) || wcscmp(attribute, L"Unicode") != 0) {
        return false;
    }
    frame.unicode_seen = true;
    return true;
}

// Carries out one line on the node of its level: the tree's own calls, or a block's call.
HRESULT RunLine(std::vector<Frame>& frames, const std::string& name, Args& args) {
    // The frame of the line's level: Rebuild has cut the stack to that depth just before.
    Frame& frame = frames.back();
    if (name == "EndNode" || name == "QueryLong") return args.Done() ? S_OK : kBadListing;
    if (name == "Finish") {
        // Finish takes no arguments, and a line with extra words must not update the block, so
        // this is tested first.
        if (!args.Done()) return kBadListing;
        return frame.block ? frame.block->update(frame.node.Get()) : S_OK;
    }
    if (name == "PutAttribute") {
        BSTR attribute = args.S();
        VARIANT value = args.V();
        ComPtr<IKqAttribute> bag;
        // The arguments are checked before the node is touched, so a damaged line leaves its
        // attributes as they were.
        if (!args.Done() || FAILED(frame.node.As(&bag))) return kBadListing;
        if (IsUnicodeWord(frame, attribute)) return S_OK;
        // Attributes a node keeps for itself (its ObjectID, its extents) refuse to be put: the
        // node computes them again.
        bag->PutAttribute(attribute, value, 0);
        return S_OK;
    }
    if (name == "Link") {
        double matrix[16];
        for (double& value : matrix) value = args.D();
        // link is null for the document and for a child whose descriptor was no object; a Link
        // line there has nothing to set and is refused.
        if (!args.Done() || !frame.link) return kBadListing;
        return frame.link->SetMatrix(KQ_MATRIX_NORMAL, matrix);
    }
    if (name == "CreateChildSink") {
        const long kind = args.L();
        VARIANT key = args.V();
        ComPtr<IKqChildCollection> children;
        if (!args.Done() || FAILED(frame.node.As(&children))) return kBadListing;
        VARIANT type;
        // A VT_I4 holds no memory, so this VARIANT needs no clearing.
        type.vt = VT_I4;
        type.lVal = kind;
        VARIANT descriptor;
        VariantInit(&descriptor);
        ComPtr<IDispatch> child;
        HRESULT hr = children->CreateChild(key, type, VARIANT_FALSE, &descriptor, &child);
        Frame next;
        // The frame is filled before the result is known, but it goes on the stack only after the
        // tests below.
        next.node = child;
        next.block = FindBlockKind(kind);
        // The link comes out of the descriptor that CreateChild fills in. If there is none, the
        // child is still built and only a Link line for it would fail.
        if (SUCCEEDED(hr) && descriptor.vt == VT_DISPATCH && descriptor.pdispVal) {
            hr = descriptor.pdispVal->QueryInterface(IID_PPV_ARGS(&next.link));
        }
        // Cleared before hr is looked at, so the descriptor is released on the failing path too.
        // next.link keeps its own reference.
        VariantClear(&descriptor);
        RETURN_IF_FAILED(hr);
        // A success without an object would leave the following, deeper lines without a node to
        // work on.
        if (!child) return E_FAIL;
        // push_back may move the frames to a new buffer, which would leave the reference frame
        // dangling, so frame is not used after this line.
        frames.push_back(std::move(next));
        return S_OK;
    }
    // What is left must be a call of the block itself. The document and containers have no such
    // calls, so another name under them is refused.
    return frame.block ? frame.block->run(frame.node.Get(), name, args) : kBadListing;
}

// Rebuilds the tree under the document from the listing, line by line. The first line that
// cannot be read or carried out ends the load with its result.
HRESULT Rebuild(const std::string& listing, IKqDocument* document) {
    // The stack holds the open nodes from the document down: frames[d] is the node that lines at
    // depth d belong to. A CreateChildSink line at depth 0 adds frames[1], and the lines indented
    // by two spaces then go to that child.
    std::vector<Frame> frames(1);
    frames[0].node = document;
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        // The last line may lack its newline; it then runs to the end of the text.
        if (end == std::string::npos) end = listing.size();
        std::string line = listing.substr(start, end - start);
        start = end + 1;
        // Accepts listings saved with CR LF line ends. A real carriage return inside a text is
        // escaped as \r, so none is lost here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t indent = line.find_first_not_of(' ');
        // Blank lines and lines that start with # after their indentation are passed over at any
        // depth, so a hand-written listing can carry notes.
        if (indent == std::string::npos || line[indent] == '#') continue;
        const size_t depth = indent / 2;
        // An odd indentation belongs to no level, and a line may go at most one level deeper than
        // its parent. With the document and one child open, 0 and 2 spaces are valid and 4 are
        // refused.
        if (indent % 2 || depth >= frames.size()) return kBadListing;
        // Shrinks the stack to the line's level and releases the nodes below it. After the test
        // above it cannot grow, so no empty frame appears.
        frames.resize(depth + 1);
        const size_t space = line.find(' ', indent);
        const std::string name = line.substr(indent, space == std::string::npos ? std::string::npos : space - indent);
        // Made anew for each line, so the strings and values of one line are freed once its call
        // has returned.
        Args args(space == std::string::npos ? std::string() : line.substr(space));
        RETURN_IF_FAILED(RunLine(frames, name, args));
    }
    return S_OK;
}

// The filter: one class that loads and saves listings. BeginSave hands out the top sink and
// EndSave writes the listing into the target's stream; Load reads the source's stream whole
// and rebuilds the tree.
class CListingFilter : public com::ObjectRoot, public IKqLoadFilter, public IKqSaveFilter {
public:
    using Interfaces = com::InterfaceList<IKqLoadFilter, IKqSaveFilter>;
    static constexpr bool kAggregatable = false;

    STDMETHODIMP Load(IKqDataObject* data, IKqDocument* document, IKqFilters*) override try {
        // The third argument, the filter collection, is not used; the data and the document are
        // both needed.
        if (data == nullptr || document == nullptr) return E_POINTER;
        ComPtr<IUnknown> storage;
        ComPtr<IStream> stream;
        RETURN_IF_FAILED(data->Storage(&storage));
        // The listing is read through IStream, so a storage of another sort cannot be loaded.
        if (!storage || FAILED(storage.As(&stream))) return E_FAIL;
        std::string listing;
        char buffer[4096];
        for (;;) {
            ULONG read = 0;
            const HRESULT hr = stream->Read(buffer, sizeof buffer, &read);
            RETURN_IF_FAILED(hr);
            // Appended before the end is tested, because a read that returns S_FALSE can still
            // bring the last bytes.
            listing.append(buffer, read);
            // Either sign ends the loop, since a stream may report its end by a count of 0 with
            // S_OK or by S_FALSE with a short count.
            if (read == 0 || hr == S_FALSE) break;
        }
        return Rebuild(listing, document);
    } catch (...) {
        // Running out of memory while reading or rebuilding ends as an error code, since an
        // exception must not leave a COM method.
        return E_FAIL;
    }
    // The whole tree is built by Load: there are no nodes to load later.
    STDMETHODIMP LoadNode(VARIANT*, VARIANT_BOOL, IDispatch** node) override {
        // The out pointer is cleared even though the call is refused, so the caller does not find
        // an old value in it.
        if (node) *node = nullptr;
        return E_NOTIMPL;
    }

    STDMETHODIMP BeginSave(IKqDataObject* target, IKqDescriptorNative*, IUnknown** sink) override try {
        if (sink == nullptr) return E_POINTER;
        *sink = nullptr;
        if (target == nullptr) return E_POINTER;
        ComPtr<IUnknown> storage;
        RETURN_IF_FAILED(target->Storage(&storage));
        if (!storage) return E_FAIL;
        // Found out now and not in EndSave, so a target without a stream fails before the tree is
        // walked.
        RETURN_IF_FAILED(storage.As(&stream_));
        // The listing of an earlier save by the same filter would otherwise stand in front of the
        // new one.
        listing_.clear();
        // The top sink writes at depth 0, the level that Rebuild gives to the document itself.
        return CreateSink(&listing_, 0, sink);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    STDMETHODIMP EndSave() override {
        // Without a successful BeginSave there is no stream to write to. The stream is let go
        // below, so a second EndSave ends here as well.
        if (!stream_) return E_UNEXPECTED;
        ULONG written = 0;
        // The target's stream is written here in one piece; until now the sinks have filled only
        // the string.
        const HRESULT hr = stream_->Write(listing_.data(), static_cast<ULONG>(listing_.size()), &written);
        // Released before the result is tested, so a failed write does not keep the target open.
        stream_.Reset();
        if (FAILED(hr)) return hr;
        // A stream may accept fewer bytes than it was given and still report success; a cut-off
        // listing must not pass as saved.
        return written == listing_.size() ? S_OK : STG_E_MEDIUMFULL;
    }

private:
    // Set from BeginSave to EndSave; null means that no save is under way.
    ComPtr<IStream> stream_;
    std::string listing_;  // the sinks write here; they live no longer than the save
};

}  // namespace

// The one function with external linkage: what stands above is in the unnamed namespace, so a
// filter object is created from outside through here.
HRESULT CreateListingFilter(IUnknown* outer, REFIID iid, void** out) {
    return com::CreateInstance<CListingFilter>(outer, iid, out);
}
