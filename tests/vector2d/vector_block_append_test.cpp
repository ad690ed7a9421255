// The Append calls shared by the 2D vector blocks, run against the writer of each coordinate
// type: the exact records, the same-value rule, the layer group, argument checks, extents,
// text elements and the DIB table.
#include "vector2d/vector_block.h"

#include "core/lzf.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Pi divided by 180, to turn the degrees passed to the Append calls into the radians their records
// store.
constexpr double kDeg = 0.017453292519943295;

// Builds the expected words of records in the layout of coordinates C.
template <class C>
struct Rec {
    // The words collected so far. Each method appends to them and returns the object, so a record
    // is written as one chain: its type first, then its operands in stream order.
    std::vector<uint32_t> w;
    Rec& Op(VectorRecordType t) { return I(t); }
    // Takes 64 bits so that signed values and unsigned patterns such as 0xFF00FF00 both fit
    // without a narrowing warning at the call. The casts keep the low 32 bits, so -1 becomes
    // 0xFFFFFFFF.
    Rec& I(int64_t v) {
        w.push_back(static_cast<uint32_t>(static_cast<int32_t>(v)));
        return *this;
    }
    // Stores the float's bit pattern and not its rounded value; 1.0f becomes 0x3F800000.
    Rec& F32(float v) {
        uint32_t x;
        std::memcpy(&x, &v, 4);
        w.push_back(x);
        return *this;
    }
    // A double takes two words, the low half first: 0.5 is 0x3FE0000000000000 and gives 0, then
    // 0x3FE00000.
    Rec& F64(double v) {
        uint64_t x;
        std::memcpy(&x, &v, 8);
        w.push_back(static_cast<uint32_t>(x));
        w.push_back(static_cast<uint32_t>(x >> 32));
        return *this;
    }
    // The main difference between the two layouts: a coordinate is one integer word in the long
    // block and a two-word double in the other. Cases written with Coord therefore serve both.
    Rec& Coord(int64_t v) { return C::kLongBlock ? I(v) : F64(static_cast<double>(v)); }
    // The long block keeps angles as floats. The narrowing has to happen here as well, or the
    // expected bits would not match the stored ones.
    Rec& Angle(double radians) { return C::kLongBlock ? F32(static_cast<float>(radians)) : F64(radians); }
    // Line widths and dash lengths are laid out like coordinates.
    Rec& Width(int64_t v) { return Coord(v); }
    // Copies n UTF-16 units into a zeroed run of words, so the terminator and the padding are
    // compared too. The units must fit, two to a word: "abc" and its terminator fill two words,
    // and an empty text still takes one.
    Rec& Text(const char16_t* s, size_t n, size_t words) {
        std::vector<uint32_t> p(words, 0);
        std::memcpy(p.data(), s, n * 2);
        w.insert(w.end(), p.begin(), p.end());
        return *this;
    }
    // The same padding for plain bytes. Both users expect size / 4 + 1 words, so 5 bytes take two
    // words and 4 bytes take two as well, the last one zero.
    Rec& Raw(const std::vector<uint8_t>& bytes, size_t words) {
        std::vector<uint32_t> p(words, 0);
        std::memcpy(p.data(), bytes.data(), bytes.size());
        w.insert(w.end(), p.begin(), p.end());
        return *this;
    }
};

// Joins the linked chunks into one list, taking the Used words of each and not its capacity, so
// the comparison does not depend on where a chunk ends.
template <class C>
std::vector<uint32_t> StreamWords(const VectorRecordStream& s) {
    std::vector<uint32_t> words;
    for (const VectorRecordChunk* c = s.First(); c; c = c->Next) words.insert(words.end(), c->Words.get(), c->Words.get() + c->Used);
    return words;
}

template <class C>
using Writer = CVectorBlockWriter<C>;

// The record of the layer group that restates the state after a new layer.
template <class C>
Rec<C>& LayerGroup(Rec<C>& r, int32_t layer, int32_t draw = -1, int32_t fill = -1, int64_t width = -1,
                   int32_t weight = 0, int32_t style = -1, int32_t pen = -1, int32_t mode = 13,
                   int32_t attributes = 0) {
    // A new layer repeats the drawing state after its own record, in this fixed order. The default
    // arguments are the state of a fresh writer, such as -1 for the colours and the width.
    r.Op(VR_LAYER).I(layer).Op(VR_DRAW_COLOR).I(draw).Op(VR_FILL_COLOR).I(fill).Op(VR_LINE_WIDTH).Width(width);
    r.Op(VR_LINE_WEIGHT).I(weight);
    // INT_MIN marks the case where a dash list is active: the style record is left out and the
    // caller adds the list in its place.
    if (style != INT_MIN) r.Op(VR_LINE_STYLE).I(style);
    return r;
}
// The rest of the group is separate because a dash list, when there is one, stands between the
// weight and the pen.
template <class C>
Rec<C>& LayerGroupTail(Rec<C>& r, int32_t pen = -1, int32_t mode = 13, int32_t attributes = 0) {
    return r.Op(VR_PEN).I(pen).Op(VR_DRAW_MODE).I(mode).Op(VR_LINE_ATTRIBUTES).I(attributes);
}

// One row of the table. The expected stream covers the records of `before` as well as those of
// `call`, so a call that must write nothing is described by the first records alone.
template <class C>
struct AppendCase {
    const char* what;
    std::function<void(Writer<C>&)> before;   // calls whose results are not the point
    std::function<HRESULT(Writer<C>&)> call;  // the call under test
    HRESULT hr;
    std::vector<uint32_t> stream;  // every word in the stream afterwards
    int32_t entities;
};

