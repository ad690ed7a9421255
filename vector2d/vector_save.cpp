// The save replay of both 2D vector blocks: a visitor on the record walk that turns each record
// back into the Append call that wrote it, and the steps around it (vector_save.h).
#include "vector2d/vector_save.h"

#include "com/hr.h"
#include "com/unique_bstr.h"
#include "com/unique_hglobal.h"
#include "com/unique_variant.h"
#include "core/lzf.h"
#include "core/save_attributes.h"
#include "vector2d/pdf_page_convert.h"
#include "vector2d/pdf_page_render.h"
#include "vector2d/vector_record_views.h"

#include <wrl/client.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

template <class C>
using VectorSaveSink = std::conditional_t<C::kLongBlock, IKqVectorBlockSaveSink, IKqVectorBlockDSaveSink>;

// The records that AppendLayer writes behind the layer record to restate the current state:
// draw colour, fill colour, line width, line weight, dash list or line style, pen, draw mode,
// line attributes (vector_block_append.cpp).
constexpr int kLayerRestatedRecords = 8;

// The LOGFONT size the double block always sends.
constexpr size_t kLogFontBytes = 92;

VARIANT_BOOL Bool(bool b) noexcept { return b ? VARIANT_TRUE : VARIANT_FALSE; }

// The degrees to send for an angle that the block stores in radians, where store(degrees) is
// what the Append call stores for them: the quotient with the fewest decimal places (none up
// to twelve) that stores the same value again, so that 90 comes back as 90 and not as
// 90.0000025 from a single-precision angle; else the quotient, rounded to single precision
// when the angle is, or the nearest double beside it that stores the same.
template <class Angle, class Store>
double DegreesOf(Angle stored, bool single, Store store) noexcept {
    const auto stores_same = [&](double degrees) {
        const Angle again = store(degrees);
        return std::memcmp(&again, &stored, sizeof(Angle)) == 0;
    };
    const double quotient = static_cast<double>(stored) / kVectorDegToRad;
    if (!std::isfinite(quotient)) return quotient;
    double scale = 1;
    for (int places = 0; places <= 12 && std::fabs(quotient) * scale < 0x1p52; ++places, scale *= 10) {
        // N / 10^places divided once is the double nearest to the decimal itself. Rounded
        // through an integer: the library's rounding functions are calls, this is not.
        const double scaled = quotient * scale;
        const double whole = static_cast<double>(static_cast<int64_t>(scaled + (scaled < 0 ? -0.5 : 0.5)));
        const double decimal = whole / scale;
        if (stores_same(decimal)) return decimal;
    }
    const double rounded = single ? static_cast<double>(static_cast<float>(quotient)) : quotient;
    for (double degrees :
         {rounded, quotient, std::nextafter(quotient, HUGE_VAL), std::nextafter(quotient, -HUGE_VAL)}) {
        if (stores_same(degrees)) return degrees;
    }
    return rounded;
}

// An arc angle as AppendArc stores it; an ellipse's rotation as AppendEllipse does (rounded to
// single precision in both blocks).
template <class Angle>
Angle ArcAngle(double degrees) noexcept {
    return static_cast<Angle>(degrees * kVectorDegToRad);
}
template <class Angle>
Angle EllipseAngle(double degrees) noexcept {
    return static_cast<Angle>(static_cast<float>(degrees * kVectorDegToRad));
}

// The byte count to send for a payload that the writer made from a buffer of n bytes as
// (n + 4) / 4 words: the fewest bytes that keep every non-zero byte, and at least at_least,
// held between 4 bytes and 1 byte short of the payload, the sizes from which the writer makes
// the same number of words again.
size_t PayloadBytes(const VectorPayloadView& payload, int64_t at_least = 0) noexcept {
    if (payload.Size < 4) return 0;
    size_t used = payload.Size;
    while (used > 0 && payload.Bytes[used - 1] == 0) --used;
    size_t bytes = std::max(used, payload.Size - 4);
    if (at_least > 0) bytes = std::max(bytes, static_cast<size_t>(at_least));
    return std::min(bytes, payload.Size - 1);
}

// Bytes of a 1-bit bitmap of width x height with rows padded to 16 bits, as DefineFillPattern
// requires them.
int64_t PatternBytes(int32_t width, int32_t height) noexcept {
    if (width < 0 || height < 0) return 0;
    return (static_cast<int64_t>(width) + 15) / 16 * 2 * height;
}

