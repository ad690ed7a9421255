/*
 * Turns calls on a block save sink into calls on the native interface of a target block, so that
 * whatever saves itself into the sink is recorded in that block. Attributes and the finishing call
 * are handled in a root template, the calls common to both 2D forms in a second template, and the
 * rest in one class each for long, double and 3D data. Calls are passed on at once and in the
 * caller's order, with nothing buffered, and the target's HRESULT goes back unchanged. The
 * functions at the end create a sink and then give it its target, which must be set before a
 * forwarding call is made.
 */
#include "tests/support/forwarding_save_sink.h"

using Microsoft::WRL::ComPtr;

namespace test {
namespace {

// What every block sink shares: the attributes go into the target's bag, Finish is its Update.
template <class Sink, class Native>
class ForwardingSinkRoot : public com::ObjectRoot, public Sink {
public:
    using Interfaces = com::InterfaceList<Sink>;
    static constexpr bool kAggregatable = false;

    // An owning reference: the target lives at least as long as the sink. It is public and filled
    // in after construction because CreateInternal is given no target to pass on.
    ComPtr<Native> target;

    // The sink's call carries no attribute type, so the bag gets 0, the same default that
    // test::Put uses. The name and value still belong to the caller.
    STDMETHOD(PutAttribute)(BSTR name, VARIANT value) override { return target->PutAttribute(name, value, 0); }
    // Comes last, after the attributes and records. A source that returns the result of Finish
    // from its Save, as FakeBlock does, thereby reports the result of Update.
    STDMETHOD(Finish)() override { return target->Update(); }
};

// The calls whose form is the same in both 2D sinks and both 2D native interfaces, over the
// target's interface.
template <class Sink, class Native>
class ForwardingSinkBase : public ForwardingSinkRoot<Sink, Native> {
public:
    using ForwardingSinkRoot<Sink, Native>::target;