template <class C>
std::vector<AppendCase<C>> AppendCases() {
    using Coord = typename C::Coord;
    using Dash = typename C::Dash;
    // The data is static because the lambdas in the table use it after this function has returned.
    // The points (0,0), (10,0) and (5,-8) have the box 0, -8, 10, 0, which a polygon record stores
    // between its count and its points.
    static const Coord tri[] = {0, 0, 10, 0, 5, -8};
    static const Dash dashes[] = {4, 2, 1};
    // The counts add up to the three points of tri. The same counts with a stated total of 2 are
    // refused.
    static const long counts[] = {2, 1};
    // The -1 has to be refused on its own account, since adding it up could make the total look
    // small enough.
    static const long bad_counts[] = {2, -1};
    // Two rows of 8 pixels at two bytes a row fill these 4 bytes exactly. A width of 17 needs more
    // than two bytes a row, so it no longer fits and is refused.
    static const std::vector<uint8_t> pattern = {0xAA, 0x00, 0x55, 0x00};
    // Five bytes, not a multiple of four, so that the padding of the last word is checked.
    static const std::vector<uint8_t> font = {1, 2, 3, 4, 5};
    auto none = [](Writer<C>&) {};
    auto R = [] { return Rec<C>(); };
    // The cases valid for both layouts. State calls are compared with the value the writer
    // remembers and write nothing when it is the same, which includes the initial values: weight
    // 0, draw mode 13 and poly fill mode 1. Stipples, dash lists, fill styles, markup objects and
    // the "back" colours are written each time.
    std::vector<AppendCase<C>> cases = {
        {"draw colour twice writes once", [](Writer<C>& w) { w.AppendDrawColor(0xFF); },
         [](Writer<C>& w) { return w.AppendDrawColor(0xFF); }, S_OK, R().Op(VR_DRAW_COLOR).I(0xFF).w, 0},
        {"draw colour back in between writes again",
         [](Writer<C>& w) {
             w.AppendDrawColor(0xFF);
             // Switching to the back colour makes the writer forget 0xFF, so the same colour
             // afterwards is written again. Without that, the reader would stay on the back
             // colour.
             w.AppendDrawColorBack();
         },
         [](Writer<C>& w) { return w.AppendDrawColor(0xFF); }, S_OK,
         R().Op(VR_DRAW_COLOR).I(0xFF).Op(VR_DRAW_COLOR_BACK).Op(VR_DRAW_COLOR).I(0xFF).w, 0},
        {"fill colour back is written every time", [](Writer<C>& w) { w.AppendFillColorBack(); },
         [](Writer<C>& w) { return w.AppendFillColorBack(); }, S_OK,
         R().Op(VR_FILL_COLOR_BACK).Op(VR_FILL_COLOR_BACK).w, 0},
        {"fill colour twice writes once", [](Writer<C>& w) { w.AppendFillColor(5); },
         [](Writer<C>& w) { return w.AppendFillColor(5); }, S_OK, R().Op(VR_FILL_COLOR).I(5).w, 0},
        {"a new layer restates the initial state", none, [](Writer<C>& w) { return w.AppendLayer(3); }, S_OK,
         [&] {
             // Nothing was set before, so the group shows the initial values.
             Rec<C> r;
             LayerGroup(r, 3);
             return LayerGroupTail(r).w;
         }(),
         0},
        {"the same layer again writes nothing", [](Writer<C>& w) { w.AppendLayer(3); },
         [](Writer<C>& w) { return w.AppendLayer(3); }, S_OK,
         [&] {
             // Two calls were made but one group is expected: the repeated layer is dropped
             // together with its whole group.
             Rec<C> r;
             LayerGroup(r, 3);
             return LayerGroupTail(r).w;
         }(),
         0},
        {"a layer restates the current state",
         [](Writer<C>& w) {
             // Eight different values, so that a group which mixes up two fields cannot pass.
             w.AppendDrawColor(1);
             w.AppendFillColor(2);
             w.AppendLineWidth(3);
             w.AppendLineWeight(4);
             w.AppendLineStyle(5);
             w.AppendPen(6);
             w.AppendDrawMode(7);
             w.AppendLineAttributes(8);
         },
         [](Writer<C>& w) { return w.AppendLayer(0); }, S_OK,
         [&] {
             // The eight records written by the calls themselves come first, and the group that
             // repeats them follows. Layer 0 counts as new because a fresh writer's layer is -1.
             Rec<C> r;
             r.Op(VR_DRAW_COLOR).I(1).Op(VR_FILL_COLOR).I(2).Op(VR_LINE_WIDTH).Width(3).Op(VR_LINE_WEIGHT).I(4);
             r.Op(VR_LINE_STYLE).I(5).Op(VR_PEN).I(6).Op(VR_DRAW_MODE).I(7).Op(VR_LINE_ATTRIBUTES).I(8);
             LayerGroup(r, 0, 1, 2, 3, 4, 5);
             return LayerGroupTail(r, 6, 7, 8).w;
         }(),
         0},
        {"a layer under a dash list restates the list instead of the style",
         [](Writer<C>& w) { w.AppendLineDash(3, dashes); }, [](Writer<C>& w) { return w.AppendLayer(1); }, S_OK,
         [&] {
             Rec<C> r;
             // The list appears twice, once from AppendLineDash and once inside the group. All its
             // lengths are repeated, since a reader entering at the layer needs the full list.
             r.Op(VR_LINE_DASH).I(3).Width(4).Width(2).Width(1);
             LayerGroup(r, 1, -1, -1, -1, 0, INT_MIN);
             r.Op(VR_LINE_DASH).I(3).Width(4).Width(2).Width(1);
             return LayerGroupTail(r).w;
         }(),
         0},
        {"the same pen again writes nothing", [](Writer<C>& w) { w.AppendPen(2); },
         [](Writer<C>& w) { return w.AppendPen(2); }, S_OK, R().Op(VR_PEN).I(2).w, 0},
        {"poly fill mode 0 is refused", none, [](Writer<C>& w) { return w.AppendPolyFillMode(0); }, E_INVALIDARG, {}, 0},
        {"poly fill mode 3 is refused", none, [](Writer<C>& w) { return w.AppendPolyFillMode(3); }, E_INVALIDARG, {}, 0},
        {"poly fill mode 1 is the initial one", none, [](Writer<C>& w) { return w.AppendPolyFillMode(1); }, S_OK, {}, 0},
        {"poly fill mode 2 is written", none, [](Writer<C>& w) { return w.AppendPolyFillMode(2); }, S_OK,
         R().Op(VR_POLY_FILL_MODE).I(2).w, 0},
        {"a stipple is written every time", [](Writer<C>& w) { w.AppendLineStipple(2, 0xFF00FF00); },
         [](Writer<C>& w) { return w.AppendLineStipple(2, 0xFF00FF00); }, S_OK,
         R().Op(VR_LINE_STIPPLE).I(2).I(0xFF00FF00).Op(VR_LINE_STIPPLE).I(2).I(0xFF00FF00).w, 0},
        {"the same line style again writes nothing", [](Writer<C>& w) { w.AppendLineStyle(1); },
         [](Writer<C>& w) { return w.AppendLineStyle(1); }, S_OK, R().Op(VR_LINE_STYLE).I(1).w, 0},
        {"dash count 0 writes style 0, and style 0 after it is written again",
         [](Writer<C>& w) { w.AppendLineDash(0, nullptr); }, [](Writer<C>& w) { return w.AppendLineStyle(0); }, S_OK,
         R().Op(VR_LINE_STYLE).I(0).Op(VR_LINE_STYLE).I(0).w, 0},
        {"a dash list is written every time", [](Writer<C>& w) { w.AppendLineDash(3, dashes); },
         [](Writer<C>& w) { return w.AppendLineDash(3, dashes); }, S_OK,
         R().Op(VR_LINE_DASH).I(3).Width(4).Width(2).Width(1).Op(VR_LINE_DASH).I(3).Width(4).Width(2).Width(1).w, 0},
        {"a negative dash count is refused", none, [](Writer<C>& w) { return w.AppendLineDash(-1, dashes); },
         E_INVALIDARG, {}, 0},
        {"a null dash list with a count is refused", none, [](Writer<C>& w) { return w.AppendLineDash(2, nullptr); },
         E_INVALIDARG, {}, 0},
        {"the same width again writes nothing", [](Writer<C>& w) { w.AppendLineWidth(3); },
         [](Writer<C>& w) { return w.AppendLineWidth(3); }, S_OK, R().Op(VR_LINE_WIDTH).Width(3).w, 0},
        {"the same weight again writes nothing", [](Writer<C>& w) { w.AppendLineWeight(35); },
         [](Writer<C>& w) { return w.AppendLineWeight(35); }, S_OK, R().Op(VR_LINE_WEIGHT).I(35).w, 0},
        {"line weight 0 is the initial one", none, [](Writer<C>& w) { return w.AppendLineWeight(0); }, S_OK, {}, 0},
        {"the same attributes again write nothing", [](Writer<C>& w) { w.AppendLineAttributes(4); },
         [](Writer<C>& w) { return w.AppendLineAttributes(4); }, S_OK, R().Op(VR_LINE_ATTRIBUTES).I(4).w, 0},
        {"draw mode 13 is the initial one", none, [](Writer<C>& w) { return w.AppendDrawMode(13); }, S_OK, {}, 0},
        {"draw mode 7 is written", none, [](Writer<C>& w) { return w.AppendDrawMode(7); }, S_OK,
         R().Op(VR_DRAW_MODE).I(7).w, 0},
        {"a fill style is written every time", [](Writer<C>& w) { w.AppendFillStyle(2, 3); },
         [](Writer<C>& w) { return w.AppendFillStyle(2, 3); }, S_OK,
         R().Op(VR_FILL_STYLE).I(2).I(3).Op(VR_FILL_STYLE).I(2).I(3).w, 0},
        {"a fill pattern keeps its bytes", none,
         [](Writer<C>& w) { return w.DefineFillPattern(1, 8, 2, 4, pattern.data()); }, S_OK,
         R().Op(VR_FILL_PATTERN).I(1).I(8).I(2).I(2).Raw(pattern, 2).w, 0},
        {"a fill pattern larger than its buffer is refused", none,
         [](Writer<C>& w) { return w.DefineFillPattern(1, 17, 2, 4, pattern.data()); }, E_INVALIDARG, {}, 0},
        {"a fill pattern of negative height is refused", none,
         [](Writer<C>& w) { return w.DefineFillPattern(1, 8, -2, 4, pattern.data()); }, E_INVALIDARG, {}, 0},
        {"a fill pattern of negative size is refused", none,
         [](Writer<C>& w) { return w.DefineFillPattern(1, 0, 0, -4, pattern.data()); }, E_INVALIDARG, {}, 0},
        {"a null fill pattern with a size is refused", none,
         [](Writer<C>& w) { return w.DefineFillPattern(1, 8, 2, 4, nullptr); }, E_INVALIDARG, {}, 0},
        {"an entity with a 32-bit handle", none, [](Writer<C>& w) { return w.AppendEntity(5, 7, 0); }, S_OK,
         R().Op(VR_ENTITY).I(5).I(7).w, 0},
        {"an entity with a 64-bit handle", none, [](Writer<C>& w) { return w.AppendEntity(5, 7, 9); }, S_OK,
         R().Op(VR_ENTITY64).I(5).I(7).I(9).w, 0},
        {"a markup object is written every time", [](Writer<C>& w) { w.AppendMarkupObject(4); },
         [](Writer<C>& w) { return w.AppendMarkupObject(4); }, S_OK,
         R().Op(VR_MARKUP_OBJECT).I(4).Op(VR_MARKUP_OBJECT).I(4).w, 0},
        {"vector text brackets", [](Writer<C>& w) { w.AppendVectorTextStart(); },
         [](Writer<C>& w) { return w.AppendVectorTextEnd(); }, S_OK,
         R().Op(VR_VECTOR_TEXT_START).Op(VR_VECTOR_TEXT_END).w, 0},
        {"vector text start forgets the pen",
         [](Writer<C>& w) {
             // The bracket start drops the remembered pen, so pen 2 is written a second time
             // although it did not change.
             w.AppendPen(2);
             w.AppendVectorTextStart();
         },
         [](Writer<C>& w) { return w.AppendPen(2); }, S_OK,
         R().Op(VR_PEN).I(2).Op(VR_VECTOR_TEXT_START).Op(VR_PEN).I(2).w, 0},
        {"a point", none, [](Writer<C>& w) { return w.AppendPoint(3, -4); }, S_OK, R().Op(VR_POINT).Coord(3).Coord(-4).w,
         1},
        {"a line", none, [](Writer<C>& w) { return w.AppendLine(1, 2, 3, 4); }, S_OK,
         R().Op(VR_LINE).Coord(1).Coord(2).Coord(3).Coord(4).w, 1},
        {"a rectangle keeps its filled word", none, [](Writer<C>& w) { return w.AppendRectangle(1, 2, 3, 4, -1); },
         S_OK, R().Op(VR_RECTANGLE).Coord(1).Coord(2).Coord(3).Coord(4).I(-1).w, 1},
        {"a circle", none, [](Writer<C>& w) { return w.AppendCircle(5, 6, 7, 0); }, S_OK,
         R().Op(VR_CIRCLE).Coord(5).Coord(6).Coord(7).I(0).w, 1},
        {"an ellipse stores its rotation in radians", none,
         [](Writer<C>& w) { return w.AppendEllipse(5, 6, 7, 8, 90.0, -1); }, S_OK,
         R().Op(VR_ELLIPSE).Coord(5).Coord(6).Coord(7).Coord(8).Angle(static_cast<float>(90.0 * kDeg)).I(-1).w, 1},
        {"an arc stores its angles in radians", none, [](Writer<C>& w) { return w.AppendArc(0, 0, 10, 5, 30, 90, 45); },
         S_OK, R().Op(VR_ARC).Coord(0).Coord(0).Coord(10).Coord(5).Angle(30 * kDeg).Angle(90 * kDeg).Angle(45 * kDeg).w,
         1},
        {"a filled polygon with its bounding box", none, [](Writer<C>& w) { return w.AppendPolygon(3, tri, true); },
         S_OK,
         R().Op(VR_POLYGON_FILLED).I(3).Coord(0).Coord(-8).Coord(10).Coord(0).Coord(0).Coord(0).Coord(10).Coord(0).Coord(5).Coord(-8).w,
         1},
        {"an open polygon", none, [](Writer<C>& w) { return w.AppendPolygon(1, tri + 4, false); }, S_OK,
         R().Op(VR_POLYGON).I(1).Coord(5).Coord(-8).Coord(5).Coord(-8).Coord(5).Coord(-8).w, 1},
        {"a polygon without points has an empty box", none,
         [](Writer<C>& w) { return w.AppendPolygon(0, nullptr, false); }, S_OK,
         [] {
             // With no point to take in, the box keeps its inverted starting values: the minimum
             // is the largest number and the maximum the smallest. Any real point would replace
             // both.
             Rec<C> r;
             r.Op(VR_POLYGON).I(0);
             // Selected at compile time, because the limits and the word count differ: four words
             // for the long block, eight for the double block.
             if constexpr (C::kLongBlock) {
                 r.I(INT_MAX).I(INT_MAX).I(INT_MIN).I(INT_MIN);
             } else {
                 r.F64(DBL_MAX).F64(DBL_MAX).F64(-DBL_MAX).F64(-DBL_MAX);
             }
             return r.w;
         }(),
         1},
        {"a polygon of negative count is refused", none, [](Writer<C>& w) { return w.AppendPolygon(-1, tri, true); },
         E_INVALIDARG, {}, 0},
        {"a null polygon with a count is refused", none,
         [](Writer<C>& w) { return w.AppendPolygon(3, nullptr, true); }, E_INVALIDARG, {}, 0},
        {"a poly-polygon", none, [](Writer<C>& w) { return w.AppendPolyPolygon(2, counts, 3, tri, true); }, S_OK,
         R().Op(VR_POLYPOLYGON_FILLED).I(2).I(3).Coord(0).Coord(-8).Coord(10).Coord(0).I(2).I(1).Coord(0).Coord(0).Coord(10).Coord(0).Coord(5).Coord(-8).w,
         1},
        {"poly-polygon counts beyond the total are refused", none,
         [](Writer<C>& w) { return w.AppendPolyPolygon(2, counts, 2, tri, false); }, E_INVALIDARG, {}, 0},
        {"a negative poly-polygon count is refused", none,
         [](Writer<C>& w) { return w.AppendPolyPolygon(2, bad_counts, 3, tri, false); }, E_INVALIDARG, {}, 0},
        {"null poly-polygon counts are refused", none,
         [](Writer<C>& w) { return w.AppendPolyPolygon(2, nullptr, 3, tri, false); }, E_INVALIDARG, {}, 0},
        {"a Bezier", none, [](Writer<C>& w) { return w.AppendBezier(2, tri); }, S_OK,
         R().Op(VR_BEZIER).I(2).Coord(0).Coord(0).Coord(10).Coord(0).w, 1},
        {"a Bezier of negative count is refused", none, [](Writer<C>& w) { return w.AppendBezier(-2, tri); },
         E_INVALIDARG, {}, 0},
        {"a text of three characters takes two words", none,
         [](Writer<C>& w) { return w.AppendText(1, 2, L"abc"); }, S_OK,
         R().Op(VR_TEXT).I(2).Coord(1).Coord(2).Text(u"abc", 3, 2).w, 1},
        {"an empty text takes one word", none, [](Writer<C>& w) { return w.AppendText(1, 2, L""); }, S_OK,
         R().Op(VR_TEXT).I(1).Coord(1).Coord(2).I(0).w, 1},
        {"a LOGFONT with its bytes", none, [](Writer<C>& w) { return w.AppendLogFont(5, font.data()); }, S_OK,
         R().Op(VR_LOGFONT).I(2).Raw(font, 2).w, 0},
        {"a LOGFONT of negative size is refused", none, [](Writer<C>& w) { return w.AppendLogFont(-5, font.data()); },
         E_INVALIDARG, {}, 0},
        {"a null LOGFONT with a size is refused", none, [](Writer<C>& w) { return w.AppendLogFont(60, nullptr); },
         E_INVALIDARG, {}, 0},
        {"a clip region of negative count is refused", none,
         [](Writer<C>& w) { return w.StartClipRegion(-1, tri, 0); }, E_INVALIDARG, {}, 0},
    };
    // The branch for the other layout must not even be compiled: its tables pass double arrays
    // where the long writer takes 32-bit integers.
    if constexpr (C::kLongBlock) {
        // The radius comes from the first point and the sweep runs counter-clockwise. From (10,0)
        // to (0,10) that is 90 degrees; the other way round it starts at 90 and runs 270. The
        // first point (3,4) gives radius 5, and (6,8) on the same ray gives a sweep of 0. A first
        // point on the centre leaves no radius and fails. In this layout a clip record carries an
        // even-odd word after its count.
        const std::vector<AppendCase<C>> long_only = {
            {"a rounded rectangle", none, [](Writer<C>& w) { return w.AppendRoundedRectangle(1, 2, 3, 4, 5, 6, -1); },
             S_OK, R().Op(VR_ROUNDED_RECTANGLE).I(1).I(2).I(3).I(4).I(5).I(6).I(-1).w, 1},
            {"an arc through two points", none, [](Writer<C>& w) { return w.AppendArcThroughPoints(0, 0, 10, 0, 0, 10); },
             S_OK, R().Op(VR_ARC).I(0).I(0).I(10).I(10).F32(0).F32(static_cast<float>(90 * kDeg)).F32(0).w, 1},
            {"an arc through two points runs counter-clockwise", none,
             [](Writer<C>& w) { return w.AppendArcThroughPoints(0, 0, 0, 10, 10, 0); }, S_OK,
             R().Op(VR_ARC).I(0).I(0).I(10).I(10).F32(static_cast<float>(90 * kDeg)).F32(static_cast<float>(270 * kDeg)).F32(0).w,
             1},
            {"an arc through two points on one ray spans nothing", none,
             [](Writer<C>& w) { return w.AppendArcThroughPoints(0, 0, 3, 4, 6, 8); }, S_OK,
             R().Op(VR_ARC).I(0).I(0).I(5).I(5).F32(static_cast<float>(std::atan2(4.0, 3.0) * 57.29577951308232 * kDeg)).F32(0).F32(0).w,
             1},
            {"an arc through the centre fails", none,
             [](Writer<C>& w) { return w.AppendArcThroughPoints(1, 1, 1, 1, 5, 5); }, E_FAIL, {}, 0},
            {"a clip region with its even-odd flag",
             [](Writer<C>& w) { w.StartClipRegion(2, tri, 1); }, [](Writer<C>& w) { return w.EndClipRegion(); }, S_OK,
             R().Op(VR_CLIP_START).I(2).I(1).I(0).I(0).I(10).I(0).Op(VR_CLIP_END).w, 0},
            {"an appended clip region", [](Writer<C>& w) { w.StartClipRegion(1, tri, 0); },
             [](Writer<C>& w) { return w.AppendClipRegion(1, tri + 2, 1); }, S_OK,
             R().Op(VR_CLIP_START).I(1).I(0).I(0).I(0).Op(VR_CLIP_APPEND).I(1).I(1).I(10).I(0).w, 0},
            {"ending no clip region writes nothing", none, [](Writer<C>& w) { return w.EndClipRegion(); }, S_OK, {},
             0},
            {"a polygon under a clip region keeps its own box", [](Writer<C>& w) { w.StartClipRegion(1, tri + 2, 0); },
             [](Writer<C>& w) { return w.AppendPolygon(3, tri, false); }, S_OK,
             R().Op(VR_CLIP_START).I(1).I(0).I(10).I(0).Op(VR_POLYGON).I(3).I(0).I(-8).I(10).I(0).I(0).I(0).I(10).I(0).I(5).I(-8).w,
             1},
        };
        cases.insert(cases.end(), long_only.begin(), long_only.end());
    } else {
        // The region runs from (2,-4) to (10,0). The triangle's box 0, -8, 10, 0 is cut to 2, -4,
        // 10, 0 in the record, while its points stay as given.
        static const double box10[] = {2, -4, 10, 0};
        // Both values are exact in binary, so their bits can be compared without a tolerance.
        static const double half[] = {0.5, -0.25};
        // Here clip records have no even-odd word, and EndClipRegion writes its record even when
        // no region is open. The widths 0.5 and 0.25 would both be 0 as integers, so seeing two
        // records shows that they are compared as doubles. An empty region leaves the box stored
        // in a polygon record unclamped.
        const std::vector<AppendCase<C>> double_only = {
            {"a clip region has no even-odd flag", [](Writer<C>& w) { w.StartClipRegion(2, tri, 1); },
             [](Writer<C>& w) { return w.EndClipRegion(); }, S_OK,
             R().Op(VR_CLIP_START).I(2).F64(0).F64(0).F64(10).F64(0).Op(VR_CLIP_END).w, 0},
            {"an appended clip region has no even-odd flag", [](Writer<C>& w) { w.StartClipRegion(1, tri, 0); },
             [](Writer<C>& w) { return w.AppendClipRegion(1, tri + 2, 1); }, S_OK,
             R().Op(VR_CLIP_START).I(1).F64(0).F64(0).Op(VR_CLIP_APPEND).I(1).F64(10).F64(0).w, 0},
            {"ending no clip region still writes its end", none, [](Writer<C>& w) { return w.EndClipRegion(); }, S_OK,
             R().Op(VR_CLIP_END).w, 0},
            {"a polygon under a clip region stores the clamped box and the points as given",
             [](Writer<C>& w) { w.StartClipRegion(2, box10, 0); },
             [](Writer<C>& w) { return w.AppendPolygon(3, tri, true); }, S_OK,
             R().Op(VR_CLIP_START).I(2).F64(2).F64(-4).F64(10).F64(0)
                 .Op(VR_POLYGON_FILLED).I(3).F64(2).F64(-4).F64(10).F64(0)
                 .F64(0).F64(0).F64(10).F64(0).F64(5).F64(-8).w,
             1},
            {"a polygon under an empty clip region keeps its own box", [](Writer<C>& w) { w.StartClipRegion(0, nullptr, 0); },
             [](Writer<C>& w) { return w.AppendPolygon(3, tri, false); }, S_OK,
             R().Op(VR_CLIP_START).I(0).Op(VR_POLYGON).I(3).F64(0).F64(-8).F64(10).F64(0)
                 .F64(0).F64(0).F64(10).F64(0).F64(5).F64(-8).w,
             1},
            {"fractional coordinates are kept", none, [](Writer<C>& w) { return w.AppendPoint(half[0], half[1]); },
             S_OK, R().Op(VR_POINT).F64(0.5).F64(-0.25).w, 1},
            {"a fractional width is kept, and compared as a double", [](Writer<C>& w) { w.AppendLineWidth(0.5); },
             [](Writer<C>& w) { return w.AppendLineWidth(0.25); }, S_OK,
             R().Op(VR_LINE_WIDTH).F64(0.5).Op(VR_LINE_WIDTH).F64(0.25).w, 0},
            {"a rounded rectangle is not a record of this block", none,
             [](Writer<C>& w) { return w.AppendRoundedRectangle(1, 2, 3, 4, 5, 6, -1); }, E_NOTIMPL, {}, 0},
        };
        cases.insert(cases.end(), double_only.begin(), double_only.end());
    }
    return cases;
}

