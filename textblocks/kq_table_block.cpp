/*
 * Takes a table apart into one storage_ object as a load filter's calls arrive, and later draws,
 * saves, searches and extracts from it. A CreateTableStorage call has to succeed first: it sizes
 * the style and content levels and sets extent_, whose inverted starting value makes Draw and Save
 * answer S_FALSE until then. Style calls go through SetStyle, which picks the level to write; cell
 * entries go through Add, which owns them from that point. The reading methods walk the cells row
 * by row, and Save replays everything as calls like those that built the table.
 */
#include "textblocks/kq_table_block.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "com/unique_variant.h"
#include "core/save_attributes.h"
#include "core/text_match.h"
#include "core/text_search.h"
#include "scene/block_draw_entry.h"
#include "scene/draw_info_settings.h"
#include "textblocks/block_extent.h"
#include "textblocks/table_draw.h"
#include "textblocks/text_control.h"
#include "textblocks/text_string.h"

using Microsoft::WRL::ComPtr;

namespace {

// Each cast keeps the low 8 bits and does not clamp: 256 becomes 0 and -1 becomes 255. The top
// byte of the result is zero.
COLORREF FromBytes(long red, long green, long blue) {
    return RGB(static_cast<BYTE>(red), static_cast<BYTE>(green), static_cast<BYTE>(blue));
}

// Nothing becomes S_FALSE, which is a success code, so a caller that tests with FAILED takes a
// call that kept nothing for a good one.
HRESULT FromResult(TableResult result) {
    switch (result) {
        case TableResult::Ok: return S_OK;
        case TableResult::Nothing: return S_FALSE;
        case TableResult::Invalid: return E_INVALIDARG;
        case TableResult::Exists: return E_FAIL;
        case TableResult::NoMemory: return E_OUTOFMEMORY;
    }
    // Reached for a value outside the enumerators; inside the switch each case returns.
    return E_FAIL;
}


// Both sides of a comparison have to pass through here with the same match_case. TextSearch folds
// the pattern once, and LiteralMatch folds each text.
std::wstring Folded(std::wstring_view text, bool match_case) {
    std::wstring out(text);
    if (!match_case) {
        for (wchar_t& c : out) c = FoldAsciiCase(c);
    }
    return out;
}

// The table's search test: the pattern taken literally, as a part of the text or, with
// match_word, as one of its words (split at spaces and tabs). An empty pattern is a part of
// every text and no word.
bool LiteralMatch(std::wstring_view text, const std::wstring& pattern, bool match_case, bool match_word) {
    // Only the text is folded here, so the pattern must arrive folded already, or an upper-case
    // letter in it would find no partner.
    const std::wstring folded = Folded(text, match_case);
    if (!match_word) return folded.find(pattern) != std::wstring::npos;
    if (pattern.empty()) return false;
    size_t start = 0;
    // For "ab cd" and the pattern "cd" the words are [0, 2) and [3, 5); start then becomes 6, past
    // the size of 5, and the loop ends. A start equal to the size, as after a trailing space,
    // gives one more empty word, which cannot equal the non-empty pattern. Two separators in a row
    // give an empty word in the same way.
    while (start <= folded.size()) {
        size_t end = folded.find_first_of(L" \t", start);
        // The last word has no separator behind it, so it runs to the end of the text, and the
        // next start lands beyond the size.
        if (end == std::wstring::npos) end = folded.size();
        if (std::wstring_view(folded).substr(start, end - start) == pattern) return true;
        start = end + 1;
    }
    return false;
}

// The cell operations of a table sink, for the entries' replay.
class CellSinkAdapter final : public TextCellSink {
public:
    explicit CellSinkAdapter(IKqTableBlockSaveSink* sink) : sink_(sink) {}
    HRESULT AppendFontInfo(long c, long r, long type, VARIANT value) override {
        return sink_->AppendFontInfo(c, r, type, value);
    }
    HRESULT AppendLogFont(long c, long r, long size, BYTE* font) override {
        return sink_->AppendLogFont(c, r, size, font);
    }
    HRESULT AppendTextAlignment(long c, long r, long alignment) override {
        return sink_->AppendTextAlignment(c, r, alignment);
    }
    HRESULT AppendTextColor1(long c, long r, long color) override { return sink_->AppendTextColor1(c, r, color); }
    HRESULT AppendTextJustification(long c, long r, long extra, long count) override {
        return sink_->AppendTextJustification(c, r, extra, count);
    }
    HRESULT AppendStandardText(long c, long r, long x, long y, BSTR text) override {
        return sink_->AppendStandardText(c, r, x, y, text);
    }
    HRESULT AppendSpacedText(long c, long r, long x, long y, BSTR text, long count, long* widths) override {
        return sink_->AppendSpacedText(c, r, x, y, text, count, widths);
    }
    HRESULT AppendTabbedText(long c, long r, long x, long y, BSTR text, long origin, long count, long* stops) override {
        return sink_->AppendTabbedText(c, r, x, y, text, origin, count, stops);
    }

private:
    // Borrowed without a reference of its own: in Save the ComPtr is declared before the adapter
    // and outlives it.
    IKqTableBlockSaveSink* sink_;
};

// The three style calls for what is set on one level, over the range.
HRESULT SaveStyle(IKqTableBlockSaveSink* sink, const CTableStyle& style, long c1, long r1, long c2, long r2) {
    // A value that is not set on this level causes no call, so the replay does not turn it into an
    // explicit one. A style with nothing set gives S_OK without touching the sink.
    if (style.LogFontSet) {
        // The sink takes a writable BYTE pointer, so it gets a copy and the stored style stays
        // const.
        LOGFONTW font = style.LogFont;
        RETURN_IF_FAILED(sink->SetLogFont(c1, r1, c2, r2, sizeof font, reinterpret_cast<BYTE*>(&font)));
    }
    if (style.TextColorSet) RETURN_IF_FAILED(sink->SetTextColor1(c1, r1, c2, r2, static_cast<long>(style.TextColor)));
    if (style.TextAlignmentSet) RETURN_IF_FAILED(sink->SetTextAlignment(c1, r1, c2, r2, style.TextAlignment));
    return S_OK;
}

}  // namespace

