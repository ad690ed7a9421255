/*
 * Turns the raw bytes of an enhanced metafile into normalised text lines by walking its records in
 * file order. EmfRecorder owns the device context, and its Finish closes it and passes the
 * metafile on to TraceEnhMetaFile, which fetches the bytes for TraceEmfBits and a Tracer.
 * Tracer::Run points record_ and record_size_ at the current record before Record picks the
 * formatter, and the reading helpers take their data from those two fields. Names given to created
 * objects stay in handles_ until a delete record or a reuse of the slot, so the order of records
 * decides what a later SELECT prints.
 */
#include "tests/support/emf_trace.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

namespace test {

namespace {

// A COLORREF holds red in its lowest byte, so the channels are taken out one by one instead of
// printing the number: RGB(255, 0, 0) is 0x000000ff but gives "ff0000". The top byte is dropped.
std::string Rgb(COLORREF c) {
    char text[16];
    std::snprintf(text, sizeof text, "%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

// Stops at length or at the first zero character, whichever comes first. That serves both a fixed
// array padded with zeros, such as a face name, and counted text that has no terminator.
std::string Narrow(const WCHAR* text, size_t length) {
    std::string out;
    for (size_t i = 0; i < length && text[i] != 0; ++i) {
        const WCHAR c = text[i];
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char escape[12];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        }
    }
    return out;
}

// The position in the table is the number GDI gives the stock object, so the order must not
// change. Number 9 belongs to no stock object and has a filler entry that keeps the later fonts in
// place.
const char* StockName(DWORD index) {
    static const char* const names[] = {"WHITE_BRUSH",       "LTGRAY_BRUSH",   "GRAY_BRUSH",    "DKGRAY_BRUSH",
                                        "BLACK_BRUSH",       "NULL_BRUSH",     "WHITE_PEN",     "BLACK_PEN",
                                        "NULL_PEN",          "STOCK_9",        "OEM_FIXED_FONT", "ANSI_FIXED_FONT",
                                        "ANSI_VAR_FONT",     "SYSTEM_FONT",    "DEVICE_DEFAULT_FONT",
                                        "DEFAULT_PALETTE",   "SYSTEM_FIXED_FONT", "DEFAULT_GUI_FONT", "DC_BRUSH",
                                        "DC_PEN"};
    return index < sizeof names / sizeof names[0] ? names[index] : "STOCK_?";
}

// Walks the records and keeps the renumbering of the handle table.
class Tracer {
public:
    // Keeps the pointer without copying, so the bytes must stay alive until Run has returned.
    Tracer(const BYTE* bits, size_t size) : bits_(bits), size_(size) {}

    // Returns the lines gathered up to the end record, the end of the bytes or the first record
    // with an impossible size. Lines from before a bad record are kept, so a failing test still
    // shows how far the walk came.
    std::vector<std::string> Run() {
        size_t offset = 0;
        while (offset + sizeof(EMR) <= size_) {
            EMR head;
            // Copied out instead of read through a cast pointer, so the byte buffer needs no
            // particular alignment.
            std::memcpy(&head, bits_ + offset, sizeof head);
            // A size below the record head would stall the walk, and a size of 0 would loop
            // forever. The upper limit is tested against the bytes left; the subtraction cannot
            // wrap because the loop condition keeps offset within size_.
            if (head.nSize < sizeof(EMR) || head.nSize > size_ - offset) {
                lines_.push_back("BAD RECORD size=" + std::to_string(head.nSize));
                break;
            }
            // Must be set before Record runs, since Fixed and Array read through these two fields.
            record_ = bits_ + offset;
            record_size_ = head.nSize;
            Record(head.iType);
            // Bytes after the end record are not looked at.
            if (head.iType == EMR_EOF) break;
            offset += head.nSize;
        }
        return lines_;
    }

private:
    // A copy of the record's fixed part (zeros past the record's end).
    template <class T>
    T Fixed() const {
        // Clearing first gives fields beyond a short record the value 0 instead of stack contents.
        // A short record is normal for structures whose tail is of variable length.
        T value;
        std::memset(&value, 0, sizeof value);
        std::memcpy(&value, record_, record_size_ < sizeof value ? record_size_ : sizeof value);
        return value;
    }
    // count items of T at byte offset in the record, clipped to the record.
    template <class T>
    std::vector<T> Array(size_t offset, size_t count) const {
        // Offset and count come from the record itself, so both are checked here before any byte
        // is copied.
        std::vector<T> out;
        if (offset > record_size_) return out;
        // The early return above keeps this subtraction from wrapping. With a record of 44 bytes,
        // offset 28 and items of 4 bytes, room is 4, so a claimed count of 10 is cut to 4.
        const size_t room = (record_size_ - offset) / sizeof(T);
        if (count > room) count = room;
        out.resize(count);
        // With a count of 0 the vector's data pointer may be null, so the copy is skipped.
        if (count) std::memcpy(out.data(), record_ + offset, count * sizeof(T));
        return out;
    }

    // Formats the slice that starts at first, for both point widths. A slice that runs past the
    // vector ends early, so a clipped point array gives fewer points and no bad read.
    template <class P>
    static std::string Points(const std::vector<P>& points, size_t first, size_t count) {
        std::string out;
        for (size_t i = first; i < first + count && i < points.size(); ++i) {
            if (i > first) out += ' ';
            out += std::to_string(points[i].x) + "," + std::to_string(points[i].y);
        }
        return out;
    }

    // The five record types with 32-bit points that come here share the layout of EMRPOLYLINE, so
    // one structure reads them all and the name alone tells them apart.
    void Poly(const char* name) {
        const auto r = Fixed<EMRPOLYLINE>();
        const auto points = Array<POINTL>(offsetof(EMRPOLYLINE, aptl), r.cptl);
        lines_.push_back(std::string(name) + " " + Points(points, 0, points.size()));
    }
    // The same for points stored as two 16-bit values. The point type must match the record,
    // because reading these as POINTL would fuse two points into one.
    void Poly16(const char* name) {
        const auto r = Fixed<EMRPOLYLINE16>();
        const auto points = Array<POINTS>(offsetof(EMRPOLYLINE16, apts), r.cpts);
        lines_.push_back(std::string(name) + " " + Points(points, 0, points.size()));
    }
    // Both point widths have the same leading fields, so EMRPOLYPOLYLINE reads the counts for
    // either and P picks the point type. The points follow straight after nPolys counts: with two
    // polygons they begin 8 bytes after counts_at, not at the structure's own aptl member.
    template <class P>
    void PolyPoly(const char* name) {
        const auto r = Fixed<EMRPOLYPOLYLINE>();
        const size_t counts_at = offsetof(EMRPOLYPOLYLINE, aPolyCounts);
        const auto counts = Array<DWORD>(counts_at, r.nPolys);
        const auto points = Array<P>(counts_at + r.nPolys * sizeof(DWORD), r.cptl);
        std::string line = name;
        size_t first = 0;
        for (const DWORD count : counts) {
            line += " [" + Points(points, first, count) + "]";
            // Moves to the next polygon's first point. Counts of 3 and 3 take points 0 to 2 and
            // then 3 to 5 from the one shared array.
            first += count;
        }
        lines_.push_back(line);
    }

    // Numbers start at 1 and grow per kind, and a new object replaces whatever name its slot had.
    // If a pen in slot 1 is deleted and another is created there, the second is pen#2.
    std::string Name(const char* kind, DWORD handle) {
        const auto number = ++counts_[kind];
        handles_[handle] = std::string(kind) + "#" + std::to_string(number);
        return handles_[handle];
    }
    // The top bit marks a stock object and the rest is its number, so 0x80000007 gives BLACK_PEN.
    // A slot without a live name is printed as unknown# with the raw slot number instead of
    // failing.
    std::string Handle(DWORD handle) const {
        if (handle & 0x80000000u) return StockName(handle & 0x7FFFFFFFu);
        const auto it = handles_.find(handle);
        return it == handles_.end() ? "unknown#" + std::to_string(handle) : it->second;
    }

    // Common to both pen records, so equal pens give equal lines whichever call made them. The
    // name is registered for later SELECT and DELETE lines and is not part of this line.
    void Pen(DWORD handle, UINT style, LONG width, COLORREF color) {
        Name("pen", handle);
        std::string line = "PEN style=" + std::to_string(style & PS_STYLE_MASK) + " w=" + std::to_string(width) +
                           " rgb=" + Rgb(color);
        // The style word packs several fields. 0x00011200 prints style=0, then " geometric", cap=2
        // from bits 8 to 11 and join=1 from bits 12 to 15. Round caps and round joins have the
        // value 0 and are therefore not printed.
        if ((style & PS_TYPE_MASK) == PS_GEOMETRIC) line += " geometric";
        if (style & PS_ENDCAP_MASK) line += " cap=" + std::to_string((style & PS_ENDCAP_MASK) >> 8);
        if (style & PS_JOIN_MASK) line += " join=" + std::to_string((style & PS_JOIN_MASK) >> 12);
        lines_.push_back(line);
    }

    // Adds exactly one line for a record, or none for the header and the end record. A type
    // without its own case still gets a line with its number, so an unexpected drawing call shows
    // up as a difference.
    void Record(DWORD type) {
        switch (type) {
            case EMR_HEADER:
            case EMR_EOF:
                return;
            case EMR_POLYBEZIER: return Poly("POLYBEZIER");
            case EMR_POLYGON: return Poly("POLYGON");
            case EMR_POLYLINE: return Poly("POLYLINE");
            case EMR_POLYBEZIERTO: return Poly("POLYBEZIERTO");
            case EMR_POLYLINETO: return Poly("POLYLINETO");
            case EMR_POLYBEZIER16: return Poly16("POLYBEZIER16");
            case EMR_POLYGON16: return Poly16("POLYGON16");
            case EMR_POLYLINE16: return Poly16("POLYLINE16");
            case EMR_POLYBEZIERTO16: return Poly16("POLYBEZIERTO16");
            case EMR_POLYLINETO16: return Poly16("POLYLINETO16");
            case EMR_POLYPOLYLINE: return PolyPoly<POINTL>("POLYPOLYLINE");
            case EMR_POLYPOLYGON: return PolyPoly<POINTL>("POLYPOLYGON");
            case EMR_POLYPOLYLINE16: return PolyPoly<POINTS>("POLYPOLYLINE16");
            case EMR_POLYPOLYGON16: return PolyPoly<POINTS>("POLYPOLYGON16");
            case EMR_MOVETOEX: {
                const auto r = Fixed<EMRMOVETOEX>();
                lines_.push_back("MOVETO " + std::to_string(r.ptl.x) + "," + std::to_string(r.ptl.y));
                return;
            }
            case EMR_LINETO: {
                const auto r = Fixed<EMRLINETO>();
                lines_.push_back("LINETO " + std::to_string(r.ptl.x) + "," + std::to_string(r.ptl.y));
                return;
            }
            case EMR_SETPIXELV: {
                const auto r = Fixed<EMRSETPIXELV>();
                lines_.push_back("PIXEL " + std::to_string(r.ptlPixel.x) + "," + std::to_string(r.ptlPixel.y) +
                                 " rgb=" + Rgb(r.crColor));
                return;
            }
            // These mode records consist of the record head and one DWORD, so Value can read them
            // through one structure.
            case EMR_SETBKMODE: return Value("BKMODE");
            case EMR_SETPOLYFILLMODE: return Value("POLYFILLMODE");
            case EMR_SETROP2: return Value("ROP2");
            case EMR_SETSTRETCHBLTMODE: return Value("STRETCHMODE");
            case EMR_SETTEXTALIGN: return Value("TEXTALIGN");
            case EMR_SETMAPMODE: return Value("MAPMODE");
            case EMR_SETTEXTCOLOR: return Color("TEXTCOLOR");
            case EMR_SETBKCOLOR: return Color("BKCOLOR");
            case EMR_SAVEDC:
                lines_.push_back("SAVEDC");
                return;
            // A negative number counts back from the current state, so -1 undoes the latest
            // SAVEDC.
            case EMR_RESTOREDC: {
                const auto r = Fixed<EMRRESTOREDC>();
                lines_.push_back("RESTOREDC " + std::to_string(r.iRelative));
                return;
            }
            case EMR_SELECTOBJECT: {
                const auto r = Fixed<EMRSELECTOBJECT>();
                lines_.push_back("SELECT " + Handle(r.ihObject));
                return;
            }
            case EMR_DELETEOBJECT: {
                const auto r = Fixed<EMRDELETEOBJECT>();
                lines_.push_back("DELETE " + Handle(r.ihObject));
                // Erased after the line is built, because Handle needs the name. A later SELECT of
                // the empty slot then prints unknown# and not a dead object's name.
                handles_.erase(r.ihObject);
                return;
            }
            case EMR_CREATEPEN: {
                const auto r = Fixed<EMRCREATEPEN>();
                // The width of a LOGPEN is a POINT of which GDI uses x alone.
                return Pen(r.ihPen, r.lopn.lopnStyle, r.lopn.lopnWidth.x, r.lopn.lopnColor);
            }
            case EMR_EXTCREATEPEN: {
                const auto r = Fixed<EMREXTCREATEPEN>();
                // The width is unsigned in this record; the cast lets both pen records go through
                // the same formatter.
                return Pen(r.ihPen, r.elp.elpPenStyle, static_cast<LONG>(r.elp.elpWidth), r.elp.elpColor);
            }
            case EMR_CREATEBRUSHINDIRECT: {
                const auto r = Fixed<EMRCREATEBRUSHINDIRECT>();
                Name("brush", r.ihBrush);
                lines_.push_back("BRUSH style=" + std::to_string(r.lb.lbStyle) + " rgb=" + Rgb(r.lb.lbColor) +
                                 " hatch=" + std::to_string(r.lb.lbHatch));
                return;
            }
            // In both records the brush handle follows directly after the record head, which is
            // the one field needed here, so a single structure serves for both. The pattern's bits
            // do not appear in the trace.
            case EMR_CREATEMONOBRUSH:
            case EMR_CREATEDIBPATTERNBRUSHPT: {
                const auto r = Fixed<EMRCREATEMONOBRUSH>();
                Name("brush", r.ihBrush);
                lines_.push_back(type == EMR_CREATEMONOBRUSH ? "BRUSH mono" : "BRUSH dibpattern");
                return;
            }
            case EMR_EXTCREATEFONTINDIRECTW: {
                // The record may end before the whole structure does; Fixed fills the rest with
                // zeros, and the fields printed below lie in the LOGFONTW at its start.
                const auto r = Fixed<EMREXTCREATEFONTINDIRECTW>();
                Name("font", r.ihFont);
                const LOGFONTW& f = r.elfw.elfLogFont;
                lines_.push_back("FONT h=" + std::to_string(f.lfHeight) + " w=" + std::to_string(f.lfWidth) +
                                 " esc=" + std::to_string(f.lfEscapement) + " weight=" + std::to_string(f.lfWeight) +
                                 " face=" + Narrow(f.lfFaceName, LF_FACESIZE));
                return;
            }
            // Registers the handle so that later lines can name the palette; its entries are not
            // printed.
            case EMR_CREATEPALETTE: {
                const auto r = Fixed<EMRCREATEPALETTE>();
                Name("palette", r.ihPal);
                lines_.push_back("PALETTE");
                return;
            }
            case EMR_EXTSELECTCLIPRGN: {
                const auto r = Fixed<EMREXTSELECTCLIPRGN>();
                std::string line = "CLIPRGN mode=" + std::to_string(r.iMode);
                const size_t data_at = offsetof(EMREXTSELECTCLIPRGN, RgnData);
                // Region data too small for its header means that no region was given, as when the
                // clip is reset to the default. The mode is printed in either case.
                if (r.cbRgnData < sizeof(RGNDATAHEADER)) {
                    line += " none";
                } else {
                    const auto header = Array<RGNDATAHEADER>(data_at, 1);
                    // The header can be missing when the record is shorter than cbRgnData claims;
                    // the line then ends after the mode.
                    const DWORD count = header.empty() ? 0 : header[0].nCount;
                    // The rectangles follow the 32-byte region header. Array cuts a count that is
                    // too large for the record, so the loop prints just the rectangles that are
                    // there.
                    const auto rects = Array<RECT>(data_at + sizeof(RGNDATAHEADER), count);
                    for (const RECT& rc : rects) {
                        line += " " + std::to_string(rc.left) + "," + std::to_string(rc.top) + "," +
                                std::to_string(rc.right) + "," + std::to_string(rc.bottom);
                    }
                }
                lines_.push_back(line);
                return;
            }
            case EMR_EXTTEXTOUTW: {
                const auto r = Fixed<EMREXTTEXTOUTW>();
                // The string's offset counts from the start of the record, which is what Array
                // expects. The length is nChars and does not depend on a terminator.
                const auto text = Array<WCHAR>(r.emrtext.offString, r.emrtext.nChars);
                lines_.push_back("TEXT " + std::to_string(r.emrtext.ptlReference.x) + "," +
                                 std::to_string(r.emrtext.ptlReference.y) + " \"" + Narrow(text.data(), text.size()) +
                                 "\"");
                return;
            }
            case EMR_STRETCHDIBITS: {
                const auto r = Fixed<EMRSTRETCHDIBITS>();
                lines_.push_back("STRETCHDIBITS " + Area(r.xDest, r.yDest, r.cxDest, r.cyDest) + " src=" +
                                 Area(r.xSrc, r.ySrc, r.cxSrc, r.cySrc) + " rop=" + Hex(r.dwRop) +
                                 Bitmap(r.offBmiSrc, r.cbBmiSrc));
                return;
            }
            case EMR_ALPHABLEND: {
                const auto r = Fixed<EMRALPHABLEND>();
                // In this record dwRop carries the blend function and not a raster operation. In
                // 01ff0000 the 01 says that the source has its own alpha and ff is the constant
                // alpha of 255.
                lines_.push_back("ALPHABLEND " + Area(r.xDest, r.yDest, r.cxDest, r.cyDest) + " src=" +
                                 Area(r.xSrc, r.ySrc, r.cxSrc, r.cySrc) + " blend=" + Hex(r.dwRop) +
                                 Bitmap(r.offBmiSrc, r.cbBmiSrc));
                return;
            }
            case EMR_TRANSPARENTBLT: {
                const auto r = Fixed<EMRTRANSPARENTBLT>();
                // Here dwRop holds the transparent colour, so it is printed as a colour and not as
                // a raw number.
                lines_.push_back("TRANSPARENTBLT " + Area(r.xDest, r.yDest, r.cxDest, r.cyDest) + " src=" +
                                 Area(r.xSrc, r.ySrc, r.cxSrc, r.cySrc) + " transparent=" + Rgb(r.dwRop) +
                                 Bitmap(r.offBmiSrc, r.cbBmiSrc));
                return;
            }
            default:
                lines_.push_back("EMR type=" + std::to_string(type));
                return;
        }
    }

    // Sizes are printed with their sign, so a mirrored blit shows as, for example, 30x-40.
    static std::string Area(LONG x, LONG y, LONG width, LONG height) {
        return std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" +
               std::to_string(height);
    }
    // Padded to eight digits, so SRCCOPY reads 00cc0020.
    static std::string Hex(DWORD value) {
        char text[12];
        std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(value));
        return text;
    }
    // " bpp=N", with the colour table when it has at most 16 entries (" colors=rrggbb,...") or
    // its count; nothing when the record carries no header.
    std::string Bitmap(DWORD offset, DWORD size) const {
        // The whole bitmap header must lie inside the record. Comparing size with the bytes left
        // avoids adding offset and size, which could wrap. After this check Array surely returns
        // one element, so indexing it is valid.
        if (size < sizeof(BITMAPINFOHEADER) || offset > record_size_ || record_size_ - offset < size) return "";
        const auto header = Array<BITMAPINFOHEADER>(offset, 1)[0];
        std::string out = " bpp=" + std::to_string(header.biBitCount);
        if (header.biBitCount > 8) return out;
        // A biClrUsed of 0 means the full table for the depth: 2 entries for 1 bit, 16 for 4 bits,
        // 256 for 8 bits. The first two are listed, the last prints as colors=256.
        const DWORD count = header.biClrUsed ? header.biClrUsed : 1u << header.biBitCount;
        if (count > 16) return out + " colors=" + std::to_string(count);
        // The table starts after biSize bytes and not after sizeof(BITMAPINFOHEADER), because the
        // longer header versions begin with the same fields.
        const auto colors = Array<RGBQUAD>(offset + header.biSize, count);
        out += " colors=";
        for (size_t i = 0; i < colors.size(); ++i) {
            if (i) out += ',';
            // RGBQUAD stores blue first; going through RGB brings the entries into the order that
            // Rgb prints.
            out += Rgb(RGB(colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue));
        }
        return out;
    }

    void Value(const char* name) {
        const auto r = Fixed<EMRSETBKMODE>();
        lines_.push_back(std::string(name) + " " + std::to_string(r.iMode));
    }
    void Color(const char* name) {
        const auto r = Fixed<EMRSETTEXTCOLOR>();
        lines_.push_back(std::string(name) + " rgb=" + Rgb(r.crColor));
    }

    const BYTE* bits_;
    size_t size_;
    // Points into bits_ at the record being formatted; null until Run reaches the first valid
    // record.
    const BYTE* record_ = nullptr;
    size_t record_size_ = 0;
    std::vector<std::string> lines_;
    // Handle slot to printed name, for the objects alive at the current record.
    std::map<DWORD, std::string> handles_;
    // The last number given out per kind. Deleting an object does not lower it, so names stay
    // unique within a trace.
    std::map<std::string, int> counts_;
};

// Counts from 0, like the line number that TracesEqual reports, so the two can be matched
// directly.
std::string Dump(const std::vector<std::string>& lines) {
    std::ostringstream out;
    for (size_t i = 0; i < lines.size(); ++i) out << "  " << i << ": " << lines[i] << "\n";
    return out.str();
}

}  // namespace

// Null bytes give an empty trace, unlike the "NO METAFILE" line that stands for a missing
// metafile.
std::vector<std::string> TraceEmfBits(const BYTE* bits, size_t size) {
    if (bits == nullptr) return {};
    return Tracer(bits, size).Run();
}

std::vector<std::string> TraceEnhMetaFile(HENHMETAFILE emf) {
    // The first call, without a buffer, asks for the size and the second fills it. A size of 0
    // means failure and becomes a line of its own, so it cannot pass for an empty drawing. The
    // metafile still belongs to the caller.
    const UINT size = GetEnhMetaFileBits(emf, 0, nullptr);
    if (size == 0) return {"NO METAFILE"};
    std::vector<BYTE> bits(size);
    GetEnhMetaFileBits(emf, size, bits.data());
    return TraceEmfBits(bits.data(), bits.size());
}

// With null arguments the metafile lives in memory, takes the display as its reference device and
// has no preset frame.
EmfRecorder::EmfRecorder() : dc_(CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr)) {}