// The replay of one block's records into its sink. Every call's result goes through Sent: the
// first failure is kept, and the chunk it falls in is the last one replayed.
template <class C>
class VectorSaveVisitor {
public:
    using Sink = VectorSaveSink<C>;
    using Coord = typename C::Coord;
    using Angle = typename C::Angle;

    VectorSaveVisitor(Sink* sink, const std::vector<VectorDibEntry>& dibs, bool bracket_text) noexcept
        : sink_(sink), dibs_(dibs), bracket_text_(bracket_text) {}

    HRESULT Failure() const noexcept { return failure_; }
    long Layer() const noexcept { return layer_; }
    void Sent(HRESULT hr) noexcept {
        if (FAILED(hr) && SUCCEEDED(failure_)) failure_ = hr;
    }

    // Every record goes through here: the layer group's restated state is skipped.
    void Record(const VectorRecordView& r) {
        if (skip_ > 0) {
            --skip_;
            return;
        }
        VisitVectorRecord<C>(r, *this);
    }

    // --- geometry ---
    void operator()(const VectorRecordOf<VR_LINE, C>& r) { Sent(sink_->AppendLine(r.X1, r.Y1, r.X2, r.Y2)); }
    void operator()(const VectorRecordOf<VR_RECTANGLE, C>& r) {
        Sent(sink_->AppendRectangle(r.X1, r.Y1, r.X2, r.Y2, Bool(r.Filled)));
    }
    // Only the long block has the record, and only its visitor is ever handed one.
    void operator()(const VectorRecordOf<VR_ROUNDED_RECTANGLE, C>& r) {
        if constexpr (C::kLongBlock) {
            Sent(sink_->AppendRoundedRectangle(r.X1, r.Y1, r.X2, r.Y2, r.Rx, r.Ry, Bool(r.Filled)));
        }
    }
    void operator()(const VectorRecordOf<VR_CIRCLE, C>& r) {
        Sent(sink_->AppendCircle(r.Cx, r.Cy, r.R, Bool(r.Filled)));
    }
    void operator()(const VectorRecordOf<VR_ELLIPSE, C>& r) {
        const double rotation = DegreesOf(r.Rotation, true, EllipseAngle<Angle>);
        Sent(sink_->AppendEllipse(r.Cx, r.Cy, r.Rx, r.Ry, rotation, Bool(r.Filled)));
    }
    void operator()(const VectorRecordOf<VR_ARC, C>& r) {
        constexpr bool single = std::is_same_v<Angle, float>;
        const double start = DegreesOf(r.Start, single, ArcAngle<Angle>);
        const double span = DegreesOf(r.Span, single, ArcAngle<Angle>);
        const double rotation = DegreesOf(r.Rotation, single, ArcAngle<Angle>);
        if constexpr (C::kLongBlock) {
            Sent(sink_->AppendArc3(r.Cx, r.Cy, r.Rx, r.Ry, start, span, rotation));
        } else {
            Sent(sink_->AppendArc(r.Cx, r.Cy, r.Rx, r.Ry, start, span, rotation));
        }
    }
    void operator()(const VectorRecordOf<VR_POINT, C>& r) { Sent(sink_->AppendPoint(r.X, r.Y)); }
    template <VectorRecordType T>
    void operator()(const VectorPolygonRecord<T, C>& r) {
        Sent(sink_->AppendPolygon(r.Points.Count, Points(r.Points), Bool(r.kFilled)));
    }
    template <VectorRecordType T>
    void operator()(const VectorPolyPolygonRecord<T, C>& r) {
        long* counts = reinterpret_cast<long*>(const_cast<uint32_t*>(r.Counts.Words));
        Sent(sink_->AppendPolyPolygon(r.Counts.Count, counts, r.Points.Count, Points(r.Points), Bool(r.kFilled)));
    }
    void operator()(const VectorRecordOf<VR_BEZIER, C>& r) {
        Sent(sink_->AppendBezier(r.Points.Count, Points(r.Points)));
    }
    void operator()(const VectorRecordOf<VR_CLIP_START, C>& r) {
        Sent(sink_->StartClipRegion(r.Points.Count, Points(r.Points), r.EvenOdd ? 1 : 0));
    }
    void operator()(const VectorRecordOf<VR_CLIP_APPEND, C>& r) {
        Sent(sink_->AppendClipRegion(r.Points.Count, Points(r.Points), r.EvenOdd ? 1 : 0));
    }
    void operator()(const VectorRecordOf<VR_CLIP_END, C>&) { Sent(sink_->EndClipRegion()); }
    void operator()(const VectorRecordOf<VR_DIB, C>& r) {
        if (r.Index < 0 || static_cast<size_t>(r.Index) >= dibs_.size()) return;
        const VectorDibEntry& entry = dibs_[static_cast<size_t>(r.Index)];
        // An entry without memory has nothing to send.
        if (entry.Memory == nullptr) return;
        const com::GlobalLockScope lock(entry.Memory);
        const BYTE* bytes = static_cast<const BYTE*>(lock.Data());
        if (bytes == nullptr) return Sent(E_OUTOFMEMORY);
        if (entry.Packed) {
            unpacked_.resize(static_cast<size_t>(std::max<int32_t>(entry.Size, 0)));
            uint32_t length = static_cast<uint32_t>(unpacked_.size());
            const int result = LzfDecompress(bytes, static_cast<uint32_t>(entry.PackedSize), unpacked_.data(), &length);
            if (result != LzfOk || length != unpacked_.size()) return Sent(E_FAIL);
            bytes = unpacked_.data();
        }
        Sent(sink_->AppendDib(r.X1, r.Y1, r.X2, r.Y2, entry.Size, const_cast<BYTE*>(bytes), static_cast<long>(r.Rop)));
    }