HRESULT CKqTableBlock::FinalConstruct() {
    RETURN_IF_FAILED(PutObjectIdentity(*this, KQ_TABLE_BLOCK, L"KqTableBlock"));
    RETURN_IF_FAILED(PutHiddenBool(*this, L"DirectionX", true));
    RETURN_IF_FAILED(PutHiddenBool(*this, L"DirectionY", false));
    return S_OK;
}

STDMETHODIMP CKqTableBlock::IsEmpty(VARIANT_BOOL* Empty) {
    if (Empty) *Empty = VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CKqTableBlock::Update() {
    // The event depends on PublishCropExtent's answer, and the caller gets S_OK either way.
    if (PublishCropExtent(*this, extent_)) Fire_Update(static_cast<IKqTableBlock*>(this));
    return S_OK;
}

// The shared second half of both create calls. A refusal by the grid returns before anything else
// is touched, so a second create call on a finished table leaves its levels and extent_ as they
// were.
HRESULT CKqTableBlock::Created(TableResult result) noexcept {
    if (result != TableResult::Ok) return FromResult(result);
    if (!storage_.MakeLevels()) {
        // The grid is cleared again because a grid with rows but no levels would let cell checks
        // pass while Add and SetStyle index containers that were not made. It also lets a later
        // create call start from nothing.
        storage_.Grid = TableGrid();
        return E_OUTOFMEMORY;
    }
    // Three columns of 100 and two rows of 20 give {0, 0, 300, 40}. From here on Normalized
    // accepts extent_, which opens the way for Draw and Save.
    extent_ = RECT{0, 0, storage_.Grid.Width(), storage_.Grid.Height()};
    return S_OK;
}

STDMETHODIMP CKqTableBlock::CreateTableStorage1(long NoColumns, long ColWidth, long NoRows, long RowHeight) {
    return Created(storage_.Grid.Create(NoColumns, ColWidth, NoRows, RowHeight));
}

STDMETHODIMP CKqTableBlock::CreateTableStorage2(long NoColumns, long* ColWidths, long NoRows, long* RowHeights) {
    // The counts are tested before the pointers, so zero rows with null arrays gives E_INVALIDARG
    // and not E_POINTER. The arrays must hold NoColumns and NoRows values; their real length
    // cannot be checked here.
    RETURN_HR_IF(E_INVALIDARG, NoRows < 1 || NoColumns <= 0);
    RETURN_HR_IF(E_POINTER, ColWidths == nullptr || RowHeights == nullptr);
    // long and int32_t are different types of the same size on Windows, so the caller's arrays can
    // be read in place without a converted copy. A platform with a 64-bit long stops at this
    // assertion.
    static_assert(sizeof(long) == sizeof(int32_t), "the grid reads the arrays as 32-bit values");
    return Created(storage_.Grid.Create(NoColumns, reinterpret_cast<const int32_t*>(ColWidths), NoRows,
                                        reinterpret_cast<const int32_t*>(RowHeights)));
}

STDMETHODIMP CKqTableBlock::HiddenRows(long RowNo1, long RowNo2) {
    // Adding a range can allocate and throw, and no exception may leave a COM method. CaughtHr
    // works on the exception in flight, so it has to be called inside the handler.
    try {
        return FromResult(storage_.Grid.HideRows(RowNo1, RowNo2));
    } catch (...) {
        return com::CaughtHr();
    }
}

STDMETHODIMP CKqTableBlock::HiddenColumns(long ColNo1, long ColNo2) {
    try {
        return FromResult(storage_.Grid.HideColumns(ColNo1, ColNo2));
    } catch (...) {
        return com::CaughtHr();
    }
}

// Cells are addressed column first in the interface, while storage_ is indexed row first; swapping
// the two compiles without a warning, as both are long.
STDMETHODIMP CKqTableBlock::MergeCells(long ColNo1, long RowNo1, long ColNo2, long RowNo2) {
    try {
        return FromResult(storage_.Grid.Merge(ColNo1, RowNo1, ColNo2, RowNo2));
    } catch (...) {
        return com::CaughtHr();
    }
}

STDMETHODIMP CKqTableBlock::SetBorder1(long lColNo1, long lRowNo1, long lColNo2, long lRowNo2, long lBorder,
                                       long eStyle, long lWidth, long lColor) {
    try {
        // This cast and the one back to long in Save keep all 32 bits of the colour.
        return FromResult(storage_.Grid.SetBorder(lColNo1, lRowNo1, lColNo2, lRowNo2, lBorder, eStyle, lWidth,
                                                  static_cast<uint32_t>(lColor)));
    } catch (...) {
        return com::CaughtHr();
    }
}

STDMETHODIMP CKqTableBlock::SetBorder2(long, long, long, long, long, long, long, long, long, long) { return E_NOTIMPL; }

STDMETHODIMP CKqTableBlock::SetBackground1(long ColNo1, long RowNo1, long ColNo2, long RowNo2, long BackColor,
                                           long PatternColor, long Pattern) {
    try {
        return FromResult(
            storage_.Grid.SetBackground(ColNo1, RowNo1, ColNo2, RowNo2, BackColor, PatternColor, Pattern));
    } catch (...) {
        return com::CaughtHr();
    }
}

STDMETHODIMP CKqTableBlock::SetBackground2(long ColNo1, long RowNo1, long ColNo2, long RowNo2, long, long, long, long,
                                           long, long, long) {
    TableRange range;
    return storage_.Grid.Range(ColNo1, RowNo1, ColNo2, RowNo2, range) ? S_OK : E_INVALIDARG;
}

// In a table of four columns and three rows, the range (0, 1) to (3, 1) covers row 1 completely
// and is stored once in RowStyles[1] instead of in four cells. The functor can run many times in
// one call, once for each row, column or cell, so it must do nothing but assign. The levels are
// indexed without a check of their own and rely on Range having accepted the corners.
template <class Set>
HRESULT CKqTableBlock::SetStyle(long c1, long r1, long c2, long r2, Set set) noexcept {
    TableRange range;
    RETURN_HR_IF(E_INVALIDARG, !storage_.Grid.Range(c1, r1, c2, r2, range));
    try {
        switch (storage_.Grid.StyleLevel(range)) {
            case TableStyleLevel::Table: set(storage_.Table); break;
            case TableStyleLevel::Rows:
                for (long r = range.first_row; r <= range.last_row; ++r) set(storage_.RowStyles[r]);
                break;
            case TableStyleLevel::Columns:
                for (long c = range.first_column; c <= range.last_column; ++c) set(storage_.ColumnStyles[c]);
                break;
            case TableStyleLevel::Cells:
                for (long r = range.first_row; r <= range.last_row; ++r) {
                    // The cell level is sparse: the subscript makes a style for a cell that has
                    // none yet. If that throws, the cells handled before it keep the new value.
                    for (long c = range.first_column; c <= range.last_column; ++c) set(storage_.CellStyles[r][c]);
                }
                break;
        }
        return S_OK;
    } catch (...) {
        return com::CaughtHr();
    }
}

STDMETHODIMP CKqTableBlock::SetLogFont(long ColNo1, long RowNo1, long ColNo2, long RowNo2, long StructSize,
                                       BYTE* LogFont) {
    TableRange range;
    // SetStyle resolves the range again; the check is made here as well so that a bad range is
    // reported ahead of a bad size or pointer. The size comes before the pointer, so a null font
    // with a wrong size gives E_INVALIDARG, while AppendLogFont tests the pointer first.
    RETURN_HR_IF(E_INVALIDARG, !storage_.Grid.Range(ColNo1, RowNo1, ColNo2, RowNo2, range));
    RETURN_HR_IF(E_INVALIDARG, StructSize != sizeof(LOGFONTW));
    RETURN_HR_IF_NULL(E_POINTER, LogFont);
    LOGFONTW font;
    // Copied by bytes, since a BYTE pointer need not be aligned for a LOGFONTW.
    std::memcpy(&font, LogFont, sizeof font);
    // A caller may fill all 32 characters, so the last one is forced to zero and the name can be
    // read as a string.
    font.lfFaceName[LF_FACESIZE - 1] = 0;
    return SetStyle(ColNo1, RowNo1, ColNo2, RowNo2, [&](CTableStyle& s) {
        s.LogFont = font;
        s.LogFontSet = true;
    });
}

STDMETHODIMP CKqTableBlock::SetTextColor1(long ColNo1, long RowNo1, long ColNo2, long RowNo2, long Color) {
    return SetStyle(ColNo1, RowNo1, ColNo2, RowNo2, [&](CTableStyle& s) {
        s.TextColor = static_cast<COLORREF>(Color);
        // The flag and not the value tells SaveStyle that a colour was given, since 0 is a real
        // colour, black.
        s.TextColorSet = true;
    });
}

STDMETHODIMP CKqTableBlock::SetTextColor2(long ColNo1, long RowNo1, long ColNo2, long RowNo2, long Red, long Green,
                                          long Blue) {
    return SetTextColor1(ColNo1, RowNo1, ColNo2, RowNo2, static_cast<long>(FromBytes(Red, Green, Blue)));
}

STDMETHODIMP CKqTableBlock::SetTextAlignment(long ColNo1, long RowNo1, long ColNo2, long RowNo2, long Alignment) {
    return SetStyle(ColNo1, RowNo1, ColNo2, RowNo2, [&](CTableStyle& s) {
        s.TextAlignment = Alignment;
        // 0 is a real alignment too (TA_LEFT with TA_TOP), so it cannot stand for "not set".
        s.TextAlignmentSet = true;
    });
}

STDMETHODIMP CKqTableBlock::AppendMetaData(long ColNo, long RowNo, BSTR, VARIANT) {
    return storage_.Grid.ValidCell(ColNo, RowNo) ? S_OK : E_INVALIDARG;
}

// The row is used as an index without a check, so each caller tests ValidCell first. The entry
// belongs to this method from the call on, whether or not it succeeds.
HRESULT CKqTableBlock::Add(long column, long row, CTextEntry* entry) noexcept {
    RETURN_IF_NULL_ALLOC(entry);
    // Ownership is taken before any other exit, so the entry is deleted on each failing path
    // below.
    std::unique_ptr<CTextEntry> owned(entry);
    // A constructor has no result to return, so the entry leaves its failure in Status. The value
    // is read before owned deletes the entry on the way out.
    if (FAILED(entry->Status)) return entry->Status;
    try {
        // Entries are keyed by column within their row, so a walk over Contents goes through the
        // row's columns in order, and through a cell's entries in the order of the calls.
        storage_.Contents[static_cast<size_t>(row)].emplace(column, std::move(owned));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

STDMETHODIMP CKqTableBlock::AppendStandardText(long ColNo, long RowNo, long X, long Y, BSTR Text) {
    RETURN_HR_IF(E_INVALIDARG, !storage_.Grid.ValidCell(ColNo, RowNo));
    // A failed allocation goes to Add as a null pointer and comes back as E_OUTOFMEMORY. The
    // length is taken from the BSTR's own prefix, so zero characters inside the text count as
    // text.
    return Add(ColNo, RowNo, new (std::nothrow) CTextStandard(context_, X, Y, Text, Text ? SysStringLen(Text) : 0));
}

STDMETHODIMP CKqTableBlock::AppendSpacedText(long ColNo, long RowNo, long X, long Y, BSTR Text, long NoCharWidths,
                                             long* CharWidths) {
    RETURN_HR_IF(E_INVALIDARG, !storage_.Grid.ValidCell(ColNo, RowNo));
    return Add(ColNo, RowNo,
               new (std::nothrow)
                   CTextSpaced(context_, X, Y, Text, Text ? SysStringLen(Text) : 0, NoCharWidths, CharWidths));
}

STDMETHODIMP CKqTableBlock::AppendTabbedText(long ColNo, long RowNo, long X, long Y, BSTR Text, long TabOrigin,
                                             long NoTabStops, long* TabStops) {
    RETURN_HR_IF(E_INVALIDARG, !storage_.Grid.ValidCell(ColNo, RowNo));
    return Add(ColNo, RowNo,
               new (std::nothrow)
                   CTextTabbed(context_, X, Y, Text, Text ? SysStringLen(Text) : 0, TabOrigin, NoTabStops, TabStops));
}

STDMETHODIMP CKqTableBlock::AppendFontInfo(long ColNo, long RowNo, long Type, VARIANT Value) {
    RETURN_HR_IF(E_INVALIDARG, !storage_.Grid.ValidCell(ColNo, RowNo));
    com::UniqueVariant value;
    // The type is tested before the value is looked at, so an unknown type gives S_OK even with a
    // reference to nothing. Apart from that reference and a bad cell, unusable input is ignored
    // here, where CKqTextBlock refuses it with E_INVALIDARG.
    if (Type < 0 || Type > TC_FONT_FACE_NAME) return S_OK;
    // A reference to nothing is refused; any other value that cannot be read changes nothing.
    const HRESULT read = com::UniqueVariant::CopyIndirect(Value, &value);
    RETURN_HR_IF(E_INVALIDARG, read == E_INVALIDARG);
    if (FAILED(read)) return S_OK;
    if (Type == TC_FONT_FACE_NAME) {
        if (value.Type() != VT_BSTR || value.Get().bstrVal == nullptr) return S_OK;
        const UINT length = SysStringLen(value.Get().bstrVal);
        // LF_FACESIZE is 32 and one place is needed for the terminator, so a name of 31 characters
        // fits and one of 32 is ignored.
        if (length < 1 || length > LF_FACESIZE - 1) return S_OK;
        return Add(ColNo, RowNo, CTextControl::NewFaceName(value.Get().bstrVal, length));
    }
    long number = 0;
    // CopyIndirect has resolved references, so the plain types are enough here. VT_I2 is
    // sign-extended and -12 stays -12, while VT_UI1 gives 0 to 255.
    switch (value.Type()) {
        case VT_I4: number = value.Get().lVal; break;
        case VT_I2: number = value.Get().iVal; break;
        case VT_UI1: number = value.Get().bVal; break;
        default: return S_OK;
    }
    // Types from 5 up keep one byte: 300 becomes 44 and -1 becomes 255. Types 0 to 4 keep the
    // whole number with its sign.
    if (Type >= 5) number &= 0xFF;
    return Add(ColNo, RowNo, new (std::nothrow) CTextControl(Type, number));
}

STDMETHODIMP CKqTableBlock::AppendLogFont(long ColNo, long RowNo, long StructSize, BYTE* LogFont) {
    RETURN_HR_IF(E_INVALIDARG, !storage_.Grid.ValidCell(ColNo, RowNo));
    RETURN_HR_IF_NULL(E_POINTER, LogFont);
    RETURN_HR_IF(E_INVALIDARG, StructSize != sizeof(LOGFONTW));
    LOGFONTW font;
    std::memcpy(&font, LogFont, sizeof font);
    return Add(ColNo, RowNo, CTextControl::NewLogFont(font));
}

STDMETHODIMP CKqTableBlock::AppendTextColor1(long ColNo, long RowNo, long Color) {
    RETURN_HR_IF(E_INVALIDARG, !storage_.Grid.ValidCell(ColNo, RowNo));
    // The top byte is cleared, so 0x01FF8040 is stored as 0x00FF8040.
    return Add(ColNo, RowNo, new (std::nothrow) CTextControl(TC_TEXT_COLOR, Color & 0xFFFFFF));
}

STDMETHODIMP CKqTableBlock::AppendTextColor2(long ColNo, long RowNo, long Red, long Green, long Blue) {
    // The cell check is left to AppendTextColor1.
    return AppendTextColor1(ColNo, RowNo, static_cast<long>(FromBytes(Red, Green, Blue)));
}

STDMETHODIMP CKqTableBlock::AppendTextAlignment(long ColNo, long RowNo, long Alignment) {
    RETURN_HR_IF(E_INVALIDARG, !storage_.Grid.ValidCell(ColNo, RowNo));
    return Add(ColNo, RowNo, new (std::nothrow) CTextControl(TC_TEXT_ALIGNMENT, Alignment));
}

STDMETHODIMP CKqTableBlock::AppendTextJustification(long ColNo, long RowNo, long BreakExtra, long BreakCount) {
    RETURN_HR_IF(E_INVALIDARG, !storage_.Grid.ValidCell(ColNo, RowNo));
    // Both numbers go into one entry, because GDI's SetTextJustification takes them together.
    return Add(ColNo, RowNo, CTextControl::NewJustification(BreakExtra, BreakCount));
}

STDMETHODIMP CKqTableBlock::Draw(IDispatch* DrawInfo) {
    try {
        BlockDrawEntry entry(*this, static_cast<IKqTableBlock*>(this));
        // Tested before DrawInfo is read, so an invisible block or one without storage gives
        // S_FALSE even for an unusable DrawInfo.
        if (!entry.Visible() || !Normalized(extent_)) return S_FALSE;
        DrawInfoSettings settings;
        ComPtr<IKqAttribute> attributes;
        RETURN_IF_FAILED(settings.Read(*this, DrawInfo, &attributes));
        if (!entry.Enter(settings, -1)) return S_OK;
        TableGridPen grid;
        const DrawInfoReader read(*this, attributes.Get());
        read.Bool(L"GridLines", grid.Shown);
        // Each number is read into a local and copied on success, so an attribute that is missing
        // leaves the pen's default in place.
        int32_t number = 0;
        if (read.Integer(L"GridStyle", number)) grid.Style = number;
        if (read.Integer(L"GridWidth", number)) grid.Width = number;
        read.Color(L"GridColor", grid.Color);
        // The clip starts as the empty box in case GetClipRect writes nothing. The two steps below
        // then make it (1, 1, 0, 0), which is still empty.
        RECT clip{1, 1, -1, -1};
        settings.Descriptor->GetClipRect(KQ_RECT_SOURCE, &clip);
        // The far edges move out by one, 639 to 640 for example. A limit that is already LONG_MAX
        // stays, since adding to it would overflow a signed long.
        if (clip.right < LONG_MAX) ++clip.right;
        if (clip.bottom < LONG_MAX) ++clip.bottom;
        CTextDrawContext context;
        // DrawTable draws through this context, so Setup has to succeed first; Restore closes the
        // bracket after the drawing.
        RETURN_IF_FAILED(context.Setup(settings.Descriptor.Get(), settings.Hdc));
        DrawTable(storage_, extent_, clip, context, settings.Descriptor.Get(), grid);
        context.Restore();
        return S_OK;
    } catch (...) {
        return com::CaughtHr();
    }
}

STDMETHODIMP CKqTableBlock::Save(IUnknown* SaveObject) {
    ComPtr<IKqTableBlockSaveSink> sink;
    const HRESULT opened = OpenBlockSave(*this, SaveObject, sink);
    // Compared with S_OK and not tested with FAILED, because S_FALSE, the answer for an invisible
    // block, has to end the save as well.
    if (opened != S_OK) return opened;
    if (!Normalized(extent_)) return S_FALSE;
    try {
        RETURN_IF_FAILED(PutUnicodeAndVisibleAttributes(*this, sink.Get()));

        const TableGrid& grid = storage_.Grid;
        const long columns = grid.NoColumns(), rows = grid.NoRows();
        const auto& row_lines = grid.Rows();
        const auto& column_lines = grid.Columns();
        if (grid.Uniform()) {
            RETURN_IF_FAILED(sink->CreateTableStorage1(columns, column_lines[1].position, rows, row_lines[1].position));
        } else {
            std::vector<long> widths(static_cast<size_t>(columns)), heights(static_cast<size_t>(rows));
            // Sizes are the differences of neighbouring positions: lines at 0, 50 and 120 give
            // widths 50 and 70. The list has one line more than there are columns, so i + 1 is
            // valid for the last column.
            for (long i = 0; i < columns; ++i) widths[i] = column_lines[i + 1].position - column_lines[i].position;
            for (long i = 0; i < rows; ++i) heights[i] = row_lines[i + 1].position - row_lines[i].position;
            RETURN_IF_FAILED(sink->CreateTableStorage2(columns, widths.data(), rows, heights.data()));
        }
        for (const TableMerge& m : grid.Merges()) {
            RETURN_IF_FAILED(sink->MergeCells(m.first_column, m.first_row, m.last_column, m.last_row));
        }
        for (const auto& [first, last] : grid.HiddenColumns()) RETURN_IF_FAILED(sink->HiddenColumns(first, last));
        for (const auto& [first, last] : grid.HiddenRows()) RETURN_IF_FAILED(sink->HiddenRows(first, last));
        // A background held on a column line starts in that column, and its first is a row. The
        // counts become inclusive ends: c = 2 with columns = 3, first = 1 and rows = 2 goes out as
        // (2, 1) to (4, 2).
        for (long c = 0; c < columns; ++c) {
            for (const TableBackground& b : column_lines[c].backgrounds) {
                RETURN_IF_FAILED(sink->SetBackground1(c, b.first, c + b.columns - 1, b.first + b.rows - 1, b.back_color,
                                                      b.pattern_color, b.pattern));
            }
        }
        // The mirrored case: the background starts in row r and its first is a column, so r = 3
        // with first = 0, columns = 4 and rows = 1 goes out as (0, 3) to (3, 3).
        for (long r = 0; r < rows; ++r) {
            for (const TableBackground& b : row_lines[r].backgrounds) {
                RETURN_IF_FAILED(sink->SetBackground1(b.first, r, b.first + b.columns - 1, r + b.rows - 1, b.back_color,
                                                      b.pattern_color, b.pattern));
            }
        }
        for (const TableBorder& b : grid.Borders()) {
            RETURN_IF_FAILED(sink->SetBorder1(b.range.first_column, b.range.first_row, b.range.last_column,
                                              b.range.last_row, b.flags, b.style, b.width, static_cast<long>(b.color)));
        }
        // Each level is written with the range it stands for, from the table down to single cells.
        // With four columns and three rows the table is (0, 0) to (3, 2), column 2 is (2, 0) to
        // (2, 2) and row 1 is (0, 1) to (3, 1).
        RETURN_IF_FAILED(SaveStyle(sink.Get(), storage_.Table, 0, 0, columns - 1, rows - 1));
        for (long c = 0; c < columns; ++c) {
            RETURN_IF_FAILED(SaveStyle(sink.Get(), storage_.ColumnStyles[c], c, 0, c, rows - 1));
        }
        for (long r = 0; r < rows; ++r) {
            RETURN_IF_FAILED(SaveStyle(sink.Get(), storage_.RowStyles[r], 0, r, columns - 1, r));
        }
        for (long r = 0; r < rows; ++r) {
            for (const auto& [c, style] : storage_.CellStyles[r])
                RETURN_IF_FAILED(SaveStyle(sink.Get(), style, c, r, c, r));
        }
        CellSinkAdapter cells(sink.Get());
        for (long r = 0; r < rows; ++r) {
            // Entries go out in stored order, which keeps a cell's font and colour changes at
            // their places among its texts.
            for (const auto& [c, e] : storage_.Contents[r]) RETURN_IF_FAILED(e->SaveToTableSink(cells, c, r));
        }
    } catch (...) {
        return com::CaughtHr();
    }
    // Reached only after each earlier call succeeded; a save that failed on the way returns
    // without Finish.
    return sink->Finish();
}

STDMETHODIMP CKqTableBlock::TextSearch(IDispatch* SearchParams, IDispatch* SearchResult) {
    TextSearchResult found;
    RETURN_IF_FAILED(found.Attach(SearchResult));
    RETURN_HR_IF(E_FAIL, storage_.Grid.NoRows() == 0);
    try {
        TextSearchParams search;
        search.Read(SearchParams, *this);
        const std::wstring pattern = Folded(BstrView(search.Pattern.Get()), search.MatchCase);
        for (const auto& row : storage_.Contents) {
            for (const auto& [column, e] : row) {
                BSTR raw = nullptr;
                // An entry that hands out no text is passed over and does not end the search.
                if (FAILED(e->GetText(&raw))) continue;
                // Owns the string from here, so both the continue statements and the return free
                // it.
                const com::UniqueBstr text(raw);
                if (!LiteralMatch(BstrView(text.Get()), pattern, search.MatchCase, search.MatchWord)) continue;
                // SearchResult carries the position between calls: passing the same one again
                // skips the entries it holds and returns the next match. An entry is reported
                // once, even if the pattern occurs in it twice.
                if (found.Holds(e->Key)) continue;
                // Starts as the empty box in case GetBounds writes nothing. The box stands for the
                // whole entry and is not narrowed to the matched characters.
                long l = 1, t = 1, r = -1, b = -1;
                e->GetBounds(&l, &t, &r, &b);
                return found.Record(e->Key, l, t, r, b);
            }
        }
        return E_FAIL;
    } catch (...) {
        return com::CaughtHr();
    }
}

STDMETHODIMP CKqTableBlock::TextExtract(BSTR* pText) {
    RETURN_HR_IF_NULL(E_POINTER, pText);
    RETURN_HR_IF(E_FAIL, storage_.Grid.NoRows() == 0);
    try {
        std::wstring joined;
        bool any = false;
        for (const auto& row : storage_.Contents) {
            // The |= evaluates AppendTextTo for each entry; a short-circuiting || would stop
            // appending after the first text.
            for (const auto& [column, e] : row) any |= AppendTextTo(*e, &joined);
        }
        // Decided by the flag and not by the length of joined. pText is not written before this
        // test.
        RETURN_HR_IF(E_FAIL, !any);
        return HandOutText(joined, pText);
    } catch (...) {
        return com::CaughtHr();
    }
}

STDMETHODIMP CKqTableBlock::TextExtractRect(long, long, long, long, BSTR*) { return E_NOTIMPL; }
