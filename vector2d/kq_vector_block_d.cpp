#include "vector2d/kq_vector_block_d.h"

#include "com/unique_variant.h"
#include "vector2d/vector_block_update.h"

namespace {

HRESULT PutHiddenBool(CAttribute& bag, const wchar_t* name, bool value) {
    const com::UniqueVariant v = com::UniqueVariant::FromBool(value);
    return bag.PutAttribute(name, &v.Get(), KQ_HIDDEN, false);
}

long Rgb(long red, long green, long blue) { return (red & 0xFF) + 256 * (green & 0xFF) + 65536 * (blue & 0xFF); }

// The rectangle keeps the caller's VARIANT_BOOL sign-extended, as the long block does.
int32_t FilledWord(VARIANT_BOOL filled) { return static_cast<int32_t>(filled); }
// Circles and ellipses of this block store 1 only for VARIANT_TRUE itself.
int32_t StrictFilledWord(VARIANT_BOOL filled) { return filled == VARIANT_TRUE ? 1 : 0; }

}  // namespace

HRESULT CKqVectorBlockD::FinalConstruct() {
    RETURN_IF_FAILED(PutObjectIdentity(*this, KQ_VECTOR_BLOCKD, L"KqVectorBlockD"));
    PutHiddenBool(*this, L"DirectionX", true);
    PutHiddenBool(*this, L"DirectionY", true);
    // Without a first chunk the block lives on without a write position: every Append fails.
    writer_.Init();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CKqVectorBlockD::IsEmpty(VARIANT_BOOL* Empty) {
    if (Empty) *Empty = writer_.IsEmpty() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CKqVectorBlockD::Update() {
    if (writer_.IsEmpty()) return S_OK;
    RETURN_IF_FAILED(PublishVectorBlockExtents(*this, writer_, KQ_PROTECTED));
    Fire_Update(static_cast<IKqVectorBlockD*>(this));
    return S_OK;
}

// --- state ----------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendMarkupObject(long MarkupID) {
    return writer_.AppendMarkupObject(MarkupID);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendEntity(long Type, long HandleLow, long HandleHigh) {
    return writer_.AppendEntity(Type, HandleLow, HandleHigh);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendDrawColor(long Red, long Green, long Blue) {
    return writer_.AppendDrawColor(Rgb(Red, Green, Blue));
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendDrawColorBack() { return writer_.AppendDrawColorBack(); }
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendFillColor(long Red, long Green, long Blue) {
    return writer_.AppendFillColor(Rgb(Red, Green, Blue));
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendFillColorBack() { return writer_.AppendFillColorBack(); }
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendLayer(long LayerNumber) { return writer_.AppendLayer(LayerNumber); }
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendPen(long PenNumber) { return writer_.AppendPen(PenNumber); }
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendPolyFillMode(long PolyFillMode) {
    return writer_.AppendPolyFillMode(PolyFillMode);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendLineStipple(long Factor, long Pattern) {
    return writer_.AppendLineStipple(Factor, Pattern);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendLineStyle(long LineStyle) {
    return writer_.AppendLineStyle(LineStyle);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendLineWidth(double LineWidth) {
    return writer_.AppendLineWidth(LineWidth);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendLineWeight(long LineWeight) {
    return writer_.AppendLineWeight(LineWeight);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendLineAttributes(long LineAttrib) {
    return writer_.AppendLineAttributes(LineAttrib);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendLineDash(long NumDash, double* DashList) {
    return writer_.AppendLineDash(NumDash, DashList);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::DefineFillPattern(long Index, long Width, long Height, long BufferSize,
                                                             BYTE* Pattern) {
    return writer_.DefineFillPattern(Index, Width, Height, BufferSize, Pattern);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendFillStyle(long Type, long Style) {
    return writer_.AppendFillStyle(Type, Style);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendDrawMode(long DrawMode) { return writer_.AppendDrawMode(DrawMode); }
// The text is not kept: what a vector text says is the geometry that follows.
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendVectorTextStart(BSTR) { return writer_.AppendVectorTextStart(); }
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendVectorTextEnd() { return writer_.AppendVectorTextEnd(); }

// --- sub-blocks -----------------------------------------------------------------------------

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

// --- geometry -------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendPoint(double X, double Y) { return writer_.AppendPoint(X, Y); }
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendLine(double x1, double y1, double x2, double y2) {
    return writer_.AppendLine(x1, y1, x2, y2);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendRectangle(double x1, double y1, double x2, double y2,
                                                           VARIANT_BOOL Filled) {
    return writer_.AppendRectangle(x1, y1, x2, y2, FilledWord(Filled));
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendCircle(double CenterX, double CenterY, double Radius,
                                                        VARIANT_BOOL Filled) {
    return writer_.AppendCircle(CenterX, CenterY, Radius, StrictFilledWord(Filled));
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendEllipse(double CenterX, double CenterY, double RadiusX,
                                                         double RadiusY, double Rotation, VARIANT_BOOL Filled) {
    return writer_.AppendEllipse(CenterX, CenterY, RadiusX, RadiusY, Rotation, StrictFilledWord(Filled));
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendArc(double CenterX, double CenterY, double RadiusX, double RadiusY,
                                                     double StartAngle, double SpanAngle, double Rotation) {
    return writer_.AppendArc(CenterX, CenterY, RadiusX, RadiusY, StartAngle, SpanAngle, Rotation);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendPolygon(long NoPoints, double* Polygon, VARIANT_BOOL Filled) {
    return writer_.AppendPolygon(NoPoints, Polygon, Filled != 0);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendPolyPolygon(long NoPolygons, long* PointsPerPolygon,
                                                             long TotalPoints, double* Polygons,
                                                             VARIANT_BOOL Filled) {
    return writer_.AppendPolyPolygon(NoPolygons, PointsPerPolygon, TotalPoints, Polygons, Filled != 0);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendBezier(long NoPoints, double* Bezier) {
    return writer_.AppendBezier(NoPoints, Bezier);
}
// Always a plain copy: AllowRasterCompression is not read by this block.
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendDib(double x1, double y1, double x2, double y2, long BufferSize,
                                                     BYTE* DibData, long lRop) {
    return writer_.AppendDib(x1, y1, x2, y2, BufferSize, DibData, lRop, false);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendLogFont(long StructSize, BYTE* LogFont) {
    return writer_.AppendLogFont(StructSize, LogFont);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendText(double X, double Y, BSTR Text) {
    return writer_.AppendText(X, Y, Text);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendMeta(double, double, double, double, long, BYTE*) { return S_OK; }
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendTextElement(double x1, double y1, double x2, double y2,
                                                             double Rotation, double Height, long Alignment,
                                                             BSTR pText) {
    return writer_.AppendTextElement(x1, y1, x2, y2, Rotation, Height, Alignment, pText);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::StartClipRegion(long NoPoints, double* Region) {
    return writer_.StartClipRegion(NoPoints, Region, 0);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::AppendClipRegion(long NoPoints, double* Region) {
    return writer_.AppendClipRegion(NoPoints, Region, 0);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::EndClipRegion() { return writer_.EndClipRegion(); }

// --- what the renderer, the hit-test engine, the text queries, the save replay and the PDF
// --- library bring --------------------------------------------------------------------------

// A PDF page held by the block is not drawn yet: the walk draws the record stream only.
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::Draw(IDispatch* DrawInfo) {
    return player_.Draw(*this, static_cast<IKqVectorBlockD*>(this), writer_, *this, DrawInfo);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::Save(IUnknown*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::Snap(double, double, long, double, long*, KQ_SNAP_TYPE*, double*,
                                                double*) {
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::EntityInfo(double, double, double, long*, long*, long*, long*, long*,
                                                      long*, double*) {
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::TextSearch(IDispatch*, IDispatch*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::EntityInfoPnts(double, double, double, long*, long*, long*, long*, long*,
                                                          long*, double*, VARIANT*) {
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::TextExtract(BSTR*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::TextExtractRect(double, double, double, double, BSTR*) {
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::EntityInfoEx(double, double, double, VARIANT*, VARIANT*) {
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::GetFirstEntity(KQ_VECTOR_ENUM, long, long*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::GetNextEntity(long*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::GetEntityInfo(long, VARIANT*, VARIANT*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CKqVectorBlockD::GetTextInsideEntity(long, long, BSTR*) { return E_NOTIMPL; }