    // --- fonts and texts ---
    void operator()(const VectorRecordOf<VR_LOGFONT, C>& r) {
        if (!TextSent()) return;
        if constexpr (C::kLongBlock) {
            Sent(sink_->AppendLogFont(static_cast<long>(PayloadBytes(r.Font)), const_cast<BYTE*>(r.Font.Bytes)));
        } else {
            std::array<BYTE, kLogFontBytes> font{};
            std::memcpy(font.data(), r.Font.Bytes, std::min(r.Font.Size, font.size()));
            Sent(sink_->AppendLogFont(static_cast<long>(font.size()), font.data()));
        }
    }
    void operator()(const VectorRecordOf<VR_TEXT, C>& r) {
        if (!TextSent()) return;
        const size_t length = std::find(r.Text, r.Text + r.Room, u'\0') - r.Text;
        com::UniqueBstr text(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(r.Text), static_cast<UINT>(length)));
        if (!text.Get()) return Sent(E_OUTOFMEMORY);
        Sent(sink_->AppendText(r.X, r.Y, text.Get()));
    }
    void operator()(const VectorRecordOf<VR_VECTOR_TEXT_START, C>&) { in_bracket_ = true; }
    void operator()(const VectorRecordOf<VR_VECTOR_TEXT_END, C>&) { in_bracket_ = false; }

    // --- state ---
    void operator()(const VectorRecordOf<VR_FILL_PATTERN, C>& r) {
        const size_t bytes = PayloadBytes(r.Bits, PatternBytes(r.Width, r.Height));
        Sent(sink_->DefineFillPattern(r.Slot, r.Width, r.Height, static_cast<long>(bytes),
                                      const_cast<BYTE*>(r.Bits.Bytes)));
    }
    void operator()(const VectorRecordOf<VR_DRAW_COLOR, C>& r) {
        if constexpr (C::kLongBlock) {
            if (IsPaletteIndex(r.Value)) return Sent(sink_->AppendDrawColor2(static_cast<long>(r.Value)));
            Sent(sink_->AppendDrawColor1(Red(r.Value), Green(r.Value), Blue(r.Value)));
        } else {
            Sent(sink_->AppendDrawColor(Red(r.Value), Green(r.Value), Blue(r.Value)));
        }
    }
    void operator()(const VectorRecordOf<VR_FILL_COLOR, C>& r) {
        if constexpr (C::kLongBlock) {
            if (IsPaletteIndex(r.Value)) return Sent(sink_->AppendFillColor2(static_cast<long>(r.Value)));
            Sent(sink_->AppendFillColor1(Red(r.Value), Green(r.Value), Blue(r.Value)));
        } else {
            Sent(sink_->AppendFillColor(Red(r.Value), Green(r.Value), Blue(r.Value)));
        }
    }
    void operator()(const VectorRecordOf<VR_DRAW_COLOR_BACK, C>&) {
        if constexpr (C::kLongBlock) {
            Sent(sink_->AppendDrawColor3());
        } else {
            Sent(sink_->AppendDrawColorBack());
        }
    }
    void operator()(const VectorRecordOf<VR_FILL_COLOR_BACK, C>&) {
        if constexpr (C::kLongBlock) {
            Sent(sink_->AppendFillColor3());
        } else {
            Sent(sink_->AppendFillColorBack());
        }
    }
    void operator()(const VectorRecordOf<VR_LINE_WIDTH, C>& r) { Sent(sink_->AppendLineWidth(r.Width)); }
    void operator()(const VectorRecordOf<VR_LINE_STYLE, C>& r) { Sent(sink_->AppendLineStyle(r.Value)); }
    void operator()(const VectorRecordOf<VR_LAYER, C>& r) {
        Sent(sink_->AppendLayer(r.Value));
        skip_ = kLayerRestatedRecords;
        layer_ = r.Value;
    }
    void operator()(const VectorRecordOf<VR_PEN, C>& r) { Sent(sink_->AppendPen(r.Value)); }
    void operator()(const VectorRecordOf<VR_DRAW_MODE, C>& r) { Sent(sink_->AppendDrawMode(r.Value)); }
    void operator()(const VectorRecordOf<VR_LINE_WEIGHT, C>& r) { Sent(sink_->AppendLineWeight(r.Value)); }
    void operator()(const VectorRecordOf<VR_LINE_ATTRIBUTES, C>& r) { Sent(sink_->AppendLineAttributes(r.Value)); }
    void operator()(const VectorRecordOf<VR_MARKUP_OBJECT, C>& r) { Sent(sink_->AppendMarkupObject(r.Value)); }
    void operator()(const VectorRecordOf<VR_POLY_FILL_MODE, C>& r) { Sent(sink_->AppendPolyFillMode(r.Value)); }
    void operator()(const VectorRecordOf<VR_LINE_STIPPLE, C>& r) {
        Sent(sink_->AppendLineStipple(r.Factor, static_cast<long>(r.Pattern)));
    }
    void operator()(const VectorRecordOf<VR_FILL_STYLE, C>& r) { Sent(sink_->AppendFillStyle(r.Type, r.Style)); }
    void operator()(const VectorRecordOf<VR_LINE_DASH, C>& r) {
        if constexpr (C::kLongBlock) {
            Sent(sink_->AppendLineDash(r.Lengths.Count,
                                       reinterpret_cast<long*>(const_cast<uint32_t*>(r.Lengths.Words))));
        } else {
            scratch_.resize(static_cast<size_t>(r.Lengths.Count));
            for (int32_t i = 0; i < r.Lengths.Count; ++i) scratch_[static_cast<size_t>(i)] = r.Lengths[i];
            Sent(sink_->AppendLineDash(r.Lengths.Count, scratch_.data()));
        }
    }
    template <VectorRecordType T>
    void operator()(const VectorEntityRecord<T, C>& r) {
        Sent(sink_->AppendEntity(r.Type, static_cast<long>(static_cast<uint32_t>(r.Handle)),
                                 static_cast<long>(static_cast<uint32_t>(r.Handle >> 32))));
    }