// Covers a recorder that was not finished: the context must be closed to get the metafile handle,
// which is then freed.
EmfRecorder::~EmfRecorder() {
    if (dc_) DeleteEnhMetaFile(CloseEnhMetaFile(dc_));
}

std::vector<std::string> EmfRecorder::Finish() {
    if (dc_ == nullptr) return {"NO METAFILE"};
    const HENHMETAFILE emf = CloseEnhMetaFile(dc_);
    // Cleared so that the destructor does not close the context again and a second Finish returns
    // the "NO METAFILE" line.
    dc_ = nullptr;
    auto lines = TraceEnhMetaFile(emf);
    // The lines are separate strings by now and do not depend on the metafile.
    DeleteEnhMetaFile(emf);
    return lines;
}

// Keeps the order of the trace. Prefixes are plain text, so "POLYLINE" also picks POLYLINE16 and
// POLYLINETO lines; add the space after the name to get one record type. An empty prefix list
// gives an empty result.
std::vector<std::string> TraceLinesStartingWith(const std::vector<std::string>& trace,
                                                const std::vector<std::string>& prefixes) {
    std::vector<std::string> out;
    for (const auto& line : trace) {
        for (const auto& prefix : prefixes) {
            if (line.compare(0, prefix.size(), prefix) == 0) {
                out.push_back(line);
                // Without this, a line that matches two prefixes would be added twice.
                break;
            }
        }
    }
    return out;
}

::testing::AssertionResult TracesEqual(const char* expected_expr, const char* actual_expr,
                                       const std::vector<std::string>& expected,
                                       const std::vector<std::string>& actual) {
    if (expected == actual) return ::testing::AssertionSuccess();
    // Ends at the first difference, or at the shorter length when one trace is the beginning of
    // the other. With three expected lines and two equal actual ones it is 2, and the actual side
    // prints "(end)".
    size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
    auto failure = ::testing::AssertionFailure();
    failure << "the traces " << expected_expr << " and " << actual_expr << " differ at line " << i << ":\n"
            << "  expected: " << (i < expected.size() ? expected[i] : std::string("(end)")) << "\n"
            << "  actual:   " << (i < actual.size() ? actual[i] : std::string("(end)")) << "\n"
            << "actual trace (" << actual.size() << " lines):\n"
            << Dump(actual) << "expected trace (" << expected.size() << " lines):\n"
            << Dump(expected);
    return failure;
}

}  // namespace test
