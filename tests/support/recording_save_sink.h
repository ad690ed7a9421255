// A save filter's sinks for tests: the tree sink and every block sink in one object that logs
// each call with its arguments, in order, into a log shared with the child sinks it opens.
// Lines of a child sink are indented by two blanks per level.
#pragma once

#include "com/object.h"
#include "morvelane.h"
#include "textblocks/text_entry.h"

#include <wrl/client.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace test {

struct SaveLog {
    std::vector<std::string> lines;
    // CreateChildSink answers this for a child's ObjectID, S_OK for any other.
    std::map<long, HRESULT> refuse_children;
    HRESULT end_node = S_OK;
    HRESULT finish = S_OK;
    // A block sink call whose name is here answers its result (logged all the same).
    std::map<std::string, HRESULT> fail;
};

class RecordingSaveSink : public com::ObjectRoot,
                          public IKqSaveSink,
                          public IKqVectorBlockSaveSink,
                          public IKqVectorBlockDSaveSink,
                          public IKqVectorBlock3DSaveSink,
                          public IKqRasterBlockSaveSink,
                          public IKqTextBlockSaveSink,
                          public IKqTableBlockSaveSink,
                          public IKqMetaBlockSaveSink,
                          public TextCellSink {
public:
    using Interfaces = com::InterfaceList<IKqSaveSink, IKqVectorBlockSaveSink, IKqVectorBlockDSaveSink,
                                          IKqVectorBlock3DSaveSink, IKqRasterBlockSaveSink, IKqTextBlockSaveSink,
                                          IKqTableBlockSaveSink, IKqMetaBlockSaveSink>;
    static constexpr bool kAggregatable = false;

    // A new top-level sink writing into log.
    static Microsoft::WRL::ComPtr<IKqSaveSink> Create(std::shared_ptr<SaveLog> log, int depth = 0);

    STDMETHOD(PutAttribute)(BSTR name, VARIANT value) override;
    STDMETHOD(CreateChildSink)(long object_id, VARIANT child_index, IKqDescriptorNative* link,
                               IUnknown** child_sink) override;
    STDMETHOD(EndNode)() override;
    STDMETHOD(Finish)() override;
    // IKqRasterBlockSaveSink: the storage with its facts and colours, each line and region with
    // its numbers, bytes in hex.
    STDMETHOD(CreateRasterStorage)(long width, long height, long bpp, long dpi_x, long dpi_y, BSTR compression,
                                   long no_colors, long* colors) override;
    STDMETHOD(AddScanline1)(long type, long start, long count, long bytes_per_line, BYTE* lines) override;
    STDMETHOD(AddScanline2)(long type, long start, long count, long bytes_per_line, BYTE* lines) override;
    STDMETHOD(StartPolyClipRegion)(long point_count, long* points, long polygon_count, long* polygon_counts,
                                   long even_odd) override;
    STDMETHOD(AppendPolyClipRegion)(long point_count, long* points, long polygon_count, long* polygon_counts,
                                    long even_odd) override;

    // IKqMetaBlockSaveSink: the storage with its size, extent, mode and kind, then each piece
    // with its size and the first bytes in hex.
    STDMETHOD(CreateMetaStorage)(long buffer_size, RECT* extent, long map_mode, VARIANT_BOOL enhanced) override;
    STDMETHOD(AppendMetaData)(long buffer_size, BYTE* data) override;

    // IKqTextBlockSaveSink: each call with its arguments, a text quoted, arrays in brackets,
    // a font by its height, width, escapement, weight and face:
    //   AppendSpacedText 10,20 "abc" 3 [4,5,4]    AppendLogFont 92 h=-12 w=0 esc=0 weight=700 face=Arial
    STDMETHOD(AppendStandardText)(long x, long y, BSTR text) override;
    STDMETHOD(AppendSpacedText)(long x, long y, BSTR text, long count, long* widths) override;
    STDMETHOD(AppendTabbedText)(long x, long y, BSTR text, long origin, long count, long* stops) override;
    STDMETHOD(AppendFontInfo)(long type, VARIANT value) override;
    STDMETHOD(AppendLogFont)(long size, BYTE* font) override;
    STDMETHOD(AppendTextColor1)(long color) override;
    STDMETHOD(AppendTextColor2)(long red, long green, long blue) override;
    STDMETHOD(AppendTextAlignment)(long alignment) override;
    STDMETHOD(AppendTextJustification)(long extra, long count) override;
    STDMETHOD(AppendDrawColor1)(long red, long green, long blue) override;
    STDMETHOD(AppendDrawColor2)(long color) override;
    STDMETHOD(AppendFillColor1)(long red, long green, long blue) override;
    STDMETHOD(AppendFillColor2)(long color) override;
    STDMETHOD(AppendLineStyle)(long style) override;
    STDMETHOD(AppendLineWidth)(long width) override;
    STDMETHOD(AppendPoint)(long x, long y) override;
    STDMETHOD(AppendLine)(long x1, long y1, long x2, long y2) override;
    STDMETHOD(AppendRectangle)(long x1, long y1, long x2, long y2, VARIANT_BOOL filled) override;
    STDMETHOD(AppendRoundedRectangle)(long x1, long y1, long x2, long y2, long rx, long ry,
                                      VARIANT_BOOL filled) override;

    // The cell operations of a table's sink that cell entries replay into, logged as the text
    // sink's with "Cell column,row " in front.
    HRESULT AppendFontInfo(long column, long row, long type, VARIANT value) override;
    HRESULT AppendLogFont(long column, long row, long size, BYTE* font) override;
    HRESULT AppendTextAlignment(long column, long row, long alignment) override;
    HRESULT AppendTextColor1(long column, long row, long color) override;
    HRESULT AppendTextJustification(long column, long row, long extra, long count) override;
    HRESULT AppendStandardText(long column, long row, long x, long y, BSTR text) override;
    HRESULT AppendSpacedText(long column, long row, long x, long y, BSTR text, long count, long* widths) override;
    HRESULT AppendTabbedText(long column, long row, long x, long y, BSTR text, long origin, long count,
                             long* stops) override;

    // IKqTableBlockSaveSink's own calls, each with its numbers, arrays in brackets, colours in
    // hex, a font as above:   MergeCells 0,0,2,1    SetBorder1 0,0,2,3 32 1 2 0000ff
    STDMETHOD(CreateTableStorage1)(long columns, long width, long rows, long height) override;
    STDMETHOD(CreateTableStorage2)(long columns, long* widths, long rows, long* heights) override;
    STDMETHOD(HiddenRows)(long r1, long r2) override;
    STDMETHOD(HiddenColumns)(long c1, long c2) override;
    STDMETHOD(MergeCells)(long c1, long r1, long c2, long r2) override;
    STDMETHOD(SetBorder1)(long c1, long r1, long c2, long r2, long flags, long style, long width, long color) override;
    STDMETHOD(SetBorder2)(long c1, long r1, long c2, long r2, long flags, long style, long width, long red, long green,
                          long blue) override;
    STDMETHOD(SetBackground1)(long c1, long r1, long c2, long r2, long back, long pattern_color, long pattern) override;
    STDMETHOD(SetBackground2)(long c1, long r1, long c2, long r2, long back_red, long back_green, long back_blue,
                              long red, long green, long blue, long pattern) override;
    STDMETHOD(SetLogFont)(long c1, long r1, long c2, long r2, long size, BYTE* font) override;
    STDMETHOD(SetTextAlignment)(long c1, long r1, long c2, long r2, long alignment) override;
    STDMETHOD(SetTextColor1)(long c1, long r1, long c2, long r2, long color) override;
    STDMETHOD(SetTextColor2)(long c1, long r1, long c2, long r2, long red, long green, long blue) override;
    STDMETHOD(AppendTextColor2)(long column, long row, long red, long green, long blue) override;
    STDMETHOD(AppendMetaData)(long column, long row, BSTR tag, VARIANT data) override;

    // IKqVectorBlockSaveSink and IKqVectorBlockDSaveSink: one line per call, the name then the
    // arguments separated by blanks (doubles with 17 digits, arrays as comma lists, bytes in
    // hex, Filled as true or false, texts in quotes). A call of the same form as a text sink's
    // (colours, line style and width, point, line, rectangles, LOGFONT) is that one, logged in
    // the text sink's form; the calls the two 2D sinks share have one implementation too.
    // QueryLong logs the value it was handed and answers 42.
    STDMETHOD(QueryLong)(long* value) override;
    STDMETHOD(AppendDrawColor3)() override;
    STDMETHOD(AppendFillColor3)() override;
    STDMETHOD(AppendDrawColor)(long red, long green, long blue) override;
    STDMETHOD(AppendDrawColorBack)() override;
    STDMETHOD(AppendFillColor)(long red, long green, long blue) override;
    STDMETHOD(AppendFillColorBack)() override;
    STDMETHOD(AppendLayer)(long layer) override;
    STDMETHOD(AppendPen)(long pen) override;
    STDMETHOD(AppendPolyFillMode)(long mode) override;
    STDMETHOD(AppendLineStipple)(long factor, long pattern) override;
    STDMETHOD(AppendLineWidth)(double width) override;
    STDMETHOD(AppendLineWeight)(long weight) override;
    STDMETHOD(AppendLineAttributes)(long attributes) override;
    STDMETHOD(AppendLineDash)(long count, long* list) override;
    STDMETHOD(AppendLineDash)(long count, double* list) override;
    STDMETHOD(AppendDrawMode)(long mode) override;
    STDMETHOD(AppendMarkupObject)(long id) override;
    STDMETHOD(AppendEntity)(long type, long low, long high) override;
    STDMETHOD(DefineFillPattern)(long index, long width, long height, long size, BYTE* pattern) override;
    STDMETHOD(AppendFillStyle)(long type, long style) override;
    STDMETHOD(AppendSubBlock)(BSTR name, BSTR source, long state, long flags) override;
    STDMETHOD(AppendSubBlockEnd)() override;
    STDMETHOD(AppendSubBlockAttribute)(BSTR tag, BSTR value) override;
    STDMETHOD(AppendSubBlockExtraData)(BSTR handle, double rotation, double x, double y, double z, double sx,
                                       double sy, double sz) override;
    STDMETHOD(AppendPoint)(double x, double y) override;
    STDMETHOD(AppendLine)(double x1, double y1, double x2, double y2) override;
    STDMETHOD(AppendRectangle)(double x1, double y1, double x2, double y2, VARIANT_BOOL filled) override;
    STDMETHOD(AppendCircle)(long cx, long cy, long r, VARIANT_BOOL filled) override;
    STDMETHOD(AppendCircle)(double cx, double cy, double r, VARIANT_BOOL filled) override;
    STDMETHOD(AppendEllipse)(long cx, long cy, long rx, long ry, double rotation, VARIANT_BOOL filled) override;
    STDMETHOD(AppendEllipse)(double cx, double cy, double rx, double ry, double rotation,
                             VARIANT_BOOL filled) override;
    STDMETHOD(AppendArc1)(long cx, long cy, long x1, long y1, long x2, long y2) override;
    STDMETHOD(AppendArc2)(long x1, long y1, long x2, long y2, long x3, long y3) override;
    STDMETHOD(AppendArc3)(long cx, long cy, long rx, long ry, double start, double span, double rotation) override;
    STDMETHOD(AppendArc)(double cx, double cy, double rx, double ry, double start, double span,
                         double rotation) override;
    STDMETHOD(AppendPolygon)(long count, long* points, VARIANT_BOOL filled) override;
    STDMETHOD(AppendPolygon)(long count, double* points, VARIANT_BOOL filled) override;
    STDMETHOD(AppendPolyPolygon)(long polygons, long* counts, long total, long* points, VARIANT_BOOL filled) override;
    STDMETHOD(AppendPolyPolygon)(long polygons, long* counts, long total, double* points,
                                 VARIANT_BOOL filled) override;
    STDMETHOD(AppendBezier)(long count, long* points) override;
    STDMETHOD(AppendBezier)(long count, double* points) override;
    STDMETHOD(StartClipRegion)(long count, long* points, long even_odd) override;
    STDMETHOD(StartClipRegion)(long count, double* points, long even_odd) override;
    STDMETHOD(AppendClipRegion)(long count, long* points, long even_odd) override;
    STDMETHOD(AppendClipRegion)(long count, double* points, long even_odd) override;
    STDMETHOD(EndClipRegion)() override;
    STDMETHOD(AppendTextElement)(long x1, long y1, long x2, long y2, double rotation, long height, long alignment,
                                 BSTR text) override;
    STDMETHOD(AppendTextElement)(double x1, double y1, double x2, double y2, double rotation, double height,
                                 long alignment, BSTR text) override;
    STDMETHOD(AppendDib)(long x1, long y1, long x2, long y2, long size, BYTE* dib, long rop) override;
    STDMETHOD(AppendDib)(double x1, double y1, double x2, double y2, long size, BYTE* dib, long rop) override;
    STDMETHOD(AppendText)(long x, long y, BSTR text) override;
    STDMETHOD(AppendText)(double x, double y, BSTR text) override;
    STDMETHOD(AppendMeta)(double x1, double y1, double x2, double y2, long size, BYTE* data) override;

    // IKqVectorBlock3DSaveSink's own calls, in the 2D sinks' form: arrays as comma lists (three
    // numbers per vertex), null for none; Rational as true, false or its number.
    //   AppendPrimitiveF 4 3 0,0,0,1,0,0,0,1,0 null    AppendNurbsCurve 8 0,0,0,0,1,1,1,1 3 12 ... 4 false
    STDMETHOD(AppendPoint)(double x, double y, double z) override;
    STDMETHOD(AppendLine)(double x1, double y1, double z1, double x2, double y2, double z2) override;
    STDMETHOD(AppendPrimitiveF)(KQ_VECTOR_3D type, long count, float* vertices, float* normals) override;
    STDMETHOD(AppendPrimitiveD)(KQ_VECTOR_3D type, long count, double* vertices, double* normals) override;
    STDMETHOD(AppendBeginCurve)() override;
    STDMETHOD(AppendBeginSurface)() override;
    STDMETHOD(AppendBeginTrim)() override;
    STDMETHOD(AppendEndCurve)() override;
    STDMETHOD(AppendEndSurface)() override;
    STDMETHOD(AppendEndTrim)() override;
    STDMETHOD(AppendNurbsCurve)(long knot_count, float* knots, long stride, long control_count, float* controls,
                                long order, VARIANT_BOOL rational) override;
    STDMETHOD(AppendNurbsSurface)(long knot_count_u, float* knots_u, long knot_count_v, float* knots_v, long stride_u,
                                  long stride_v, long control_count, float* controls, long order_u, long order_v,
                                  VARIANT_BOOL rational) override;
    STDMETHOD(StartBlock)(BSTR name, BSTR source, VARIANT_BOOL visible, VARIANT_BOOL transparent,
                          long default_color) override;
    STDMETHOD(AppendBlockAttribute)(BSTR name, BSTR value) override;
    STDMETHOD(EndBlock)() override;

    // Text of a value as the log shows it: 12, 2.5, "text", true, <VT n>.
    static std::string Text(const VARIANT& value);

    void Log(const std::string& line) { log_->lines.push_back(std::string(2 * depth_, ' ') + line); }
    // Logs a block sink call and answers its result: S_OK unless its name is in fail.
    HRESULT Call(const std::string& line);

private:
    // Call for a table call; a cell call's name is the word after its "Cell column,row ".
    HRESULT Table(const std::string& line);

    std::shared_ptr<SaveLog> log_;
    int depth_ = 0;
};

}  // namespace test
