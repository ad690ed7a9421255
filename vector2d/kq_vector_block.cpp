/*
 * Passes the long block's own drawing calls on to writer_ and returns its result. Arguments are
 * adapted on the way: colour components are packed into one long, the filled flag is widened, and
 * point arrays are reinterpreted in place without a copy. The second arc form and the sub-block
 * calls never reach the writer.
 */
#include "vector2d/kq_vector_block.h"

HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendDrawColor1(long Red, long Green, long Blue) {
    // Red takes the lowest byte and each component keeps its low 8 bits: 255, 128, 0 gives 33023,
    // and a Red of 256 becomes 0.
    return writer_.AppendDrawColor(Rgb(Red, Green, Blue));
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendDrawColor2(long Color) { return writer_.AppendDrawColor(Color); }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendDrawColor3() { return writer_.AppendDrawColorBack(); }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendFillColor1(long Red, long Green, long Blue) {
    return writer_.AppendFillColor(Rgb(Red, Green, Blue));
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendFillColor2(long Color) { return writer_.AppendFillColor(Color); }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendFillColor3() { return writer_.AppendFillColorBack(); }

HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendRoundedRectangle(long x1, long y1, long x2, long y2, long RadiusX,
                                                                 long RadiusY, VARIANT_BOOL Filled) {
    // VARIANT_TRUE reaches the writer as -1, sign-extended, not as 1.
    return writer_.AppendRoundedRectangle(x1, y1, x2, y2, RadiusX, RadiusY, FilledWord(Filled));
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendArc1(long CenterX, long CenterY, long x1, long y1, long x2, long y2) {
    return writer_.AppendArcThroughPoints(CenterX, CenterY, x1, y1, x2, y2);
}
// Succeeds without writing a record, so a filler that stops at the first failure carries on past
// it.
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendArc2(long, long, long, long, long, long) { return S_OK; }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendArc3(long CenterX, long CenterY, long RadiusX, long RadiusY,
                                                     double StartAngle, double SpanAngle, double Rotation) {
    return writer_.AppendArc(CenterX, CenterY, RadiusX, RadiusY, StartAngle, SpanAngle, Rotation);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::StartClipRegion2(long NoPoints, long* Region, long lEvenOdd) {
    // The base's StartClipRegion passes 0 where this form hands on the caller's lEvenOdd
    // unchanged.
    return writer_.StartClipRegion(NoPoints, Coords(Region), lEvenOdd);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendClipRegion2(long NoPoints, long* Region, long lEvenOdd) {
    return writer_.AppendClipRegion(NoPoints, Coords(Region), lEvenOdd);
}

// Sub-blocks are kept by the double block only.
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendSubBlock(BSTR, BSTR, long, long) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendSubBlockEnd() { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendSubBlockAttribute(BSTR, BSTR) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendSubBlockExtraData(BSTR, double, double, double, double, double,
                                                                  double, double) {
    return E_NOTIMPL;
}
