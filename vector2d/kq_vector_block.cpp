#include "vector2d/kq_vector_block.h"

#include "com/unique_variant.h"
#include "vector2d/vector_block_update.h"

namespace {

HRESULT PutHiddenBool(CAttribute& bag, const wchar_t* name, bool value) {
    const com::UniqueVariant v = com::UniqueVariant::FromBool(value);
    return bag.PutAttribute(name, &v.Get(), KQ_HIDDEN, false);
}

// The sign-extended VARIANT_BOOL that the long block stores as its filled word.
int32_t FilledWord(VARIANT_BOOL filled) { return static_cast<int32_t>(filled); }

// The interface's long arrays as the writer's 32-bit coordinates: same size, read bytewise.
const int32_t* Coords(const long* points) {
    static_assert(sizeof(long) == sizeof(int32_t), "LLP64");
    return reinterpret_cast<const int32_t*>(points);
}

}  // namespace

HRESULT CKqVectorBlock::FinalConstruct() {
    RETURN_IF_FAILED(PutObjectIdentity(*this, KQ_VECTOR_BLOCK, L"KqVectorBlock"));
    PutHiddenBool(*this, L"DirectionX", true);
    PutHiddenBool(*this, L"DirectionY", true);
    // Without a first chunk the block lives on without a write position: every Append fails.
    writer_.Init();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CKqVectorBlock::IsEmpty(VARIANT_BOOL* Empty) {
    if (Empty) *Empty = writer_.IsEmpty() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CKqVectorBlock::Update() {
    if (writer_.IsEmpty()) return S_OK;
    RETURN_IF_FAILED(PublishVectorBlockExtents(*this, writer_, 0));
    Fire_Update(static_cast<IKqVectorBlock*>(this));
    return S_OK;
}

// --- state ----------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendDrawColor1(long Red, long Green, long Blue) {
    return writer_.AppendDrawColor((Red & 0xFF) + 256 * (Green & 0xFF) + 65536 * (Blue & 0xFF));
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendDrawColor2(long Color) { return writer_.AppendDrawColor(Color); }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendDrawColor3() { return writer_.AppendDrawColorBack(); }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendFillColor1(long Red, long Green, long Blue) {
    return writer_.AppendFillColor((Red & 0xFF) + 256 * (Green & 0xFF) + 65536 * (Blue & 0xFF));
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendFillColor2(long Color) { return writer_.AppendFillColor(Color); }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendFillColor3() { return writer_.AppendFillColorBack(); }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendLayer(long LayerNumber) { return writer_.AppendLayer(LayerNumber); }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendPen(long PenNumber) { return writer_.AppendPen(PenNumber); }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendPolyFillMode(long PolyFillMode) {
    return writer_.AppendPolyFillMode(PolyFillMode);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendLineStipple(long Factor, long Pattern) {
    return writer_.AppendLineStipple(Factor, Pattern);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendLineStyle(long LineStyle) { return writer_.AppendLineStyle(LineStyle); }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendLineWidth(long LineWidth) { return writer_.AppendLineWidth(LineWidth); }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendLineWeight(long LineWeight) {
    return writer_.AppendLineWeight(LineWeight);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendLineAttributes(long LineAttrib) {
    return writer_.AppendLineAttributes(LineAttrib);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendLineDash(long NumDash, long* DashList) {
    return writer_.AppendLineDash(NumDash, Coords(DashList));
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendDrawMode(long DrawMode) { return writer_.AppendDrawMode(DrawMode); }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendFillStyle(long Type, long Style) {
    return writer_.AppendFillStyle(Type, Style);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::DefineFillPattern(long Index, long Width, long Height, long BufferSize,
                                                            BYTE* Pattern) {
    return writer_.DefineFillPattern(Index, Width, Height, BufferSize, Pattern);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendEntity(long Type, long HandleLow, long HandleHigh) {
    return writer_.AppendEntity(Type, HandleLow, HandleHigh);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendMarkupObject(long MarkupID) {
    return writer_.AppendMarkupObject(MarkupID);
}
// The text is not kept: what a vector text says is the geometry that follows.
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendVectorTextStart(BSTR) { return writer_.AppendVectorTextStart(); }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendVectorTextEnd() { return writer_.AppendVectorTextEnd(); }

// --- geometry -------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendPoint(long X, long Y) { return writer_.AppendPoint(X, Y); }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendLine(long x1, long y1, long x2, long y2) {
    return writer_.AppendLine(x1, y1, x2, y2);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendRectangle(long x1, long y1, long x2, long y2, VARIANT_BOOL Filled) {
    return writer_.AppendRectangle(x1, y1, x2, y2, FilledWord(Filled));
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendRoundedRectangle(long x1, long y1, long x2, long y2, long RadiusX,
                                                                 long RadiusY, VARIANT_BOOL Filled) {
    return writer_.AppendRoundedRectangle(x1, y1, x2, y2, RadiusX, RadiusY, FilledWord(Filled));
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendCircle(long CenterX, long CenterY, long Radius, VARIANT_BOOL Filled) {
    return writer_.AppendCircle(CenterX, CenterY, Radius, FilledWord(Filled));
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendEllipse(long CenterX, long CenterY, long RadiusX, long RadiusY,
                                                        double Rotation, VARIANT_BOOL Filled) {
    return writer_.AppendEllipse(CenterX, CenterY, RadiusX, RadiusY, Rotation, FilledWord(Filled));
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendArc1(long CenterX, long CenterY, long x1, long y1, long x2, long y2) {
    return writer_.AppendArcThroughPoints(CenterX, CenterY, x1, y1, x2, y2);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendArc2(long, long, long, long, long, long) { return S_OK; }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendArc3(long CenterX, long CenterY, long RadiusX, long RadiusY,
                                                     double StartAngle, double SpanAngle, double Rotation) {
    return writer_.AppendArc(CenterX, CenterY, RadiusX, RadiusY, StartAngle, SpanAngle, Rotation);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendPolygon(long NoPoints, long* Polygon, VARIANT_BOOL Filled) {
    return writer_.AppendPolygon(NoPoints, Coords(Polygon), Filled != 0);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendPolyPolygon(long NoPolygons, long* PointsPerPolygon, long TotalPoints,
                                                            long* Polygons, VARIANT_BOOL Filled) {
    return writer_.AppendPolyPolygon(NoPolygons, PointsPerPolygon, TotalPoints, Coords(Polygons), Filled != 0);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendBezier(long NoPoints, long* Bezier) {
    return writer_.AppendBezier(NoPoints, Coords(Bezier));
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::StartClipRegion(long NoPoints, long* Region) {
    return writer_.StartClipRegion(NoPoints, Coords(Region), 0);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendClipRegion(long NoPoints, long* Region) {
    return writer_.AppendClipRegion(NoPoints, Coords(Region), 0);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::StartClipRegion2(long NoPoints, long* Region, long lEvenOdd) {
    return writer_.StartClipRegion(NoPoints, Coords(Region), lEvenOdd);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendClipRegion2(long NoPoints, long* Region, long lEvenOdd) {
    return writer_.AppendClipRegion(NoPoints, Coords(Region), lEvenOdd);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::EndClipRegion() { return writer_.EndClipRegion(); }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendTextElement(long x1, long y1, long x2, long y2, double Rotation,
                                                            long Height, long Alignment, BSTR pText) {
    return writer_.AppendTextElement(x1, y1, x2, y2, Rotation, Height, Alignment, pText);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendDib(long x1, long y1, long x2, long y2, long BufferSize, BYTE* DibData,
                                                    long lRop) {
    bool compress = false;
    if (BufferSize > 102400) GetBoolAttribute(L"AllowRasterCompression", &compress);
    return writer_.AppendDib(x1, y1, x2, y2, BufferSize, DibData, lRop, compress);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendLogFont(long StructSize, BYTE* LogFont) {
    return writer_.AppendLogFont(StructSize, LogFont);
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendText(long X, long Y, BSTR Text) {
    return writer_.AppendText(X, Y, Text);
}

// Sub-blocks are kept by the double block only.
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendSubBlock(BSTR, BSTR, long, long) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendSubBlockEnd() { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendSubBlockAttribute(BSTR, BSTR) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::AppendSubBlockExtraData(BSTR, double, double, double, double, double,
                                                                  double, double) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CKqVectorBlock::Draw(IDispatch* DrawInfo) {
    return player_.Draw(*this, static_cast<IKqVectorBlock*>(this), writer_, *this, DrawInfo);
}

// --- what the renderer, the hit-test engine, the text queries and the save replay bring -----

HRESULT STDMETHODCALLTYPE CKqVectorBlock::Save(IUnknown*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::Snap(long, long, long, long, long*, KQ_SNAP_TYPE*, long*, long*) {
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::EntityInfo(long, long, long, long*, long*, long*, long*, long*, long*,
                                                     long*) {
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::TextSearch(IDispatch*, IDispatch*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::EntityInfoPnts(long, long, long, long*, long*, long*, long*, long*, long*,
                                                         long*, VARIANT*) {
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::TextExtract(BSTR*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::TextExtractRect(long, long, long, long, BSTR*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::EntityInfoEx(double, double, long, VARIANT*, VARIANT*) {
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CKqVectorBlock::GetFirstEntity(KQ_VECTOR_ENUM, long, long*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::GetNextEntity(long*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::GetEntityInfo(long, VARIANT*, VARIANT*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CKqVectorBlock::GetTextInsideEntity(long, long, BSTR*) { return E_NOTIMPL; }
