/*
 * Passes drawing calls on to two helpers and returns their HRESULTs unchanged: colours and arcs go
 * to the record writer, sub-block calls to the separate sub-block list. Nothing here links the
 * two, so a sub-block call puts no record into the writer. AppendMeta touches neither and reports
 * success.
 */
#include "vector2d/kq_vector_block_d.h"

// Rgb packs the three components because the writer takes a single colour argument; no range check
// is made here before that.
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendDrawColor(long Red, long Green, long Blue) {
    return writer_.AppendDrawColor(Rgb(Red, Green, Blue));
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendDrawColorBack() { return writer_.AppendDrawColorBack(); }
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendFillColor(long Red, long Green, long Blue) {
    return writer_.AppendFillColor(Rgb(Red, Green, Blue));
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendFillColorBack() { return writer_.AppendFillColorBack(); }
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendArc(double CenterX, double CenterY, double RadiusX, double RadiusY,
                                                     double StartAngle, double SpanAngle, double Rotation) {
    return writer_.AppendArc(CenterX, CenterY, RadiusX, RadiusY, StartAngle, SpanAngle, Rotation);
}

// Neither this method nor the three sub-block methods after it check whether a sub-block is open;
// a call out of order gets whatever result sub_blocks_ gives.
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendSubBlock(BSTR BlockName, BSTR BlockSource, long BlockDefStat,
                                                          long Blockflags) {
    return sub_blocks_.Append(BlockName, BlockSource, BlockDefStat, Blockflags);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendSubBlockEnd() { return sub_blocks_.End(); }
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendSubBlockAttribute(BSTR Tag, BSTR Value) {
    return sub_blocks_.Attribute(Tag, Value);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendSubBlockExtraData(BSTR Handle, double Rotation, double InsertX,
                                                                   double InsertY, double InsertZ, double ScaleX,
                                                                   double ScaleY, double ScaleZ) {
    return sub_blocks_.ExtraData(Handle, Rotation, InsertX, InsertY, InsertZ, ScaleX, ScaleY, ScaleZ);
}

// What a meta record would hold is not kept.
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendMeta(double, double, double, double, long, BYTE*) { return S_OK; }