private:
    static bool IsPaletteIndex(uint32_t color) noexcept { return (color >> 24) == 0x01; }
    static long Red(uint32_t color) noexcept { return static_cast<long>(color & 0xFF); }
    static long Green(uint32_t color) noexcept { return static_cast<long>(color >> 8 & 0xFF); }
    static long Blue(uint32_t color) noexcept { return static_cast<long>(color >> 16 & 0xFF); }

    // Fonts and texts outside a vector-text bracket always go; inside one only when the block
    // does not draw its vector texts with TrueType.
    bool TextSent() const noexcept { return !in_bracket_ || bracket_text_; }

    // The stream's points as the sink takes them: the long block's pairs in place; the double
    // block's, which lie on 4-byte boundaries, copied into aligned doubles.
    auto Points(const VectorPointsView<C>& points) {
        if constexpr (C::kLongBlock) {
            return reinterpret_cast<long*>(const_cast<int32_t*>(points.Pairs()));
        } else {
            scratch_.resize(2 * static_cast<size_t>(points.Count));
            if (!scratch_.empty()) std::memcpy(scratch_.data(), points.Words, scratch_.size() * sizeof(double));
            return scratch_.data();
        }
    }

    Sink* sink_;
    const std::vector<VectorDibEntry>& dibs_;
    bool bracket_text_;
    bool in_bracket_ = false;
    int skip_ = 0;
    HRESULT failure_ = S_OK;
    // The layer in force after the records replayed so far; -1 before any.
    long layer_ = -1;
    std::vector<double> scratch_;
    std::vector<BYTE> unpacked_;
};