template <class C>
class VectorAppendTest : public ::testing::Test {};
using CoordinateTypes = ::testing::Types<LongVectorCoords, DoubleVectorCoords>;
// Runs every TYPED_TEST below once for each layout, with TypeParam as the coordinate type.
TYPED_TEST_SUITE(VectorAppendTest, CoordinateTypes);

TYPED_TEST(VectorAppendTest, EveryCallWritesExactlyItsRecords) {
    for (const AppendCase<TypeParam>& c : AppendCases<TypeParam>()) {
        SCOPED_TRACE(c.what);
        // A fresh writer for each case, because the same-value rule depends on everything written
        // before.
        Writer<TypeParam> w;
        // Without Init the writer has no write position and the calls fail, as the next test
        // shows.
        ASSERT_TRUE(w.Init());
        c.before(w);
        EXPECT_EQ(c.hr, c.call(w));
        // The whole stream is compared and not just its end, so a refused call that left half a
        // record behind would be noticed.
        EXPECT_EQ(c.stream, StreamWords<TypeParam>(w.Stream));
        // Geometry counts as an entity, while state, clip and bracket records do not. A refused
        // call must leave the count at 0.
        EXPECT_EQ(c.entities, w.Stream.EntityCount());
    }
}

// Init is left out on purpose. A call that cannot write has to fail without changing what the
// writer remembers.
TYPED_TEST(VectorAppendTest, WithoutAWritePositionNothingIsWritten) {
    using C = TypeParam;
    const typename C::Coord pts[] = {1, 2, 3, 4};
    const long counts[] = {2};
    const BYTE bits[] = {0, 0};
    struct Case {
        const char* what;
        std::function<HRESULT(Writer<C>&)> call;
        HRESULT hr;
    };
    // The error depends on the call: most state and geometry calls give E_FAIL, while poly fill
    // mode, poly-polygon and fill pattern give E_OUTOFMEMORY. A bad argument is reported before
    // the missing write position. Text elements are kept in a list of their own and succeed.
    const Case cases[] = {
        {"state", [](Writer<C>& w) { return w.AppendDrawColor(1); }, E_FAIL},
        {"layer", [](Writer<C>& w) { return w.AppendLayer(1); }, E_FAIL},
        {"geometry", [](Writer<C>& w) { return w.AppendPoint(1, 1); }, E_FAIL},
        {"poly fill mode", [](Writer<C>& w) { return w.AppendPolyFillMode(2); }, E_OUTOFMEMORY},
        {"bad poly fill mode first", [](Writer<C>& w) { return w.AppendPolyFillMode(0); }, E_INVALIDARG},
        {"poly-polygon", [&](Writer<C>& w) { return w.AppendPolyPolygon(1, counts, 2, pts, true); }, E_OUTOFMEMORY},
        {"fill pattern", [&](Writer<C>& w) { return w.DefineFillPattern(0, 1, 1, 2, bits); }, E_OUTOFMEMORY},
        {"DIB", [&](Writer<C>& w) { return w.AppendDib(0, 0, 1, 1, 2, bits, 0, false); }, E_FAIL},
        // The long block writes nothing for it; the double block writes its end.
        {"no clip region to end", [](Writer<C>& w) { return w.EndClipRegion(); }, C::kLongBlock ? S_OK : E_FAIL},
        {"text elements need no stream", [](Writer<C>& w) { return w.AppendTextElement(0, 0, 1, 1, 0, 1, 0, L"t"); },
         S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Writer<C> w;
        EXPECT_EQ(c.hr, c.call(w));
        // These are the initial values. If a failed call had stored its new value, a later call
        // with the same value would be taken for a repeat and its record would be lost.
        EXPECT_EQ(-1, w.DrawColor);
        EXPECT_EQ(-1, w.Layer);
        EXPECT_EQ(1, w.PolyFillMode);
        EXPECT_TRUE(w.IsEmpty());
        // The failed DIB call must not leave an entry that no record refers to.
        EXPECT_TRUE(w.Dibs.empty());
    }
}

// When `empty` is true the four limits are not looked at and are given as 0.
struct ExtentsCase {
    const char* what;
    std::function<void(Writer<LongVectorCoords>&)> calls;
    bool empty;
    int32_t min_x, min_y, max_x, max_y;
};

TEST(LongVectorAppend, Extents) {
    using W = Writer<LongVectorCoords>;
    // The corners of the square 0..100, used as a clip region by the cases below.
    static const int32_t box100[] = {0, 0, 100, 0, 100, 100, 0, 100};
    // Its box is 200..300 on both axes, wholly outside the clip square.
    static const int32_t far_square[] = {200, 200, 300, 200, 300, 300};
    // Its box is -50..150 by 50..120. Cut to the clip square it becomes 0..100 by 50..100.
    static const int32_t across[] = {-50, 50, 50, 50, 150, 120};
    // Neither point holds both minimums, so the box -5, -3, 9, 7 has to be built for each axis
    // separately.
    static const int32_t pts[] = {-5, 7, 9, -3};
    static const long two[] = {2};
    // Circles and ellipses add centre plus and minus radius, without regard to rotation. Arcs use
    // the part that is drawn: 180 degrees starting from a rotation of 90 cover the left half,
    // -10..0 by -10..10. In the last row INT_MAX + 10 and INT_MIN - 10 do not fit 32 bits, so the
    // limits stop at the ends of the range and do not wrap around.
    const ExtentsCase cases[] = {
        {"only state records", [](W& w) { w.AppendDrawColor(1); w.AppendLayer(2); }, true, 0, 0, 0, 0},
        {"a point", [](W& w) { w.AppendPoint(4, -2); }, false, 4, -2, 4, -2},
        {"a circle", [](W& w) { w.AppendCircle(10, 10, 5, 0); }, false, 5, 5, 15, 15},
        {"an ellipse ignores its rotation", [](W& w) { w.AppendEllipse(0, 0, 10, 4, 90, 0); }, false, -10, -4, 10, 4},
        {"a rectangle", [](W& w) { w.AppendRectangle(3, 9, -1, 2, 0); }, false, -1, 2, 3, 9},
        {"a quarter arc", [](W& w) { w.AppendArc(0, 0, 10, 10, 0, 90, 0); }, false, 0, 0, 10, 10},
        {"a half arc rotated by 90 degrees", [](W& w) { w.AppendArc(0, 0, 10, 10, 0, 180, 90); }, false, -10, -10, 0, 10},
        {"a Bezier by its control points", [](W& w) { w.AppendBezier(2, pts); }, false, -5, -3, 9, 7},
        {"a poly-polygon by its box", [](W& w) { w.AppendPolyPolygon(1, two, 2, pts, true); }, false, -5, -3, 9, 7},
        {"a text by its point", [](W& w) { w.AppendText(7, 8, L"x"); }, false, 7, 8, 7, 8},
        {"a line under a clip region is clamped into it",
         [](W& w) {
             // The line reaches beyond the region on the left and right. Its x range is cut to
             // 0..100, while y 20..80 already lies inside.
             w.StartClipRegion(4, box100, 0);
             w.AppendLine(-50, 20, 150, 80);
         },
         false, 0, 20, 100, 80},
        {"a polygon outside the clip region adds nothing",
         [](W& w) {
             // The long block leaves the extents untouched here. The double block treats the same
             // shape differently; see the matching case in DoubleVectorAppend.
             w.StartClipRegion(4, box100, 0);
             w.AppendPolygon(3, far_square, true);
         },
         true, 0, 0, 0, 0},
        {"a polygon across the clip region adds its clamped box",
         [](W& w) {
             w.StartClipRegion(4, box100, 0);
             w.AppendPolygon(3, across, true);
         },
         false, 0, 50, 100, 100},
        {"the clip region ends with EndClipRegion",
         [](W& w) {
             w.StartClipRegion(4, box100, 0);
             // The same line as in the clamped case now counts in full, so ending the region must
             // also drop its box.
             w.EndClipRegion();
             w.AppendLine(-50, 20, 150, 80);
         },
         false, -50, 20, 150, 80},
        {"a line under an empty clip region adds nothing",
         [](W& w) {
             // A region without points is still an open region, and it lets nothing through. That
             // is different from having no region at all.
             w.StartClipRegion(0, nullptr, 0);
             w.AppendLine(5, 5, 6, 6);
         },
         true, 0, 0, 0, 0},
        {"a circle at the range's edge stays in range", [](W& w) { w.AppendCircle(INT_MAX, INT_MIN, 10, 0); }, false,
         INT_MAX - 10, INT_MIN, INT_MAX, INT_MIN + 10},
    };
    for (const ExtentsCase& c : cases) {
        SCOPED_TRACE(c.what);
        W w;
        ASSERT_TRUE(w.Init());
        c.calls(w);
        EXPECT_EQ(c.empty, w.IsEmpty());
        // The limits of empty extents are the inverted starting values, so there is nothing useful
        // to compare.
        if (c.empty) continue;
        EXPECT_EQ(c.min_x, w.BlockExtents.MinX);
        EXPECT_EQ(c.min_y, w.BlockExtents.MinY);
        EXPECT_EQ(c.max_x, w.BlockExtents.MaxX);
        EXPECT_EQ(c.max_y, w.BlockExtents.MaxY);
    }
}

// The counterpart of ExtentsCase with limits that can hold fractions.
struct DoubleExtentsCase {
    const char* what;
    std::function<void(Writer<DoubleVectorCoords>&)> calls;
    bool empty;
    double min_x, min_y, max_x, max_y;
};

TEST(DoubleVectorAppend, Extents) {
    using W = Writer<DoubleVectorCoords>;
    static const double box100[] = {0, 0, 100, 0, 100, 100, 0, 100};
    static const double far_square[] = {200, 200, 300, 200, 300, 300};
    static const double across[] = {-50, 50, 50, 50, 150, 120};
    // Fractions that a detour through integers would lose: the box must come out as -5.5, -3.25,
    // 9, 7.
    static const double pts[] = {-5.5, 7, 9, -3.25};
    static const long two[] = {2};
    // Largely the table of the long block, so that the places where the two differ stand out:
    // fractions are kept, arcs ignore the clip region, and a polygon outside the region still
    // leaves a trace.
    const DoubleExtentsCase cases[] = {
        {"only state records", [](W& w) { w.AppendDrawColor(1); w.AppendLayer(2); }, true, 0, 0, 0, 0},
        {"negative points give a negative maximum",
         [](W& w) {
             // Both x values are below zero. A maximum that started at 0 or at a small positive
             // number would stay there and not become -3.
             w.AppendPoint(-7.5, 1);
             w.AppendPoint(-3, -2);
         },
         false, -7.5, -2, -3, 1},
        {"a circle", [](W& w) { w.AppendCircle(10, 10, 5.5, 0); }, false, 4.5, 4.5, 15.5, 15.5},
        {"an ellipse ignores its rotation", [](W& w) { w.AppendEllipse(0, 0, 10, 4, 90, 0); }, false, -10, -4, 10, 4},
        {"a rectangle", [](W& w) { w.AppendRectangle(3, 9, -1, 2, 0); }, false, -1, 2, 3, 9},
        {"a quarter arc, not truncated", [](W& w) { w.AppendArc(0.5, 0.5, 10, 10, 0, 90, 0); }, false, 0.5, 0.5, 10.5,
         10.5},
        {"a Bezier by its control points", [](W& w) { w.AppendBezier(2, pts); }, false, -5.5, -3.25, 9, 7},
        {"a poly-polygon by its box", [](W& w) { w.AppendPolyPolygon(1, two, 2, pts, true); }, false, -5.5, -3.25, 9,
         7},
        {"a text by its point", [](W& w) { w.AppendText(7.25, 8, L"x"); }, false, 7.25, 8, 7.25, 8},
        {"a line under a clip region is clamped into it",
         [](W& w) {
             w.StartClipRegion(4, box100, 0);
             w.AppendLine(-50, 20, 150, 80);
         },
         false, 0, 20, 100, 80},
        {"an arc under a clip region is not clamped",
         [](W& w) {
             // The quarter arc covers -50..-40 on both axes, entirely outside the square, and its
             // box is added unchanged.
             w.StartClipRegion(4, box100, 0);
             w.AppendArc(-50, -50, 10, 10, 0, 90, 0);
         },
         false, -50, -50, -40, -40},
        {"a polygon outside the clip region adds its box clamped onto the region's edge",
         [](W& w) {
             // Each limit is clamped by itself: 200 and 300 both become 100, which leaves the
             // single point (100, 100). The extents are therefore not empty, unlike in the long
             // block.
             w.StartClipRegion(4, box100, 0);
             w.AppendPolygon(3, far_square, true);
         },
         false, 100, 100, 100, 100},
        {"a polygon across the clip region adds its clamped box",
         [](W& w) {
             // The box -50..150 by 50..120 is cut to 0..100 by 50..100, the same result as in the
             // long block.
             w.StartClipRegion(4, box100, 0);
             w.AppendPolygon(3, across, true);
         },
         false, 0, 50, 100, 100},
        {"a polygon under an empty clip region adds nothing",
         [](W& w) {
             // With no region box to clamp against, the polygon is left out altogether.
             w.StartClipRegion(0, nullptr, 0);
             w.AppendPolygon(3, far_square, true);
         },
         true, 0, 0, 0, 0},
        {"a line under an empty clip region adds nothing",
         [](W& w) {
             w.StartClipRegion(0, nullptr, 0);
             w.AppendLine(5, 5, 6, 6);
         },
         true, 0, 0, 0, 0},
        {"the clip region ends with EndClipRegion",
         [](W& w) {
             // After the region ends, the line is added with its own limits again.
             w.StartClipRegion(4, box100, 0);
             w.EndClipRegion();
             w.AppendLine(-50, 20, 150, 80);
         },
         false, -50, 20, 150, 80},
    };
    for (const DoubleExtentsCase& c : cases) {
        SCOPED_TRACE(c.what);
        W w;
        ASSERT_TRUE(w.Init());
        c.calls(w);
        EXPECT_EQ(c.empty, w.IsEmpty());
        if (c.empty) continue;
        // Sines and cosines of right angles are a few ULPs off zero and one.
        EXPECT_NEAR(c.min_x, w.BlockExtents.MinX, 1e-12);
        EXPECT_NEAR(c.min_y, w.BlockExtents.MinY, 1e-12);
        EXPECT_NEAR(c.max_x, w.BlockExtents.MaxX, 1e-12);
        EXPECT_NEAR(c.max_y, w.BlockExtents.MaxY, 1e-12);
    }
}

// The maximum has to start at -DBL_MAX. DBL_MIN is the smallest positive normal number and not the
// lowest value, so extents starting there would be wrong for points below zero.
TEST(DoubleVectorAppend, TheExtentsStartAtTheDoubleRange) {
    Writer<DoubleVectorCoords> w;
    EXPECT_EQ(-DBL_MAX, w.BlockExtents.MaxX);
    EXPECT_EQ(-DBL_MAX, w.BlockExtents.MaxY);
    EXPECT_EQ(DBL_MAX, w.BlockExtents.MinX);
    EXPECT_EQ(DBL_MAX, w.BlockExtents.MinY);
    EXPECT_EQ(-1.0, w.LineWidth);
}

// A text element copies the layer that is current when it is added: the first keeps -1 although
// layer 7 is set afterwards, and the second gets 7.
TEST(LongVectorAppend, TextElementsKeepTheirLayerAndAlignment) {
    Writer<LongVectorCoords> w;
    ASSERT_TRUE(w.Init());
    EXPECT_EQ(S_OK, w.AppendTextElement(1, 2, 3, 4, 12.5, 9, 2, L"first"));
    w.AppendLayer(7);
    // A null text is accepted and stored as an empty string.
    EXPECT_EQ(S_OK, w.AppendTextElement(5, 6, 7, 8, 0, 3, 0, nullptr));
    ASSERT_EQ(2u, w.TextElements.size());
    const auto& a = w.TextElements[0];
    // Compared as one list, so that a failure shows all the whole-number fields together. The
    // alignment 2 and the height 9 were passed in the opposite order.
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 9, 2, -1}),
              (std::vector<int32_t>{a.X1, a.Y1, a.X2, a.Y2, a.Height, a.Alignment, a.Layer}));
    EXPECT_EQ(12.5, a.Rotation);
    EXPECT_EQ(u"first", a.Text);
    EXPECT_EQ(7, w.TextElements[1].Layer);
    EXPECT_EQ(u"", w.TextElements[1].Text);
    EXPECT_TRUE(w.IsEmpty()) << "text elements are no extents";
    EXPECT_EQ(0, w.Stream.EntityCount());
}