    // The one sink call that is answered here and not by the target: the value is 0, and a null
    // pointer still gives S_OK.
    STDMETHOD(QueryLong)(long* value) override {
        if (value) *value = 0;
        return S_OK;
    }
    // The bare name target works here because of the using declaration above. The base class
    // depends on the template parameters, so the compiler would not look into it for an
    // unqualified name.
    STDMETHOD(AppendLayer)(long layer) override { return target->AppendLayer(layer); }
    STDMETHOD(AppendPen)(long pen) override { return target->AppendPen(pen); }
    STDMETHOD(AppendPolyFillMode)(long mode) override { return target->AppendPolyFillMode(mode); }
    STDMETHOD(AppendLineStipple)(long factor, long pattern) override {
        return target->AppendLineStipple(factor, pattern);
    }
    STDMETHOD(AppendLineStyle)(long style) override { return target->AppendLineStyle(style); }
    STDMETHOD(AppendLineWeight)(long weight) override { return target->AppendLineWeight(weight); }
    STDMETHOD(AppendLineAttributes)(long attributes) override { return target->AppendLineAttributes(attributes); }
    STDMETHOD(AppendDrawMode)(long mode) override { return target->AppendDrawMode(mode); }
    STDMETHOD(AppendMarkupObject)(long id) override { return target->AppendMarkupObject(id); }
    STDMETHOD(AppendEntity)(long type, long low, long high) override { return target->AppendEntity(type, low, high); }
    // The pattern is lent for the length of the call: the pointer goes on as it came, and the sink
    // neither reads, copies nor frees the bytes. The same holds for the other arrays and buffers
    // passed through these classes.
    STDMETHOD(DefineFillPattern)(long index, long width, long height, long size, BYTE* pattern) override {
        return target->DefineFillPattern(index, width, height, size, pattern);
    }
    STDMETHOD(AppendFillStyle)(long type, long style) override { return target->AppendFillStyle(type, style); }
    // The sink keeps no record of an open sub-block. Start, attributes, extra data and end reach
    // the target just as the source sends them, so pairing them is up to the source.
    STDMETHOD(AppendSubBlock)(BSTR name, BSTR source, long state, long flags) override {
        return target->AppendSubBlock(name, source, state, flags);
    }
    STDMETHOD(AppendSubBlockEnd)() override { return target->AppendSubBlockEnd(); }
    STDMETHOD(AppendSubBlockAttribute)(BSTR tag, BSTR value) override {
        return target->AppendSubBlockAttribute(tag, value);
    }
    // Seven doubles stand in a row here, so a swapped pair would still compile. Keep the order the
    // same in the signature and in the call.
    STDMETHOD(AppendSubBlockExtraData)(BSTR handle, double rotation, double x, double y, double z, double sx,
                                       double sy, double sz) override {
        return target->AppendSubBlockExtraData(handle, rotation, x, y, z, sx, sy, sz);
    }
    STDMETHOD(AppendLogFont)(long size, BYTE* font) override { return target->AppendLogFont(size, font); }
    // Takes no coordinates and so can be shared, while starting and extending a clip region differ
    // between the long and double forms and are left to the derived classes.
    STDMETHOD(EndClipRegion)() override { return target->EndClipRegion(); }
};

// The sink for long coordinates. Its calls have the same name on both sides except the two that
// build a clip region.
class LongSink : public ForwardingSinkBase<IKqVectorBlockSaveSink, IKqVectorBlockNative> {
public:
    // The three colour forms take three numbers, one number or none. Each goes to the target's
    // form of the same number, with no conversion between them, so the target records the form
    // that the source chose.
    STDMETHOD(AppendDrawColor1)(long r, long g, long b) override { return target->AppendDrawColor1(r, g, b); }
    STDMETHOD(AppendDrawColor2)(long color) override { return target->AppendDrawColor2(color); }
    STDMETHOD(AppendDrawColor3)() override { return target->AppendDrawColor3(); }
    STDMETHOD(AppendFillColor1)(long r, long g, long b) override { return target->AppendFillColor1(r, g, b); }
    STDMETHOD(AppendFillColor2)(long color) override { return target->AppendFillColor2(color); }
    STDMETHOD(AppendFillColor3)() override { return target->AppendFillColor3(); }
    STDMETHOD(AppendLineWidth)(long width) override { return target->AppendLineWidth(width); }
    STDMETHOD(AppendLineDash)(long count, long* list) override { return target->AppendLineDash(count, list); }
    STDMETHOD(AppendPoint)(long x, long y) override { return target->AppendPoint(x, y); }
    STDMETHOD(AppendLine)(long x1, long y1, long x2, long y2) override { return target->AppendLine(x1, y1, x2, y2); }
    // The flag stays a VARIANT_BOOL all the way. VARIANT_TRUE is -1, and a detour through bool
    // would hand the target 1 instead.
    STDMETHOD(AppendRectangle)(long x1, long y1, long x2, long y2, VARIANT_BOOL filled) override {
        return target->AppendRectangle(x1, y1, x2, y2, filled);
    }
    STDMETHOD(AppendRoundedRectangle)(long x1, long y1, long x2, long y2, long rx, long ry,
                                      VARIANT_BOOL filled) override {
        return target->AppendRoundedRectangle(x1, y1, x2, y2, rx, ry, filled);
    }
    STDMETHOD(AppendCircle)(long cx, long cy, long r, VARIANT_BOOL filled) override {
        return target->AppendCircle(cx, cy, r, filled);
    }
    // The rotation is a double among long coordinates. Narrowing it to long would turn 0.5 into 0.
    STDMETHOD(AppendEllipse)(long cx, long cy, long rx, long ry, double rotation, VARIANT_BOOL filled) override {
        return target->AppendEllipse(cx, cy, rx, ry, rotation, filled);
    }
    // AppendArc1 and AppendArc2 both take six longs, so calling the wrong one would compile
    // without complaint. The parameter names tell them apart: cx, cy and two points here, three
    // points there.
    STDMETHOD(AppendArc1)(long cx, long cy, long x1, long y1, long x2, long y2) override {
        return target->AppendArc1(cx, cy, x1, y1, x2, y2);
    }
    STDMETHOD(AppendArc2)(long x1, long y1, long x2, long y2, long x3, long y3) override {
        return target->AppendArc2(x1, y1, x2, y2, x3, y3);
    }
    STDMETHOD(AppendArc3)(long cx, long cy, long rx, long ry, double start, double span, double rotation) override {
        return target->AppendArc3(cx, cy, rx, ry, start, span, rotation);
    }
    STDMETHOD(AppendPolygon)(long count, long* points, VARIANT_BOOL filled) override {
        return target->AppendPolygon(count, points, filled);
    }
    // The counts and the total are passed on without being compared with each other or with the
    // points.
    STDMETHOD(AppendPolyPolygon)(long polygons, long* counts, long total, long* points, VARIANT_BOOL filled) override {
        return target->AppendPolyPolygon(polygons, counts, total, points, filled);
    }
    STDMETHOD(AppendBezier)(long count, long* points) override { return target->AppendBezier(count, points); }
    // The target's method that takes even_odd as well has a 2 at the end of its name.
    STDMETHOD(StartClipRegion)(long count, long* points, long even_odd) override {
        return target->StartClipRegion2(count, points, even_odd);
    }
    // Uses the same numbered family as StartClipRegion, so each outline brings its own even_odd
    // value. EndClipRegion of the base class ends the sequence.
    STDMETHOD(AppendClipRegion)(long count, long* points, long even_odd) override {
        return target->AppendClipRegion2(count, points, even_odd);
    }
    // Height and alignment are neighbouring longs after the double rotation, so their order is not
    // guarded by the types.
    STDMETHOD(AppendTextElement)(long x1, long y1, long x2, long y2, double rotation, long height, long alignment,
                                 BSTR text) override {
        return target->AppendTextElement(x1, y1, x2, y2, rotation, height, alignment, text);
    }
    STDMETHOD(AppendDib)(long x1, long y1, long x2, long y2, long size, BYTE* dib, long rop) override {
        return target->AppendDib(x1, y1, x2, y2, size, dib, rop);
    }
    STDMETHOD(AppendText)(long x, long y, BSTR text) override { return target->AppendText(x, y, text); }
};

// The sink for double coordinates. Values are not rounded on the way, so a width of 0.5 arrives as
// 0.5. A line width is a double here and a long in the other 2D sink, which keeps that call out of
// the shared base.
class DoubleSink : public ForwardingSinkBase<IKqVectorBlockDSaveSink, IKqVectorBlockDNative> {
public:
    STDMETHOD(AppendDrawColor)(long r, long g, long b) override { return target->AppendDrawColor(r, g, b); }
    STDMETHOD(AppendDrawColorBack)() override { return target->AppendDrawColorBack(); }
    STDMETHOD(AppendFillColor)(long r, long g, long b) override { return target->AppendFillColor(r, g, b); }
    STDMETHOD(AppendFillColorBack)() override { return target->AppendFillColorBack(); }
    STDMETHOD(AppendLineWidth)(double width) override { return target->AppendLineWidth(width); }
    STDMETHOD(AppendLineDash)(long count, double* list) override { return target->AppendLineDash(count, list); }
    STDMETHOD(AppendPoint)(double x, double y) override { return target->AppendPoint(x, y); }
    STDMETHOD(AppendLine)(double x1, double y1, double x2, double y2) override {
        return target->AppendLine(x1, y1, x2, y2);
    }
    STDMETHOD(AppendRectangle)(double x1, double y1, double x2, double y2, VARIANT_BOOL filled) override {
        return target->AppendRectangle(x1, y1, x2, y2, filled);
    }
    STDMETHOD(AppendCircle)(double cx, double cy, double r, VARIANT_BOOL filled) override {
        return target->AppendCircle(cx, cy, r, filled);
    }
    STDMETHOD(AppendEllipse)(double cx, double cy, double rx, double ry, double rotation,
                             VARIANT_BOOL filled) override {
        return target->AppendEllipse(cx, cy, rx, ry, rotation, filled);
    }
    STDMETHOD(AppendArc)(double cx, double cy, double rx, double ry, double start, double span,
                         double rotation) override {
        return target->AppendArc(cx, cy, rx, ry, start, span, rotation);
    }
    STDMETHOD(AppendPolygon)(long count, double* points, VARIANT_BOOL filled) override {
        return target->AppendPolygon(count, points, filled);
    }
    // The counts stay long while the points are double, so the two arrays cannot be swapped
    // unnoticed.
    STDMETHOD(AppendPolyPolygon)(long polygons, long* counts, long total, double* points,
                                 VARIANT_BOOL filled) override {
        return target->AppendPolyPolygon(polygons, counts, total, points, filled);
    }
    STDMETHOD(AppendBezier)(long count, double* points) override { return target->AppendBezier(count, points); }
    STDMETHOD(AppendDib)(double x1, double y1, double x2, double y2, long size, BYTE* dib, long rop) override {
        return target->AppendDib(x1, y1, x2, y2, size, dib, rop);
    }
    STDMETHOD(AppendText)(double x, double y, BSTR text) override { return target->AppendText(x, y, text); }
    // Has no counterpart in the long sink. The size travels with the data, which the sink does not
    // look into.
    STDMETHOD(AppendMeta)(double x1, double y1, double x2, double y2, long size, BYTE* data) override {
        return target->AppendMeta(x1, y1, x2, y2, size, data);
    }
    STDMETHOD(AppendTextElement)(double x1, double y1, double x2, double y2, double rotation, double height,
                                 long alignment, BSTR text) override {
        return target->AppendTextElement(x1, y1, x2, y2, rotation, height, alignment, text);
    }
    // The third parameter is unnamed because the target's call takes just the count and the
    // points. Whatever the source passes there, 0 or 1, the target receives the same call.
    STDMETHOD(StartClipRegion)(long count, double* points, long) override {
        return target->StartClipRegion(count, points);
    }
    // Drops the third argument as StartClipRegion does, so both steps treat it alike.
    STDMETHOD(AppendClipRegion)(long count, double* points, long) override {
        return target->AppendClipRegion(count, points);
    }
};

// Derives straight from the root, not from the shared 2D base, and therefore spells out calls such
// as AppendLayer and AppendPen itself. Attributes and Finish still come from the root.
class Sink3D : public ForwardingSinkRoot<IKqVectorBlock3DSaveSink, IKqVectorBlock3DNative> {
public:
    STDMETHOD(AppendDrawColor1)(long r, long g, long b) override { return target->AppendDrawColor1(r, g, b); }
    STDMETHOD(AppendLayer)(long layer) override { return target->AppendLayer(layer); }
    STDMETHOD(AppendPen)(long pen) override { return target->AppendPen(pen); }
    STDMETHOD(AppendLineStipple)(long factor, long pattern) override {
        return target->AppendLineStipple(factor, pattern);
    }
    STDMETHOD(AppendLineStyle)(long style) override { return target->AppendLineStyle(style); }
    STDMETHOD(AppendLineWidth)(double width) override { return target->AppendLineWidth(width); }
    STDMETHOD(AppendPoint)(double x, double y, double z) override { return target->AppendPoint(x, y, z); }
    STDMETHOD(AppendLine)(double x1, double y1, double z1, double x2, double y2, double z2) override {
        return target->AppendLine(x1, y1, z1, x2, y2, z2);
    }
    // Float and double vertices have separate calls, so neither is converted to the other. The
    // normals pointer goes on as given, null included.
    STDMETHOD(AppendPrimitiveF)(KQ_VECTOR_3D type, long count, float* vertices, float* normals) override {
        return target->AppendPrimitiveF(type, count, vertices, normals);
    }
    STDMETHOD(AppendPrimitiveD)(KQ_VECTOR_3D type, long count, double* vertices, double* normals) override {
        return target->AppendPrimitiveD(type, count, vertices, normals);
    }
    // Begin and end calls for curves, surfaces and trims are not matched up here. Their nesting in
    // the target is the order in which the source made them.
    STDMETHOD(AppendBeginCurve)() override { return target->AppendBeginCurve(); }
    STDMETHOD(AppendBeginSurface)() override { return target->AppendBeginSurface(); }
    STDMETHOD(AppendBeginTrim)() override { return target->AppendBeginTrim(); }
    STDMETHOD(AppendEndCurve)() override { return target->AppendEndCurve(); }
    STDMETHOD(AppendEndSurface)() override { return target->AppendEndSurface(); }
    STDMETHOD(AppendEndTrim)() override { return target->AppendEndTrim(); }
    STDMETHOD(AppendNurbsCurve)(long knot_count, float* knots, long stride, long control_count, float* controls,
                                long order, VARIANT_BOOL rational) override {
        return target->AppendNurbsCurve(knot_count, knots, stride, control_count, controls, order, rational);
    }
    // The u and v arguments have the same types, so exchanging the two directions would compile.
    // The call must list them in the order of the signature.
    STDMETHOD(AppendNurbsSurface)(long knot_count_u, float* knots_u, long knot_count_v, float* knots_v, long stride_u,
                                  long stride_v, long control_count, float* controls, long order_u, long order_v,
                                  VARIANT_BOOL rational) override {
        return target->AppendNurbsSurface(knot_count_u, knots_u, knot_count_v, knots_v, stride_u, stride_v,
                                          control_count, controls, order_u, order_v, rational);
    }
    // The sink does not remember that a block is open: its attributes, contents and EndBlock have
    // to follow in order from the source.
    STDMETHOD(StartBlock)(BSTR name, BSTR source, VARIANT_BOOL visible, VARIANT_BOOL transparent,
                          long default_color) override {
        return target->StartBlock(name, source, visible, transparent, default_color);
    }
    STDMETHOD(AppendBlockAttribute)(BSTR name, BSTR value) override { return target->AppendBlockAttribute(name, value); }
    STDMETHOD(EndBlock)() override { return target->EndBlock(); }
};

// Creates the sink class T for a target and returns it through its interface. Native is deduced
// from the argument, so the callers name just the class and the interface. The result is null for
// a null target or when the creation fails.
template <class T, class Sink, class Native>
ComPtr<Sink> Make(Native* target) {
    ComPtr<Sink> sink;
    T* object = nullptr;
    // A null target is tested first, so no object is created for it. The extra parentheses around
    // the call are needed because FAILED is a macro, and the comma between the template arguments
    // would otherwise split its argument in two.
    if (!target || FAILED((com::CreateInternal<T, Sink>(sink.GetAddressOf(), &object)))) return nullptr;
    // The interface has no target member, hence the pointer to the class itself. That pointer owns
    // nothing and stays valid through sink. The assignment takes a reference on the target, and it
    // would not compile if T were paired with another native interface.
    object->target = target;
    return sink;
}

}  // namespace

// The returned pointer holds the sink, and the sink holds the target, so the caller may release
// its own reference to the target before the save is over.
ComPtr<IKqVectorBlockSaveSink> ForwardingSaveSink(IKqVectorBlockNative* target) {
    return Make<LongSink, IKqVectorBlockSaveSink>(target);
}

ComPtr<IKqVectorBlockDSaveSink> ForwardingSaveSinkD(IKqVectorBlockDNative* target) {
    return Make<DoubleSink, IKqVectorBlockDSaveSink>(target);
}

// A null target gives a null sink here too, as in the two functions above, so a caller has to test
// the result before handing it to a Save.
ComPtr<IKqVectorBlock3DSaveSink> ForwardingSaveSink3D(IKqVectorBlock3DNative* target) {
    return Make<Sink3D, IKqVectorBlock3DSaveSink>(target);
}

}  // namespace test