// The text elements in append order; the first failing call ends them. An element keeps the
// layer in force when it was appended, and they all come after the records: an element of
// another layer than the one in force is preceded by AppendLayer with its own, so that a block
// rebuilt from the calls gives it the same layer.
template <class C>
void SaveTextElements(const std::vector<VectorTextElement<C>>& elements, VectorSaveVisitor<C>& visitor,
                      VectorSaveSink<C>* sink) {
    long layer = visitor.Layer();
    for (const VectorTextElement<C>& e : elements) {
        if (e.Layer != layer) {
            const HRESULT hr = sink->AppendLayer(e.Layer);
            visitor.Sent(hr);
            if (FAILED(hr)) return;
            layer = e.Layer;
        }
        com::UniqueBstr text(
            SysAllocStringLen(reinterpret_cast<const OLECHAR*>(e.Text.data()), static_cast<UINT>(e.Text.size())));
        const HRESULT hr =
            text.Get() ? sink->AppendTextElement(e.X1, e.Y1, e.X2, e.Y2, e.Rotation, e.Height, e.Alignment, text.Get())
                       : E_OUTOFMEMORY;
        visitor.Sent(hr);
        if (FAILED(hr)) return;
    }
}

}  // namespace

template <class C>
HRESULT SaveVectorBlock(const CAttribute& bag, CProxy_IKqPelkEvents& events, const CVectorBlockWriter<C>& writer,
                        IUnknown* save_object) noexcept {
    using Sink = VectorSaveSink<C>;
    ComPtr<Sink> sink;
    RETURN_IF_FAILED(FindBlockSaveSink(save_object, sink));
    try {
        if constexpr (!C::kLongBlock) {
            void* pdf = nullptr;
            if (PdfPageHandle(bag, &pdf)) {
                PutVisibleAttributes(bag, sink.Get());
                long page = 0;
                bag.GetLongAttribute(L"DynaPage", &page);
                const HRESULT converted = ConvertPdfPage(pdf, static_cast<int16_t>(page & 0xFFFF), sink.Get());
                RETURN_IF_FAILED(converted);
                const HRESULT finished = sink->Finish();
                // Without the library the page is not carried over, which the caller is told.
                return converted == S_FALSE && SUCCEEDED(finished) ? S_FALSE : finished;
            }
        }
        // A PDF page is carried over whatever its "Visible" says; the records only when visible.
        if (!SavesContent(bag) || (writer.IsEmpty() && writer.TextElements.empty())) return S_FALSE;
        bool vector_text = false;
        if constexpr (C::kLongBlock) bag.GetBoolAttribute(L"TrueTypeAndVectorText", &vector_text);

        PutVisibleAttributes(bag, sink.Get());
        VectorSaveVisitor<C> visitor(sink.Get(), writer.Dibs, !vector_text);
        long query = 0;
        visitor.Sent(sink->QueryLong(&query));

        bool aborted = false;
        if (SUCCEEDED(visitor.Failure())) {
            const long chunks = writer.Stream.ChunkCount();
            const long entities = writer.Stream.EntityCount();
            long done = 0;
            VectorRecordReader<C> reader(writer.Stream);
            reader.Walk([&visitor](const VectorRecordView& r) { visitor.Record(r); },
                        [&]() {
                            ++done;
                            VARIANT_BOOL abort = VARIANT_FALSE;
                            events.Fire_SaveProgress(static_cast<long>(100LL * done / chunks), entities, &abort);
                            aborted = abort != VARIANT_FALSE;
                            return !aborted && SUCCEEDED(visitor.Failure());
                        });
        }
        SaveTextElements<C>(writer.TextElements, visitor, sink.Get());
        if (aborted) return E_ABORT;
        RETURN_IF_FAILED(visitor.Failure());
        return sink->Finish();
    } catch (...) {
        return com::CaughtHr();
    }
}

template HRESULT SaveVectorBlock<LongVectorCoords>(const CAttribute&, CProxy_IKqPelkEvents&,
                                                   const CVectorBlockWriter<LongVectorCoords>&, IUnknown*) noexcept;
template HRESULT SaveVectorBlock<DoubleVectorCoords>(const CAttribute&, CProxy_IKqPelkEvents&,
                                                     const CVectorBlockWriter<DoubleVectorCoords>&, IUnknown*) noexcept;