// Copies n bytes out of the entry's global memory block, so that the lock is held just for the
// copy. n must not exceed the block's size. If locking fails the result is all zeros, which
// matches none of the DIBs tested here.
std::vector<uint8_t> Bytes(const VectorDibEntry& entry, size_t n) {
    std::vector<uint8_t> out(n);
    const void* p = GlobalLock(entry.Memory);
    if (p) std::memcpy(out.data(), p, n);
    GlobalUnlock(entry.Memory);
    return out;
}

TEST(LongVectorAppend, DibsArePackedOnlyWhenLargeAllowedAndHalved) {
    // 200000 equal bytes are well above the size limit and pack far below half, so only the
    // compress flag decides what happens to them.
    std::vector<uint8_t> flat(200000, 0x11);
    std::vector<uint8_t> noise(200000);
    // A fixed seed makes the noise the same on every run. The top byte of the generator is used
    // because its low bits repeat after short cycles and could be packed.
    uint32_t seed = 12345;
    for (auto& b : noise) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    // Equal bytes again, so this DIB would pack well. Its size alone keeps it plain: the limit
    // itself is not enough, a DIB must be larger than 102400 bytes.
    std::vector<uint8_t> at_threshold(102400, 0x22);
    struct Case {
        const char* what;
        const std::vector<uint8_t>* dib;
        bool compress;
        bool packed;
    };
    const Case cases[] = {
        {"a large flat DIB with compression packs", &flat, true, true},
        {"without compression it is copied", &flat, false, false},
        {"a DIB that does not pack to half is copied", &noise, true, false},
        {"a DIB of 102400 bytes is never packed", &at_threshold, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Writer<LongVectorCoords> w;
        ASSERT_TRUE(w.Init());
        const long size = static_cast<long>(c.dib->size());
        ASSERT_EQ(S_OK, w.AppendDib(1, 2, 30, 40, size, c.dib->data(), 0xCC0020, c.compress));
        ASSERT_EQ(1u, w.Dibs.size());
        const VectorDibEntry& e = w.Dibs[0];
        // Size is the length of the original DIB even when the stored bytes are packed; the packed
        // length is kept separately in PackedSize.
        EXPECT_EQ(size, e.Size);
        EXPECT_EQ(c.packed ? 1 : 0, e.Packed);
        if (c.packed) {
            ASSERT_GT(e.PackedSize, 0);
            // Packing is kept only if it at least halves the data, so here the limit is 100000
            // bytes.
            EXPECT_LE(e.PackedSize, size / 2);
            std::vector<uint8_t> unpacked(static_cast<size_t>(size));
            // Passed by address to the decompressor, and holds the capacity of the output buffer
            // on entry.
            uint32_t length = static_cast<uint32_t>(size);
            const std::vector<uint8_t> stream = Bytes(e, static_cast<size_t>(e.PackedSize));
            ASSERT_EQ(LzfOk, LzfDecompress(stream.data(), static_cast<uint32_t>(stream.size()), unpacked.data(), &length));
            // The buffer began as zeros, so output that stopped early would differ from the 0x11
            // bytes expected.
            EXPECT_EQ(*c.dib, unpacked);
        } else {
            EXPECT_EQ(0, e.PackedSize);
            EXPECT_EQ(*c.dib, Bytes(e, c.dib->size()));
        }
        // The record is the same whether or not the DIB was packed: rectangle, raster operation,
        // original size and table index. Whoever reads it must look at the table entry to know if
        // unpacking is needed.
        EXPECT_EQ((Rec<LongVectorCoords>().Op(VR_DIB).I(1).I(2).I(30).I(40).I(0xCC0020).I(size).I(0).w),
                  StreamWords<LongVectorCoords>(w.Stream));
        // Unlike a text element, a DIB counts as an entity and adds to the extents.
        EXPECT_EQ(1, w.Stream.EntityCount());
        EXPECT_FALSE(w.IsEmpty());
    }
}

TEST(DoubleVectorAppend, DibsAreAlwaysPlainCopies) {
    const std::vector<uint8_t> flat(200000, 0x11);
    Writer<DoubleVectorCoords> w;
    ASSERT_TRUE(w.Init());
    const long size = static_cast<long>(flat.size());
    // The same data and compress flag that lead to packing in the long block; here the flag has no
    // effect.
    ASSERT_EQ(S_OK, w.AppendDib(1.5, 2, 30, 40, size, flat.data(), 0xCC0020, true));
    ASSERT_EQ(1u, w.Dibs.size());
    EXPECT_EQ(0, w.Dibs[0].Packed);
    EXPECT_EQ(0, w.Dibs[0].PackedSize);
    EXPECT_EQ(size, w.Dibs[0].Size);
    EXPECT_EQ(flat, Bytes(w.Dibs[0], flat.size()));
    // Only the four rectangle values take two words each. The operation, the size and the table
    // index are single words, as in the long block.
    EXPECT_EQ((Rec<DoubleVectorCoords>().Op(VR_DIB).F64(1.5).F64(2).F64(30).F64(40).I(0xCC0020).I(size).I(0).w),
              StreamWords<DoubleVectorCoords>(w.Stream));
}

TEST(LongVectorAppend, DibsTakeTheNextTableIndex) {
    Writer<LongVectorCoords> w;
    ASSERT_TRUE(w.Init());
    const BYTE dib[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Each record stores its DIB's position in the table, so the order of records and entries has
    // to stay in step over many calls.
    for (int i = 0; i < 120; ++i) ASSERT_EQ(S_OK, w.AppendDib(0, 0, 1, 1, 8, dib, 0, false));
    // A negative size and a null pointer are refused after the table has been filled, to show that
    // neither adds an entry.
    EXPECT_EQ(E_INVALIDARG, w.AppendDib(0, 0, 1, 1, -1, dib, 0, false));
    EXPECT_EQ(E_INVALIDARG, w.AppendDib(0, 0, 1, 1, 8, nullptr, 0, false));
    ASSERT_EQ(120u, w.Dibs.size());
    // Reads the stream back with the reader instead of comparing words. Operand 6 is the table
    // index, after the four rectangle values, the operation and the size.
    VectorRecordReader<LongVectorCoords> reader(w.Stream);
    VectorRecordView r;
    int32_t expected = 0;
    while (reader.Next(&r)) EXPECT_EQ(expected++, r.I32(6));
    // The number of records read equals the number of entries, so the two refused calls left no
    // record either.
    EXPECT_EQ(120, expected);
}

}  // namespace
